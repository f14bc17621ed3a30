/*
 * Tests the constraint engine by building view trees with autoresizing translation off, activating
 * anchor constraints, calling layoutIfNeeded and comparing frames with expectFrame. The cases
 * cover multiplier swaps down to tiny values, priorities, intrinsic sizes, safe-area guides and
 * constant changes applied without rebuilding the solver. They also cover conflicts and invalid
 * requests reported through the captured log, and constraints dropped with removed or destroyed
 * views. Further cases mix frame-based and constrained views, lay out inside an animation block,
 * and move a view's engine into its new superview's. The fixture gives each test a fresh 400 by
 * 800 root.
 */
#include "Platform/UI/LayoutAnchor.h"
#include "Platform/UI/LayoutConstraint.h"
#include "Platform/UI/LayoutEngine.h"
#include "Platform/UI/View.h"
#include "Platform/UI/Window.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace UI;

namespace {

using ConstraintPtr = std::shared_ptr<LayoutConstraint>;

// Turns off autoresizing translation so only the constraints written here place the view; a null
// parent leaves it detached, which the invalid-request test uses.
std::shared_ptr<View> makeView(std::shared_ptr<View> parent, std::string id = {})
{
    auto v = std::make_shared<View>();
    v->setTranslatesAutoresizingMaskIntoConstraints(false);
    v->setAccessibilityIdentifier(std::move(id));
    if (parent) parent->addSubview(v);
    return v;
}

// A view with a fixed intrinsic size, like a label.
class SizedView : public View {
public:
    explicit SizedView(Size s) : size_(s) { setTranslatesAutoresizingMaskIntoConstraints(false); }
    Size intrinsicContentSize() const override { return size_; }
    // Invalidating makes the next layout pass read the new size; the intrinsic-size test relies on
    // this to see 120 by 30.
    void setSize(Size s)
    {
        size_ = s;
        invalidateIntrinsicContentSize();
    }

private:
    Size size_;
};

// Swaps a constraint for a copy with another multiplier, the way the screens show and hide areas.
ConstraintPtr swapMultiplier(const ConstraintPtr& old, double multiplier)
{
    // The priority is copied before activation, since changing a required priority on an active
    // constraint is refused. The old constraint is deactivated first so the two never stand active
    // together.
    auto fresh = old->copyWithMultiplier(multiplier);
    fresh->setPriority(old->priority());
    old->setActive(false);
    fresh->setActive(true);
    return fresh;
}

void expectFrame(const View& v, Rect want, double tolerance = 1e-6)
{
    // Each component is compared on its own, with the identifier streamed so a failure names the
    // view.
    Rect f = v.frame();
    EXPECT_NEAR(f.x(), want.x(), tolerance) << v.accessibilityIdentifier();
    EXPECT_NEAR(f.y(), want.y(), tolerance) << v.accessibilityIdentifier();
    EXPECT_NEAR(f.width(), want.width(), tolerance) << v.accessibilityIdentifier();
    EXPECT_NEAR(f.height(), want.height(), tolerance) << v.accessibilityIdentifier();
}

void pinSides(const std::shared_ptr<View>& v, const std::shared_ptr<View>& to, double inset = 0)
{
    // The trailing constant is negated so the inset narrows the view from both sides: inset 10 in
    // a 400-wide parent gives x 10 and width 380.
    LayoutConstraint::activate({v->leadingAnchor().constraintEqualTo(to->leadingAnchor(), inset),
                                v->trailingAnchor().constraintEqualTo(to->trailingAnchor(), -inset)});
}

class LayoutEngineTest : public testing::Test {
protected:
    void SetUp() override
    {
        root = std::make_shared<View>(Rect(0, 0, 400, 800));
        root->setAccessibilityIdentifier("root");
    }
    std::shared_ptr<View> root;
};

} // namespace

