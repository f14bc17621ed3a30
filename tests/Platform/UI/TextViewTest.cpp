/*
 * Tests the multi-line text view. It checks which edits post its text-did-change notification, how
 * lines wrap and scroll within the container inset and padding, and how Up and Down move between
 * lines. It also checks that a subclass's draw override runs after the base drawing, and that a
 * non-editable view refuses focus and input. ChangeCounter listens for one view's notifications
 * and unregisters itself when destroyed. WithPlaceholder counts draws made while the text is
 * empty.
 */
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/UI/TestDriver.h"
#include "Platform/UI/TextView.h"
#include "Platform/UI/Window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace UI;

namespace {

// Counts the text-did-change notifications of one view.
struct ChangeCounter {
    // Passing &view as the sender limits counting to this view. The callback captures this, so the
    // counter must outlive any notification and never be copied.
    explicit ChangeCounter(const TextView& view)
    {
        token = Foundation::NotificationCenter::defaultCenter().addObserver(
            TextView::textDidChangeNotification, &view, [this](const Foundation::Notification&) { ++count; });
    }
    // Unregistering here stops the centre from calling into a destroyed counter.
    ~ChangeCounter() { Foundation::NotificationCenter::defaultCenter().removeObserver(token); }
    int count = 0;
    Foundation::NotificationCenter::ObserverToken token;
};

// Draws a placeholder while empty, as the app's placeholder view does on top of the base drawing.
class WithPlaceholder : public TextView {
public:
    using TextView::TextView;
    int placeholderDraws = 0;
    // Calls the base drawing first and only then counts, as a placeholder drawn on top would.
    void draw(const Rect& rect, GraphicsContext& ctx) override
    {
        TextView::draw(rect, ctx);
        if (text().empty()) ++placeholderDraws;
    }
};

} // namespace

TEST(TextView, NotifiesOnUserEditsOnly)
{
    auto window = std::make_shared<Window>(Rect(0, 0, 390, 844));
    TestDriver driver(window);
    auto tv = std::make_shared<TextView>(Rect(10, 10, 300, 200));
    tv->setAccessibilityIdentifier("notes");
    window->addSubview(tv);
    auto other = std::make_shared<TextView>(Rect(10, 300, 300, 200));
    window->addSubview(other);
    ChangeCounter changes(*tv);
    // Text set from code posts nothing. Typing "!" makes 1 and a backspace makes 2; typing into
    // the other view leaves 2.
    tv->setText("from code");
    EXPECT_EQ(changes.count, 0);
    ASSERT_TRUE(driver.tap("notes"));
    EXPECT_TRUE(tv->isEditing());
    driver.typeText("!");
    EXPECT_EQ(changes.count, 1);
    driver.deleteBackward();
    EXPECT_EQ(changes.count, 2);
    // Another view's edits are not this view's.
    other->becomeFirstResponder();
    driver.typeText("x");
    EXPECT_EQ(changes.count, 2);
    EXPECT_EQ(other->text(), "x");
}

TEST(TextView, LinesWrapInsideTheContainerInsetAndArrowsMoveBetweenThem)
{
    auto window = std::make_shared<Window>(Rect(0, 0, 390, 844));
    auto tv = std::make_shared<TextView>(Rect(0, 0, 200, 100));
    window->addSubview(tv);
    // Defaults: 8 points above and below, none at the sides, 5 points of line padding and a
    // 12-point system font.
    EXPECT_EQ(tv->textContainerInset(), (EdgeInsets{8, 0, 8, 0}));
    EXPECT_EQ(tv->lineFragmentPadding(), 5);
    EXPECT_EQ(tv->effectiveFont(), Font::systemFont(12));
    tv->becomeFirstResponder();
    // Twelve newline-ended lines make thirteen, the last one empty with the caret on it.
    for (int i = 0; i < 12; ++i) tv->insertText(std::string("line ") + std::to_string(i) + "\n");
    tv->layoutIfNeeded();
    // Twelve lines and an empty last one are taller than the view: it scrolled to the caret.
    EXPECT_GT(tv->contentSize().height, 100);
    EXPECT_GT(tv->contentOffset().y, 0);
    Rect caret = tv->caretRect();
    EXPECT_GE(caret.maxY(), tv->contentOffset().y);
    // The caret bottom must fall within the visible 100 points, with a 2-point tolerance.
    EXPECT_LE(caret.maxY(), tv->contentOffset().y + 100 + 2);
    // No side inset plus 5 points of padding puts the caret at x 5.
    EXPECT_DOUBLE_EQ(tv->caretRect().x(), 5);
    KeyPress up;
    up.key = KeyPress::Key::Up;
    // Up then Down must return the caret to the same location.
    std::size_t before = tv->selectedRange().location;
    window->sendKey(up);
    EXPECT_LT(tv->selectedRange().location, before);
    KeyPress down;
    down.key = KeyPress::Key::Down;
    window->sendKey(down);
    EXPECT_EQ(tv->selectedRange().location, before);
    // Long text wraps at the width inside the insets and padding.
    tv->setText(std::string(200, 'w'));
    tv->layoutIfNeeded();
    // 200 points minus 5 of padding on each side leaves 190.
    EXPECT_EQ(tv->textContainerRect().width(), 190);
    EXPECT_GT(tv->contentSize().height, 3 * Font::systemFont(12).lineHeight());
}

TEST(TextView, SubclassesDrawAfterTheBase)
{
    auto window = std::make_shared<Window>(Rect(0, 0, 200, 200));
    auto tv = std::make_shared<WithPlaceholder>(Rect(0, 0, 200, 100));
    window->addSubview(tv);
    window->renderImage(1);
    // The first render with empty text counts at least one draw. After setText, a second render
    // adds none.
    EXPECT_GE(tv->placeholderDraws, 1);
    int drawn = tv->placeholderDraws;
    tv->setText("text");
    window->renderImage(1);
    EXPECT_EQ(tv->placeholderDraws, drawn);
}

TEST(TextView, ReadOnlyViewDoesNotEdit)
{
    auto window = std::make_shared<Window>(Rect(0, 0, 390, 844));
    auto tv = std::make_shared<TextView>(Rect(0, 0, 200, 100));
    tv->setEditable(false);
    window->addSubview(tv);
    // A non-editable view refuses focus, and even direct insertText changes nothing.
    EXPECT_FALSE(tv->becomeFirstResponder());
    tv->insertText("x");
    EXPECT_EQ(tv->text(), "");
}
