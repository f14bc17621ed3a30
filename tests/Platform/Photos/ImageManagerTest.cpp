/*
 * Tests the photo image manager, the caching manager, the video frame generator and the photo
 * library authorization against the PhotoFixture library. assetNamed finds an asset by its local
 * identifier, which in these tests is the file's path under the fixture root. runUntil spins the
 * main loop for up to 20 seconds, and callbacks on worker threads call wake so the loop has work
 * to run and checks its condition again. makeColourClip uses the ffmpeg command line to build a
 * clip of known colours, optionally with a quarter turn, and centre samples its middle pixel.
 * Synchronous requests answer inside the call, default requests answer later on the main queue,
 * and video requests and authorization answers come on a worker.
 */
#include "PhotoFixture.h"
#include "TestSupport.h"

#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/Error.h"
#include "Platform/Services/ServicesSettings.h"
#include "Platform/Foundation/MainLoop.h"
#include "Platform/Photos/AssetImageGenerator.h"
#include "Platform/Photos/Authorization.h"
#include "Platform/Photos/ImageManager.h"
#include "Platform/Photos/PhotoLibrary.h"
#include "Platform/UI/Image.h"
#include "Platform/UI/SystemPrompt.h"

#include <QColor>
#include <QImage>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

using namespace Photos;
using namespace PhotoTest;
namespace fs = std::filesystem;

namespace {

// A linear search over all fetched assets, giving null when no asset has that identifier. The
// damaged-file test relies on that null.
AssetPtr assetNamed(const std::string& identifier)
{
    for (const auto& asset : Asset::fetchAssets()) {
        if (asset->localIdentifier() == identifier) return asset;
    }
    return nullptr;
}

// Worker answers that only set a flag post an empty block so that runUntil looks again.
void wake()
{
    // An empty block posted to the main queue.
    Foundation::DispatchQueue::main().async([] {});
}

// Waits at most 20 seconds, and the tests assert on the bool it returns.
bool runUntil(const std::function<bool()>& condition)
{
    return Foundation::MainLoop::instance().runUntil(condition, 20.0);
}

// A 4-second clip: red for the first second, green for the next two, blue for the last.
std::string makeColourClip(const std::string& folder, bool turned = false)
{
    // The turned clip is first written as plain.mp4 and then copied to colours.mp4, so both kinds
    // end up under the same file name.
    std::string path = folder + (turned ? "/plain.mp4" : "/colours.mp4");
    // Three solid sources at 10 frames per second and 160x96 are joined one after another: one
    // second of red, two of lime (pure green), and one of blue.
    std::string command = "ffmpeg -hide_banner -loglevel error -y -f lavfi -i color=c=red:s=160x96:r=10:d=1 "
                          "-f lavfi -i color=c=lime:s=160x96:r=10:d=2 -f lavfi -i color=c=blue:s=160x96:r=10:d=1 "
                          "-filter_complex concat=n=3:v=1:a=0 -c:v libx264 -pix_fmt yuv420p '" + path + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
    if (!turned) return path;
    // A display matrix that turns the picture a quarter (written when the stream is copied).
    std::string out = folder + "/colours.mp4";
    // The stream is copied without re-encoding. The pixels stay 160x96, and only the rotate
    // metadata changes how the picture is meant to be shown.
    command = "ffmpeg -hide_banner -loglevel error -y -i '" + path + "' -c copy -metadata:s:v:0 rotate=90 '" + out + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
    // The unturned file is deleted so the rescan finds only colours.mp4 in the folder.
    std::filesystem::remove(path);
    return out;
}

// Samples the middle pixel, away from the edges where compression blurs colours the most.
QColor centre(const UI::Image& image)
{
    const QImage& q = image.qimage();
    return q.pixelColor(q.width() / 2, q.height() / 2);
}

using ImageManagerTest = PhotoFixture;

} // namespace

