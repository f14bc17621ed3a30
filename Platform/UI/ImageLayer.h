#pragma once
// A layer showing an image (its contents), placed in the bounds by a content mode.
#include "Platform/UI/Image.h"
#include "Platform/UI/Layer.h"
#include "Platform/UI/View.h"

namespace UI {

class ImageLayer : public Layer {
public:
    static std::shared_ptr<ImageLayer> make() { return std::make_shared<ImageLayer>(); }

    const std::shared_ptr<Image>& contents() const { return image_; }
    void setContents(std::shared_ptr<Image> image);
    ContentMode contentsGravity() const { return mode_; }
    void setContentsGravity(ContentMode mode);

    void drawContents(GraphicsContext& context) const override;

private:
    std::shared_ptr<Image> image_;
    ContentMode mode_ = ContentMode::ScaleToFill;
};

// Where an image of `imageSize` goes in `bounds` for `mode`.
Rect imageRectFor(ContentMode mode, const Size& imageSize, const Rect& bounds);

} // namespace UI
