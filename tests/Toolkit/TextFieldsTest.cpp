// The padded text field, the placeholder text view and the text-field placeholder colour.
#include "Toolkit/Extensions.h"
#include "Toolkit/PaddedTextField.h"
#include "Toolkit/PlaceholderTextView.h"

#include "Platform/Foundation/MainLoop.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/UI/GraphicsContext.h"
#include "Platform/UI/Image.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/Snapshot.h"
#include "Platform/UI/TestDriver.h"
#include "Platform/UI/Window.h"

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

namespace {

// Renders at scale 1, so one image pixel is one point; the column offsets and pixel counts below
// rely on that.
QImage render(UI::View& view) { return UI::snapshot(view, 1)->qimage(); }

// The leftmost column with a dark pixel, or -1.
int firstDarkColumn(const QImage& image)
{
    // Walks column by column, top to bottom within each column, so the first hit is the leftmost
    // dark column. A pixel counts when its HSV value (0–255) is under 128, so the white background
    // never does.
    for (int x = 0; x < image.width(); ++x) {
        for (int y = 0; y < image.height(); ++y) {
            if (image.pixelColor(x, y).value() < 128) return x;
        }
    }
    // No dark pixel anywhere gives -1; callers assert a non-negative start before subtracting two
    // results.
    return -1;
}

// Uses a looser threshold than firstDarkColumn (value under 200), so pale edge pixels of glyphs
// are counted too. With a white background and white typed text, the count is what the placeholder
// alone draws.
int darkPixels(const QImage& image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) n += image.pixelColor(x, y).value() < 200 ? 1 : 0;
    }
    return n;
}

// White background and black text make rendered glyphs the only dark pixels. The default 200 x 40
// matches the bounds used in the rect test.
std::shared_ptr<PaddedTextField> field(double width = 200, double height = 40)
{
    auto f = std::make_shared<PaddedTextField>(UI::Rect(0, 0, width, height));
    f->setBackgroundColor(UI::Color::whiteColor());
    f->setTextColor(UI::Color::blackColor());
    return f;
}

} // namespace

// ---- PaddedTextField ----

TEST(PaddedTextField, TextKeepsClearOfTheImageAndThePadding)
{
    // Passed to all three rect methods; it is the same size as each field's frame.
    const UI::Rect bounds(0, 0, 200, 40);
    struct Case {
        const char* what;
        bool image;
        double paddingWidth, paddingHeight;
        UI::Rect text;
    };
    // Worked example for the first case: image 20 + padding 10 gives x 30, and the width is 200 −
    // 30 − 10 = 140, so the padding is kept on the right as well. Padding height 6 gives y 6 and
    // height 40 − 2·6 = 28.
    const Case cases[] = {
        {"20-point image and padding 10", true, 10, 0, {30, 0, 140, 40}},
        {"padding alone", false, 10, 0, {10, 0, 180, 40}},
        {"vertical padding", false, 10, 6, {10, 6, 180, 28}},
        {"nothing", false, 0, 0, {0, 0, 200, 40}},
    };
    // A fresh field per case keeps one case's image or padding out of the next.
    for (const auto& c : cases) {
        auto f = field();
        // Only the first case gets an image, and it is set before the paddings.
        if (c.image) f->setPaddingImage(UI::Image::filled({20, 20}, UI::Color::redColor()));
        f->setPaddingWidth(c.paddingWidth);
        f->setPaddingHeight(c.paddingHeight);
        // All three rects must agree in every case, so text does not shift between display,
        // editing and placeholder.
        EXPECT_EQ(f->textRect(bounds), c.text) << c.what;
        EXPECT_EQ(f->editingRect(bounds), c.text) << c.what;
        EXPECT_EQ(f->placeholderRect(bounds), c.text) << c.what;
    }
}

TEST(PaddedTextField, TheImageSitsInALeftViewShownAlways)
{
    auto f = field();
    auto image = UI::Image::filled({20, 20}, UI::Color::redColor());
    f->setPaddingImage(image);
    f->setPaddingWidth(10);
    // Padding height 40 with a 20-point image checks that the left view takes its height from the
    // padding, not from the image.
    f->setPaddingHeight(40);
    auto left = f->leftView();
    ASSERT_TRUE(left);
    EXPECT_EQ(f->leftViewMode(), UI::TextFieldViewMode::Always);
    // Width is image plus padding width (20 + 10 = 30); height is the padding height.
    EXPECT_EQ(left->frame(), UI::Rect(0, 0, 30, 40));
    ASSERT_EQ(left->subviews().size(), 1u);
    auto* imageView = dynamic_cast<UI::ImageView*>(left->subviews()[0].get());
    ASSERT_NE(imageView, nullptr);
    EXPECT_EQ(imageView->image(), image);
    // The image view keeps the image's own 20 x 20 size and is centred inside the taller left
    // view.
    EXPECT_EQ(imageView->frame(), UI::Rect(0, 0, 20, 20));
    EXPECT_EQ(imageView->contentMode(), UI::ContentMode::Center);

    // Each change builds a new one.
    f->setPaddingWidth(12);
    // Compared by pointer: a changed padding width installs a new left view object, so a held
    // reference to the old one goes stale.
    EXPECT_NE(f->leftView(), left);
    // 20-point image plus the new padding of 12.
    EXPECT_EQ(f->leftView()->frame().width(), 32);

    // Back to no image: no left view and no room kept for one.
    f->setPaddingImage(nullptr);
    EXPECT_EQ(f->leftView(), nullptr);
    EXPECT_EQ(f->leftViewMode(), UI::TextFieldViewMode::Never);
    // With no image, the text starts at the padding width alone, 12 rather than 32.
    EXPECT_EQ(f->textRect(f->bounds()).x(), 12);
}

