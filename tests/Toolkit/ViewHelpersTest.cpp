// Colours from hexadecimal text, the layer-backed view properties, label kerning, fades, the
// button-press animation and constraint toggling.
#include "Toolkit/Extensions.h"

#include "Platform/Foundation/MainLoop.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/LayoutAnchor.h"
#include "Platform/UI/TestDriver.h"
#include "Platform/UI/Window.h"

#include "LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>

using UI::Color;

namespace {

// Shortcut to the shared main loop, which drives the animations and delayed work these tests
// advance.
Foundation::MainLoop& loop() { return Foundation::MainLoop::instance(); }

::testing::AssertionResult sameColor(const Color& got, double r, double g, double b, double a = 1)
{
    // All four components must match within 1e-9, which absorbs division by 255. A failure prints
    // the colour actually returned.
    const double eps = 1e-9;
    if (std::abs(got.red() - r) < eps && std::abs(got.green() - g) < eps && std::abs(got.blue() - b) < eps &&
        std::abs(got.alpha() - a) < eps) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "got (" << got.red() << ", " << got.green() << ", " << got.blue() << ", "
                                         << got.alpha() << ")";
}

} // namespace

// ---- colorFromHex ----

TEST(ColorFromHex, ReadsSixDigitsWithOrWithoutHashAndBlanks)
{
    struct Case {
        const char* text;
        double r, g, b;
    };
    // 0x88 = 136, the green of FF8800.
    const double orangeGreen = 136.0 / 255;
    // Worked examples: "#FF88zz" stops at the z, giving 0xFF88, read as 00FF88 (red 0, green FF,
    // blue 88). "12345678" keeps only 345678.
    const Case cases[] = {
        {"#FF8800", 1, orangeGreen, 0},
        {"FF8800", 1, orangeGreen, 0},
        {" #ff8800\n", 1, orangeGreen, 0},
        {"\t\r\n#Ff8800  ", 1, orangeGreen, 0},
        // Eight digits: the last six give the colour, alpha stays 1.
        {"#80FF8800", 1, orangeGreen, 0},
        {"12345678", 0x34 / 255.0, 0x56 / 255.0, 0x78 / 255.0},
        {"#0C0C0F", 12 / 255.0, 12 / 255.0, 15 / 255.0},
        // Digits are read up to the first non-digit.
        {"#FF88zz", 0, 0xFF / 255.0, 0x88 / 255.0},
        // Nothing hexadecimal: opaque black.
        {"", 0, 0, 0},
        {"#", 0, 0, 0},
        {"   ", 0, 0, 0},
        {"zz", 0, 0, 0},
        {"#zz8800", 0, 0, 0},
    };
    for (const auto& c : cases) {
        // Alpha is expected to be 1 in every case, eight-digit input included.
        EXPECT_TRUE(sameColor(colorFromHex(c.text), c.r, c.g, c.b, 1)) << "text '" << c.text << "'";
    }
}

TEST(ColorFromHex, ValuesBeyondSixtyFourBitsKeepTheirLowDigits)
{
    // 2^63 and more, and far more digits than 64 bits hold: the last six digits still count.
    EXPECT_TRUE(sameColor(colorFromHex("8000000000FF8800"), 1, 136.0 / 255, 0));
    // 2^64 − 1 ends in FFFFFF: white.
    EXPECT_TRUE(sameColor(colorFromHex("FFFFFFFFFFFFFFFF"), 1, 1, 1));
    // Far past 64 bits, the low six digits 0000FF still give pure blue.
    EXPECT_TRUE(sameColor(colorFromHex("#ABCDEFABCDEFABCDEF0000FF"), 0, 0, 1));
}

// ---- View properties ----

TEST(ViewProperties, ReadAndWriteTheBackingLayer)
{
    auto view = std::make_shared<UI::View>(UI::Rect(0, 0, 50, 50));
    // Each setter writes to the view's layer, and the getters below read it back.
    setCornerRadius(*view, 12);
    setBorderWidth(*view, 2);
    setBorderColor(*view, Color::redColor());
    setShadowRadius(*view, 4);
    setShadowOpacity(*view, 0.5f);
    setShadowOffset(*view, {1, 2});
    setShadowColor(*view, Color::blueColor());

    const UI::Layer& layer = view->layer();
    EXPECT_EQ(layer.cornerRadius(), 12);
    // Setting a corner radius does not turn on masksToBounds.
    EXPECT_FALSE(layer.masksToBounds()) << "the radius alone does not clip";
    EXPECT_EQ(layer.borderWidth(), 2);
    EXPECT_EQ(layer.borderColor(), Color::redColor());
    EXPECT_EQ(layer.shadowRadius(), 4);
    EXPECT_DOUBLE_EQ(layer.shadowOpacity(), 0.5);
    EXPECT_EQ(layer.shadowOffset(), (UI::Size{1, 2}));
    EXPECT_EQ(layer.shadowColor(), Color::blueColor());

    EXPECT_EQ(cornerRadius(*view), 12);
    EXPECT_EQ(borderWidth(*view), 2);
    EXPECT_EQ(borderColor(*view), Color::redColor());
    EXPECT_EQ(shadowRadius(*view), 4);
    EXPECT_FLOAT_EQ(shadowOpacity(*view), 0.5f);
    EXPECT_EQ(shadowOffset(*view), (UI::Size{1, 2}));
    EXPECT_EQ(shadowColor(*view), Color::blueColor());

    // nullopt clears each colour, which then reads back as empty.
    setBorderColor(*view, std::nullopt);
    setShadowColor(*view, std::nullopt);
    EXPECT_FALSE(borderColor(*view).has_value());
    EXPECT_FALSE(shadowColor(*view).has_value());
}