TEST_F(ImageManagerTest, SynchronousRequestsAnswerOnceBeforeReturningAtTheAskedSize)
{
    auto harbour = assetNamed("Holiday/Harbour.jpg");
    ASSERT_TRUE(harbour);
    ImageRequestOptions options;
    options.isSynchronous = true;
    options.deliveryMode = ImageRequestDeliveryMode::HighQualityFormat;
    struct Case {
        UI::Size target;
        ImageContentMode mode;
        UI::Size expected;
    };
    // Harbour is 720x960. Fitting it in 200x200 scales by 200/960, giving 150x200. Filling scales
    // by 200/720, giving 200x266.7, which comes out as 267. The maximum size and 4000x4000 both
    // give 720x960, so the image is never enlarged past the original.
    for (const auto& c : {Case{{200, 200}, ImageContentMode::AspectFit, {150, 200}},
                          Case{{200, 200}, ImageContentMode::AspectFill, {200, 267}},
                          Case{kImageManagerMaximumSize, ImageContentMode::AspectFit, {720, 960}},
                          Case{{4000, 4000}, ImageContentMode::AspectFit, {720, 960}}}) {
        int answers = 0;
        std::shared_ptr<UI::Image> image;
        // Because the request is synchronous, the callback has run exactly once by the time this
        // call returns. In high-quality mode that single answer is not degraded and carries no
        // error.
        ImageManager::defaultManager()->requestImage(harbour, c.target, c.mode, &options,
                                                     [&](std::shared_ptr<UI::Image> i, const RequestInfo& info) {
                                                         ++answers;
                                                         image = i;
                                                         EXPECT_FALSE(std::any_cast<bool>(info.at(kImageResultIsDegradedKey)));
                                                         EXPECT_FALSE(info.contains(kImageErrorKey));
                                                     });
        ASSERT_EQ(answers, 1);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->pixelSize(), c.expected) << c.target.width;
    }
    // Upright: the caption "Upright" was drawn near the bottom of the upright picture, which is
    // the light end of its gradient; the turned file would put it on a side.
    Foundation::MainLoop::instance().runUntilIdle();
}

TEST_F(ImageManagerTest, AsynchronousRequestsAnswerOnTheMainQueueLater)
{
    auto aurora = assetNamed("Aurora.jpg");
    int answers = 0;
    std::shared_ptr<UI::Image> image;
    // Null options means an asynchronous request, so nothing has been answered when the call
    // returns.
    ImageManager::defaultManager()->requestImage(aurora, {100, 100}, ImageContentMode::AspectFit, nullptr,
                                                 [&](std::shared_ptr<UI::Image> i, const RequestInfo&) {
                                                     EXPECT_TRUE(Foundation::MainLoop::instance().isMainThread());
                                                     ++answers;
                                                     image = i;
                                                 });
    EXPECT_EQ(answers, 0);
    ASSERT_TRUE(runUntil([&] { return answers > 0; }));
    // Draining the queue after the first answer shows that no second answer follows. Aurora is
    // 4:3, so fitting it in 100x100 gives 100x75.
    Foundation::MainLoop::instance().runUntilIdle();
    EXPECT_EQ(answers, 1);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelSize(), (UI::Size{100, 75}));
}

TEST_F(ImageManagerTest, AFailedRequestCarriesTheErrorKey)
{
    // The file starts with the PNG signature but is junk after it, so the rescan does not make it
    // an asset.
    std::ofstream(fs::path(root) / "Damaged.png") << "\x89PNG\r\n\x1a\n broken";
    PhotoLibrary::shared().rescan();
    // The damaged file never becomes an asset; an asset whose file went away fails at request time.
    auto dunes = assetNamed("Holiday/Dunes.jpg");
    ASSERT_TRUE(dunes);
    EXPECT_FALSE(assetNamed("Damaged.png"));
    // The asset exists, but its file is gone when the request is made, so loading fails.
    fs::remove(dunes->filePath());
    ImageRequestOptions options;
    options.isSynchronous = true;
    int answers = 0;
    ImageManager::defaultManager()->requestImage(dunes, {50, 50}, ImageContentMode::AspectFit, &options,
                                                 [&](std::shared_ptr<UI::Image> image, const RequestInfo& info) {
                                                     ++answers;
                                                     EXPECT_FALSE(image);
                                                     // On failure the image is null and the error is
                                                     // stored as a Foundation::Error under
                                                     // kImageErrorKey.
                                                     ASSERT_TRUE(info.contains(kImageErrorKey));
                                                     auto error = std::any_cast<Foundation::Error>(info.at(kImageErrorKey));
                                                     EXPECT_FALSE(error.localizedDescription().empty());
                                                 });
    EXPECT_EQ(answers, 1);
}

