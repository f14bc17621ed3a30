// The dashed border, the grid and the two sliders: layers, rectangles and pixels.
#include "Toolkit/CustomUISlider.h"
#include "Toolkit/DashedBorderView.h"
#include "Toolkit/GradientSlider.h"
#include "Toolkit/GridView.h"

#include "Platform/UI/Image.h"
#include "Platform/UI/Snapshot.h"

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Renders at scale 1, so one image pixel is one point and pixel coordinates match view
// coordinates.
QImage render(UI::View& view) { return UI::snapshot(view, 1)->qimage(); }

struct Rgba {
    int r, g, b, a;
};

// Reads one pixel as four channels, each from 0 to 255.
Rgba at(const QImage& image, int x, int y)
{
    QColor c = image.pixelColor(x, y);
    return {c.red(), c.green(), c.blue(), c.alpha()};
}

::testing::AssertionResult near(const Rgba& got, const Rgba& want, int tolerance = 8)
{
    // Passes when every channel is within the tolerance of the wanted value; for example (70, 80,
    // 77, 255) against (77, 77, 77, 255) passes with the default 8, and a failure prints both
    // colours.
    if (std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
        std::abs(got.b - want.b) <= tolerance && std::abs(got.a - want.a) <= tolerance) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "got (" << got.r << "," << got.g << "," << got.b << "," << got.a
                                         << ") want (" << want.r << "," << want.g << "," << want.b << "," << want.a
                                         << ")";
}

// Builds a dashed border view with a red-to-blue gradient; the dash settings are left to each
// test.
std::shared_ptr<DashedBorderView> dashedBorder(double w, double h)
{
    auto view = std::make_shared<DashedBorderView>(UI::Rect(0, 0, w, h));
    view->setStartColor(UI::Color::redColor());
    view->setEndColor(UI::Color::blueColor());
    return view;
}

// Opaque pixels along the top edge, from x0 to x1, row y.
int paintedAlong(const QImage& image, int x0, int x1, int y)
{
    // Counts pixels more than half opaque (alpha above 128) in the half-open range from x0 to x1.
    int painted = 0;
    for (int x = x0; x < x1; ++x) painted += at(image, x, y).a > 128 ? 1 : 0;
    return painted;
}

} // namespace

// ---- DashedBorderView ----

TEST(DashedBorderView, BuildsAGradientMaskedByTheDashedOutline)
{
    // A 200 x 100 view stroked 2 points wide, with dashes of 6 and gaps of 3.
    auto view = dashedBorder(200, 100);
    view->setDashWidth(2);
    view->setDashLength(6);
    view->setBetweenDashesSpace(3);
    view->setDashedCornerRadius(12);
    // Unlike the layers, the corner radius and the clipping take effect as soon as the radius is
    // set.
    EXPECT_EQ(view->layer().cornerRadius(), 12) << "at once";
    EXPECT_TRUE(view->layer().masksToBounds());
    EXPECT_FALSE(view->gradientLayer()) << "the layers come with the layout";

    // Layout creates the gradient layer and the dash border shape layer.
    view->layoutIfNeeded();
    auto gradient = view->gradientLayer();
    auto border = view->dashBorder();
    ASSERT_TRUE(gradient);
    ASSERT_TRUE(border);
    // The gradient is the last sublayer, so it is drawn above the others, and it is masked by the
    // dashed shape so only the dash strokes show the gradient.
    EXPECT_EQ(view->layer().sublayers().back(), gradient);
    EXPECT_EQ(gradient->mask(), border);
    EXPECT_EQ(gradient->frame(), UI::Rect(0, 0, 200, 100));
    // From (0, 0) to (1, 1) in unit coordinates the gradient runs diagonally from the top left to
    // the bottom right, which is why red is expected at the top left and blue at the bottom right.
    EXPECT_EQ(gradient->startPoint(), (UI::Point{0, 0}));
    EXPECT_EQ(gradient->endPoint(), (UI::Point{1, 1}));
    EXPECT_EQ(border->lineWidth(), 2);
    EXPECT_EQ(border->lineDashPattern(), (std::vector<double>{6, 3}));
    EXPECT_FALSE(border->fillColor().has_value());
    // A mask contributes only its alpha, so an opaque black stroke shows the gradient at full
    // strength, and with no fill the inside stays clear.
    EXPECT_EQ(border->strokeColor(), UI::Color::blackColor());
    ASSERT_TRUE(border->path());
    // The point (0.5, 0.5) lies outside the 12-point rounded corner.
    EXPECT_FALSE(border->path()->contains({0.5, 0.5})) << "the corner is rounded off";

    // Dashes and gaps along the top edge, red at the top left, blue at the bottom right.
    QImage image = render(*view);
    // The span from 30 to 170 avoids both rounded corners; 6 painted out of every 9 gives about 93
    // of its 140 pixels, inside the 70 to 112 window that allows for antialiased dash ends.
    const int painted = paintedAlong(image, 30, 170, 0);
    EXPECT_GT(painted, 140 * 0.5);
    EXPECT_LT(painted, 140 * 0.8) << "about two thirds dashes";
    EXPECT_EQ(at(image, 100, 50).a, 0) << "the inside stays clear";
    EXPECT_EQ(at(image, 0, 0).a, 0) << "clipped to the rounded corner";
    Rgba topLeft{}, bottomRight{};
    // Scans the top row just past the 12-point corner for a nearly opaque pixel; the last one
    // found is kept.
    for (int x = 14; x < 30; ++x) {
        if (at(image, x, 0).a > 200) topLeft = at(image, x, 0);
    }
    // The same scan from the right along the bottom row, row 99.
    for (int x = 186; x > 170; --x) {
        if (at(image, x, 99).a > 200) bottomRight = at(image, x, 99);
    }
    EXPECT_GT(topLeft.r, 150);
    EXPECT_LT(topLeft.b, 100);
    EXPECT_GT(bottomRight.b, 150);
    EXPECT_LT(bottomRight.r, 100);
}

