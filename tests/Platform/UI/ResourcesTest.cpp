// Colours, images and text.
#include "TestSupport.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/UI/AttributedString.h"
#include "Platform/UI/Color.h"
#include "Platform/UI/Font.h"
#include "Platform/UI/Image.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/TestDriver.h"
#include "Platform/UI/Window.h"

#include <QColor>
#include <QFontInfo>
#include <QImage>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace UI;
namespace fs = std::filesystem;

namespace {

// A resources folder of the test's own, restored afterwards.
struct TemporaryResources {
    // Folder the test writes resources into, placed under the test root and emptied on
    // construction.
    fs::path dir;
    // The main bundle's resource path before the override; as a default member initialiser it is
    // captured ahead of the constructor body, and the destructor puts it back.
    std::string saved = Foundation::Bundle::main().resourcePath();
    explicit TemporaryResources(const std::string& name)
    {
        dir = fs::path(TestSupport::temporaryRoot()) / ("resources-" + name);
        fs::remove_all(dir);
        fs::create_directories(dir);
        Foundation::Bundle::main().setResourcePathForTesting(dir.string());
        // Clears the image cache so an image of the same name from another folder is not returned
        // from memory; the destructor clears it again for the same reason.
        Image::clearCache();
    }
    ~TemporaryResources()
    {
        Foundation::Bundle::main().setResourcePathForTesting(saved);
        Image::clearCache();
    }
    // Saves a w by h image of one colour in the given format; ASSERT_TRUE inside this void helper
    // returns only from the helper, though the failure is still recorded.
    void writeImage(const std::string& name, int w, int h, QColor color, const char* format)
    {
        QImage img(w, h, QImage::Format_ARGB32);
        img.fill(color);
        ASSERT_TRUE(img.save(QString::fromStdString((dir / name).string()), format));
    }
    // Writes the text as given, for catalogues and for files meant not to decode as images.
    void writeText(const std::string& name, const std::string& text) { std::ofstream(dir / name) << text; }
};

} // namespace

TEST(Colors, HexTextGivesComponentsOrNothing)
{
    struct Case {
        std::string text;
        std::optional<std::array<int, 4>> rgba;
    };
    // "#FF8800" gives 0xFF, 0x88, 0x00 = 255, 136, 0 with full alpha; surrounding spaces and a
    // newline and a missing hash are accepted; eight digits carry alpha last (0x80 = 128); four
    // digits or a non-hex digit give nothing.
    for (const auto& c : std::vector<Case>{{"#FF8800", std::array{255, 136, 0, 255}},
                                           {" ff8800\n", std::array{255, 136, 0, 255}},
                                           {"#11223380", std::array{0x11, 0x22, 0x33, 0x80}},
                                           {"#FF88", std::nullopt},
                                           {"#GG8800", std::nullopt},
                                           {"", std::nullopt}}) {
        auto color = Color::fromHex(c.text);
        ASSERT_EQ(color.has_value(), c.rgba.has_value()) << c.text;
        if (!color) continue;
        QColor q = color->toQColor();
        EXPECT_EQ((std::array{q.red(), q.green(), q.blue(), q.alpha()}), *c.rgba) << c.text;
    }
    // The hex string comes back upper-case with a leading hash, so the round trip gives the same
    // text.
    EXPECT_EQ(Color::fromHex("#FF8800")->hexString(), "#FF8800");
}

TEST(Colors, HueSaturationBrightnessReadAndBuild)
{
    Color c = Color::hsb(0.5, 0.25, 0.8, 0.9);
    auto hsb = c.hsba();
    EXPECT_NEAR(hsb.hue, 0.5, 1e-9);
    EXPECT_NEAR(hsb.saturation, 0.25, 1e-9);
    EXPECT_NEAR(hsb.brightness, 0.8, 1e-9);
    EXPECT_NEAR(hsb.alpha, 0.9, 1e-9);
    // Brightness is the largest component, 241/255 ≈ 0.945; 94% of that is about 0.888, which
    // rebuilding from hue, saturation and brightness must keep.
    auto light = Color(236 / 255.0, 240 / 255.0, 241 / 255.0).hsba();
    Color darker = Color::hsb(light.hue, light.saturation, light.brightness * 0.94, light.alpha);
    EXPECT_NEAR(darker.hsba().brightness, 0.888, 1e-3);
    // Hue is a fraction of the full circle: red at 0 and blue at two thirds, 240 of 360 degrees.
    EXPECT_NEAR(Color::redColor().hsba().hue, 0, 1e-12);
    EXPECT_NEAR(Color::blueColor().hsba().hue, 2.0 / 3, 1e-12);
}

