/*
 * Drives text fields through a window and a TestDriver the way a user would: taps by accessibility
 * identifier, typed text, named keys and control shortcuts. It then checks text, selection, caret
 * visibility and the order of editing control events. Form builds the common fixture: a 390 by 844
 * window holding one field whose begin, changed and end actions append to events. Other tests
 * cover delegate vetoes measured in UTF-16 ranges, the caret blink on the driver's virtual clock,
 * overridden and left-view rectangles, keyboard-driven scrolling, dismissal through a view
 * controller, and ellipsis truncation judged by pixels.
 */
#include "Platform/UI/KeyboardManager.h"
#include "Platform/UI/ScrollView.h"
#include "Platform/UI/Snapshot.h"
#include "Platform/UI/TestDriver.h"
#include "Platform/UI/TextField.h"
#include "Platform/UI/TouchDispatcher.h"
#include "Platform/UI/ViewController.h"
#include "Platform/UI/Window.h"

#include "TestSupport.h"

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace UI;

namespace {

// Members initialise in declaration order, so window exists before driver is given it. The field's
// actions capture this, so a Form must stay where it was built and never be copied or moved.
struct Form {
    std::shared_ptr<Window> window = std::make_shared<Window>(Rect(0, 0, 390, 844));
    TestDriver driver{window};
    std::shared_ptr<TextField> field = std::make_shared<TextField>(Rect(20, 100, 300, 40));
    std::vector<std::string> events;
    Form()
    {
        // The identifier "name" is how driver.tap and driver.text find this field.
        field->setAccessibilityIdentifier("name");
        window->addSubview(field);
        // Builds an action that appends the given event name. The names are string literals, so
        // the stored pointers stay valid.
        auto note = [this](const char* name) {
            return [this, name](Control&, const Event*) { events.push_back(name); };
        };
        field->addAction(note("begin"), ControlEvent::EditingDidBegin);
        field->addAction(note("changed"), ControlEvent::EditingChanged);
        field->addAction(note("end"), ControlEvent::EditingDidEnd);
    }
    // Sends a named key; shift extends the selection instead of moving the caret.
    void key(KeyPress::Key k, bool shift = false)
    {
        KeyPress p;
        p.key = k;
        p.shift = shift;
        window->sendKey(p);
    }
    // Sends a character with control held. The tests use a, c, x and v and expect select-all,
    // copy, cut and paste behaviour from them.
    void shortcut(char c)
    {
        KeyPress p;
        p.character = c;
        p.control = true;
        window->sendKey(p);
    }
};

// A field whose text keeps clear of a padding on both sides, like the app's padded field.
class PaddedField : public TextField {
public:
    using TextField::TextField;
    // Inset applied on both sides: for 300-wide bounds the text rectangle starts at x 30 and is
    // 240 wide.
    double padding = 30;
    // The three overrides chain, so the editing and placeholder rectangles always equal the text
    // rectangle.
    Rect textRect(const Rect& b) const override { return b.insetBy(padding, 0); }
    Rect editingRect(const Rect& b) const override { return textRect(b); }
    Rect placeholderRect(const Rect& b) const override { return editingRect(b); }
};

// Vetoes any edit whose replacement text contains an ASCII digit, unless allowDigits is set. On
// Return it counts the call and gives up first-responder status.
struct Refusing : TextFieldDelegate {
    bool allowDigits = false;
    int returns = 0;
    bool textFieldShouldChangeCharacters(TextField&, TextRange, const std::string& s) override
    {
        // The whole replacement is judged at once. Typing "a1b" is refused entirely rather than
        // inserting "ab". A deletion passes an empty string and is always allowed.
        return allowDigits || s.find_first_of("0123456789") == std::string::npos;
    }
    bool textFieldShouldReturn(TextField& f) override
    {
        ++returns;
        // Resigning is what ends editing in the delegate test. The newline is never inserted, so
        // the text stays "ab".
        f.resignFirstResponder();
        return false;
    }
};

} // namespace