TEST_F(ImageManagerTest, CachingManagerKeepsWhatItMade)
{
    auto manager = CachingImageManager::make();
    auto aurora = assetNamed("Aurora.jpg");
    // Makes one 64x64 aspect-fill image ahead of time. Aurora's shorter side, the height, becomes
    // 64 and its width becomes 85.
    manager->startCachingImages({aurora}, {64, 64}, ImageContentMode::AspectFill);
    EXPECT_EQ(manager->cachedImageCount(), 1u);
    // With the file deleted, the later request can only succeed from the cache, and it must ask
    // for the same size and mode to get it.
    fs::remove(aurora->filePath()); // served from the cache now
    ImageRequestOptions options;
    options.isSynchronous = true;
    std::shared_ptr<UI::Image> image;
    manager->requestImage(aurora, {64, 64}, ImageContentMode::AspectFill, &options,
                          [&](std::shared_ptr<UI::Image> i, const RequestInfo&) { image = i; });
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelSize(), (UI::Size{85, 64}));
    manager->stopCachingImagesForAllAssets();
    EXPECT_EQ(manager->cachedImageCount(), 0u);
}

TEST_F(ImageManagerTest, VideoRequestsAnswerOnAWorkerWithTheFileAndItsDuration)
{
    auto cells = assetNamed("Clips/Cells.mp4");
    std::atomic<bool> answered{false};
    std::atomic<bool> onWorker{false};
    std::shared_ptr<AVAsset> delivered;
    std::mutex mutex;
    // Answered on a worker thread, so never from inside the call on the caller's thread.
    ImageManager::defaultManager()->requestAVAsset(cells, nullptr, [&](std::shared_ptr<AVAsset> asset, const RequestInfo&) {
        std::lock_guard lock(mutex);
        onWorker = !Foundation::MainLoop::instance().isMainThread();
        delivered = asset;
        answered = true;
        wake();
    });
    ASSERT_TRUE(runUntil([&] { return answered.load(); }));
    std::lock_guard lock(mutex);
    EXPECT_TRUE(onWorker);
    auto urlAsset = std::dynamic_pointer_cast<URLAsset>(delivered);
    ASSERT_TRUE(urlAsset);
    // The answer is a URLAsset that points straight at the library's file, and it reports the
    // clip's length, about 5 seconds.
    EXPECT_EQ(urlAsset->url().path(), cells->filePath());
    EXPECT_NEAR(urlAsset->duration().seconds(), 5.0, 0.05);

    std::atomic<bool> refused{false};
    // Aurora is a still image, so a video request gives no asset and an error.
    ImageManager::defaultManager()->requestAVAsset(assetNamed("Aurora.jpg"), nullptr,
                                                   [&](std::shared_ptr<AVAsset> asset, const RequestInfo& info) {
                                                       EXPECT_FALSE(asset);
                                                       EXPECT_TRUE(info.contains(kImageErrorKey));
                                                       refused = true;
                                                       wake();
                                                   });
    ASSERT_TRUE(runUntil([&] { return refused.load(); }));
}

