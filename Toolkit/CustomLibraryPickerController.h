#pragma once
// The photo and video picker: a navigation controller that carries the picker's settings, with
// the album list as its first screen (storyboard "CustomPhotoPicker"). A host sets the settings,
// presents it modally and hears the pick through `pickerDelegate`.
#include "Toolkit/CustomLibraryPickerControllerDelegate.h"

#include "Platform/UI/NavigationController.h"

#include <memory>

namespace UI {
class Image;
}

class CustomLibraryPickerController : public UI::NavigationController {
public:
    CustomLibraryPickerController();
    explicit CustomLibraryPickerController(std::shared_ptr<UI::ViewController> root);

    // The picker from storyboard "CustomPhotoPicker" (defined on first use), album list as root.
    static std::shared_ptr<CustomLibraryPickerController> instantiateFromStoryboard();

    int numberOfColumnForiPhone = 3;
    int numberOfColumnForiPad = 4;
    int mediaType = 1;          // 1 photos, 2 videos
    int maxSelectedAssets = 1;  // 1 or less: single pick at the first tap
    std::shared_ptr<UI::Image> placeHolderImage;
    bool isRecentFolder = false; // open the album "Recents" at once
    std::shared_ptr<CustomLibraryPickerControllerDelegate> pickerDelegate; // held strongly

    // The grid's column count on the current device (tablet idiom: the iPad count); never below 1.
    int numberOfColumns() const;

    // The image named "placeholder.jpg" in the resources (our own drawing, placeholder.svg).
    static std::shared_ptr<UI::Image> defaultPlaceholderImage();

private:
    void setInitialValues();
};
