// Pixels, where drawing is the behaviour: gradients, dashes, rounded corners, borders, masks and
// shadows.
#include "Platform/UI/GradientLayer.h"
#include "Platform/UI/ShapeLayer.h"
#include "Platform/UI/Snapshot.h"
#include "Platform/UI/View.h"

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

using namespace UI;

namespace {

// Renders through snapshot with a scale argument of 1 and converts the result to a QImage; every
// test reads pixels at the same coordinates it uses for frames, so they rely on one point per
// pixel.
QImage render(View& v) { return snapshot(v, 1)->qimage(); }

// Channel values as QColor's integer accessors return them, each from 0 to 255.
struct Rgba {
    int r, g, b, a;
};
Rgba at(const QImage& img, int x, int y)
{
    QColor c = img.pixelColor(x, y);
    return {c.red(), c.green(), c.blue(), c.alpha()};
}
::testing::AssertionResult near(const Rgba& got, const Rgba& want, int tolerance = 6)
{
    // Each of the four channels must lie within the tolerance on its own, inclusive: red 133
    // against 128 passes at the default 6, but 135 fails. Returning an AssertionResult lets
    // EXPECT_TRUE print both colours on failure.
    if (std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
        std::abs(got.b - want.b) <= tolerance && std::abs(got.a - want.a) <= tolerance) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "got (" << got.r << "," << got.g << "," << got.b << "," << got.a
                                         << ") want (" << want.r << "," << want.g << "," << want.b << "," << want.a << ")";
}

std::shared_ptr<View> canvas(double w, double h)
{
    auto v = std::make_shared<View>(Rect(0, 0, w, h));
    return v;
}

// Two stops, red then blue, with no locations or points set; callers that need a direction set the
// start and end points themselves.
std::shared_ptr<GradientLayer> redToBlue(Rect frame)
{
    auto g = GradientLayer::make();
    g->setFrame(frame);
    g->setColors({Color::redColor(), Color::blueColor()});
    return g;
}

} // namespace

TEST(Drawing, AxialGradientFollowsItsPointsAndPadsBeyondThem)
{
    // Points are in the layer's unit square, so x 0 is the left edge and 1 the right edge of the
    // 100-wide canvas; empty locations leave the two colours at the ends.
    struct Case {
        Point start, end;
        std::vector<double> locations;
        std::vector<std::pair<int, Rgba>> expect; // x -> colour on row 5
    };
    // mid is the even blend of red and blue, 255 / 2 rounded to 128 in both.
    const Rgba red{255, 0, 0, 255}, blue{0, 0, 255, 255}, mid{128, 0, 128, 255};
    // In the third case the gradient runs from x 50 to x 150, so x 99 is about half way and
    // expects mid. In the fourth the stops sit at x 0 and x 20, so x 10 is mid and x 30 lies past
    // the end and keeps blue.
    const std::vector<Case> cases = {
        {{0, 0.5}, {1, 0.5}, {}, {{0, red}, {50, mid}, {99, blue}}},
        // Both points left of the layer: all of it lies beyond the end.
        {{-1, 0.5}, {0, 0.5}, {}, {{0, blue}, {50, blue}, {99, blue}}},
        // Starting half way: the left half keeps the first colour.
        {{0.5, 0.5}, {1.5, 0.5}, {}, {{10, red}, {45, red}, {99, mid}}},
        // Locations squeeze the change into the first fifth.
        {{0, 0.5}, {1, 0.5}, {0, 0.2}, {{0, red}, {10, mid}, {30, blue}, {99, blue}}},
    };
    // A fresh canvas per case keeps the previous case's gradient layer out of the picture.
    for (const auto& c : cases) {
        auto v = canvas(100, 10);
        auto g = redToBlue(v->bounds());
        g->setStartPoint(c.start);
        g->setEndPoint(c.end);
        g->setLocations(c.locations);
        v->layer().addSublayer(g);
        QImage img = render(*v);
        for (auto [x, want] : c.expect) {
            // Tolerance 8 covers sampling at pixel centres: at x 50 the centre 50.5 gives a
            // fraction of 0.505, about red 126 and blue 129.
            EXPECT_TRUE(near(at(img, x, 5), want, 8)) << "x=" << x << " start " << c.start.x;
        }
    }
}

TEST(Drawing, AnimatedGradientPointsAreDrawn)
{
    auto v = canvas(100, 10);
    auto g = redToBlue(v->bounds());
    g->setStartPoint({0, 0.5});
    g->setEndPoint({1, 0.5});
    auto a = BasicAnimation::make("startPoint");
    // From and to are equal, so the animated value is half way at whatever moment the snapshot is
    // taken. The duration of 10 keeps the animation running through both renders, while the model
    // start point stays at the left edge.
    a->fromValue = Point{0.5, 0.5};
    a->toValue = Point{0.5, 0.5};
    a->duration = 10;
    g->addAnimation(a, "move");
    v->layer().addSublayer(g);
    // The drawn start point is half way: the left half keeps the first colour.
    EXPECT_TRUE(near(at(render(*v), 40, 5), {255, 0, 0, 255}));
    // The end point keeps its model value 1, so the drawn gradient spans x 50 to 100 and x 75 is
    // its middle.
    EXPECT_TRUE(near(at(render(*v), 75, 5), {128, 0, 128, 255}, 8));
}

