#include "Screens/Export/BoostedExport.h"

#include "AppShell/Home/HomeVC.h"
#include "Platform/Audio/AudioFilePeak.h"
#include "Platform/Audio/Engine.h"
#include "Platform/Audio/MixerNode.h"
#include "Platform/Audio/PlayerNode.h"
#include "Platform/Foundation/AppDirectories.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/TemporaryFile.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/Storyboard.h"
#include "Screens/Export/BoostedFileName.h"
#include "Screens/Export/OutputFolder.h"
#include "Screens/Export/SavedFileHandoff.h"
#include "Toolkit/Extensions.h"

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <new>

// Sets the host's in-progress mark (a private member, so that only the export changes it).
struct BoostedExportAccess {
    static void setExporting(BoostExportHost& host, bool exporting) { host.exporting_ = exporting; }
};

namespace {

std::atomic<bool> bufferFailureForTesting{false};

constexpr const char* kFailureMessage = "Please try again after some time";
constexpr const char* kPosixErrorDomain = "NSPOSIXErrorDomain";

// The screen's failure handling: indicator removed now, the error alert 1.0 s later. The
// player stays paused.
void failExport(const std::shared_ptr<BoostExportHost>& host)
{
    BoostedExportAccess::setExporting(*host, false);
    host->removeExportWaitingIndicator();
    Foundation::DispatchQueue::main().asyncAfter(1.0, [host] {
        showErrorAlert<HomeVC>(host->exportScreen(), std::string(kFailureMessage));
    });
}

// Renders the whole source into `destination`; throws Foundation::Error on any failure, leaving
// no temporary file behind.
void renderInto(Audio::AudioFile& source, const Foundation::URL& destination, float gain)
{
    const Audio::AudioFormat format = source.processingFormat();
    // Under the data root's tmp folder, on the documents folder's file system, so the finished
    // file can be renamed into place; ".m4a" makes the writer choose AAC in an MP4 container. It
    // is removed on any failure and stays locked while it is written.
    Foundation::TemporaryFile temporary(Foundation::AppDirectories::tmp(), kExportTemporaryName);
    {
        // The writer keeps only the headroom the boosted samples need: a quick decode-only pass
        // finds the source's peak, and the boosted peak is that times the gain (a hair more, for
        // the single-precision product). Independent stretches of the song encode at once.
        Audio::AudioSettings settings = format.settings();
        settings.peakBound = Audio::measureFilePeak(source.url()) * static_cast<double>(gain) * (1.0 + 1e-6);
        settings.encodeInParallel = true;
        auto output = Audio::AudioFile::createForWriting(Foundation::URL::fileURL(temporary.path()), settings);

        std::unique_ptr<Audio::PCMBuffer> buffer;
        try {
            if (bufferFailureForTesting) throw std::bad_alloc();
            buffer = std::make_unique<Audio::PCMBuffer>(format, kExportChunkFrames);
        } catch (const std::bad_alloc&) {
            throw Foundation::Error(kBufferCreationErrorDomain, -1);
        }

        std::vector<float*> channels(static_cast<std::size_t>(format.channelCount()));
        source.setFramePosition(0);
        for (;;) {
            source.read(*buffer);
            const Audio::FrameCount frames = buffer->frameLength();
            if (frames == 0) break;
            for (int c = 0; c < format.channelCount(); ++c)
                channels[static_cast<std::size_t>(c)] = buffer->channelData(c);
            scaleSamples(channels.data(), format.channelCount(), frames, gain);
            output->write(*buffer);
        }
        output->close(); // a file that cannot be finalised is a failure
    }
    temporary.replace(destination.path());
}

} // namespace

void setExportBufferFailureForTesting(bool fail) { bufferFailureForTesting = fail; }

void scaleSamples(float* const* channels, int channelCount, std::int64_t frames, float gain)
{
    for (int c = 0; c < channelCount; ++c) {
        float* samples = channels[c];
        for (std::int64_t i = 0; i < frames; ++i) samples[i] *= gain;
    }
}

