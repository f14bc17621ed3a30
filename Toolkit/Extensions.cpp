/*
 * Implements the shared helpers: hexadecimal colour parsing, thin wrappers over the backing
 * layer's properties, label kerning through attributed text, main-queue fades, a two-step press
 * animation that delays the action, constraint replacement and the defaults handle. The only state
 * kept is the cached defaults reference. Deferred work captures shared pointers, so the view or
 * button outlives the block that uses it.
 */
#include "Toolkit/Extensions.h"

#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/UI/AttributedString.h"
#include "Platform/UI/Layer.h"

#include <cstdint>
#include <utility>

// ---- Colour ----

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Gives the value of one hexadecimal digit in either case, or -1 for anything else, which stops
// the colour scan.
int hexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

UI::Color colorFromHex(std::string_view hex)
{
    while (!hex.empty() && isBlank(hex.front())) hex.remove_prefix(1);
    while (!hex.empty() && isBlank(hex.back())) hex.remove_suffix(1);
    if (!hex.empty() && hex.front() == '#') hex.remove_prefix(1);
    // The scan skips blanks before the number and takes an optional "0x".
    while (!hex.empty() && isBlank(hex.front())) hex.remove_prefix(1);
    // The prefix is dropped only when a digit follows, so "0x" alone reads as the digit 0 and
    // gives black.
    if (hex.size() > 2 && hex[0] == '0' && (hex[1] == 'x' || hex[1] == 'X') && hexDigit(hex[2]) >= 0) {
        hex.remove_prefix(2);
    }
    // Unsigned arithmetic wraps on long text, which keeps the low bits -- the only ones used.
    std::uint64_t value = 0;
    for (char c : hex) {
        int d = hexDigit(c);
        // Reading stops at the first non-digit, so "12zz34" reads as 0x12.
        if (d < 0) break;
        value = (value << 4) | std::uint64_t(d);
    }
    // For "#FF8800" the value is 0xFF8800: red 255/255 = 1, green 0x88 = 136/255 ≈ 0.53, blue 0.
    // For "#80FF8800" the 0x80 sits above bit 23 and is dropped.
    double red = double((value >> 16) & 0xFF) / 255.0;
    double green = double((value >> 8) & 0xFF) / 255.0;
    double blue = double(value & 0xFF) / 255.0;
    return UI::Color(red, green, blue, 1.0);
}

// ---- Properties of every view ----

double cornerRadius(const UI::View& view) { return view.layer().cornerRadius(); }
void setCornerRadius(UI::View& view, double radius) { view.layer().setCornerRadius(radius); }
double borderWidth(const UI::View& view) { return view.layer().borderWidth(); }
void setBorderWidth(UI::View& view, double width) { view.layer().setBorderWidth(width); }
std::optional<UI::Color> borderColor(const UI::View& view) { return view.layer().borderColor(); }
void setBorderColor(UI::View& view, std::optional<UI::Color> color)
{
    // The layer keeps a plain colour, resolved for the appearance of the moment.
    if (color) color = color->resolved();
    view.layer().setBorderColor(color);
}
double shadowRadius(const UI::View& view) { return view.layer().shadowRadius(); }
void setShadowRadius(UI::View& view, double radius) { view.layer().setShadowRadius(radius); }
float shadowOpacity(const UI::View& view) { return float(view.layer().shadowOpacity()); }
void setShadowOpacity(UI::View& view, float opacity) { view.layer().setShadowOpacity(opacity); }
UI::Size shadowOffset(const UI::View& view) { return view.layer().shadowOffset(); }
void setShadowOffset(UI::View& view, const UI::Size& offset) { view.layer().setShadowOffset(offset); }
std::optional<UI::Color> shadowColor(const UI::View& view) { return view.layer().shadowColor(); }
void setShadowColor(UI::View& view, std::optional<UI::Color> color)
{
    // Resolved as for the border colour.
    if (color) color = color->resolved();
    view.layer().setShadowColor(color);
}

