#pragma once
// Layers: the drawn side of the view tree. Every view has one layer; layers may also hold plain
// sublayers (gradients, shapes, images) and a mask. A layer draws, in this order: its shadow, its
// background (rounded by the corner radius), its contents, its sublayers in order (index 0 first),
// then its border. masksToBounds clips contents and sublayers to the rounded bounds.
//
// Geometry: `position` is the centre of the layer in its superlayer's coordinates; `bounds` is its
// own coordinate space; the affine transform applies about the centre.
#include "Platform/UI/Animation.h"
#include "Platform/UI/Color.h"
#include "Platform/UI/Geometry.h"
#include "Platform/UI/Path.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace UI {

class GraphicsContext;
class View;
class Layer;
namespace detail {
struct BlockAnimationContext;
}

// Which corners the corner radius rounds.
namespace Corner {
enum : unsigned {
    MinXMinY = 1 << 0, // top left
    MaxXMinY = 1 << 1, // top right
    MinXMaxY = 1 << 2, // bottom left
    MaxXMaxY = 1 << 3, // bottom right
    All = 15,
};
}

// The receiver of a root layer's changes (the window): what to repaint, which layers animate.
class LayerHost {
public:
    virtual ~LayerHost() = default;
    // `rect` in the root layer's coordinates needs repainting.
    virtual void invalidateRect(const Rect& rect) = 0;
    // `layer` (in this host's tree) got an animation; the host repaints it while it animates.
    virtual void layerStartedAnimating(Layer& layer) = 0;
    // Something in the tree needs a layout pass before the next frame.
    virtual void layoutRequested() = 0;
};

class Layer : public std::enable_shared_from_this<Layer> {
public:
    Layer();
    virtual ~Layer();
    Layer(const Layer&) = delete;
    Layer& operator=(const Layer&) = delete;
    static std::shared_ptr<Layer> make() { return std::make_shared<Layer>(); }

    // ---- Geometry ----
    Rect frame() const;
    void setFrame(const Rect& frame);
    Rect bounds() const { return bounds_; }
    void setBounds(const Rect& bounds);
    Point position() const { return position_; }
    void setPosition(const Point& position);
    AffineTransform affineTransform() const { return transform_; }
    void setAffineTransform(const AffineTransform& transform);

    // ---- Appearance ----
    double opacity() const { return opacity_; }
    void setOpacity(double opacity);
    bool isHidden() const { return hidden_; }
    void setHidden(bool hidden);
    bool masksToBounds() const { return masksToBounds_; }
    void setMasksToBounds(bool masks);
    const std::optional<Color>& backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(std::optional<Color> color);
    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double radius);
    unsigned maskedCorners() const { return maskedCorners_; }
    void setMaskedCorners(unsigned corners);
    double borderWidth() const { return borderWidth_; }
    void setBorderWidth(double width);
    const std::optional<Color>& borderColor() const { return borderColor_; }
    void setBorderColor(std::optional<Color> color);
    // Shadow: drawn under the layer, shaped like its rounded bounds (or `shadowPath`), blurred by
    // the radius and moved by the offset. Shown when the opacity is above 0 and a colour is set.
    const std::optional<Color>& shadowColor() const { return shadowColor_; }
    void setShadowColor(std::optional<Color> color);
    double shadowOpacity() const { return shadowOpacity_; }
    void setShadowOpacity(double opacity);
    double shadowRadius() const { return shadowRadius_; }
    void setShadowRadius(double radius);
    Size shadowOffset() const { return shadowOffset_; }
    void setShadowOffset(const Size& offset);
    const std::optional<Path>& shadowPath() const { return shadowPath_; }
    void setShadowPath(std::optional<Path> path);
    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }

    // ---- Tree ----
    Layer* superlayer() const { return superlayer_; }
    const std::vector<std::shared_ptr<Layer>>& sublayers() const { return sublayers_; }
    // Adding a layer that has another superlayer moves it.
    void addSublayer(const std::shared_ptr<Layer>& layer);
    // Index 0 draws first (below everything else); an index past the end appends.
    void insertSublayer(const std::shared_ptr<Layer>& layer, std::size_t index);
    void insertSublayerAbove(const std::shared_ptr<Layer>& layer, const Layer* sibling);
    void insertSublayerBelow(const std::shared_ptr<Layer>& layer, const Layer* sibling);
    void removeFromSuperlayer();
    // The first direct sublayer with that name; null when none.
    Layer* sublayerNamed(const std::string& name) const;
    // Removes every direct sublayer with that name; returns how many.
    std::size_t removeSublayersNamed(const std::string& name);
    // The mask: only where the mask layer draws (by its alpha) does this layer show.
    const std::shared_ptr<Layer>& mask() const { return mask_; }
    void setMask(std::shared_ptr<Layer> mask);
    // The view this layer backs; null for plain layers.
    View* view() const { return view_; }
    Layer* rootLayer();

    // ---- Animations ----
    // Adds a copy of `animation` under `key`, replacing (and stopping, unfinished) any animation
    // under the same key. An empty key gets a unique one. beginTime 0 starts now.
    void addAnimation(const std::shared_ptr<Animation>& animation, const std::string& key);
    std::shared_ptr<const Animation> animation(const std::string& key) const;
    std::vector<std::string> animationKeys() const;
    void removeAnimation(const std::string& key);
    void removeAllAnimations();
    bool hasAnimations() const { return !animations_.empty(); }
    // True while an animation that blocks touches (block animations without the
    // allow-user-interaction option) is in flight.
    bool hasInteractionBlockingAnimation() const;

    // ---- Model and drawn values by key path ----
    virtual std::optional<AnimatableValue> modelValue(const std::string& keyPath) const;
    // The value as drawn now (animations applied), or the model value.
    std::optional<AnimatableValue> presentationValue(const std::string& keyPath) const;
    double presentationOpacity() const;
    Rect presentationFrame() const;
    Point presentationPosition() const;
    Rect presentationBounds() const;
    AffineTransform presentationTransform() const;

    // ---- Drawing ----
    // Marks the layer for repainting (all of it).
    void setNeedsDisplay();
    // Draws this layer's own contents (after the background, before the sublayers) in its
    // bounds coordinates. Subclasses override; views draw through View::draw.
    virtual void drawContents(GraphicsContext& context) const;
    // Renders this layer and its sublayers into `context`, in this layer's bounds coordinates
    // (position and transform of this layer not applied), as drawn now.
    void renderInContext(GraphicsContext& context) const;
    // Transform from this layer's bounds coordinates to its superlayer's (as drawn now when
    // `presented`).
    AffineTransform transformToSuperlayer(bool presented) const;
    // Transform from this layer's coordinates to the root layer's.
    AffineTransform transformToRoot(bool presented) const;

    // The host of the tree (set on the root by the window).
    void setHost(LayerHost* host) { host_ = host; }
    LayerHost* host() const;

