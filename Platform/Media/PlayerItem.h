#pragma once
// One asset as a player plays it. When a player reaches the end of its current item it posts
// `kPlayerItemDidPlayToEndTimeNotification` on the default notification centre, on the main
// thread, with the item (a std::shared_ptr<PlayerItem>) as the object and the item as the sender.
#include "MediaTime.h"
#include "URLAsset.h"

#include "Platform/Foundation/URL.h"

#include <memory>

namespace Media {

inline constexpr const char* kPlayerItemDidPlayToEndTimeNotification = "AVPlayerItemDidPlayToEndTimeNotification";

class PlayerItem {
public:
    static std::shared_ptr<PlayerItem> make(const Foundation::URL& url) { return make(URLAsset::make(url)); }
    static std::shared_ptr<PlayerItem> make(std::shared_ptr<URLAsset> asset)
    {
        return std::make_shared<PlayerItem>(std::move(asset));
    }

    const std::shared_ptr<URLAsset>& asset() const { return asset_; }
    // The asset's duration (invalid when unknown).
    Time duration() const { return asset_->duration(); }

    explicit PlayerItem(std::shared_ptr<URLAsset> asset) : asset_(std::move(asset)) {}

private:
    std::shared_ptr<URLAsset> asset_;
};

} // namespace Media
