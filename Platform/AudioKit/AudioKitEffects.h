#pragma once
// The kit's own effect units and its reverb, inside the kit only. Each effect processes
// interleaved blocks of a fixed channel count in place; its parameters are kept in the unit's own
// ranges by SetParameter.

#include "AudioKit.h"

#include <memory>
#include <vector>

struct AudioKitEffectParameter
{
    float minimum, maximum, initial;
};

class AudioKitEffect
{
public:
    virtual ~AudioKitEffect() = default;
    // The parameter table of the kind; count set to its length.
    const AudioKitEffectParameter* Parameters(int* count) const
    {
        *count = m_ParameterCount;
        return m_Parameters;
    }
    // 37 for an index the kind has not; the value is clamped to the range (NaN: the minimum).
    int SetParameter(int index, float value);
    float GetParameter(int index) const { return m_Values[index]; }
    // Processes frames × channels samples in place at the sample rate.
    virtual void Process(float* samples, size_t frames, int channels, int sampleRate) = 0;

protected:
    AudioKitEffect(const AudioKitEffectParameter* parameters, int count);
    virtual void Changed() {}
    const AudioKitEffectParameter* m_Parameters;
    int m_ParameterCount;
    float m_Values[16] = {};
};

// Null for a kind the kit has not.
std::unique_ptr<AudioKitEffect> CreateAudioKitEffect(int type);

// The reverb that the 3D channels feed, driven by a reverb record (levels in millibels).
class AudioKitReverbProcessor
{
public:
    void SetProperties(const AudioKitReverbProperties& properties) { m_Properties = properties; }
    // Adds the reverb of the send block (frames × channels) into out.
    void Process(const float* send, float* out, size_t frames, int channels, int sampleRate);
    // True while its delay lines still ring.
    bool Ringing() const { return m_Energy > 1e-9f; }

private:
    struct Line
    {
        std::vector<float> buffer;
        size_t at = 0;
        float filter = 0.0f;
    };
    void Prepare(int channels, int sampleRate);
    AudioKitReverbProperties m_Properties;
    int m_Channels = 0, m_Rate = 0;
    std::vector<Line> m_Combs, m_Allpasses; // per channel: 4 combs, 2 allpasses
    std::vector<float> m_PreDelay;
    size_t m_PreDelayAt = 0;
    float m_Energy = 0.0f;
};

// Decodes a sound while its bytes arrive (a stream read through file callbacks): WAV and MPEG
// audio. The shape is known once the header has been fed (frequency and channels non-zero).
class AudioKitStreamDecoder
{
public:
    virtual ~AudioKitStreamDecoder() = default;
    // kAudioKitFormat once the bytes cannot be this kind of data.
    virtual int Feed(const unsigned char* data, size_t size) = 0;
    // Up to maxFrames decoded frames not yet taken, interleaved; the count taken. By default from
    // the frames a decoder queued with Queue.
    virtual size_t Take(float* out, size_t maxFrames);
    int frequency = 0;
    int channels = 0;
    int format = kAudioKitFormatPCM16;

protected:
    void Queue(float sample) { m_Pending.push_back(sample); }
    void Queue(const float* samples, size_t count) { m_Pending.insert(m_Pending.end(), samples, samples + count); }

private:
    std::vector<float> m_Pending; // decoded samples, interleaved; those before m_Taken are taken
    size_t m_Taken = 0;
};
// Null for a type without a stream decoder (20 WAV; 13 and 24 MPEG).
std::unique_ptr<AudioKitStreamDecoder> CreateAudioKitStreamDecoder(int type);
