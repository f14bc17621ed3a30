/*
 * Unit tests for the view tree. Each test builds a few Views, and one uses a Window; it then
 * checks geometry, subview and layer order, lookup, hit testing, point conversion, the layout
 * pass, autoresizing, window insets or named sublayers. Frame, bounds and centre are checked
 * together as one consistent set, with the transform applied about the centre. The layout test
 * installs a static LayoutEngineHook shared by all views and removes it at the end. The helpers
 * build views and read back subview identifiers and sublayer pointers in their stored order.
 */
#include "Platform/UI/Layer.h"
#include "Platform/UI/View.h"
#include "Platform/UI/Window.h"

#include <gtest/gtest.h>

using namespace UI;

namespace {

std::shared_ptr<View> makeView(Rect frame, std::string id = {})
{
    auto v = std::make_shared<View>(frame);
    v->setAccessibilityIdentifier(std::move(id));
    return v;
}

// Reads direct subviews only, in stored order; the last entry is the frontmost, as the
// bring-to-front case shows.
std::vector<std::string> ids(const View& v)
{
    std::vector<std::string> out;
    for (auto& s : v.subviews()) out.push_back(s->accessibilityIdentifier());
    return out;
}

// Returns raw pointers so the order can be compared with `&view->layer()` of each subview.
std::vector<const Layer*> layers(const View& v)
{
    std::vector<const Layer*> out;
    for (auto& l : v.layer().sublayers()) out.push_back(l.get());
    return out;
}

} // namespace

TEST(ViewTree, FrameBoundsAndCentreStayConsistent)
{
    auto v = makeView({10, 20, 100, 50});
    EXPECT_EQ(v->frame(), Rect(10, 20, 100, 50));
    EXPECT_EQ(v->bounds(), Rect(0, 0, 100, 50));
    // The centre is origin plus half the size: (10 + 50, 20 + 25) = (60, 45).
    EXPECT_EQ(v->center(), Point(60, 45));
    v->setCenter({100, 100});
    // Moving the centre keeps the size, so the origin becomes (100 - 50, 100 - 25) = (50, 75).
    EXPECT_EQ(v->frame(), Rect(50, 75, 100, 50));
    v->setBounds({0, 0, 40, 40});
    // New bounds resize the view about its unchanged centre: (100 - 20, 100 - 20) = (80, 80).
    EXPECT_EQ(v->frame(), Rect(80, 80, 40, 40));
}

TEST(ViewTree, TransformLeavesFrameAndLayoutAlone)
{
    auto parent = makeView({0, 0, 300, 300});
    auto v = makeView({100, 100, 100, 40});
    parent->addSubview(v);
    parent->layoutIfNeeded();
    v->setTransform(AffineTransform::scale(0.95, 0.95));
    EXPECT_EQ(v->bounds(), Rect(0, 0, 100, 40));
    EXPECT_EQ(v->center(), Point(150, 120));
    // A transform does not mark the view for layout, and bounds and centre keep their
    // untransformed values.
    EXPECT_FALSE(v->needsLayout());
    // Drawn and hit about the centre: (102, 101) lies outside the shrunk view.
    EXPECT_NEAR(v->frame().x(), 102.5, 1e-9);
    // x = 101 lies inside the untransformed frame, which starts at 100, but left of the scaled
    // edge at 150 - 0.95 × 50 = 102.5, so the parent gets the hit.
    EXPECT_EQ(parent->hitTest({101, 101}, nullptr), parent.get());
    EXPECT_EQ(parent->hitTest({150, 120}, nullptr), v.get());
}

