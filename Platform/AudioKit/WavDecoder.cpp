/*
 * Turns RIFF WAVE data into interleaved floats, either from a whole image in one call or piece by
 * piece as the bytes arrive. Both ways walk the chunks, take the shape from the format chunk,
 * apply the same limits and convert through SampleToFloat. The streaming decoder collects bytes
 * until the data chunk is found, then queues samples that the caller fetches with Take. Take and
 * the factory that picks a stream decoder by type are here too, and serve the MPEG decoder as
 * well.
 */
#include "AudioKit.h"
#include "AudioKitEffects.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
// Puts the number together byte by byte, so neither alignment nor the host's byte order matters.
// Each byte is widened first, because shifting a plain int by 24 could reach its sign bit.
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

// One stored sample as a float in [-1, 1]: 32-bit float, or integer PCM of 8 bits (unsigned),
// 16, 24 or 32 bits (signed, little-endian).
float SampleToFloat(const unsigned char* s, bool isFloat, unsigned bits)
{
    // Stored floats are copied as they are. 8-bit samples have their zero at 128, so 0 gives -1.0
    // and 192 gives 0.5. 24-bit ones go into the top three bytes and are shifted back down, which
    // spreads the sign: FF FF FF becomes -1, not 16777215. 32-bit ones are divided as doubles,
    // since a float cannot hold all their digits.
    float v;
    if (isFloat)
        std::memcpy(&v, s, 4);
    else if (bits == 8)
        v = (float(s[0]) - 128.0f) / 128.0f;
    else if (bits == 16)
        v = float(int16_t(U16(s))) / 32768.0f;
    else if (bits == 24)
        v = float(int32_t(uint32_t(s[0]) << 8 | uint32_t(s[1]) << 16 | uint32_t(s[2]) << 24) >> 8) / 8388608.0f;
    else
        v = float(double(int32_t(U32(s))) / 2147483648.0);
    return v;
}
} // namespace

