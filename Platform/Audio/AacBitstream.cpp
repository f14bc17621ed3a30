/*
 * Parses one raw AAC-LC frame just far enough to locate its fields. It gathers into AacFrameInfo
 * the channels, each global gain and its bit position, the largest scalefactor and noise energy,
 * and the tools used. parseAacFrame copies the frame into a zero-padded buffer for FrameParser,
 * whose element loop passes each channel to channelStream; that reads the window data, sections,
 * scalefactors, pulse and noise-shaping data, then walks the spectrum with Huffman decoders built
 * once per process. raiseAacFrameLevel then rewrites every global gain in place: scalefactors and
 * noise energies accumulate from it, so all rise by the same steps, and each is checked against
 * its limit first.
 */
#include "AacBitstream.h"

#include "AacStandardTables.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace Audio::detail {

namespace {

// The values of the 3-bit element type. Types 2 and 5 are not handled, so parse fails on them.
enum ElementType { kSingleChannel = 0, kChannelPair = 1, kLowFrequency = 3, kDataStream = 4, kFill = 6, kEnd = 7 };
// Only the eight-short sequence is told apart; every other sequence is read as one long window.
enum WindowSequence { kEightShort = 2 };
constexpr int kNoiseCodebook = 13;
constexpr int kFirstIntensityCodebook = 14; // 14 and 15: intensity stereo
constexpr int kNoiseOffset = 90;         // a channel's first noise energy counts from global gain - 90
constexpr int kLargestNoiseEnergy = 155; // decoders clip noise energies above this

// Every parse error is an AacBitstreamError that names the bit where it was found.
[[noreturn]] void fail(const std::string& what, std::int64_t bit)
{
    throw AacBitstreamError("AAC frame: " + what + " (at bit " + std::to_string(bit) + ")");
}

// Reads bits from a buffer followed by at least 8 bytes of zeros (so peeks need no bounds check);
// moving past `bits` is an error.
class BitReader {
public:
    // bits_ counts only the frame's own bytes. The padding serves peek alone and can never be
    // skipped into.
    BitReader(const std::uint8_t* padded, std::size_t bytes) : data_(padded), bits_(static_cast<std::int64_t>(bytes) * 8) {}

    std::int64_t position() const { return pos_; }
    std::int64_t size() const { return bits_; }

    // The next `count` (1...32) bits, zeros past the end; does not move.
    std::uint32_t peek(int count) const
    {
        // Loads the 8 bytes that hold the current bit and swaps them so the first stream byte is
        // the most significant. Shifting left by pos & 7 drops the bits already read and leaves at
        // least 57. The right shift then keeps the top `count`. Example: at bit 13 with count 4,
        // the load starts at byte 1, shifts left by 5 and returns bits 13 to 16. A count of 0
        // would shift a 64-bit value by 64, so read handles 0 itself.
        std::uint64_t window;
        std::memcpy(&window, data_ + (pos_ >> 3), 8);
        window = __builtin_bswap64(window);
        return static_cast<std::uint32_t>((window << (pos_ & 7)) >> (64 - count));
    }
    void skip(std::int64_t count)
    {
        // A negative count, or one that reaches past the frame's last bit, fails. So pos_ never
        // exceeds bits_, and every peek stays within the padding.
        if (count < 0 || pos_ + count > bits_) fail("the frame ends inside an element", pos_);
        pos_ += count;
    }
    std::uint32_t read(int count)
    {
        if (count == 0) return 0;
        const std::uint32_t value = peek(count);
        skip(count);
        return value;
    }
    // Aligns relative to the start of the frame: at bit 13 it skips 3 bits.
    void alignToByte() { skip((8 - (pos_ & 7)) & 7); }

private:
    const std::uint8_t* data_;
    std::int64_t bits_;
    std::int64_t pos_ = 0;
};

// A table-driven Huffman decoder: the next kPrimaryBits bits index a table; longer codewords
// continue in a second table for their prefix.
class HuffmanDecoder {
public:
    // One table slot: a codeword's value and length. For unsigned codebooks it also holds
    // precomputed counts, so decode can skip the sign bits and the parser knows how many escape
    // sequences follow.
    struct Entry {
        std::int16_t value = -1; // -1: no codeword (or a second table)
        std::uint8_t length = 0;
        std::uint8_t signs = 0;   // sign bits that follow (unsigned spectrum codebooks)
        std::uint8_t span = 0;    // the codeword and its sign bits
        std::uint8_t escapes = 0; // escape sequences that follow (codebook 11)
        std::uint8_t subBits = 0; // a second table indexed by this many further bits
        std::uint16_t sub = 0;    // where it starts in subEntries_
    };

