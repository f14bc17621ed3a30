#pragma once
// Helpers every screen uses: colours from hexadecimal text, the properties interface files set on
// any view and on labels, fades, the button-press animation, constraint toggling and the shared
// defaults handle. The controller-level helpers (toast, error alert, returning to a screen on
// the navigation stack, keyboard dismissal; ExtensionsControllers.h) and the text-field
// placeholder colour (ExtensionsTextField.h) live beside this file and come in with it.
//
// Everything here runs on the main thread. Views, buttons and constraints live in
// std::shared_ptr; a helper that acts later (on the main queue or at the end of an animation)
// holds what it needs until then.
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/UI/Color.h"
#include "Platform/UI/Control.h"
#include "Platform/UI/Geometry.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/LayoutConstraint.h"
#include "Platform/UI/View.h"

#include <functional>
#include <memory>
#include <optional>
#include <string_view>

// ---- Colour ----

// The colour of hexadecimal text such as "#FF8800" or "ff8800": blanks and line breaks around
// it are ignored, an optional leading "#" is skipped, and the leading hexadecimal digits are read
// as one number whose low 24 bits give red, green and blue (so "#AARRGGBB"-length text reads by
// its last six digits). Alpha is always 1. Text without hexadecimal digits gives opaque black.
UI::Color colorFromHex(std::string_view hex);

// ---- Properties of every view (they read and write the view's backing layer) ----

double cornerRadius(const UI::View& view);
// Only the radius: clipping is left as it is.
void setCornerRadius(UI::View& view, double radius);
double borderWidth(const UI::View& view);
void setBorderWidth(UI::View& view, double width);
std::optional<UI::Color> borderColor(const UI::View& view);
// None clears the layer's border colour.
void setBorderColor(UI::View& view, std::optional<UI::Color> color);
double shadowRadius(const UI::View& view);
void setShadowRadius(UI::View& view, double radius);
float shadowOpacity(const UI::View& view);
void setShadowOpacity(UI::View& view, float opacity);
UI::Size shadowOffset(const UI::View& view);
void setShadowOffset(UI::View& view, const UI::Size& offset);
std::optional<UI::Color> shadowColor(const UI::View& view);
// None clears the layer's shadow colour.
void setShadowColor(UI::View& view, std::optional<UI::Color> color);

// ---- Letter spacing of a label ----

// The kern at the first character of the label's attributed text; 0 when it has no attributed
// text, no characters or no kern there.
float kerning(const UI::Label& label);
// Applies `kerning` over the whole text, starting from the attributed text (or the plain text,
// or the empty text) and setting the result as the label's attributed text.
void setKerning(UI::Label& label, float kerning);

// ---- Fades ----

// On a later pass of the main queue: the view jumps to alpha 0 and fades in to 1 over
// `duration` after `delay` (ease-in); `completion` gets the finished flag.
void fadeIn(const std::shared_ptr<UI::View>& view, double duration, double delay,
            UI::View::Completion completion = {});
// On a later pass of the main queue: the view fades from its current alpha to 0 over `duration`
// after `delay` (ease-out). It stays in place at alpha 0 (neither hidden nor removed).
void fadeOut(const std::shared_ptr<UI::View>& view, double duration, double delay,
             UI::View::Completion completion = {});

// ---- Button press ----

// The first step of a button's action. Only when the button is exactly highlighted (not also
// selected or disabled): it shrinks to 0.95 over 0.1 s, springs back over 0.1 s, and `action`
// runs on the main queue 0.1 s after the shrink ended. Otherwise nothing happens.
void animateButtonPress(UI::Control& button, std::function<void()> action);

// ---- Constraint toggling ----

// Replaces `constraint` by a copy with `multiplier` (same items, attributes, relation, constant
// and priority): the old one is deactivated, the new one activated and returned. Keep the result
// in place of the old one. A multiplier that cannot make a constraint (not finite) changes
// nothing and returns `constraint` itself.
std::shared_ptr<UI::LayoutConstraint> replacingMultiplier(const std::shared_ptr<UI::LayoutConstraint>& constraint,
                                                          double multiplier);

// ---- Process-wide values ----

// The defaults store screens reach their settings through (the platform's standard store).
Foundation::UserDefaults& sharedDefaults();

// The controller-level helpers and the text-field placeholder colour come with this file.
#include "Toolkit/ExtensionsControllers.h"
#include "Toolkit/ExtensionsTextField.h"