// Walks the chunks from byte 12, remembers the format chunk and returns at the first data chunk;
// whatever follows that is not read.
int AudioKitDecodeWav(const void* data, size_t size, AudioKitPCM& out)
{
    out = AudioKitPCM();
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    if (bytes == nullptr || size < 12 || std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WAVE", 4) != 0)
        return kAudioKitFormat;
    uint16_t format = 0, channels = 0, bits = 0;
    uint32_t rate = 0;
    bool haveFormat = false;
    size_t missing = 0;
    size_t at = 12;
    // Room for a chunk's tag and length is checked first, which also keeps size - at - 8 below
    // from wrapping.
    while (at + 8 <= size)
    {
        const unsigned char* chunk = bytes + at;
        size_t length = U32(chunk + 4);
        const bool isData = std::memcmp(chunk, "data", 4) == 0;
        if (length > size - at - 8)
        {
            // Samples run to the end of the image: a writer that did not know the length wrote
            // 0xFFFFFFFF, a cut file lacks the rest. Any other chunk past the end is damage.
            if (!isData)
                return kAudioKitFormat;
            // A header that promises 1000 bytes where 600 are left gives 400 missing ones. An
            // unknown length counts as nothing missing.
            if (length != 0xFFFFFFFFu)
                missing = length - (size - at - 8);
            length = size - at - 8;
        }
        const unsigned char* body = chunk + 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0)
        {
            // The fields read below reach up to byte 16 of the chunk; the sub-format code needs
            // 26.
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
        else if (isData)
        {
            // The samples cannot be read without a shape, so the format chunk has to come first.
            // The limits also keep the divisor below from being zero.
            if (!haveFormat || channels < 1 || channels > 16 || rate < 1 || rate > 1000000)
                return kAudioKitFormat;
            const bool pcm = format == kFormatPCM && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
            const bool flt = format == kFormatFloat && bits == 32;
            if (!pcm && !flt)
                return kAudioKitFormat;
            const size_t bytesPerSample = bits / 8u;
            // Bytes that do not fill a frame are left out: 10 bytes of 16-bit stereo, at 4 bytes a
            // frame, give 2 frames.
            const size_t frames = length / (bytesPerSample * channels);
            out.frequency = int(rate);
            out.channels = channels;
            out.bitsPerSample = bits;
            // Integer PCM uses its bytes per sample as the format code, so 24 bits give 3.
            out.format = flt ? kAudioKitFormatPCMFloat : int(bytesPerSample);
            out.samples.resize(frames * channels);
            for (size_t i = 0; i < out.samples.size(); ++i)
            {
                out.samples[i] = SampleToFloat(body + i * bytesPerSample, flt, bits);
            }
            out.missingBytes = missing;
            return kAudioKitOK;
        }
        at += 8 + length + (length & 1); // chunks are padded to even sizes
    }
    // The chunks ended without any samples.
    return kAudioKitFormat;
}

namespace
{
// A RIFF WAVE image fed as it arrives: the chunks before "data" are collected and parsed, then the
// sample bytes are converted as they come (a partial sample waits for its remaining bytes).
class WavStreamDecoder : public AudioKitStreamDecoder
{
public:
    int Feed(const unsigned char* data, size_t size) override
    {
        // A refusal is final: once the header has failed, later bytes are not looked at.
        if (m_Failed)
            return kAudioKitFormat;
        // A channel count of zero means that the header is still being collected; ParseHeader sets
        // it when the samples begin.
        if (channels == 0)
        {
            m_Header.insert(m_Header.end(), data, data + size);
            // Parses again from the first byte on each call until it succeeds, so a header may be
            // split anywhere between calls.
            if (!ParseHeader())
                return m_Failed ? kAudioKitFormat : kAudioKitOK;
            // The bytes past the header are samples.
            std::vector<unsigned char> rest(m_Header.begin() + std::ptrdiff_t(m_DataStart), m_Header.end());
            m_Header.clear();
            Convert(rest.data(), rest.size());
            return kAudioKitOK;
        }
        Convert(data, size);
        return kAudioKitOK;
    }

private:
    // True once the "data" chunk starts inside the collected bytes.
    bool ParseHeader()
    {
        const unsigned char* bytes = m_Header.data();
        const size_t size = m_Header.size();
        // Too short to judge yet, which is not a failure; m_Failed tells the two apart for Feed.
        if (size < 12)
            return false;
        // The 1 MiB limit keeps a header that never reaches its samples from growing the buffer
        // without end.
        if (std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WAVE", 4) != 0 || size > (1u << 20))
        {
            m_Failed = true;
            return false;
        }
        size_t at = 12;
        while (at + 8 <= size)
        {
            const unsigned char* chunk = bytes + at;
            const size_t length = U32(chunk + 4);
            // Looked for before the test for a complete chunk, because the samples are still
            // arriving and their length need not be there yet.
            if (std::memcmp(chunk, "data", 4) == 0)
            {
                const bool pcm = m_Format == kFormatPCM && (m_Bits == 8 || m_Bits == 16 || m_Bits == 24 || m_Bits == 32);
                const bool flt = m_Format == kFormatFloat && m_Bits == 32;
                // A data chunk ahead of the format chunk ends here too, as m_Channels is still
                // zero.
                if (m_Channels < 1 || m_Channels > 16 || m_Rate < 1 || m_Rate > 1000000 || (!pcm && !flt))
                {
                    m_Failed = true;
                    return false;
                }
                m_Remaining = length;
                m_DataStart = at + 8;
                frequency = int(m_Rate);
                channels = m_Channels;
                format = flt ? kAudioKitFormatPCMFloat : int(m_Bits / 8);
                return true;
            }
            if (length > size - at - 8)
                return false; // the chunk has not fully arrived
            if (std::memcmp(chunk, "fmt ", 4) == 0 && length >= 16)
            {
                // Offsets count from the chunk's tag, 8 more than in the whole-image decoder: the
                // bits are at 8 + 14 = 22 and the sub-format is at 8 + 24 = 32.
                m_Format = U16(chunk + 8);
                m_Channels = U16(chunk + 10);
                m_Rate = U32(chunk + 12);
                m_Bits = U16(chunk + 22);
                if (m_Format == kFormatExtensible && length >= 26)
                    m_Format = U16(chunk + 32);
            }
            at += 8 + length + (length & 1);
        }
        return false;
    }
    void Convert(const unsigned char* data, size_t size)
    {
        // Bytes beyond the length the header gave belong to later chunks and are dropped.
        size = std::min(size, m_Remaining);
        m_Remaining -= size;
        const size_t bytesPerSample = m_Bits / 8u;
        for (size_t i = 0; i < size; ++i)
        {
            // Gathers one sample at a time across calls: three bytes of 16-bit sound queue one
            // sample, and the third byte waits in m_Partial for the next call.
            m_Partial[m_PartialCount++] = data[i];
            if (m_PartialCount < bytesPerSample)
                continue;
            m_PartialCount = 0;
            Queue(SampleToFloat(m_Partial, m_Format == kFormatFloat, m_Bits));
        }
    }
    std::vector<unsigned char> m_Header;
    size_t m_DataStart = 0;
    size_t m_Remaining = 0;
    uint16_t m_Format = 0, m_Channels = 0, m_Bits = 0;
    uint32_t m_Rate = 0;
    bool m_Failed = false;
    // Four bytes hold the widest sample accepted, 32 bits.
    unsigned char m_Partial[4] = {};
    size_t m_PartialCount = 0;
};
} // namespace

size_t AudioKitStreamDecoder::Take(float* out, size_t maxFrames)
{
    // Before the shape is known there are no frames, and the division below would be by zero.
    if (channels == 0)
        return 0;
    // Hands out whole frames: 5 waiting samples in stereo give 2 frames, and the odd one stays for
    // the next call.
    const size_t frames = std::min(maxFrames, (m_Pending.size() - m_Taken) / size_t(channels));
    std::copy_n(m_Pending.begin() + std::ptrdiff_t(m_Taken), frames * size_t(channels), out);
    m_Taken += frames * size_t(channels);
    // The queue is emptied once all of it is taken. Until then m_Taken marks the start of the
    // rest, which saves moving samples on each call.
    if (m_Taken == m_Pending.size())
    {
        m_Pending.clear();
        m_Taken = 0;
    }
    return frames;
}

// Defined beside the MPEG decoder and declared here, which keeps that class private to its own
// file.
std::unique_ptr<AudioKitStreamDecoder> CreateAudioKitMpegStreamDecoder();

std::unique_ptr<AudioKitStreamDecoder> CreateAudioKitStreamDecoder(int type)
{
    switch (type)
    {
        case kAudioKitTypeWAV: return std::make_unique<WavStreamDecoder>();
        case kAudioKitTypeMPEG:
        case kAudioKitTypeMPEGStream: return CreateAudioKitMpegStreamDecoder();
        default: return nullptr;
    }
}
