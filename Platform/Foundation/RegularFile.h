#pragma once
// Reading a whole file that must be a regular file: opened without blocking, so a FIFO or a
// device under the name is refused at once instead of waiting for a writer.
#include <cstddef>
#include <limits>
#include <string>

namespace Foundation {

struct RegularFileContents {
    std::string bytes;       // the whole file when it was read
    int error = 0;           // errno of the open or read that failed; 0 otherwise
    bool notRegular = false; // the name leads to something other than a regular file
    bool tooLarge = false;   // the file holds more than the bytes allowed; nothing is kept
    bool read() const { return error == 0 && !notRegular && !tooLarge; }
};

// Reads at most `maxBytes` (one byte more is refused as too large, without reading the rest).
RegularFileContents readRegularFile(const std::string& path,
                                    std::size_t maxBytes = std::numeric_limits<std::size_t>::max());

} // namespace Foundation
