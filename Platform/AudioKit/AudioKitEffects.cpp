// The kit's effect units: biquad low- and high-pass, echo, distortion, a three-tap chorus and a
// comb/allpass reverb. Buffers are sized from clamped parameters only.
#include "AudioKitEffects.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double kPi = 3.14159265358979323846;

// Millibels are hundredths of a decibel of amplitude, so 0 gives 1, 2000 gives 10 and -10000 gives
// 0.00001, which is very quiet but not zero.
float MillibelsToGain(float mb) { return float(std::pow(10.0, double(mb) / 2000.0)); }

// What a unit with a feedback line takes in: a NaN or infinite sample (a script filter's earlier
// in the chain) would stay in the line for good and silence everything after it, so it is silence.
float Finite(float x) { return std::isfinite(x) ? x : 0.0f; }

// A biquad per channel (direct form I), low- or high-pass by the cookbook formulas.
class BiquadEffect : public AudioKitEffect
{
public:
    BiquadEffect(const AudioKitEffectParameter* p, bool highPass) : AudioKitEffect(p, 2), m_HighPass(highPass) {}
    void Process(float* samples, size_t frames, int channels, int sampleRate) override
    {
        // Four floats of history per channel. m_State starts empty, so the first block sets it up;
        // a later change of channel count or rate clears the history and forces new coefficients,
        // since they depend on the rate.
        if (m_State.size() != size_t(channels) * 4 || m_Rate != sampleRate)
        {
            m_State.assign(size_t(channels) * 4, 0.0f);
            m_Rate = sampleRate;
            m_Dirty = true;
        }
        if (m_Dirty)
            Coefficients();
        for (size_t f = 0; f < frames; ++f)
            for (int c = 0; c < channels; ++c)
            {
                // s[0] and s[1] are the last two inputs, s[2] and s[3] the last two outputs,
                // newest first.
                float* s = &m_State[size_t(c) * 4];
                float& x = samples[f * size_t(channels) + size_t(c)];
                const float y = m_B0 * x + m_B1 * s[0] + m_B2 * s[1] - m_A1 * s[2] - m_A2 * s[3];
                // The older slot is filled before the newer one is overwritten. x refers to the
                // caller's buffer and holds the input until the last line of the loop, so it has
                // to be saved in s[0] before the output replaces it.
                s[1] = s[0];
                s[0] = x;
                s[3] = s[2];
                // Only finite outputs enter the feedback history. A NaN input still sits in s[0]
                // and then s[1], so it silences three frames in all, after which the filter runs
                // on from zeroed outputs.
                s[2] = std::isfinite(y) ? y : 0.0f;
                x = s[2];
            }
    }

private:
    // Setting a parameter only raises the flag; the next Process does the trigonometry, once,
    // however many values changed in between.
    void Changed() override { m_Dirty = true; }
    void Coefficients()
    {
        m_Dirty = false;
        const double nyquist = 0.5 * double(std::max(m_Rate, 1));
        // Keeps the cutoff under half the sample rate: at 22050 Hz a setting of 22000 becomes
        // 10804.5. At Nyquist sin(w) is 0 and above it negative, which would take the poles onto
        // or outside the unit circle and let the filter ring or blow up.
        const double cutoff = std::min(double(m_Values[0]), nyquist * 0.98);
        const double w = 2.0 * kPi * cutoff / double(std::max(m_Rate, 1));
        // m_Values[1] is the resonance; its table minimum of 1 keeps this division away from zero.
        const double alpha = std::sin(w) / (2.0 * double(m_Values[1]));
        const double cw = std::cos(w);
        const double a0 = 1.0 + alpha;
        // The low-pass numerator gives unity gain at 0 Hz; the high-pass one sums to zero there,
        // so a constant offset is removed. b2 equals b0 in both cases.
        const double b1 = m_HighPass ? -(1.0 + cw) : 1.0 - cw;
        const double b0 = m_HighPass ? (1.0 + cw) / 2.0 : (1.0 - cw) / 2.0;
        m_B0 = float(b0 / a0);
        m_B1 = float(b1 / a0);
        m_B2 = float(b0 / a0);
        m_A1 = float(-2.0 * cw / a0);
        m_A2 = float((1.0 - alpha) / a0);
    }
    bool m_HighPass;
    bool m_Dirty = true;
    int m_Rate = 0;
    float m_B0 = 1, m_B1 = 0, m_B2 = 0, m_A1 = 0, m_A2 = 0;
    std::vector<float> m_State;
};

