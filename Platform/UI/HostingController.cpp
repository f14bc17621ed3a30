/*
 * Embeds a root view in the controller's view, filling it and resizing with it. When the root view
 * is a DeclarativeView, the controller forwards its appear and disappear events to it.
 */
#include "Platform/UI/HostingController.h"

namespace UI {

HostingController::HostingController(std::shared_ptr<View> rootView) : rootView_(std::move(rootView)) {}

HostingController::~HostingController() = default;

void HostingController::loadView()
{
    ViewController::loadView();
    view()->setBackgroundColor(std::nullopt);
    install();
}

void HostingController::install()
{
    auto host = viewIfLoaded();
    // Before the view loads this does nothing, and loadView() installs the root view later.
    if (!host || !rootView_) return;
    rootView_->setFrame(host->bounds());
    rootView_->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
    host->addSubview(rootView_);
}

void HostingController::setRootView(std::shared_ptr<View> rootView)
{
    if (rootView_ == rootView) return;
    // While visible, the old root gets onDisappear before removal and the new one gets onAppear
    // once installed, mirroring viewWillAppear/viewDidDisappear.
    bool shown = isVisible();
    if (rootView_) {
        if (shown) {
            if (auto* d = dynamic_cast<DeclarativeView*>(rootView_.get())) d->onDisappear();
        }
        rootView_->removeFromSuperview();
    }
    rootView_ = std::move(rootView);
    install();
    if (shown && rootView_) {
        if (auto* d = dynamic_cast<DeclarativeView*>(rootView_.get())) d->onAppear();
    }
}

Size HostingController::sizeThatFits(const Size& size) const
{
    if (!rootView_) return {};
    Size s = rootView_->intrinsicContentSize();
    Size f = rootView_->sizeThatFits(size);
    // Each axis is chosen on its own: the intrinsic value if the view has one, otherwise what
    // sizeThatFits gives.
    return {s.width == View::noIntrinsicMetric ? f.width : s.width,
            s.height == View::noIntrinsicMetric ? f.height : s.height};
}

void HostingController::viewWillAppear(bool animated)
{
    ViewController::viewWillAppear(animated);
    // A root view that is not a DeclarativeView gets no call.
    if (auto* d = dynamic_cast<DeclarativeView*>(rootView_.get())) d->onAppear();
}

void HostingController::viewDidDisappear(bool animated)
{
    ViewController::viewDidDisappear(animated);
    if (auto* d = dynamic_cast<DeclarativeView*>(rootView_.get())) d->onDisappear();
}

} // namespace UI