TEST_F(LayoutEngineTest, MultiplierSwapCollapsesAnAreaAndMovesItsNeighboursUp)
{
    auto header = makeView(root, "header");
    auto panel = makeView(root, "panel");
    auto inner = makeView(panel, "inner");
    auto footer = makeView(root, "footer");
    for (auto& v : {header, panel, footer}) pinSides(v, root);
    pinSides(inner, panel, 10);
    // The arguments are multiplier and constant: 0.7 of 800 is 560, placed below the 100-high
    // header, which puts the footer at 660.
    auto panelHeight = panel->heightAnchor().constraintEqualTo(root->heightAnchor(), 0.7, 0);
    LayoutConstraint::activate({
        header->topAnchor().constraintEqualTo(root->topAnchor()),
        header->heightAnchor().constraintEqualToConstant(100),
        panel->topAnchor().constraintEqualTo(header->bottomAnchor()),
        panelHeight,
        inner->topAnchor().constraintEqualTo(panel->topAnchor()),
        inner->bottomAnchor().constraintEqualTo(panel->bottomAnchor()),
        footer->topAnchor().constraintEqualTo(panel->bottomAnchor()),
        footer->heightAnchor().constraintEqualToConstant(50),
    });
    root->layoutIfNeeded();
    expectFrame(*panel, {0, 100, 400, 560});
    expectFrame(*inner, {10, 0, 380, 560});
    expectFrame(*footer, {0, 660, 400, 50});

    // 800 times 0.00001 is 0.008, so the footer moves up to 100.008; the 1e-9 tolerance checks the
    // small value comes through the solve unrounded.
    panelHeight = swapMultiplier(panelHeight, 0.00001);
    root->layoutIfNeeded();
    EXPECT_NEAR(panel->frame().height(), 0.008, 1e-9);
    EXPECT_NEAR(inner->frame().height(), 0.008, 1e-9);
    EXPECT_NEAR(footer->frame().y(), 100.008, 1e-9);
    EXPECT_TRUE(panelHeight->isActive());

    panelHeight = swapMultiplier(panelHeight, 0.7);
    root->layoutIfNeeded();
    expectFrame(*footer, {0, 660, 400, 50});
}

TEST_F(LayoutEngineTest, PrioritiesDecideBetweenConflictingWishes)
{
    struct Case {
        const char* name;
        float widthPriority;   // width == 300
        float capPriority;     // width <= 100
        double expected;
    } cases[] = {
        {"750 yields to required", 750, 1000, 100},
        {"999 beats 250", 999, 250, 300},
        {"250 loses to 999", 250, 999, 100},
        {"required beats 750", 1000, 750, 300},
    };
    // Priority 1000 is required and beats the optional rival in both cases that use it; between
    // two optional ones the higher is satisfied, putting the width at 300 or at the cap of 100.
    for (const auto& c : cases) {
        auto v = makeView(root, c.name);
        auto width = v->widthAnchor().constraintEqualToConstant(300);
        width->setPriority(c.widthPriority);
        auto cap = v->widthAnchor().constraintLessThanOrEqualToConstant(100);
        cap->setPriority(c.capPriority);
        LayoutConstraint::activate({width, cap, v->leadingAnchor().constraintEqualTo(root->leadingAnchor()),
                                    v->topAnchor().constraintEqualTo(root->topAnchor()),
                                    v->heightAnchor().constraintEqualToConstant(10)});
        root->layoutIfNeeded();
        EXPECT_NEAR(v->frame().width(), c.expected, 1e-9) << c.name;
        // Removing the view after each case keeps the cases from constraining each other.
        v->removeFromSuperview();
    }
}

TEST_F(LayoutEngineTest, IntrinsicSizeHugsAndResistsAtItsPriorities)
{
    struct Case {
        const char* name;
        float widthPriority;  // width == 40 (smaller than the intrinsic 80)
        float compression;
        double expected;
    } cases[] = {
        {"compression 750 beats 500", 500, 750, 80},
        {"800 beats compression 750", 800, 750, 40},
        {"raised compression beats 800", 800, 900, 80},
    };
    for (const auto& c : cases) {
        auto v = std::make_shared<SizedView>(Size{80, 20});
        root->addSubview(v);
        // Compression resistance holds the width at the intrinsic 80. At 750 it beats a 500 wish
        // for 40, an 800 wish beats 750, and raising it to 900 wins again.
        v->setContentCompressionResistancePriority(c.compression, LayoutAxis::Horizontal);
        auto width = v->widthAnchor().constraintEqualToConstant(40);
        width->setPriority(c.widthPriority);
        LayoutConstraint::activate({width, v->leadingAnchor().constraintEqualTo(root->leadingAnchor()),
                                    v->topAnchor().constraintEqualTo(root->topAnchor())});
        root->layoutIfNeeded();
        EXPECT_NEAR(v->frame().width(), c.expected, 1e-9) << c.name;
        EXPECT_NEAR(v->frame().height(), 20, 1e-9) << c.name;  // both at 20 from hugging + resistance
        v->removeFromSuperview();
    }

    // Hugging (250) gives way to a 251 wish to grow; a changed intrinsic size is picked up.
    auto label = std::make_shared<SizedView>(Size{80, 20});
    root->addSubview(label);
    auto grow = label->widthAnchor().constraintEqualToConstant(200);
    grow->setPriority(251);
    LayoutConstraint::activate({grow, label->leadingAnchor().constraintEqualTo(root->leadingAnchor()),
                                label->topAnchor().constraintEqualTo(root->topAnchor())});
    root->layoutIfNeeded();
    EXPECT_NEAR(label->frame().width(), 200, 1e-9);
    grow->setActive(false);
    // With the growth wish gone, hugging and resistance bring the view to its new intrinsic size
    // of 120 by 30.
    label->setSize({120, 30});
    root->layoutIfNeeded();
    expectFrame(*label, {0, 0, 120, 30});
}

