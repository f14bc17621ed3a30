#pragma once
// What the level picker hands back: a boost level, an integer percentage of the normal loudness
// from 0 to 1000 (the level slider's progress x 100). 100 leaves the song as it is; 0 and 1 do
// too, and 2 to 99 make it quieter.
class VolumeBoostDelegate {
public:
    virtual ~VolumeBoostDelegate() = default;
    virtual void didSelectBoostLevel(int level) = 0;
};
