/*
 * Tests the custom photo picker end to end against a temporary copy of a sample photo folder: the
 * fixture points the shared photo library at the copy, grants access, and hosts each picker in a
 * phone-sized window. present() loads a picker from its storyboard with the given media type,
 * maximum and Recents flag, and settle() drains the main loop and advances time so album loads,
 * pushes and frames land before any assertion. The tests cover titles and album rows, permission
 * states, the shared helper's album fetch and video thumbnails, grid geometry, selection limits,
 * what the delegate receives, and saved screenshots. PickRecorder collects every delegate call so
 * tests can count what came back.
 */
#include "TestSupport.h"

#include "Toolkit/AlbumListViewController.h"
#include "Toolkit/AssetsInAlbumViewController.h"
#include "Toolkit/CustomLibraryPickerController.h"
#include "Toolkit/PhotoLibrarySupportFile.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/MainLoop.h"
#include "Platform/Photos/Authorization.h"
#include "Platform/Photos/PhotoLibrary.h"
#include "Platform/Services/ServicesSettings.h"
#include "Platform/UI/Image.h"
#include "Platform/UI/Screen.h"
#include "Platform/UI/Storyboard.h"
#include "Platform/UI/SystemPrompt.h"
#include "Platform/UI/TestDriver.h"
#include "Platform/UI/Window.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <sys/time.h>

namespace fs = std::filesystem;
using Photos::AuthorizationStatus;