TEST_F(LayoutEngineTest, EqualWidthsWithMultipliersAndCentres)
{
    auto container = makeView(root, "container");
    auto a = makeView(container, "a");
    auto b = makeView(container, "b");
    auto dot = makeView(container, "dot");
    // Worked through: the container spans x 100 to 300 and y 50 to 350. b is 200 - 20 = 180 wide
    // from x 10 and ends at the bottom, so y is 290. a is half of b, 90, and square; centring puts
    // it at x 100 - 45 = 55 and y 160 - 45 = 115.
    LayoutConstraint::activate({
        container->leadingAnchor().constraintEqualTo(root->leadingAnchor(), 100),
        container->topAnchor().constraintEqualTo(root->topAnchor(), 50),
        container->widthAnchor().constraintEqualToConstant(200),
        container->heightAnchor().constraintEqualToConstant(300),
        b->widthAnchor().constraintEqualTo(container->widthAnchor(), -20),
        a->widthAnchor().constraintEqualTo(b->widthAnchor(), 0.5, 0),
        a->heightAnchor().constraintEqualTo(a->widthAnchor()),
        b->heightAnchor().constraintEqualToConstant(10),
        a->centerXAnchor().constraintEqualTo(container->centerXAnchor()),
        a->centerYAnchor().constraintEqualTo(container->centerYAnchor(), 10),
        b->leadingAnchor().constraintEqualTo(container->leadingAnchor(), 10),
        b->bottomAnchor().constraintEqualTo(container->bottomAnchor()),
        dot->widthAnchor().constraintEqualToConstant(4),
        dot->heightAnchor().constraintEqualToConstant(4),
        dot->topAnchor().constraintEqualTo(container->topAnchor()),
    });
    // A position multiplier is measured within the common ancestor: a quarter of the way across.
    auto quarter = LayoutConstraint::make(dot, LayoutAttribute::CenterX, LayoutRelation::Equal, LayoutItem(container),
                                          LayoutAttribute::CenterX, 0.5, 0);
    // make returns null for invalid combinations, and ASSERT_TRUE stops the test before a null
    // constraint is used.
    ASSERT_TRUE(quarter);
    quarter->setActive(true);
    root->layoutIfNeeded();
    expectFrame(*container, {100, 50, 200, 300});
    expectFrame(*b, {10, 290, 180, 10});
    expectFrame(*a, {55, 115, 90, 90});
    // The container's centre in its own coordinates is 100; half of that is 50, so the 4-wide dot
    // starts at 48.
    expectFrame(*dot, {48, 0, 4, 4});
}