protected:
    // Helpers for subclasses: repaint after a change of something drawn.
    void changed();
    // The value drawn for `keyPath` in the current render (animations applied) or `model`.
    template <class T> T presented(const char* keyPath, const T& model) const
    {
        if (renderValues_.empty()) return model;
        for (auto it = renderValues_.rbegin(); it != renderValues_.rend(); ++it) {
            if (it->first == keyPath) {
                if (const T* v = std::get_if<T>(&it->second)) return *v;
            }
        }
        return model;
    }

private:
    friend class View;
    friend class LayerRenderer;
    struct RunningAnimation {
        std::string key;
        std::shared_ptr<Animation> animation;
        std::uint64_t id = 0;
        std::uint64_t finishBlock = 0;
        std::uint64_t startBlock = 0;
    };
    void insertAt(const std::shared_ptr<Layer>& layer, std::size_t index);
    void detachFromSuperlayer();
    void finishAnimation(std::uint64_t id);
    void stopRunning(RunningAnimation& running, bool finished);
    void evaluateAnimations(double now, Animation::Values& out) const;
    // Repaint the area the layer covers now (subtree when `subtree`).
    void invalidateCoverage(bool subtree);
    void registerAnimatingSubtree();
    void addBlockAnimation(detail::BlockAnimationContext& ctx, const char* key, const AnimatableValue& from);

    Rect bounds_;
    Point position_;
    AffineTransform transform_;
    double opacity_ = 1;
    bool hidden_ = false;
    bool masksToBounds_ = false;
    std::optional<Color> backgroundColor_;
    double cornerRadius_ = 0;
    unsigned maskedCorners_ = Corner::All;
    double borderWidth_ = 0;
    std::optional<Color> borderColor_ = Color::blackColor();
    std::optional<Color> shadowColor_ = Color::blackColor();
    double shadowOpacity_ = 0;
    double shadowRadius_ = 3;
    Size shadowOffset_{0, -3};
    std::optional<Path> shadowPath_;
    std::string name_;

    Layer* superlayer_ = nullptr;
    std::vector<std::shared_ptr<Layer>> sublayers_;
    std::shared_ptr<Layer> mask_;
    View* view_ = nullptr;
    LayerHost* host_ = nullptr;
    std::vector<RunningAnimation> animations_;
    // Drawn values of animated key paths during a render pass.
    mutable Animation::Values renderValues_;
};

} // namespace UI