namespace {

// Records what the picker hands back.
class PickRecorder : public CustomLibraryPickerControllerDelegate {
public:
    // Each kind of callback is appended to its own list, so tests can check both what came back
    // and how often.
    void singleImagePick(std::shared_ptr<UI::Image> image) override { singleImages.push_back(image); }
    void multipleImagePick(std::vector<std::shared_ptr<UI::Image>> images) override { imageCalls.push_back(images); }
    void singleVideoPick(Foundation::URL url) override { singleVideos.push_back(url); }
    void multipleVideoPick(std::vector<Foundation::URL> urls) override { videoCalls.push_back(urls); }
    // The total across all four kinds; 0 means the picker handed nothing back.
    std::size_t calls() const { return singleImages.size() + imageCalls.size() + singleVideos.size() + videoCalls.size(); }
    std::vector<std::shared_ptr<UI::Image>> singleImages;
    std::vector<std::vector<std::shared_ptr<UI::Image>>> imageCalls;
    std::vector<Foundation::URL> singleVideos;
    std::vector<std::vector<Foundation::URL>> videoCalls;
};

// A copy of the sample library with known dates (newest last in this list).
std::string makeLibrary()
{
    // The counter gives each copy its own folder name, and remove_all clears anything left there
    // by an earlier run.
    static int counter = 0;
    fs::path folder = fs::path(TestSupport::temporaryRoot()) / ("picker-photos-" + std::to_string(++counter));
    fs::remove_all(folder);
    fs::copy(fs::path(Foundation::Bundle::main().resourcePath()) / "SamplePhotos", folder, fs::copy_options::recursive);
    const char* order[] = {"Aurora.jpg", "Holiday/Dunes.jpg", "Holiday/Harbour.jpg", "Mandelbrot.jpg", "Life.gif",
                           "Screenshot from 2026-11-02 09-41-00.png", "Clips/Cells.mp4", "Clips/Test Pattern.mp4",
                           "Holiday/Waves.mp4"};
    // Starting from a fixed time, each file's access and modification times are set one hour after
    // the previous file's, so the order of this list is the order of age, newest last.
    long seconds = 1767225600;
    for (const char* name : order) {
        struct timeval times[2] = {{seconds, 0}, {seconds, 0}};
        ::utimes((folder / name).c_str(), times);
        seconds += 3600;
    }
    return folder.string();
}

bool runUntil(const std::function<bool()>& condition)
{
    // Gives up after 20 seconds and returns false then, so callers can ASSERT on the result.
    return Foundation::MainLoop::instance().runUntil(condition, 20.0);
}

class PhotoPickerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = makeLibrary();
        Photos::PhotoLibrary::shared().setSampleLibraryPath("");
        // The library is pointed at this test's copy of the folder.
        Photos::PhotoLibrary::shared().setRootPath(root);
        // Authorization is reset and then granted, so each test starts with access unless it
        // changes the status itself.
        Photos::PhotoLibraryAuthorization::resetForTesting();
        Photos::PhotoLibraryAuthorization::setStatus(AuthorizationStatus::Authorized);
        // Media type 1 is the photo type (the title tests show 1 for photos and 2 for videos);
        // resetting it keeps one test's value from reaching the next.
        PhotoLibrarySupportFile::shared().mediaType = 1;
        UI::DeviceProfile::setCurrent(UI::DeviceProfile::phone());
        window = std::make_shared<UI::Window>(UI::Rect(0, 0, 390, 844));
        host = std::make_shared<UI::ViewController>();
        UI::setRootViewController(*window, host);
        window->makeKeyAndVisible();
        window->layoutIfNeeded();
    }
    void TearDown() override
    {
        // Clearing the prompt script so later prompts are not answered by this test's closure.
        UI::SystemPrompt::setScript({});
        Photos::PhotoLibraryAuthorization::resetForTesting();
        Services::ServicesSettings::clearOverrides();
        UI::DeviceProfile::setCurrent(UI::DeviceProfile::phone());
        // Let late worker answers land in this test, not the next.
        Foundation::MainLoop::instance().runUntil([] { return false; }, 0.3);
        // Advancing the clock a further second in 0.05 s steps lets timers started during the test
        // fire here.
        TestSupport::advanceBy(1.0, 0.05);
    }

    // Presents a picker from the storyboard with these settings and lets its albums load.
    std::shared_ptr<CustomLibraryPickerController> present(int mediaType, int maxSelected, bool recent = false)
    {
        auto picker = CustomLibraryPickerController::instantiateFromStoryboard();
        EXPECT_TRUE(picker);
        picker->mediaType = mediaType;
        picker->maxSelectedAssets = maxSelected;
        // With recent set the picker opens the Recents grid at once instead of stopping at the
        // album list.
        picker->isRecentFolder = recent;
        picker->pickerDelegate = recorder;
        // Full-screen presentation makes the picker cover the window, so screenshots show the
        // picker alone.
        picker->setModalPresentationStyle(UI::ModalPresentationStyle::FullScreen);
        host->present(picker, false);
        settle();
        return picker;
    }

    void settle()
    {
        // Drains queued work, advances 0.6 s in 0.05 s steps for animations, lays out, then drains
        // and lays out again for work queued by the first layout.
        Foundation::MainLoop::instance().runUntilIdle();
        TestSupport::advanceBy(0.6, 0.05);
        window->layoutIfNeeded();
        Foundation::MainLoop::instance().runUntilIdle();
        window->layoutIfNeeded();
    }

    static std::shared_ptr<AlbumListViewController> albumList(const CustomLibraryPickerController& picker)
    {
        // The album list is the root of the picker's navigation stack.
        return std::dynamic_pointer_cast<AlbumListViewController>(picker.viewControllers().front());
    }

    static std::vector<std::string> rows(AlbumListViewController& list)
    {
        std::vector<std::string> out;
        auto& table = *list.tableViewAlbumList;
        // Rows are built through the list's own cellForRowAt, giving one "name / count" string per
        // row.
        for (int r = 0; r < table.numberOfRowsInSection(0); ++r) {
            auto cell = std::dynamic_pointer_cast<tableCellAlbumList>(list.cellForRowAt(table, UI::IndexPath(0, r)));
            out.push_back(cell->albumNameLbl->text() + " / " + cell->assetsCountLbl->text());
        }
        return out;
    }

    // Opens the album titled `title` from the list and returns its grid.
    std::shared_ptr<AssetsInAlbumViewController> openAlbum(CustomLibraryPickerController& picker, const std::string& title)
    {
        auto list = albumList(picker);
        // Finds the album's index by title and selects that row through the delegate method;
        // returns null and records a failure when no album has the title.
        for (std::size_t i = 0; list->albumCollections && i < list->albumCollections->size(); ++i) {
            if ((*list->albumCollections)[i]->localizedTitle() == title) {
                list->didSelectRowAt(*list->tableViewAlbumList, UI::IndexPath(0, static_cast<int>(i)));
                settle();
                return std::dynamic_pointer_cast<AssetsInAlbumViewController>(picker.topViewController());
            }
        }
        ADD_FAILURE() << "no album " << title;
        return nullptr;
    }

    void waitForFrames(AssetsInAlbumViewController& grid)
    {
        // Waits until every asset in the fetch result has a frame in images.
        EXPECT_TRUE(runUntil([&] { return static_cast<int>(grid.images.size()) == grid.fetchResult->count(); }));
        settle();
    }

    bool save(const std::string& name)
    {
        // The screenshot folder comes from a build-time macro and is created when missing.
        fs::create_directories(THRUMBELT_SCREENSHOT_DIR);
        UI::TestDriver driver(window);
        return driver.saveScreenshot(std::string(THRUMBELT_SCREENSHOT_DIR) + "/" + name, 0);
    }

    std::string root;
    std::shared_ptr<UI::Window> window;
    std::shared_ptr<UI::ViewController> host;
    // One recorder per test, made the delegate of every picker that present() builds.
    std::shared_ptr<PickRecorder> recorder = std::make_shared<PickRecorder>();
};

} // namespace