TEST(Drawing, DashPatternDrawsDashesAndAZeroSumPatternDrawsSolid)
{
    struct Case {
        std::vector<double> pattern;
        bool gapAt7;
    };
    // With {6, 3} the line is dash 0 to 6, gap 6 to 9, dash 9 to 15, so x 7 falls in the gap and x
    // 2 and x 11 in dashes. A pattern summing to zero and an empty one are both expected to draw a
    // solid line.
    for (const auto& c : std::vector<Case>{{{6, 3}, true}, {{0, 0}, false}, {{}, false}}) {
        auto v = canvas(30, 10);
        auto shape = ShapeLayer::make();
        shape->setFrame(v->bounds());
        Path line;
        line.moveTo({0, 5});
        line.lineTo({30, 5});
        shape->setPath(line);
        shape->setFillColor(std::nullopt);
        shape->setStrokeColor(Color::blackColor());
        // A width of 2 centred on y 5 covers y 4 to 6, which keeps row 1 clear.
        shape->setLineWidth(2);
        shape->setLineDashPattern(c.pattern);
        v->layer().addSublayer(shape);
        QImage img = render(*v);
        EXPECT_GT(at(img, 2, 5).a, 200);    // in the first dash
        EXPECT_GT(at(img, 11, 5).a, 200);   // in the second dash
        if (c.gapAt7) {
            EXPECT_LT(at(img, 7, 5).a, 30); // in the gap
        } else {
            EXPECT_GT(at(img, 7, 5).a, 200);
        }
        EXPECT_LT(at(img, 2, 1).a, 10);     // off the line
    }
}

TEST(Drawing, CornerRadiusRoundsTheBackgroundAndMaskedCornersPickWhich)
{
    auto v = canvas(40, 40);
    v->setBackgroundColor(Color::redColor());
    v->layer().setCornerRadius(12);
    QImage img = render(*v);
    // Pixel (1, 1) has its centre about 14.8 from the arc centre (12, 12), outside the radius, so
    // it is transparent. (12, 1) sits where the arc meets the top edge and gets a wide tolerance
    // for antialiasing.
    EXPECT_LT(at(img, 1, 1).a, 20);
    EXPECT_LT(at(img, 38, 38).a, 20);
    EXPECT_TRUE(near(at(img, 20, 20), {255, 0, 0, 255}));
    EXPECT_TRUE(near(at(img, 12, 1), {255, 0, 0, 255}, 40));

    // Only the two MinY corners, which the checks place at the top, stay round; the bottom corner
    // pixels now fill red.
    v->layer().setMaskedCorners(Corner::MinXMinY | Corner::MaxXMinY);
    img = render(*v);
    EXPECT_LT(at(img, 1, 1).a, 20);
    EXPECT_LT(at(img, 38, 1).a, 20);
    EXPECT_TRUE(near(at(img, 1, 38), {255, 0, 0, 255}));
    EXPECT_TRUE(near(at(img, 38, 38), {255, 0, 0, 255}));
}

TEST(Drawing, ClippingToRoundedBoundsCutsSubviews)
{
    auto v = canvas(40, 40);
    v->layer().setCornerRadius(12);
    auto child = std::make_shared<View>(Rect(0, 0, 40, 40));
    child->setBackgroundColor(Color::blueColor());
    v->addSubview(child);
    // The radius rounds this view's own layer but leaves the child whole, so the child still
    // covers the corner pixel until clipping is on.
    EXPECT_GT(at(render(*v), 1, 1).a, 200); // the radius alone does not clip
    v->setClipsToBounds(true);
    EXPECT_LT(at(render(*v), 1, 1).a, 20);
    EXPECT_TRUE(near(at(render(*v), 20, 20), {0, 0, 255, 255}));
}

TEST(Drawing, BorderLiesInsideTheBoundsAboveTheContent)
{
    auto v = canvas(40, 40);
    v->setBackgroundColor(Color::whiteColor());
    auto child = std::make_shared<View>(Rect(0, 0, 40, 40));
    child->setBackgroundColor(Color::blueColor());
    v->addSubview(child);
    // The 4-point border fills 0 to 4 along each edge inside the frame and is drawn over the blue
    // child; x 10 lies past it and shows the child.
    v->layer().setBorderWidth(4);
    v->layer().setBorderColor(Color::greenColor());
    QImage img = render(*v);
    EXPECT_TRUE(near(at(img, 1, 20), {0, 255, 0, 255}));
    EXPECT_TRUE(near(at(img, 20, 38), {0, 255, 0, 255}));
    EXPECT_TRUE(near(at(img, 10, 20), {0, 0, 255, 255}));
}

