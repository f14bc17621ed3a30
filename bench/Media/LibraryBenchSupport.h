#pragma once
// A music folder of many small songs for the library benchmarks.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include <stdlib.h>

namespace LibraryBench {

// Songs in the benchmark library: 10,000, or $THRUMBELT_BENCH_LIBRARY_FILES.
inline std::size_t songCount()
{
    const char* text = std::getenv("THRUMBELT_BENCH_LIBRARY_FILES");
    return text && std::atoi(text) > 0 ? static_cast<std::size_t>(std::atoi(text)) : 10000;
}

// A new empty folder named `prefix` and a unique suffix in $TMPDIR (or /tmp).
inline std::filesystem::path makeTemporaryFolder(const std::string& prefix)
{
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + prefix + "-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!::mkdtemp(buffer.data())) throw std::runtime_error("mkdtemp failed");
    return buffer.data();
}

// Writes `count` songs into `music`: one short MP3 made by ffmpeg (in `work`), copied with its
// placeholder title digits replaced, so every file has a title of its own; a hundred files a folder.
inline void writeSongs(const std::filesystem::path& music, std::size_t count, const std::filesystem::path& work)
{
    namespace fs = std::filesystem;
    fs::create_directories(work);
    const fs::path source = work / "template.mp3";
    const std::string command = "ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi -i "
                                "sine=frequency=440:sample_rate=44100:duration=0.2 -ac 1 -b:a 32k "
                                "-metadata title=Song_0000000 -metadata artist=Bench -metadata album=Scan '" +
                                source.string() + "'";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("ffmpeg failed: " + command);
    std::ifstream in(source, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string placeholder = "Song_0000000";
    const std::size_t at = bytes.find(placeholder);
    if (at == std::string::npos) throw std::runtime_error("title placeholder not found");
    for (std::size_t i = 0; i < count; ++i) {
        char digits[8];
        std::snprintf(digits, sizeof digits, "%07zu", (i * 7919) % 10000000);
        std::memcpy(bytes.data() + at + 5, digits, 7);
        const fs::path folderOfFile = music / ("Album " + std::to_string(i / 100));
        if (i % 100 == 0) fs::create_directories(folderOfFile);
        std::ofstream(folderOfFile / ("Track " + std::to_string(i) + ".mp3"), std::ios::binary) << bytes;
    }
}

} // namespace LibraryBench
