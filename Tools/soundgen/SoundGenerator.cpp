#include "Tools/soundgen/SoundGenerator.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace soundgen
{
namespace
{
constexpr double kPi = 3.14159265358979323846;
constexpr double kRate = kSampleRate;

// A small deterministic noise source (xorshift), seeded from the clip's name.
struct Noise
{
    uint32_t state;
    explicit Noise(const std::string& seed) : state(2166136261u)
    {
        for (char c : seed)
            state = (state ^ uint8_t(c)) * 16777619u;
        if (state == 0)
            state = 1;
    }
    float Next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return float(state) / 2147483648.0f - 1.0f;
    }
};

size_t Frames(double seconds) { return size_t(std::max(0.0, seconds) * kRate); }

// Adds `part` into `into` from `at` seconds on (growing it as needed), scaled.
void Mix(std::vector<float>& into, const std::vector<float>& part, double at = 0.0, float gain = 1.0f)
{
    const size_t start = Frames(at);
    if (into.size() < start + part.size())
        into.resize(start + part.size(), 0.0f);
    for (size_t i = 0; i < part.size(); ++i)
        into[start + i] += part[i] * gain;
}

// A decaying partial: sine at `hz` with an attack of `attack` seconds and an exponential decay
// that falls by 60 dB over `decay` seconds.
std::vector<float> Partial(double hz, double seconds, double attack, double decay, float gain, double phase = 0.0)
{
    std::vector<float> out(Frames(seconds));
    const double k = std::log(1000.0) / std::max(decay, 1e-3);
    for (size_t i = 0; i < out.size(); ++i)
    {
        const double t = double(i) / kRate;
        const double env = (t < attack ? t / attack : 1.0) * std::exp(-k * t);
        out[i] = float(gain * env * std::sin(2.0 * kPi * hz * t + phase));
    }
    return out;
}

// Noise through a two-pole band filter around `hz` (quality q), with an attack and decay.
std::vector<float> NoiseBurst(Noise& noise, double seconds, double hz, double q, double attack, double decay, float gain)
{
    std::vector<float> out(Frames(seconds));
    const double w = 2.0 * kPi * hz / kRate;
    const double alpha = std::sin(w) / (2.0 * q);
    const double a0 = 1.0 + alpha, b0 = alpha / a0, b2 = -alpha / a0, a1 = -2.0 * std::cos(w) / a0, a2 = (1.0 - alpha) / a0;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    const double k = std::log(1000.0) / std::max(decay, 1e-3);
    for (size_t i = 0; i < out.size(); ++i)
    {
        const double t = double(i) / kRate;
        const double x = noise.Next();
        const double y = b0 * x + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        const double env = (t < attack ? t / attack : 1.0) * std::exp(-k * t);
        out[i] = float(gain * env * y * 3.0);
    }
    return out;
}

// A tone sweeping from `from` to `to` Hz (exponentially), with harmonics, under an envelope that
// rises over `attack` and falls over the last `release` seconds.
std::vector<float> Sweep(double from, double to, double seconds, double attack, double release, float gain,
                         std::initializer_list<float> harmonics = {1.0f})
{
    std::vector<float> out(Frames(seconds));
    double phase = 0.0;
    for (size_t i = 0; i < out.size(); ++i)
    {
        const double t = double(i) / kRate;
        const double hz = from * std::pow(to / from, t / seconds);
        phase += 2.0 * kPi * hz / kRate;
        double v = 0.0;
        int n = 1;
        for (float h : harmonics)
            v += h * std::sin(phase * n++);
        double env = t < attack ? t / attack : 1.0;
        if (t > seconds - release)
            env *= std::max(0.0, (seconds - t) / release);
        out[i] = float(gain * env * v);
    }
    return out;
}

// A struck body: a noise transient and decaying modes.
struct Mode
{
    double hz;
    double decay;
    float gain;
};

std::vector<float> Struck(Noise& noise, double seconds, std::initializer_list<Mode> modes, double clickHz, float click, float gain)
{
    std::vector<float> out = NoiseBurst(noise, std::min(seconds, 0.08), clickHz, 0.8, 0.0005, 0.05, click);
    out.resize(Frames(seconds), 0.0f);
    double phase = 0.0;
    for (const Mode& m : modes)
    {
        Mix(out, Partial(m.hz, seconds, 0.001, m.decay, m.gain, phase));
        phase += 1.1;
    }
    for (float& v : out)
        v *= gain;
    return out;
}

// A bell-like note: a few inharmonic partials.
std::vector<float> Bell(double hz, double seconds, float gain)
{
    std::vector<float> out = Partial(hz, seconds, 0.002, seconds * 0.9, gain);
    Mix(out, Partial(hz * 2.0, seconds, 0.002, seconds * 0.5, gain * 0.45f, 0.3));
    Mix(out, Partial(hz * 2.76, seconds, 0.002, seconds * 0.3, gain * 0.25f, 0.7));
    Mix(out, Partial(hz * 5.4, seconds, 0.001, seconds * 0.15, gain * 0.12f, 1.3));
    return out;
}

// A plucked, slightly bright note.
std::vector<float> Pluck(double hz, double seconds, float gain)
{
    std::vector<float> out = Partial(hz, seconds, 0.003, seconds, gain);
    Mix(out, Partial(hz * 2.0, seconds, 0.003, seconds * 0.6, gain * 0.5f));
    Mix(out, Partial(hz * 3.0, seconds, 0.003, seconds * 0.35, gain * 0.3f));
    return out;
}

double Note(int semitonesFromA4) { return 440.0 * std::pow(2.0, semitonesFromA4 / 12.0); }

// Scales the clip so that its peak is `peak`.
void Normalize(std::vector<float>& samples, float peak)
{
    float top = 0.0f;
    for (float v : samples)
        top = std::max(top, std::fabs(v));
    if (top <= 0.0f)
        return;
    for (float& v : samples)
        v *= peak / top;
}

// A short fade at the end so that no clip stops on a click.
void FadeOut(std::vector<float>& samples, double seconds)
{
    const size_t n = std::min(samples.size(), Frames(seconds));
    for (size_t i = 0; i < n; ++i)
        samples[samples.size() - 1 - i] *= float(i) / float(n);
}

struct Material
{
    const char* name;
    std::initializer_list<Mode> modes;
    double clickHz;
    float click;
    double seconds;
};

std::vector<float> Impact(const std::string& name, const Material& material, bool hard)
{
    Noise noise(name);
    std::vector<float> out = Struck(noise, material.seconds * (hard ? 1.3 : 0.8), material.modes, material.clickHz * (hard ? 0.8 : 1.2),
                                    material.click * (hard ? 1.4f : 0.8f), 1.0f);
    Normalize(out, hard ? 0.65f : 0.4f);
    return out;
}

std::vector<float> Whoosh(const std::string& name, double seconds, double fromHz, double toHz, float peak)
{
    Noise noise(name);
    std::vector<float> out(Frames(seconds));
    // A band of noise that glides, loud at once and then fading (the onset is the start).
    const size_t steps = 8;
    for (size_t s = 0; s < steps; ++s)
    {
        const double at = seconds * double(s) / steps;
        const double hz = fromHz * std::pow(toHz / fromHz, double(s) / (steps - 1));
        std::vector<float> part = NoiseBurst(noise, seconds / steps * 2.0, hz, 2.0, 0.004, seconds, 1.0f);
        const float gain = float(std::exp(-3.0 * double(s) / steps));
        Mix(out, part, at, gain);
    }
    out.resize(Frames(seconds));
    Normalize(out, peak);
    FadeOut(out, 0.05);
    return out;
}

std::vector<float> Arpeggio(std::initializer_list<int> notes, double step, double noteSeconds, float peak, bool bell)
{
    std::vector<float> out;
    double at = 0.0;
    for (int n : notes)
    {
        Mix(out, bell ? Bell(Note(n), noteSeconds, 1.0f) : Pluck(Note(n), noteSeconds, 1.0f), at);
        at += step;
    }
    Normalize(out, peak);
    FadeOut(out, 0.02);
    return out;
}

std::vector<float> Explosion(const std::string& name)
{
    Noise noise(name);
    std::vector<float> out = NoiseBurst(noise, 0.9, 90.0, 0.5, 0.002, 0.7, 1.0f);
    Mix(out, NoiseBurst(noise, 0.4, 900.0, 0.7, 0.001, 0.25, 0.6f));
    Mix(out, Sweep(110.0, 35.0, 0.8, 0.002, 0.5, 0.8f));
    Normalize(out, 0.95f);
    FadeOut(out, 0.2);
    return out;
}

std::vector<float> Shatter(const std::string& name, bool glass)
{
    Noise noise(name);
    std::vector<float> out = NoiseBurst(noise, 0.25, glass ? 4000.0 : 700.0, 0.9, 0.0005, 0.2, 1.0f);
    // Pieces: short struck bits at fixed, seeded offsets.
    for (int i = 0; i < 9; ++i)
    {
        const double at = 0.02 + 0.5 * (noise.Next() * 0.5 + 0.5) * (i + 1) / 9.0;
        const double hz = glass ? 2200.0 + 2600.0 * (noise.Next() * 0.5 + 0.5) : 260.0 + 500.0 * (noise.Next() * 0.5 + 0.5);
        Mix(out, Partial(hz, glass ? 0.3 : 0.15, 0.0005, glass ? 0.25 : 0.1, 0.5f / float(1 + i / 3)), at);
        Mix(out, NoiseBurst(noise, 0.05, hz, 1.5, 0.0005, 0.03, 0.4f), at);
    }
    Normalize(out, 0.9f);
    FadeOut(out, 0.05);
    return out;
}

std::vector<float> Click(const std::string& name, double hz, float peak)
{
    Noise noise(name);
    std::vector<float> out = NoiseBurst(noise, 0.06, hz * 3.0, 1.2, 0.0003, 0.03, 0.6f);
    Mix(out, Partial(hz, 0.08, 0.0005, 0.06, 1.0f));
    Normalize(out, peak);
    FadeOut(out, 0.01);
    return out;
}

std::vector<float> Loop(const std::string& name, double seconds, double hz, float peak)
{
    // A steady machine hum: a low tone with a rattling band of noise, the same at both ends.
    Noise noise(name);
    std::vector<float> out(Frames(seconds));
    for (size_t i = 0; i < out.size(); ++i)
    {
        const double t = double(i) / kRate;
        const double rattle = 0.5 + 0.5 * std::sin(2.0 * kPi * 8.0 * t);
        out[i] = float(0.6 * std::sin(2.0 * kPi * hz * t) + 0.25 * std::sin(2.0 * kPi * hz * 2.0 * t) + 0.04 * rattle * noise.Next());
    }
    Normalize(out, peak);
    return out;
}

// Looped music: soft chords (slow attack and release, so they do not stand out as onsets) over a
// bass, with notes that run past the loop's end wrapped around to its start so the loop is seamless.
std::vector<float> Music(const std::string& name, const std::vector<std::vector<int>>& chords, double beat, int beatsPerChord, float rms)
{
    const double chordSeconds = beat * beatsPerChord;
    const double seconds = chordSeconds * double(chords.size());
    std::vector<float> out(Frames(seconds), 0.0f);
    Noise noise(name);
    auto wrapMix = [&](const std::vector<float>& part, double at, float gain) {
        const size_t start = Frames(at);
        for (size_t i = 0; i < part.size(); ++i)
            out[(start + i) % out.size()] += part[i] * gain;
    };
    for (size_t c = 0; c < chords.size(); ++c)
    {
        const double at = chordSeconds * double(c);
        const double length = chordSeconds + 0.8;
        for (size_t k = 0; k < chords[c].size(); ++k)
        {
            const double hz = Note(chords[c][k]);
            std::vector<float> pad(Frames(length));
            const double detune = 1.0 + 0.002 * noise.Next();
            for (size_t i = 0; i < pad.size(); ++i)
            {
                const double t = double(i) / kRate;
                double env = std::min(1.0, t / 0.6);
                if (t > length - 0.9)
                    env *= std::max(0.0, (length - t) / 0.9);
                // Smooth attack and release (a raised cosine of the linear ramps).
                env = 0.5 - 0.5 * std::cos(kPi * env);
                const double p = 2.0 * kPi * hz * t;
                pad[i] = float(env * (std::sin(p) + 0.35 * std::sin(2.0 * p * detune) + 0.12 * std::sin(3.0 * p)));
            }
            wrapMix(pad, at, k == 0 ? 0.8f : 0.45f);
        }
        // The bass: the chord's root two octaves down, on the chord's beats, with a soft attack.
        for (int b = 0; b < beatsPerChord; b += 2)
        {
            std::vector<float> bass = Partial(Note(chords[c][0] - 24), beat * 2.0, 0.08, beat * 2.4, 0.9f);
            wrapMix(bass, at + beat * b, 1.0f);
        }
    }
    double sum = 0.0;
    for (float v : out)
        sum += double(v) * v;
    const double current = std::sqrt(sum / double(std::max<size_t>(1, out.size())));
    if (current > 0.0)
        for (float& v : out)
            v = float(v * rms / current);
    // The wrapped tails leave the loop's first frame mid-wave, and a tune started from silence
    // clicked at that step. The loop starts instead at the quietest upward zero crossing of its
    // first 0.1 s: turning a seamless loop round keeps it seamless.
    size_t start = 0;
    for (size_t i = 1; i < out.size() && i < Frames(0.1); ++i)
        if (out[i - 1] < 0.0f && out[i] >= 0.0f && (start == 0 || out[i] < out[start]))
            start = i;
    std::rotate(out.begin(), out.begin() + std::ptrdiff_t(start), out.end());
    return out;
}

// Effects are scaled down so that a few at once (and the music under them) stay below full scale.
constexpr float kEffectGain = 0.55f;

void Add(std::vector<Clip>& clips, const std::string& name, std::vector<float> samples, float gain = kEffectGain)
{
    for (float& v : samples)
        v *= gain;
    clips.push_back({name, std::move(samples)});
}
} // namespace

