// The shimmer: its directions, the layer and animation it adds, stopping it, and its colours.
#include "Toolkit/Shimmer.h"

#include "Platform/Foundation/MainLoop.h"
#include "Platform/UI/Animation.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/GradientLayer.h"

#include <gtest/gtest.h>

namespace {

using UI::Point;
using Pair = GradientDirection::PointPair;

// start holds the from and to values of the startPoint animation, and end holds those of endPoint.
struct DirectionCase {
    const char* name;
    GradientDirection direction;
    Pair start, end;
};

// Keeps only the sublayers that are gradient layers, in sublayer order.
std::vector<std::shared_ptr<UI::GradientLayer>> gradientsOf(const UI::View& view)
{
    std::vector<std::shared_ptr<UI::GradientLayer>> out;
    for (const auto& l : view.layer().sublayers()) {
        if (auto g = std::dynamic_pointer_cast<UI::GradientLayer>(l)) out.push_back(g);
    }
    return out;
}

// Reads the drawn (presentation) value at keyPath as a Point; std::get throws if it holds another
// type.
Point drawnPoint(const UI::Layer& layer, const char* keyPath)
{
    return std::get<Point>(*layer.presentationValue(keyPath));
}

// Puts back the global appearance when the test ends, so a test that switches it leaves other
// tests unaffected.
class AppearanceGuard {
public:
    AppearanceGuard() : saved_(UI::Color::currentAppearance()) {}
    ~AppearanceGuard() { UI::Color::setCurrentAppearance(saved_); }

private:
    UI::Appearance saved_;
};

} // namespace

TEST(GradientDirection, EachCaseGivesItsFromAndToValues)
{
    const DirectionCase cases[] = {
        {"leftRight", GradientDirection::leftRight(), {{-1, 0.5}, {1, 0.5}}, {{0, 0.5}, {2, 0.5}}},
        {"rightLeft", GradientDirection::rightLeft(), {{1, 0.5}, {-1, 0.5}}, {{2, 0.5}, {0, 0.5}}},
        {"topBottom", GradientDirection::topBottom(), {{0.5, -1}, {0.5, 1}}, {{0.5, 0}, {0.5, 2}}},
        {"bottomTop", GradientDirection::bottomTop(), {{0.5, 1}, {0.5, -1}}, {{0.5, 2}, {0.5, 0}}},
        {"topLeftBottomRight", GradientDirection::topLeftBottomRight(), {{-1, -1}, {1, 1}}, {{0, 0}, {2, 2}}},
        {"bottomRightTopLeft", GradientDirection::bottomRightTopLeft(), {{1, 1}, {-1, -1}}, {{2, 2}, {0, 0}}},
        {"custom", GradientDirection::custom({{0, 0}, {1, 0}}, {{1, 0}, {2, 0}}), {{0, 0}, {1, 0}}, {{1, 0}, {2, 0}}},
    };
    // Each case checks the stored values, then starts a real shimmer on a fresh view to see that
    // those values are what gets animated.
    for (const auto& c : cases) {
        EXPECT_EQ(c.direction.startPoint(), c.start) << c.name;
        EXPECT_EQ(c.direction.endPoint(), c.end) << c.name;
        // Started on a view, the layer animates exactly these values.
        UI::View view(UI::Rect(0, 0, 200, 40));
        startShimmering(view, UI::Color::grayColor(), UI::Color::whiteColor(), c.direction, 1.5);
        auto gradients = gradientsOf(view);
        ASSERT_EQ(gradients.size(), 1u) << c.name;
        // At time zero, the drawn start and end points equal the from values.
        EXPECT_EQ(drawnPoint(*gradients[0], "startPoint"), c.start.first) << c.name;
        EXPECT_EQ(drawnPoint(*gradients[0], "endPoint"), c.end.first) << c.name;
    }
}

TEST(Shimmer, AddsAGradientUnderTheContentWithARepeatingGroup)
{
    auto button = UI::Button::make();
    button->setFrame({0, 0, 120, 44});
    button->setTitle("Install");
    // Layout runs first so the title's layers exist; they are captured to show where the gradient
    // goes.
    button->layoutIfNeeded();
    const auto contentLayers = button->layer().sublayers();
    ASSERT_FALSE(contentLayers.empty());

    startShimmering(*button, UI::Color::grayColor(), UI::Color::whiteColor(), GradientDirection::leftRight(), 1.5);
    const auto& sublayers = button->layer().sublayers();
    // Starting adds exactly one layer, and index 0 is the back-most one, under the content.
    ASSERT_EQ(sublayers.size(), contentLayers.size() + 1);
    auto gradient = std::dynamic_pointer_cast<UI::GradientLayer>(sublayers[0]);
    ASSERT_TRUE(gradient) << "below everything";
    EXPECT_EQ(gradient->frame(), UI::Rect(0, 0, 120, 44));
    // Base, highlight, base at 0, 0.5 and 1 put the bright band in the middle.
    EXPECT_EQ(gradient->colors(),
              (std::vector<UI::Color>{UI::Color::grayColor(), UI::Color::whiteColor(), UI::Color::grayColor()}));
    EXPECT_EQ(gradient->locations(), (std::vector<double>{0, 0.5, 1}));
    // The model points stay vertical (0.5,0 to 0.5,1) while the animation sets the drawn points.
    EXPECT_EQ(gradient->startPoint(), (Point{0.5, 0}));
    EXPECT_EQ(gradient->endPoint(), (Point{0.5, 1}));

    // The animation is stored under the key "shimming", spelled as shown.
    auto animation = std::dynamic_pointer_cast<const UI::AnimationGroup>(gradient->animation("shimming"));
    ASSERT_TRUE(animation);
    EXPECT_EQ(animation->duration, 1.5);
    EXPECT_EQ(animation->repeatCount, UI::Animation::kForever);
    EXPECT_FALSE(animation->autoreverses);
    EXPECT_FALSE(animation->removedOnCompletion);
    ASSERT_EQ(animation->animations.size(), 2u);
    // A child duration of 0 makes each child last as long as the group.
    for (const auto& child : animation->animations) EXPECT_EQ(child->duration, 0) << "spans the group";

    // One sweep every 1.5 s, slow at first (ease-in), then back to the start.
    auto& loop = Foundation::MainLoop::instance();
    // For leftRight, startPoint.x goes from -1 to 1 each cycle; at 0.75 s a linear sweep would be
    // at 0, but ease-in keeps it below.
    EXPECT_DOUBLE_EQ(drawnPoint(*gradient, "startPoint").x, -1);
    loop.advance(0.75);
    EXPECT_LT(drawnPoint(*gradient, "startPoint").x, 0) << "less than half way at half time";
    // At 1.49 s it is near 1; at 1.51 s it has wrapped back near -1.
    loop.advance(0.74);
    EXPECT_GT(drawnPoint(*gradient, "startPoint").x, 0.95);
    loop.advance(0.02);
    EXPECT_LT(drawnPoint(*gradient, "startPoint").x, -0.95) << "jumps back and repeats";
    // After 30 s more the group is still attached, since it repeats forever and is not removed on
    // completion.
    loop.advance(30);
    EXPECT_TRUE(gradient->animation("shimming")) << "never ends on its own";
}