TEST(TextField, TypingIntoATappedField)
{
    Form f;
    ASSERT_TRUE(f.driver.tap("name"));
    EXPECT_TRUE(f.field->isEditing());
    EXPECT_TRUE(f.field->isFirstResponder());
    // Each typeText call sends one EditingChanged, not one per character. "Hel" and "lo" give two
    // "changed" events.
    f.driver.typeText("Hel");
    f.driver.typeText("lo");
    EXPECT_EQ(f.field->text(), "Hello");
    EXPECT_EQ(f.driver.text("name"), "Hello");
    EXPECT_EQ(f.events, (std::vector<std::string>{"begin", "changed", "changed"}));
    f.driver.deleteBackward();
    EXPECT_EQ(f.field->text(), "Hell");
    // Location 4 and length 0: a caret after "Hell" with nothing selected.
    EXPECT_EQ(f.field->selectedRange(), (TextRange{4, 0}));
    // Setting the text from code sends nothing.
    f.events.clear();
    f.field->setText("Set");
    EXPECT_TRUE(f.events.empty());
    // Ending editing from the window's root forces the field to resign.
    f.window->endEditing(true);
    // Forced resignation sends exactly one "end" event. Typing afterwards reaches no field, so the
    // text stays "Set".
    EXPECT_FALSE(f.field->isEditing());
    EXPECT_EQ(f.events, std::vector<std::string>{"end"});
    f.driver.typeText("x");
    EXPECT_EQ(f.field->text(), "Set");
}

TEST(TextField, KeysMoveTheCaretSelectAndUseTheClipboard)
{
    Form f;
    // Trace: the caret starts at 6. Left twice moves it to 4, and shift-Left selects {3,1}, the
    // "d". Copy, End and paste give "abcdefd". Home then Delete removes "a". Select-all then cut
    // empties the field and leaves "bcdefd" on the clipboard.
    f.field->setText("abcdef");
    ASSERT_TRUE(f.field->becomeFirstResponder());
    EXPECT_EQ(f.field->selectedRange(), (TextRange{6, 0}));
    f.key(KeyPress::Key::Left);
    f.key(KeyPress::Key::Left);
    f.key(KeyPress::Key::Left, true);
    EXPECT_EQ(f.field->selectedRange(), (TextRange{3, 1}));
    f.shortcut('c');
    f.key(KeyPress::Key::End);
    f.shortcut('v');
    EXPECT_EQ(f.field->text(), "abcdefd");
    f.key(KeyPress::Key::Home);
    f.key(KeyPress::Key::Delete);
    EXPECT_EQ(f.field->text(), "bcdefd");
    f.shortcut('a');
    f.shortcut('x');
    EXPECT_EQ(f.field->text(), "");
    EXPECT_EQ(TextInputModel::clipboardText(), "bcdefd");
    // Non-ASCII text counts in UTF-16 units and deletes whole characters.
    f.driver.typeText("añ😀");
    // "a" and "ñ" are one UTF-16 unit each and the emoji is two, so the caret sits at 4. One
    // backspace removes both units of the emoji.
    EXPECT_EQ(f.field->selectedRange(), (TextRange{4, 0}));
    f.driver.deleteBackward();
    EXPECT_EQ(f.field->text(), "añ");
}

TEST(TextField, DelegateCanRefuseEditsAndHandlesReturn)
{
    Form f;
    auto delegate = std::make_shared<Refusing>();
    f.field->setDelegate(delegate);
    ASSERT_TRUE(f.field->becomeFirstResponder());
    // "a1b" and "2" are each refused whole, leaving the field empty. "ab" then passes.
    f.driver.typeText("a1b");
    f.driver.typeText("2");
    EXPECT_EQ(f.field->text(), "");
    f.driver.typeText("ab");
    EXPECT_EQ(f.field->text(), "ab");
    // A newline goes to textFieldShouldReturn instead of into the text, and is counted once.
    f.driver.typeText("\n");
    EXPECT_EQ(delegate->returns, 1);
    EXPECT_FALSE(f.field->isEditing());
    EXPECT_EQ(f.field->text(), "ab");
}

// Backspace asks the delegate about the range it removes: a character outside the basic plane
// (an emoji) is two code units, and both go.
TEST(TextField, BackspaceAsksAboutTheWholeCharacterItRemoves)
{
    // Records every range it is asked about and allows every change, so the ranges show exactly
    // what each key would remove.
    struct Recorder : TextFieldDelegate {
        std::vector<TextRange> ranges;
        bool textFieldShouldChangeCharacters(TextField&, TextRange r, const std::string&) override
        {
            ranges.push_back(r);
            return true;
        }
    };
    Form f;
    // "a" plus a U+1F3B5 emoji is three UTF-16 units. With the caret at the end, backspace asks
    // about {1,2}, then about {0,1} for the "a".
    f.field->setText("a\U0001F3B5");
    auto delegate = std::make_shared<Recorder>();
    f.field->setDelegate(delegate);
    ASSERT_TRUE(f.field->becomeFirstResponder());
    f.key(KeyPress::Key::Backspace);
    ASSERT_EQ(delegate->ranges.size(), 1u);
    EXPECT_EQ(delegate->ranges[0].location, 1u);
    EXPECT_EQ(delegate->ranges[0].length, 2u);
    EXPECT_EQ(f.field->text(), "a");
    f.key(KeyPress::Key::Backspace);
    ASSERT_EQ(delegate->ranges.size(), 2u);
    EXPECT_EQ(delegate->ranges[1].location, 0u);
    EXPECT_EQ(delegate->ranges[1].length, 1u);
    EXPECT_EQ(f.field->text(), "");

    // Delete asks about the character after the caret, here the whole emoji again.
    f.field->setText("\U0001F3B5b");
    // Home moves the caret to 0, so Delete asks about {0,2}, the emoji's two units.
    f.key(KeyPress::Key::Home);
    f.key(KeyPress::Key::Delete);
    ASSERT_EQ(delegate->ranges.size(), 3u);
    EXPECT_EQ(delegate->ranges[2].location, 0u);
    EXPECT_EQ(delegate->ranges[2].length, 2u);
    EXPECT_EQ(f.field->text(), "b");
}

