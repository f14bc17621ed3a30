// An animated GIF plays as many times as its looping extension says, then rests on its last frame.
#include "Platform/UI/Image.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/TestDriver.h"
#include "Platform/UI/Window.h"

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

using namespace UI;

namespace {

// A 1 x 1 GIF of red, green and blue frames, 0.2 s each, with a NETSCAPE looping extension of
// `repeats` when given.
std::vector<unsigned char> threeFrameGif(std::optional<int> repeats)
{
    std::vector<unsigned char> b = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0xF1, 0, 0};
    const unsigned char palette[] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0};
    b.insert(b.end(), std::begin(palette), std::end(palette));
    if (repeats) {
        const unsigned char netscape[] = {0x21, 0xFF, 0x0B, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 0x03, 0x01};
        b.insert(b.end(), std::begin(netscape), std::end(netscape));
        b.push_back(static_cast<unsigned char>(*repeats & 0xFF));
        b.push_back(static_cast<unsigned char>(*repeats >> 8));
        b.push_back(0);
    }
    for (unsigned pixel = 0; pixel < 3; ++pixel) {
        const unsigned char control[] = {0x21, 0xF9, 0x04, 0x00, 20, 0, 0, 0}; // 20 hundredths
        b.insert(b.end(), std::begin(control), std::end(control));
        const unsigned char descriptor[] = {0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0x00, 0x02};
        b.insert(b.end(), std::begin(descriptor), std::end(descriptor));
        // Codes of 3 bits, first bit lowest: clear (4), the pixel, end of information (5).
        const unsigned codes = 4u | (pixel << 3) | (5u << 6);
        const unsigned char data[] = {0x02, static_cast<unsigned char>(codes & 0xFF), static_cast<unsigned char>(codes >> 8), 0x00};
        b.insert(b.end(), std::begin(data), std::end(data));
    }
    b.push_back(0x3B);
    return b;
}

} // namespace

TEST(AnimatedGif, LoopCountComesFromTheFile)
{
    struct Case {
        std::optional<int> repeats;
        int loopCount; // plays; 0 for ever
    };
    const Case cases[] = {{std::nullopt, 1}, {0, 0}, {2, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.repeats ? *c.repeats : -1);
        auto image = Image::fromData(threeFrameGif(c.repeats));
        ASSERT_NE(image, nullptr);
        ASSERT_TRUE(image->isAnimated());
        ASSERT_EQ(image->frames().size(), 3u);
        EXPECT_EQ(image->loopCount(), c.loopCount);
        EXPECT_NEAR(image->duration(), 0.6, 1e-9);
        EXPECT_EQ(image->frames()[1]->qimage().pixelColor(0, 0), QColor(0, 255, 0));
    }
}

TEST(AnimatedGif, PlaysItsLoopsThenRestsOnTheLastFrame)
{
    struct Case {
        std::optional<int> repeats;
        std::vector<std::pair<double, std::size_t>> frameAt; // seconds since shown -> frame
    };
    const Case cases[] = {
        // Three plays of 0.6 s, then the last frame for good.
        {2, {{0.1, 0}, {0.3, 1}, {0.5, 2}, {0.7, 0}, {1.5, 1}, {1.7, 2}, {1.9, 2}, {10, 2}}},
        // For ever.
        {0, {{0.1, 0}, {0.5, 2}, {1.7, 2}, {1.9, 0}, {10.1, 2}}},
        // No extension: once.
        {std::nullopt, {{0.1, 0}, {0.3, 1}, {0.5, 2}, {0.7, 2}, {3, 2}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.repeats ? *c.repeats : -1);
        auto window = std::make_shared<Window>(Rect(0, 0, 100, 100));
        TestDriver driver(window);
        auto view = std::make_shared<ImageView>(Rect(0, 0, 50, 50));
        view->setImage(Image::fromData(threeFrameGif(c.repeats)));
        window->addSubview(view);
        double now = 0;
        for (const auto& [at, frame] : c.frameAt) {
            driver.advance(at - now, 0.05);
            now = at;
            EXPECT_EQ(view->currentFrameIndex(), frame) << "at " << at;
        }
    }
}