// ---- Letter spacing of a label ----

float kerning(const UI::Label& label)
{
    const auto& text = label.attributedText();
    // Only the first character is read, so a label whose kern varies reports the kern at index 0.
    if (!text || text->empty()) return 0;
    return float(text->attributesAt(0).kern.value_or(0));
}

void setKerning(UI::Label& label, float kerning)
{
    // Starting from the existing attributed text keeps its other attributes and adds only the
    // kern.
    UI::AttributedString text;
    if (const auto& attributed = label.attributedText()) {
        text = *attributed;
    } else {
        text = UI::AttributedString(label.text());
    }
    text.addAttributes(UI::TextAttributes().withKern(kerning));
    label.setAttributedText(std::move(text));
}

// ---- Fades ----

void fadeIn(const std::shared_ptr<UI::View>& view, double duration, double delay, UI::View::Completion completion)
{
    if (!view) return;
    // Alpha is set to 0 inside the block, so the view keeps its current alpha until the main queue
    // runs it.
    Foundation::DispatchQueue::main().async([view, duration, delay, completion = std::move(completion)] {
        view->setAlpha(0);
        UI::View::animate(
            duration, delay, UI::AnimationOption::CurveEaseIn, [view] { view->setAlpha(1); },
            [completion](bool finished) {
                // An empty completion is skipped, so callers may omit it.
                if (completion) completion(finished);
            });
    });
}

void fadeOut(const std::shared_ptr<UI::View>& view, double duration, double delay, UI::View::Completion completion)
{
    if (!view) return;
    Foundation::DispatchQueue::main().async([view, duration, delay, completion = std::move(completion)] {
        UI::View::animate(
            duration, delay, UI::AnimationOption::CurveEaseOut, [view] { view->setAlpha(0); },
            [completion](bool finished) {
                if (completion) completion(finished);
            });
    });
}

// ---- Button press ----

namespace {
constexpr double kPressStepSeconds = 0.1;
constexpr double kPressedScale = 0.95;
} // namespace

void animateButtonPress(UI::Control& button, std::function<void()> action)
{
    if (button.state() != UI::ControlState::Highlighted) return;
    // Held until the action has run.
    auto held = std::static_pointer_cast<UI::Control>(button.weak_from_this().lock());
    // A button not owned by a shared pointer cannot be held, so it gets neither the animation nor
    // the action.
    if (!held) return;
    UI::View::animate(
        kPressStepSeconds, [held] { held->setTransform(UI::AffineTransform::scale(kPressedScale, kPressedScale)); },
        [held, action = std::move(action)](bool) {
            UI::View::animate(kPressStepSeconds, [held] { held->setTransform(UI::AffineTransform::identity()); });
            // The finished flag is ignored: the spring-back and the action follow even if the
            // shrink was cut short, and the action is timed to run as the spring-back ends.
            Foundation::DispatchQueue::main().asyncAfter(kPressStepSeconds, [held, action] {
                if (action) action();
            });
        });
}

// ---- Constraint toggling ----

std::shared_ptr<UI::LayoutConstraint> replacingMultiplier(const std::shared_ptr<UI::LayoutConstraint>& constraint,
                                                          double multiplier)
{
    if (!constraint) return nullptr;
    auto replacement = constraint->copyWithMultiplier(multiplier);
    // A failed copy leaves the original active and untouched.
    if (!replacement) return constraint;
    // The priority is copied before activation, and the old constraint is deactivated first so the
    // two never compete.
    replacement->setPriority(constraint->priority());
    constraint->setActive(false);
    replacement->setActive(true);
    return replacement;
}

// ---- Process-wide values ----

Foundation::UserDefaults& sharedDefaults()
{
    // Looked up once on the first call; later calls return the same reference.
    static Foundation::UserDefaults& defaults = Foundation::UserDefaults::standard();
    return defaults;
}
