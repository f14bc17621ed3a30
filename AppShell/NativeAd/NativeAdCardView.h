#pragma once
// The nib "NativeAdView": one native-ad card (its first and only top-level object) with every
// asset view wired and the "Ad" tag among its direct subviews. It lays its subviews out from its
// own bounds (the screens set its frame to their placeholder's bounds, without constraints):
//
//   [Ad]
//   [icon]  headline                    
//           advertiser
//           ★★★★☆  store · price
//   body (two lines)
//   [          call to action          ]
#include "Platform/Services/NativeAdView.h"

#include <memory>

class NativeAdCardView : public Services::NativeAdView {
public:
    NativeAdCardView();
    void layoutSubviews() override;

    std::shared_ptr<UI::Label> adTagLabel;
};

// Defines the nib "NativeAdView" (done once, on first use of loadNativeAdNib).
void defineNativeAdNib();
