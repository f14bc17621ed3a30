// The capture file's WAV header: the form standard readers take for float samples without a
// warning (an 18-byte fmt chunk and a fact chunk), with every size kept up to date as the file grows.
#include "Platform/Audio/WavWriter.h"

#include "Files.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

using Audio::WavWriter;

namespace {

std::uint32_t get32(const std::string& b, std::size_t at)
{
    return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}

std::uint16_t get16(const std::string& b, std::size_t at)
{
    return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8);
}

struct Chunk {
    std::size_t offset = 0; // of its contents
    std::uint32_t size = 0;
};

// The chunks of a RIFF WAVE file, walked as a reader walks them; empty when the outer header or
// a chunk's size does not fit the file.
std::map<std::string, Chunk> chunksOf(const std::string& bytes)
{
    std::map<std::string, Chunk> chunks;
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) return {};
    if (get32(bytes, 4) != bytes.size() - 8) return {};
    for (std::size_t at = 12; at < bytes.size();) {
        if (at + 8 > bytes.size()) return {};
        const Chunk chunk{at + 8, get32(bytes, at + 4)};
        if (chunk.offset + chunk.size > bytes.size()) return {};
        chunks[bytes.substr(at, 4)] = chunk;
        at = chunk.offset + chunk.size + (chunk.size & 1);
    }
    return chunks;
}

// What a strict reader checks of a float file with `frames` stereo frames at 44.1 kHz; empty when
// all holds, else the first thing that does not.
std::string headerProblem(const std::string& path, std::uint32_t frames)
{
    const std::string bytes = TestSupport::readFile(path);
    const auto chunks = chunksOf(bytes);
    if (chunks.empty()) return "not a well-formed RIFF WAVE file";
    if (!chunks.count("fmt ") || !chunks.count("fact") || !chunks.count("data")) return "fmt, fact or data missing";
    const Chunk fmt = chunks.at("fmt ");
    if (fmt.size != 18) return "fmt chunk of " + std::to_string(fmt.size) + " bytes";
    const std::size_t f = fmt.offset;
    if (get16(bytes, f) != 3 || get16(bytes, f + 2) != 2 || get32(bytes, f + 4) != 44100 ||
        get32(bytes, f + 8) != 44100 * 8 || get16(bytes, f + 12) != 8 || get16(bytes, f + 14) != 32 ||
        get16(bytes, f + 16) != 0)
        return "fmt chunk fields";
    const Chunk fact = chunks.at("fact");
    if (fact.size != 4 || get32(bytes, fact.offset) != frames) return "fact chunk does not count the frames";
    const Chunk data = chunks.at("data");
    if (data.size != frames * 8 || data.offset + data.size != bytes.size()) return "data chunk size";
    if (chunks.at("fmt ").offset > fact.offset || fact.offset > data.offset) return "chunk order";
    return {};
}

TEST(WavWriter, TheHeaderIsTheStandardFloatFormAndFollowsTheFileAsItGrows)
{
    const std::string path = TestSupport::emptyFolder("wav-writer") + "/capture.wav";
    std::vector<float> frames(2 * 1000, 0.25f);
    {
        WavWriter writer(path, 44100, 2);
        writer.flush();
        EXPECT_EQ(headerProblem(path, 0), "") << "an empty capture";
        writer.write(frames.data(), 1000);
        writer.flush();
        EXPECT_EQ(headerProblem(path, 1000), "");
        writer.write(frames.data(), 500);
        writer.flush();
        EXPECT_EQ(headerProblem(path, 1500), "") << "kept up to date while capture goes on";
        writer.write(frames.data(), 250);
    }
    EXPECT_EQ(headerProblem(path, 1750), "") << "finished when closed";
}

// sox, when installed, reads the file without a warning.
TEST(WavWriter, SoxReadsTheCaptureWithoutAWarning)
{
    if (std::system("command -v sox >/dev/null 2>&1") != 0) GTEST_SKIP() << "sox is not installed";
    const std::string folder = TestSupport::emptyFolder("wav-writer-sox");
    const std::string path = folder + "/capture.wav";
    {
        WavWriter writer(path, 44100, 2);
        std::vector<float> frames(2 * 4410, 0.5f);
        writer.write(frames.data(), 4410);
    }
    const std::string report = folder + "/sox.txt";
    ASSERT_EQ(std::system(("sox -V2 '" + path + "' -n stat >'" + report + "' 2>&1").c_str()), 0)
        << TestSupport::readFile(report);
    const std::string said = TestSupport::readFile(report);
    EXPECT_EQ(said.find("WARN"), std::string::npos) << said;
    std::string compact;
    for (char c : said)
        if (c != ' ') compact += c;
    EXPECT_NE(compact.find("Samplesread:8820\n"), std::string::npos) << said;
}

} // namespace
