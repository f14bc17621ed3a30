#include "OutputDevice.h"

#include "WavWriter.h"

#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/MainLoop.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QCoreApplication>
#include <QIODevice>
#include <QMediaDevices>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace Audio {

namespace {

constexpr int kChannels = OutputDevice::kChannels;
constexpr int kRate = static_cast<int>(OutputDevice::kSampleRate);
constexpr double kPullInterval = 0.010;                     // seconds between pulls of null/capture
constexpr int kFramesPerPull = 441;                         // 10 ms at 44.1 kHz
constexpr std::int64_t kCaptureHeaderEvery = kRate;         // frames between capture header updates
// What the feed reports as ready to read (20 ms). The sink keeps Qt's own buffer size: with a
// buffer this small, Qt 6.4's PulseAudio sink never starts pulling, and the output stays silent.
constexpr int kDeviceLatencyBytes = kRate / 50 * kChannels * 4;

} // namespace

// The sound card: a QAudioSink in pull mode on a thread of its own, reading a QIODevice whose
// readData renders and mixes the sources.
class DeviceSink {
public:
    using Render = std::function<void(float*, int)>;

    static std::unique_ptr<DeviceSink> create(Render render)
    {
        if (!QCoreApplication::instance()) return nullptr;
        const QAudioDevice device = QMediaDevices::defaultAudioOutput();
        if (device.isNull()) return nullptr;
        QAudioFormat format;
        format.setSampleRate(kRate);
        format.setChannelCount(kChannels);
        format.setSampleFormat(QAudioFormat::Float);
        if (!device.isFormatSupported(format)) return nullptr;
        return std::unique_ptr<DeviceSink>(new DeviceSink(device, format, std::move(render)));
    }

    ~DeviceSink()
    {
        // Once the application object is gone (process exit) the sound server's client may be
        // gone too: the sink was stopped when the application quit, and is left alone here.
        if (QCoreApplication::instance()) stopSink();
        thread_.quit();
        thread_.wait();
        delete context_;
    }

    void start()
    {
        QMetaObject::invokeMethod(context_, [this] {
            if (started_) return;
            started_ = true;
            sink_ = new QAudioSink(device_, format_);
            feed_.open(QIODevice::ReadOnly);
            sink_->start(&feed_);
        }, Qt::BlockingQueuedConnection);
    }

private:
    void stopSink()
    {
        QMetaObject::invokeMethod(context_, [this] {
            if (sink_) sink_->stop();
            delete sink_;
            sink_ = nullptr;
        }, Qt::BlockingQueuedConnection);
    }

    class Feed : public QIODevice {
    public:
        explicit Feed(Render render) : render_(std::move(render)) {}
        bool isSequential() const override { return true; }
        qint64 bytesAvailable() const override { return kDeviceLatencyBytes + QIODevice::bytesAvailable(); }

    protected:
        qint64 readData(char* data, qint64 maxSize) override
        {
            const qint64 frames = maxSize / (kChannels * static_cast<qint64>(sizeof(float)));
            if (frames <= 0) return 0;
            render_(reinterpret_cast<float*>(data), static_cast<int>(frames));
            return frames * kChannels * static_cast<qint64>(sizeof(float));
        }
        qint64 writeData(const char*, qint64) override { return -1; }

    private:
        Render render_;
    };

    DeviceSink(const QAudioDevice& device, const QAudioFormat& format, Render render)
        : device_(device), format_(format), feed_(std::move(render))
    {
        thread_.setObjectName(QStringLiteral("AudioOutput"));
        context_ = new QObject;
        context_->moveToThread(&thread_);
        feed_.moveToThread(&thread_);
        thread_.start(QThread::TimeCriticalPriority);
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, context_, [this] {
            if (sink_) sink_->stop();
            delete sink_;
            sink_ = nullptr;
        }, Qt::BlockingQueuedConnection);
    }

    QAudioDevice device_;
    QAudioFormat format_;
    QThread thread_;
    QObject* context_ = nullptr;
    QAudioSink* sink_ = nullptr;
    Feed feed_;
    bool started_ = false;
};

struct OutputDevice::Impl {
    struct Entry {
        const RenderSource* key;
        std::weak_ptr<RenderSource> source;
    };

    std::mutex sourcesMutex;
    std::vector<Entry> sources;
    std::condition_variable sourcesChanged;