// ---- Album list ----

TEST_F(PhotoPickerTest, TitlesFollowMediaTypeAndMaximum)
{
    struct Case {
        int mediaType;
        int max;
        const char* title;
    };
    // Type 2 reads "Video", type 1 "Photo", with a plural only when the maximum exceeds 1; type 3
    // with a maximum of 0 reads "Select Photo".
    for (auto c : {Case{2, 5, "Select Videos"}, Case{2, 1, "Select Video"}, Case{1, 1, "Select Photo"}, Case{1, 3, "Select Photos"},
                   Case{3, 0, "Select Photo"}}) {
        auto picker = present(c.mediaType, c.max);
        EXPECT_EQ(albumList(*picker)->titleLbl->text(), c.title);
        // Each picker is dismissed and settled so the next case presents from a free host.
        picker->dismiss(false);
        settle();
    }
}

TEST_F(PhotoPickerTest, AlbumRowsListOnlyAlbumsWithTheKindOfAssetAndCountIt)
{
    auto photos = present(1, 1);
    // The copy holds six images (five stills and one gif) and three videos; Holiday counts 2
    // images of its three files here and 1 video below.
    EXPECT_EQ(rows(*albumList(*photos)), (std::vector<std::string>{"Recents / 6 Images", "Screenshots / 1 Images",
                                                                   "Animated / 1 Images", "Holiday / 2 Images"}));
    photos->dismiss(false);
    settle();
    auto videos = present(2, 1);
    // The smart album "Videos" is never listed.
    EXPECT_EQ(rows(*albumList(*videos)),
              (std::vector<std::string>{"Recents / 3 Videos", "Clips / 2 Videos", "Holiday / 1 Videos"}));
}

TEST_F(PhotoPickerTest, RecentsOpensAtOnceAndBackReturnsToTheList)
{
    auto picker = present(1, 1, true);
    auto grid = std::dynamic_pointer_cast<AssetsInAlbumViewController>(picker->topViewController());
    ASSERT_TRUE(grid);
    // recent=true pushes the Recents grid straight away, titled with its count of six.
    EXPECT_EQ(grid->albumCollection->localizedTitle(), "Recents");
    EXPECT_EQ(grid->titleLbl->text(), "Recents(6)");
    UI::TestDriver driver(window);
    // The grid's back button pops to the album list, leaving a stack of one.
    ASSERT_TRUE(driver.tap(*grid->backBtn));
    settle();
    EXPECT_TRUE(std::dynamic_pointer_cast<AlbumListViewController>(picker->topViewController()));
    EXPECT_EQ(picker->viewControllers().size(), 1u);
}

TEST_F(PhotoPickerTest, AVideoPickerOpensRecentsInALibraryWithoutPhotos)
{
    // Removing all six images leaves only the three videos.
    for (const char* name : {"Aurora.jpg", "Mandelbrot.jpg", "Life.gif", "Screenshot from 2026-11-02 09-41-00.png",
                             "Holiday/Dunes.jpg", "Holiday/Harbour.jpg"}) {
        fs::remove(fs::path(root) / name);
    }
    Photos::PhotoLibrary::shared().rescan();
    PhotoLibrarySupportFile::shared().mediaType = 1; // as a photo picker left it
    auto picker = present(2, 1, true);
    auto grid = std::dynamic_pointer_cast<AssetsInAlbumViewController>(picker->topViewController());
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->titleLbl->text(), "Recents(3)");
}

