/*
 * Keeps a layer tree's model values, running animations and repaint requests in step. A visible
 * change marks the area the layer covers as dirty in the root's host both before and after the
 * change, so the old and new areas are both redrawn. Inside a view's animation block, animatable
 * setters capture the value drawn now and add a BasicAnimation from it to the new model value.
 * Each running animation is a copy with its own finish and start timers on the main loop, and
 * presentation values apply every running animation to the model. Parents own their sublayers and
 * mask through shared pointers; children point back through raw superlayer_ pointers.
 */
#include "Platform/UI/Layer.h"

#include "Platform/Foundation/MainLoop.h"
#include "Platform/UI/BlockAnimationContext.h"
#include "Platform/UI/GraphicsContext.h"
#include "Platform/UI/LayerRenderer.h"
#include "Platform/UI/View.h"

#include <algorithm>
#include <cmath>

namespace UI {

namespace {
std::uint64_t nextAnimationId()
{
    // One counter serves both generated keys and running-animation ids; it only grows, so the
    // values differ within a run.
    static std::uint64_t id = 0;
    return ++id;
}
double clockNow() { return Foundation::MainLoop::instance().now(); }
} // namespace

Layer::Layer() = default;

Layer::~Layer()
{
    auto& loop = Foundation::MainLoop::instance();
    for (auto& r : animations_) {
        // Pending timers are cancelled because their callbacks refer to this layer's animations.
        if (r.finishBlock) loop.cancel(r.finishBlock);
        if (r.startBlock) loop.cancel(r.startBlock);
        if (r.animation->onStop) {
            auto stop = r.animation->onStop;
            // onStop is still told the animation did not finish, through the loop rather than from
            // inside the destructor.
            loop.schedule(0, [stop] { stop(false); });
        }
    }
    // Sublayers may live on through other owners; clearing their back-pointers keeps them from
    // reaching a destroyed parent.
    for (auto& s : sublayers_) s->superlayer_ = nullptr;
}

// ---- Change tracking ----

LayerHost* Layer::host() const
{
    const Layer* l = this;
    while (l->superlayer_) l = l->superlayer_;
    // Only the root layer carries a host; every other layer finds it by walking up.
    return l->host_;
}

Layer* Layer::rootLayer()
{
    Layer* l = this;
    while (l->superlayer_) l = l->superlayer_;
    return l;
}

void Layer::invalidateCoverage(bool subtree)
{
    LayerHost* h = host();
    // A layer that is not attached to a host has nothing on screen to repaint.
    if (!h) return;
    // Coverage is measured in root coordinates, optionally with the whole subtree, and an empty
    // area marks nothing.
    Rect r = LayerRenderer::coverageInRoot(*this, subtree);
    if (!r.isEmpty()) h->invalidateRect(r);
}

void Layer::changed() { invalidateCoverage(false); }
void Layer::setNeedsDisplay() { invalidateCoverage(false); }

// Sets an animatable property; inside an animation block (for a view's layer) the change is
// drawn moving from the value drawn now. Setting the value it already has does nothing.
#define UI_ANIMATABLE_SET(key, field, value, subtree)                                                                  \
    do {                                                                                                               \
        if (field == value) return;                                                                                    \
        detail::BlockAnimationContext* ctx_ = view_ ? detail::currentBlockAnimation() : nullptr;                      \
        std::optional<AnimatableValue> from_;                                                                          \
        if (ctx_) from_ = presentationValue(key);                                                                      \
        invalidateCoverage(subtree);                                                                                   \
        field = value;                                                                                                 \
        invalidateCoverage(subtree);                                                                                   \
        if (ctx_ && from_) addBlockAnimation(*ctx_, key, *from_);                                                      \
    } while (0)

void Layer::addBlockAnimation(detail::BlockAnimationContext& ctx, const char* key, const AnimatableValue& from)
{
    auto to = modelValue(key);
    // Keys that modelValue does not know change without animating.
    if (!to) return;
    auto anim = BasicAnimation::make(key);
    anim->fromValue = from;
    anim->toValue = *to;
    // A zero duration becomes a tiny positive one, so the change still ends through a finish timer
    // and reports to the group.
    anim->duration = ctx.duration > 0 ? ctx.duration : 1e-6;
    anim->beginTime = clockNow() + ctx.delay;
    anim->timingFunction = ctx.timing;
    // A delayed animation starts after the model has already changed, so it uses Backwards fill
    // for the wait.
    anim->fillMode = ctx.delay > 0 ? Animation::Fill::Backwards : Animation::Fill::Removed;
    anim->blocksInteraction = !(ctx.options & AnimationOption::AllowUserInteraction);
    auto group = ctx.group;
    // Each animation raises the group's pending count and reports back through animationStopped
    // when it stops, finished or not.
    ++group->pending;
    group->everAnimated = true;
    anim->onStop = [group](bool finished) { group->animationStopped(finished); };
    addAnimation(anim, key);
}

// ---- Geometry ----

Rect Layer::frame() const
{
    // Bounds are centred on the origin, transformed, then moved to position. With bounds 100x40 at
    // position (50, 20) and no transform, the frame is (0, 0, 100, 40).
    Rect local(-bounds_.width() / 2, -bounds_.height() / 2, bounds_.width(), bounds_.height());
    if (transform_.isIdentity()) return local.offsetBy(position_.x, position_.y);
    return transform_.apply(local).offsetBy(position_.x, position_.y);
}

void Layer::setFrame(const Rect& f)
{
    // Only position and size come from f; the bounds origin is kept.
    setPosition(f.center());
    setBounds(Rect(bounds_.origin, f.size));
}

void Layer::setBounds(const Rect& b)
{
    UI_ANIMATABLE_SET("bounds", bounds_, b, true);
}

void Layer::setPosition(const Point& p)
{
    UI_ANIMATABLE_SET("position", position_, p, true);
}

void Layer::setAffineTransform(const AffineTransform& t)
{
    UI_ANIMATABLE_SET("transform", transform_, t, true);
}

// ---- Appearance ----

void Layer::setOpacity(double o)
{
    UI_ANIMATABLE_SET("opacity", opacity_, o, true);
}

void Layer::setHidden(bool h)
{
    if (h == hidden_) return;
    invalidateCoverage(true);
    hidden_ = h;
    invalidateCoverage(true);
}

void Layer::setMasksToBounds(bool m)
{
    if (m == masksToBounds_) return;
    invalidateCoverage(true);
    masksToBounds_ = m;
}

void Layer::setBackgroundColor(std::optional<Color> c)
{
    UI_ANIMATABLE_SET("backgroundColor", backgroundColor_, c, false);
}

void Layer::setCornerRadius(double r)
{
    UI_ANIMATABLE_SET("cornerRadius", cornerRadius_, r, false);
}

void Layer::setMaskedCorners(unsigned c)
{
    // Bits outside Corner::All are dropped.
    maskedCorners_ = c & Corner::All;
    changed();
}

void Layer::setBorderWidth(double w)
{
    // Negative border widths are stored as 0.
    borderWidth_ = std::max(0.0, w);
    changed();
}

void Layer::setBorderColor(std::optional<Color> c)
{
    borderColor_ = std::move(c);
    changed();
}

void Layer::setShadowColor(std::optional<Color> c)
{
    // Shadows can reach past the layer, so the covered area is marked before and after the change,
    // as with the other shadow setters below.
    invalidateCoverage(false);
    shadowColor_ = std::move(c);
    invalidateCoverage(false);
}

void Layer::setShadowOpacity(double o)
{
    invalidateCoverage(false);
    shadowOpacity_ = std::clamp(o, 0.0, 1.0);
    invalidateCoverage(false);
}

void Layer::setShadowRadius(double r)
{
    invalidateCoverage(false);
    shadowRadius_ = std::max(0.0, r);
    invalidateCoverage(false);
}

void Layer::setShadowOffset(const Size& o)
{
    invalidateCoverage(false);
    shadowOffset_ = o;
    invalidateCoverage(false);
}

void Layer::setShadowPath(std::optional<Path> p)
{
    invalidateCoverage(false);
    shadowPath_ = std::move(p);
    invalidateCoverage(false);
}

// ---- Tree ----

void Layer::addSublayer(const std::shared_ptr<Layer>& layer) { insertAt(layer, sublayers_.size() + 1); }

void Layer::insertSublayer(const std::shared_ptr<Layer>& layer, std::size_t index) { insertAt(layer, index); }

void Layer::insertSublayerAbove(const std::shared_ptr<Layer>& layer, const Layer* sibling)
{
    auto it = std::find_if(sublayers_.begin(), sublayers_.end(), [&](auto& s) { return s.get() == sibling; });
    if (it == sublayers_.end()) {
        // When the sibling is not a sublayer, the layer goes on top.
        addSublayer(layer);
        return;
    }
    std::size_t index = std::size_t(it - sublayers_.begin()) + 1;
    if (layer->superlayer_ == this) {
        auto cur = std::find(sublayers_.begin(), sublayers_.end(), layer);
        // Removing the layer from its old place shifts later indices down. With [A, L, B], putting
        // L above B gives index 3, lowered to 2, and the result is [A, B, L].
        if (std::size_t(cur - sublayers_.begin()) < index) --index;
    }
    insertAt(layer, index);
}

void Layer::insertSublayerBelow(const std::shared_ptr<Layer>& layer, const Layer* sibling)
{
    auto it = std::find_if(sublayers_.begin(), sublayers_.end(), [&](auto& s) { return s.get() == sibling; });
    if (it == sublayers_.end()) {
        // When the sibling is not a sublayer, the layer goes to the bottom.
        insertAt(layer, 0);
        return;
    }
    std::size_t index = std::size_t(it - sublayers_.begin());
    if (layer->superlayer_ == this) {
        auto cur = std::find(sublayers_.begin(), sublayers_.end(), layer);
        if (std::size_t(cur - sublayers_.begin()) < index) --index;
    }
    insertAt(layer, index);
}

void Layer::insertAt(const std::shared_ptr<Layer>& layer, std::size_t index)
{
    if (!layer || layer.get() == this) return;
    for (Layer* p = this; p; p = p->superlayer_) {
        // Refuses to insert this layer or any of its ancestors beneath itself.
        if (p == layer.get()) return; // would make a cycle
    }
    // keep holds the layer alive while detaching drops the old parent's reference, which may be
    // the last one.
    std::shared_ptr<Layer> keep = layer;
    if (layer->superlayer_) layer->detachFromSuperlayer();
    // Indices past the end are clamped, so addSublayer's size() + 1 appends.
    index = std::min(index, sublayers_.size());
    sublayers_.insert(sublayers_.begin() + static_cast<std::ptrdiff_t>(index), layer);
    layer->superlayer_ = this;
    layer->invalidateCoverage(true);
    // The moved subtree's running animations are announced to the new host.
    if (host()) layer->registerAnimatingSubtree();
}

void Layer::registerAnimatingSubtree()
{
    LayerHost* h = host();
    if (!h) return;
    // Walks the whole subtree, masks included, announcing each layer that has animations.
    if (!animations_.empty()) h->layerStartedAnimating(*this);
    for (auto& s : sublayers_) s->registerAnimatingSubtree();
    if (mask_) mask_->registerAnimatingSubtree();
}

void Layer::detachFromSuperlayer()
{
    Layer* parent = superlayer_;
    if (!parent) return;
    // The old area is marked while the layer is still reachable from its host.
    invalidateCoverage(true);
    auto& list = parent->sublayers_;
    auto it = std::find_if(list.begin(), list.end(), [&](auto& s) { return s.get() == this; });
    superlayer_ = nullptr;
    if (it != list.end()) {
        auto keep = *it; // the last owner may be the list
        list.erase(it);
    } else if (parent->mask_.get() == this) {
        parent->mask_.reset();
    }
}

void Layer::removeFromSuperlayer()
{
    if (!superlayer_) return;
    // A view's layer leaves with its view (View::removeFromSuperview keeps them in step).
    auto keep = weak_from_this().lock();
    detachFromSuperlayer();
}

Layer* Layer::sublayerNamed(const std::string& name) const
{
    for (auto& s : sublayers_) {
        if (s->name_ == name) return s.get();
    }
    return nullptr;
}

std::size_t Layer::removeSublayersNamed(const std::string& name)
{
    // Matches are collected first because each removal erases from sublayers_.
    std::vector<std::shared_ptr<Layer>> matches;
    for (auto& s : sublayers_) {
        if (s->name_ == name) matches.push_back(s);
    }
    for (auto& m : matches) m->removeFromSuperlayer();
    return matches.size();
}

void Layer::setMask(std::shared_ptr<Layer> mask)
{
    invalidateCoverage(true);
    // The old mask's back-pointer is cleared; the mask is released only when mask_ is reassigned.
    if (mask_) mask_->superlayer_ = nullptr;
    if (mask && mask->superlayer_) mask->detachFromSuperlayer();
    mask_ = std::move(mask);
    if (mask_) {
        // The mask points back to its owner like a sublayer, so host() and transformToRoot work
        // through it.
        mask_->superlayer_ = this;
        if (host()) mask_->registerAnimatingSubtree();
    }
    invalidateCoverage(true);
}

// ---- Animations ----

void Layer::addAnimation(const std::shared_ptr<Animation>& animation, const std::string& keyIn)
{
    if (!animation) return;
    // An empty key gets a generated one, so such animations never replace each other.
    std::string key = keyIn.empty() ? "animation-" + std::to_string(nextAnimationId()) : keyIn;
    // An animation already under this key is removed first, and its onStop is told it did not
    // finish.
    removeAnimation(key);
    auto& loop = Foundation::MainLoop::instance();
    double now = loop.now();
    RunningAnimation r;
    r.key = key;
    r.animation = animation->clone();
    r.id = nextAnimationId();
    // A beginTime of 0 or less means now.
    if (r.animation->beginTime <= 0) r.animation->beginTime = now;
    std::weak_ptr<Layer> weak = weak_from_this();
    double end = r.animation->beginTime + r.animation->activeDuration();
    std::uint64_t id = r.id;
    // An animation with infinite active duration gets no finish timer and runs until it is
    // removed.
    if (std::isfinite(end)) {
        r.finishBlock = loop.schedule(std::max(0.0, end - now), [weak, id] {
            if (auto self = weak.lock()) self->finishAnimation(id);
        });
    }
    if (r.animation->onStart) {
        auto start = r.animation->onStart;
        r.startBlock = loop.schedule(std::max(0.0, r.animation->beginTime - now), [start] { start(); });
    }
    animations_.push_back(std::move(r));
    invalidateCoverage(true);
    if (LayerHost* h = host()) h->layerStartedAnimating(*this);
}

void Layer::finishAnimation(std::uint64_t id)
{
    auto it = std::find_if(animations_.begin(), animations_.end(), [&](auto& r) { return r.id == id; });
    if (it == animations_.end()) return;
    // Zero timers mark the entry as ended, so a later removal does not call onStop again.
    it->finishBlock = 0;
    it->startBlock = 0;
    auto anim = it->animation;
    // Animations not removed on completion stay on the layer and keep applying their final state.
    if (anim->removedOnCompletion) {
        invalidateCoverage(true);
        animations_.erase(it);
        invalidateCoverage(true);
    }
    // onStop runs after the entry is erased, so it may add or remove animations.
    if (anim->onStop) anim->onStop(true);
}

void Layer::stopRunning(RunningAnimation& r, bool finished)
{
    auto& loop = Foundation::MainLoop::instance();
    if (r.finishBlock) loop.cancel(r.finishBlock);
    if (r.startBlock) loop.cancel(r.startBlock);
    bool ended = r.finishBlock == 0; // already finished (kept on the layer)
    r.finishBlock = r.startBlock = 0;
    // onStop reports finished only when the caller says so; removals pass false.
    if (r.animation->onStop && !ended) r.animation->onStop(finished);
}

std::shared_ptr<const Animation> Layer::animation(const std::string& key) const
{
    for (auto& r : animations_) {
        if (r.key == key) return r.animation;
    }
    return nullptr;
}

std::vector<std::string> Layer::animationKeys() const
{
    std::vector<std::string> keys;
    for (auto& r : animations_) keys.push_back(r.key);
    return keys;
}

void Layer::removeAnimation(const std::string& key)
{
    auto it = std::find_if(animations_.begin(), animations_.end(), [&](auto& r) { return r.key == key; });
    if (it == animations_.end()) return;
    // The area it covers now is measured before the entry is moved out: measuring evaluates
    // every running animation, and a moved-from entry has none.
    invalidateCoverage(true);
    RunningAnimation r = std::move(*it);
    animations_.erase(it);
    invalidateCoverage(true);
    // onStop runs after the entry has left the list.
    stopRunning(r, false);
}

void Layer::removeAllAnimations()
{
    // The list is moved out first, so onStop callbacks that change animations do not touch the
    // list being walked.
    auto all = std::move(animations_);
    animations_.clear();
    invalidateCoverage(true);
    for (auto& r : all) stopRunning(r, false);
}

bool Layer::hasInteractionBlockingAnimation() const
{
    for (auto& r : animations_) {
        // Only basic animations can block interaction.
        auto* basic = dynamic_cast<const BasicAnimation*>(r.animation.get());
        if (basic && basic->blocksInteraction) return true;
    }
    return false;
}

// ---- Values ----

std::optional<AnimatableValue> Layer::modelValue(const std::string& key) const
{
    if (key == "opacity") return opacity_;
    if (key == "position") return position_;
    if (key == "bounds") return bounds_;
    if (key == "transform") return transform_;
    // A missing colour reads as clear, so it can take part in an animation.
    if (key == "backgroundColor") return backgroundColor_.value_or(Color::clearColor());
    if (key == "cornerRadius") return cornerRadius_;
    if (key == "borderWidth") return borderWidth_;
    if (key == "borderColor") return borderColor_.value_or(Color::clearColor());
    if (key == "shadowOpacity") return shadowOpacity_;
    if (key == "shadowRadius") return shadowRadius_;
    if (key == "shadowOffset") return shadowOffset_;
    return std::nullopt;
}

void Layer::evaluateAnimations(double now, Animation::Values& out) const
{
    Animation::ModelLookup model = [this](const std::string& k) { return modelValue(k); };
    // Each animation gets the time since its own beginTime; later entries write their values after
    // earlier ones.
    for (auto& r : animations_) r.animation->apply(now - r.animation->beginTime, model, out);
}

std::optional<AnimatableValue> Layer::presentationValue(const std::string& key) const
{
    if (animations_.empty()) return modelValue(key);
    Animation::Values values;
    evaluateAnimations(clockNow(), values);
    // Searching from the end lets the last value written for a key win.
    for (auto it = values.rbegin(); it != values.rend(); ++it) {
        if (it->first == key) return it->second;
    }
    return modelValue(key);
}

namespace {
template <class T> T presentedAs(const Layer& l, const char* key, const T& model)
{
    // Without animations the model value is returned without evaluating anything.
    if (!l.hasAnimations()) return model;
    auto v = l.presentationValue(key);
    if (v) {
        // A presented value of a different type than the model's is ignored.
        if (const T* t = std::get_if<T>(&*v)) return *t;
    }
    return model;
}
} // namespace

double Layer::presentationOpacity() const { return presentedAs(*this, "opacity", opacity_); }
Point Layer::presentationPosition() const { return presentedAs(*this, "position", position_); }
Rect Layer::presentationBounds() const { return presentedAs(*this, "bounds", bounds_); }
AffineTransform Layer::presentationTransform() const { return presentedAs(*this, "transform", transform_); }

Rect Layer::presentationFrame() const
{
    Rect b = presentationBounds();
    Point p = presentationPosition();
    AffineTransform t = presentationTransform();
    Rect local(-b.width() / 2, -b.height() / 2, b.width(), b.height());
    // Same as frame(), but with presented values, and the transform is always applied.
    return t.apply(local).offsetBy(p.x, p.y);
}

AffineTransform Layer::transformToSuperlayer(bool presented) const
{
    Rect b = presented ? presentationBounds() : bounds_;
    Point p = presented ? presentationPosition() : position_;
    AffineTransform t = presented ? presentationTransform() : transform_;
    // Moves the bounds centre to the origin, applies the transform, then moves to position. With
    // bounds (0, 0, 100, 40) at position (50, 20) and no transform, point (0, 0) maps to (0, 0).
    return AffineTransform::translation(-(b.x() + b.width() / 2), -(b.y() + b.height() / 2))
        .concatenating(t)
        .concatenating(AffineTransform::translation(p.x, p.y));
}

AffineTransform Layer::transformToRoot(bool presented) const
{
    AffineTransform t;
    // A mask's superlayer is its owner, so a mask maps into its owner's coordinates like a sublayer.
    for (const Layer* l = this; l->superlayer_; l = l->superlayer_) {
        // Composes from this layer up to the root, one superlayer at a time.
        t = t.concatenating(l->transformToSuperlayer(presented));
    }
    return t;
}

// ---- Drawing ----

void Layer::drawContents(GraphicsContext& context) const
{
    // Only a view's layer draws contents here, through the view's draw over its bounds;
    // drawsNothing_ skips it.
    if (view_ && !view_->drawsNothing_) view_->draw(bounds_, context);
}

void Layer::renderInContext(GraphicsContext& context) const { LayerRenderer::renderTree(*this, context.painter()); }

} // namespace UI
