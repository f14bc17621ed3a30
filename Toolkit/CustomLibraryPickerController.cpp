/*
 * Builds the picker either empty or around a root screen, resets its settings in both
 * constructors, and derives the device's column count and the default placeholder image.
 */
#include "CustomLibraryPickerController.h"

#include "Toolkit/CustomPhotoPickerStoryboard.h"

#include "Platform/UI/Image.h"
#include "Platform/UI/Screen.h"
#include "Platform/UI/Storyboard.h"

CustomLibraryPickerController::CustomLibraryPickerController()
{
    setInitialValues();
}

CustomLibraryPickerController::CustomLibraryPickerController(std::shared_ptr<UI::ViewController> root)
    : UI::NavigationController(std::move(root))
{
    setInitialValues();
}

// The placeholder is set only here, since it needs an image lookup that a member initializer
// doesn't do.
void CustomLibraryPickerController::setInitialValues()
{
    numberOfColumnForiPhone = 3;
    numberOfColumnForiPad = 4;
    mediaType = 1;
    maxSelectedAssets = 1;
    placeHolderImage = defaultPlaceholderImage();
    isRecentFolder = false;
    pickerDelegate = nullptr;
}

std::shared_ptr<CustomLibraryPickerController> CustomLibraryPickerController::instantiateFromStoryboard()
{
    defineCustomPhotoPickerStoryboard();
    auto storyboard = UI::Storyboard::named(kCustomPhotoPickerStoryboard);
    // This gives null when the storyboard can't be found, and the cast also gives null when the
    // initial controller isn't a picker.
    if (!storyboard) return nullptr;
    return std::dynamic_pointer_cast<CustomLibraryPickerController>(storyboard->instantiateInitialViewController());
}

int CustomLibraryPickerController::numberOfColumns() const
{
    int columns = UI::DeviceProfile::current().idiom == UI::DeviceIdiom::Pad ? numberOfColumnForiPad : numberOfColumnForiPhone;
    // A column count of zero or less becomes 1.
    return columns > 0 ? columns : 1;
}

std::shared_ptr<UI::Image> CustomLibraryPickerController::defaultPlaceholderImage()
{
    // "placeholder.jpg" is tried before "placeholder"; the result may still be null.
    if (auto image = UI::Image::named("placeholder.jpg")) return image;
    return UI::Image::named("placeholder");
}