TEST_F(LayoutEngineTest, SafeAreaAnchorsFollowTheDeviceInsets)
{
    auto window = std::make_shared<Window>(Rect(0, 0, 390, 844));
    // Insets are read from the window, so the expected frames hold for whatever device insets it
    // reports.
    EdgeInsets insets = window->safeAreaInsets();
    // The screen's root view fills the window (frame-based), the banner sits on its safe bottom.
    auto screenRoot = std::make_shared<View>(window->bounds());
    screenRoot->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
    window->addSubview(screenRoot);
    auto banner = std::make_shared<SizedView>(Size{320, 50});
    screenRoot->addSubview(banner);
    auto content = makeView(screenRoot, "content");
    LayoutConstraint::activate({
        banner->bottomAnchor().constraintEqualTo(screenRoot->safeAreaLayoutGuide().bottomAnchor()),
        banner->centerXAnchor().constraintEqualTo(screenRoot->centerXAnchor()),
        content->topAnchor().constraintEqualTo(screenRoot->safeAreaLayoutGuide().topAnchor()),
        content->bottomAnchor().constraintEqualTo(banner->topAnchor(), -5),
        content->leadingAnchor().constraintEqualTo(screenRoot->safeAreaLayoutGuide().leadingAnchor()),
        content->trailingAnchor().constraintEqualTo(screenRoot->safeAreaLayoutGuide().trailingAnchor()),
    });
    window->layoutIfNeeded();
    // The banner is centred: (390 - 320) / 2 is 35, and after the resize (500 - 320) / 2 is 90.
    // The content ends 5 above the banner.
    expectFrame(*banner, {35, 844 - insets.bottom - 50, 320, 50});
    expectFrame(*content, {insets.left, insets.top, 390 - insets.left - insets.right,
                           844 - insets.bottom - 50 - 5 - insets.top});

    // The window changes size: the frame-based root follows, and so does everything on it.
    window->setFrame(Rect(0, 0, 500, 700));
    window->layoutIfNeeded();
    EXPECT_EQ(screenRoot->frame(), Rect(0, 0, 500, 700));
    expectFrame(*banner, {90, 700 - window->safeAreaInsets().bottom - 50, 320, 50});
}

TEST_F(LayoutEngineTest, ConstantChangesAreSolvedIncrementally)
{
    std::vector<std::shared_ptr<View>> rows;
    ConstraintPtr firstTop;
    for (int i = 0; i < 20; ++i) {
        auto v = makeView(root, "row" + std::to_string(i));
        pinSides(v, root, 8);
        auto top = i == 0 ? v->topAnchor().constraintEqualTo(root->topAnchor(), 10)
                          : v->topAnchor().constraintEqualTo(rows.back()->bottomAnchor(), 4);
        if (i == 0) firstTop = top;
        LayoutConstraint::activate({top, v->heightAnchor().constraintEqualToConstant(30)});
        rows.push_back(v);
    }
    root->layoutIfNeeded();
    // Rows are 30 high with 4 between, a stride of 34, so row 19 starts at 10 + 19 * 34 = 656.
    expectFrame(*rows[19], {8, 10 + 19 * 34, 384, 30});

    // The statistics are compared as differences, so counts left by earlier tests do not matter;
    // ten constant changes should show up only as constant updates.
    auto before = LayoutEngine::statistics();
    for (int step = 1; step <= 10; ++step) {
        firstTop->setConstant(10 + step);
        root->layoutIfNeeded();
        expectFrame(*rows[19], {8, 10.0 + step + 19 * 34, 384, 30});
    }
    auto after = LayoutEngine::statistics();
    EXPECT_EQ(after.solverAdds, before.solverAdds);        // nothing rebuilt
    EXPECT_EQ(after.solverRemoves, before.solverRemoves);
    EXPECT_EQ(after.constantUpdates - before.constantUpdates, 10u);
    // After the last step the constant is 10 + 10 = 20.
    EXPECT_EQ(firstTop->constant(), 20);
    EXPECT_EQ(firstTop->multiplier(), 1);
}

