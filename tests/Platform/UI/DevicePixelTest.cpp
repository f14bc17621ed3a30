// What must stay visible whatever the scale: hairlines and thin borders at least one device
// pixel, and a spinner at its own size inside a larger frame.
#include "Platform/UI/ActivityIndicatorView.h"
#include "Platform/UI/AlertController.h"
#include "Platform/UI/Path.h"
#include "Platform/UI/ShapeLayer.h"
#include "Platform/UI/Snapshot.h"
#include "Platform/UI/TestDriver.h"
#include "Platform/UI/View.h"
#include "Platform/UI/Window.h"

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>

using namespace UI;

namespace {

// The darkest value of any pixel (0 black ... 255 white) on a white picture.
int darkest(const QImage& image, const QRect& area)
{
    int result = 255;
    for (int y = std::max(0, area.top()); y <= std::min(image.height() - 1, area.bottom()); ++y)
        for (int x = std::max(0, area.left()); x <= std::min(image.width() - 1, area.right()); ++x)
            result = std::min(result, qGray(image.pixel(x, y)));
    return result;
}

// The pixels that differ from white, as a bounding box.
QRect inkBox(const QImage& image)
{
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 235) box = box.united(QRect(x, y, 1, 1));
    return box;
}

} // namespace

TEST(DevicePixels, HairlinesStayOneDevicePixelAtEveryScale)
{
    struct Case {
        double scale;
        Rect line;      // a black line in a white 100 x 40 point view
        QRect expected; // device pixels that must be (almost) black somewhere
    };
    const Case cases[] = {
        {3, Rect(0, 20, 100, 0.5), QRect(0, 60, 300, 2)},
        {1, Rect(0, 20, 100, 0.5), QRect(0, 20, 100, 1)},
        {0.5, Rect(0, 20, 100, 0.5), QRect(0, 10, 50, 1)},       // 0.25 pixel high
        {0.4, Rect(0, 30.5, 100, 0.5), QRect(0, 12, 40, 1)},     // off the pixel grid
        {0.5, Rect(50, 0, 0.5, 40), QRect(25, 0, 1, 20)},         // a vertical one
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scale);
        auto canvas = std::make_shared<View>(Rect(0, 0, 100, 40));
        canvas->setBackgroundColor(Color::whiteColor());
        auto line = std::make_shared<View>(c.line);
        line->setBackgroundColor(Color::blackColor());
        canvas->addSubview(line);
        const QImage image = snapshot(*canvas, c.scale)->qimage();
        // Every column (or row) along the line has a dark pixel, never a faint grey one.
        const bool horizontal = c.line.width() > c.line.height();
        const int along = horizontal ? c.expected.width() : c.expected.height();
        for (int i = 1; i < along - 1; ++i) {
            const QRect across = horizontal ? QRect(c.expected.left() + i, c.expected.top() - 1, 1, c.expected.height() + 2)
                                            : QRect(c.expected.left() - 1, c.expected.top() + i, c.expected.width() + 2, 1);
            ASSERT_LT(darkest(image, across), 40) << "at " << i;
        }
        // And no thicker than the pixel it needs.
        const double thickness = std::min(c.line.width(), c.line.height()) * c.scale;
        EXPECT_LE(horizontal ? inkBox(image).height() : inkBox(image).width(), std::ceil(thickness) + 1);
    }
}

TEST(DevicePixels, ThinBordersStayOneDevicePixel)
{
    auto canvas = std::make_shared<View>(Rect(0, 0, 100, 40));
    canvas->setBackgroundColor(Color::whiteColor());
    auto box = std::make_shared<View>(Rect(10, 10, 80, 20));
    box->layer().setBorderWidth(0.5);
    box->layer().setBorderColor(Color::blackColor());
    canvas->addSubview(box);
    const QImage image = snapshot(*canvas, 0.5)->qimage(); // the border is a quarter pixel
    const QRect ink = inkBox(image);
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_LT(darkest(image, QRect(ink.left(), ink.center().y(), 1, 1)), 60);
    EXPECT_LT(darkest(image, QRect(ink.center().x(), ink.top(), 1, 1)), 60);
}