// Each row is minimum, maximum and initial value, and its position is the index used by
// SetParameter and m_Values: here cutoff (Hz), then resonance. The row count must match the count
// the unit's constructor passes on.
const AudioKitEffectParameter kLowPass[] = {{10.0f, 22000.0f, 5000.0f}, {1.0f, 10.0f, 1.0f}};
const AudioKitEffectParameter kHighPass[] = {{10.0f, 22000.0f, 5000.0f}, {1.0f, 10.0f, 1.0f}};
// delay (ms), decay ratio, channel limit, dry, wet
const AudioKitEffectParameter kEcho[] = {{10.0f, 5000.0f, 500.0f}, {0.0f, 1.0f, 0.5f}, {0.0f, 16.0f, 0.0f}, {0.0f, 1.0f, 1.0f}, {0.0f, 1.0f, 1.0f}};
const AudioKitEffectParameter kDistortion[] = {{0.0f, 1.0f, 0.5f}};
// dry, wet 1-3, delay (ms), rate (Hz), depth, feedback
const AudioKitEffectParameter kChorus[] = {{0.0f, 1.0f, 0.5f}, {0.0f, 1.0f, 0.5f}, {0.0f, 1.0f, 0.5f}, {0.0f, 1.0f, 0.5f},
                                           {0.1f, 100.0f, 40.0f}, {0.0f, 20.0f, 0.8f}, {0.0f, 1.0f, 0.03f}, {0.0f, 1.0f, 0.0f}};
// dry, room, room HF, decay time, decay HF ratio, reflections, reflections delay, reverb, reverb
// delay, diffusion, density, HF reference, room LF, LF reference
const AudioKitEffectParameter kSfxReverb[] = {
    {-10000.0f, 0.0f, 0.0f},    {-10000.0f, 0.0f, -10000.0f}, {-10000.0f, 0.0f, 0.0f},  {0.1f, 20.0f, 1.0f},
    {0.1f, 2.0f, 0.5f},         {-10000.0f, 1000.0f, -10000.0f}, {0.0f, 0.3f, 0.02f},  {-10000.0f, 2000.0f, 0.0f},
    {0.0f, 0.1f, 0.04f},        {0.0f, 100.0f, 100.0f},       {0.0f, 100.0f, 100.0f},  {20.0f, 20000.0f, 5000.0f},
    {-10000.0f, 0.0f, 0.0f},    {20.0f, 1000.0f, 250.0f}};

// Echo from one circular line of interleaved frames, whose length is the delay itself. With decay
// 0.5 and dry and wet at 1, a single sample of 1 comes out as 1 at once, then 1, 0.5 and 0.25 at
// one, two and three delays.
class EchoEffect : public AudioKitEffect
{
public:
    EchoEffect() : AudioKitEffect(kEcho, 5) {}
    void Process(float* samples, size_t frames, int channels, int sampleRate) override
    {
        // The line holds exactly the clamped delay: at most 5 s of the chain's channels.
        const size_t length = std::max<size_t>(1, size_t(double(m_Values[0]) * 0.001 * double(sampleRate)));
        // A new delay, rate or channel count that alters the size drops the echoes still in the
        // line. The default 500 ms at 44100 Hz is 22050 frames, or 44100 floats in stereo.
        if (m_Line.size() != length * size_t(channels))
        {
            m_Line.assign(length * size_t(channels), 0.0f);
            m_At = 0;
        }
        const float decay = m_Values[1], dry = m_Values[3], wet = m_Values[4];
        for (size_t f = 0; f < frames; ++f)
        {
            // The slot at m_At holds the oldest frame and is also the next to be written, so
            // reading it before overwriting gives a delay of exactly length frames.
            float* line = &m_Line[m_At * size_t(channels)];
            for (int c = 0; c < channels; ++c)
            {
                float& x = samples[f * size_t(channels) + size_t(c)];
                const float in = Finite(x);
                const float delayed = line[c];
                line[c] = in + delayed * decay;
                x = in * dry + delayed * wet;
            }
            m_At = (m_At + 1) % length;
        }
    }

private:
    std::vector<float> m_Line;
    size_t m_At = 0;
};

class DistortionEffect : public AudioKitEffect
{
public:
    DistortionEffect() : AudioKitEffect(kDistortion, 1) {}
    void Process(float* samples, size_t frames, int channels, int) override
    {
        // The cap keeps 1 - level above zero in the next line. Level 0 gives k = 0 and leaves
        // samples unchanged; level 0.5 gives k = 2, which lifts 0.5 to 1.5 / 2 = 0.75 while 1
        // stays 1.
        const float level = std::min(m_Values[0], 0.999f);
        const float k = 2.0f * level / (1.0f - level);
        for (size_t i = 0; i < frames * size_t(channels); ++i)
            samples[i] = (1.0f + k) * samples[i] / (1.0f + k * std::fabs(samples[i]));
    }
};

