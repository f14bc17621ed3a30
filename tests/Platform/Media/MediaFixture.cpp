/*
 * Generates small synthetic media files for tests by running ffmpeg on lavfi sources: a sine tone,
 * a solid colour or a test pattern. One helper runs each command to completion and turns any
 * failure into a non-fatal test failure. Each writer first creates the parent folders of its
 * target. It then appends arguments in order: inputs, then stream maps and codecs, then metadata,
 * with the output path last.
 */
#include "MediaFixture.h"

#include "Files.h"

#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

#include <filesystem>

namespace MediaFixture {

namespace {

// Runs ffmpeg with fixed leading flags: only errors are logged, stdin is never read so the process
// cannot stall on a prompt, and -y overwrites an existing output.
void run(const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start("ffmpeg", QStringList{"-hide_banner", "-loglevel", "error", "-nostdin", "-y"} + arguments);
    // A failed start, a run past 60 s, a crash or a non-zero exit each add a failure with the
    // command and everything ffmpeg printed. The test still continues, and callers get no result
    // they could check.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        ADD_FAILURE() << "ffmpeg failed: " << arguments.join(' ').toStdString() << "\n"
                      << process.readAll().toStdString();
    }
}

QString q(const std::string& text) { return QString::fromStdString(text); }

void makeParent(const std::string& path)
{
    // Creates every missing folder above the file, so writers can target fresh nested paths.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
}

} // namespace

void writeTone(const std::string& path, double seconds, const Tags& tags, const std::string& coverPath, double frequency)
{
    makeParent(path);
    QStringList arguments{"-f", "lavfi", "-i",
                          QString("sine=frequency=%1:sample_rate=44100:duration=%2").arg(frequency).arg(seconds)};
    // With a cover, the image becomes input 1. The maps keep the tone's audio and that image, copy
    // it unencoded and mark it as the attached picture under ID3v2.3 tags.
    if (!coverPath.empty()) {
        arguments << "-i" << q(coverPath) << "-map" << "0:a" << "-map" << "1:v" << "-c:v" << "copy"
                  << "-disposition:v" << "attached_pic" << "-id3v2_version" << "3";
    }
    arguments << "-ac" << "1";
    // Only tags that are set are written, each as one key=value metadata option.
    if (tags.title) arguments << "-metadata" << q("title=" + *tags.title);
    if (tags.artist) arguments << "-metadata" << q("artist=" + *tags.artist);
    if (tags.album) arguments << "-metadata" << q("album=" + *tags.album);
    arguments << q(path);
    run(arguments);
}

void writeCover(const std::string& path, const std::string& colour)
{
    makeParent(path);
    // Writes a single frame of a 64x64 colour source, in the format implied by the extension of
    // path.
    run({"-f", "lavfi", "-i", q("color=c=" + colour + ":s=64x64:d=1"), "-frames:v", "1", q(path)});
}

void writeText(const std::string& path, const std::string& contents)
{
    makeParent(path);
    TestSupport::writeFile(path, contents);
}

} // namespace MediaFixture

namespace MediaFixture {

void writeClip(const std::string& path, double seconds, int width, int height, bool withSound)
{
    makeParent(path);
    QStringList arguments{"-f", "lavfi", "-i",
                          QString("testsrc=duration=%1:size=%2x%3:rate=25").arg(seconds).arg(width).arg(height)};
    if (withSound) {
        arguments << "-f" << "lavfi" << "-i" << QString("sine=frequency=440:sample_rate=44100:duration=%1").arg(seconds)
                  << "-c:a" << "aac" << "-ac" << "1";
    }
    // The MPEG-4 video codec at fixed quality with 4:2:0 pixels; with sound, the second lavfi
    // input adds a mono AAC track.
    arguments << "-c:v" << "mpeg4" << "-q:v" << "3" << "-pix_fmt" << "yuv420p" << q(path);
    run(arguments);
}

} // namespace MediaFixture
