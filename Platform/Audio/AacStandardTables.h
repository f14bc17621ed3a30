#pragma once
// AAC's normative tables (ISO/IEC 14496-3) that reading an AAC-LC bitstream needs: the Huffman
// codebooks of the scalefactors and the spectrum, and the scalefactor bands of each sample rate.
#include <cstdint>

namespace Audio::detail::AacTables {

// A Huffman codebook: entry i is the codeword of value i (right-aligned) and its length in bits.
struct Codebook {
    const std::uint32_t* codes;
    const std::uint8_t* lengths;
    int size;
};

// The scalefactor codebook: value i codes the difference i - 60.
extern const Codebook kScalefactor;
// Spectrum codebooks 1 to 11 (kSpectrum[0] is codebook 1).
extern const Codebook kSpectrum[11];

// Scalefactor bands of one window length: band b covers lines [offsets[b], offsets[b + 1]).
struct BandTable {
    const std::uint16_t* offsets;
    int bands;
};

// Indexed by the sampling frequency index (0: 96000 Hz ... 12: 7350 Hz).
extern const BandTable kLongBands[13];  // 1024-line windows
extern const BandTable kShortBands[13]; // 128-line windows

} // namespace Audio::detail::AacTables
