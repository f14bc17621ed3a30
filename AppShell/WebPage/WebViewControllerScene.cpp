/*
 * Builds the web page scene in code: a WebViewController presented full screen, whose root view
 * lays out a back button and a centred title in a fixed-height bar under the safe area. A
 * one-point hairline runs along the bar's bottom, and the web view fills the rest. The builder
 * points the controller's weak outlets at views the root owns and hands the root over through
 * sceneView, which loadView installs.
 */
#include "AppShell/WebPage/WebViewControllerScene.h"

#include "AppShell/WebPage/WebViewController.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/Image.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/Screen.h"
#include "Platform/UI/WebView.h"
#include "Toolkit/Theme.h"

#include <algorithm>

namespace {

constexpr double kTitleBarHeight = 56;

// The scene's root: the title bar below the safe area's top, the page under it down to the
// bottom edge (the page scrolls under the home indicator).
class WebPageSceneView : public UI::View {
public:
    std::shared_ptr<UI::Button> back;
    std::shared_ptr<UI::Label> title;
    std::shared_ptr<UI::View> hairline;
    std::shared_ptr<UI::WebView> page;

    void layoutSubviews() override
    {
        UI::View::layoutSubviews();
        const UI::Rect b = bounds();
        const double top = safeAreaInsets().top;
        // The back button is a square minimum touch target, centred vertically in the bar, and
        // starts 10 points left of the side margin.
        const double side = UI::Screen::main().profile().idiom == UI::DeviceIdiom::Pad ? Theme::kSideMarginTablet
                                                                                       : Theme::kSideMarginPhone;
        const double button = Theme::kMinTouchTarget;
        back->setFrame({side - 10, top + (kTitleBarHeight - button) / 2, button, button});
        // The title is inset equally on both sides so it stays centred on the full width; max
        // keeps a narrow view from giving it a negative width.
        const double titleInset = side + button;
        title->setFrame({titleInset, top, std::max(0.0, b.width() - 2 * titleInset), kTitleBarHeight});
        hairline->setFrame({0, top + kTitleBarHeight - 1, b.width(), 1});
        // The page starts right under the bar and runs to the bottom edge, clamped to zero height
        // when the view is shorter than the bar.
        page->setFrame({0, top + kTitleBarHeight, b.width(), std::max(0.0, b.height() - top - kTitleBarHeight)});
    }
};

} // namespace

std::shared_ptr<UI::ViewController> makeWebViewControllerScene()
{
    auto vc = std::make_shared<WebViewController>();
    vc->setModalPresentationStyle(UI::ModalPresentationStyle::FullScreen);
    auto root = std::make_shared<WebPageSceneView>();
    root->setBackgroundColor(Theme::background());
    root->setAccessibilityIdentifier("WebViewController");

    root->back = std::make_shared<UI::Button>();
    root->back->setImage(UI::Image::named("nav_back"));
    root->back->setAccessibilityIdentifier("backButton");

    root->title = std::make_shared<UI::Label>();
    root->title->setFont(Theme::title());
    root->title->setTextColor(Theme::textPrimary());
    root->title->setTextAlignment(UI::TextAlignment::Center);
    root->title->setAccessibilityIdentifier("topLabel");

    root->hairline = std::make_shared<UI::View>();
    root->hairline->setBackgroundColor(Theme::hairline());

    root->page = std::make_shared<UI::WebView>();
    root->page->setBackgroundColor(Theme::background());
    root->page->setAccessibilityIdentifier("webView");

    for (const auto& v : std::vector<std::shared_ptr<UI::View>>{root->page, root->hairline, root->title, root->back}) {
        root->addSubview(v);
    }
    // The action holds the controller weakly because the controller owns sceneView, the root owns
    // the button and the button its action; a strong capture would close that loop.
    std::weak_ptr<WebViewController> weak = vc;
    root->back->addAction([weak](UI::Control& sender, const UI::Event*) {
        if (auto self = weak.lock()) self->back(sender);
    }, UI::ControlEvent::TouchUpInside);

    vc->topLabel = root->title;
    vc->webView = root->page;
    vc->backButton = root->back;
    // loadView makes this root the view, and falls back to the default view when sceneView is
    // null.
    vc->sceneView = root;
    return vc;
}
