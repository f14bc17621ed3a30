/*
 * Implements a view that keeps its geometry, opacity, visibility, clipping and background on its
 * own Layer and forwards those accessors to it. Views form a tree: each parent owns its subviews
 * through shared pointers, each child points back through a raw superview_ pointer, and the order
 * of subviews is kept the same as the order of their layers. Layout is lazy. setNeedsLayout marks
 * flags up the tree and asks the root layer's host for a pass, and layoutSubtree later walks down,
 * calling layoutSubviews where needed. A single LayoutEngineHook, shared by all views, is told
 * about moves and asked to solve before layout. Hit testing, touches, keys and the first responder
 * are handled through the tree and its Window.
 */
#include "Platform/UI/View.h"

#include "Platform/UI/GestureRecognizer.h"
#include "Platform/UI/GraphicsContext.h"
#include "Platform/UI/Layer.h"
#include "Platform/UI/Window.h"

#include <algorithm>

namespace UI {

namespace {
// A function-local static, so every view in the process shares one hook, created on first use.
std::shared_ptr<LayoutEngineHook>& hookSlot()
{
    static std::shared_ptr<LayoutEngineHook> hook;
    return hook;
}
} // namespace

// Every call site checks the hook for null, so setting an empty pointer turns off all engine
// calls.
void View::setLayoutEngineHook(std::shared_ptr<LayoutEngineHook> hook) { hookSlot() = std::move(hook); }
LayoutEngineHook* View::layoutEngineHook() { return hookSlot().get(); }

// The layer gets a back pointer to its view, and the destructor clears it again.
View::View() : layer_(std::make_shared<Layer>()) { layer_->view_ = this; }

View::View(const Rect& frame) : View() { setFrame(frame); }

View::~View()
{
    // Subviews may outlive this view if they are held elsewhere, so their back pointers are
    // cleared rather than left pointing at freed memory.
    for (auto& s : subviews_) s->superview_ = nullptr;
    for (auto& g : gestureRecognizers_) g->setView(nullptr);
    layer_->view_ = nullptr;
}

// ---- Geometry ----

Rect View::frame() const { return layer_->frame(); }

void View::setFrame(const Rect& f)
{
    // The old size is read before the layer changes. Only a change of size triggers autoresizing
    // and relayout; a pure move does neither.
    Size old = layer_->bounds().size;
    layer_->setFrame(f);
    if (!(old == f.size)) boundsSizeChanged(old);
}

Rect View::bounds() const { return layer_->bounds(); }

void View::setBounds(const Rect& b)
{
    Size old = layer_->bounds().size;
    layer_->setBounds(b);
    if (!(old == b.size)) boundsSizeChanged(old);
}

Point View::center() const { return layer_->position(); }
void View::setCenter(const Point& c) { layer_->setPosition(c); }
AffineTransform View::transform() const { return layer_->affineTransform(); }
void View::setTransform(const AffineTransform& t) { layer_->setAffineTransform(t); }
Rect View::presentationFrame() const { return layer_->presentationFrame(); }

void View::boundsSizeChanged(const Size& oldSize)
{
    if (autoresizesSubviews_) autoresizeSubviews(oldSize);
    setNeedsLayout();
}

void View::autoresizeSubviews(const Size& oldSize)
{
    Size now = bounds().size;
    // The change in each dimension is split equally among the flexible parts of the mask. For
    // example, if the width grows by 30 and both margins and the width are flexible, each share is
    // 10, so x and w each gain 10. The right margin only counts towards the split. Subviews that
    // don't translate the mask, or whose mask is None, are skipped.
    double dw = now.width - oldSize.width, dh = now.height - oldSize.height;
    for (auto& s : subviews_) {
        unsigned m = s->autoresizingMask_;
        if (!s->translatesAutoresizingMask_ || m == Autoresizing::None) continue;
        Rect f = s->frame();
        auto distribute = [](double delta, bool flexA, bool flexSize, bool flexB, double& pos, double& size) {
            int n = int(flexA) + int(flexSize) + int(flexB);
            if (n == 0) return;
            double share = delta / n;
            if (flexA) pos += share;
            if (flexSize) size += share;
        };
        double x = f.x(), w = f.width(), y = f.y(), h = f.height();
        distribute(dw, m & Autoresizing::FlexibleLeftMargin, m & Autoresizing::FlexibleWidth,
                   m & Autoresizing::FlexibleRightMargin, x, w);
        distribute(dh, m & Autoresizing::FlexibleTopMargin, m & Autoresizing::FlexibleHeight,
                   m & Autoresizing::FlexibleBottomMargin, y, h);
        // Shrinking can push the width or height below zero, so both are clamped at 0.
        s->setFrame(Rect(x, y, std::max(0.0, w), std::max(0.0, h)));
    }
}

// ---- Appearance ----

double View::alpha() const { return layer_->opacity(); }
// Values outside 0 to 1 are clamped; for example, 1.5 is stored as 1.
void View::setAlpha(double a) { layer_->setOpacity(std::clamp(a, 0.0, 1.0)); }
bool View::isHidden() const { return layer_->isHidden(); }
void View::setHidden(bool h) { layer_->setHidden(h); }
bool View::clipsToBounds() const { return layer_->masksToBounds(); }
void View::setClipsToBounds(bool c) { layer_->setMasksToBounds(c); }
std::optional<Color> View::backgroundColor() const { return layer_->backgroundColor(); }
void View::setBackgroundColor(std::optional<Color> c) { layer_->setBackgroundColor(std::move(c)); }

Color View::tintColor() const
{
    // The nearest ancestor, including this view, that has its own tint wins; systemBlue is used
    // only when none in the chain has one.
    for (const View* v = this; v; v = v->superview_) {
        if (v->tintColor_) return *v->tintColor_;
    }
    return Color::systemBlue();
}

void View::setTintColor(std::optional<Color> color)
{
    tintColor_ = std::move(color);
    setNeedsDisplay();
    // Only direct subviews are marked for redraw, not deeper descendants.
    for (auto& s : subviews_) s->setNeedsDisplay();
}

void View::setContentMode(ContentMode mode)
{
    contentMode_ = mode;
    setNeedsDisplay();
}

// ---- Identity ----

View* View::viewWithTag(std::int64_t tag)
{
    // A depth-first search in subview order with this view tested first, so the first match in
    // pre-order is returned.
    if (tag_ == tag) return this;
    for (auto& s : subviews_) {
        if (View* v = s->viewWithTag(tag)) return v;
    }
    return nullptr;
}

View* View::viewWithAccessibilityIdentifier(const std::string& id)
{
    // The same pre-order search as viewWithTag, matched by identifier.
    if (accessibilityIdentifier_ == id) return this;
    for (auto& s : subviews_) {
        if (View* v = s->viewWithAccessibilityIdentifier(id)) return v;
    }
    return nullptr;
}

// ---- Tree ----

bool View::isDescendantOf(const View* view) const
{
    // A view counts as its own descendant, because the walk starts at this view.
    for (const View* v = this; v; v = v->superview_) {
        if (v == view) return true;
    }
    return false;
}

Window* View::window() const
{
    const View* v = this;
    while (v->superview_) v = v->superview_;
    // Gives null unless the root of the tree is a Window.
    return const_cast<Window*>(dynamic_cast<const Window*>(v));
}

void View::addSubview(const std::shared_ptr<View>& view) { insertSubviewAt(view, subviews_.size()); }

void View::insertSubview(const std::shared_ptr<View>& view, std::size_t index) { insertSubviewAt(view, index); }

void View::insertSubviewAbove(const std::shared_ptr<View>& view, const View* sibling)
{
    auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](auto& s) { return s.get() == sibling; });
    // If the sibling is not a child, the view goes on top. If the view is already a child placed
    // before the sibling, erasing it shifts the indices, so the target index drops by one. With
    // [A,V,B] and V placed above B, the index is 3, then 2 after the erase, giving [A,B,V].
    std::size_t index = it == subviews_.end() ? subviews_.size() : std::size_t(it - subviews_.begin()) + 1;
    if (view->superview_ == this && it != subviews_.end()) {
        std::size_t current = std::size_t(std::find(subviews_.begin(), subviews_.end(), view) - subviews_.begin());
        if (current < index) --index;
    }
    insertSubviewAt(view, index);
}