TEST(DashedBorderView, RepeatedLayoutsLeaveOneGradientLayer)
{
    auto view = dashedBorder(120, 60);
    view->setDashWidth(2);
    // Four layouts at widths 120, 130, 140 and 150; each must reuse or replace the gradient layer
    // rather than add another one.
    for (int i = 0; i < 4; ++i) {
        view->setFrame({0, 0, 120.0 + i * 10, 60});
        view->layoutIfNeeded();
    }
    int gradients = 0;
    for (const auto& layer : view->layer().sublayers()) gradients += std::dynamic_pointer_cast<UI::GradientLayer>(layer) ? 1 : 0;
    EXPECT_EQ(gradients, 1);
    // 120 + 3 * 10 = 150, the width of the last layout.
    EXPECT_EQ(view->gradientLayer()->frame(), UI::Rect(0, 0, 150, 60)) << "follows the bounds";
    EXPECT_EQ(view->layer().masksToBounds(), false) << "no radius set, no clipping";
}

TEST(DashedBorderView, InitialSettingsShowNothingAndAnEmptyPatternDrawsSolid)
{
    // No colours and no dash width are set on this view.
    auto plain = std::make_shared<DashedBorderView>(UI::Rect(0, 0, 100, 50));
    plain->layoutIfNeeded();
    QImage image = render(*plain);
    // Samples every seventh pixel of the top row; each must be fully clear.
    for (int x = 0; x < 100; x += 7) EXPECT_EQ(at(image, x, 0).a, 0) << "x=" << x;

    // The initial dash pattern [0, 0] with a width strokes a solid line.
    auto solid = dashedBorder(100, 50);
    // dashedBorder has already set the colours; only a width is added, so the initial dash pattern
    // stays.
    solid->setDashWidth(4);
    solid->layoutIfNeeded();
    image = render(*solid);
    // Rows 0 and 1 both fully painted mean an unbroken stroke along the whole top edge, corners
    // included, since no radius is set.
    EXPECT_EQ(paintedAlong(image, 0, 100, 0), 100);
    EXPECT_EQ(paintedAlong(image, 0, 100, 1), 100);
}

// ---- GridView ----

