/*
 * Gives the audio tests their input and their measure without sound files on disk. The PCM makers
 * return mono float samples ready for sound creation, while the WAVE maker lays out a byte image
 * for the decoder. Captured or decoded samples then go to Rms, whose result is compared with a
 * level worked out by hand.
 */
#pragma once
// Sample fixtures made in memory: RIFF WAVE images and sine tones.

#include "Platform/AudioKit/AudioKit.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

inline void PutLE(std::vector<unsigned char>& out, uint32_t v, int bytes)
{
    // Lowest byte first: 44100, or 0xAC44, in four bytes becomes 44 AC 00 00.
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

// A WAVE image with the given format code, sample bits and raw sample bytes.
inline std::vector<unsigned char> MakeWav(int format, int channels, int rate, int bits, const std::vector<unsigned char>& data)
{
    std::vector<unsigned char> w = {'R', 'I', 'F', 'F'};
    // The size leaves out its own field and the tag before it: 44 header bytes less 8 is 36.
    PutLE(w, uint32_t(36 + data.size()), 4);
    for (char c : std::string("WAVEfmt "))
        w.push_back(static_cast<unsigned char>(c));
    PutLE(w, 16, 4);
    PutLE(w, uint32_t(format), 2);
    PutLE(w, uint32_t(channels), 2);
    PutLE(w, uint32_t(rate), 4);
    PutLE(w, uint32_t(rate * channels * bits / 8), 4);
    PutLE(w, uint32_t(channels * bits / 8), 2);
    PutLE(w, uint32_t(bits), 2);
    for (char c : std::string("data"))
        w.push_back(static_cast<unsigned char>(c));
    PutLE(w, uint32_t(data.size()), 4);
    w.insert(w.end(), data.begin(), data.end());
    return w;
}

inline AudioKitPCM MakeConstant(int frames, float value, int rate = 44100)
{
    AudioKitPCM pcm;
    pcm.frequency = rate;
    pcm.channels = 1;
    pcm.samples.assign(size_t(frames), value);
    return pcm;
}

inline AudioKitPCM MakeSine(int frames, float amplitude, float hz, int rate = 44100)
{
    AudioKitPCM pcm;
    pcm.frequency = rate;
    pcm.channels = 1;
    for (int i = 0; i < frames; ++i)
        pcm.samples.push_back(amplitude * float(std::sin(2.0 * M_PI * hz * i / rate)));
    return pcm;
}

// The bounds count samples, not frames, so for stereo they are doubled. An empty range gives 0,
// the same as silence.
inline float Rms(const std::vector<float>& v, size_t first = 0, size_t last = SIZE_MAX)
{
    last = std::min(last, v.size());
    double sum = 0.0;
    for (size_t i = first; i < last; ++i)
        sum += double(v[i]) * v[i];
    return last > first ? float(std::sqrt(sum / double(last - first))) : 0.0f;
}