TEST(PaddedTextField, DrawsItsTextInsideThePaddedRectangle)
{
    auto plain = field();
    plain->setText("WWW");
    auto padded = field();
    // A white image on a white field adds no dark pixels, so the first dark column is still the
    // first glyph.
    padded->setPaddingImage(UI::Image::filled({20, 20}, UI::Color::whiteColor()));
    padded->setPaddingWidth(10);
    padded->setText("WWW");
    // Layout runs before rendering so the left view and the text position are settled in both
    // fields.
    plain->layoutIfNeeded();
    padded->layoutIfNeeded();
    const int plainStart = firstDarkColumn(render(*plain));
    const int paddedStart = firstDarkColumn(render(*padded));
    ASSERT_GE(plainStart, 0);
    // The two fields differ only in image and padding, so the shift must be 20 + 10 = 30 columns.
    EXPECT_EQ(paddedStart - plainStart, 30) << "the text moved by image and padding";
}

TEST(PaddedTextField, PlaceholderColourNeedsAPlaceholderText)
{
    auto f = field();
    // Before any placeholder text exists, the colour is stored but no attributed placeholder is
    // built.
    f->setPlaceholderColor(UI::Color::redColor());
    EXPECT_EQ(f->placeholderColor(), UI::Color::redColor());
    EXPECT_FALSE(f->attributedPlaceholder().has_value()) << "nothing to colour yet";

    f->setPlaceholder("Search songs");
    // Set again once there is text; the expected string carries only a foreground colour
    // attribute.
    f->setPlaceholderColor(UI::Color::redColor());
    ASSERT_TRUE(f->attributedPlaceholder().has_value());
    EXPECT_EQ(*f->attributedPlaceholder(),
              UI::AttributedString("Search songs", UI::TextAttributes().withForegroundColor(UI::Color::redColor())));

    // Clearing the colour forgets it, but the attributed placeholder already built keeps its red.
    f->setPlaceholderColor(std::nullopt);
    EXPECT_FALSE(f->placeholderColor().has_value());
    EXPECT_EQ(f->attributedPlaceholder()->attributesAt(0).foregroundColor, UI::Color::redColor()) << "left as it was";
}

// ---- placeHolderColor on any text field ----

TEST(TextFieldPlaceHolderColor, ColoursThePlaceholderTextOrTheEmptyText)
{
    // A plain UI::TextField, showing that the free function needs no PaddedTextField.
    UI::TextField f(UI::Rect(0, 0, 200, 40));
    f.setPlaceholder("Name");
    setPlaceHolderColor(f, UI::Color::blueColor());
    EXPECT_EQ(*f.attributedPlaceholder(),
              UI::AttributedString("Name", UI::TextAttributes().withForegroundColor(UI::Color::blueColor())));

    UI::TextField empty(UI::Rect(0, 0, 200, 40));
    // Even with no placeholder text, an attributed placeholder is set; it is empty.
    setPlaceHolderColor(empty, UI::Color::blueColor());
    ASSERT_TRUE(empty.attributedPlaceholder().has_value());
    EXPECT_TRUE(empty.attributedPlaceholder()->empty());

    // nullopt leaves the earlier colouring in place, as PaddedTextField does.
    setPlaceHolderColor(f, std::nullopt);
    EXPECT_EQ(f.attributedPlaceholder()->attributesAt(0).foregroundColor, UI::Color::blueColor());
}

// ---- PlaceholderTextView ----

namespace {

std::shared_ptr<PlaceholderTextView> textView()
{
    auto v = std::make_shared<PlaceholderTextView>(UI::Rect(0, 0, 240, 120));
    v->setBackgroundColor(UI::Color::whiteColor());
    // The inset is fixed here because the drawing test expects the placeholder at (10, 8) with
    // this inset.
    v->setTextContainerInset({8, 5, 8, 5});
    v->setPlaceholder("Write a note");
    // Black overrides the light-grey default, so the placeholder counts as dark in darkPixels.
    v->setPlaceholderColor(UI::Color::blackColor());
    return v;
}

} // namespace

