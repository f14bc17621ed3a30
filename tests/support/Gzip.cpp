/*
 * Builds a gzip stream by compressing one copy of the data with raw deflate. It pastes that
 * compressed copy the requested number of times between a hand-written header and a final empty
 * block, then appends the CRC-32 and the length. The whole stream's CRC is folded from the single
 * copy's CRC with crc32_combine, so the repeats are never hashed.
 */
#include "Gzip.h"

#include <zlib.h>

namespace TestSupport {

std::string gzipOfRepeated(const std::string& data, int times)
{
    z_stream z{};
    // Negative window bits give raw deflate with no zlib wrapper, so the gzip framing around it
    // can be written by hand.
    deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY); // raw deflate
    auto deflated = [&z](const std::string& in, int flush) {
        std::string out;
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
        z.avail_in = static_cast<uInt>(in.size());
        char buffer[64 * 1024];
        do {
            z.next_out = reinterpret_cast<Bytef*>(buffer);
            z.avail_out = sizeof buffer;
            deflate(&z, flush);
            out.append(buffer, sizeof buffer - z.avail_out);
        } while (z.avail_out == 0);
        return out;
    };
    const std::string copy = deflated(data, Z_FULL_FLUSH);
    std::string gzip("\x1f\x8b\x08\0\0\0\0\0\0\x03", 10); // header: deflate, no name, no time
    const uLong copyCrc = crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()));
    uLong crc = crc32(0, nullptr, 0);
    for (int i = 0; i < times; ++i) {
        gzip += copy;
        // Extends the running CRC by one more copy of data.size() bytes.
        crc = crc32_combine(crc, copyCrc, static_cast<z_off_t>(data.size()));
    }
    gzip += deflated({}, Z_FINISH);
    deflateEnd(&z);
    const uLong size = static_cast<uLong>(data.size()) * static_cast<uLong>(times);
    for (uLong word : {crc, size})
        for (int byte = 0; byte < 4; ++byte) gzip += static_cast<char>((word >> (8 * byte)) & 0xFF);
    return gzip;
}

} // namespace TestSupport
