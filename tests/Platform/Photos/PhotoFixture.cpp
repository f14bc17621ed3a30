/*
 * Builds a fresh photo library for each test. makeLibraryFolder copies the bundled SamplePhotos
 * folder into a numbered folder under the test root. It then stamps each file in kOrder with a
 * modification time one hour after the one before, so sorting by date has a known result. SetUp
 * points the shared PhotoLibrary at that copy, clears its sample-library path, resets
 * authorisation and then sets it to Authorized. TearDown resets authorisation again and clears the
 * services setting overrides. identifiers flattens a fetch into its local identifiers for
 * comparison.
 */
#include "PhotoFixture.h"

#include "TestSupport.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/MainLoop.h"
#include "Platform/Photos/Authorization.h"
#include "Platform/Photos/PhotoLibrary.h"
#include "Platform/Services/ServicesSettings.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <sys/stat.h>
#include <sys/time.h>

namespace fs = std::filesystem;

namespace PhotoTest {

namespace {

// Files of the sample library from oldest to newest.
const char* const kOrder[] = {
    "Aurora.jpg", "Holiday/Dunes.jpg", "Holiday/Harbour.jpg", "Mandelbrot.jpg", "Life.gif",
    "Screenshot from 2026-11-02 09-41-00.png", "Clips/Cells.mp4", "Clips/Test Pattern.mp4", "Holiday/Waves.mp4",
};

// Sets both the access time and the modification time to whole seconds, because the cast drops any
// fraction. A failing ASSERT_EQ only returns from this helper, so the loop that calls it goes on.
void setModificationTime(const fs::path& path, double seconds)
{
    struct timeval times[2];
    times[0].tv_sec = static_cast<time_t>(seconds);
    times[0].tv_usec = 0;
    times[1] = times[0];
    ASSERT_EQ(::utimes(path.c_str(), times), 0) << path;
}

} // namespace

std::string makeLibraryFolder()
{
    // The static atomic counter gives each call in the process its own folder name (photos-1,
    // photos-2, …). remove_all clears anything an earlier run left under the same number before
    // the recursive copy.
    static std::atomic<int> counter{0};
    fs::path folder = fs::path(TestSupport::temporaryRoot()) / ("photos-" + std::to_string(++counter));
    fs::remove_all(folder);
    fs::copy(fs::path(Foundation::Bundle::main().resourcePath()) / "SamplePhotos", folder, fs::copy_options::recursive);
    const double base = 1767225600; // 2026-01-01 00:00 UTC
    int index = 0;
    // The file at index i gets base + 3600·i seconds: Aurora.jpg gets base, and Holiday/Waves.mp4,
    // the ninth, gets base + 28800.
    for (const char* name : kOrder) setModificationTime(folder / name, base + 3600.0 * index++);
    return folder.string();
}

std::vector<std::string> identifiers(const Photos::FetchResult<Photos::AssetPtr>& result)
{
    std::vector<std::string> out;
    for (const auto& asset : result) out.push_back(asset->localIdentifier());
    return out;
}

void PhotoFixture::SetUp()
{
    root = makeLibraryFolder();
    // An empty sample path means the shared library serves only this root, with no fallback
    // library.
    Photos::PhotoLibrary::shared().setSampleLibraryPath("");
    Photos::PhotoLibrary::shared().setRootPath(root);
    // Resetting before setting means every test starts from Authorized, whatever status an earlier
    // test left.
    Photos::PhotoLibraryAuthorization::resetForTesting();
    Photos::PhotoLibraryAuthorization::setStatus(Photos::AuthorizationStatus::Authorized);
}

void PhotoFixture::TearDown()
{
    Photos::PhotoLibraryAuthorization::resetForTesting();
    // Clears overrides so settings changed by one test do not carry into the next.
    Services::ServicesSettings::clearOverrides();
}

} // namespace PhotoTest
