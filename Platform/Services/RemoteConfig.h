#pragma once
// The remote configuration client: text values by key, fetched from a configuration service and
// made current by activate().
//
//   auto config = RemoteConfig::defaultInstance();
//   RemoteConfigSettings settings; settings.minimumFetchInterval = 0;
//   config->setConfigSettings(settings);
//   config->fetch([config](RemoteConfigFetchStatus status, std::optional<Foundation::Error> error) {
//       if (status == RemoteConfigFetchStatus::Success) config->activate({});
//   });
//   config->configValue("SonvexaAdsIds").stringValue();
//
// The service: a JSON object of key -> value. A string member is that key's text; any other
// member (object, array, number, Boolean, null) is kept as its compact JSON text. The document is
// fetched with an HTTP(S) GET from the address of "remoteConfigUrl" / THRUMBELT_REMOTE_CONFIG_URL
// (timeout: the settings' fetchTimeout, 10 s by default); without an address the bundled
// Resources/RemoteConfig.json answers after kBundledAnswerDelay seconds.
//
// A fetch fails -- and the activated values stay as they were -- when the network monitor reports
// no network, on an HTTP error or timeout, and when the answer is not a JSON object. A fetch
// within minimumFetchInterval of the last successful one is throttled (nothing is fetched).
// "remoteConfigFetch" / THRUMBELT_REMOTE_CONFIG_FETCH = "failure" or "throttled" forces that
// outcome. Completions run on the main queue on a later pass, never inside the call.
#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/PropertyValue.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace Services {

enum class RemoteConfigFetchStatus { NoFetchYet, Success, Failure, Throttled };
std::string toString(RemoteConfigFetchStatus status);

struct RemoteConfigSettings {
    double minimumFetchInterval = 43200; // seconds between fetches that reach the service
    double fetchTimeout = 10;            // seconds
};

// Where a value came from.
enum class RemoteConfigSource { Static, Default, Remote };

class RemoteConfigValue {
public:
    RemoteConfigValue() = default;
    RemoteConfigValue(std::string text, RemoteConfigSource source) : text_(std::move(text)), source_(source) {}

    const std::string& stringValue() const { return text_; }
    // The text as a number (0 when it is not one).
    double numberValue() const;
    // "true", "yes", "on", "1" (any case) and other non-zero numbers are true; everything else false.
    bool boolValue() const;
    // The text parsed as JSON; none when it is not JSON.
    std::optional<Foundation::PropertyValue> jsonValue() const;
    RemoteConfigSource source() const { return source_; }

private:
    std::string text_;
    RemoteConfigSource source_ = RemoteConfigSource::Static;
};

class RemoteConfig : public std::enable_shared_from_this<RemoteConfig> {
public:
    using FetchCompletion = std::function<void(RemoteConfigFetchStatus, std::optional<Foundation::Error>)>;
    using ActivateCompletion = std::function<void(bool changed, std::optional<Foundation::Error>)>;

    static constexpr double kBundledAnswerDelay = 0.3;
    static constexpr const char* kErrorDomain = "RemoteConfigErrorDomain";
    enum ErrorCode { Unknown = 8001, Throttled = 8002, InternalError = 8003, Offline = -1009 };

    // The process-wide instance.
    static std::shared_ptr<RemoteConfig> defaultInstance();

    RemoteConfigSettings configSettings() const { return settings_; }
    void setConfigSettings(const RemoteConfigSettings& settings) { settings_ = settings; }

    // In-app defaults, used for keys the activated configuration does not hold.
    void setDefaults(std::map<std::string, std::string> defaults) { defaults_ = std::move(defaults); }

    void fetch(FetchCompletion completion);
    // Makes the last fetched values the current ones. `changed`: whether anything was new.
    void activate(ActivateCompletion completion);
    void fetchAndActivate(FetchCompletion completion);

    RemoteConfigFetchStatus lastFetchStatus() const { return lastStatus_; }
    RemoteConfigValue configValue(const std::string& key) const;
    std::map<std::string, std::string> activatedValues() const { return active_; }

    // The configuration document as the service sends it: a JSON object of key -> value; none (and
    // `error` set) when the text is not a JSON object.
    static std::optional<std::map<std::string, std::string>> parseDocument(std::string_view text,
                                                                          std::string* error = nullptr);

    // Tests: replaces the activated values, as an activation of such a document would.
    void setActivatedValuesForTesting(std::map<std::string, std::string> values) { active_ = std::move(values); }
    // Tests: forgets fetched and activated values, settings, defaults and the fetch history.
    void resetForTesting();

    RemoteConfig() = default;

private:
    void finishFetch(const FetchCompletion& completion, RemoteConfigFetchStatus status,
                     std::optional<Foundation::Error> error, std::optional<std::map<std::string, std::string>> values);

    RemoteConfigSettings settings_;
    std::map<std::string, std::string> defaults_;
    std::map<std::string, std::string> active_;
    std::optional<std::map<std::string, std::string>> fetched_;
    RemoteConfigFetchStatus lastStatus_ = RemoteConfigFetchStatus::NoFetchYet;
    std::optional<double> lastSuccessTime_;
    std::uint64_t resetGeneration_ = 0; // answers of fetches started before a reset are dropped
};

// Parses JSON text into a property value: objects become dictionaries, arrays arrays, strings
// strings, true/false Booleans, integral numbers within the signed 64-bit range integers, other
// numbers doubles. JSON null has no property value: an object member that is null is left out,
// and a null anywhere else fails the parse like any other error. `error` (when given) tells why.
std::optional<Foundation::PropertyValue> parseJsonText(std::string_view text, std::string* error = nullptr);

} // namespace Services
