/*
 * Builds and lays out a page sheet for a store address. kindOf classifies the address once in the
 * constructor, loadView creates the subviews for that kind, and viewDidLayoutSubviews stacks them
 * from the top in a centred column at most 600 points wide. An offline probe, held in a
 * function-local static shared by every sheet, is polled once a second by a repeating timer
 * between viewWillAppear and viewWillDisappear. updateNotice shows or hides the network notice and
 * requests a new layout only when that state changes. Copy Link puts the address on the clipboard
 * and retitles the button.
 */
#include "Platform/UI/StorePageSheet.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/PlatformLog.h"
#include "Platform/Foundation/Timer.h"
#include "Platform/Foundation/URL.h"
#include "Platform/Foundation/UTF8.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/GradientLayer.h"
#include "Platform/UI/Image.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/Layer.h"
#include "Platform/UI/SystemPageStyle.h"
#include "Platform/UI/TextInput.h"
#include "Platform/UI/View.h"

#include <algorithm>

namespace UI {
namespace {
namespace S = SystemPageStyle;

// Fills its bounds with a horizontal accent gradient. The gradient layer goes in at index 0, below
// any other sublayer, and follows the bounds at each layout; it sits behind the Copy Link title.
class CopyButtonBackground : public View {
public:
    CopyButtonBackground()
    {
        gradient_ = GradientLayer::make();
        gradient_->setColors({S::accent(), S::accentEnd()});
        gradient_->setStartPoint({0, 0.5});
        gradient_->setEndPoint({1, 0.5});
        layer().insertSublayer(gradient_, 0);
    }
    void layoutSubviews() override
    {
        View::layoutSubviews();
        gradient_->setFrame(bounds());
    }

private:
    std::shared_ptr<GradientLayer> gradient_;
};

// A function-local static, so the probe exists on first use and is shared by every sheet. It stays
// empty until setOfflineProbe is called.
std::function<bool()>& offlineProbe()
{
    static std::function<bool()> probe;
    return probe;
}

bool isOffline()
{
    // With no probe set, the network counts as up.
    return offlineProbe() && offlineProbe()();
}

} // namespace

void StorePageSheet::setOfflineProbe(std::function<bool()> probe)
{
    offlineProbe() = std::move(probe);
}

StorePageSheet::Kind StorePageSheet::kindOf(const std::string& address)
{
    auto url = Foundation::URL::parse(address);
    // The scheme is lowercased before it is compared with Application::storeScheme. An address
    // that does not parse, or that has another scheme, is NotFound.
    if (!url || Foundation::asciiLowercased(url->scheme()) != Application::storeScheme) return Kind::NotFound;
    // "/app/<name>" or "/developer/<name>", nothing after the name but a closing slash.
    std::string path = url->path();
    // One trailing slash is dropped, so "/app/x/" matches like "/app/x". A bare "/" is kept as it
    // is.
    if (path.size() > 1 && path.back() == '/') path.pop_back();
    for (const auto& [prefix, kind] : {std::pair<std::string, Kind>{"/app/", Kind::AppPage},
                                       std::pair<std::string, Kind>{"/developer/", Kind::DeveloperPage}}) {
        // The name must be non-empty and contain no further slash: "/app/x" is an AppPage, while
        // "/app/" and "/app/x/y" are NotFound. "/app//" shrinks to "/app/" and fails too.
        if (path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0 &&
            path.find('/', prefix.size()) == std::string::npos) {
            return kind;
        }
    }
    return Kind::NotFound;
}

std::shared_ptr<StorePageSheet> StorePageSheet::make(std::string address)
{
    auto sheet = std::make_shared<StorePageSheet>(std::move(address));
    sheet->setModalPresentationStyle(ModalPresentationStyle::PageSheet);
    return sheet;
}

// kind_ is declared after address_, so it is computed from the member that already holds the
// address, not from the moved-from parameter.
StorePageSheet::StorePageSheet(std::string address) : address_(std::move(address)), kind_(kindOf(address_))
{
    setTitle("Store");
}

StorePageSheet::~StorePageSheet()
{
    // Stops a timer that is still scheduled when the sheet is destroyed.
    if (networkCheck_) networkCheck_->invalidate();
}

void StorePageSheet::loadView()
{
    ViewController::loadView();
    auto root = view();
    root->setAccessibilityIdentifier("storePage");
    root->setBackgroundColor(S::raised());

    grabber_ = std::make_shared<View>();
    grabber_->setBackgroundColor(Color::rgb(0.36, 0.36, 0.4));
    grabber_->layer().setCornerRadius(2.5);
    root->addSubview(grabber_);

    done_ = Button::make(ButtonType::Custom);
    done_->setAccessibilityIdentifier("storePageDone");
    done_->setTitle("Done");
    done_->setTitleColor(S::accent());
    if (done_->titleLabel()) done_->titleLabel()->setFont(S::bodyBold());
    // The actions capture the sheet only weakly, so the buttons held by the sheet's views do not
    // keep the sheet alive.
    std::weak_ptr<ViewController> weak = weak_from_this();
    done_->addAction([weak](Control&, const Event*) {
        if (auto self = weak.lock()) self->dismiss(true);
    }, ControlEvent::TouchUpInside);
    root->addSubview(done_);

    const std::string name = Foundation::Bundle::main().infoValue("CFBundleDisplayName").value_or("Thrumbelt");
    // AppPage gets no heading, so heading_ stays null and is not added for that kind.
    if (kind_ == Kind::DeveloperPage) {
        heading_ = S::label("Apps by This Developer", S::title(), S::primaryText());
    } else if (kind_ == Kind::NotFound) {
        heading_ = S::label("Page Not Found", S::title(), S::primaryText());
        heading_->setTextAlignment(TextAlignment::Center);
    }
    if (heading_) {
        heading_->setAccessibilityIdentifier("storePageHeading");
        root->addSubview(heading_);
    }
    // NotFound has no icon or name, and its subtitle wraps to as many lines as it needs. The other
    // two kinds show the app icon, the bundle display name and a fixed subtitle.
    if (kind_ == Kind::NotFound) {
        subtitle_ = S::label("This page is not available in the Store.", S::subtitle(), S::secondaryText());
        subtitle_->setTextAlignment(TextAlignment::Center);
        subtitle_->setNumberOfLines(0);
    } else {
        icon_ = std::make_shared<ImageView>(S::appIcon());
        icon_->setAccessibilityIdentifier("storePageIcon");
        root->addSubview(icon_);
        name_ = S::label(name, S::title(), S::primaryText());
        name_->setAccessibilityIdentifier("storePageName");
        root->addSubview(name_);
        subtitle_ = S::label("Music \u00B7 Louder songs, 3D sound", S::subtitle(), S::secondaryText());
        // App pages centre the name and subtitle. Developer pages left-align them beside the icon.
        const auto alignment = kind_ == Kind::AppPage ? TextAlignment::Center : TextAlignment::Left;
        name_->setTextAlignment(alignment);
        subtitle_->setTextAlignment(alignment);
    }
    subtitle_->setAccessibilityIdentifier("storePageSubtitle");
    root->addSubview(subtitle_);

    address_label_ = S::label(address_, S::caption(), S::secondaryText());
    address_label_->setAccessibilityIdentifier("storePageAddress");
    address_label_->setTextAlignment(TextAlignment::Center);
    address_label_->setNumberOfLines(2);
    root->addSubview(address_label_);

    noticeIcon_ = std::make_shared<ImageView>(Image::named("store_offline"));
    root->addSubview(noticeIcon_);
    notice_ = S::label("Requires a network connection", S::subtitle(), S::secondaryText());
    notice_->setAccessibilityIdentifier("storePageNotice");
    root->addSubview(notice_);
    // Sets the notice's first visibility before the first layout.
    updateNotice();

    auto background = std::make_shared<CopyButtonBackground>();
    copy_ = Button::make(ButtonType::Custom);
    copy_->setAccessibilityIdentifier("storePageCopyLink");
    copy_->setTitle("Copy Link");
    copy_->setTitleColor(S::onAccentText());
    if (copy_->titleLabel()) copy_->titleLabel()->setFont(S::bodyBold());
    copy_->layer().setCornerRadius(25);
    copy_->setClipsToBounds(true);
    // The gradient view goes under the title at index 0 and ignores touches so they reach the
    // button. Clipping trims it to the button's 25-point corners, which fully round a
    // 50-point-high button.
    background->setUserInteractionEnabled(false);
    copy_->insertSubview(background, 0);
    copy_->addAction([weak](Control&, const Event*) {
        // The weak pointer has the base type, so it is cast back to StorePageSheet to reach
        // copyLink.
        if (auto self = std::static_pointer_cast<StorePageSheet>(weak.lock())) self->copyLink();
    }, ControlEvent::TouchUpInside);
    root->addSubview(copy_);
}

void StorePageSheet::viewWillAppear(bool animated)
{
    ViewController::viewWillAppear(animated);
    updateNotice();
    // Any earlier timer is invalidated first, so appearing twice never leaves two checks running.
    if (networkCheck_) networkCheck_->invalidate();
    std::weak_ptr<StorePageSheet> weak = std::static_pointer_cast<StorePageSheet>(shared_from_this());
    networkCheck_ = Foundation::Timer::scheduled(1.0, true, [weak](Foundation::Timer& timer) {
        // The callback holds the sheet weakly and stops its own timer once the sheet is gone.
        if (auto self = weak.lock()) self->updateNotice();
        else timer.invalidate();
    });
}

void StorePageSheet::viewWillDisappear(bool animated)
{
    ViewController::viewWillDisappear(animated);
    if (networkCheck_) networkCheck_->invalidate();
    networkCheck_.reset();
}

void StorePageSheet::updateNotice()
{
    if (!notice_) return;
    const bool offline = isOffline();
    // Returns early when the notice already matches the network state, so the once-a-second checks
    // cause a relayout only when the state changes.
    if (offline == !notice_->isHidden()) return;
    notice_->setHidden(!offline);
    noticeIcon_->setHidden(!offline);
    if (auto root = viewIfLoaded()) root->setNeedsLayout();
}

void StorePageSheet::viewDidLayoutSubviews()
{
    auto root = viewIfLoaded();
    // No layout happens until loadView has built the views.
    if (!root || !copy_) return;
    const Rect b = root->bounds();
    // The column leaves the style margin on each side and is capped at 600 points, centred: a
    // 1000-point-wide root with a small margin gives width 600 and left 200.
    const double width = std::min(b.width() - 2 * S::kMargin, 600.0);
    const double left = (b.width() - width) / 2;
    grabber_->setFrame({(b.width() - 36) / 2, 6, 36, 5});
    done_->setFrame({b.width() - S::kMargin - 64, 12, 64, 44});
    // Content starts 64 points down, below the grabber and the Done button, which ends at 12 + 44
    // = 56.
    double y = 64;
    switch (kind_) {
    case Kind::AppPage:
        icon_->setFrame({(b.width() - 96) / 2, y, 96, 96});
        y += 96 + 16;
        name_->setFrame({left, y, width, 28});
        y += 28 + 4;
        subtitle_->setFrame({left, y, width, 20});
        y += 20 + 32;
        break;
    case Kind::DeveloperPage: {
        heading_->setFrame({left, y, width, 28});
        y += 28 + 20;
        const double textLeft = left + 64 + 14;
        icon_->setFrame({left, y, 64, 64});
        name_->setFrame({textLeft, y + 10, width - (textLeft - left), 24});
        subtitle_->setFrame({textLeft, y + 36, width - (textLeft - left), 20});
        y += 64 + 32;
        break;
    }
    case Kind::NotFound: {
        y += 40;
        heading_->setFrame({left, y, width, 28});
        y += 28 + 8;
        // The NotFound subtitle gets the height its wrapped text needs at the column width; the
        // height it is offered is effectively unbounded.
        const double h = subtitle_->sizeThatFits({width, 1e6}).height;
        subtitle_->setFrame({left, y, width, h});
        y += h + 32;
        break;
    }
    }
    // The address takes its fitted height, capped at 40 points.
    const double addressHeight = std::min(address_label_->sizeThatFits({width, 1e6}).height, 40.0);
    address_label_->setFrame({left, y, width, addressHeight});
    y += addressHeight + 16;
    // The notice row takes space only while shown. Its 20-point icon and the text 28 points to the
    // right form a block at most 290 points wide, centred in the root.
    if (!notice_->isHidden()) {
        const double noticeWidth = std::min(width, 290.0);
        noticeIcon_->setFrame({(b.width() - noticeWidth) / 2, y, 20, 20});
        notice_->setFrame({(b.width() - noticeWidth) / 2 + 28, y, noticeWidth - 28, 20});
        y += 20 + 16;
    }
    y += 16;
    copy_->setFrame({left, y, width, 50});
    // Finds the gradient view inside Copy Link by type and gives it the button's new bounds.
    for (auto& sub : copy_->subviews()) {
        if (std::dynamic_pointer_cast<CopyButtonBackground>(sub)) sub->setFrame(copy_->bounds());
    }
}

void StorePageSheet::copyLink()
{
    TextInputModel::setClipboardText(address_);
    Foundation::platformLog("store", "copied " + address_);
    // The address is logged as well as copied, and the button title changes to confirm the copy.
    copy_->setTitle("Link Copied");
}

} // namespace UI