void View::insertSubviewBelow(const std::shared_ptr<View>& view, const View* sibling)
{
    auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](auto& s) { return s.get() == sibling; });
    // An unknown sibling sends the view to the bottom (index 0). Otherwise the same shift as in
    // insertSubviewAbove applies.
    std::size_t index = it == subviews_.end() ? 0 : std::size_t(it - subviews_.begin());
    if (view->superview_ == this && it != subviews_.end()) {
        std::size_t current = std::size_t(std::find(subviews_.begin(), subviews_.end(), view) - subviews_.begin());
        if (current < index) --index;
    }
    insertSubviewAt(view, index);
}

void View::insertSubviewAt(const std::shared_ptr<View>& view, std::size_t index)
{
    // Null, self and any ancestor of this view are refused, since adding an ancestor would make a
    // cycle.
    if (!view || view.get() == this || isDescendantOf(view.get())) return;
    // Keeps the view alive while its old parent drops its own shared pointer.
    std::shared_ptr<View> keep = view;
    // The window is read before the move, so it can be compared afterwards to decide whether
    // window callbacks are due.
    Window* oldWindow = view->window();
    bool sameParent = view->superview_ == this;
    if (view->superview_ && !sameParent) {
        view->removeFromSuperview();
    } else if (sameParent) {
        // Reordering within the same parent only takes the view out of the list. The callbacks are
        // skipped by the early return further down.
        subviews_.erase(std::find(subviews_.begin(), subviews_.end(), view));
    }
    if (!sameParent) view->willMoveToSuperview(this);
    index = std::min(index, subviews_.size());
    // The layer goes just below the layer of the subview now at `index` (or on top of all).
    if (index < subviews_.size()) {
        // Placing the layer below the layer of the subview now at the index keeps the layer order
        // the same as the subview order.
        layer_->insertSublayerBelow(view->layer_, subviews_[index]->layer_.get());
    } else {
        layer_->addSublayer(view->layer_);
    }
    subviews_.insert(subviews_.begin() + static_cast<std::ptrdiff_t>(index), view);
    if (sameParent) return;
    view->superview_ = this;
    view->setNeedsLayout();
    // The whole moved subtree is marked dirty, because its layout may depend on the new parent.
    view->markSubtreeNeedsLayout();
    if (auto* hook = layoutEngineHook()) hook->viewDidMoveToSuperview(*view);
    didAddSubview(*view);
    view->didMoveToSuperview();
    if (view->window() != oldWindow) view->notifyMovedToWindow();
}