TEST_F(PhotoPickerTest, PermissionRestrictedLoadsDeniedStaysEmptyAndALaterGrantLoads)
{
    // Restricted access still loads the four photo albums.
    Photos::PhotoLibraryAuthorization::setStatus(AuthorizationStatus::Restricted);
    auto restricted = present(1, 1);
    EXPECT_EQ(albumList(*restricted)->tableViewAlbumList->numberOfRowsInSection(0), 4);
    restricted->dismiss(false);
    settle();

    int prompts = 0;
    // The script counts each prompt and leaves it on screen, so no answer is given.
    UI::SystemPrompt::setScript([&](const UI::SystemPromptRequest&) -> std::optional<int> {
        ++prompts;
        return std::nullopt; // stays on screen
    });
    Photos::PhotoLibraryAuthorization::setStatus(AuthorizationStatus::Denied);
    auto denied = present(1, 1);
    // Denied access gives no album list, zero rows and no prompt.
    EXPECT_FALSE(albumList(*denied)->albumCollections);
    EXPECT_EQ(albumList(*denied)->tableViewAlbumList->numberOfRowsInSection(0), 0);
    EXPECT_EQ(prompts, 0);
    denied->dismiss(false);
    settle();

    // Not asked yet: the prompt shows; the Recents step ran before the grant and is not repeated.
    Photos::PhotoLibraryAuthorization::setStatus(AuthorizationStatus::NotDetermined);
    UI::SystemPrompt::setScript([&](const UI::SystemPromptRequest&) -> std::optional<int> {
        ++prompts;
        return 1; // Allow
    });
    auto later = present(1, 1, true);
    auto list = albumList(*later);
    // Albums load only after the scripted grant, so the test waits for them.
    ASSERT_TRUE(runUntil([&] { return list->albumCollections.has_value(); }));
    settle();
    EXPECT_EQ(prompts, 1);
    EXPECT_EQ(Photos::PhotoLibraryAuthorization::status(), AuthorizationStatus::Authorized);
    EXPECT_EQ(list->tableViewAlbumList->numberOfRowsInSection(0), 4);
    EXPECT_EQ(later->viewControllers().size(), 1u);
}

TEST_F(PhotoPickerTest, BackDismissesThePickerAndHandsNothingBack)
{
    auto picker = present(1, 3);
    ASSERT_EQ(host->presentedViewController(), picker);
    UI::TestDriver driver(window);
    // The back button on the album list dismisses the whole picker.
    ASSERT_TRUE(driver.tap(*albumList(*picker)->backBtn));
    settle();
    EXPECT_EQ(host->presentedViewController(), nullptr);
    EXPECT_EQ(recorder->calls(), 0u);
}

TEST_F(PhotoPickerTest, ALateRowThumbnailIsNotAppliedToARowReusedForAnotherAlbum)
{
    auto picker = present(2, 1);
    auto list = albumList(*picker);
    auto& table = *list->tableViewAlbumList;
    // The first row's cell is built and then marked as if reused for another album; its thumbnail,
    // arriving later, must notice the mismatch and leave the placeholder.
    auto cell = std::dynamic_pointer_cast<tableCellAlbumList>(list->cellForRowAt(table, UI::IndexPath(0, 0)));
    cell->representedAlbumIdentifier = "another album"; // reused before the frame came
    // A condition that is always false simply runs the loop for the full 0.5 s.
    Foundation::MainLoop::instance().runUntil([] { return false; }, 0.5);
    settle();
    EXPECT_EQ(cell->thumbImgView->image(), picker->placeHolderImage);
}

TEST_F(PhotoPickerTest, AUserAlbumTitledRecentsIsNotOpenedInPlaceOfTheSmartOne)
{
    // A user folder named Recents holding a copy of one image; the rescan picks it up.
    fs::create_directories(fs::path(root) / "Recents");
    fs::copy_file(fs::path(root) / "Aurora.jpg", fs::path(root) / "Recents" / "Copy.jpg");
    Photos::PhotoLibrary::shared().rescan();
    auto picker = present(1, 1, true);
    auto grid = std::dynamic_pointer_cast<AssetsInAlbumViewController>(picker->topViewController());
    ASSERT_TRUE(grid);
    // The smart album is opened, and its count of 7 includes the copy.
    EXPECT_EQ(grid->albumCollection->assetCollectionType(), Photos::AssetCollectionType::SmartAlbum);
    EXPECT_EQ(grid->titleLbl->text(), "Recents(7)");
}

TEST_F(PhotoPickerTest, AnAlbumWithoutATitleReadsAlbum)
{
    auto picker = present(1, 1);
    auto grid = std::dynamic_pointer_cast<AssetsInAlbumViewController>(
        UI::Storyboard::named("CustomPhotoPicker")->instantiateViewController("AssetsInAlbumViewController"));
    ASSERT_TRUE(grid);
    // A collection with no title (std::nullopt), so the grid's title falls back to "Album"
    // followed by the six-image count.
    grid->albumCollection = std::make_shared<Photos::AssetCollection>(
        Photos::AssetCollectionType::SmartAlbum, Photos::AssetCollectionSubtype::SmartAlbumUserLibrary, "untitled", std::nullopt);
    picker->pushViewController(grid, false);
    settle();
    EXPECT_EQ(grid->titleLbl->text(), "Album(6)");
}

// ---- Helper ----