std::vector<Clip> MakeAllClips()
{
    std::vector<Clip> clips;
    // Impacts: four materials, soft and hard.
    const Material materials[] = {
        {"wood", {{180.0, 0.12, 1.0f}, {410.0, 0.08, 0.6f}, {760.0, 0.05, 0.35f}}, 1200.0, 0.8f, 0.25},
        {"stone", {{120.0, 0.08, 1.0f}, {330.0, 0.05, 0.5f}, {910.0, 0.03, 0.3f}}, 600.0, 1.2f, 0.2},
        {"glass", {{1900.0, 0.5, 0.7f}, {3150.0, 0.35, 0.5f}, {4800.0, 0.25, 0.3f}}, 5000.0, 0.4f, 0.55},
        {"metal", {{320.0, 0.9, 0.8f}, {887.0, 0.6, 0.6f}, {1530.0, 0.45, 0.4f}, {2410.0, 0.3, 0.25f}}, 3000.0, 0.5f, 0.9},
    };
    for (const Material& material : materials)
        for (bool hard : {false, true})
        {
            const std::string name = std::string("impact_") + material.name + (hard ? "_hard" : "_soft");
            Add(clips, name, Impact(name, material, hard));
        }
    // The throw: the ball snapped up from the tray (a sharp, bright start) and its swish.
    {
        std::vector<float> swish = Whoosh("throw", 0.45, 500.0, 2200.0, 1.0f);
        Noise noise("throw_snap");
        Mix(swish, NoiseBurst(noise, 0.08, 4200.0, 1.0, 0.0005, 0.06, 1.0f));
        Normalize(swish, 1.0f);
        Add(clips, "throw", swish);
    }
    // Hits of the projectile: a bright ding on a target, a dull thump on anything else.
    {
        std::vector<float> ding = Bell(Note(15), 0.6, 1.0f);
        Noise noise("target_hit");
        Mix(ding, Struck(noise, 0.2, {{200.0, 0.1, 1.0f}}, 1500.0, 0.8f, 0.8f), 0.0);
        Normalize(ding, 0.6f);
        FadeOut(ding, 0.05);
        Add(clips, "target_hit", ding);
        Noise thud("hit");
        std::vector<float> hit = Struck(thud, 0.3, {{95.0, 0.15, 1.0f}, {240.0, 0.08, 0.4f}}, 800.0, 1.0f, 1.0f);
        Normalize(hit, 0.55f);
        Add(clips, "hit", hit);
    }
    Add(clips, "break_glass", Shatter("break_glass", true));
    Add(clips, "break_wood", Shatter("break_wood", false));
    Add(clips, "explosion", Explosion("explosion"));
    // The menu: buttons, page changes, refused taps, snaps, hints.
    Add(clips, "button", Click("button", 1400.0, 0.9f));
    Add(clips, "page", Whoosh("page", 0.3, 1500.0, 600.0, 0.85f));
    Add(clips, "locked", Sweep(180.0, 150.0, 0.25, 0.002, 0.05, 0.6f, {1.0f, 0.0f, 0.4f, 0.0f, 0.2f}));
    Add(clips, "snap", Click("snap", 2200.0, 0.5f));
    Add(clips, "hint_show", Arpeggio({3, 10}, 0.07, 0.3, 0.5f, false));
    Add(clips, "hint_hide", Arpeggio({10, 3}, 0.07, 0.3, 0.45f, false));
    // Stars, scores and bonuses.
    Add(clips, "star1", Arpeggio({15}, 0.0, 0.7, 0.7f, true));
    Add(clips, "star2", Arpeggio({19}, 0.0, 0.7, 0.7f, true));
    Add(clips, "star3", Arpeggio({22, 27}, 0.08, 0.8, 0.75f, true));
    Add(clips, "score_phase", Arpeggio({8, 15}, 0.05, 0.25, 0.7f, false));
    Add(clips, "score_tick", Click("score_tick", 2600.0, 0.35f));
    Add(clips, "count_done", Arpeggio({15, 22}, 0.06, 0.4, 0.6f, true));
    Add(clips, "bonus", Arpeggio({10, 15, 19, 22}, 0.07, 0.5, 0.75f, true));
    Add(clips, "new_best", Arpeggio({15, 19, 22, 27, 31}, 0.08, 0.6, 0.8f, true));
    // The round: its start, the win, the losses, slow motion.
    Add(clips, "round_start", Arpeggio({3, 15}, 0.15, 0.5, 0.7f, true));
    Add(clips, "win", Arpeggio({3, 7, 10, 15, 19}, 0.09, 0.9, 0.85f, false));
    Add(clips, "win_b", Arpeggio({5, 9, 12, 17}, 0.1, 0.9, 0.85f, false));
    Add(clips, "loss", Arpeggio({10, 6, 3, -2}, 0.16, 0.7, 0.7f, false));
    Add(clips, "loss_hits", Arpeggio({10, 8, 6}, 0.14, 0.6, 0.7f, false));
    Add(clips, "near_miss", Arpeggio({10, 9}, 0.2, 0.6, 0.7f, false));
    Add(clips, "slowmo_in", Sweep(900.0, 120.0, 0.7, 0.003, 0.2, 0.7f, {1.0f, 0.3f, 0.15f}));
    Add(clips, "slowmo_out", Sweep(120.0, 900.0, 0.6, 0.003, 0.2, 0.7f, {1.0f, 0.3f, 0.15f}));
    // Mechanisms: switches, the carrier and the belt.
    Add(clips, "switch_on", Click("switch_on", 900.0, 0.7f));
    Add(clips, "switch_off", Click("switch_off", 600.0, 0.6f));
    Add(clips, "machine_start", Sweep(60.0, 110.0, 0.3, 0.003, 0.05, 0.6f, {1.0f, 0.5f, 0.25f}));
    Add(clips, "machine_stop", Sweep(110.0, 55.0, 0.3, 0.003, 0.1, 0.6f, {1.0f, 0.5f, 0.25f}));
    Add(clips, "machine_loop", Loop("machine_loop", 2.0, 110.0, 0.35f));
    // Music, looped: the menu's in A major-ish, calm; play's a little brighter and quicker.
    Add(clips, "music_menu", Music("music_menu", {{0, 4, 7, 12}, {-3, 0, 4, 9}, {5, 9, 12, 16}, {7, 11, 14, 19}}, 0.6, 4, 0.045f), 1.0f);
    Add(clips, "music_play", Music("music_play", {{-5, -1, 2, 7}, {0, 4, 7, 11}, {-3, 0, 4, 7}, {2, 5, 9, 14}}, 0.5, 4, 0.045f), 1.0f);
    return clips;
}

std::vector<uint8_t> EncodeWav(const std::vector<float>& samples, int sampleRate)
{
    std::vector<uint8_t> out;
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out.push_back(uint8_t(v >> (8 * i)));
    };
    auto u16 = [&](uint16_t v) {
        out.push_back(uint8_t(v));
        out.push_back(uint8_t(v >> 8));
    };
    const uint32_t dataBytes = uint32_t(samples.size() * 2);
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    u32(36 + dataBytes);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    u32(16);
    u16(1);
    u16(1);
    u32(uint32_t(sampleRate));
    u32(uint32_t(sampleRate) * 2);
    u16(2);
    u16(16);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    u32(dataBytes);
    for (float v : samples)
    {
        const float clamped = std::isfinite(v) ? std::clamp(v, -1.0f, 1.0f) : 0.0f;
        u16(uint16_t(int16_t(std::lrint(clamped * 32767.0f))));
    }
    return out;
}
} // namespace soundgen
