#pragma once
// Loads native ads for a unit id. Made with the unit id, the root controller (held weakly), the
// ad types (must include Native) and options; then given a delegate (held weakly) and a request.
// The answer comes on the main queue on a later pass: adLoaderDidReceiveNativeAd or
// adLoaderDidFailToReceiveAd. A new load replaces one still under way.
#include "Platform/Foundation/Error.h"
#include "Platform/Services/AdRequest.h"
#include "Platform/Services/NativeAd.h"
#include "Platform/UI/ViewController.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Services {

class NativeAdLoader;

enum class AdLoaderAdType { Native };
struct AdLoaderOptions {};

class NativeAdLoaderDelegate {
public:
    virtual ~NativeAdLoaderDelegate() = default;
    virtual void adLoaderDidReceiveNativeAd(NativeAdLoader& /*loader*/, const std::shared_ptr<NativeAd>& /*ad*/) {}
    virtual void adLoaderDidFailToReceiveAd(NativeAdLoader& /*loader*/, const Foundation::Error& /*error*/) {}
};

class NativeAdLoader : public std::enable_shared_from_this<NativeAdLoader> {
public:
    NativeAdLoader(std::string unitID, const std::shared_ptr<UI::ViewController>& rootViewController,
                   std::vector<AdLoaderAdType> adTypes, std::vector<AdLoaderOptions> options = {});
    ~NativeAdLoader();

    const std::string& adUnitID() const { return adUnitID_; }
    std::shared_ptr<UI::ViewController> rootViewController() const { return rootViewController_.lock(); }
    const std::vector<AdLoaderAdType>& adTypes() const { return adTypes_; }
    std::shared_ptr<NativeAdLoaderDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<NativeAdLoaderDelegate>& delegate) { delegate_ = delegate; }

    void load(const AdRequest& request);
    bool isLoading() const { return pendingLoad_ != 0; }

private:
    std::string adUnitID_;
    std::weak_ptr<UI::ViewController> rootViewController_;
    std::vector<AdLoaderAdType> adTypes_;
    std::weak_ptr<NativeAdLoaderDelegate> delegate_;
    std::uint64_t pendingLoad_ = 0;
};

} // namespace Services