TEST(PlaceholderTextView, DrawsThePlaceholderTenPointsInAndEightDown)
{
    auto v = textView();
    // A default-constructed view shows the default placeholder colour.
    EXPECT_EQ(PlaceholderTextView().placeholderColor(), UI::Color::lightGrayColor());
    QImage drawn = render(*v);

    // The same text drawn by hand at (10, 8) in the fallback font.
    auto expected = UI::drawImage({240, 120}, true, 1, [](UI::GraphicsContext& ctx) {
        ctx.setFillColor(UI::Color::whiteColor());
        ctx.fill(UI::Rect(0, 0, 240, 120));
        UI::AttributedString text("Write a note", UI::TextAttributes()
                                                      .withForegroundColor(UI::Color::blackColor())
                                                      .withFont(UI::Font::systemFont(12)));
        ctx.drawText(text, UI::Rect(10, 8, 230, 104));
    });
    // Proves something was drawn, so the exact comparison cannot pass on two blank images.
    ASSERT_GT(darkPixels(drawn), 30);
    // Both images are converted to one pixel format so only pixel content is compared; equality
    // pins position, font and colour together.
    EXPECT_EQ(drawn.convertToFormat(QImage::Format_ARGB32), expected->qimage().convertToFormat(QImage::Format_ARGB32));

    // The view's own font when it has one.
    v->setFont(UI::Font::systemFont(20));
    auto larger = UI::drawImage({240, 120}, true, 1, [](UI::GraphicsContext& ctx) {
        ctx.setFillColor(UI::Color::whiteColor());
        ctx.fill(UI::Rect(0, 0, 240, 120));
        UI::AttributedString text("Write a note", UI::TextAttributes()
                                                      .withForegroundColor(UI::Color::blackColor())
                                                      .withFont(UI::Font::systemFont(20)));
        ctx.drawText(text, UI::Rect(10, 8, 230, 104));
    });
    EXPECT_EQ(render(*v).convertToFormat(QImage::Format_ARGB32), larger->qimage().convertToFormat(QImage::Format_ARGB32));
}

TEST(PlaceholderTextView, HidesThePlaceholderWhileThereIsText)
{
    auto window = std::make_shared<UI::Window>(UI::Rect(0, 0, 390, 844));
    // The driver sends typed keys and deletions to the window's first responder.
    UI::TestDriver driver(window);
    auto v = textView();
    // White typed text leaves only placeholder pixels dark, so a count of zero means the
    // placeholder is hidden.
    v->setTextColor(UI::Color::whiteColor()); // typed text invisible: only the placeholder is dark
    // Added to the driver's window before it becomes first responder and receives keys.
    window->addSubview(v);
    const int withPlaceholder = darkPixels(render(*v));
    ASSERT_GT(withPlaceholder, 30);

    ASSERT_TRUE(v->becomeFirstResponder());
    driver.typeText("a");
    EXPECT_EQ(v->text(), "a");
    v->resignFirstResponder();
    // One typed character is enough to hide the placeholder completely.
    EXPECT_EQ(darkPixels(render(*v)), 0) << "hidden as soon as a character is typed";

    v->becomeFirstResponder();
    driver.deleteBackward();
    v->resignFirstResponder();
    EXPECT_EQ(v->text(), "");
    // After deleting back to empty, the count equals the first one, so the same placeholder is
    // redrawn.
    EXPECT_EQ(darkPixels(render(*v)), withPlaceholder) << "back when the text is deleted";

    // Text set from code hides the placeholder too, not only typing.
    v->setText("from code");
    EXPECT_EQ(darkPixels(render(*v)), 0);
}

TEST(PlaceholderTextView, RedrawsOnItsOwnTextChangesOnly)
{
    // There is no test driver here; the window is made key and visible so repaints are recorded in
    // pendingDirtyRect.
    auto window = std::make_shared<UI::Window>(UI::Rect(0, 0, 390, 844));
    auto v = textView();
    v->setFrame({0, 400, 240, 120});
    window->addSubview(v);
    window->makeKeyAndVisible();
    auto& center = Foundation::NotificationCenter::defaultCenter();
    // A frame goes by: nothing waits to be repainted.
    auto frame = [] { Foundation::MainLoop::instance().advance(0.05); };
    frame();
    // Starts from a clean window, so any dirty area after a post comes from that post.
    ASSERT_TRUE(window->pendingDirtyRect().isEmpty());

    UI::TextView other;
    // The notification's object is another text view, so this view must not be marked dirty.
    center.post(UI::TextView::textDidChangeNotification, {}, {}, &other);
    EXPECT_FALSE(window->pendingDirtyRect().intersects(v->frame())) << "another view's change";

    // The same notification with this view as the object marks the view's frame dirty at once.
    center.post(UI::TextView::textDidChangeNotification, {}, {}, v.get());
    EXPECT_TRUE(window->pendingDirtyRect().intersects(v->frame()));

    // Settings redraw too.
    frame();
    ASSERT_TRUE(window->pendingDirtyRect().isEmpty());
    // Changing the placeholder also marks the view dirty.
    v->setPlaceholder("Other");
    EXPECT_TRUE(window->pendingDirtyRect().intersects(v->frame()));

    // Gone views are no longer told.
    const void* sender = v.get();
    v->removeFromSuperview();
    v.reset();
    // The post reaches no destroyed view; the test passes if nothing crashes.
    center.post(UI::TextView::textDidChangeNotification, {}, {}, sender);
}
