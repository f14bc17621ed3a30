#pragma once
// What the engine hands a node when it renders: the block to fill, the inputs' blocks, the clock.
// Used only by the engine and the node implementations.
#include <algorithm>
#include <cstdint>
#include <cstring>

namespace Audio {

class Node;

namespace Render {

constexpr int kMaxChannels = 8;     // per connection
constexpr int kMaxBlockFrames = 1024; // the engine renders in blocks of at most this many frames

// Planar float channels, `frames` valid frames each.
struct Block {
    int channels = 0;
    int frames = 0;
    float* data[kMaxChannels] = {};
};

struct Input {
    const Block* block = nullptr;
    const Node* source = nullptr;
    std::uint64_t connectionId = 0; // changes whenever the input bus gets a new connection
    int bus = 0;
};

// How the engine renders, handed to every node before it renders (Node::prepare).
struct Setup {
    double sampleRate = 44100;
    bool realTime = false;        // rendering on a device thread under a deadline
    bool threadedReading = false; // players decode on a reader thread of their own
};

struct Context {
    double sampleRate = 44100;
    std::int64_t sampleTime = 0; // engine frames rendered before this block
    int frames = 0;
};

inline void clear(Block& block)
{
    for (int c = 0; c < block.channels; ++c)
        std::memset(block.data[c], 0, static_cast<std::size_t>(block.frames) * sizeof(float));
}

// Adds (or copies, when !accumulate) `in` into `out`, converting the channel layout: equal counts
// map channel to channel; mono goes to every channel; several channels into mono are averaged;
// otherwise the first channels map across and the rest stay silent. A gain of exactly 1 is not
// applied, so a plain copy is bit-exact.
void mixInto(const Block& in, Block& out, int frames, float gain, bool accumulate);

// Scales every channel of `block` by a gain moving linearly from `from` to `to` over the block
// (constant when equal; nothing at all when both are 1).
void applyGain(Block& block, float from, float to);

} // namespace Render
} // namespace Audio