// Three taps read one circular line at delays swept by a shared sine, and part of their sum is fed
// back. The line has a fixed size for a given rate, so moving the delay parameter shifts the read
// points without clearing the sound, unlike the echo.
class ChorusEffect : public AudioKitEffect
{
public:
    ChorusEffect() : AudioKitEffect(kChorus, 8) {}
    void Process(float* samples, size_t frames, int channels, int sampleRate) override
    {
        // Room for the longest delay plus its modulation: 2 × 100 ms.
        const size_t length = size_t(0.2 * double(sampleRate)) + 4;
        // The rate is compared as well because nearby rates can round to the same length.
        if (m_Line.size() != length * size_t(channels) || m_Rate != sampleRate)
        {
            m_Line.assign(length * size_t(channels), 0.0f);
            m_At = 0;
            m_Rate = sampleRate;
        }
        const double base = double(m_Values[4]) * 0.001 * double(sampleRate);
        // Depth is a fraction of the base delay, so at 1 the sweep runs from 0 to twice the base.
        // The default 40 ms at 48000 Hz is 1920 frames, swept by about 58 either way.
        const double depth = double(m_Values[6]) * base;
        const double phaseStep = 2.0 * kPi * double(m_Values[5]) / double(sampleRate);
        const float wet[3] = {m_Values[1], m_Values[2], m_Values[3]};
        for (size_t f = 0; f < frames; ++f)
        {
            for (int c = 0; c < channels; ++c)
            {
                float& x = samples[f * size_t(channels) + size_t(c)];
                x = Finite(x);
                float sum = 0.0f;
                for (int tap = 0; tap < 3; ++tap)
                {
                    // The taps sit a quarter cycle apart, so the first and third move in opposite
                    // directions. The lower limit of 1 is needed because this frame's slot is
                    // written only after the taps are read; until then it holds the oldest sample.
                    const double delay = std::clamp(base + depth * std::sin(m_Phase + double(tap) * kPi / 2.0), 1.0, double(length - 2));
                    // Adding length keeps the position positive before the cast to an unsigned
                    // index. With m_At 0, length 8824 and delay 100.25, read is 8723.75: a blend
                    // of slots 8723 and 8724 with weight 0.75 on the second.
                    const double read = double(m_At) + double(length) - delay;
                    const size_t i0 = size_t(read) % length, i1 = (i0 + 1) % length;
                    const float frac = float(read - std::floor(read));
                    const float a = m_Line[i0 * size_t(channels) + size_t(c)], b = m_Line[i1 * size_t(channels) + size_t(c)];
                    sum += (a + (b - a) * frac) * wet[tap];
                }
                // Must come before the next line, which replaces the input in x with the output.
                // Dividing by 3 keeps three full taps from feeding back more than one tap's worth.
                m_Line[m_At * size_t(channels) + size_t(c)] = x + sum * m_Values[7] / 3.0f;
                x = x * m_Values[0] + sum;
            }
            m_At = (m_At + 1) % length;
            // Advanced once per frame, after all channels, so they share one sweep. Wrapping at a
            // full turn keeps the phase small and its precision constant over long playback.
            m_Phase = std::fmod(m_Phase + phaseStep, 2.0 * kPi);
        }
    }

private:
    std::vector<float> m_Line;
    size_t m_At = 0;
    int m_Rate = 0;
    double m_Phase = 0.0;
};

// Adapts the reverb processor to the effect interface: parameters become reverb properties by
// index, the dry level is applied in place, and the processor adds its output on top. The initial
// room level of -10000 leaves the reverb practically inaudible until it is raised.
class SfxReverbEffect : public AudioKitEffect
{
public:
    SfxReverbEffect() : AudioKitEffect(kSfxReverb, 14) {}
    void Process(float* samples, size_t frames, int channels, int sampleRate) override
    {
        AudioKitReverbProperties p;
        p.room = int(m_Values[1]);
        p.roomHF = int(m_Values[2]);
        p.decayTime = m_Values[3];
        p.decayHFRatio = m_Values[4];
        p.reflections = int(m_Values[5]);
        p.reflectionsDelay = m_Values[6];
        p.reverb = int(m_Values[7]);
        p.reverbDelay = m_Values[8];
        p.diffusion = m_Values[9];
        p.density = m_Values[10];
        p.hfReference = m_Values[11];
        p.roomLF = int(m_Values[12]);
        p.lfReference = m_Values[13];
        m_Reverb.SetProperties(p);
        // The copy is taken before the dry gain, so lowering the dry level does not lower what
        // feeds the reverb.
        m_Send.assign(samples, samples + frames * size_t(channels));
        const float dry = MillibelsToGain(m_Values[0]);
        // Has to precede the reverb call: scaling afterwards would attenuate the reverb too.
        for (size_t i = 0; i < m_Send.size(); ++i)
            samples[i] *= dry;
        m_Reverb.Process(m_Send.data(), samples, frames, channels, sampleRate);
    }

private:
    AudioKitReverbProcessor m_Reverb;
    std::vector<float> m_Send;
};
} // namespace

