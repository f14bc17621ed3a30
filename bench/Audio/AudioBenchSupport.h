#pragma once
// Shared by the audio benchmarks: a temporary folder, a generated song, peak memory.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace AudioBench {

inline std::string temporaryFolder()
{
    static const std::string folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "thrumbelt-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        return pattern;
    }();
    return folder;
}

// A stereo 44.1 kHz song of `seconds` made by the ffmpeg tool: a chord with a slow tremolo over
// pink noise, encoded with `codecArgs` into `name`. Returns its path.
inline std::string makeSong(const std::string& name, int seconds, const std::string& codecArgs)
{
    const std::string path = temporaryFolder() + "/" + name;
    if (std::filesystem::exists(path)) return path;
    const std::string d = std::to_string(seconds);
    const std::string command =
        "ffmpeg -hide_banner -nostdin -v error -y"
        " -f lavfi -i 'sine=frequency=220:sample_rate=44100:duration=" + d + "'"
        " -f lavfi -i 'sine=frequency=277:sample_rate=44100:duration=" + d + "'"
        " -f lavfi -i 'anoisesrc=color=pink:sample_rate=44100:amplitude=0.15:duration=" + d + "'"
        " -filter_complex '[0:a][1:a]amerge=inputs=2,tremolo=f=0.5:d=0.6[chord];[chord][2:a]amix=inputs=2:normalize=0'"
        " -ac 2 " + codecArgs + " '" + path + "'";
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "could not make %s with the ffmpeg tool\n", path.c_str());
        std::exit(1);
    }
    return path;
}

// Peak resident memory (VmHWM) in KiB; resetPeakMemory() starts a new peak from the current use.
inline long memoryValue(const char* key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::char_traits<char>::length(key));
    return 0;
}
inline long peakMemoryKiB() { return memoryValue("VmHWM:"); }
inline long currentMemoryKiB() { return memoryValue("VmRSS:"); }
inline void resetPeakMemory()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

} // namespace AudioBench