TEST_F(ImageManagerTest, GeneratorCopiesTheFrameAtTheAskedTime)
{
    fs::path folder = fs::path(root) / "Generated";
    fs::create_directories(folder);
    std::string clip = makeColourClip(folder.string());
    PhotoLibrary::shared().rescan();
    auto asset = assetNamed("Generated/colours.mp4");
    ASSERT_TRUE(asset);
    EXPECT_NEAR(asset->duration(), 4.0, 0.05);
    auto avAsset = std::make_shared<URLAsset>(Foundation::URL::fileURL(clip), asset->duration());
    AssetImageGenerator generator(avAsset);
    generator.appliesPreferredTrackTransform = true;
    struct Case {
        double seconds;
        QColor expected;
    };
    // Half of the 4-second duration at timescale 60 is 2.0 seconds, inside the green stretch from
    // 1 to 3 seconds. 3.5 falls in the blue second, and 99, past the end, still gives a frame, the
    // blue of the last second.
    const MediaTime half = MediaTime::fromSeconds((avAsset->duration() - MediaTime::zero()).seconds() * 0.5, 60);
    EXPECT_DOUBLE_EQ(half.seconds(), 2.0);
    for (auto [seconds, expected] : {Case{0, QColor(255, 0, 0)}, Case{half.seconds(), QColor(0, 255, 0)},
                                     Case{3.5, QColor(0, 0, 255)}, Case{99, QColor(0, 0, 255)}}) {
        auto frame = generator.copyImage(MediaTime::fromSeconds(seconds, 60));
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->pixelSize(), (UI::Size{160, 96}));
        QColor c = centre(*frame);
        // A tolerance of 40 per channel allows for the colour shifts of H.264 and yuv420p
        // encoding.
        EXPECT_NEAR(c.red(), expected.red(), 40) << seconds;
        EXPECT_NEAR(c.green(), expected.green(), 40) << seconds;
        EXPECT_NEAR(c.blue(), expected.blue(), 40) << seconds;
    }
    // The image manager answers a video with its first frame.
    ImageRequestOptions options;
    options.isSynchronous = true;
    std::shared_ptr<UI::Image> first;
    // For a video, the manager answers with its first frame, which is red. Fitting 160x96 into
    // 80x80 scales by one half, giving 80x48.
    ImageManager::defaultManager()->requestImage(asset, {80, 80}, ImageContentMode::AspectFit, &options,
                                                 [&](std::shared_ptr<UI::Image> i, const RequestInfo&) { first = i; });
    ASSERT_TRUE(first);
    EXPECT_EQ(first->pixelSize(), (UI::Size{80, 48}));
    EXPECT_GT(centre(*first).red(), 200);
}

TEST_F(ImageManagerTest, RotatedVideosShowUprightWhenAsked)
{
    fs::path folder = fs::path(root) / "Turned";
    fs::create_directories(folder);
    std::string clip = makeColourClip(folder.string(), true);
    PhotoLibrary::shared().rescan();
    auto asset = assetNamed("Turned/colours.mp4");
    ASSERT_TRUE(asset);
    // The asset reports the turned picture's shown size, 96 wide by 160 high.
    EXPECT_EQ(asset->pixelWidth(), 96);
    EXPECT_EQ(asset->pixelHeight(), 160);
    auto avAsset = std::make_shared<URLAsset>(Foundation::URL::fileURL(clip), asset->duration());
    AssetImageGenerator generator(avAsset);
    // With the track transform applied the frame comes out upright at 96x160; without it the
    // stored 160x96 pixels are returned.
    generator.appliesPreferredTrackTransform = true;
    EXPECT_EQ(generator.copyImage(MediaTime::zero())->pixelSize(), (UI::Size{96, 160}));
    generator.appliesPreferredTrackTransform = false;
    EXPECT_EQ(generator.copyImage(MediaTime::zero())->pixelSize(), (UI::Size{160, 96}));
}

TEST_F(ImageManagerTest, GeneratorFailuresCarryALocalisedDescription)
{
    // A file named .mp4 that holds only text. copyImage throws a Foundation::Error whose
    // description contains "could not be completed".
    std::ofstream(fs::path(root) / "fake.mp4") << "nothing";
    AssetImageGenerator generator(std::make_shared<URLAsset>(Foundation::URL::fileURL(root + "/fake.mp4"), 1.0));
    try {
        generator.copyImage(MediaTime::zero());
        FAIL() << "no error";
    } catch (const Foundation::Error& error) {
        EXPECT_NE(error.localizedDescription().find("could not be completed"), std::string::npos);
    }
}

// ---- Permission ----