    // `dimension` 4 or 2 values per codeword, each in [0, modulo) minus `offset` (0: unsigned values
    // with sign bits); 0 for the scalefactor codebook.
    HuffmanDecoder(const AacTables::Codebook& book, int dimension, int modulo, bool isSigned, bool escape)
        : primary_(std::size_t{1} << kPrimaryBits)
    {
        // First pass: each codeword longer than 9 bits marks its 9-bit prefix slot with the
        // largest number of further bits that any codeword under that prefix needs.
        for (int i = 0; i < book.size; ++i) {
            const int length = book.lengths[i];
            if (length > kPrimaryBits) {
                Entry& e = primary_[book.codes[i] >> (length - kPrimaryBits)];
                e.subBits = static_cast<std::uint8_t>(std::max<int>(e.subBits, length - kPrimaryBits));
            }
        }
        // Second pass: each marked prefix gets a second table of 2^subBits slots, placed one after
        // another in subEntries_.
        for (Entry& e : primary_)
            if (e.subBits) {
                e.sub = static_cast<std::uint16_t>(subEntries_.size());
                subEntries_.resize(subEntries_.size() + (std::size_t{1} << e.subBits));
            }
        // Third pass: fills every slot from which a codeword can be reached.
        for (int i = 0; i < book.size; ++i) {
            Entry entry;
            entry.value = static_cast<std::int16_t>(i);
            entry.length = book.lengths[i];
            // An unsigned codebook's index holds `dimension` digits in base `modulo`. Each nonzero
            // digit is followed by a sign bit. In the escape codebook, each digit equal to modulo
            // - 1 is also followed by an escape sequence. Example with modulo 3 and dimension 4:
            // index 5 has the digits 2, 1, 0, 0, so it has two sign bits.
            if (dimension > 0 && !isSigned) {
                int v = i;
                for (int d = 0; d < dimension; ++d, v /= modulo) {
                    const int value = v % modulo;
                    entry.signs = static_cast<std::uint8_t>(entry.signs + (value != 0));
                    entry.escapes = static_cast<std::uint8_t>(entry.escapes + (escape && value == modulo - 1));
                }
            }
            entry.span = static_cast<std::uint8_t>(entry.length + entry.signs);
            const int length = entry.length;
            const std::uint32_t code = book.codes[i];
            if (length <= kPrimaryBits) {
                // A short codeword fills every primary slot whose first bits are its code: a
                // codeword of length 4 fills 2^5 = 32 slots.
                const std::uint32_t first = code << (kPrimaryBits - length);
                for (std::uint32_t j = 0; j < (1u << (kPrimaryBits - length)); ++j) primary_[first + j] = entry;
            } else {
                const Entry& table = primary_[code >> (length - kPrimaryBits)];
                const int rest = length - kPrimaryBits;
                // The bits of a long codeword that follow its prefix lead its second-table index,
                // repeated over the remaining bits. Example: a length-12 codeword under a 5-bit
                // table puts its last 3 bits first and fills 4 slots.
                const std::uint32_t first = (code & ((1u << rest) - 1)) << (table.subBits - rest);
                for (std::uint32_t j = 0; j < (1u << (table.subBits - rest)); ++j) subEntries_[table.sub + first + j] = entry;
            }
        }
    }