    // Held for the whole of a render pass; removeSource waits on it.
    std::mutex renderMutex;
    std::atomic<std::thread::id> renderThread{};
    std::vector<std::shared_ptr<RenderSource>> live; // the sources of the pass in progress
    std::vector<float> scratch;

    std::mutex stateMutex;  // kind, capture file
    std::mutex pacingMutex; // starting and stopping the pace
    std::string kind = "null";
    std::string capturePath;
    std::unique_ptr<WavWriter> capture;
    std::int64_t framesSinceHeader = 0;

    // Real-time pacing of null/capture.
    std::thread paceThread;
    bool paceStop = false;
    // Virtual-clock pacing.
    bool virtualPacing = false;
    std::uint64_t tickId = 0;
    bool tickPending = false;

    std::unique_ptr<DeviceSink> device;

    bool hasSources()
    {
        std::lock_guard lock(sourcesMutex);
        return !sources.empty();
    }

    // One pass: every source renders `frames` frames; the sum lands in `out`.
    void render(float* out, int frames)
    {
        std::lock_guard renderLock(renderMutex);
        renderThread = std::this_thread::get_id();
        {
            std::lock_guard lock(sourcesMutex);
            for (auto it = sources.begin(); it != sources.end();) {
                if (auto s = it->source.lock()) {
                    live.push_back(std::move(s));
                    ++it;
                } else {
                    it = sources.erase(it);
                }
            }
        }
        const std::size_t samples = static_cast<std::size_t>(frames) * kChannels;
        if (live.empty()) {
            std::fill(out, out + samples, 0.0f);
        } else {
            // Every source fills all its frames: the first renders straight into `out`.
            live.front()->render(out, frames);
            if (live.size() > 1 && scratch.size() < samples) scratch.resize(samples);
            for (std::size_t s = 1; s < live.size(); ++s) {
                live[s]->render(scratch.data(), frames);
                for (std::size_t i = 0; i < samples; ++i) out[i] += scratch[i];
            }
        }
        // A source whose last owner let go during the pass is destroyed here, still inside the
        // pass, so that its own removeSource does not wait for itself.
        live.clear();
        renderThread = std::thread::id{};
    }

    // Null and capture: one pull of `frames` frames, written to the capture file if any.
    void pull(std::vector<float>& buffer, int frames)
    {
        buffer.resize(static_cast<std::size_t>(frames) * kChannels);
        render(buffer.data(), frames);
        std::lock_guard lock(stateMutex);
        if (capture) {
            capture->write(buffer.data(), frames);
            framesSinceHeader += frames;
            if (framesSinceHeader >= kCaptureHeaderEvery) {
                capture->flush();
                framesSinceHeader = 0;
            }
        }
    }

    void startPacing()
    {
        std::lock_guard pacing(pacingMutex);
        std::string current;
        {
            std::lock_guard lock(stateMutex);
            current = kind;
        }
        if (current == "device") {
            if (device) device->start();
            return;
        }
        if (Foundation::MainLoop::instance().driver() == Foundation::MainLoop::Driver::Virtual) {
            virtualPacing = true;
            scheduleTick();
            return;
        }
        if (paceThread.joinable()) return;
        paceStop = false;
        paceThread = std::thread([this] { paceLoop(); });
    }

    void stopPacing()
    {
        std::lock_guard pacing(pacingMutex);
        {
            std::lock_guard lock(sourcesMutex);
            paceStop = true;
        }
        sourcesChanged.notify_all();
        if (paceThread.joinable()) paceThread.join();
        if (virtualPacing) {
            Foundation::MainLoop::instance().cancel(tickId);
            tickPending = false;
            virtualPacing = false;
        }
        device.reset();
    }

    // Virtual driver: a pull every 10 ms of virtual time on the main loop while sources exist.
    void scheduleTick()
    {
        // A test may have dropped everything scheduled: always replace the pending tick.
        Foundation::MainLoop::instance().cancel(tickId);
        tickPending = true;
        tickId = Foundation::MainLoop::instance().schedule(kPullInterval, [this] { tick(); });
    }

    void tick()
    {
        {
            std::lock_guard pacing(pacingMutex);
            tickPending = false;
        }
        if (!virtualPacing || !hasSources()) return;
        static thread_local std::vector<float> buffer;
        pull(buffer, kFramesPerPull);
        std::lock_guard pacing(pacingMutex);
        if (virtualPacing && hasSources() && !tickPending) scheduleTick();
    }