void View::markSubtreeNeedsLayout()
{
    needsLayout_ = true;
    subtreeNeedsLayout_ = true;
    for (auto& s : subviews_) s->markSubtreeNeedsLayout();
}

void View::notifyMovedToWindow()
{
    didMoveToWindow();
    // Iterates over a copy, so a callback that adds or removes subviews can't break the loop.
    for (auto& s : std::vector<std::shared_ptr<View>>(subviews_)) s->notifyMovedToWindow();
}

void View::bringSubviewToFront(const View* view)
{
    auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](auto& s) { return s.get() == view; });
    if (it == subviews_.end()) return;
    auto keep = *it;
    subviews_.erase(it);
    subviews_.push_back(keep);
    // The layer is re-added with addSublayer, in the same way as a new subview placed on top.
    layer_->addSublayer(keep->layer_);
}

void View::sendSubviewToBack(const View* view)
{
    auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](auto& s) { return s.get() == view; });
    if (it == subviews_.end()) return;
    auto keep = *it;
    subviews_.erase(it);
    subviews_.insert(subviews_.begin(), keep);
    layer_->insertSublayer(keep->layer_, 0);
}

void View::removeFromSuperview()
{
    View* parent = superview_;
    if (!parent) return;
    // Keeps this view alive after the erase below drops the parent's shared pointer.
    auto keep = weak_from_this().lock();
    Window* oldWindow = window();
    if (oldWindow) {
        View* responder = oldWindow->firstResponder();
        // A first responder inside the subview being removed resigns before it leaves the window.
        if (responder && responder->isDescendantOf(this)) responder->resignFirstResponder();
    }
    parent->willRemoveSubview(*this);
    willMoveToSuperview(nullptr);
    auto& siblings = parent->subviews_;
    auto it = std::find_if(siblings.begin(), siblings.end(), [&](auto& s) { return s.get() == this; });
    // The will-callbacks run while the view is still attached; the detachment happens only after
    // them.
    layer_->removeFromSuperlayer();
    superview_ = nullptr;
    if (it != siblings.end()) siblings.erase(it);
    if (auto* hook = layoutEngineHook()) hook->viewDidMoveToSuperview(*this);
    didMoveToSuperview();
    // A view that was in a window has no window after removal, so its whole subtree gets
    // didMoveToWindow.
    if (oldWindow) notifyMovedToWindow();
}

// ---- Layout ----

void View::layoutSubviews() {}

void View::setNeedsLayout()
{
    needsLayout_ = true;
    subtreeNeedsLayout_ = true;
    View* v = superview_;
    // The walk up stops at the first ancestor already marked. This relies on the rule that a
    // marked view's ancestors are marked too.
    while (v && !v->subtreeNeedsLayout_) {
        v->subtreeNeedsLayout_ = true;
        v = v->superview_;
    }
    while (v && v->superview_) v = v->superview_;
    const View* root = v ? v : this;
    // The request goes to the host of the root's layer; a tree with no host just keeps its flags.
    if (LayerHost* host = root->layer_->host()) host->layoutRequested();
}