TEST_F(PhotoPickerTest, OverlappingAlbumFetchesEachGetTheirOwnList)
{
    // Two fetches are started back to back with different media types; each answer must follow the
    // type in force when its own fetch began.
    auto& helper = PhotoLibrarySupportFile::shared();
    std::vector<std::string> first, second;
    helper.mediaType = 2;
    helper.fetchAlbums([&](std::vector<Photos::AssetCollectionPtr> albums) {
        for (auto& a : albums) first.push_back(*a->localizedTitle());
    });
    helper.mediaType = 1;
    helper.fetchAlbums([&](std::vector<Photos::AssetCollectionPtr> albums) {
        for (auto& a : albums) second.push_back(*a->localizedTitle());
    });
    EXPECT_TRUE(first.empty()); // answers on the main queue, after the call
    Foundation::MainLoop::instance().runUntilIdle();
    EXPECT_EQ(first, (std::vector<std::string>{"Recents", "Clips", "Holiday"}));
    EXPECT_EQ(second, (std::vector<std::string>{"Recents", "Screenshots", "Animated", "Holiday"}));
    // The helper keeps four albums, the size of the photo fetch's answer.
    EXPECT_EQ(helper.albumCollections().size(), 4u);
}

TEST_F(PhotoPickerTest, VideoThumbnailIsTheFrameAtHalfTheDurationOrNothing)
{
    // Starts as a real image so the test can see the callback set it to null.
    std::shared_ptr<UI::Image> none = UI::Image::filled({1, 1}, UI::Color::blackColor());
    bool called = false;
    // A null asset is answered at once, before the call returns, with a null image.
    videoThumbnail(nullptr, [&](std::shared_ptr<UI::Image> image) {
        called = true;
        none = image;
    });
    EXPECT_TRUE(called);
    EXPECT_FALSE(none);
    // A missing file with a 2-second duration is also answered with null.
    auto missing = std::make_shared<Photos::URLAsset>(Foundation::URL::fileURL(root + "/missing.mp4"), 2.0);
    videoThumbnail(missing, [&](std::shared_ptr<UI::Image> image) { none = image; });
    EXPECT_FALSE(none);
}

TEST_F(PhotoPickerTest, AnEmptyLibraryAnswersWithAnEmptyListOnTheMainQueue)
{
    fs::path empty = fs::path(root) / "nothing";
    fs::create_directories(empty);
    // The library is rooted at a new, empty folder.
    Photos::PhotoLibrary::shared().setRootPath(empty.string());
    bool answered = false;
    PhotoLibrarySupportFile::shared().fetchAlbums([&](std::vector<Photos::AssetCollectionPtr> albums) {
        answered = true;
        EXPECT_TRUE(albums.empty());
    });
    // The answer has not come yet: it is queued on the main queue.
    EXPECT_FALSE(answered);
    Foundation::MainLoop::instance().runUntilIdle();
    EXPECT_TRUE(answered);
}

TEST_F(PhotoPickerTest, VideoThumbnailOfAGeneratedClipIsItsMiddleFrame)
{
    // Red for a second, green for two, blue for one: the middle (2 s) is green.
    const std::string clip = root + "/colours.mp4";
    // Builds a 4-second 64 x 48 clip at 10 frames per second from 1 s of red, 2 s of lime and 1 s
    // of blue; the midpoint at 2.0 s falls inside the green part, from 1 s to 3 s.
    const std::string command = "ffmpeg -hide_banner -loglevel error -y -f lavfi -i color=c=red:s=64x48:r=10:d=1 "
                                "-f lavfi -i color=c=lime:s=64x48:r=10:d=2 -f lavfi -i color=c=blue:s=64x48:r=10:d=1 "
                                "-filter_complex concat=n=3:v=1:a=0 -c:v libx264 -pix_fmt yuv420p '" + clip + "'";
    // Requires an ffmpeg executable on the path; any non-zero exit fails the test.
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::shared_ptr<UI::Image> frame;
    videoThumbnail(std::make_shared<Photos::URLAsset>(Foundation::URL::fileURL(clip), 4.0),
                   [&](std::shared_ptr<UI::Image> image) { frame = image; });
    ASSERT_TRUE(frame);
    // The centre pixel of the 64 x 48 frame.
    QColor middle = frame->qimage().pixelColor(32, 24);
    EXPECT_GT(middle.green(), 200);
    EXPECT_LT(middle.red(), 60);
    // A clip of no length asks for its first frame.
    videoThumbnail(std::make_shared<Photos::URLAsset>(Foundation::URL::fileURL(clip), 0.0),
                   [&](std::shared_ptr<UI::Image> image) { frame = image; });
    // A duration of 0 gives the frame at time 0, which is red.
    ASSERT_TRUE(frame);
    EXPECT_GT(frame->qimage().pixelColor(32, 24).red(), 200);
}

// ---- Grid ----