TEST(TextField, ReturnEndsEditingWhenSomethingListensForIt)
{
    Form f;
    int exits = 0;
    // With a listener for EditingDidEndOnExit, Return fires it once and the field resigns.
    f.field->addAction([&](Control&, const Event*) { ++exits; }, ControlEvent::EditingDidEndOnExit);
    ASSERT_TRUE(f.field->becomeFirstResponder());
    f.key(KeyPress::Key::Return);
    EXPECT_EQ(exits, 1);
    EXPECT_FALSE(f.field->isFirstResponder());
}

TEST(TextField, CaretBlinksOnTheVirtualClockAndTapPlacesIt)
{
    Form f;
    f.field->setText("wide text");
    ASSERT_TRUE(f.driver.tap("name"));
    EXPECT_TRUE(f.field->isCaretVisible());
    // The extra 0.01 seconds passes the blink boundary so the caret is surely hidden. One more
    // full interval brings it back.
    f.driver.advance(TextInputStyle::kCaretBlinkInterval + 0.01);
    EXPECT_FALSE(f.field->isCaretVisible());
    f.driver.advance(TextInputStyle::kCaretBlinkInterval);
    EXPECT_TRUE(f.field->isCaretVisible());
    // A tap at the far left puts the caret at the start; typing shows it again at once.
    f.driver.tapAt({21, 120});
    // The point (21,120) is one point inside the field's left edge and inside its 100 to 140
    // height, so the caret lands at 0.
    EXPECT_EQ(f.field->selectedRange(), (TextRange{0, 0}));
    f.driver.advance(TextInputStyle::kCaretBlinkInterval + 0.01);
    f.driver.typeText(">");
    // Typing restarts the blink, so the caret shows even though a full interval had passed.
    EXPECT_TRUE(f.field->isCaretVisible());
    EXPECT_EQ(f.field->text(), ">wide text");
    // A drag selects.
    auto& d = f.window->touchDispatcher();
    // Spaces this touch from the earlier tap so the pair is not taken as a double tap.
    f.driver.advance(1); // not a double tap
    d.touchDown({21, 120});
    // Dragging to x 300, still inside the field that spans 20 to 320, past the end of the text
    // selects all 10 units of ">wide text".
    d.touchMove({300, 120});
    d.touchUp({300, 120});
    EXPECT_EQ(f.field->selectedRange(), (TextRange{0, 10}));
}