void View::layoutIfNeeded()
{
    // Solves the engine for this view before the pass runs.
    if (auto* hook = layoutEngineHook()) hook->solveIfNeeded(*this);
    layoutSubtree();
}

void View::layoutSubtree()
{
    if (!subtreeNeedsLayout_ && !needsLayout_) return;
    auto keep = weak_from_this().lock();
    if (needsLayout_) {
        // The flag is cleared before layoutSubviews runs, so a setNeedsLayout made during it marks
        // the view again for a later pass instead of being lost.
        needsLayout_ = false;
        // A frame set by an earlier layoutSubviews of this pass may change what the engine gives.
        if (auto* hook = layoutEngineHook()) hook->solveIfNeeded(*this);
        inLayout_ = true;
        layoutSubviews();
        inLayout_ = false;
    }
    subtreeNeedsLayout_ = false;
    for (auto& s : std::vector<std::shared_ptr<View>>(subviews_)) {
        // Subviews that were moved to another parent during this pass are skipped.
        if (s->superview_ == this) s->layoutSubtree();
    }
}

void View::setTranslatesAutoresizingMaskIntoConstraints(bool value)
{
    translatesAutoresizingMask_ = value;
    setNeedsLayout();
}

EdgeInsets View::safeAreaInsets() const
{
    if (!superview_) return {};
    EdgeInsets parent = superview_->safeAreaInsets();
    // A view whose ancestors report no insets has none either. A top-level view has none.
    if (parent == EdgeInsets{}) return {};
    Rect inParent = superview_->bounds().insetBy(parent);
    Rect mine = convertRectFrom(inParent, superview_);
    Rect b = bounds();
    EdgeInsets out;
    // The parent's safe rectangle is converted into this view's coordinates, and each edge
    // distance is clamped to the view's size. For example, if the parent's top inset is 20 and
    // this view sits at y 30, minY is -10, so the top inset is 0.
    out.top = std::clamp(mine.minY() - b.minY(), 0.0, b.height());
    out.left = std::clamp(mine.minX() - b.minX(), 0.0, b.width());
    out.bottom = std::clamp(b.maxY() - mine.maxY(), 0.0, b.height());
    out.right = std::clamp(b.maxX() - mine.maxX(), 0.0, b.width());
    return out;
}

void View::invalidateIntrinsicContentSize()
{
    if (auto* hook = layoutEngineHook()) hook->intrinsicContentSizeDidChange(*this);
    setNeedsLayout();
    // The parent is marked as well, since its layout may use this view's size.
    if (superview_) superview_->setNeedsLayout();
}

Size View::sizeThatFits(const Size&) const
{
    Size s = intrinsicContentSize();
    Size b = bounds().size;
    // The proposed size is ignored. A dimension given as noIntrinsicMetric keeps the current
    // bounds size.
    return {s.width == noIntrinsicMetric ? b.width : s.width, s.height == noIntrinsicMetric ? b.height : s.height};
}

void View::sizeToFit()
{
    Size s = sizeThatFits(bounds().size);
    Rect f = frame();
    // The origin is kept and only the size changes.
    setFrame(Rect(f.origin, s));
}

// ---- Drawing ----

void View::setNeedsDisplay() { layer_->setNeedsDisplay(); }

void View::setNeedsDisplay(const Rect& rect)
{
    if (LayerHost* host = layer_->host()) {
        // The rectangle is converted to root coordinates before invalidating. Nothing happens when
        // the layer has no host.
        host->invalidateRect(layer_->transformToRoot(true).apply(rect));
    }
}

void View::draw(const Rect&, GraphicsContext&) { drawsNothing_ = true; }

// ---- Coordinates ----

Point View::convertPointTo(const Point& p, const View* to) const
{
    Point root = layer_->transformToRoot(false).apply(p);
    // A null target gives root coordinates.
    if (!to) return root;
    return to->layer_->transformToRoot(false).inverted().apply(root);
}

Point View::convertPointFrom(const Point& p, const View* from) const
{
    // A null source means the point is already in root coordinates.
    Point root = from ? from->layer_->transformToRoot(false).apply(p) : p;
    return layer_->transformToRoot(false).inverted().apply(root);
}

Rect View::convertRectTo(const Rect& r, const View* to) const
{
    AffineTransform t = layer_->transformToRoot(false);
    // The rectangle is mapped to the root, then through the inverse of the target's own transform
    // to the root.
    if (to) t = t.concatenating(to->layer_->transformToRoot(false).inverted());
    return t.apply(r);
}

