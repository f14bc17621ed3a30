#include "Platform/UI/StorePageSheet.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/PlatformLog.h"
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

} // namespace

std::shared_ptr<StorePageSheet> StorePageSheet::make(std::string address)
{
    auto sheet = std::make_shared<StorePageSheet>(std::move(address));
    sheet->setModalPresentationStyle(ModalPresentationStyle::PageSheet);
    return sheet;
}

StorePageSheet::StorePageSheet(std::string address) : address_(std::move(address))
{
    setTitle("App Store");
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
    std::weak_ptr<ViewController> weak = weak_from_this();
    done_->addAction([weak](Control&, const Event*) {
        if (auto self = weak.lock()) self->dismiss(true);
    }, ControlEvent::TouchUpInside);
    root->addSubview(done_);

    icon_ = std::make_shared<ImageView>(Image::named("platform_app_icon"));
    root->addSubview(icon_);
    const std::string name = Foundation::Bundle::main().infoValue("CFBundleDisplayName").value_or("Thrumbelt");
    name_ = S::label(name, S::title(), S::primaryText());
    name_->setTextAlignment(TextAlignment::Center);
    root->addSubview(name_);
    subtitle_ = S::label("Music \u00B7 Louder songs, 3D sound", S::subtitle(), S::secondaryText());
    subtitle_->setTextAlignment(TextAlignment::Center);
    root->addSubview(subtitle_);

    addressBox_ = std::make_shared<View>();
    addressBox_->setBackgroundColor(S::surface());
    addressBox_->layer().setCornerRadius(S::kControlRadius);
    addressBox_->layer().setBorderWidth(1);
    addressBox_->layer().setBorderColor(S::hairline());
    root->addSubview(addressBox_);
    address_label_ = S::label(address_, S::subtitle(), S::primaryText());
    address_label_->setAccessibilityIdentifier("storePageAddress");
    address_label_->setTextAlignment(TextAlignment::Center);
    address_label_->setNumberOfLines(2);
    addressBox_->addSubview(address_label_);

    noticeIcon_ = std::make_shared<ImageView>(Image::named("store_offline"));
    root->addSubview(noticeIcon_);
    notice_ = S::label("Requires a network connection", S::subtitle(), S::secondaryText());
    notice_->setAccessibilityIdentifier("storePageNotice");
    root->addSubview(notice_);

    auto background = std::make_shared<CopyButtonBackground>();
    copy_ = Button::make(ButtonType::Custom);
    copy_->setAccessibilityIdentifier("storePageCopyLink");
    copy_->setTitle("Copy Link");
    copy_->setTitleColor(S::onAccentText());
    if (copy_->titleLabel()) copy_->titleLabel()->setFont(S::bodyBold());
    copy_->layer().setCornerRadius(25);
    copy_->setClipsToBounds(true);
    background->setUserInteractionEnabled(false);
    copy_->insertSubview(background, 0);
    copy_->addAction([weak](Control&, const Event*) {
        if (auto self = std::static_pointer_cast<StorePageSheet>(weak.lock())) self->copyLink();
    }, ControlEvent::TouchUpInside);
    root->addSubview(copy_);
}

void StorePageSheet::viewDidLayoutSubviews()
{
    auto root = viewIfLoaded();
    if (!root || !copy_) return;
    const Rect b = root->bounds();
    const double width = std::min(b.width() - 2 * S::kMargin, 600.0);
    const double left = (b.width() - width) / 2;
    grabber_->setFrame({(b.width() - 36) / 2, 6, 36, 5});
    done_->setFrame({b.width() - S::kMargin - 64, 12, 64, 44});
    double y = 64;
    icon_->setFrame({(b.width() - 96) / 2, y, 96, 96});
    y += 96 + 16;
    name_->setFrame({left, y, width, 28});
    y += 28 + 4;
    subtitle_->setFrame({left, y, width, 20});
    y += 20 + 32;
    addressBox_->setFrame({left, y, width, 56});
    address_label_->setFrame({12, 8, width - 24, 40});
    y += 56 + 16;
    const double noticeWidth = std::min(width, 290.0);
    noticeIcon_->setFrame({(b.width() - noticeWidth) / 2, y, 20, 20});
    notice_->setFrame({(b.width() - noticeWidth) / 2 + 28, y, noticeWidth - 28, 20});
    y += 20 + 32;
    copy_->setFrame({left, y, width, 50});
    for (auto& sub : copy_->subviews()) {
        if (std::dynamic_pointer_cast<CopyButtonBackground>(sub)) sub->setFrame(copy_->bounds());
    }
}

void StorePageSheet::copyLink()
{
    TextInputModel::setClipboardText(address_);
    Foundation::platformLog("store", "copied " + address_);
    copy_->setTitle("Link Copied");
}

} // namespace UI