TEST_F(LayoutEngineTest, UnsatisfiableConstraintsAreReportedAndSurvived)
{
    TestSupport::LogCapture log;
    auto v = makeView(root, "box");
    auto first = v->widthAnchor().constraintEqualToConstant(100);
    auto second = v->widthAnchor().constraintEqualToConstant(200);
    second->setIdentifier("too-wide");
    LayoutConstraint::activate({v->leadingAnchor().constraintEqualTo(root->leadingAnchor()),
                                v->topAnchor().constraintEqualTo(root->topAnchor()),
                                v->heightAnchor().constraintEqualToConstant(10), first, second});
    // Two required widths of 100 and 200 cannot both hold. The test expects one report and the
    // later constraint broken but still active, leaving the width at 100.
    root->layoutIfNeeded();
    EXPECT_TRUE(log.contains("Unable to simultaneously satisfy constraints."));
    EXPECT_TRUE(log.containsPrefix("Will attempt to recover by breaking constraint <LayoutConstraint"));
    EXPECT_EQ(log.count("Unable to simultaneously satisfy constraints."), 1u);
    EXPECT_TRUE(second->isActive());
    EXPECT_TRUE(second->isBroken());
    EXPECT_FALSE(first->isBroken());
    EXPECT_NEAR(v->frame().width(), 100, 1e-9);

    // Further passes neither crash nor repeat the report; removing the rival lets it in.
    root->layoutIfNeeded();
    EXPECT_EQ(log.count("Unable to simultaneously satisfy constraints."), 1u);
    first->setActive(false);
    root->layoutIfNeeded();
    EXPECT_FALSE(second->isBroken());
    EXPECT_NEAR(v->frame().width(), 200, 1e-9);

    // A constant change that cannot hold is refused the same way and the old value stays.
    auto cap = v->widthAnchor().constraintLessThanOrEqualToConstant(250);
    cap->setActive(true);
    root->layoutIfNeeded();
    second->setConstant(300);
    root->layoutIfNeeded();
    EXPECT_TRUE(second->isBroken());
    // The count reaching 2 shows this new conflict is reported, unlike the plain repeat pass
    // earlier.
    EXPECT_EQ(log.count("Unable to simultaneously satisfy constraints."), 2u);
    EXPECT_LE(v->frame().width(), 250 + 1e-9);
}

TEST_F(LayoutEngineTest, BadRequestsAreRefusedWithAClearLine)
{
    TestSupport::LogCapture log;
    auto a = makeView(root, "a");
    auto loose = makeView(nullptr, "loose");
    // loose has no superview and so shares no ancestor with a; activation is refused with a logged
    // line, and the constraint stays inactive.
    auto c = a->topAnchor().constraintEqualTo(loose->topAnchor());
    c->setActive(true);
    EXPECT_FALSE(c->isActive());
    EXPECT_TRUE(log.containsPrefix("Unable to activate constraint"));

    // Top cannot be tied to Width, and Leading with no second item and only a constant is refused;
    // make returns null for both, as the anchor call does for a NaN constant.
    EXPECT_EQ(LayoutConstraint::make(a, LayoutAttribute::Top, LayoutRelation::Equal, LayoutItem(root),
                                     LayoutAttribute::Width, 1, 0),
              nullptr);
    EXPECT_EQ(LayoutConstraint::make(a, LayoutAttribute::Leading, LayoutRelation::Equal, std::nullopt,
                                     LayoutAttribute::NotAnAttribute, 1, 5),
              nullptr);
    EXPECT_EQ(a->widthAnchor().constraintEqualToConstant(NAN), nullptr);
    EXPECT_TRUE(log.containsPrefix("Invalid layout constraint: "));

    auto w = a->widthAnchor().constraintEqualToConstant(10);
    w->setActive(true);
    w->setPriority(500);  // required -> optional while active: refused
    EXPECT_EQ(w->priority(), 1000);
    // An infinite constant is refused as well, and the constant keeps 10.
    w->setConstant(INFINITY);
    EXPECT_EQ(w->constant(), 10);
}

TEST_F(LayoutEngineTest, RemovingAViewDropsTheConstraintsThatTieItToTheRest)
{
    auto card = makeView(root, "card");
    auto title = makeView(card, "title");
    auto toRoot = card->topAnchor().constraintEqualTo(root->topAnchor(), 20);
    auto inside = title->topAnchor().constraintEqualTo(card->topAnchor(), 5);
    LayoutConstraint::activate({toRoot, inside, card->leadingAnchor().constraintEqualTo(root->leadingAnchor()),
                                card->widthAnchor().constraintEqualToConstant(100),
                                card->heightAnchor().constraintEqualToConstant(100),
                                title->leadingAnchor().constraintEqualTo(card->leadingAnchor()),
                                title->widthAnchor().constraintEqualToConstant(50),
                                title->heightAnchor().constraintEqualToConstant(10)});
    root->layoutIfNeeded();
    expectFrame(*card, {0, 20, 100, 100});
    EXPECT_EQ(card->constraints().size(), 6u);

    // Removal deactivates toRoot, which reaches outside the card, but keeps inside, which lies
    // within it; the detached card can still lay out its title.
    card->removeFromSuperview();
    EXPECT_FALSE(toRoot->isActive());
    EXPECT_TRUE(inside->isActive());
    card->layoutIfNeeded();
    expectFrame(*title, {0, 5, 50, 10});

    // Added elsewhere, its own constraints still hold there.
    auto other = makeView(root, "other");
    LayoutConstraint::activate({other->leadingAnchor().constraintEqualTo(root->leadingAnchor(), 200),
                                other->topAnchor().constraintEqualTo(root->topAnchor()),
                                other->widthAnchor().constraintEqualToConstant(150),
                                other->heightAnchor().constraintEqualToConstant(150)});
    other->addSubview(card);
    card->setFrame({0, 0, 100, 100});
    LayoutConstraint::activate({card->topAnchor().constraintEqualTo(other->topAnchor(), 30),
                                card->leadingAnchor().constraintEqualTo(other->leadingAnchor())});
    root->layoutIfNeeded();
    // The card now sits 30 below other's top in other's coordinates, and its title keeps its
    // offset of 5.
    expectFrame(*card, {0, 30, 100, 100});
    expectFrame(*title, {0, 5, 50, 10});

    // Destroying views takes their constraints along.
    card->removeFromSuperview();
    // The expired weak pointer shows nothing else keeps the card alive once its owners are
    // released, and inside is expected to go inactive with it.
    std::weak_ptr<View> gone = card;
    card.reset();
    title.reset();
    EXPECT_TRUE(gone.expired());
    EXPECT_FALSE(inside->isActive());
    root->layoutIfNeeded();
    expectFrame(*other, {200, 0, 150, 150});
}

