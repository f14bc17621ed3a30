#include "AppShell/WebPage/WebViewController.h"

#include "Platform/Foundation/URLRequest.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/WebView.h"
#include "Toolkit/Extensions.h"

void WebViewController::loadView()
{
    if (sceneView) {
        setView(sceneView);
    } else {
        UI::ViewController::loadView();
    }
}

std::optional<Foundation::URL> WebViewController::pageAddress(const std::string& text)
{
    return Foundation::URL::parse(text);
}

void WebViewController::viewDidLoad()
{
    UI::ViewController::viewDidLoad();
    if (auto label = topLabel.lock()) label->setText(topText);
    auto page = webView.lock();
    if (!page) return;
    // Text that is no address at all fetches nothing: the empty address makes the web view show
    // its error page. Other schemes than http, https and file are refused by the web view itself.
    const Foundation::URL address = pageAddress(urlString).value_or(Foundation::URL());
    page->load(Foundation::URLRequest(address, Foundation::URLRequestCachePolicy::UseProtocolCachePolicy,
                                      kRequestTimeout));
    page->setAllowsBackForwardNavigationGestures(true);
}

void WebViewController::back(UI::Control& sender)
{
    std::weak_ptr<WebViewController> weak = std::static_pointer_cast<WebViewController>(shared_from_this());
    animateButtonPress(sender, [weak] {
        if (auto self = weak.lock()) self->dismiss(true);
    });
}
