#pragma once
// The export both boost screens save with: the whole song, every sample multiplied by the
// screen's gain, written as "boosted_<title><percent>%.m4a" into the output folder, after which
// the saved-file player opens on the new file (behind the screen's interstitial when one is held).
//
// Three steps: exportBoostedAudio prepares on the main thread (waiting indicator, player paused,
// output folder, an engine check with the source's format); renderBoostedFile reads, scales and
// writes the song in chunks on a user-initiated global queue into a temporary file under the data
// root's tmp folder, finalises it and renames it onto the final name (replacing an earlier file
// of that name in one step); showSavedFile finishes on the main thread. A failure anywhere leaves
// no temporary file and keeps an earlier file; the screen removes its indicator and shows the
// error alert "Please try again after some time" 1.0 s later. A Save while an export of the same
// screen runs is ignored.
//
// What differs between the two screens comes through BoostExportHost.
#include "Platform/Audio/AudioFile.h"
#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/TemporaryFile.h"
#include "Platform/Foundation/URL.h"
#include "Platform/UI/ViewController.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

// The error of a buffer that could not be made: domain "BufferCreationError", code -1, no user info.
inline constexpr const char* kBufferCreationErrorDomain = "BufferCreationError";

// Either the written file's URL or the error that stopped the export.
struct ExportResult {
    std::optional<Foundation::URL> url;
    std::optional<Foundation::Error> error;
    bool succeeded() const { return url.has_value(); }
    static ExportResult success(Foundation::URL u) { return {std::move(u), std::nullopt}; }
    static ExportResult failure(Foundation::Error e) { return {std::nullopt, std::move(e)}; }
};
using ExportCompletion = std::function<void(const ExportResult&)>;

// A screen that saves boosted songs. Implemented by the boost screens (beside UI::ViewController).
class BoostExportHost {
public:
    virtual ~BoostExportHost() = default;

    // The screen itself (alerts, the interstitial and the push start from it).
    virtual UI::ViewController& exportScreen() = 0;
    // The song to export; none when no song was chosen.
    virtual std::optional<Foundation::URL> exportSourceURL() const = 0;
    // The text of the screen's title label now: it names the file.
    virtual std::string exportTitle() const = 0;
    virtual void showExportWaitingIndicator() = 0;
    virtual void removeExportWaitingIndicator() = 0;
    // Pauses the screen's player; its play button shows paused.
    virtual void pauseForExport() = 0;
    // Step 3 of the preparation: what else the screen hides while it exports (its banner).
    virtual void exportWillStart() {}
    // Presents the screen's loaded interstitial, when it holds one (it keeps holding it).
    virtual void presentHeldInterstitialForExport() {}

    // True from a Save that started an export until its result reached the main thread.
    bool isExporting() const { return exporting_; }

private:
    friend struct BoostedExportAccess;
    bool exporting_ = false;
};

// Prepares and starts an export of `host`'s song into the folder `folderName` of the documents
// folder with `gain`; `completion` hears the result on the main thread. Main thread; never throws.
// Does nothing while an export of the same host runs.
void exportBoostedAudio(const std::shared_ptr<BoostExportHost>& host, const std::string& folderName, float gain,
                        ExportCompletion completion);

// The background step: reads `source` in chunks, scales every sample by `gain` (no clipping),
// writes them into a temporary .m4a file, finalises it and renames it onto `destination`. Hands
// exactly one block back to the main queue: showSavedFile on success, the completion with the
// failure (and the screen's failure handling) otherwise. Any thread.
void renderBoostedFile(std::shared_ptr<Audio::AudioFile> source, const Foundation::URL& destination,
                       ExportCompletion completion, float gain, std::shared_ptr<BoostExportHost> host);

// The finishing step on the main thread: console line, indicator removed, the held interstitial,
// PlayerVC of storyboard "Main" pushed on the new file, the player paused, the completion told.
void showSavedFile(const Foundation::URL& destination, const std::shared_ptr<BoostExportHost>& host,
                   const ExportCompletion& completion);

// The completion both screens pass: one console line.
void logExportResult(const ExportResult& result);

// Multiplies `frames` samples of each of `channelCount` channels by `gain` in place.
void scaleSamples(float* const* channels, int channelCount, std::int64_t frames, float gain);

// The export's temporary files in the data root's tmp folder: "boost-" + six letters + ".m4a",
// locked while they are written.
inline const Foundation::TemporaryName kExportTemporaryName{"boost-", ".m4a"};

// Frames read, scaled and written per step.
inline constexpr std::int64_t kExportChunkFrames = 32768;

// Test hook: while set, making the export's buffer fails as an allocation failure would.
void setExportBufferFailureForTesting(bool fail);
