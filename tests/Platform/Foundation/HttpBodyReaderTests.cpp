#include "Platform/Foundation/HttpBodyReader.h"

#include "Gzip.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Foundation::HttpBodyReader;
using State = HttpBodyReader::State;

namespace {

QByteArray bytes(const std::string& s) { return QByteArray(s.data(), static_cast<qsizetype>(s.size())); }

// The body as HTTP "deflate" sends it: a zlib stream (Qt's compressed form without its length).
std::string zlibOf(const std::string& data) { return qCompress(bytes(data)).mid(4).toStdString(); }

} // namespace

// A body is taken in the pieces it arrives in and comes to what it decodes to, counted against
// the cap as it decodes; an encoding not asked for, a stream that is not one or one that ends
// early cannot be read. Once it fails, later pieces change nothing.
TEST(HttpBodyReader, DecodesAndCountsTheBodyAsItArrives)
{
    const std::string text(1000, 'a');
    const std::string gzip = TestSupport::gzipOfRepeated(text, 1);
    struct Case {
        const char* what;
        std::string encoding;
        std::string sent;
        std::size_t piece; // bytes per piece (0: all at once)
        qint64 cap;
        State state;
        std::string body;
    };
    const Case cases[] = {
        {"as it is", "", text, 0, 1000, State::Reading, text},
        {"identity, in pieces", " Identity ", text, 7, 1000, State::Reading, text},
        {"as it is, past the cap", "", text, 0, 999, State::TooLarge, ""},
        {"gzip", "gzip", gzip, 0, 1000, State::Reading, text},
        {"gzip a byte at a time", "GZIP", gzip, 1, 1000, State::Reading, text},
        {"x-gzip", "x-gzip", gzip, 0, 1000, State::Reading, text},
        {"deflate", "deflate", zlibOf(text), 0, 1000, State::Reading, text},
        {"gzip inflating past the cap", "gzip", gzip, 0, 999, State::TooLarge, ""},
        {"a megabyte of gzip inflating to a gigabyte", "gzip",
         TestSupport::gzipOfRepeated(std::string(1 << 20, '\0'), 1024), 64 * 1024, 1 << 20, State::TooLarge, ""},
        {"gzip followed by more", "gzip", gzip + "trailing", 0, 1000, State::Reading, text},
        {"not gzip", "gzip", "plain words", 0, 1000, State::Unreadable, ""},
        {"gzip cut short", "gzip", gzip.substr(0, gzip.size() - 12), 0, 1000, State::Unreadable, ""},
        {"an encoding not asked for", "br", text, 0, 1000, State::Unreadable, ""},
    };
    for (const Case& c : cases) {
        HttpBodyReader reader(c.cap);
        const std::size_t piece = c.piece ? c.piece : c.sent.size();
        for (std::size_t at = 0; at < c.sent.size(); at += piece)
            reader.take(bytes(c.sent.substr(at, piece)), bytes(c.encoding));
        EXPECT_EQ(reader.finish(), c.state) << c.what;
        EXPECT_EQ(reader.body().toStdString(), c.body) << c.what;
        if (c.state == State::Reading) continue;
        EXPECT_EQ(reader.take(bytes(text), ""), c.state) << c.what;
        EXPECT_TRUE(reader.body().isEmpty()) << c.what;
    }
}
