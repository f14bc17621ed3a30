#pragma once
// What a host that presents the photo and video picker hears: exactly one of these per pick
// (nothing when the user closes the picker). Every requirement is optional: the defaults do
// nothing, so a delegate overrides only the picks it takes.
#include "Platform/Foundation/URL.h"

#include <memory>
#include <vector>

namespace UI {
class Image;
}

class CustomLibraryPickerControllerDelegate {
public:
    virtual ~CustomLibraryPickerControllerDelegate() = default;
    virtual void singleImagePick(std::shared_ptr<UI::Image> /*image*/) {}
    virtual void multipleImagePick(std::vector<std::shared_ptr<UI::Image>> /*images*/) {}
    virtual void singleVideoPick(Foundation::URL /*videoURL*/) {}
    virtual void multipleVideoPick(std::vector<Foundation::URL> /*videoURLs*/) {}
};