TEST_F(ImageManagerTest, RequestShowsThePromptOnceAndStoresTheAnswer)
{
    struct Case {
        int button;
        AuthorizationStatus stored;
    };
    // The button index follows the order "Don't Allow", "Allow": 1 stores Authorized and 0 stores
    // Denied.
    for (auto [button, stored] : {Case{1, AuthorizationStatus::Authorized}, Case{0, AuthorizationStatus::Denied}}) {
        // Each case starts from NotDetermined, so the prompt is due again.
        PhotoLibraryAuthorization::setStatus(AuthorizationStatus::NotDetermined);
        int prompts = 0;
        // The script stands in for the dialog and counts how often it is shown. The button is
        // captured by value for each case.
        UI::SystemPrompt::setScript([&, button = button](const UI::SystemPromptRequest& request) -> std::optional<int> {
            ++prompts;
            EXPECT_EQ(request.buttons, (std::vector<std::string>{"Don't Allow", "Allow"}));
            return button;
        });
        std::atomic<int> answers{0};
        std::atomic<int> last{-1};
        std::atomic<bool> onWorker{true};
        // Two requests are made while the status is still unknown. The prompt is shown only once,
        // and both callbacks get the stored answer.
        for (int i = 0; i < 2; ++i) {
            PhotoLibraryAuthorization::requestAuthorization([&](AuthorizationStatus status) {
                // onWorker starts true and is ANDed, so a single answer on the main thread makes
                // it false.
                onWorker = onWorker && !Foundation::MainLoop::instance().isMainThread();
                last = static_cast<int>(status);
                ++answers;
                wake();
            });
        }
        EXPECT_EQ(answers, 0);
        ASSERT_TRUE(runUntil([&] { return answers == 2; }));
        EXPECT_EQ(prompts, 1);
        EXPECT_TRUE(onWorker);
        EXPECT_EQ(last, static_cast<int>(stored));
        EXPECT_EQ(PhotoLibraryAuthorization::status(), stored);
        // The script is cleared so that no later prompt is answered by it.
        UI::SystemPrompt::setScript({});
    }
    // Known: answered at once on a worker, no prompt.
    std::atomic<int> answer{-1};
    // The last case stored Denied, so this request is answered from the stored status without a
    // prompt.
    PhotoLibraryAuthorization::requestAuthorization([&](AuthorizationStatus status) { answer = static_cast<int>(status);
        wake();
    });
    ASSERT_TRUE(runUntil([&] { return answer >= 0; }));
    EXPECT_EQ(answer, static_cast<int>(AuthorizationStatus::Denied));
}

TEST_F(ImageManagerTest, TheStatusIsReadFromTheSettingsKeyAsNumberOrName)
{
    // The settings value is read either as a number or as a name. Text that is neither gives
    // NotDetermined.
    for (auto [text, status] : {std::pair{"3", AuthorizationStatus::Authorized}, std::pair{"denied", AuthorizationStatus::Denied},
                                std::pair{"limited", AuthorizationStatus::Limited}, std::pair{"1", AuthorizationStatus::Restricted},
                                std::pair{"nonsense", AuthorizationStatus::NotDetermined}}) {
        Services::ServicesSettings::setOverride(PhotoLibraryAuthorization::kSettingsKey, text);
        EXPECT_EQ(PhotoLibraryAuthorization::status(), status) << text;
    }
}

TEST_F(ImageManagerTest, TheStatusIsStoredByNameInTheSettingsFile)
{
    for (auto status : {AuthorizationStatus::Denied, AuthorizationStatus::Authorized, AuthorizationStatus::Limited,
                        AuthorizationStatus::Restricted}) {
        // setStatus writes the status's toString name to the settings. The overrides are cleared
        // so the value read back is the one stored, not an override.
        PhotoLibraryAuthorization::setStatus(status);
        Services::ServicesSettings::clearOverrides();
        EXPECT_EQ(Services::ServicesSettings::value(PhotoLibraryAuthorization::kSettingsKey), toString(status));
    }
    // Storing NotDetermined removes the key altogether, and reading the status with no key gives
    // NotDetermined.
    PhotoLibraryAuthorization::setStatus(AuthorizationStatus::NotDetermined);
    EXPECT_EQ(Services::ServicesSettings::value(PhotoLibraryAuthorization::kSettingsKey), std::nullopt);
    EXPECT_EQ(PhotoLibraryAuthorization::status(), AuthorizationStatus::NotDetermined);
}
