#pragma once
// Toasts: a short message (with an optional title and image) shown on a view for a while, then
// faded out. A toast shown on a view that already shows one waits for it: toasts queue per view
// and appear one after another. A tap on a toast dismisses it early.
//
//   UI::ToastStyle style;                          // the defaults below
//   style.backgroundColor = UI::Color::blackColor();
//   UI::Toast::show(*view, "Saved", 1.5, UI::ToastPosition::Center, std::nullopt, nullptr, style);
#include "Platform/UI/Color.h"
#include "Platform/UI/Font.h"
#include "Platform/UI/Geometry.h"
#include "Platform/UI/GraphicsContext.h"
#include "Platform/UI/View.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace UI {

class Image;

enum class ToastPosition { Top, Center, Bottom };

// How a toast looks. The defaults: a dark translucent rounded box, white text on the left, no
// shadow.
struct ToastStyle {
    Color backgroundColor = Color(0, 0, 0, 0.8);
    Color titleColor = Color::whiteColor();
    Color messageColor = Color::whiteColor();
    // Largest size as a fraction of the host view.
    double maxWidthPercentage = 0.8;
    double maxHeightPercentage = 0.8;
    double horizontalPadding = 10;
    double verticalPadding = 10;
    double cornerRadius = 10;
    Font titleFont = Font::systemFont(16, FontWeight::Bold);
    Font messageFont = Font::systemFont(16);
    TextAlignment titleAlignment = TextAlignment::Left;
    TextAlignment messageAlignment = TextAlignment::Left;
    int titleNumberOfLines = 0;
    int messageNumberOfLines = 0;
    bool displayShadow = false;
    Color shadowColor = Color::blackColor();
    double shadowOpacity = 0.8;
    double shadowRadius = 6;
    Size shadowOffset{4, 4};
    Size imageSize{80, 80};
    // Fade in and fade out.
    double fadeDuration = 0.2;
};

class Toast {
public:
    // Completion: true when the user tapped the toast away.
    using Completion = std::function<void(bool didTap)>;

    // Shows (or queues) a toast on `view`. The view is held weakly: a toast whose view is gone
    // is dropped.
    static void show(View& view, const std::string& message, double duration, ToastPosition position,
                     std::optional<std::string> title = std::nullopt, std::shared_ptr<Image> image = nullptr,
                     const ToastStyle& style = ToastStyle(), Completion completion = {});
    // The toast now on `view` (null when none) and how many wait behind it.
    static View* activeToast(const View& view);
    static std::size_t queuedCount(const View& view);
    // Removes every toast of `view` at once, queued ones included (no completions).
    static void hideAll(View& view);
    // Turn queueing off to show toasts on top of one another.
    static void setQueueEnabled(bool enabled);
    static bool isQueueEnabled();
};

} // namespace UI