TEST(GridView, DrawsLinesAtThirdsOfTheWidthAndHeight)
{
    // The grid is made without a frame and is then given 300 x 150 over a black background.
    auto grid = std::make_shared<GridView>();
    grid->setFrame({0, 0, 300, 150});
    grid->setBackgroundColor(UI::Color::blackColor());
    EXPECT_EQ(grid->gridWidth(), 3);
    EXPECT_EQ(grid->columns(), 3);
    EXPECT_EQ(grid->rows(), 3);

    QImage image = render(*grid);
    // Grey 77 is the expected line colour; a pixel only half covered by the line blends with black
    // to about 38.
    const Rgba line{77, 77, 77, 255}, black{0, 0, 0, 255};
    // Vertical lines centred on x = 100 and 200, 3 points wide (98.5 ... 101.5: the pixels at
    // 98 and 101 are half covered).
    for (int x : {99, 100, 199, 200}) EXPECT_TRUE(near(at(image, x, 25), line)) << "x=" << x;
    for (int x : {98, 101, 198, 201}) EXPECT_TRUE(near(at(image, x, 25), {38, 38, 38, 255})) << "x=" << x;
    for (int x : {50, 97, 102, 150, 250}) EXPECT_TRUE(near(at(image, x, 25), black)) << "x=" << x;
    // Horizontal lines centred on y = 50 and 100.
    for (int y : {49, 50, 99, 100}) EXPECT_TRUE(near(at(image, 30, y), line)) << "y=" << y;
    // Rows 47 and 52 sit outside the 3-point lines centred on 50; rows 25, 75 and 125 are between
    // the lines.
    for (int y : {25, 47, 52, 75, 125}) EXPECT_TRUE(near(at(image, 30, y), black)) << "y=" << y;
    // No lines on the edges.
    EXPECT_TRUE(near(at(image, 0, 25), black));
    EXPECT_TRUE(near(at(image, 299, 25), black));
}

// ---- CustomUISlider ----

TEST(CustomUISlider, ThumbTravelsAQuarterOfItsWidthFurtherAtEachEnd)
{
    // A 300 x 40 slider over the range 0 to 100 with a 20 x 20 thumb.
    CustomUISlider slider(UI::Rect(0, 0, 300, 40));
    slider.setMinimumValue(0);
    slider.setMaximumValue(100);
    slider.setThumbImage(UI::Image::filled({20, 20}, UI::Color::whiteColor()));
    EXPECT_TRUE(slider.thumbImage());
    const UI::Rect bounds = slider.bounds();
    const UI::Rect track = slider.trackRect(bounds);

    struct Case {
        double value, shift;
    };
    // The shift runs linearly from minus to plus a quarter of the 20-point thumb (5 points) as the
    // value goes from minimum to maximum; at 25 the fraction 0.25 gives -5 + 0.25 * 10 = -2.5.
    for (const Case c : {Case{0, -5}, Case{50, 0}, Case{100, 5}, Case{25, -2.5}}) {
        // Qualifying the call with UI::Slider:: skips the override and gives the base rectangle to
        // compare against.
        const UI::Rect plain = slider.UI::Slider::thumbRect(bounds, track, c.value);
        const UI::Rect moved = slider.thumbRect(bounds, track, c.value);
        EXPECT_NEAR(moved.x() - plain.x(), c.shift, 1e-4) << "value " << c.value;
        EXPECT_EQ(moved.y(), plain.y());
        EXPECT_EQ(moved.size, plain.size);
    }

    // The laid-out thumb uses the same rectangle.
    slider.setValue(100);
    slider.layoutIfNeeded();
    // The laid-out thumb view sits at the base x for the value 100 plus the 5-point shift.
    EXPECT_NEAR(slider.thumbView()->frame().x(), slider.UI::Slider::thumbRect(bounds, track, 100).x() + 5, 1e-4);
}

TEST(CustomUISlider, TrackHasTheSetThicknessCentredOnThePlainTrack)
{
    CustomUISlider slider(UI::Rect(0, 0, 300, 40));
    // The base class's track rectangle is the reference for position and width.
    const UI::Rect plain = slider.UI::Slider::trackRect(slider.bounds());
    EXPECT_EQ(slider.trackWidth(), 5);
    EXPECT_EQ(slider.trackRect(slider.bounds()).height(), 5);
    slider.setTrackWidth(2);
    const UI::Rect track = slider.trackRect(slider.bounds());
    EXPECT_EQ(track.height(), 2);
    EXPECT_EQ(track.x(), plain.x());
    EXPECT_EQ(track.width(), plain.width());
    // Equal midY means a thinner track stays vertically centred on the base track.
    EXPECT_DOUBLE_EQ(track.midY(), plain.midY());
    slider.layoutIfNeeded();
    // Layout gives the minimum track view the new 2-point thickness.
    EXPECT_EQ(slider.minimumTrackView()->frame().height(), 2);
}

