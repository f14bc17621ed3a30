/*
 * Fetches key-value text configuration and makes it current on activation. fetch picks one outcome
 * in order: offline failure, forced failure, throttle (forced, or within minimumFetchInterval of
 * the last success), the bundled document when no URL is set, else an HTTP GET. Every outcome
 * reaches finishFetch on the main queue through a closure holding a weak pointer and the
 * resetGeneration_ value from the start. The closure is dropped if the instance is gone or was
 * reset since. finishFetch stores successful values in fetched_; activate moves them into active_,
 * which configValue consults before defaults_.
 */
#include "Platform/Services/RemoteConfig.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/PlatformLog.h"
#include "Platform/Services/HttpGet.h"
#include "Platform/Services/NetworkReachability.h"
#include "Platform/Services/ServicesSettings.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

namespace Services {
namespace {

Foundation::Error makeError(int code, const std::string& text)
{
    return Foundation::Error(RemoteConfig::kErrorDomain, code, text);
}

std::optional<std::string> readBundledDocument()
{
    // A missing resource or unreadable file yields none, which fetch reports as a failure.
    auto path = Foundation::Bundle::main().pathForResource("RemoteConfig", "json");
    if (!path) return std::nullopt;
    std::ifstream in(*path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    // Reads the whole file unchanged, because it was opened in binary mode.
    text << in.rdbuf();
    return text.str();
}

std::string lower(std::string s)
{
    // The lambda takes unsigned char because tolower needs a value representable as unsigned char;
    // a negative char would be undefined.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

} // namespace

std::string toString(RemoteConfigFetchStatus status)
{
    switch (status) {
    case RemoteConfigFetchStatus::NoFetchYet: return "noFetchYet";
    case RemoteConfigFetchStatus::Success: return "success";
    case RemoteConfigFetchStatus::Failure: return "failure";
    case RemoteConfigFetchStatus::Throttled: return "throttled";
    }
    return "failure";
}

double RemoteConfigValue::numberValue() const
{
    // The text is parsed as JSON: "42" gives 42, while "abc" fails to parse and gives 0.
    auto v = parseJsonText(text_);
    if (!v) return 0;
    return v->numberValue().value_or(0);
}

bool RemoteConfigValue::boolValue() const
{
    const std::string t = lower(text_);
    // These words match in any case. Other text falls back to the number: "1" or "0.5" is true,
    // while "no" fails to parse, gives 0 and is false.
    if (t == "true" || t == "yes" || t == "on" || t == "y" || t == "t") return true;
    return numberValue() != 0;
}

std::optional<Foundation::PropertyValue> RemoteConfigValue::jsonValue() const
{
    return parseJsonText(text_);
}

std::shared_ptr<RemoteConfig> RemoteConfig::defaultInstance()
{
    static auto instance = std::make_shared<RemoteConfig>();
    return instance;
}

RemoteConfigValue RemoteConfig::configValue(const std::string& key) const
{
    // Activated values win over defaults. A key in neither gets a default-constructed value: empty
    // text with source Static.
    if (auto it = active_.find(key); it != active_.end()) return {it->second, RemoteConfigSource::Remote};
    if (auto it = defaults_.find(key); it != defaults_.end()) return {it->second, RemoteConfigSource::Default};
    return {};
}

void RemoteConfig::finishFetch(const FetchCompletion& completion, RemoteConfigFetchStatus status,
                               std::optional<Foundation::Error> error,
                               std::optional<std::map<std::string, std::string>> values)
{
    // Every outcome updates the status, but only a success replaces fetched_ and the success time.
    // A failure or throttle therefore leaves earlier unactivated values pending.
    lastStatus_ = status;
    if (status == RemoteConfigFetchStatus::Success) {
        fetched_ = std::move(values);
        // This time drives throttling of the next fetch.
        lastSuccessTime_ = Foundation::MainLoop::instance().now();
    }
    Foundation::platformLog("remoteconfig", "fetch " + toString(status) +
                                                (error ? ": " + error->localizedDescription() : std::string()));
    if (completion) completion(status, std::move(error));
}

void RemoteConfig::fetch(FetchCompletion completion)
{
    // Captured now so that a resetForTesting before the answer makes it stale.
    const std::uint64_t generation = resetGeneration_;
    std::weak_ptr<RemoteConfig> weak = weak_from_this();
    // Every early answer goes through the main queue, so the completion never runs inside fetch.
    auto answerLater = [weak, completion, generation](RemoteConfigFetchStatus status, std::optional<Foundation::Error> error,
                                                      std::optional<std::map<std::string, std::string>> values) {
        Foundation::DispatchQueue::main().async([weak, completion, generation, status, error, values] {
            auto self = weak.lock();
            if (!self || self->resetGeneration_ != generation) return; // reset in between
            self->finishFetch(completion, status, error, values);
        });
    };
    // Lowercased so that "Failure" or "THROTTLED" also force the outcome.
    const auto forced = lower(ServicesSettings::value("remoteConfigFetch", "THRUMBELT_REMOTE_CONFIG_FETCH").value_or(""));
    Foundation::platformLog("remoteconfig", "fetch (minimum interval " + std::to_string(settings_.minimumFetchInterval) + " s)");
    // Offline is checked first, so a forced failure or throttle applies only while the network is
    // reachable.
    if (!isNetworkReachable()) {
        answerLater(RemoteConfigFetchStatus::Failure,
                    makeError(Offline, "The Internet connection appears to be offline."), std::nullopt);
        return;
    }
    if (forced == "failure") {
        answerLater(RemoteConfigFetchStatus::Failure, makeError(InternalError, "The configuration service failed (forced)."),
                    std::nullopt);
        return;
    }
    const double now = Foundation::MainLoop::instance().now();
    // With the default interval of 43200 s, a last success at 1000 and now 5000, the gap of 4000
    // is below the interval and the fetch is throttled. A throttle does not move lastSuccessTime_.
    if (forced == "throttled" || (lastSuccessTime_ && now - *lastSuccessTime_ < settings_.minimumFetchInterval)) {
        answerLater(RemoteConfigFetchStatus::Throttled, makeError(Throttled, "Fetch throttled."), std::nullopt);
        return;
    }
    const auto url = ServicesSettings::value("remoteConfigUrl", "THRUMBELT_REMOTE_CONFIG_URL");
    // An empty URL is treated like no URL and uses the bundled document.
    if (!url || url->empty()) {
        auto bundled = readBundledDocument();
        std::string why;
        // Parsing happens now; why keeps the parser's reason for the delayed failure message.
        auto values = bundled ? parseDocument(*bundled, &why) : std::nullopt;
        // The bundled answer arrives kBundledAnswerDelay (0.3 s) later on the main queue.
        Foundation::DispatchQueue::main().asyncAfter(kBundledAnswerDelay, [weak, completion, generation, values, why] {
            auto self = weak.lock();
            if (!self || self->resetGeneration_ != generation) return;
            if (values) self->finishFetch(completion, RemoteConfigFetchStatus::Success, std::nullopt, values);
            else self->finishFetch(completion, RemoteConfigFetchStatus::Failure,
                                   makeError(InternalError, "The bundled configuration is missing or not a JSON object." +
                                                                (why.empty() ? std::string() : " (" + why + ")")),
                                   std::nullopt);
        });
        return;
    }
    httpGet(*url, settings_.fetchTimeout, [weak, completion, generation](HttpResult result) {
        auto self = weak.lock();
        if (!self || self->resetGeneration_ != generation) return;
        if (!result.ok) {
            self->finishFetch(completion, RemoteConfigFetchStatus::Failure,
                              makeError(result.timedOut ? -1001 : Unknown, result.error), std::nullopt);
            return;
        }
        std::string why;
        auto values = parseDocument(result.body, &why);
        if (!values) {
            self->finishFetch(completion, RemoteConfigFetchStatus::Failure,
                              makeError(InternalError, "The configuration is not a JSON object (" + why + ")."), std::nullopt);
            return;
        }
        self->finishFetch(completion, RemoteConfigFetchStatus::Success, std::nullopt, std::move(values));
    });
}

void RemoteConfig::activate(ActivateCompletion completion)
{
    bool changed = false;
    if (fetched_) {
        // Compares whole maps: activating values identical to the current ones reports unchanged.
        changed = *fetched_ != active_;
        active_ = std::move(*fetched_);
        // Cleared so a second activate without a new successful fetch keeps active_ and reports
        // unchanged.
        fetched_.reset();
    }
    Foundation::platformLog("remoteconfig", std::string("activate: ") + (changed ? "changed" : "unchanged"));
    // The completion is deferred to the main queue even though activation is already done.
    Foundation::DispatchQueue::main().async([completion, changed] {
        if (completion) completion(changed, std::nullopt);
    });
}

void RemoteConfig::fetchAndActivate(FetchCompletion completion)
{
    std::weak_ptr<RemoteConfig> weak = weak_from_this();
    fetch([weak, completion](RemoteConfigFetchStatus status, std::optional<Foundation::Error> error) {
        auto self = weak.lock();
        // Failure, throttle or a destroyed instance pass the fetch result straight through with no
        // activation.
        if (status != RemoteConfigFetchStatus::Success || !self) {
            if (completion) completion(status, std::move(error));
            return;
        }
        // Reports Success whether or not activation changed anything.
        self->activate([completion](bool, std::optional<Foundation::Error>) {
            if (completion) completion(RemoteConfigFetchStatus::Success, std::nullopt);
        });
    });
}

void RemoteConfig::resetForTesting()
{
    // Bumped first, so answers of fetches started earlier, including HTTP requests still in
    // flight, find a new generation and are dropped.
    ++resetGeneration_;
    settings_ = {};
    defaults_.clear();
    active_.clear();
    fetched_.reset();
    lastStatus_ = RemoteConfigFetchStatus::NoFetchYet;
    lastSuccessTime_.reset();
}

} // namespace Services