TEST(Colors, DynamicColoursResolveAgainstTheAppearance)
{
    // First argument is the light shade, second the dark; red() follows whichever appearance is
    // current when it is read.
    Color c = Color::dynamic(Color::whiteColor(), Color::blackColor());
    Color::setCurrentAppearance(Appearance::Dark);
    EXPECT_EQ(c.red(), 0);
    Color::setCurrentAppearance(Appearance::Light);
    EXPECT_EQ(c.red(), 1);
    // resolved() picks the shade for the given appearance regardless of the current one.
    EXPECT_EQ(c.resolved(Appearance::Dark), Color::blackColor());
}

TEST(Colors, CatalogueReadsLightAndDarkAndRejectsBadFiles)
{
    TemporaryResources res("colors");
    res.writeText("Colors.json", R"({"Accent": {"light": "#FF0000", "dark": "#00FF00"}, "Ink": "#101010"})");
    ColorCatalog catalog;
    ASSERT_TRUE(catalog.load((res.dir / "Colors.json").string()));
    auto accent = catalog.color("Accent");
    ASSERT_TRUE(accent);
    EXPECT_EQ(accent->resolved(Appearance::Light), Color::redColor());
    EXPECT_EQ(accent->resolved(Appearance::Dark), Color::greenColor());
    EXPECT_NEAR(catalog.color("Ink")->red(), 16 / 255.0, 1e-9);
    EXPECT_FALSE(catalog.color("Missing"));
    // A colour name in place of hex makes the load fail, and Accent from the earlier file is then
    // gone too.
    res.writeText("Bad.json", R"({"Accent": "red"})");
    EXPECT_FALSE(catalog.load((res.dir / "Bad.json").string()));
    EXPECT_FALSE(catalog.color("Accent"));
    EXPECT_FALSE(catalog.load((res.dir / "Nope.json").string()));
}

TEST(Colors, TheAppCatalogueHoldsTheLevelSliderColours)
{
    // Each name must come back from the app's catalogue as the same hex value with a hash.
    for (const char* name : {"0C0C0F", "27DAFB", "54FF94"}) {
        auto c = Color::named(name);
        ASSERT_TRUE(c) << name;
        EXPECT_EQ(c->hexString(), std::string("#") + name);
    }
}

TEST(Images, NamedImagesPreferTheScreenScaleAndReportPointsAndPixels)
{
    TemporaryResources res("images");
    // Three scales of one icon at 10, 20 and 30 pixels; with scale 3 chosen, the 30 by 30 image
    // reports 10 by 10 points.
    res.writeImage("icon.png", 10, 10, Qt::red, "PNG");
    res.writeImage("icon@2x.png", 20, 20, Qt::green, "PNG");
    res.writeImage("icon@3x.png", 30, 30, Qt::blue, "PNG");
    res.writeImage("photo.jpg", 16, 8, Qt::white, "JPEG");
    res.writeImage("flat.png", 12, 6, Qt::white, "PNG");
    auto icon = Image::named("icon");
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->scale(), 3);
    EXPECT_EQ(icon->size(), (Size{10, 10}));
    EXPECT_EQ(icon->pixelSize(), (Size{30, 30}));
    // A second lookup returns the same shared pointer, so images are cached by name until
    // clearCache.
    EXPECT_EQ(Image::named("icon"), icon); // cached
    // The JPEG is found by its bare name too, and with no scale suffix its points equal its
    // pixels.
    auto photo = Image::named("photo");
    ASSERT_TRUE(photo);
    EXPECT_EQ(photo->size(), (Size{16, 8}));
    ASSERT_TRUE(Image::named("flat.png"));
    EXPECT_EQ(Image::named("flat.png")->scale(), 1);
}

TEST(Images, MissingOrBrokenImagesGiveNothing)
{
    TemporaryResources res("broken");
    // Text under a .png name fails to decode, so named() yields null rather than an empty image.
    res.writeText("broken.png", "not an image");
    EXPECT_EQ(Image::named("missing"), nullptr);
    EXPECT_EQ(Image::named(""), nullptr);
    EXPECT_EQ(Image::named("broken"), nullptr);
    EXPECT_EQ(Image::fromFile("/nonexistent/file.png"), nullptr);
    EXPECT_EQ(Image::fromData({1, 2, 3}), nullptr);
}