    // Reads one codeword, and with `withSigns` the sign bits after it.
    const Entry& decode(BitReader& reader, bool withSigns = false) const
    {
        // A second table is indexed by the bits after the first 9, taken from a wider peek.
        const Entry* e = &primary_[reader.peek(kPrimaryBits)];
        if (e->subBits) e = &subEntries_[e->sub + (reader.peek(kPrimaryBits + e->subBits) & ((1u << e->subBits) - 1))];
        // A slot that no codeword reaches still holds the value -1.
        if (e->value < 0) fail("an invalid Huffman codeword", reader.position());
        // Sign bits are skipped, not read, because only the positions of the fields are needed.
        reader.skip(withSigns ? e->span : e->length);
        return *e;
    }

private:
    static constexpr int kPrimaryBits = 9;
    std::vector<Entry> primary_;
    std::vector<Entry> subEntries_;
};

// spectrum[i] serves codebook i + 1. Codebooks 1, 2, 5 and 6 are passed as signed, the rest count
// sign bits, and only codebook 11 counts escapes.
struct Decoders {
    HuffmanDecoder scalefactor{AacTables::kScalefactor, 0, 0, true, false};
    std::array<HuffmanDecoder, 11> spectrum{{
        {AacTables::kSpectrum[0], 4, 3, true, false},
        {AacTables::kSpectrum[1], 4, 3, true, false},
        {AacTables::kSpectrum[2], 4, 3, false, false},
        {AacTables::kSpectrum[3], 4, 3, false, false},
        {AacTables::kSpectrum[4], 2, 9, true, false},
        {AacTables::kSpectrum[5], 2, 9, true, false},
        {AacTables::kSpectrum[6], 2, 8, false, false},
        {AacTables::kSpectrum[7], 2, 8, false, false},
        {AacTables::kSpectrum[8], 2, 13, false, false},
        {AacTables::kSpectrum[9], 2, 13, false, false},
        {AacTables::kSpectrum[10], 2, 17, false, true},
    }};
};

// Built once on first use. C++ makes that initialisation thread-safe, and afterwards the tables
// are only read.
const Decoders& decoders()
{
    static const Decoders instance;
    return instance;
}

// The defaults describe a long window: one group of one window, with no bands.
struct WindowInfo {
    bool shortWindows = false;
    int maxSfb = 0;
    int groups = 1;
    std::array<int, 8> groupLength{1, 0, 0, 0, 0, 0, 0, 0};
};

class FrameParser {
public:
    FrameParser(const std::uint8_t* padded, std::size_t bytes, int frequencyIndex, AacFrameInfo& info)
        : reader_(padded, bytes), frequencyIndex_(frequencyIndex), info_(info), decoders_(decoders())
    {
    }

