#pragma once
// The house ads' own look, in the app's dark style: the "Ad" mark, the gradient call-to-action
// capsule, and the content of a banner. The full-screen ad's content is in FullScreenAds.cpp.
#include "Platform/Services/HouseAdInventory.h"
#include "Platform/UI/GradientLayer.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/View.h"

#include <memory>

namespace Services {

// The colours the ads draw with (the app's dark look).
struct AdStyle {
    static UI::Color background();    // #0C0C0F
    static UI::Color surface();       // #16161B
    static UI::Color raised();        // #1E1E24
    static UI::Color hairline();      // #2A2A31
    static UI::Color textPrimary();   // #FFFFFF
    static UI::Color textSecondary(); // #A1A1AA
    static UI::Color textTertiary();  // the system look's tertiary text
    static UI::Color accentStart();   // #27DAFB
    static UI::Color accentEnd();     // #54FF94
    static UI::Color onAccent();      // #0C0C0F
};

// The "Ad" mark: a small rounded label, yellow-on-dark, `height` points high (accessibility
// identifier "ad.badge").
std::shared_ptr<UI::Label> makeAdBadge(double height);

// A capsule filled with the accent gradient and a centred dark title.
class GradientCapsuleView : public UI::View {
public:
    GradientCapsuleView(const std::string& title, double fontSize);
    UI::Label& titleLabel() { return *title_; }
    UI::Size fittingSize(double height) const;
    void layoutSubviews() override;

private:
    std::shared_ptr<UI::GradientLayer> gradient_;
    std::shared_ptr<UI::Label> title_;
};

// A banner's content for one creative: icon, "Ad" mark, headline, body and call to action, laid
// out for the banner's height (50: phone, 90: tablet).
class HouseBannerContentView : public UI::View {
public:
    explicit HouseBannerContentView(const HouseAdCreative& creative);
    const HouseAdCreative& creative() const { return creative_; }
    void layoutSubviews() override;

private:
    HouseAdCreative creative_;
    std::shared_ptr<UI::View> hairline_;
    std::shared_ptr<UI::ImageView> icon_;
    std::shared_ptr<UI::Label> badge_;
    std::shared_ptr<UI::Label> headline_;
    std::shared_ptr<UI::Label> body_;
    std::shared_ptr<GradientCapsuleView> action_;
};

} // namespace Services