void logExportResult(const ExportResult& result)
{
    if (result.succeeded())
        Foundation::log("Audio successfully exported to: " + result.url->absoluteString());
    else if (result.error)
        Foundation::log("Error exporting boosted audio: " + result.error->localizedDescription());
}

void exportBoostedAudio(const std::shared_ptr<BoostExportHost>& host, const std::string& folderName, float gain,
                        ExportCompletion completion)
{
    if (!host || host->isExporting()) return;
    BoostedExportAccess::setExporting(*host, true);

    host->showExportWaitingIndicator();
    host->pauseForExport();
    host->exportWillStart();

    const auto sourceURL = host->exportSourceURL();
    if (!sourceURL) {
        failExport(host);
        return;
    }
    std::shared_ptr<Audio::AudioFile> source;
    try {
        source = Audio::AudioFile::openForReading(*sourceURL);
    } catch (const Foundation::Error&) {
        failExport(host);
        return;
    }

    const Foundation::URL folder = documentsDirectory().appendingPathComponent(folderName);
    if (!Foundation::FileManager::fileExists(folder.path())) {
        try {
            Foundation::FileManager::createDirectory(folder.path(), true);
        } catch (const Foundation::Error&) {
            // A folder that cannot be made shows up as a failure of the render.
        }
    }
    const Foundation::URL destination = folder.appendingPathComponent(boostedFileName(host->exportTitle(), gain));
    // The name is one component: the file must land directly in the output folder.
    if (std::filesystem::path(destination.path()).parent_path() != std::filesystem::path(folder.path())) {
        failExport(host);
        return;
    }

    // The engine check: an engine with the source's format must start before anything is rendered.
    try {
        Audio::Engine engine;
        auto player = std::make_shared<Audio::PlayerNode>();
        engine.attach(player);
        engine.connect(player, engine.mainMixerNode(), source->processingFormat());
        player->scheduleFile(source);
        player->setVolume(gain);
        engine.start();
        engine.stop();
    } catch (const Foundation::Error& error) {
        Foundation::log("Error setting up audio engine: " + error.localizedDescription());
        failExport(host);
        return;
    }

    Foundation::DispatchQueue::global(Foundation::QualityOfService::UserInitiated)
        .async([source, destination, completion = std::move(completion), gain, host]() mutable {
            renderBoostedFile(std::move(source), destination, std::move(completion), gain, std::move(host));
        });
}

void renderBoostedFile(std::shared_ptr<Audio::AudioFile> source, const Foundation::URL& destination,
                       ExportCompletion completion, float gain, std::shared_ptr<BoostExportHost> host)
{
    std::optional<Foundation::Error> failure;
    try {
        renderInto(*source, destination, gain);
    } catch (const Foundation::Error& error) {
        failure = error;
    } catch (const std::bad_alloc&) {
        failure = Foundation::Error(kBufferCreationErrorDomain, -1);
    } catch (const std::exception& error) {
        failure = Foundation::Error(kPosixErrorDomain, EIO, error.what());
    }
    source.reset(); // the reader is released on this thread, not on the main one

    Foundation::DispatchQueue::main().async(
        [failure = std::move(failure), destination, completion = std::move(completion), host = std::move(host)] {
            if (failure) {
                if (completion) completion(ExportResult::failure(*failure));
                failExport(host);
                return;
            }
            showSavedFile(destination, host, completion);
        });
}

void showSavedFile(const Foundation::URL& destination, const std::shared_ptr<BoostExportHost>& host,
                   const ExportCompletion& completion)
{
    Foundation::log("Boosted audio saved to: " + destination.path());
    BoostedExportAccess::setExporting(*host, false);
    host->removeExportWaitingIndicator();

    UI::ViewController& screen = host->exportScreen();
    std::shared_ptr<UI::ViewController> player;
    if (auto storyboard = UI::Storyboard::named("Main")) player = storyboard->instantiateViewController("PlayerVC");

    host->presentHeldInterstitialForExport();

    if (player) {
        handSavedFile(*player, destination);
        if (auto* nav = screen.navigationController()) nav->pushViewController(player, true);
    }
    host->pauseForExport();
    if (completion) completion(ExportResult::success(destination));
}
