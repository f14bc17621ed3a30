// The app quitting while songs play (the shared play queue and the 3D speaker screen's player):
// the process ends at once, with nothing left waiting on what already went.
#include "TestSupport.h"
#include "ToneFile.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

TEST(ProcessExit, QuittingWhileSongsPlayEndsTheProcess)
{
    const auto song = TestSupport::toneFile("exit-probe", "probe.wav", 44100, 5, 2, 440);
    const std::string home = TestSupport::temporaryRoot() + "/exit-probe-home";
    std::filesystem::create_directories(home);
    const std::string command = "THRUMBELT_HOME='" + home + "' timeout 30 '" THRUMBELT_EXIT_PROBE "' '" + song.path() +
                                "' > /dev/null 2>&1";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "124: it hung on its way out; 3: nothing played";
}