TEST_F(LayoutEngineTest, FrameBasedViewsInsideConstrainedOnesFollowTheirMask)
{
    auto panel = makeView(root, "panel");
    auto width = panel->widthAnchor().constraintEqualToConstant(200);
    LayoutConstraint::activate({width, panel->leadingAnchor().constraintEqualTo(root->leadingAnchor()),
                                panel->topAnchor().constraintEqualTo(root->topAnchor()),
                                panel->heightAnchor().constraintEqualToConstant(100)});
    root->layoutIfNeeded();
    // A frame-based strip that stretches with the panel, holding a constrained badge.
    auto strip = std::make_shared<View>(Rect(10, 10, 180, 30));
    // strip keeps autoresizing translation on, so its frame follows the mask: a margin of 10 on
    // each side, 180 wide in a 200-wide panel and 280 in 300.
    strip->setAutoresizingMask(Autoresizing::FlexibleWidth);
    panel->addSubview(strip);
    auto badge = makeView(strip, "badge");
    LayoutConstraint::activate({badge->trailingAnchor().constraintEqualTo(strip->trailingAnchor()),
                                badge->topAnchor().constraintEqualTo(strip->topAnchor()),
                                badge->widthAnchor().constraintEqualToConstant(20),
                                badge->heightAnchor().constraintEqualToConstant(20)});
    root->layoutIfNeeded();
    // The badge is pinned to the strip's trailing edge: 180 - 20 = 160, later 280 - 20 = 260.
    expectFrame(*badge, {160, 0, 20, 20});

    width->setConstant(300);
    root->layoutIfNeeded();
    EXPECT_EQ(strip->frame(), Rect(10, 10, 280, 30));
    expectFrame(*badge, {260, 0, 20, 20});

    // Someone moves the strip by hand: the engine takes the new frame as it is.
    strip->setFrame(Rect(0, 50, 100, 30));
    root->layoutIfNeeded();
    // The hand-set width of 100 is kept as it is, and the badge follows to 100 - 20 = 80.
    expectFrame(*badge, {80, 0, 20, 20});
    EXPECT_EQ(strip->frame(), Rect(0, 50, 100, 30));
}

TEST_F(LayoutEngineTest, LayoutInsideAnAnimationBlockAnimatesTheFrames)
{
    auto panel = makeView(root, "panel");
    auto height = panel->heightAnchor().constraintEqualTo(root->heightAnchor(), 0.5, 0);
    pinSides(panel, root);
    LayoutConstraint::activate({height, panel->topAnchor().constraintEqualTo(root->topAnchor())});
    root->layoutIfNeeded();
    expectFrame(*panel, {0, 0, 400, 400});

    height = swapMultiplier(height, 0.00001);
    bool done = false;
    // Inside the block, layoutIfNeeded sets the model frame at once, while presentationFrame moves
    // over 0.5. At 0.25 it lies between the old 400 and the new 0.008, and by 0.75 the completion
    // has run.
    View::animate(0.5, [&] { root->layoutIfNeeded(); }, [&](bool) { done = true; });
    EXPECT_NEAR(panel->frame().height(), 0.008, 1e-9);  // the model value at once
    TestSupport::advanceBy(0.25);
    double midway = panel->presentationFrame().height();
    EXPECT_GT(midway, 1);
    EXPECT_LT(midway, 399);
    TestSupport::advanceBy(0.5);
    EXPECT_TRUE(done);
    EXPECT_NEAR(panel->presentationFrame().height(), 0.008, 1e-6);
}