// ---- Kerning ----

TEST(LabelKerning, WritesOverTheWholeTextAndReadsTheFirstCharacter)
{
    UI::Label label;
    // A label without attributed text reads a kerning of 0.
    EXPECT_EQ(kerning(label), 0) << "no attributed text";

    label.setText("Boost");
    // Plain text is turned into attributed text with a single kern run over the whole range, 0 to
    // 5 for "Boost".
    setKerning(label, 1.5f);
    ASSERT_TRUE(label.attributedText().has_value());
    EXPECT_EQ(label.attributedText()->string(), "Boost");
    EXPECT_FLOAT_EQ(kerning(label), 1.5f);
    const auto& runs = label.attributedText()->runs();
    ASSERT_EQ(runs.size(), 1u) << "one kern over the whole text";
    EXPECT_EQ(runs[0].range, (UI::TextRange{0, 5}));

    // Existing attributes stay; the kern is replaced.
    UI::AttributedString styled("Hi", UI::TextAttributes().withForegroundColor(Color::redColor()));
    // The red foreground over "Hi" survives setKerning; attributesAt(1) checks the second
    // character.
    label.setAttributedText(styled);
    setKerning(label, -2.0f);
    EXPECT_FLOAT_EQ(kerning(label), -2.0f);
    EXPECT_EQ(label.attributedText()->attributesAt(1).foregroundColor, Color::redColor());
}

TEST(LabelKerning, ALabelWithoutTextGetsAnEmptyAttributedTextAndReadsZero)
{
    UI::Label label;
    // Even with no text, an empty attributed text is created. It has no first character, so the
    // kerning reads 0.
    setKerning(label, 3.0f);
    ASSERT_TRUE(label.attributedText().has_value());
    EXPECT_TRUE(label.attributedText()->empty());
    EXPECT_EQ(kerning(label), 0);
}

// ---- Fades ----

TEST(Fades, FadeInStartsOnALaterPassFromTransparentAndEasesIn)
{
    auto view = std::make_shared<UI::View>(UI::Rect(0, 0, 10, 10));
    // -1 means the completion never ran; otherwise 1 or 0 records its flag.
    int finished = -1;
    fadeIn(view, 0.3, 0, [&](bool f) { finished = f ? 1 : 0; });
    // The fade is only scheduled: until the loop runs, alpha is unchanged and nothing animates.
    EXPECT_EQ(view->alpha(), 1) << "nothing happens before the caller returns";
    EXPECT_FALSE(view->isAnimating());

    loop().runUntilIdle();
    // After the first pass, the model alpha is already the end value while the drawn opacity
    // starts at 0.
    EXPECT_EQ(view->alpha(), 1) << "the model value is the end value";
    EXPECT_NEAR(view->layer().presentationOpacity(), 0, 1e-6) << "drawn from transparent";
    loop().advance(0.15);
    const double halfway = view->layer().presentationOpacity();
    EXPECT_GT(halfway, 0);
    // At half of the 0.3 s duration, ease-in has covered less than half.
    EXPECT_LT(halfway, 0.5) << "ease-in is slow at first";
    EXPECT_EQ(finished, -1);
    // 0.15 + 0.2 = 0.35 s, past the end: fully opaque, and the completion ran with true.
    loop().advance(0.2);
    EXPECT_DOUBLE_EQ(view->layer().presentationOpacity(), 1);
    EXPECT_EQ(finished, 1);
}

