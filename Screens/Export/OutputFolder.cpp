/*
 * Holds the output folder's name and the documents folder's file URL. A function-local static
 * builds the URL once, on the first call.
 */
#include "Screens/Export/OutputFolder.h"

#include "Platform/Foundation/AppDirectories.h"

const std::string appFolderName = "Thrumbelt";

const Foundation::URL& documentsDirectory()
{
    static const Foundation::URL url = Foundation::URL::fileURL(Foundation::AppDirectories::documents(), true);
    return url;
}