TEST_F(LayoutEngineTest, TinyMultipliersStayPreciseOverManySwaps)
{
    auto area = makeView(root, "area");
    auto below = makeView(root, "below");
    pinSides(area, root);
    pinSides(below, root);
    auto height = area->heightAnchor().constraintEqualTo(root->heightAnchor(), 0.7, 0);
    LayoutConstraint::activate({height, area->topAnchor().constraintEqualTo(root->topAnchor(), 44),
                                below->topAnchor().constraintEqualTo(area->bottomAnchor()),
                                below->heightAnchor().constraintEqualToConstant(60)});
    // Cycling six multipliers over 300 swaps checks each result against 800 * m to 1e-9, so error
    // does not build up across swaps.
    const double multipliers[] = {0.7, 0.00001, 0.3, 0.0001, 0.2, 0.001};
    for (int i = 0; i < 300; ++i) {
        double m = multipliers[i % 6];
        height = swapMultiplier(height, m);
        root->layoutIfNeeded();
        ASSERT_NEAR(area->frame().height(), 800 * m, 1e-9);
        ASSERT_NEAR(below->frame().y(), 44 + 800 * m, 1e-9);
    }
    auto engine = LayoutEngine::engineFor(*root);
    ASSERT_TRUE(engine);
    // Fewer than 40 solver constraints after 300 swaps shows the deactivated copies are taken out
    // rather than kept.
    EXPECT_LT(engine->solverConstraintCount(), 40u);  // nothing piles up
}

TEST_F(LayoutEngineTest, AScreenLaidOutOnItsOwnMovesIntoTheWindowsEngine)
{
    // Built and laid out before it is shown, like a screen's root view.
    auto screen = std::make_shared<View>(Rect(0, 0, 320, 480));
    auto bar = makeView(screen, "bar");
    pinSides(bar, screen);
    LayoutConstraint::activate({bar->bottomAnchor().constraintEqualTo(screen->bottomAnchor()),
                                bar->heightAnchor().constraintEqualTo(screen->heightAnchor(), 0.1, 0)});
    screen->layoutIfNeeded();
    // Laid out alone, the bar is 0.1 of 480, 48 high, at 432. In the 400 by 800 window it becomes
    // 80 high at 720, and both views report the same engine.
    expectFrame(*bar, {0, 432, 320, 48});
    ASSERT_TRUE(LayoutEngine::engineFor(*screen));

    auto window = std::make_shared<View>(Rect(0, 0, 400, 800));
    screen->setFrame(window->bounds());
    window->addSubview(screen);
    window->layoutIfNeeded();
    expectFrame(*bar, {0, 720, 400, 80});
    EXPECT_EQ(LayoutEngine::engineFor(*screen), LayoutEngine::engineFor(*window));

    // The window goes away first; the screen and its constraints live on by themselves.
    window.reset();
    EXPECT_EQ(screen->superview(), nullptr);
    screen->setFrame(Rect(0, 0, 200, 100));
    screen->layoutIfNeeded();
    // Resized to 200 by 100, the bar is 10 high at 90.
    expectFrame(*bar, {0, 90, 200, 10});
}

TEST_F(LayoutEngineTest, ContentPrioritiesHaveTheirDefaults)
{
    auto v = makeView(root);
    // The defaults are 250 for hugging and 750 for compression resistance; setting one axis leaves
    // the other at its default.
    EXPECT_EQ(v->contentHuggingPriority(LayoutAxis::Horizontal), 250);
    EXPECT_EQ(v->contentCompressionResistancePriority(LayoutAxis::Vertical), 750);
    v->setContentHuggingPriority(251, LayoutAxis::Vertical);
    EXPECT_EQ(v->contentHuggingPriority(LayoutAxis::Vertical), 251);
    EXPECT_EQ(v->contentHuggingPriority(LayoutAxis::Horizontal), 250);
}