TEST(Fades, FadeOutStartsFromTheCurrentAlphaAndLeavesTheViewInPlace)
{
    auto parent = std::make_shared<UI::View>(UI::Rect(0, 0, 100, 100));
    auto view = std::make_shared<UI::View>(UI::Rect(0, 0, 10, 10));
    parent->addSubview(view);
    // The fade out starts from 0.6, not from 1.
    view->setAlpha(0.6);
    bool done = false;
    fadeOut(view, 0.3, 0, [&](bool) { done = true; });
    EXPECT_EQ(view->alpha(), 0.6);

    loop().runUntilIdle();
    // The model alpha becomes 0 at once while the drawn opacity is still 0.6.
    EXPECT_EQ(view->alpha(), 0);
    EXPECT_NEAR(view->layer().presentationOpacity(), 0.6, 1e-6);
    loop().advance(0.15);
    // Ease-out has covered more than half of the 0.6 by half time, leaving less than 0.3.
    EXPECT_LT(view->layer().presentationOpacity(), 0.3) << "ease-out is fast at first";
    loop().advance(0.2);
    EXPECT_TRUE(done);
    EXPECT_EQ(view->layer().presentationOpacity(), 0);
    // Only alpha changes: the view is neither hidden nor removed from its parent.
    EXPECT_FALSE(view->isHidden());
    EXPECT_EQ(view->superview(), parent.get());
}

TEST(Fades, TheDefaultCompletionDoesNothing)
{
    auto view = std::make_shared<UI::View>(UI::Rect(0, 0, 10, 10));
    // Both are scheduled without completions. A second later the view rests at the fade-out's
    // alpha 0, and no completion is needed.
    fadeIn(view, 0.3, 0);
    fadeOut(view, 0.3, 0.3);
    loop().advance(1);
    EXPECT_EQ(view->alpha(), 0);
}

// ---- Button press ----

namespace {

// A 390 x 844 window holds a 120 x 44 button whose TouchUpInside action wraps its work in
// animateButtonPress.
struct PressScreen {
    std::shared_ptr<UI::Window> window = std::make_shared<UI::Window>(UI::Rect(0, 0, 390, 844));
    UI::TestDriver driver{window};
    std::shared_ptr<UI::Button> button = UI::Button::make();
    int actions = 0;
    // -1 until the action first runs, then the loop time it ran at.
    double actedAt = -1;

    PressScreen()
    {
        button->setFrame({100, 100, 120, 44});
        button->setTitle("Back");
        window->addSubview(button);
        button->addAction(
            [this](UI::Control& sender, const UI::Event*) {
                // The counter is the completion, so it runs only when the press animation
                // finishes, not at touch-up.
                animateButtonPress(sender, [this] {
                    ++actions;
                    actedAt = loop().now();
                });
            },
            UI::ControlEvent::TouchUpInside);
    }
    // 'a' of the drawn affine transform is the x scale while there is no rotation.
    double drawnScale() const { return button->layer().presentationTransform().a; }
};

} // namespace

TEST(ButtonPress, AQuickTapActsOnceAboutATwoTenthsOfASecondLater)
{
    PressScreen s;
    // The tap time is taken first, so the delay to the action can be measured.
    const double pressedAt = loop().now();
    ASSERT_TRUE(s.driver.tap(*s.button));
    EXPECT_EQ(s.actions, 0) << "the action waits for the animation";

    // Advanced in 0.01 s steps. After 0.1 s the button is drawn at 0.95 scale.
    s.driver.advance(0.1, 0.01);
    EXPECT_NEAR(s.drawnScale(), 0.95, 0.005) << "shrunk after 0.1 s";
    EXPECT_EQ(s.actions, 0);
    // At 0.19 s the action has not run yet.
    s.driver.advance(0.09, 0.01);
    EXPECT_EQ(s.actions, 0);
    // At 0.23 s it has run once, about 0.2 s after the tap, with the scale back to 1.
    s.driver.advance(0.04, 0.01);
    EXPECT_EQ(s.actions, 1);
    EXPECT_NEAR(s.actedAt - pressedAt, 0.2, 0.02);
    EXPECT_NEAR(s.drawnScale(), 1, 0.005) << "back to its size when the action runs";

    // A further second adds no second run, and the model transform is identity.
    s.driver.advance(1);
    EXPECT_EQ(s.actions, 1) << "once";
    EXPECT_TRUE(s.button->transform().isIdentity());
}

TEST(ButtonPress, OnlyAnExactlyHighlightedButtonActs)
{
    // Selected and highlighted together does not qualify.
    PressScreen s;
    // Selected plus highlighted during the tap is not exactly highlighted, so there is neither
    // animation nor action.
    s.button->setSelected(true);
    ASSERT_TRUE(s.driver.tap(*s.button));
    s.driver.advance(0.5);
    EXPECT_EQ(s.actions, 0);
    EXPECT_FALSE(s.button->isAnimating());

    // Called from code on a button nobody is pressing.
    int calls = 0;
    auto idle = UI::Button::make();
    // Not highlighted: nothing runs. The next call is highlighted but disabled: nothing runs
    // either.
    animateButtonPress(*idle, [&] { ++calls; });
    idle->setHighlighted(true);
    idle->setEnabled(false);
    animateButtonPress(*idle, [&] { ++calls; });
    loop().advance(0.5);
    EXPECT_EQ(calls, 0);

    // Exactly highlighted: acts.
    auto pressed = UI::Button::make();
    // Highlighted alone counts as exactly highlighted, so the completion runs once.
    pressed->setHighlighted(true);
    animateButtonPress(*pressed, [&] { ++calls; });
    loop().advance(0.5);
    EXPECT_EQ(calls, 1);
}

