/*
 * Builds the native ad card in code. The constructor creates, styles and adds the asset views, and
 * layoutSubviews places them in the current bounds on each layout pass. defineNativeAdNib
 * registers the nib "NativeAdView", so loading it yields one new card.
 */
#include "AppShell/NativeAd/NativeAdCardView.h"

#include "Platform/UI/Layer.h"
#include "Platform/UI/Nib.h"
#include "Toolkit/Theme.h"

#include <algorithm>
#include <cmath>

NativeAdCardView::NativeAdCardView()
{
    setAccessibilityIdentifier("nativeAdView");
    setBackgroundColor(Theme::surface());
    // Clipping cuts off whatever a short card cannot fit.
    setClipsToBounds(true);

    adTagLabel = std::make_shared<UI::Label>();
    adTagLabel->setText("Ad");
    adTagLabel->setFont(UI::Font::systemFont(11, UI::FontWeight::Bold));
    adTagLabel->setTextAlignment(UI::TextAlignment::Center);
    adTagLabel->setTextColor(Theme::onAccent());
    adTagLabel->setBackgroundColor(Theme::accentEnd());
    adTagLabel->layer().setCornerRadius(4);
    adTagLabel->setClipsToBounds(true);
    adTagLabel->setAccessibilityIdentifier("nativeAd.tag");

    iconView = std::make_shared<UI::ImageView>();
    iconView->setContentMode(UI::ContentMode::ScaleAspectFill);
    iconView->layer().setCornerRadius(Theme::kRadiusSmall);
    iconView->setClipsToBounds(true);
    iconView->setAccessibilityIdentifier("nativeAd.icon");

    headlineView = std::make_shared<UI::Label>();
    headlineView->setFont(Theme::bodyEmphasis());
    headlineView->setTextColor(Theme::textPrimary());
    headlineView->setAccessibilityIdentifier("nativeAd.headline");

    advertiserView = std::make_shared<UI::Label>();
    advertiserView->setFont(Theme::caption());
    advertiserView->setTextColor(Theme::textSecondary());
    advertiserView->setAccessibilityIdentifier("nativeAd.advertiser");

    starRatingView = std::make_shared<UI::ImageView>();
    starRatingView->setContentMode(UI::ContentMode::ScaleAspectFit);
    starRatingView->setAccessibilityIdentifier("nativeAd.stars");

    storeView = std::make_shared<UI::Label>();
    storeView->setFont(Theme::caption());
    storeView->setTextColor(Theme::textSecondary());
    storeView->setAccessibilityIdentifier("nativeAd.store");

    priceView = std::make_shared<UI::Label>();
    priceView->setFont(Theme::caption());
    priceView->setTextColor(Theme::textSecondary());
    priceView->setAccessibilityIdentifier("nativeAd.price");

    bodyView = std::make_shared<UI::Label>();
    bodyView->setFont(Theme::subtitle());
    bodyView->setTextColor(Theme::textSecondary());
    bodyView->setNumberOfLines(2);
    bodyView->setAccessibilityIdentifier("nativeAd.body");

    callToActionView = UI::Button::make(UI::ButtonType::Custom);
    callToActionView->setBackgroundColor(Theme::accentStart());
    callToActionView->setTitleColor(Theme::onAccent());
    if (auto* label = callToActionView->titleLabel()) label->setFont(Theme::bodyEmphasis());
    callToActionView->setAccessibilityIdentifier("nativeAd.callToAction");

    // The tag is added last, so it draws above the other views.
    for (const auto& v : std::initializer_list<std::shared_ptr<UI::View>>{
             iconView, headlineView, advertiserView, starRatingView, storeView, priceView, bodyView, callToActionView,
             adTagLabel}) {
        addSubview(v);
    }
}

void NativeAdCardView::layoutSubviews()
{
    Services::NativeAdView::layoutSubviews();
    const auto b = bounds();
    const double pad = Theme::kSpace12;
    // The full content width, kept at 0 for a card narrower than the two paddings.
    const double w = std::max(0.0, b.width() - 2 * pad);
    adTagLabel->setFrame({pad, pad, 26, 16});
    const double icon = 48;
    // The icon row starts below the 16-high tag plus kSpace8.
    const double top = pad + 16 + Theme::kSpace8;
    iconView->setFrame({pad, top, icon, icon});
    const double textX = pad + icon + Theme::kSpace12;
    const double textW = std::max(0.0, b.width() - textX - pad);
    headlineView->setFrame({textX, top - 1, textW, 22});
    advertiserView->setFrame({textX, top + 23, textW, 16});
    // Stars, then the store and the price one after the other, each as wide as its text.
    starRatingView->setFrame({textX, top + 42, 66, 12});
    double metaX = textX + 66 + Theme::kSpace8;
    const double metaEnd = textX + textW;
    for (const auto& label : {storeView, priceView}) {
        // Each label gets its fitting width capped by the space left: with 100 left and a 130-wide
        // text it gets 100; with nothing left it gets 0.
        const double width = std::min(label->sizeThatFits({metaEnd - metaX, 16}).width, std::max(0.0, metaEnd - metaX));
        label->setFrame({metaX, top + 40, width, 16});
        // A hidden or empty store label does not move metaX, so the price takes its place.
        if (!label->isHidden() && !label->text().empty()) metaX += width + Theme::kSpace8;
    }
    const double buttonH = 44;
    // The button is pinned to the bottom padding whatever the card's height.
    const double buttonY = b.height() - pad - buttonH;
    const double bodyY = top + icon + Theme::kSpace8;
    // The body fills the gap between the icon row and the button less kSpace8, capped at 40 and
    // never negative.
    const double bodyH = std::max(0.0, std::min(40.0, buttonY - Theme::kSpace8 - bodyY));
    bodyView->setFrame({pad, bodyY, w, bodyH});
    // As many lines as the space holds (at most two): a low card keeps the text off the button.
    const double line = bodyView->font().lineHeight();
    // With bodyH 40 and line height 17, floor(2.35) gives 2 lines, and bodyH 20 gives 1. bodyH 0
    // gives 0, raised to the minimum of 1 below, and a zero line height falls back to 2.
    const int lines = line > 0 ? static_cast<int>(std::min(2.0, std::floor(bodyH / line))) : 2;
    bodyView->setNumberOfLines(std::max(1, lines));
    callToActionView->setFrame({pad, buttonY, w, buttonH});
}

void defineNativeAdNib()
{
    // The nib owner is not used; each load makes a new card.
    UI::Nib::define("NativeAdView", [](const UI::NibOwner&) {
        return std::vector<std::shared_ptr<UI::View>>{std::make_shared<NativeAdCardView>()};
    });
}
