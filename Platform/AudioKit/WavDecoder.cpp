#include "AudioKit.h"

#include <cstring>

namespace
{
uint32_t U32(const unsigned char* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint16_t U16(const unsigned char* p)
{
    return uint16_t(p[0] | p[1] << 8);
}

constexpr uint16_t kFormatPCM = 1;
constexpr uint16_t kFormatFloat = 3;
constexpr uint16_t kFormatExtensible = 0xFFFE;
} // namespace

int AudioKitDecodeWav(const void* data, size_t size, AudioKitPCM& out)
{
    out = AudioKitPCM();
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    if (bytes == nullptr || size < 12 || std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WAVE", 4) != 0)
        return kAudioKitFormat;
    uint16_t format = 0, channels = 0, bits = 0;
    uint32_t rate = 0;
    bool haveFormat = false;
    size_t at = 12;
    while (at + 8 <= size)
    {
        const unsigned char* chunk = bytes + at;
        const size_t length = U32(chunk + 4);
        if (length > size - at - 8)
            return kAudioKitFormat;
        const unsigned char* body = chunk + 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0)
        {
            if (length < 16)
                return kAudioKitFormat;
            format = U16(body);
            channels = U16(body + 2);
            rate = U32(body + 4);
            bits = U16(body + 14);
            if (format == kFormatExtensible && length >= 26)
                format = U16(body + 24); // the sub-format GUID starts with the plain format code
            haveFormat = true;
        }
        else if (std::memcmp(chunk, "data", 4) == 0)
        {
            if (!haveFormat || channels < 1 || channels > 16 || rate < 1 || rate > 1000000)
                return kAudioKitFormat;
            const bool pcm = format == kFormatPCM && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
            const bool flt = format == kFormatFloat && bits == 32;
            if (!pcm && !flt)
                return kAudioKitFormat;
            const size_t bytesPerSample = bits / 8u;
            const size_t frames = length / (bytesPerSample * channels);
            out.frequency = int(rate);
            out.channels = channels;
            out.bitsPerSample = bits;
            out.format = flt ? kAudioKitFormatPCMFloat : int(bytesPerSample);
            out.samples.resize(frames * channels);
            for (size_t i = 0; i < out.samples.size(); ++i)
            {
                const unsigned char* s = body + i * bytesPerSample;
                float v;
                if (flt)
                    std::memcpy(&v, s, 4);
                else if (bits == 8)
                    v = (float(s[0]) - 128.0f) / 128.0f;
                else if (bits == 16)
                    v = float(int16_t(U16(s))) / 32768.0f;
                else if (bits == 24)
                    v = float(int32_t(uint32_t(s[0]) << 8 | uint32_t(s[1]) << 16 | uint32_t(s[2]) << 24) >> 8) / 8388608.0f;
                else
                    v = float(double(int32_t(U32(s))) / 2147483648.0);
                out.samples[i] = v;
            }
            return kAudioKitOK;
        }
        at += 8 + length + (length & 1); // chunks are padded to even sizes
    }
    return kAudioKitFormat;
}
