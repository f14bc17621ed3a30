/*
 * Hashes the path's bytes one at a time, XOR then multiply, so the same relative path gives the
 * same identifier on every run.
 */
#include "PersistentID.h"

namespace Media {

PersistentID persistentIDForRelativePath(std::string_view relativePath)
{
    constexpr std::uint64_t offsetBasis = 0xcbf29ce484222325ULL;
    constexpr std::uint64_t prime = 0x100000001b3ULL;
    std::uint64_t hash = offsetBasis;
    for (unsigned char byte : relativePath) {
        hash ^= byte;
        hash *= prime;
    }
    return hash;
}

} // namespace Media