// The table is referred to, not copied, so it must outlive the unit. Changed() is not called here;
// a unit with derived values has to start out dirty, as the biquad does.
AudioKitEffect::AudioKitEffect(const AudioKitEffectParameter* parameters, int count) : m_Parameters(parameters), m_ParameterCount(count)
{
    for (int i = 0; i < count; ++i)
        m_Values[i] = parameters[i].initial;
}

int AudioKitEffect::SetParameter(int index, float value)
{
    // A NaN or infinite value is refused and the unit keeps its value: a jump of a filter's cutoff
    // to either end of its range clicks at full scale.
    if (index < 0 || index >= m_ParameterCount || !std::isfinite(value))
        return kAudioKitInvalidParameter;
    const AudioKitEffectParameter& p = m_Parameters[index];
    // An out-of-range value is limited and still reported as success: a low-pass cutoff of 30000
    // is stored as 22000. The value is stored before Changed() so that a unit reacting there sees
    // the new one.
    m_Values[index] = std::clamp(value, p.minimum, p.maximum);
    Changed();
    return kAudioKitOK;
}

// The caller owns the new unit and must check for null, the answer to an unknown type.
std::unique_ptr<AudioKitEffect> CreateAudioKitEffect(int type)
{
    switch (type)
    {
        case kAudioKitDSPLowPass: return std::make_unique<BiquadEffect>(kLowPass, false);
        case kAudioKitDSPHighPass: return std::make_unique<BiquadEffect>(kHighPass, true);
        case kAudioKitDSPEcho: return std::make_unique<EchoEffect>();
        case kAudioKitDSPDistortion: return std::make_unique<DistortionEffect>();
        case kAudioKitDSPChorus: return std::make_unique<ChorusEffect>();
        case kAudioKitDSPSfxReverb: return std::make_unique<SfxReverbEffect>();
        default: return nullptr;
    }
}

// Sizes and clears all the delay lines, so any tail still sounding is lost. Process calls it when
// the channel count or rate differs from the last setup.
void AudioKitReverbProcessor::Prepare(int channels, int sampleRate)
{
    m_Channels = channels;
    m_Rate = sampleRate;
    // Mutually prime comb and allpass lengths (in ms), spread a little per channel.
    static const double kCombMs[4] = {29.7, 37.1, 41.1, 43.7};
    static const double kAllpassMs[2] = {5.0, 1.7};
    // Stored channel by channel: four combs, then two allpasses per channel in their own array. At
    // 44100 Hz the first comb is 1310 frames for channel 0 and 1320 for channel 1. The extra frame
    // on each buffer keeps it from being empty, which the modulo in Process relies on.
    m_Combs.assign(size_t(channels) * 4, Line());
    m_Allpasses.assign(size_t(channels) * 2, Line());
    for (int c = 0; c < channels; ++c)
    {
        for (int i = 0; i < 4; ++i)
            m_Combs[size_t(c) * 4 + size_t(i)].buffer.assign(size_t((kCombMs[i] + 0.23 * c) * 0.001 * sampleRate) + 1, 0.0f);
        for (int i = 0; i < 2; ++i)
            m_Allpasses[size_t(c) * 2 + size_t(i)].buffer.assign(size_t((kAllpassMs[i] + 0.11 * c) * 0.001 * sampleRate) + 1, 0.0f);
    }
    // The longest pre-delay: reflections (0.3 s) plus reverb (0.1 s).
    m_PreDelay.assign((size_t(0.4 * sampleRate) + 1) * size_t(channels), 0.0f);
    m_PreDelayAt = 0;
}