    // Real driver: pulls at real-time pace; sleeps while there is no source.
    void paceLoop()
    {
        using Clock = std::chrono::steady_clock;
        std::vector<float> buffer;
        Clock::time_point start = Clock::now(); // the thread starts with the first source
        std::int64_t rendered = 0;
        for (;;) {
            {
                std::unique_lock lock(sourcesMutex);
                if (sources.empty()) {
                    sourcesChanged.wait(lock, [&] { return paceStop || !sources.empty(); });
                    start = Clock::now();
                    rendered = 0;
                }
                if (paceStop) return;
            }
            const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
            const std::int64_t due = static_cast<std::int64_t>(elapsed * kRate) - rendered;
            if (due >= kFramesPerPull) {
                const int frames = static_cast<int>(std::min<std::int64_t>(due, kRate / 2));
                pull(buffer, frames);
                rendered += due > kRate / 2 ? due : frames; // after a long stall, skip rather than race
            }
            std::unique_lock lock(sourcesMutex);
            sourcesChanged.wait_for(lock, std::chrono::duration<double>(kPullInterval), [&] { return paceStop; });
            if (paceStop) return;
        }
    }

    void applyKind(const std::string& requested)
    {
        capture.reset();
        capturePath.clear();
        framesSinceHeader = 0;
        kind = "null";
        if (requested.rfind("capture:", 0) == 0 && requested.size() > 8) {
            try {
                capture = std::make_unique<WavWriter>(requested.substr(8), kRate, kChannels);
                capturePath = requested.substr(8);
                kind = "capture";
            } catch (const std::exception& e) {
                Foundation::log(std::string("Audio output: ") + e.what() + " Playing to the null output instead.");
            }
        } else if (requested == "device" || requested.empty()) {
            device = DeviceSink::create([this](float* out, int frames) { render(out, frames); });
            if (device) kind = "device";
        }
    }
};

OutputDevice& OutputDevice::shared()
{
    // Lives for the whole process: engines held by other shared instances take their sources off
    // while the process exits, in whatever order those instances go. At exit the device only
    // stops pulling and finishes its capture file.
    static OutputDevice& device = *[] {
        auto* made = new OutputDevice;
        std::atexit([] {
            auto& d = OutputDevice::shared();
            d.impl_->stopPacing();
            std::lock_guard lock(d.impl_->stateMutex);
            d.impl_->capture.reset();
        });
        return made;
    }();
    return device;
}

OutputDevice::OutputDevice() : impl_(std::make_unique<Impl>())
{
    Foundation::MainLoop::instance(); // outlives this object
    const char* requested = std::getenv("THRUMBELT_AUDIO_OUTPUT");
    std::lock_guard lock(impl_->stateMutex);
    impl_->applyKind(requested ? requested : "device");
}

OutputDevice::~OutputDevice()
{
    impl_->stopPacing();
    std::lock_guard lock(impl_->stateMutex);
    impl_->capture.reset();
}

void OutputDevice::addSource(const std::shared_ptr<RenderSource>& source)
{
    if (!source) return;
    {
        std::lock_guard lock(impl_->sourcesMutex);
        for (const auto& entry : impl_->sources)
            if (entry.key == source.get()) return;
        impl_->sources.push_back({source.get(), source});
    }
    impl_->sourcesChanged.notify_all();
    impl_->startPacing();
}

void OutputDevice::removeSource(const RenderSource* source)
{
    {
        std::lock_guard lock(impl_->sourcesMutex);
        auto& list = impl_->sources;
        list.erase(std::remove_if(list.begin(), list.end(), [&](const Impl::Entry& e) { return e.key == source; }), list.end());
    }
    // Wait for a pass in progress on another thread; from inside a pass there is nothing to wait for.
    if (impl_->renderThread.load() != std::this_thread::get_id()) {
        std::lock_guard wait(impl_->renderMutex);
    }
}

std::string OutputDevice::kind() const
{
    std::lock_guard lock(impl_->stateMutex);
    return impl_->kind;
}

std::string OutputDevice::capturePath() const
{
    std::lock_guard lock(impl_->stateMutex);
    return impl_->capturePath;
}

void OutputDevice::setKindForTesting(const std::string& kind)
{
    impl_->stopPacing();
    {
        std::lock_guard lock(impl_->stateMutex);
        impl_->applyKind(kind);
    }
    if (impl_->hasSources()) impl_->startPacing();
}

void OutputDevice::flushCapture()
{
    std::lock_guard lock(impl_->stateMutex);
    if (impl_->capture) impl_->capture->flush();
}

} // namespace Audio