TEST_F(PhotoPickerTest, GridGeometry)
{
    // 375 / 3 = 125, less 10 gives 115; 8 / 4 = 2, less 10, is clamped to 0; zero or negative
    // columns count as one column, giving 300 - 10 = 290.
    EXPECT_DOUBLE_EQ(AssetsInAlbumViewController::itemSide(375, 3), 115);
    EXPECT_DOUBLE_EQ(AssetsInAlbumViewController::itemSide(8, 4), 0);     // never negative
    EXPECT_DOUBLE_EQ(AssetsInAlbumViewController::itemSide(300, 0), 290); // no columns count as one
    EXPECT_DOUBLE_EQ(AssetsInAlbumViewController::itemSide(300, -2), 290);
    auto picker = std::make_shared<CustomLibraryPickerController>();
    // A phone shows 3 columns and a tablet 4, and setting numberOfColumnForiPad to 0 yields 1.
    EXPECT_EQ(picker->numberOfColumns(), 3);
    UI::DeviceProfile::setCurrent(UI::DeviceProfile::tablet());
    EXPECT_EQ(picker->numberOfColumns(), 4);
    picker->numberOfColumnForiPad = 0;
    EXPECT_EQ(picker->numberOfColumns(), 1);
}

TEST_F(PhotoPickerTest, GridLaysOutThreeColumnsOfItemsOnAPhone)
{
    auto picker = present(1, 1);
    auto grid = openAlbum(*picker, "Recents");
    ASSERT_TRUE(grid);
    auto& cv = *grid->collectionViewAssetsInAlbum;
    auto size = grid->sizeForItemAt(cv, UI::IndexPath(0, 0));
    // 390 / 3 = 130, less 10 gives 120-point items.
    EXPECT_DOUBLE_EQ(size->width, 390.0 / 3 - 10);
    auto first = cv.cellForItemAt(UI::IndexPath(0, 0));
    auto third = cv.cellForItemAt(UI::IndexPath(0, 2));
    ASSERT_TRUE(first && third);
    EXPECT_DOUBLE_EQ(first->frame().y(), third->frame().y());
    // Three 120-point items in 130-point slots leave the third one's right edge 5 points short of
    // the 390-point width.
    EXPECT_NEAR(third->frame().maxX(), 385, 0.5);
}

TEST_F(PhotoPickerTest, MultipleSelectionStopsAtTheMaximum)
{
    auto picker = present(1, 3);
    auto grid = openAlbum(*picker, "Recents");
    ASSERT_TRUE(grid);
    auto& cv = *grid->collectionViewAssetsInAlbum;
    // Multiple selection shows Done but keeps it disabled until something is selected.
    EXPECT_FALSE(grid->doneBtn->isHidden());
    EXPECT_FALSE(grid->doneBtn->isEnabled());
    // Four taps against a maximum of 3.
    for (int i = 0; i < 4; ++i) cv.tapItemAt(UI::IndexPath(0, i));
    EXPECT_EQ(cv.indexPathsForSelectedItems().size(), 3u); // the fourth tap is refused
    EXPECT_TRUE(grid->doneBtn->isEnabled());
    auto tile = std::dynamic_pointer_cast<collectionCellAssetsInAlbum>(cv.cellForItemAt(UI::IndexPath(0, 0)));
    EXPECT_TRUE(tile->checkBoxBtn->isSelected());
    cv.tapItemAt(UI::IndexPath(0, 0)); // deselect frees a place
    EXPECT_FALSE(tile->checkBoxBtn->isSelected());
    cv.tapItemAt(UI::IndexPath(0, 3));
    EXPECT_EQ(cv.indexPathsForSelectedItems().size(), 3u);
    // Deselecting items 1, 2 and 3 empties the selection and disables Done again; Done was never
    // pressed, so nothing is handed back.
    for (int i : {1, 2, 3}) cv.tapItemAt(UI::IndexPath(0, i));
    EXPECT_TRUE(cv.indexPathsForSelectedItems().empty());
    EXPECT_FALSE(grid->doneBtn->isEnabled());
    EXPECT_EQ(recorder->calls(), 0u);
}

TEST_F(PhotoPickerTest, NoMaximumMeansNothingCanBeSelected)
{
    // A maximum of 0 refuses every selection.
    auto picker = present(1, 0);
    auto grid = openAlbum(*picker, "Recents");
    ASSERT_TRUE(grid);
    grid->collectionViewAssetsInAlbum->tapItemAt(UI::IndexPath(0, 0));
    EXPECT_TRUE(grid->collectionViewAssetsInAlbum->indexPathsForSelectedItems().empty());
    EXPECT_EQ(recorder->calls(), 0u);
}

