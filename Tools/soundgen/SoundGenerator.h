#pragma once
// The game's sound clips, synthesized: nothing is recorded or copied. Every clip is a pure function
// of its name, so the same build writes the same bytes every time.

#include <cstdint>
#include <string>
#include <vector>

namespace soundgen
{
constexpr int kSampleRate = 22050;

struct Clip
{
    std::string name;          // file name without extension
    std::vector<float> samples; // mono, -1..1
};

// Every clip the game's Data uses, in a fixed order.
std::vector<Clip> MakeAllClips();

// A mono 16-bit PCM RIFF WAVE image of the samples (clamped to -1..1).
std::vector<uint8_t> EncodeWav(const std::vector<float>& samples, int sampleRate);
} // namespace soundgen