TEST(ViewTree, SubviewOrderFollowsInsertBringAndSendAndLayersFollowSubviews)
{
    auto root = makeView({0, 0, 100, 100});
    auto a = makeView({}, "a"), b = makeView({}, "b"), c = makeView({}, "c");
    root->addSubview(a);
    root->addSubview(b);
    root->insertSubview(c, 1);
    EXPECT_EQ(ids(*root), (std::vector<std::string>{"a", "c", "b"}));
    root->bringSubviewToFront(a.get());
    EXPECT_EQ(ids(*root), (std::vector<std::string>{"c", "b", "a"}));
    root->sendSubviewToBack(b.get());
    EXPECT_EQ(ids(*root), (std::vector<std::string>{"b", "c", "a"}));
    // The layer's sublayers follow the subview order after each reorder.
    EXPECT_EQ(layers(*root), (std::vector<const Layer*>{&b->layer(), &c->layer(), &a->layer()}));
    c->removeFromSuperview();
    EXPECT_EQ(ids(*root), (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(c->superview(), nullptr);
    EXPECT_EQ(c->layer().superlayer(), nullptr);
    // Adding to another parent moves it.
    b->addSubview(a);
    EXPECT_EQ(ids(*root), (std::vector<std::string>{"b"}));
    EXPECT_EQ(a->superview(), b.get());
    // Adding an ancestor is refused.
    a->addSubview(root);
    // root is b's parent and b is a's parent, so adding root under a would form a cycle; the call
    // leaves root without a superview.
    EXPECT_EQ(root->superview(), nullptr);
}

TEST(ViewTree, FindsViewsByIdentifierAndTag)
{
    auto root = makeView({0, 0, 100, 100}, "root");
    auto a = makeView({}, "a");
    auto deep = makeView({}, "deep");
    deep->setTag(7);
    root->addSubview(a);
    a->addSubview(deep);
    // Both searches go below direct subviews, because deep is a grandchild of root.
    EXPECT_EQ(root->viewWithAccessibilityIdentifier("deep"), deep.get());
    EXPECT_EQ(root->viewWithTag(7), deep.get());
    EXPECT_EQ(root->viewWithAccessibilityIdentifier("missing"), nullptr);
}

TEST(ViewTree, HitTestingSkipsHiddenTransparentAndNonInteractiveViews)
{
    auto root = makeView({0, 0, 200, 200});
    auto back = makeView({0, 0, 100, 100}, "back");
    auto front = makeView({0, 0, 100, 100}, "front");
    root->addSubview(back);
    root->addSubview(front);
    // Where siblings overlap, the later one (front) wins.
    EXPECT_EQ(root->hitTest({50, 50}, nullptr), front.get());
    front->setHidden(true);
    EXPECT_EQ(root->hitTest({50, 50}, nullptr), back.get());
    front->setHidden(false);
    front->setAlpha(0);
    EXPECT_EQ(root->hitTest({50, 50}, nullptr), back.get());
    front->setAlpha(1);
    front->setUserInteractionEnabled(false);
    EXPECT_EQ(root->hitTest({50, 50}, nullptr), back.get());
    // A point inside root but outside every subview returns root itself; a point outside root
    // returns null.
    EXPECT_EQ(root->hitTest({150, 150}, nullptr), root.get());
    EXPECT_EQ(root->hitTest({250, 150}, nullptr), nullptr);
}

TEST(ViewTree, ConvertsPointsBetweenViews)
{
    auto root = makeView({0, 0, 400, 400});
    auto a = makeView({10, 20, 200, 200});
    auto b = makeView({5, 5, 50, 50});
    root->addSubview(a);
    a->addSubview(b);
    // With null as the target, b's origin converts as a's origin plus its own: (10 + 5, 20 + 5).
    EXPECT_EQ(b->convertPointTo({0, 0}, nullptr), Point(15, 25));
    EXPECT_EQ(b->convertPointTo({1, 1}, a.get()), Point(6, 6));
    EXPECT_EQ(a->convertPointFrom({15, 25}, nullptr), Point(5, 5));
    EXPECT_EQ(b->convertRectTo({0, 0, 10, 10}, root.get()), Rect(15, 25, 10, 10));
}

namespace {
// Counts layoutSubviews calls without calling the base version, so the count is the only effect.
class CountingView : public View {
public:
    using View::View;
    int layouts = 0;
    void layoutSubviews() override { ++layouts; }
};

// Records each view that the layout pass hands to the engine, in call order.
class RecordingHook : public LayoutEngineHook {
public:
    std::vector<View*> solved;
    void solveIfNeeded(View& v) override { solved.push_back(&v); }
};
} // namespace

TEST(ViewTree, LayoutPassRunsOncePerMarkAndCallsTheEngineFirst)
{
    auto root = std::make_shared<CountingView>(Rect(0, 0, 100, 100));
    auto child = std::make_shared<CountingView>(Rect(0, 0, 10, 10));
    root->addSubview(child);
    auto hook = std::make_shared<RecordingHook>();
    View::setLayoutEngineHook(hook);
    root->layoutIfNeeded();
    // A freshly built tree is laid out on its first pass, once per view.
    EXPECT_EQ(root->layouts, 1);
    EXPECT_EQ(child->layouts, 1);
    ASSERT_FALSE(hook->solved.empty());
    // The engine is asked to solve the root before anything else in the pass.
    EXPECT_EQ(hook->solved.front(), root.get());
    root->layoutIfNeeded();
    EXPECT_EQ(root->layouts, 1);
    child->setNeedsLayout();
    root->layoutIfNeeded();
    EXPECT_EQ(root->layouts, 1);
    // Marking only the child re-runs the child's layout and not the root's.
    EXPECT_EQ(child->layouts, 2);
    // A size change marks the view.
    root->setFrame({0, 0, 200, 100});
    EXPECT_TRUE(root->needsLayout());
    root->layoutIfNeeded();
    EXPECT_EQ(root->layouts, 2);
    // The hook is static, so it is cleared before other tests run.
    View::setLayoutEngineHook(nullptr);
}

TEST(ViewTree, AutoresizingMaskFollowsTheSuperviewsSize)
{
    auto root = makeView({0, 0, 100, 100});
    auto stretch = makeView({10, 10, 80, 20});
    stretch->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleBottomMargin);
    auto pinned = makeView({70, 70, 20, 20});
    pinned->setAutoresizingMask(Autoresizing::FlexibleLeftMargin | Autoresizing::FlexibleTopMargin);
    auto constrained = makeView({0, 0, 10, 10});
    constrained->setAutoresizingMask(Autoresizing::FlexibleWidth);
    constrained->setTranslatesAutoresizingMaskIntoConstraints(false);
    root->addSubview(stretch);
    root->addSubview(pinned);
    root->addSubview(constrained);
    root->setFrame({0, 0, 200, 150});
    // Root grows by 100 in width and 50 in height. The flexible width takes all 100 (80 → 180),
    // and the flexible bottom margin takes the height change, so y stays 10.
    EXPECT_EQ(stretch->frame(), Rect(10, 10, 180, 20));
    // The flexible left and top margins take the growth, moving the origin from (70, 70) to (170,
    // 120) at the same size.
    EXPECT_EQ(pinned->frame(), Rect(170, 120, 20, 20));
    // With translatesAutoresizingMaskIntoConstraints off, the mask is ignored.
    EXPECT_EQ(constrained->frame(), Rect(0, 0, 10, 10));
}

TEST(ViewTree, SafeAreaComesFromTheWindowAndShrinksWithDistance)
{
    auto window = std::make_shared<Window>(Rect(0, 0, 390, 844));
    auto full = makeView({0, 0, 390, 844});
    auto middle = makeView({0, 100, 390, 600});
    auto bottom = makeView({0, 800, 390, 44});
    window->addSubview(full);
    window->addSubview(middle);
    window->addSubview(bottom);
    EXPECT_EQ(window->safeAreaInsets(), (EdgeInsets{47, 0, 34, 0}));
    // A view covering the whole window gets the window's insets in full.
    EXPECT_EQ(full->safeAreaInsets(), (EdgeInsets{47, 0, 34, 0}));
    // middle spans y 100 to 700, so it reaches neither inset band and gets none; bottom spans y
    // 800 to 844 and reaches only the 34-point bottom band.
    EXPECT_EQ(middle->safeAreaInsets(), (EdgeInsets{}));
    EXPECT_EQ(bottom->safeAreaInsets(), (EdgeInsets{0, 0, 34, 0}));
}

TEST(ViewTree, NamedSublayersAreFoundAndRemovedAndIndexZeroDrawsFirst)
{
    auto v = makeView({0, 0, 100, 100});
    auto sub = makeView({0, 0, 10, 10});
    v->addSubview(sub);
    auto named = Layer::make();
    named->setName("shine");
    // Index 0 places the named layer before the subview's layer, so it is drawn first and sits
    // behind it.
    v->layer().insertSublayer(named, 0);
    EXPECT_EQ(v->layer().sublayers().front().get(), named.get());
    EXPECT_EQ(v->layer().sublayerNamed("shine"), named.get());
    // Returns how many sublayers were removed; only the named one goes, leaving the subview's
    // layer.
    EXPECT_EQ(v->layer().removeSublayersNamed("shine"), 1u);
    EXPECT_EQ(v->layer().sublayerNamed("shine"), nullptr);
    EXPECT_EQ(v->layer().sublayers().size(), 1u);
}