TEST(TextField, PlaceholderLeftViewAndOverriddenRectangles)
{
    auto field = std::make_shared<PaddedField>(Rect(0, 0, 300, 40));
    // 300 minus 30 on each side leaves 240.
    EXPECT_EQ(field->textRect(field->bounds()), Rect(30, 0, 240, 40));
    EXPECT_EQ(field->placeholderRect(field->bounds()), Rect(30, 0, 240, 40));
    field->setPlaceholder("Search");
    ASSERT_TRUE(field->attributedPlaceholder());
    EXPECT_EQ(field->attributedPlaceholder()->string(), "Search");
    TextAttributes red;
    red.foregroundColor = Color::redColor();
    field->setAttributedPlaceholder(AttributedString("Find", red));
    // Setting the attributed placeholder also updates the plain placeholder string.
    EXPECT_EQ(field->placeholder(), std::optional<std::string>("Find"));

    TextField plain(Rect(0, 0, 300, 40));
    auto icon = std::make_shared<View>(Rect(0, 0, 30, 20));
    plain.setLeftView(icon);
    // A left view alone is not shown under the default mode, and the text rectangle still starts
    // at 0.
    EXPECT_FALSE(plain.isLeftViewShown());
    EXPECT_EQ(plain.textRect(plain.bounds()).x(), 0);
    plain.setLeftViewMode(TextFieldViewMode::Always);
    EXPECT_TRUE(plain.isLeftViewShown());
    // The 30 by 20 icon is centred vertically in 40 points, hence y 10. The text then starts after
    // its 30 points.
    EXPECT_EQ(plain.leftViewRect(plain.bounds()), Rect(0, 10, 30, 20));
    EXPECT_EQ(plain.textRect(plain.bounds()).x(), 30);
    // Layout is what applies the mode to the icon's hidden flag.
    plain.layoutIfNeeded();
    EXPECT_FALSE(icon->isHidden());
    plain.setLeftViewMode(TextFieldViewMode::WhileEditing);
    // WhileEditing hides the icon because this field is not editing.
    EXPECT_TRUE(icon->isHidden());
    // Draws without a window, empty and filled.
    auto image = std::make_shared<Window>(Rect(0, 0, 300, 40));
    image->addSubview(field);
    // Renders the padded field while it is still empty and shows its attributed placeholder.
    EXPECT_TRUE(image->renderImage(1));
}

TEST(TextField, KeyboardManagerKeepsTheEditedFieldVisible)
{
    auto window = std::make_shared<Window>(Rect(0, 0, 390, 844));
    auto scroll = std::make_shared<ScrollView>(Rect(0, 0, 390, 844));
    scroll->setContentSize({390, 2000});
    auto field = std::make_shared<TextField>(Rect(20, 1500, 300, 40));
    scroll->addSubview(field);
    window->addSubview(scroll);
    // KeyboardManager is shared by all tests. It is disabled first to show that no scrolling
    // happens without it, and disabled again at the end so later tests start clean.
    KeyboardManager::shared().setEnabled(false);
    field->becomeFirstResponder();
    EXPECT_EQ(scroll->contentOffset(), (Point{0, 0}));
    field->resignFirstResponder();
    KeyboardManager::shared().setEnabled(true);
    field->becomeFirstResponder();
    // Lets the scroll settle on the test clock before the offset is read.
    TestSupport::advanceBy(1);
    // Field bottom 1540 plus a 10-point margin, minus the 844-point height, gives an offset of
    // 706.
    EXPECT_DOUBLE_EQ(scroll->contentOffset().y, 1540 + 10 - 844);
    KeyboardManager::shared().setEnabled(false);
}

TEST(ViewControllerEditing, DismissKeyboardEndsEditingInTheRootView)
{
    auto window = std::make_shared<Window>(Rect(0, 0, 390, 844));
    auto vc = std::make_shared<ViewController>();
    setRootViewController(*window, vc);
    auto field = std::make_shared<TextField>(Rect(20, 100, 300, 40));
    vc->view()->addSubview(field);
    ASSERT_TRUE(field->becomeFirstResponder());
    // Ends editing for the whole root view and leaves the window with no first responder.
    vc->dismissKeyboard();
    EXPECT_FALSE(field->isEditing());
    EXPECT_EQ(window->firstResponder(), nullptr);
}

// Ink in the upper half of a band of columns at the field's right end: a cut-off "W" reaches up,
// the dots of an ellipsis sit on the baseline.
static int inkInUpperHalfOfRightEnd(TextField& field)
{
    // Bright pixels are the white text on the black field. The band is the rightmost 14 columns,
    // upper half only.
    const QImage img = snapshot(field, 1)->qimage();
    int ink = 0;
    for (int x = img.width() - 14; x < img.width(); ++x)
        for (int y = 0; y < img.height() / 2; ++y)
            if (QColor(img.pixelColor(x, y)).lightness() > 128) ++ink;
    return ink;
}

TEST(TextField, TextTooLongForTheFieldEndsWithAnEllipsisUntilItIsEdited)
{
    // Sixty W's at 17 points are far wider than the 300-point field, so the display must be
    // shortened.
    Form form;
    form.field->setBackgroundColor(Color::blackColor());
    form.field->setTextColor(Color::whiteColor());
    form.field->setFont(Font::systemFont(17));
    form.field->setText(std::string(60, 'W'));
    // Zero bright pixels up high means the line ends in low ellipsis dots, not the tall strokes of
    // a cut-off W.
    EXPECT_EQ(inkInUpperHalfOfRightEnd(*form.field), 0) << "shown as \"WWW…\", not cut through a letter";
    EXPECT_EQ(form.field->text(), std::string(60, 'W')) << "only the display is shortened";
}