TEST_F(PhotoPickerTest, SinglePhotoPickHandsBackTheFullSizePictureAtTheFirstTap)
{
    auto picker = present(1, 1);
    auto grid = openAlbum(*picker, "Holiday");
    ASSERT_TRUE(grid);
    // Single selection hides Done and the check boxes, and photo tiles hide the play icon.
    EXPECT_TRUE(grid->doneBtn->isHidden());
    auto tile = std::dynamic_pointer_cast<collectionCellAssetsInAlbum>(grid->collectionViewAssetsInAlbum->cellForItemAt(UI::IndexPath(0, 0)));
    EXPECT_TRUE(tile->checkBoxBtn->isHidden());
    EXPECT_TRUE(tile->playImgView->isHidden());
    grid->collectionViewAssetsInAlbum->tapItemAt(UI::IndexPath(0, 0)); // Harbour, the newest photo
    ASSERT_EQ(recorder->singleImages.size(), 1u);
    // The first tap hands back the full-size 720 x 960 picture at once; after settling the picker
    // has dismissed itself.
    EXPECT_EQ(recorder->singleImages[0]->pixelSize(), (UI::Size{720, 960}));
    settle();
    EXPECT_EQ(host->presentedViewController(), nullptr);
}

TEST_F(PhotoPickerTest, MultiplePhotoPickHandsBackFullSizePictures)
{
    auto picker = present(1, 5);
    auto grid = openAlbum(*picker, "Holiday");
    ASSERT_TRUE(grid);
    // Item 1 (Dunes) is tapped before item 0 (Harbour); Done hands both back in that order.
    grid->collectionViewAssetsInAlbum->tapItemAt(UI::IndexPath(0, 1));
    grid->collectionViewAssetsInAlbum->tapItemAt(UI::IndexPath(0, 0));
    grid->doneAction();
    ASSERT_EQ(recorder->imageCalls.size(), 1u);
    ASSERT_EQ(recorder->imageCalls[0].size(), 2u);
    EXPECT_EQ(recorder->imageCalls[0][0]->pixelSize(), (UI::Size{960, 720})); // Dunes, in selection order
    EXPECT_EQ(recorder->imageCalls[0][1]->pixelSize(), (UI::Size{720, 960})); // Harbour, upright
}

TEST_F(PhotoPickerTest, SingleVideoPickHandsBackTheFile)
{
    auto picker = present(2, 1);
    auto grid = openAlbum(*picker, "Clips");
    ASSERT_TRUE(grid);
    grid->collectionViewAssetsInAlbum->tapItemAt(UI::IndexPath(0, 0));
    // Video delivery is asynchronous, so the test waits; item 0 is the newest clip in Clips.
    ASSERT_TRUE(runUntil([&] { return recorder->singleVideos.size() == 1; }));
    EXPECT_EQ(recorder->singleVideos[0].path(), root + "/Clips/Test Pattern.mp4");
}

TEST_F(PhotoPickerTest, ThreeVideosComeBackInOneCallAndEveryTileShowsThePlayIcon)
{
    auto picker = present(2, 3);
    auto grid = openAlbum(*picker, "Recents");
    ASSERT_TRUE(grid);
    auto& cv = *grid->collectionViewAssetsInAlbum;
    // Every video tile shows the play icon; all three are selected before Done.
    for (int i = 0; i < 3; ++i) {
        auto tile = std::dynamic_pointer_cast<collectionCellAssetsInAlbum>(cv.cellForItemAt(UI::IndexPath(0, i)));
        ASSERT_TRUE(tile);
        EXPECT_FALSE(tile->playImgView->isHidden());
        cv.tapItemAt(UI::IndexPath(0, i));
    }
    grid->doneAction();
    ASSERT_TRUE(runUntil([&] { return !recorder->videoCalls.empty(); }));
    // Draining once more shows that no second call follows.
    Foundation::MainLoop::instance().runUntilIdle();
    ASSERT_EQ(recorder->videoCalls.size(), 1u);
    EXPECT_EQ(recorder->videoCalls[0].size(), 3u);
}