// ---- Constraint toggling ----

TEST(ReplacingMultiplier, KeepsConstantAndPriorityAndSwapsTheActiveConstraint)
{
    auto parent = std::make_shared<UI::View>(UI::Rect(0, 0, 200, 400));
    auto area = std::make_shared<UI::View>();
    area->setTranslatesAutoresizingMaskIntoConstraints(false);
    parent->addSubview(area);
    // Top, leading and a 50-point width are pinned, so only the height constraint moves the frame.
    UI::LayoutConstraint::activate({area->topAnchor().constraintEqualTo(parent->topAnchor()),
                                    area->leadingAnchor().constraintEqualTo(parent->leadingAnchor()),
                                    area->widthAnchor().constraintEqualToConstant(50)});
    // Height = 0.7 × 400 + 10 = 290, at priority 999.
    auto height = area->heightAnchor().constraintEqualTo(parent->heightAnchor(), 0.7, 10);
    height->setPriority(999);
    height->setIdentifier("areaHeight");
    height->setActive(true);
    parent->layoutIfNeeded();
    EXPECT_DOUBLE_EQ(area->frame().height(), 290);

    // 0.0001 × 400 + 10 = 10.04 after layout.
    auto hidden = replacingMultiplier(height, 0.0001);
    ASSERT_TRUE(hidden);
    // A new constraint object is returned and activated in place of the old one, which is
    // deactivated.
    EXPECT_NE(hidden, height);
    EXPECT_FALSE(height->isActive());
    EXPECT_TRUE(hidden->isActive());
    EXPECT_DOUBLE_EQ(hidden->multiplier(), 0.0001);
    EXPECT_DOUBLE_EQ(hidden->constant(), 10);
    EXPECT_FLOAT_EQ(hidden->priority(), 999);
    EXPECT_EQ(hidden->relation(), height->relation());
    EXPECT_EQ(hidden->firstAttribute(), UI::LayoutAttribute::Height);
    EXPECT_EQ(hidden->secondItem()->lock(), parent);
    // The identifier is not copied; the constant, priority, relation and items are.
    EXPECT_EQ(hidden->identifier(), "") << "only the priority is carried over";
    parent->layoutIfNeeded();
    EXPECT_NEAR(area->frame().height(), 10.04, 1e-9);

    // The returned constraint is the one the next change replaces.
    auto shown = replacingMultiplier(hidden, 0.2);
    EXPECT_FALSE(hidden->isActive());
    EXPECT_TRUE(shown->isActive());
    parent->layoutIfNeeded();
    EXPECT_DOUBLE_EQ(area->frame().height(), 90);
}

TEST(ReplacingMultiplier, ConstraintsWithoutSecondItemAndBadMultipliers)
{
    auto parent = std::make_shared<UI::View>(UI::Rect(0, 0, 200, 400));
    auto area = std::make_shared<UI::View>();
    parent->addSubview(area);
    // A constant-only constraint has no second item, so the copy has none and keeps the 40
    // constant.
    auto width = area->widthAnchor().constraintEqualToConstant(40);
    width->setActive(true);
    auto copy = replacingMultiplier(width, 2);
    ASSERT_TRUE(copy);
    EXPECT_FALSE(copy->secondItem().has_value());
    EXPECT_DOUBLE_EQ(copy->constant(), 40);
    EXPECT_TRUE(copy->isActive());

    // A multiplier that makes no constraint changes nothing.
    TestSupport::LogCapture log;
    // A NaN multiplier makes the platform log one line; the input constraint is returned unchanged
    // and stays active.
    auto same = replacingMultiplier(copy, std::nan(""));
    EXPECT_EQ(log.lines().size(), 1u) << "the platform says why";
    EXPECT_EQ(same, copy);
    EXPECT_TRUE(copy->isActive());
    // A null constraint in gives null out.
    EXPECT_EQ(replacingMultiplier(nullptr, 1), nullptr);
}

// ---- Defaults handle ----

TEST(SharedDefaults, IsTheStandardStore)
{
    // Compared by address: it is the standard store itself, so a write through one is read back
    // from the other.
    EXPECT_EQ(&sharedDefaults(), &Foundation::UserDefaults::standard());
    sharedDefaults().set("toolkitProbe", Foundation::PropertyValue(true));
    EXPECT_TRUE(Foundation::UserDefaults::standard().boolForKey("toolkitProbe"));
}