TEST(Images, GifPlaysAsALoopingFrameSequenceOnTheClock)
{
    // The GIF is made by an external encoder, so the test is skipped where that tool is absent.
    if (std::system("command -v ffmpeg > /dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg is not installed";
    TemporaryResources res("gif");
    // Three frames at 10 frames per second.
    std::string cmd = "ffmpeg -loglevel error -y -f lavfi -i testsrc=size=16x16:rate=10 -frames:v 3 '" +
                      (res.dir / "Loader.gif").string() + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    auto gif = Image::named("Loader.gif");
    ASSERT_TRUE(gif);
    ASSERT_EQ(gif->frames().size(), 3u);
    // 10 frames per second gives 0.1 s a frame, so three frames last 0.3 s.
    EXPECT_NEAR(gif->duration(), 0.3, 1e-9);

    auto window = std::make_shared<Window>(Rect(0, 0, 100, 100));
    auto view = std::make_shared<ImageView>(gif);
    window->addSubview(view);
    TestDriver driver(window);
    EXPECT_EQ(view->currentFrameIndex(), 0u);
    // At 0.15 s the view shows the second frame, which runs from 0.1 to 0.2.
    driver.advance(0.15);
    EXPECT_EQ(view->currentFrameIndex(), 1u);
    EXPECT_EQ(view->displayedImage(), gif->frames()[1]);
    // At 0.35 s the loop has wrapped: 0.35 − 0.3 = 0.05 falls in frame 0.
    driver.advance(0.2);
    EXPECT_EQ(view->currentFrameIndex(), 0u); // looped
    view->removeFromSuperview();
    // Were it still playing, 0.85 s would land 0.25 into the loop, frame 2; staying at 0 shows it
    // stopped.
    driver.advance(0.5);
    EXPECT_EQ(view->currentFrameIndex(), 0u); // stops outside a window
}

TEST(Images, ExplicitAnimationImagesRepeatAsAsked)
{
    auto view = std::make_shared<ImageView>(Rect(0, 0, 10, 10));
    // Two frames over one second give 0.5 s each, so at 0.6 s the second shows; two repeats finish
    // at 2 s, before the 2.1 s reached.
    view->setAnimationImages({Image::filled({1, 1}, Color::redColor()), Image::filled({1, 1}, Color::blueColor())});
    view->setAnimationDuration(1);
    view->setAnimationRepeatCount(2);
    view->startAnimating();
    TestDriver driver(view);
    driver.advance(0.6);
    EXPECT_EQ(view->currentFrameIndex(), 1u);
    EXPECT_TRUE(view->isAnimating());
    driver.advance(1.5);
    EXPECT_FALSE(view->isAnimating());
}

TEST(Text, SystemFontIsDejaVuSans)
{
    // QFontInfo reports the family the request actually resolved to, not the one asked for.
    QFontInfo info(Font::systemFont(17).qfont());
    EXPECT_EQ(info.family().toStdString(), "DejaVu Sans");
}

TEST(Text, AttributedStringAttributesOverRanges)
{
    // é counts as one unit, giving a length of 11.
    AttributedString s("héllo world");
    EXPECT_EQ(s.length(), 11u);
    // Red covers 0–4 and kern 3–7, so the runs are 0–2 red, 3–4 red with kern, 5–7 kern, 8–10
    // plain: four in all.
    s.addAttributes(TextAttributes().withForegroundColor(Color::redColor()), {0, 5});
    s.addAttributes(TextAttributes().withKern(2.0), {3, 5});
    TextRange range;
    // Index 4 lies in the red-and-kern run, reported through range as starting at 3 with length 2.
    auto a = s.attributesAt(4, &range);
    EXPECT_EQ(a.foregroundColor, Color::redColor());
    EXPECT_EQ(a.kern, 2.0);
    EXPECT_EQ(range, (TextRange{3, 2}));
    EXPECT_FALSE(s.attributesAt(9).foregroundColor);
    EXPECT_EQ(s.attributesAt(9).kern, std::nullopt);
    EXPECT_EQ(s.attributesAt(7).kern, 2.0);
    s.addAttributes(TextAttributes().withFont(Font::systemFont(30)), {20, 4}); // out of range: ignored
    EXPECT_EQ(s.runs().size(), 4u);
    EXPECT_TRUE(AttributedString().attributesAt(0).empty());
}

TEST(Text, LabelMeasuresItsTextForLayout)
{
    Label label;
    label.setFont(Font::systemFont(17));
    EXPECT_EQ(label.intrinsicContentSize(), (Size{0, 0}));
    label.setText("Boost");
    Size one = label.intrinsicContentSize();
    EXPECT_GT(one.width, 30);
    EXPECT_GT(one.height, 15);
    label.setText("Boost Boost");
    EXPECT_GT(label.intrinsicContentSize().width, one.width * 1.8);
    // Kern widens it.
    AttributedString kerned("Boost Boost", TextAttributes().withKern(3.0));
    double plain = label.intrinsicContentSize().width;
    label.setAttributedText(kerned);
    // A kern of 3 after each of 11 characters adds about 33 points, within 3.5.
    EXPECT_NEAR(label.intrinsicContentSize().width, plain + 3 * 11, 3.5);
    EXPECT_EQ(label.text(), "Boost Boost");
    // Several lines wrap to the width.
    label.setText("one two three four five six seven eight nine ten");
    label.setNumberOfLines(0);
    // With 0 lines the text wraps to stay within 80 points and grows taller than three single
    // lines.
    Size wrapped = label.sizeThatFits({80, 1000});
    EXPECT_LE(wrapped.width, 80);
    EXPECT_GT(wrapped.height, one.height * 3);
    label.setNumberOfLines(2);
    // Limited to two lines, the height is about two single-line heights.
    EXPECT_NEAR(label.sizeThatFits({80, 1000}).height, one.height * 2, 2);
}