    void parse()
    {
        for (;;) {
            // `at` marks the element's first bit for error messages.
            const std::int64_t at = reader_.position();
            const std::uint32_t type = reader_.read(3);
            if (type == kEnd) break;
            if (type == kSingleChannel || type == kLowFrequency) {
                // Element tags are read past without being checked.
                reader_.read(4); // element tag
                // A low-frequency element counts as one channel as well.
                const int channel = addChannels(1, at);
                WindowInfo window;
                channelStream(channel, false, window);
                if (type == kLowFrequency) ++info_.lowFrequencyElements;
                // elementEndBit ends up at the end of the last channel element.
                info_.elementEndBit = reader_.position();
            } else if (type == kChannelPair) {
                reader_.read(4);
                const int first = addChannels(2, at);
                // With a common window, the window information is read once here, before either
                // channel, and both channels use it.
                const bool commonWindow = reader_.read(1) != 0;
                WindowInfo common;
                if (commonWindow) {
                    info_.commonWindow = true;
                    common = windowInfo();
                    const int msMask = static_cast<int>(reader_.read(2));
                    if (msMask == 3) fail("a reserved mid/side mask type", reader_.position());
                    // Mask type 1 sends one flag bit per band of each group; types 0 and 2 send
                    // none.
                    if (msMask == 1) reader_.skip(static_cast<std::int64_t>(common.groups) * common.maxSfb);
                    // The largest mask type seen in any pair is kept.
                    info_.msMask = std::max(info_.msMask, msMask);
                }
                // Without a common window, each channel reads its own window information into its
                // own object, so the second channel gets a copy rather than sharing `common`.
                WindowInfo second = common;
                channelStream(first, commonWindow, common);
                channelStream(first + 1, commonWindow, second);
                info_.elementEndBit = reader_.position();
            } else if (type == kFill) {
                // A count of 15 is followed by 8 more bits, which are added to it minus 1: 15 then
                // 10 gives 24 bytes.
                std::int64_t count = reader_.read(4);
                if (count == 15) count += static_cast<std::int64_t>(reader_.read(8)) - 1;
                reader_.skip(count * 8);
            } else if (type == kDataStream) {
                reader_.read(4);
                const bool align = reader_.read(1) != 0;
                std::int64_t count = reader_.read(8);
                // A count of 255 adds a further 8-bit count: 255 then 4 gives 259 bytes. The
                // payload is byte-aligned first when the flag says so.
                if (count == 255) count += reader_.read(8);
                if (align) reader_.alignToByte();
                reader_.skip(count * 8);
            } else {
                fail("element type " + std::to_string(type) + ", which these frames do not have", at);
            }
        }
        // A frame made only of fill and data elements is rejected.
        if (info_.elements == 0) fail("no channel element", 0);
        info_.endBit = reader_.position();
        // What follows the end element must be less than one byte. For a 100-byte frame, an end at
        // bit 795 passes, since 802 / 8 = 100, while an end at bit 790 gives 99 and fails.
        if ((info_.endBit + 7) / 8 != reader_.size() / 8)
            fail("the end element leaves " + std::to_string(reader_.size() - info_.endBit) + " bits of the frame unread", info_.endBit);
    }

private:
    // Counts an element of `count` channels; returns the index of its first channel.
    int addChannels(int count, std::int64_t at)
    {
        // The limit counts channels, so a pair needs two free slots.
        if (info_.channels + count > AacFrameInfo::kMaxChannels)
            fail("more than " + std::to_string(AacFrameInfo::kMaxChannels) + " channels", at);
        const int first = info_.channels;
        info_.channels += count;
        ++info_.elements;
        return first;
    }

    const AacTables::BandTable& bands(const WindowInfo& w) const
    {
        // parseAacFrame has already checked that frequencyIndex_ lies in 0 to 12.
        return w.shortWindows ? AacTables::kShortBands[frequencyIndex_] : AacTables::kLongBands[frequencyIndex_];
    }

    WindowInfo windowInfo()
    {
        WindowInfo w;
        const std::int64_t at = reader_.position();
        if (reader_.read(1)) fail("the reserved bit of the window information is set", at);
        const std::uint32_t sequence = reader_.read(2);
        reader_.read(1); // window shape
        w.shortWindows = sequence == kEightShort;
        // Short windows have 4 bits of max_sfb, then 7 grouping bits for windows 1 to 7, most
        // significant first. A set bit joins that window to the current group; a clear bit opens a
        // new group. Example: 1100000 gives six groups of lengths 3, 1, 1, 1, 1 and 1, eight
        // windows in all.
        if (w.shortWindows) {
            w.maxSfb = static_cast<int>(reader_.read(4));
            const std::uint32_t grouping = reader_.read(7);
            w.groups = 1;
            for (int bit = 6; bit >= 0; --bit) {
                if ((grouping >> bit) & 1u)
                    ++w.groupLength[static_cast<std::size_t>(w.groups - 1)];
                else
                    w.groupLength[static_cast<std::size_t>(w.groups++)] = 1;
            }
            info_.shortWindows = true;
        } else {
            // Long windows have 6 bits of max_sfb and a prediction flag that must be clear.
            w.maxSfb = static_cast<int>(reader_.read(6));
            if (reader_.read(1)) fail("prediction data, which AAC-LC does not have", reader_.position());
        }
        // max_sfb may equal the band count but not exceed it, because offsets[maxSfb] is read when
        // walking the spectrum.
        if (w.maxSfb > bands(w).bands) fail("max_sfb " + std::to_string(w.maxSfb) + " beyond the window's bands", at);
        return w;
    }