TEST_F(PhotoPickerTest, FramesAreKeptByAssetAskedForOnceAndShownOnlyWhereTheirAssetIs)
{
    auto picker = present(2, 1);
    auto grid = openAlbum(*picker, "Clips");
    ASSERT_TRUE(grid);
    auto& cv = *grid->collectionViewAssetsInAlbum;
    // Configuring the first tile again while its frame is on the way asks nothing new.
    auto tile = std::dynamic_pointer_cast<collectionCellAssetsInAlbum>(grid->cellForItemAt(cv, UI::IndexPath(0, 0)));
    const int asked = grid->frameRequestCount();
    // At most two requests, one for each clip, may already have been made by layout.
    EXPECT_LE(asked, 2);
    grid->cellForItemAt(cv, UI::IndexPath(0, 0));
    EXPECT_EQ(grid->frameRequestCount(), asked);
    // Reused before the frame came: the worker may already have answered, so the tile is put back
    // to what a reused cell shows, and whatever answer is still on the way must leave it there.
    tile->representedAssetIdentifier = "another asset";
    tile->assetImageView->setImage(picker->placeHolderImage);
    waitForFrames(*grid);
    EXPECT_EQ(tile->assetImageView->image(), picker->placeHolderImage);
    // Each frame is filed under its own asset, whatever order they came in.
    for (int i = 0; i < 2; ++i) {
        const auto& asset = grid->fetchResult->objectAt(i);
        ASSERT_TRUE(grid->images.contains(asset->localIdentifier()));
        auto shown = std::dynamic_pointer_cast<collectionCellAssetsInAlbum>(cv.cellForItemAt(UI::IndexPath(0, i)));
        EXPECT_EQ(shown->assetImageView->image(), grid->images[asset->localIdentifier()]);
        // Frames come back at 480 x 270 pixels.
        EXPECT_EQ(shown->assetImageView->image()->pixelSize(), (UI::Size{480, 270}));
    }
    // Exactly two requests for two assets: configuring the same tile again asked for nothing more.
    EXPECT_EQ(grid->frameRequestCount(), 2);
}

// ---- Screenshots ----

TEST_F(PhotoPickerTest, ScreenshotsOfTheAlbumListAndTheGrids)
{
    auto videos = present(2, 3);
    auto list = albumList(*videos);
    // True once no visible row still shows the placeholder thumbnail.
    auto framesShown = [&] {
        for (auto& cell : list->tableViewAlbumList->visibleCells()) {
            auto row = std::dynamic_pointer_cast<tableCellAlbumList>(cell);
            if (row && row->thumbImgView->image() == videos->placeHolderImage) return false;
        }
        return true;
    };
    // Each check drains the loop first, so thumbnails queued by workers are applied before rows
    // are inspected.
    ASSERT_TRUE(runUntil([&] {
        Foundation::MainLoop::instance().runUntilIdle();
        return framesShown();
    }));
    settle();
    EXPECT_TRUE(save("picker-albums-videos.png"));
    auto grid = openAlbum(*videos, "Recents");
    ASSERT_TRUE(grid);
    waitForFrames(*grid);
    // Selecting the second tile before the screenshot, so a check mark shows in it.
    grid->collectionViewAssetsInAlbum->tapItemAt(UI::IndexPath(0, 1));
    settle();
    EXPECT_TRUE(save("picker-grid-videos.png"));
    videos->dismiss(false);
    settle();

    auto photos = present(1, 1);
    EXPECT_TRUE(save("picker-albums-photos.png"));
    ASSERT_TRUE(openAlbum(*photos, "Recents"));
    settle();
    EXPECT_TRUE(save("picker-grid-photos.png"));
}

TEST_F(PhotoPickerTest, TabletScreenshotOfTheGridInFourColumns)
{
    UI::DeviceProfile::setCurrent(UI::DeviceProfile::tablet());
    const UI::Size screen = UI::DeviceProfile::current().screenSize;
    // The fixture's phone window is replaced by one the size of the tablet screen.
    window = std::make_shared<UI::Window>(UI::Rect(0, 0, screen.width, screen.height));
    host = std::make_shared<UI::ViewController>();
    UI::setRootViewController(*window, host);
    window->makeKeyAndVisible();
    window->layoutIfNeeded();
    auto picker = present(1, 3);
    auto grid = openAlbum(*picker, "Recents");
    ASSERT_TRUE(grid);
    auto& cv = *grid->collectionViewAssetsInAlbum;
    auto first = cv.cellForItemAt(UI::IndexPath(0, 0));
    auto fourth = cv.cellForItemAt(UI::IndexPath(0, 3));
    auto fifth = cv.cellForItemAt(UI::IndexPath(0, 4));
    ASSERT_TRUE(first && fourth && fifth);
    // With four columns the first and fourth items share a row and the fifth starts the next; each
    // item is a quarter of the screen width less 10.
    EXPECT_DOUBLE_EQ(first->frame().y(), fourth->frame().y());
    EXPECT_GT(fifth->frame().y(), first->frame().y());
    EXPECT_DOUBLE_EQ(first->frame().width(), screen.width / 4 - 10);
    cv.tapItemAt(UI::IndexPath(0, 0));
    cv.tapItemAt(UI::IndexPath(0, 2));
    settle();
    EXPECT_TRUE(save("picker-grid-photos-tablet.png"));
}