TEST(Drawing, MaskShowsTheLayerOnlyWhereTheMaskDraws)
{
    auto v = canvas(40, 40);
    auto g = GradientLayer::make();
    g->setFrame(v->bounds());
    // Two equal colours make the gradient solid green, so a pixel shows colour only where the mask
    // draws.
    g->setColors({Color::greenColor(), Color::greenColor()});
    auto outline = ShapeLayer::make();
    outline->setFrame(v->bounds());
    outline->setPath(Path::rect(v->bounds()));
    outline->setFillColor(std::nullopt);
    outline->setStrokeColor(Color::blackColor());
    outline->setLineWidth(4); // half of it lies inside
    g->setMask(outline);
    v->layer().addSublayer(g);
    QImage img = render(*v);
    // The inside half of the edge-centred stroke covers x 0 to 2. The unfilled interior draws
    // nothing in the mask, so x 5 and the centre come out transparent.
    EXPECT_TRUE(near(at(img, 0, 20), {0, 255, 0, 255}));
    EXPECT_LT(at(img, 20, 20).a, 10);
    EXPECT_LT(at(img, 5, 20).a, 10);
}

TEST(Drawing, ShadowFallsByItsOffsetOutsideTheView)
{
    auto parent = canvas(80, 80);
    auto v = std::make_shared<View>(Rect(10, 10, 40, 40));
    v->setBackgroundColor(Color::whiteColor());
    v->layer().setShadowOpacity(1);
    // A radius of 0 gives the shadow hard edges; with the offset of 8 its copy of the 40-point
    // square spans 18 to 58 on both axes.
    v->layer().setShadowRadius(0);
    v->layer().setShadowOffset({8, 8});
    parent->addSubview(v);
    QImage img = render(*parent);
    // (54, 54) lies inside the shadow but outside the view and is expected black. (54, 12) is
    // above y 18 and stays clear, and (30, 30) shows the white view drawn over its own shadow.
    EXPECT_TRUE(near(at(img, 54, 54), {0, 0, 0, 255}, 10));
    EXPECT_LT(at(img, 54, 12).a, 10);
    EXPECT_TRUE(near(at(img, 30, 30), {255, 255, 255, 255}));
}

TEST(Drawing, TransformScalesAboutTheCentreWhenDrawn)
{
    auto parent = canvas(100, 100);
    auto v = std::make_shared<View>(Rect(0, 0, 100, 100));
    v->setBackgroundColor(Color::redColor());
    // Scaling by half about the centre of a 100-point view draws the square at 25 to 75, so (10,
    // 10) is empty and (30, 30) red. frame reports that transformed rectangle, while bounds keep
    // the untransformed size.
    v->setTransform(AffineTransform::scale(0.5, 0.5));
    parent->addSubview(v);
    QImage img = render(*parent);
    EXPECT_LT(at(img, 10, 10).a, 10);
    EXPECT_TRUE(near(at(img, 30, 30), {255, 0, 0, 255}));
    EXPECT_EQ(v->frame(), Rect(25, 25, 50, 50));
    EXPECT_EQ(v->bounds(), Rect(0, 0, 100, 100));
}

TEST(Drawing, CustomDrawRunsForSubclassesAndSublayerZeroDrawsBelowSubviews)
{
    // Grid counts its draw calls and strokes a 2-point white vertical line at half its width, x 19
    // to 21 in a 40-point view.
    struct Grid : View {
        using View::View;
        int draws = 0;
        void draw(const Rect&, GraphicsContext& ctx) override
        {
            ++draws;
            ctx.setStrokeColor(Color::whiteColor());
            ctx.setLineWidth(2);
            ctx.strokeLine({bounds().width() / 2, 0}, {bounds().width() / 2, bounds().height()});
        }
    };
    auto grid = std::make_shared<Grid>(Rect(0, 0, 40, 40));
    grid->setBackgroundColor(Color::blackColor());
    auto child = std::make_shared<View>(Rect(0, 30, 40, 10));
    child->setBackgroundColor(Color::redColor());
    grid->addSubview(child);
    auto under = GradientLayer::make();
    under->setFrame(grid->bounds());
    under->setColors({Color::blueColor(), Color::blueColor()});
    // At index 0 the blue layer sits above the background and the custom drawing but below the red
    // subview, which occupies y 30 to 40.
    grid->layer().insertSublayer(under, 0);
    QImage img = render(*grid);
    EXPECT_EQ(grid->draws, 1);
    EXPECT_TRUE(near(at(img, 35, 35), {255, 0, 0, 255})); // the subview lies above the inserted layer
    EXPECT_TRUE(near(at(img, 10, 10), {0, 0, 255, 255})); // the layer covers the drawing ...
    // A layer that is already a sublayer is expected to move to the top rather than appear twice,
    // so it now also covers the subview.
    grid->layer().addSublayer(under);                      // ... and on top covers the subview too
    EXPECT_TRUE(near(at(render(*grid), 35, 35), {0, 0, 255, 255}));
    // After removal, (20, 10) shows the white line from draw and (10, 10) the black background.
    under->removeFromSuperlayer();
    img = render(*grid);
    EXPECT_TRUE(near(at(img, 20, 10), {255, 255, 255, 255}));
    EXPECT_TRUE(near(at(img, 10, 10), {0, 0, 0, 255}));
}