TEST(DevicePixels, ThinStrokesStayOneDevicePixel)
{
    auto canvas = std::make_shared<View>(Rect(0, 0, 100, 40));
    canvas->setBackgroundColor(Color::whiteColor());
    auto line = ShapeLayer::make();
    line->setFrame(canvas->bounds());
    Path path;
    path.moveTo({0, 20.25});
    path.lineTo({100, 20.25});
    line->setPath(path);
    line->setStrokeColor(Color::blackColor());
    line->setFillColor(std::nullopt);
    line->setLineWidth(0.5);
    canvas->layer().addSublayer(line);
    const QImage image = snapshot(*canvas, 0.5)->qimage(); // a quarter-pixel line
    for (int x = 2; x < 48; ++x) ASSERT_LT(darkest(image, QRect(x, 8, 1, 4)), 100) << "at " << x;
}

TEST(DevicePixels, SpinnerKeepsItsSizeInsideALargerFrame)
{
    struct Case {
        ActivityIndicatorStyle style;
        double frame;
        double size; // the drawn spinner's diameter in points
    };
    const Case cases[] = {
        {ActivityIndicatorStyle::Medium, 50, 20},
        {ActivityIndicatorStyle::Medium, 20, 20},
        {ActivityIndicatorStyle::Medium, 12, 12}, // a smaller frame shrinks it to fit
        {ActivityIndicatorStyle::Large, 80, 37},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frame);
        auto canvas = std::make_shared<View>(Rect(0, 0, 100, 100));
        canvas->setBackgroundColor(Color::whiteColor());
        auto spinner = std::make_shared<ActivityIndicatorView>(c.style);
        spinner->setColor(Color::blackColor());
        spinner->setFrame(Rect(10, 5, c.frame, c.frame));
        spinner->startAnimating();
        canvas->addSubview(spinner);
        const QRect ink = inkBox(snapshot(*canvas, 2)->qimage());
        ASSERT_FALSE(ink.isEmpty());
        // Centred in the frame, at its own size (2 pixels a point; round caps reach a little out).
        const double centreX = 2 * (10 + c.frame / 2), centreY = 2 * (5 + c.frame / 2);
        EXPECT_NEAR(ink.center().x() + 0.5, centreX, 2);
        EXPECT_NEAR(ink.center().y() + 0.5, centreY, 2);
        EXPECT_NEAR(ink.width(), 2 * c.size, 0.2 * 2 * c.size);
        EXPECT_NEAR(ink.height(), 2 * c.size, 0.2 * 2 * c.size);
    }
}

TEST(DevicePixels, PleaseWaitAlertShowsAMediumSpinnerWithMargins)
{
    auto window = std::make_shared<Window>(Rect(0, 0, 390, 844));
    TestDriver driver(window);
    auto root = std::make_shared<ViewController>();
    setRootViewController(*window, root);
    auto alert = AlertController::make(std::nullopt, "Please wait");
    auto spinner = std::make_shared<ActivityIndicatorView>(ActivityIndicatorStyle::Medium);
    spinner->setFrame(Rect(10, 5, 50, 50));
    spinner->startAnimating();
    alert->view()->addSubview(spinner);
    root->present(alert, true);
    driver.advance(0.5);
    const auto shot = window->renderImage(2);
    std::filesystem::create_directories("screenshots");
    shot->writePNG("screenshots/please-wait-alert.png");
    // Inside the spinner's 50-point frame, only a 20-point spinner in the middle is drawn.
    const QImage image = shot->qimage();
    const Rect frame = spinner->convertRectTo(spinner->bounds(), nullptr);
    const QRect area(int(frame.x() * 2), int(frame.y() * 2), int(frame.width() * 2), int(frame.height() * 2));
    const QRgb background = image.pixel(area.left() + 1, area.top() + 1);
    QRect ink;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (std::abs(qGray(image.pixel(x, y)) - qGray(background)) > 20) ink = ink.united(QRect(x, y, 1, 1));
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_NEAR(ink.width(), 40, 8);
    EXPECT_NEAR(ink.height(), 40, 8);
    EXPECT_NEAR(ink.center().x() + 0.5, area.center().x() + 0.5, 2);
}
