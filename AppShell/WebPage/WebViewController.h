#pragma once
// An in-app web page under a title bar. A caller makes it from the "Main" storyboard (scene
// "WebViewController"), sets topText and urlString, and presents it; the back button dismisses it.
//
// The page is asked for with the protocol's cache policy and a 60-second timeout, and the page
// history can be walked with right and left swipes. Only http, https and file addresses load:
// text that is not an address at all loads nothing and the web view shows its error page; an
// address of another scheme gets the web view's own refusal page.
#include "Platform/Foundation/URL.h"
#include "Platform/UI/Control.h"
#include "Platform/UI/ViewController.h"

#include <memory>
#include <optional>
#include <string>

namespace UI {
class Button;
class Label;
class WebView;
} // namespace UI

class WebViewController : public UI::ViewController {
public:
    static constexpr double kRequestTimeout = 60;

    // Outlets (the scene owns the views).
    std::weak_ptr<UI::Label> topLabel;
    // The title to show and the address to load; set before the view loads.
    std::string topText;
    std::string urlString;
    std::weak_ptr<UI::WebView> webView;
    std::weak_ptr<UI::Button> backButton;

    void viewDidLoad() override;
    // The back button's action: after the press animation, dismisses this screen, animated.
    void back(UI::Control& sender);

    // The address urlString names, or none when the text is not an absolute address.
    static std::optional<Foundation::URL> pageAddress(const std::string& text);

    // Set by the scene builder: the root view with its title bar and page.
    std::shared_ptr<UI::View> sceneView;

protected:
    void loadView() override;
};