// Each channel goes through the pre-delay, which is tapped twice: the early tap goes straight to
// the mix, the late one through four parallel combs and then two allpasses in series. The result
// is added to out, which already holds the dry signal.
void AudioKitReverbProcessor::Process(const float* send, float* out, size_t frames, int channels, int sampleRate)
{
    if (channels != m_Channels || sampleRate != m_Rate)
        Prepare(channels, sampleRate);
    const AudioKitReverbProperties& p = m_Properties;
    const float room = MillibelsToGain(float(std::clamp(p.room, -10000, 0)));
    // The room level scales both parts: room -1000 with reverb 0 gives a late gain of about 0.316.
    const float late = room * MillibelsToGain(float(std::clamp(p.reverb, -10000, 2000)));
    const float early = room * MillibelsToGain(float(std::clamp(p.reflections, -10000, 1000)));
    const float decay = std::clamp(p.decayTime, 0.1f, 20.0f);
    // High frequencies die faster: a one-pole damping from the HF level and ratio.
    const float damping = std::clamp(1.0f - MillibelsToGain(float(std::clamp(p.roomHF, -10000, 0))) * std::clamp(p.decayHFRatio, 0.1f, 2.0f) * 0.5f, 0.0f, 0.95f);
    // Scaled to 0 to 0.7 as the allpass coefficient; staying below 1 makes its feedback die away.
    // At 0 each allpass is a plain delay.
    const float diffusion = std::clamp(p.diffusion, 0.0f, 100.0f) / 100.0f * 0.7f;
    const size_t preLength = m_PreDelay.size() / size_t(channels);
    // A delay of the full preLength would wrap round to the slot just written and mean no delay,
    // hence the limit of one less. The late delay counts from the early one: 20 ms and 40 ms put
    // the late part at 60 ms.
    const size_t earlyDelay = std::min(preLength - 1, size_t(std::clamp(p.reflectionsDelay, 0.0f, 0.3f) * float(sampleRate)));
    const size_t lateDelay = std::min(preLength - 1, earlyDelay + size_t(std::clamp(p.reverbDelay, 0.0f, 0.1f) * float(sampleRate)));
    float energy = 0.0f;
    for (size_t f = 0; f < frames; ++f)
    {
        // The whole frame is written before the taps are read, so a delay of 0 picks up the
        // current sample.
        for (int c = 0; c < channels; ++c)
            m_PreDelay[m_PreDelayAt * size_t(channels) + size_t(c)] = Finite(send[f * size_t(channels) + size_t(c)]);
        for (int c = 0; c < channels; ++c)
        {
            const float e = m_PreDelay[((m_PreDelayAt + preLength - earlyDelay) % preLength) * size_t(channels) + size_t(c)];
            const float in = m_PreDelay[((m_PreDelayAt + preLength - lateDelay) % preLength) * size_t(channels) + size_t(c)];
            float sum = 0.0f;
            for (int i = 0; i < 4; ++i)
            {
                Line& comb = m_Combs[size_t(c) * 4 + size_t(i)];
                const float length = float(comb.buffer.size()) / float(sampleRate);
                // Chosen so that the level falls to 0.001, or -60 dB, after decay seconds whatever
                // the comb's length. For 29.7 ms and 1 s it is about 0.81 per pass, over some 34
                // passes. It stays below 1, so the loop dies out.
                const float feedback = std::pow(0.001f, length / decay);
                const float y = comb.buffer[comb.at];
                // A one-pole low-pass inside the loop, so high frequencies lose more on every
                // pass. With roomHF 0 and ratio 0.5 damping is 0.75; its cap of 0.95 makes sure
                // some new signal always enters the filter.
                comb.filter = y * (1.0f - damping) + comb.filter * damping;
                comb.buffer[comb.at] = in + comb.filter * feedback;
                comb.at = (comb.at + 1) % comb.buffer.size();
                sum += y;
            }
            sum *= 0.25f;
            for (int i = 0; i < 2; ++i)
            {
                Line& allpass = m_Allpasses[size_t(c) * 2 + size_t(i)];
                // Read before the slot is overwritten. Feeding v back and subtracting it forward
                // with the same coefficient thickens the echoes without colouring the long-term
                // spectrum.
                const float delayed = allpass.buffer[allpass.at];
                const float v = sum + delayed * diffusion;
                allpass.buffer[allpass.at] = v;
                allpass.at = (allpass.at + 1) % allpass.buffer.size();
                sum = delayed - v * diffusion;
            }
            const float y = sum * late + e * early;
            // Sum of squares of the reverb output alone, over all channels and frames. It is not
            // averaged, so it grows with the block size, and it is 0 for an empty block.
            energy += y * y;
            out[f * size_t(channels) + size_t(c)] += y;
        }
        m_PreDelayAt = (m_PreDelayAt + 1) % preLength;
    }
    m_Energy = energy;
}