Rect View::convertRectFrom(const Rect& r, const View* from) const
{
    AffineTransform t = from ? from->layer_->transformToRoot(false) : AffineTransform{};
    t = t.concatenating(layer_->transformToRoot(false).inverted());
    return t.apply(r);
}

// ---- Events ----

View* View::hitTest(const Point& p, const Event* event)
{
    // Hidden views, views with interaction off, views with alpha below 0.01 and views with a
    // blocking animation are skipped with their whole subtree. The bounds test also means subviews
    // lying outside this view can't be hit.
    if (isHidden() || !userInteractionEnabled_ || alpha() < 0.01) return nullptr;
    if (layer_->hasInteractionBlockingAnimation()) return nullptr;
    if (!pointInside(p, event)) return nullptr;
    // The subviews are visited last to first, so the topmost view gets the point. The point is
    // mapped into each subview's coordinates by inverting its transform to the superlayer.
    for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it) {
        View* s = it->get();
        Point sp = s->layer_->transformToSuperlayer(false).inverted().apply(p);
        if (View* hit = s->hitTest(sp, event)) return hit;
    }
    return this;
}

bool View::pointInside(const Point& p, const Event*) const { return bounds().contains(p); }

void View::touchesBegan(const std::vector<std::shared_ptr<Touch>>& t, const Event& e)
{
    // The base view passes touches up the tree; at the root they go nowhere.
    if (superview_) superview_->touchesBegan(t, e);
}
void View::touchesMoved(const std::vector<std::shared_ptr<Touch>>& t, const Event& e)
{
    if (superview_) superview_->touchesMoved(t, e);
}
void View::touchesEnded(const std::vector<std::shared_ptr<Touch>>& t, const Event& e)
{
    if (superview_) superview_->touchesEnded(t, e);
}
void View::touchesCancelled(const std::vector<std::shared_ptr<Touch>>& t, const Event& e)
{
    if (superview_) superview_->touchesCancelled(t, e);
}

void View::addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer)
{
    if (!recognizer) return;
    // A recognizer attached to another view is taken from it first, and adding one that is already
    // here does nothing.
    if (View* old = recognizer->view(); old && old != this) old->removeGestureRecognizer(recognizer.get());
    if (std::find(gestureRecognizers_.begin(), gestureRecognizers_.end(), recognizer) != gestureRecognizers_.end()) return;
    recognizer->setView(this);
    gestureRecognizers_.push_back(recognizer);
}

void View::removeGestureRecognizer(const GestureRecognizer* recognizer)
{
    auto it = std::find_if(gestureRecognizers_.begin(), gestureRecognizers_.end(),
                           [&](auto& g) { return g.get() == recognizer; });
    if (it == gestureRecognizers_.end()) return;
    (*it)->setView(nullptr);
    gestureRecognizers_.erase(it);
}

bool View::becomeFirstResponder()
{
    // Fails when the view can't respond or is not in a window. If the current first responder
    // refuses to resign, this view does not take over.
    if (!canBecomeFirstResponder()) return false;
    Window* w = window();
    if (!w) return false;
    if (w->firstResponder() == this) return true;
    if (View* current = w->firstResponder()) {
        if (!current->resignFirstResponder()) return false;
    }
    w->setFirstResponder(this);
    return true;
}

bool View::resignFirstResponder()
{
    Window* w = window();
    if (w && w->firstResponder() == this) w->setFirstResponder(nullptr);
    // Always reports success, even when this view was not the first responder.
    return true;
}

bool View::isFirstResponder() const
{
    Window* w = window();
    return w && w->firstResponder() == this;
}

// Keys bubble up to the root, which reports them as not handled.
bool View::pressKey(const KeyPress& key) { return superview_ ? superview_->pressKey(key) : false; }

bool View::scrollWheel(const Point& delta) { return superview_ ? superview_->scrollWheel(delta) : false; }

// The argument is ignored. The result says whether no first responder remains inside this subtree
// after asking it to resign.
bool View::endEditing(bool)
{
    Window* w = window();
    if (!w) return true;
    View* r = w->firstResponder();
    if (r && r->isDescendantOf(this)) r->resignFirstResponder();
    r = w->firstResponder();
    return !(r && r->isDescendantOf(this));
}

bool View::isAnimating() const { return layer_->hasAnimations(); }
bool View::animationAllowsUserInteraction() const { return !layer_->hasInteractionBlockingAnimation(); }

} // namespace UI