    void channelStream(int channel, bool commonWindow, WindowInfo& window)
    {
        // The bit position of the 8-bit global gain, which raiseAacFrameLevel later overwrites.
        info_.globalGainBit[channel] = reader_.position();
        const int globalGain = static_cast<int>(reader_.read(8));
        info_.globalGain[channel] = globalGain;
        // The global gain comes before the channel's own window information.
        if (!commonWindow) window = windowInfo();
        const AacTables::BandTable& table = bands(window);

        // Sections: runs of bands coded with one codebook.
        struct Section {
            int group, codebook, start, end;
        };
        // Room for 64 sections in each of 8 groups.
        std::array<Section, 8 * 64> sections{};
        int sectionCount = 0;
        // Zero-filled, so bands that no section covers stay at codebook 0.
        std::array<std::array<std::uint8_t, 64>, 8> bandCodebook{};
        // A section length uses 3 bits with short windows and 5 with long windows. Its all-ones
        // value means add it and read another. Example with long windows: 31 then 4 gives 35
        // bands.
        const int lengthBits = window.shortWindows ? 3 : 5;
        const std::uint32_t escape = (1u << lengthBits) - 1;
        for (int g = 0; g < window.groups; ++g) {
            int band = 0;
            while (band < window.maxSfb) {
                const std::int64_t at = reader_.position();
                const int codebook = static_cast<int>(reader_.read(4));
                if (codebook == 12) fail("the reserved codebook 12", at);
                int length = 0;
                std::uint32_t increment;
                while ((increment = reader_.read(lengthBits)) == escape) length += static_cast<int>(escape);
                length += static_cast<int>(increment);
                if (band + length > window.maxSfb) fail("a section past max_sfb", at);
                // A zero-length section leaves band unchanged, so a run of them ends in the
                // too-many-sections failure.
                if (sectionCount == static_cast<int>(sections.size())) fail("too many sections", at);
                sections[static_cast<std::size_t>(sectionCount++)] = {g, codebook, band, band + length};
                for (int b = band; b < band + length; ++b) bandCodebook[static_cast<std::size_t>(g)][static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(codebook);
                band += length;
            }
        }

        // Scalefactors, intensity positions and noise energies, each coded as differences.
        int scalefactor = globalGain, noise = globalGain - kNoiseOffset;
        bool firstNoise = true;
        for (int g = 0; g < window.groups; ++g)
            for (int b = 0; b < window.maxSfb; ++b) {
                const int codebook = bandCodebook[static_cast<std::size_t>(g)][static_cast<std::size_t>(b)];
                // Bands with codebook 0 carry no scalefactor.
                if (codebook == 0) continue;
                // Intensity positions are decoded only to move past them. They do not start from
                // the global gain and are not tracked.
                if (codebook >= kFirstIntensityCodebook) {
                    decoders_.scalefactor.decode(reader_);
                    ++info_.intensityBands;
                } else if (codebook == kNoiseCodebook) {
                    // The first noise energy is a 9-bit value less 256, added to global gain - 90:
                    // with a gain of 100 and a value of 266 it is 20. Later noise energies are
                    // Huffman differences less 60.
                    if (firstNoise)
                        noise += static_cast<int>(reader_.read(9)) - 256, firstNoise = false;
                    else
                        noise += decoders_.scalefactor.decode(reader_).value - 60;
                    info_.largestNoiseEnergy = std::max(info_.largestNoiseEnergy, noise);
                    ++info_.noiseBands;
                } else {
                    scalefactor += decoders_.scalefactor.decode(reader_).value - 60;
                    // Each scalefactor must lie in 0 to 255.
                    if (scalefactor < 0 || scalefactor > 255) fail("a scalefactor of " + std::to_string(scalefactor), reader_.position());
                    info_.largestScalefactor = std::max(info_.largestScalefactor, scalefactor);
                }
            }

        // Pulse data is a 2-bit count plus 1, a 6-bit start band and 9 bits per pulse; short
        // windows may not have it.
        if (reader_.read(1)) { // pulse data
            if (window.shortWindows) fail("pulse data in short windows", reader_.position());
            const int pulses = static_cast<int>(reader_.read(2)) + 1;
            reader_.read(6); // start band
            reader_.skip(pulses * 9);
            info_.pulses = true;
        }
        if (reader_.read(1)) { // temporal noise shaping
            info_.tns = true;
            // Noise shaping covers eight windows with short windows and one with long windows.
            // With short windows, each field uses the smaller of its two widths.
            const int windows = window.shortWindows ? 8 : 1;
            for (int w = 0; w < windows; ++w) {
                const int filters = static_cast<int>(reader_.read(window.shortWindows ? 1 : 2));
                if (!filters) continue;
                const int resolution = static_cast<int>(reader_.read(1));
                for (int f = 0; f < filters; ++f) {
                    reader_.read(window.shortWindows ? 4 : 6); // length
                    const int order = static_cast<int>(reader_.read(window.shortWindows ? 3 : 5));
                    if (!order) continue;
                    reader_.read(1); // direction
                    const int compress = static_cast<int>(reader_.read(1));
                    // Each coefficient takes 3 + resolution - compress bits, so order 4 with
                    // resolution 1 and no compression is 16 bits.
                    reader_.skip(static_cast<std::int64_t>(order) * (3 + resolution - compress));
                }
            }
        }
        if (reader_.read(1)) fail("gain control data, which AAC-LC does not have", reader_.position());

        // The spectrum, section by section.
        for (int s = 0; s < sectionCount; ++s) {
            const Section& section = sections[static_cast<std::size_t>(s)];
            // Codebook 0 and codebooks 13 to 15 have no spectral data.
            if (section.codebook == 0 || section.codebook >= kNoiseCodebook) continue;
            // The lines of the section's bands times its group's window count: 16 lines in a group
            // of 2 windows gives 32.
            const int lines = (table.offsets[section.end] - table.offsets[section.start]) * window.groupLength[static_cast<std::size_t>(section.group)];
            const HuffmanDecoder& decoder = decoders_.spectrum[static_cast<std::size_t>(section.codebook - 1)];
            // Codebooks 1 to 4 code four values per codeword and 5 to 11 code two, so those 32
            // lines with codebook 3 make 8 codewords.
            const int codewords = lines / (section.codebook < 5 ? 4 : 2);
            for (int i = 0; i < codewords; ++i) {
                const HuffmanDecoder::Entry& e = decoder.decode(reader_, true);
                for (int x = 0; x < e.escapes; ++x) {
                    // An escape is a run of 1 bits, a 0, then prefix + 4 more bits. A run of more
                    // than 8 fails.
                    int prefix = 0;
                    while (reader_.read(1)) {
                        if (++prefix > 8) fail("an escape sequence longer than 13 bits", reader_.position());
                    }
                    reader_.skip(prefix + 4);
                    ++info_.escapes;
                }
            }
        }
    }

    BitReader reader_;
    int frequencyIndex_;
    AacFrameInfo& info_;
    const Decoders& decoders_;
};

} // namespace

AacFrameInfo parseAacFrame(std::span<const std::uint8_t> frame, int frequencyIndex)
{
    // The index selects the band tables, which have entries for 0 to 12.
    if (frequencyIndex < 0 || frequencyIndex > 12) throw AacBitstreamError("AAC frame: sampling frequency index " + std::to_string(frequencyIndex));
    // A copy with zeros after it, reused by the thread.
    thread_local std::vector<std::uint8_t> padded;
    // assign and resize reuse the vector's capacity. Each thread has its own buffer, so concurrent
    // calls do not share it.
    padded.assign(frame.begin(), frame.end());
    // The 8 zero bytes that BitReader needs for its peeks. The reader is given the unpadded size.
    padded.resize(frame.size() + 8, 0);
    AacFrameInfo info;
    FrameParser(padded.data(), frame.size(), frequencyIndex, info).parse();
    return info;
}

AacFrameInfo raiseAacFrameLevel(std::span<std::uint8_t> frame, int frequencyIndex, int steps)
{
    if (steps < 0) throw std::invalid_argument("raiseAacFrameLevel: negative steps");
    // The frame is parsed before anything changes, so a malformed frame throws with its bytes
    // untouched.
    const AacFrameInfo info = parseAacFrame(frame, frequencyIndex);
    // Every limit is checked before the first write, so a failing call leaves the frame as it was.
    for (int c = 0; c < info.channels; ++c)
        if (info.globalGain[c] + steps > 255)
            throw AacBitstreamError("AAC frame: a global gain of " + std::to_string(info.globalGain[c]) + " cannot be raised by " + std::to_string(steps) +
                                    " steps (the largest is 255)");
    if (info.largestScalefactor + steps > 255)
        throw AacBitstreamError("AAC frame: a scalefactor of " + std::to_string(info.largestScalefactor) + " cannot be raised by " + std::to_string(steps) +
                                " steps (the largest is 255)");
    // A largest noise energy of INT_MIN is taken to mean the frame has no noise band, so there is
    // no noise limit to meet.
    if (info.largestNoiseEnergy != INT_MIN && info.largestNoiseEnergy + steps > kLargestNoiseEnergy)
        throw AacBitstreamError("AAC frame: a noise energy of " + std::to_string(info.largestNoiseEnergy) + " cannot be raised by " + std::to_string(steps) +
                                " steps (the largest is " + std::to_string(kLargestNoiseEnergy) + ")");
    for (int c = 0; c < info.channels; ++c) {
        const std::uint32_t gain = static_cast<std::uint32_t>(info.globalGain[c] + steps);
        const std::int64_t at = info.globalGainBit[c];
        // Eight bits at `at`, which may straddle two bytes.
        const std::size_t byte = static_cast<std::size_t>(at >> 3);
        // Example: a gain at bit 13 lies in bytes 1 and 2, with shift 5 and mask 0x07F8. gain << 8
        // >> 5 lands in exactly those bits, and the rest of the word is kept.
        const int shift = static_cast<int>(at & 7);
        const std::uint16_t mask = static_cast<std::uint16_t>(0xff00u >> shift);
        // At the frame's last byte, the missing next byte reads as 0 and is not written back.
        std::uint16_t word = static_cast<std::uint16_t>(frame[byte] << 8 | (byte + 1 < frame.size() ? frame[byte + 1] : 0));
        word = static_cast<std::uint16_t>((word & ~mask) | ((gain << 8) >> shift));
        frame[byte] = static_cast<std::uint8_t>(word >> 8);
        if (byte + 1 < frame.size()) frame[byte + 1] = static_cast<std::uint8_t>(word);
    }
    // The returned info describes the frame before the raise, so its global gains are the old
    // values.
    return info;
}

} // namespace Audio::detail