TEST(CustomUISlider, AnEmptyRangeKeepsTheThumbFinite)
{
    CustomUISlider slider(UI::Rect(0, 0, 300, 40));
    // Minimum, maximum and value are all 5, a range of zero width in which the value has no
    // defined fraction.
    slider.setMinimumValue(5);
    slider.setMaximumValue(5);
    slider.setValue(5);
    const UI::Rect bounds = slider.bounds();
    const UI::Rect track = slider.trackRect(bounds);
    const UI::Rect plain = slider.UI::Slider::thumbRect(bounds, track, 5);
    const UI::Rect thumb = slider.thumbRect(bounds, track, 5);
    ASSERT_TRUE(std::isfinite(thumb.x()));
    // The expected x is the base x less a quarter of the thumb width, the same shift as the
    // fraction 0 in the earlier cases.
    EXPECT_DOUBLE_EQ(thumb.x(), plain.x() - plain.width() / 4) << "fraction 0";
    slider.layoutIfNeeded();
    EXPECT_TRUE(std::isfinite(slider.thumbView()->frame().x()));
}

// ---- GradientSlider ----

TEST(GradientSlider, FillsTheMinimumTrackWithAThreeColourGradient)
{
    GradientSlider slider(UI::Rect(0, 0, 200, 30));
    EXPECT_EQ(slider.startColor(), UI::Color::redColor());
    EXPECT_EQ(slider.middleColor(), UI::Color::greenColor());
    EXPECT_EQ(slider.endColor(), UI::Color::blueColor());
    // The minimum track image is drawn when the slider is created, at its 200 x 30 size; there is
    // no maximum track image.
    auto image = slider.minimumTrackImage();
    ASSERT_TRUE(image) << "made at creation";
    EXPECT_EQ(image->size(), (UI::Size{200, 30}));
    EXPECT_FALSE(slider.maximumTrackImage());

    QImage pixels = image->qimage();
    const double scale = image->scale();
    // The middle row is read; point coordinates are multiplied by the image scale because the
    // image may hold more than one pixel per point.
    const int y = int(15 * scale);
    // Red at the left end, green at half the width and blue at the right end show a three-stop
    // gradient with its middle stop at the centre.
    EXPECT_TRUE(near(at(pixels, 0, y), {255, 0, 0, 255}, 12));
    EXPECT_TRUE(near(at(pixels, int(100 * scale), y), {0, 255, 0, 255}, 12));
    EXPECT_TRUE(near(at(pixels, int(200 * scale) - 1, y), {0, 0, 255, 255}, 12));
}

TEST(GradientSlider, AColourSetLaterRendersAtTheCurrentSize)
{
    // A default-constructed slider has zero size, so there is nothing to draw.
    GradientSlider slider;
    EXPECT_FALSE(slider.minimumTrackImage()) << "nothing to draw at zero size";
    slider.setFrame({0, 0, 120, 20});
    EXPECT_FALSE(slider.minimumTrackImage()) << "a size change alone does not redraw";
    // Setting a colour redraws the image at the current 120 x 20 size.
    slider.setMiddleColor(UI::Color::yellowColor());
    auto image = slider.minimumTrackImage();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), (UI::Size{120, 20}));
    const double scale = image->scale();
    // The middle pixel is now yellow, the new middle colour.
    EXPECT_TRUE(near(at(image->qimage(), int(60 * scale), int(10 * scale)), {255, 255, 0, 255}, 12));
    slider.setFrame({0, 0, 240, 20});
    // prepareForInterfaceBuilder redraws the track at the new 240-point width.
    slider.prepareForInterfaceBuilder();
    EXPECT_EQ(slider.minimumTrackImage()->size(), (UI::Size{240, 20}));
}

TEST(GradientSlider, AnEmptyRangeLaysOutWithTheThumbAtTheStart)
{
    GradientSlider slider(UI::Rect(0, 0, 200, 30));
    slider.setMinimumValue(1);
    slider.setMaximumValue(1);
    slider.setValue(1);
    slider.layoutIfNeeded();
    const UI::Rect thumb = slider.thumbView()->frame();
    ASSERT_TRUE(std::isfinite(thumb.x()));
    // An empty range places the laid-out thumb where the value-0 rectangle would be.
    EXPECT_DOUBLE_EQ(thumb.x(), slider.thumbRect(slider.bounds(), slider.trackRect(slider.bounds()), 0).x());
}