TEST(Shimmer, TwoStartsThenOneStopLeaveNoShimmerAndTheContentStays)
{
    auto button = UI::Button::make();
    button->setFrame({0, 0, 120, 44});
    button->setTitle("Install");
    button->layoutIfNeeded();
    const auto contentLayers = button->layer().sublayers();

    startShimmering(*button, UI::Color::grayColor(), UI::Color::whiteColor(), GradientDirection::leftRight(), 1.5);
    // The second start uses black, so a black first colour shows the restart replaced the first
    // gradient rather than adding another.
    startShimmering(*button, UI::Color::blackColor(), UI::Color::whiteColor(), GradientDirection::topBottom(), 1.0);
    auto gradients = gradientsOf(*button);
    ASSERT_EQ(gradients.size(), 1u) << "a restart replaces the running shimmer";
    EXPECT_EQ(gradients[0]->colors().front(), UI::Color::blackColor());

    stopShimmering(*button);
    // Stopping leaves exactly the layers captured before any shimmer.
    EXPECT_EQ(button->layer().sublayers(), contentLayers);
    // A second stop, and a stop on a view that never shimmered, leave the content alone.
    stopShimmering(*button);
    EXPECT_EQ(button->layer().sublayers(), contentLayers);
    EXPECT_EQ(button->titleLabel()->superview(), button.get());
    UI::View empty;
    // Stopping a view that never shimmered changes nothing.
    stopShimmering(empty);
    EXPECT_TRUE(empty.layer().sublayers().empty());
}

TEST(Shimmer, KeepsTheFrameAndColoursItStartedWith)
{
    AppearanceGuard guard;
    UI::Color::setCurrentAppearance(UI::Appearance::Dark);
    UI::View view(UI::Rect(0, 0, 100, 20));
    startShimmering(view, shimmerBaseColor(), shimmerHighlightColor(), GradientDirection::leftRight(), 1.5);
    // The view is resized and the appearance switched after the start, yet the gradient keeps the
    // 100 by 20 frame and the dark colour resolved at start, stored as a fixed colour.
    view.setFrame({0, 0, 300, 60});
    UI::Color::setCurrentAppearance(UI::Appearance::Light);
    auto gradient = gradientsOf(view).at(0);
    EXPECT_EQ(gradient->frame(), UI::Rect(0, 0, 100, 20));
    EXPECT_FALSE(gradient->colors()[0].isDynamic());
    EXPECT_EQ(gradient->colors()[0], shimmerDarkColor());
}

TEST(ShimmerColors, FollowTheAppearance)
{
    AppearanceGuard guard;
    // Components are 0–255 values divided by 255.
    const UI::Color light(236.0 / 255, 240.0 / 255, 241.0 / 255);
    const UI::Color dark(28.0 / 255, 35.0 / 255, 37.0 / 255);
    EXPECT_EQ(shimmerLightColor(), light);
    EXPECT_EQ(shimmerDarkColor(), dark);

    UI::Color::setCurrentAppearance(UI::Appearance::Light);
    EXPECT_EQ(shimmerBaseColor().resolved(), light);
    auto highlight = shimmerHighlightColor().resolved().hsba();
    // Light highlight keeps hue and saturation and scales brightness by 0.94; brightness is the
    // largest component, 241/255 ≈ 0.945, so 0.945 × 0.94 ≈ 0.888.
    EXPECT_NEAR(highlight.brightness, light.hsba().brightness * 0.94, 1e-9);
    EXPECT_NEAR(highlight.hue, light.hsba().hue, 1e-9);
    EXPECT_NEAR(highlight.saturation, light.hsba().saturation, 1e-9);
    EXPECT_NEAR(highlight.brightness, 0.888, 0.001) << "a slightly darker grey";

    UI::Color::setCurrentAppearance(UI::Appearance::Dark);
    EXPECT_EQ(shimmerBaseColor().resolved(), dark);
    highlight = shimmerHighlightColor().resolved().hsba();
    // Dark highlight scales brightness by 1.35: 37/255 ≈ 0.145, times 1.35 ≈ 0.196.
    EXPECT_NEAR(highlight.brightness, dark.hsba().brightness * 1.35, 1e-9);
    EXPECT_NEAR(highlight.brightness, 0.196, 0.001) << "a lighter grey";
}
