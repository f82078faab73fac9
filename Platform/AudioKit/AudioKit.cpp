#include "AudioKit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

namespace
{
AudioKitMemoryCallbacks g_Memory = {&std::malloc, &std::realloc, &std::free};

// Routes a container's storage through the installed callbacks.
template<class T>
struct KitAllocator
{
    typedef T value_type;
    KitAllocator() = default;
    template<class U>
    KitAllocator(const KitAllocator<U>&) {}
    T* allocate(size_t n)
    {
        void* p = g_Memory.alloc(n * sizeof(T));
        if (p == nullptr)
            throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, size_t) { g_Memory.free(p); }
    template<class U>
    bool operator==(const KitAllocator<U>&) const { return true; }
};
template<class T>
using KitVector = std::vector<T, KitAllocator<T>>;

std::mutex g_InjectedLock;
std::map<std::string, int> g_Injected;

int TakeGlobalInjected(const char* operation)
{
    std::lock_guard<std::mutex> guard(g_InjectedLock);
    auto it = g_Injected.find(operation);
    if (it == g_Injected.end())
        return kAudioKitOK;
    const int result = it->second;
    g_Injected.erase(it);
    return result;
}

int ChannelsOfSpeakerMode(int mode, int rawChannels)
{
    static const int kChannels[] = {0, 1, 2, 4, 5, 6, 8, 2};
    return mode == kAudioKitSpeakerRaw ? rawChannels : kChannels[mode];
}

float Distance(const AudioKitVector& a, const AudioKitVector& b)
{
    float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}
} // namespace

const char* AudioKitErrorString(int result)
{
    switch (result)
    {
        case kAudioKitOK: return "No errors.";
        case kAudioKitBadCommand: return "Tried to call a function on a data type that does not allow this type of functionality.";
        case kAudioKitChannelAlloc: return "Error trying to allocate a channel.";
        case kAudioKitFileBad: return "Error loading file.";
        case kAudioKitFileNotFound: return "File not found.";
        case kAudioKitFormat: return "Unsupported file or audio format.";
        case kAudioKitInitialization: return "Error initializing output device.";
        case kAudioKitInitialized: return "Cannot call this command after System::init.";
        case kAudioKitInvalidHandle: return "An invalid object handle was used.";
        case kAudioKitInvalidParameter: return "An invalid parameter was passed to this function.";
        case kAudioKitMemory: return "Not enough memory or resources.";
        case kAudioKitOutputInit: return "Error initializing output device.";
        case kAudioKitUninitialized: return "This command failed because System::init or System::setDriver was not called.";
        default: return "Unknown error.";
    }
}

void AudioKitInjectFailure(const std::string& operation, int result)
{
    std::lock_guard<std::mutex> guard(g_InjectedLock);
    g_Injected[operation] = result;
}

void AudioKitClearInjectedFailures()
{
    std::lock_guard<std::mutex> guard(g_InjectedLock);
    g_Injected.clear();
}

int AudioKitMemoryInitialize(const AudioKitMemoryCallbacks& callbacks)
{
    if (callbacks.alloc == nullptr || callbacks.free == nullptr)
        return kAudioKitInvalidParameter;
    g_Memory = callbacks;
    return kAudioKitOK;
}

struct AudioKitSound
{
    int frequency = 0;
    int channels = 0;
    int type = 0;
    int format = kAudioKitFormatPCMFloat;
    uint32_t mode = 0;
    void* userData = nullptr;
    KitVector<float> samples;
    KitVector<unsigned char> lockBytes; // the stored-format view of a lock in progress
    size_t lockOffset = 0;              // in samples
    bool locked = false;
    int BytesPerSample() const { return format >= kAudioKitFormatPCM8 && format <= kAudioKitFormatPCMFloat ? (format == 5 ? 4 : format) : 4; }
    size_t frames() const { return channels > 0 ? samples.size() / size_t(channels) : 0; }
};

struct AudioKitGroup
{
    std::string name;
    float volume = 1.0f;
    AudioKitGroup* parent = nullptr;
};

namespace
{
struct Channel
{
    uint32_t generation = 1; // the live handle's generation; bumped when the channel ends
    bool active = false;
    AudioKitSound* sound = nullptr;
    AudioKitGroup* group = nullptr;
    int priority = 128;
    bool paused = false;
    bool loop = false;
    bool mute = false;
    bool is3D = false;
    float volume = 1.0f;
    float pitch = 1.0f;
    float pan = 0.0f;
    float rolloffGain = 1.0f;
    double position = 0.0; // in sound frames
    uint64_t startClock = 0;
    uint64_t endClock = 0;
    AudioKitVector position3D, velocity3D;
    void* userData = nullptr;
};
} // namespace

struct AudioKitSystem::Impl
{
    mutable std::mutex lock; // guards everything the mixer reads
    std::unique_ptr<AudioKitOutput> output;
    bool initialized = false;
    bool outputOpen = false;
    int sampleRate = kDefaultSampleRate;
    int outputChannels = 2;
    int dspLength = kDefaultDSPBufferLength;
    int dspBuffers = 4;
    int speakerMode = kAudioKitSpeakerStereo;
    int driver = 0;
    unsigned streamBufferSize = 16384;
    AudioKitSystemCallback systemCallback = nullptr;
    void* systemCallbackUser = nullptr;
    uint64_t clock = 0;
    KitVector<Channel> channels;
    std::vector<std::unique_ptr<AudioKitSound>> sounds;
    std::vector<std::unique_ptr<AudioKitGroup>> groups;
    AudioKitGroup master;
    std::map<std::string, int> injected;
    AudioKitVector listenerPosition, listenerVelocity, listenerForward{0, 0, 1}, listenerUp{0, 1, 0};
    float dopplerScale = 1.0f, distanceFactor = 1.0f, rolloffScale = 1.0f;
    AudioKitRolloffCallback rolloff = nullptr;
    void* rolloffUser = nullptr;
    bool capturing = false;
    std::vector<float> capture;
    // The last kWaveHistoryFrames frames of the mix, a ring; historyAt is the next frame written.
    std::vector<float> history;
    size_t historyAt = 0;
    std::vector<float> mixBuffer;
    std::thread mixerThread;
    std::mutex threadLock;
    std::condition_variable threadWake;
    bool threadRunning = false;

    // Mixes count frames into out and advances the clock; the lock is held.
    void Mix(float* out, size_t count)
    {
        const size_t block = size_t(std::max(1, dspLength));
        for (size_t done = 0; done < count;)
        {
            const size_t n = std::min(block, count - done);
            mixBuffer.assign(n * size_t(outputChannels), 0.0f);
            for (Channel& c : channels)
                if (c.active && !c.paused)
                    MixChannel(c, n, clock);
            if (capturing)
                capture.insert(capture.end(), mixBuffer.begin(), mixBuffer.end());
            RememberMix(n);
            if (out != nullptr)
                std::copy(mixBuffer.begin(), mixBuffer.end(), out + done * size_t(outputChannels));
            else
                output->Write(mixBuffer.data(), n);
            clock += n;
            done += n;
        }
    }

    void RememberMix(size_t frames)
    {
        const size_t width = size_t(outputChannels);
        if (history.size() != size_t(kWaveHistoryFrames) * width)
        {
            history.assign(size_t(kWaveHistoryFrames) * width, 0.0f);
            historyAt = 0;
        }
        for (size_t f = 0; f < frames; ++f)
        {
            std::copy_n(&mixBuffer[f * width], width, &history[historyAt * width]);
            historyAt = (historyAt + 1) % size_t(kWaveHistoryFrames);
        }
    }

    // One output channel's gain of a channel, as the mixer applies it.
    float OutputGain(const Channel& c, int outputChannel) const
    {
        float gain = (c.mute ? 0.0f : c.volume) * GroupGain(c.group) * (c.is3D ? c.rolloffGain : 1.0f);
        if (outputChannels == 2)
            gain *= std::min(1.0f, outputChannel == 0 ? 1.0f - c.pan : 1.0f + c.pan);
        return gain;
    }

    int Injected(const char* operation)
    {
        if (int r = TakeGlobalInjected(operation))
            return r;
        auto it = injected.find(operation);
        if (it == injected.end())
            return kAudioKitOK;
        int result = it->second;
        injected.erase(it);
        return result;
    }

    Channel* Find(AudioKitChannelHandle handle)
    {
        if (handle.generation == 0 || handle.index >= channels.size())
            return nullptr;
        Channel& c = channels[handle.index];
        return c.active && c.generation == handle.generation ? &c : nullptr;
    }
    const Channel* Find(AudioKitChannelHandle handle) const { return const_cast<Impl*>(this)->Find(handle); }

    static void End(Channel& c)
    {
        c.active = false;
        c.sound = nullptr;
        c.userData = nullptr;
        if (++c.generation == 0)
            c.generation = 1;
    }

    static float GroupGain(const AudioKitGroup* g)
    {
        float gain = 1.0f;
        for (int depth = 0; g != nullptr && depth < 64; g = g->parent, ++depth)
            gain *= g->volume;
        return gain;
    }

    // Mixes one channel into mixBuffer over frames [0, count) starting at clock `base`.
    void MixChannel(Channel& c, size_t count, uint64_t base)
    {
        const AudioKitSound& s = *c.sound;
        const size_t frames = s.frames();
        if (frames == 0)
        {
            End(c);
            return;
        }
        const float gain = (c.mute ? 0.0f : c.volume) * GroupGain(c.group) * (c.is3D ? c.rolloffGain : 1.0f);
        const float left = std::min(1.0f, 1.0f - c.pan), right = std::min(1.0f, 1.0f + c.pan);
        const double step = double(c.pitch) * double(s.frequency) / double(sampleRate);
        // Frames before the scheduled start stay silent; the channel ends on its end clock.
        size_t i = c.startClock > base ? size_t(std::min<uint64_t>(count, c.startClock - base)) : 0;
        size_t limit = count;
        bool endsHere = false;
        if (c.endClock != 0 && c.endClock - std::min(c.endClock, base) <= count)
        {
            limit = size_t(c.endClock - std::min(c.endClock, base));
            endsHere = true;
        }
        const double length = double(frames);
        const size_t stride = size_t(s.channels);
        const float* data = s.samples.data();
        // Locals: the mix buffer writes would otherwise reload the channel every frame.
        double pos = c.position;
        for (; i < limit; ++i)
        {
            if (pos < 0.0 || pos >= length)
            {
                if (!c.loop)
                {
                    c.position = pos;
                    End(c);
                    return;
                }
                pos = std::fmod(pos, length);
                if (pos < 0.0)
                    pos += length;
            }
            const size_t i0 = size_t(pos);
            const size_t i1 = i0 + 1 < frames ? i0 + 1 : (c.loop ? 0 : i0);
            const float frac = float(pos - double(i0));
            float* out = &mixBuffer[i * size_t(outputChannels)];
            if (stride == 1 && outputChannels == 2)
            {
                const float v = (data[i0] + (data[i1] - data[i0]) * frac) * gain;
                out[0] += v * left;
                out[1] += v * right;
            }
            else
                for (int oc = 0; oc < outputChannels; ++oc)
                {
                    const size_t sc = std::min(size_t(oc), stride - 1);
                    const float a = data[i0 * stride + sc];
                    const float b = data[i1 * stride + sc];
                    float v = (a + (b - a) * frac) * gain;
                    if (outputChannels == 2)
                        v *= oc == 0 ? left : right;
                    out[oc] += v;
                }
            pos += step;
        }
        c.position = pos;
        if (endsHere)
            End(c);
    }
};

AudioKitSystem::AudioKitSystem() : m(std::make_unique<Impl>())
{
    m->master.name = "ChannelGroup";
}

AudioKitSystem::~AudioKitSystem()
{
    Close();
}

int AudioKitSystemCreate(AudioKitSystem** out)
{
    if (out == nullptr)
        return kAudioKitInvalidParameter;
    *out = nullptr;
    if (int r = TakeGlobalInjected("SystemCreate"))
        return r;
    *out = new AudioKitSystem();
    return kAudioKitOK;
}

int AudioKitSystem::SetOutput(std::unique_ptr<AudioKitOutput> output)
{
    std::lock_guard<std::mutex> guard(m->lock);
    if (m->initialized)
        return kAudioKitInitialized;
    m->output = std::move(output);
    return kAudioKitOK;
}

int AudioKitSystem::SetOutputType(int type)
{
    std::lock_guard<std::mutex> guard(m->lock);
    if (m->initialized)
        return kAudioKitInitialized;
    if (int r = m->Injected("SetOutput"))
        return r;
    if (type != kAudioKitOutputNoSound)
        return kAudioKitInvalidParameter;
    m->output = CreateAudioKitNullOutput();
    return kAudioKitOK;
}

int AudioKitSystem::GetNumDrivers(int* count) const
{
    if (count == nullptr)
        return kAudioKitInvalidParameter;
    std::lock_guard<std::mutex> guard(m->lock);
    if (int r = m->Injected("GetNumDrivers"))
        return r;
    *count = m->output ? m->output->GetDriverCount() : 1;
    return kAudioKitOK;
}

int AudioKitSystem::GetDriver(int* driver) const
{
    if (driver == nullptr)
        return kAudioKitInvalidParameter;
    std::lock_guard<std::mutex> guard(m->lock);
    *driver = m->driver;
    return kAudioKitOK;
}

int AudioKitSystem::SetDriver(int driver)
{
    std::lock_guard<std::mutex> guard(m->lock);
    if (int r = m->Injected("SetDriver"))
        return r;
    const int count = m->output ? m->output->GetDriverCount() : 1;
    if (driver < 0 || driver >= count)
        return kAudioKitInvalidParameter;
    m->driver = driver;
    return kAudioKitOK;
}

int AudioKitSystem::GetDriverCaps(int driver, int* caps, int* speakerMode) const
{
    std::lock_guard<std::mutex> guard(m->lock);
    if (int r = m->Injected("GetDriverCaps"))
        return r;
    const int count = m->output ? m->output->GetDriverCount() : 1;
    if (driver < 0 || driver >= std::max(1, count))
        return kAudioKitInvalidParameter;
    if (caps)
        *caps = 0;
    if (speakerMode)
        *speakerMode = m->output ? m->output->GetDriverSpeakerMode() : kAudioKitSpeakerStereo;
    return kAudioKitOK;
}

int AudioKitSystem::SetSpeakerMode(int mode)
{
    std::lock_guard<std::mutex> guard(m->lock);
    if (m->initialized)
        return kAudioKitInitialized;
    if (int r = m->Injected("SetSpeakerMode"))
        return r;
    if (mode < kAudioKitSpeakerRaw || mode > kAudioKitSpeakerPrologic)
        return kAudioKitInvalidParameter;
    m->speakerMode = mode;
    m->outputChannels = ChannelsOfSpeakerMode(mode, m->outputChannels);
    return kAudioKitOK;
}

int AudioKitSystem::GetSpeakerMode(int* mode) const
{
    if (mode == nullptr)
        return kAudioKitInvalidParameter;
    std::lock_guard<std::mutex> guard(m->lock);
    *mode = m->speakerMode;
    return kAudioKitOK;
}

int AudioKitSystem::SetStreamBufferSize(unsigned size, int unit)
{
    std::lock_guard<std::mutex> guard(m->lock);
    if (int r = m->Injected("SetStreamBufferSize"))
        return r;
    // Only raw bytes (unit 8) are offered; a buffer must hold at least one decode block.
    if (unit != 8 || size < 1024 || size > (64u << 20))
        return kAudioKitInvalidParameter;
    m->streamBufferSize = size;
    return kAudioKitOK;
}

int AudioKitSystem::GetStreamBufferSize(unsigned* size) const
{
    if (size == nullptr)
        return kAudioKitInvalidParameter;
    std::lock_guard<std::mutex> guard(m->lock);
    *size = m->streamBufferSize;
    return kAudioKitOK;
}

int AudioKitSystem::SetSystemCallback(AudioKitSystemCallback callback, void* userData)
{
    std::lock_guard<std::mutex> guard(m->lock);
    if (int r = m->Injected("SetCallback"))
        return r;
    m->systemCallback = callback;
    m->systemCallbackUser = userData;
    return kAudioKitOK;
}

int AudioKitSystem::RaiseSystemEvent(int type)
{
    AudioKitSystemCallback callback;
    void* user;
    {
        std::lock_guard<std::mutex> guard(m->lock);
        callback = m->systemCallback;
        user = m->systemCallbackUser;
    }
    // Unlocked: the callback calls back into the system (driver count, driver choice).
    return callback != nullptr ? callback(this, type, user) : kAudioKitOK;
}

int AudioKitSystem::SetSoftwareFormat(int sampleRate, int outputChannels)
{
    std::lock_guard<std::mutex> guard(m->lock);
    if (m->initialized)
        return kAudioKitInitialized;
    if (sampleRate < 8000 || sampleRate > 192000 || outputChannels < 1 || outputChannels > 8)
        return kAudioKitInvalidParameter;
    m->sampleRate = sampleRate;
    m->outputChannels = outputChannels;
    return kAudioKitOK;
}

int AudioKitSystem::SetDSPBufferSize(int length, int buffers)
{
    std::lock_guard<std::mutex> guard(m->lock);
    if (m->initialized)
        return kAudioKitInitialized;
    if (int r = m->Injected("SetDSPBufferSize"))
        return r;
    if (length < 0 || length > 65536 || buffers < 1 || buffers > 64)
        return kAudioKitInvalidParameter;
    m->dspLength = length == 0 ? kDefaultDSPBufferLength : length;
    m->dspBuffers = buffers;
    return kAudioKitOK;
}

int AudioKitSystem::GetDSPBufferSize(int* length, int* buffers) const
{
    std::lock_guard<std::mutex> guard(m->lock);
    if (length)
        *length = m->dspLength;
    if (buffers)
        *buffers = m->dspBuffers;
    return kAudioKitOK;
}

int AudioKitSystem::Init(int maxChannels)
{
    if (int r = Prepare(maxChannels))
        return r;
    // Unlocked: a device's thread holds the device's own lock while it waits for ours in Render.
    // The format and the output are fixed while not initialised, since only this thread sets them.
    if (m->output->GetDriverCount() < 1 || !m->output->Open(m->sampleRate, m->outputChannels, m->dspLength, *this))
        return kAudioKitOutputInit;
    std::lock_guard<std::mutex> guard(m->lock);
    m->outputOpen = true;
    m->initialized = true;
    return kAudioKitOK;
}

int AudioKitSystem::Prepare(int maxChannels)
{
    std::lock_guard<std::mutex> guard(m->lock);
    if (m->initialized)
        return kAudioKitInitialized;
    if (int r = m->Injected("Init"))
        return r;
    if (maxChannels < 1 || maxChannels > 4093)
        return kAudioKitInvalidParameter;
    if (!m->output)
        m->output = CreateAudioKitNullOutput();
    m->channels.assign(size_t(maxChannels), Channel());
    m->clock = 0;
    return kAudioKitOK;
}

int AudioKitSystem::Close()
{
    StopMixerThread();
    bool wasOpen;
    {
        std::lock_guard<std::mutex> guard(m->lock);
        m->initialized = false; // a pulling device renders silence from here on
        wasOpen = std::exchange(m->outputOpen, false);
    }
    // Unlocked: a device's close waits for its thread, which may be waiting for the lock in Render.
    if (wasOpen)
        m->output->Close();
    std::lock_guard<std::mutex> guard(m->lock);
    for (Channel& c : m->channels)
        if (c.active)
            Impl::End(c);
    m->sounds.clear();
    m->groups.clear();
    return kAudioKitOK;
}

bool AudioKitSystem::IsInitialized() const
{
    std::lock_guard<std::mutex> guard(m->lock);
    return m->initialized;
}

int AudioKitSystem::GetSampleRate() const
{
    return m->sampleRate;
}

int AudioKitSystem::GetOutputChannels() const
{
    return m->outputChannels;
}

void AudioKitSystem::InjectFailure(const std::string& operation, int result)
{
    std::lock_guard<std::mutex> guard(m->lock);
    m->injected[operation] = result;
}

int AudioKitSystem::CreateSoundFromMemory(const void* data, size_t size, uint32_t mode, AudioKitSound** out)
{
    if (out == nullptr || data == nullptr)
        return kAudioKitInvalidParameter;
    *out = nullptr;
    AudioKitPCM pcm;
    if (int r = AudioKitDecodeWav(data, size, pcm))
        return r;
    return CreateSoundFromPCM(pcm, mode, out);
}

int AudioKitSystem::CreateSoundFromPCM(const AudioKitPCM& pcm, uint32_t mode, AudioKitSound** out)
{
    if (out == nullptr)
        return kAudioKitInvalidParameter;
    *out = nullptr;
    if (pcm.channels < 1 || pcm.channels > 16 || pcm.frequency < 1 || pcm.frequency > 1000000 ||
        pcm.samples.size() % size_t(pcm.channels) != 0)
        return kAudioKitFormat;
    std::lock_guard<std::mutex> guard(m->lock);
    if (!m->initialized)
        return kAudioKitUninitialized;
    if (int r = m->Injected("CreateSound"))
        return r;
    auto sound = std::make_unique<AudioKitSound>();
    sound->frequency = pcm.frequency;
    sound->channels = pcm.channels;
    sound->mode = mode;
    sound->samples.assign(pcm.samples.begin(), pcm.samples.end());
    *out = sound.get();
    m->sounds.push_back(std::move(sound));
    return kAudioKitOK;
}

int AudioKitSystem::ReleaseSound(AudioKitSound* sound)
{
    // Under the lock the mixer is not inside Step, so once this returns no channel reads the sound.
    std::lock_guard<std::mutex> guard(m->lock);
    auto it = std::find_if(m->sounds.begin(), m->sounds.end(), [&](const auto& s) { return s.get() == sound; });
    if (it == m->sounds.end())
        return kAudioKitInvalidHandle;
    for (Channel& c : m->channels)
        if (c.active && c.sound == sound)
            Impl::End(c);
    m->sounds.erase(it);
    return kAudioKitOK;
}

int AudioKitSystem::GetSoundFormat(const AudioKitSound* sound, int* frequency, int* channels, size_t* frames) const
{
    if (sound == nullptr)
        return kAudioKitInvalidHandle;
    std::lock_guard<std::mutex> guard(m->lock);
    if (frequency)
        *frequency = sound->frequency;
    if (channels)
        *channels = sound->channels;
    if (frames)
        *frames = sound->frames();
    return kAudioKitOK;
}

namespace
{
// Reads a file's bytes [offset, offset + length) (length 0: to the end); false when the range is
// not inside the file.
bool ReadFileRange(const std::string& path, unsigned offset, unsigned length, std::vector<unsigned char>& out)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    bool ok = std::fseek(file, 0, SEEK_END) == 0;
    const long size = ok ? std::ftell(file) : -1;
    ok = ok && size >= 0 && offset <= size_t(size) && length <= size_t(size) - offset;
    if (ok)
    {
        const size_t count = length != 0 ? length : size_t(size) - offset;
        out.resize(count);
        ok = std::fseek(file, long(offset), SEEK_SET) == 0 && std::fread(out.data(), 1, count, file) == count;
    }
    std::fclose(file);
    return ok;
}

std::string Utf16ToUtf8(const uint16_t* text)
{
    std::string out;
    for (size_t i = 0; text[i] != 0; ++i)
    {
        uint32_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        if (c < 0x80)
            out += char(c);
        else if (c < 0x800)
            out += {char(0xC0 | (c >> 6)), char(0x80 | (c & 0x3F))};
        else if (c < 0x10000)
            out += {char(0xE0 | (c >> 12)), char(0x80 | ((c >> 6) & 0x3F)), char(0x80 | (c & 0x3F))};
        else
            out += {char(0xF0 | (c >> 18)), char(0x80 | ((c >> 12) & 0x3F)), char(0x80 | ((c >> 6) & 0x3F)), char(0x80 | (c & 0x3F))};
    }
    return out;
}

// Decodes encoded bytes by the suggested type first; when that decoder does not take them (or the
// type is none here), by the header: "RIFF", "OggS", an ID3 tag or an MPEG frame sync, else a
// tracker module.
int DecodeEncoded(const unsigned char* data, size_t size, int suggestedType, AudioKitPCM& pcm, int& type)
{
    int suggested = kAudioKitFormat;
    switch (suggestedType)
    {
        case kAudioKitTypeWAV: suggested = AudioKitDecodeWav(data, size, pcm); type = kAudioKitTypeWAV; break;
        case kAudioKitTypeOGGVORBIS: suggested = AudioKitDecodeOggVorbis(data, size, pcm); type = kAudioKitTypeOGGVORBIS; break;
        case kAudioKitTypeMPEG:
        case kAudioKitTypeMPEGStream: suggested = AudioKitDecodeMpeg(data, size, pcm); type = kAudioKitTypeMPEG; break;
        case kAudioKitTypeIT:
        case kAudioKitTypeMOD:
        case kAudioKitTypeS3M:
        case kAudioKitTypeXM: suggested = AudioKitDecodeTracker(data, size, pcm, &type); break;
        default: break;
    }
    if (suggested == kAudioKitOK || suggested == kAudioKitMemory)
        return suggested;
    if (size >= 12 && std::memcmp(data, "RIFF", 4) == 0)
    {
        type = kAudioKitTypeWAV;
        return AudioKitDecodeWav(data, size, pcm);
    }
    if (size >= 4 && std::memcmp(data, "OggS", 4) == 0)
    {
        type = kAudioKitTypeOGGVORBIS;
        return AudioKitDecodeOggVorbis(data, size, pcm);
    }
    if ((size >= 3 && std::memcmp(data, "ID3", 3) == 0) || (size >= 2 && data[0] == 0xFF && (data[1] & 0xE0) == 0xE0))
    {
        type = kAudioKitTypeMPEG;
        return AudioKitDecodeMpeg(data, size, pcm);
    }
    return AudioKitDecodeTracker(data, size, pcm, &type);
}

float StoredToFloat(const unsigned char* p, int format)
{
    switch (format)
    {
        case kAudioKitFormatPCM8: return float(int8_t(p[0])) / 128.0f;
        case kAudioKitFormatPCM16: return float(int16_t(uint16_t(p[0] | p[1] << 8))) / 32768.0f;
        case kAudioKitFormatPCM24: return float(int32_t(uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24) >> 8) / 8388608.0f;
        case kAudioKitFormatPCM32:
            return float(double(int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24)) / 2147483648.0);
        default:
        {
            float v;
            std::memcpy(&v, p, 4);
            return v;
        }
    }
}

void FloatToStored(float v, unsigned char* p, int format)
{
    // The stored floats came from these formats, so the products are whole numbers in range.
    auto whole = [](double x, double lo, double hi) { return int64_t(std::isfinite(x) ? std::clamp(std::nearbyint(x), lo, hi) : 0.0); };
    switch (format)
    {
        case kAudioKitFormatPCM8: p[0] = uint8_t(int8_t(whole(v * 128.0, -128, 127))); break;
        case kAudioKitFormatPCM16:
        {
            const uint16_t x = uint16_t(int16_t(whole(v * 32768.0, -32768, 32767)));
            p[0] = uint8_t(x);
            p[1] = uint8_t(x >> 8);
            break;
        }
        case kAudioKitFormatPCM24:
        {
            const uint32_t x = uint32_t(int32_t(whole(v * 8388608.0, -8388608, 8388607)));
            p[0] = uint8_t(x);
            p[1] = uint8_t(x >> 8);
            p[2] = uint8_t(x >> 16);
            break;
        }
        case kAudioKitFormatPCM32:
        {
            const uint32_t x = uint32_t(int32_t(whole(double(v) * 2147483648.0, -2147483648.0, 2147483647.0)));
            for (int i = 0; i < 4; ++i)
                p[i] = uint8_t(x >> (8 * i));
            break;
        }
        default: std::memcpy(p, &v, 4); break;
    }
}
} // namespace

int AudioKitSystem::CreateSound(const void* nameOrData, uint32_t mode, const AudioKitCreateInfo* info, AudioKitSound** out)
{
    if (out == nullptr)
        return kAudioKitInvalidParameter;
    *out = nullptr;
    AudioKitCreateInfo defaults;
    const AudioKitCreateInfo& record = info != nullptr ? *info : defaults;
    AudioKitPCM pcm;
    int type = kAudioKitTypeUnknown;
    if (mode & kAudioKitModeOpenUser)
    {
        // A user sound: zero samples of the given shape, filled once by the read callback.
        const int bytes = record.format >= kAudioKitFormatPCM8 && record.format <= kAudioKitFormatPCMFloat ? (record.format == 5 ? 4 : record.format) : 0;
        if (bytes == 0 || record.channels < 1 || record.channels > 16 || record.defaultFrequency < 1 || record.length == 0 ||
            record.length % unsigned(bytes * record.channels) != 0)
            return kAudioKitInvalidParameter;
        pcm.frequency = record.defaultFrequency;
        pcm.channels = record.channels;
        pcm.format = record.format;
        pcm.bitsPerSample = bytes * 8;
        pcm.samples.assign(record.length / unsigned(bytes), 0.0f);
        type = kAudioKitTypeUser;
    }
    else
    {
        if (nameOrData == nullptr)
            return kAudioKitInvalidParameter;
        std::vector<unsigned char> fileBytes;
        const unsigned char* bytes;
        size_t size;
        if (mode & (kAudioKitModeOpenMemory | kAudioKitModeOpenMemoryPoint))
        {
            bytes = static_cast<const unsigned char*>(nameOrData);
            size = record.length;
        }
        else
        {
            const std::string path = (mode & kAudioKitModeUnicode) ? Utf16ToUtf8(static_cast<const uint16_t*>(nameOrData))
                                                                     : std::string(static_cast<const char*>(nameOrData));
            if (!ReadFileRange(path, record.fileOffset, record.length, fileBytes))
                return kAudioKitFileNotFound;
            bytes = fileBytes.data();
            size = fileBytes.size();
        }
        if (int r = DecodeEncoded(bytes, size, record.suggestedType, pcm, type))
            return r;
    }
    AudioKitSound* made = nullptr;
    if (int r = CreateSoundFromPCM(pcm, mode, &made))
        return r;
    {
        std::lock_guard<std::mutex> guard(m->lock);
        made->type = type;
        made->format = pcm.format;
        made->userData = record.userData;
    }
    if ((mode & kAudioKitModeOpenUser) && record.pcmReadCallback != nullptr)
    {
        void* first = nullptr;
        void* second = nullptr;
        unsigned firstLength = 0, secondLength = 0;
        if (LockSound(made, 0, record.length, &first, &firstLength, &second, &secondLength) == kAudioKitOK)
        {
            record.pcmReadCallback(made, first, firstLength);
            UnlockSound(made, first, second, firstLength, secondLength);
        }
    }
    *out = made;
    return kAudioKitOK;
}

int AudioKitSystem::GetSoundInfo(const AudioKitSound* sound, AudioKitSoundInfo* info) const
{
    if (sound == nullptr || info == nullptr)
        return kAudioKitInvalidHandle;
    std::lock_guard<std::mutex> guard(m->lock);
    info->type = sound->type;
    info->format = sound->format;
    info->channels = sound->channels;
    info->bits = sound->BytesPerSample() * 8;
    info->frequency = sound->frequency;
    info->mode = sound->mode;
    info->frames = sound->frames();
    return kAudioKitOK;
}

int AudioKitSystem::GetSoundLength(const AudioKitSound* sound, unsigned* length, int unit) const
{
    if (sound == nullptr || length == nullptr)
        return kAudioKitInvalidHandle;
    std::lock_guard<std::mutex> guard(m->lock);
    const double frames = double(sound->frames());
    switch (unit)
    {
        case kAudioKitTimeMS: *length = unsigned(frames * 1000.0 / double(sound->frequency)); return kAudioKitOK;
        case kAudioKitTimePCM: *length = unsigned(frames); return kAudioKitOK;
        case kAudioKitTimePCMBytes: *length = unsigned(sound->samples.size() * size_t(sound->BytesPerSample())); return kAudioKitOK;
        default: return kAudioKitInvalidParameter;
    }
}

int AudioKitSystem::SetSoundMode(AudioKitSound* sound, uint32_t mode)
{
    if (sound == nullptr)
        return kAudioKitInvalidHandle;
    std::lock_guard<std::mutex> guard(m->lock);
    // Only the loop and 2D/3D bits change after creation.
    const uint32_t changeable = kAudioKitModeLoopOff | kAudioKitModeLoopNormal | kAudioKitMode2D | kAudioKitMode3D;
    uint32_t next = sound->mode & ~changeable;
    next |= (mode & changeable);
    if (mode & (kAudioKitModeLoopOff | kAudioKitModeLoopNormal))
        next = (next & ~(kAudioKitModeLoopOff | kAudioKitModeLoopNormal)) | (mode & (kAudioKitModeLoopOff | kAudioKitModeLoopNormal));
    else
        next |= sound->mode & (kAudioKitModeLoopOff | kAudioKitModeLoopNormal);
    if (!(mode & (kAudioKitMode2D | kAudioKitMode3D)))
        next |= sound->mode & (kAudioKitMode2D | kAudioKitMode3D);
    sound->mode = next;
    return kAudioKitOK;
}

int AudioKitSystem::LockSound(AudioKitSound* sound, unsigned offset, unsigned length, void** first, unsigned* firstLength, void** second,
                              unsigned* secondLength)
{
    if (sound == nullptr)
        return kAudioKitInvalidHandle;
    if (first == nullptr || firstLength == nullptr || second == nullptr || secondLength == nullptr)
        return kAudioKitInvalidParameter;
    std::lock_guard<std::mutex> guard(m->lock);
    const size_t bytesPerSample = size_t(sound->BytesPerSample());
    const size_t total = sound->samples.size() * bytesPerSample;
    if (sound->locked || offset >= total || length > total || offset % bytesPerSample != 0 || length % bytesPerSample != 0)
        return kAudioKitInvalidParameter;
    const size_t firstBytes = std::min<size_t>(length, total - offset);
    const size_t secondBytes = length - firstBytes;
    sound->lockBytes.assign(length, 0);
    sound->lockOffset = offset / bytesPerSample;
    const size_t count = length / bytesPerSample;
    for (size_t i = 0; i < count; ++i)
        FloatToStored(sound->samples[(sound->lockOffset + i) % sound->samples.size()], &sound->lockBytes[i * bytesPerSample], sound->format);
    sound->locked = true;
    *first = sound->lockBytes.data();
    *firstLength = unsigned(firstBytes);
    *second = secondBytes != 0 ? sound->lockBytes.data() + firstBytes : nullptr;
    *secondLength = unsigned(secondBytes);
    return kAudioKitOK;
}

int AudioKitSystem::UnlockSound(AudioKitSound* sound, void* first, void* second, unsigned firstLength, unsigned secondLength)
{
    if (sound == nullptr)
        return kAudioKitInvalidHandle;
    std::lock_guard<std::mutex> guard(m->lock);
    if (!sound->locked || first != sound->lockBytes.data() || size_t(firstLength) + secondLength != sound->lockBytes.size())
        return kAudioKitInvalidParameter;
    (void)second;
    const size_t bytesPerSample = size_t(sound->BytesPerSample());
    const size_t count = sound->lockBytes.size() / bytesPerSample;
    for (size_t i = 0; i < count; ++i)
        sound->samples[(sound->lockOffset + i) % sound->samples.size()] = StoredToFloat(&sound->lockBytes[i * bytesPerSample], sound->format);
    sound->locked = false;
    sound->lockBytes.clear();
    return kAudioKitOK;
}

int AudioKitSystem::GetSoundMemoryUsed(const AudioKitSound* sound, size_t* bytes) const
{
    if (sound == nullptr || bytes == nullptr)
        return kAudioKitInvalidHandle;
    std::lock_guard<std::mutex> guard(m->lock);
    *bytes = sizeof(AudioKitSound) + sound->samples.capacity() * sizeof(float);
    return kAudioKitOK;
}

int AudioKitSystem::GetSoundMode(const AudioKitSound* sound, uint32_t* mode) const
{
    if (sound == nullptr || mode == nullptr)
        return kAudioKitInvalidHandle;
    std::lock_guard<std::mutex> guard(m->lock);
    *mode = sound->mode;
    return kAudioKitOK;
}

int AudioKitSystem::SetSoundUserData(AudioKitSound* sound, void* data)
{
    if (sound == nullptr)
        return kAudioKitInvalidHandle;
    std::lock_guard<std::mutex> guard(m->lock);
    sound->userData = data;
    return kAudioKitOK;
}

int AudioKitSystem::GetSoundUserData(const AudioKitSound* sound, void** data) const
{
    if (sound == nullptr || data == nullptr)
        return kAudioKitInvalidHandle;
    std::lock_guard<std::mutex> guard(m->lock);
    *data = sound->userData;
    return kAudioKitOK;
}

int AudioKitSystem::ReadSoundFrames(AudioKitSound* sound, size_t offset, size_t count, float* out) const
{
    if (sound == nullptr)
        return kAudioKitInvalidHandle;
    std::lock_guard<std::mutex> guard(m->lock);
    const size_t frames = sound->frames();
    if (offset > frames || count > frames - offset || (count > 0 && out == nullptr))
        return kAudioKitInvalidParameter;
    std::copy_n(sound->samples.data() + offset * size_t(sound->channels), count * size_t(sound->channels), out);
    return kAudioKitOK;
}

int AudioKitSystem::WriteSoundFrames(AudioKitSound* sound, size_t offset, size_t count, const float* in)
{
    if (sound == nullptr)
        return kAudioKitInvalidHandle;
    std::lock_guard<std::mutex> guard(m->lock);
    const size_t frames = sound->frames();
    if (offset > frames || count > frames - offset || (count > 0 && in == nullptr))
        return kAudioKitInvalidParameter;
    std::copy_n(in, count * size_t(sound->channels), sound->samples.data() + offset * size_t(sound->channels));
    return kAudioKitOK;
}

int AudioKitSystem::CreateChannelGroup(const std::string& name, AudioKitGroup** out)
{
    if (out == nullptr)
        return kAudioKitInvalidParameter;
    *out = nullptr;
    std::lock_guard<std::mutex> guard(m->lock);
    if (!m->initialized)
        return kAudioKitUninitialized;
    if (int r = m->Injected("CreateChannelGroup"))
        return r;
    auto group = std::make_unique<AudioKitGroup>();
    group->name = name;
    group->parent = &m->master;
    *out = group.get();
    m->groups.push_back(std::move(group));
    return kAudioKitOK;
}

AudioKitGroup* AudioKitSystem::GetMasterChannelGroup()
{
    return &m->master;
}

int AudioKitSystem::AddGroup(AudioKitGroup* parent, AudioKitGroup* child)
{
    if (parent == nullptr || child == nullptr || child == &m->master)
        return kAudioKitInvalidParameter;
    std::lock_guard<std::mutex> guard(m->lock);
    if (int r = m->Injected("AddGroup"))
        return r;
    for (AudioKitGroup* g = parent; g != nullptr; g = g->parent)
        if (g == child)
            return kAudioKitInvalidParameter; // would make a cycle
    child->parent = parent;
    return kAudioKitOK;
}

int AudioKitSystem::SetGroupVolume(AudioKitGroup* group, float volume)
{
    if (group == nullptr)
        return kAudioKitInvalidHandle;
    if (!std::isfinite(volume))
        return kAudioKitInvalidParameter;
    std::lock_guard<std::mutex> guard(m->lock);
    group->volume = volume;
    return kAudioKitOK;
}

int AudioKitSystem::GetGroupVolume(const AudioKitGroup* group, float* volume) const
{
    if (group == nullptr || volume == nullptr)
        return kAudioKitInvalidHandle;
    std::lock_guard<std::mutex> guard(m->lock);
    *volume = group->volume;
    return kAudioKitOK;
}

int AudioKitSystem::ReleaseGroup(AudioKitGroup* group)
{
    std::lock_guard<std::mutex> guard(m->lock);
    auto it = std::find_if(m->groups.begin(), m->groups.end(), [&](const auto& g) { return g.get() == group; });
    if (it == m->groups.end())
        return kAudioKitInvalidHandle;
    // Children and channels of the released group move to its parent.
    for (auto& g : m->groups)
        if (g->parent == group)
            g->parent = group->parent;
    for (Channel& c : m->channels)
        if (c.group == group)
            c.group = group->parent;
    m->groups.erase(it);
    return kAudioKitOK;
}

int AudioKitSystem::PlaySound(AudioKitSound* sound, bool paused, AudioKitChannelHandle* out, int priority)
{
    if (out == nullptr)
        return kAudioKitInvalidParameter;
    *out = {};
    if (sound == nullptr)
        return kAudioKitInvalidHandle;
    std::lock_guard<std::mutex> guard(m->lock);
    if (!m->initialized)
        return kAudioKitUninitialized;
    if (int r = m->Injected("PlaySound"))
        return r;
    priority = std::clamp(priority, 0, 256);
    int chosen = -1;
    for (size_t i = 0; i < m->channels.size(); ++i)
        if (!m->channels[i].active)
        {
            chosen = int(i);
            break;
        }
    if (chosen < 0)
    {
        int worst = -1;
        for (size_t i = 0; i < m->channels.size(); ++i)
            if (m->channels[i].priority >= priority && (worst < 0 || m->channels[i].priority > m->channels[size_t(worst)].priority))
                worst = int(i);
        if (worst < 0)
            return kAudioKitChannelAlloc;
        Impl::End(m->channels[size_t(worst)]);
        chosen = worst;
    }
    Channel& c = m->channels[size_t(chosen)];
    const uint32_t generation = c.generation;
    c = Channel();
    c.generation = generation;
    c.active = true;
    c.sound = sound;
    c.group = &m->master;
    c.priority = priority;
    c.paused = paused;
    c.loop = (sound->mode & kAudioKitModeLoopNormal) != 0;
    c.is3D = (sound->mode & kAudioKitMode3D) != 0;
    *out = {uint32_t(chosen), generation};
    return kAudioKitOK;
}

#define KIT_CHANNEL(handle)                       \
    std::lock_guard<std::mutex> guard(m->lock);   \
    Channel* c = m->Find(handle);                 \
    if (c == nullptr)                             \
        return kAudioKitInvalidHandle;

int AudioKitSystem::IsPlaying(AudioKitChannelHandle channel, bool* playing) const
{
    std::lock_guard<std::mutex> guard(m->lock);
    const Channel* c = m->Find(channel);
    if (playing)
        *playing = c != nullptr;
    return c ? kAudioKitOK : kAudioKitInvalidHandle;
}

int AudioKitSystem::Stop(AudioKitChannelHandle channel)
{
    KIT_CHANNEL(channel)
    Impl::End(*c);
    return kAudioKitOK;
}

int AudioKitSystem::SetPaused(AudioKitChannelHandle channel, bool paused)
{
    KIT_CHANNEL(channel)
    c->paused = paused;
    return kAudioKitOK;
}

int AudioKitSystem::GetPaused(AudioKitChannelHandle channel, bool* paused) const
{
    std::lock_guard<std::mutex> guard(m->lock);
    const Channel* c = m->Find(channel);
    if (c == nullptr)
        return kAudioKitInvalidHandle;
    if (paused)
        *paused = c->paused;
    return kAudioKitOK;
}

int AudioKitSystem::SetVolume(AudioKitChannelHandle channel, float volume)
{
    if (!std::isfinite(volume))
        return kAudioKitInvalidParameter;
    KIT_CHANNEL(channel)
    c->volume = volume;
    return kAudioKitOK;
}

int AudioKitSystem::GetVolume(AudioKitChannelHandle channel, float* volume) const
{
    std::lock_guard<std::mutex> guard(m->lock);
    const Channel* c = m->Find(channel);
    if (c == nullptr)
        return kAudioKitInvalidHandle;
    if (volume)
        *volume = c->volume;
    return kAudioKitOK;
}

int AudioKitSystem::SetPitch(AudioKitChannelHandle channel, float pitch)
{
    if (!std::isfinite(pitch))
        return kAudioKitInvalidParameter;
    KIT_CHANNEL(channel)
    c->pitch = pitch;
    return kAudioKitOK;
}

int AudioKitSystem::SetPan(AudioKitChannelHandle channel, float pan)
{
    if (!std::isfinite(pan))
        return kAudioKitInvalidParameter;
    KIT_CHANNEL(channel)
    c->pan = std::clamp(pan, -1.0f, 1.0f);
    return kAudioKitOK;
}

int AudioKitSystem::SetLoop(AudioKitChannelHandle channel, bool loop)
{
    KIT_CHANNEL(channel)
    c->loop = loop;
    return kAudioKitOK;
}

int AudioKitSystem::SetChannelGroup(AudioKitChannelHandle channel, AudioKitGroup* group)
{
    KIT_CHANNEL(channel)
    c->group = group != nullptr ? group : &m->master;
    return kAudioKitOK;
}

int AudioKitSystem::GetChannelGroup(AudioKitChannelHandle channel, AudioKitGroup** group) const
{
    std::lock_guard<std::mutex> guard(m->lock);
    const Channel* c = m->Find(channel);
    if (c == nullptr)
        return kAudioKitInvalidHandle;
    if (group)
        *group = c->group;
    return kAudioKitOK;
}

int AudioKitSystem::GetCurrentSound(AudioKitChannelHandle channel, AudioKitSound** sound) const
{
    std::lock_guard<std::mutex> guard(m->lock);
    const Channel* c = m->Find(channel);
    if (c == nullptr)
        return kAudioKitInvalidHandle;
    if (sound)
        *sound = c->sound;
    return kAudioKitOK;
}

int AudioKitSystem::SetMute(AudioKitChannelHandle channel, bool mute)
{
    KIT_CHANNEL(channel)
    c->mute = mute;
    return kAudioKitOK;
}

int AudioKitSystem::SetPriority(AudioKitChannelHandle channel, int priority)
{
    KIT_CHANNEL(channel)
    c->priority = std::clamp(priority, 0, 256);
    return kAudioKitOK;
}

int AudioKitSystem::SetPosition(AudioKitChannelHandle channel, size_t frame)
{
    KIT_CHANNEL(channel)
    if (frame >= c->sound->frames())
        return kAudioKitInvalidParameter;
    c->position = double(frame);
    return kAudioKitOK;
}

int AudioKitSystem::GetPosition(AudioKitChannelHandle channel, double* frame) const
{
    std::lock_guard<std::mutex> guard(m->lock);
    const Channel* c = m->Find(channel);
    if (c == nullptr)
        return kAudioKitInvalidHandle;
    if (frame)
        *frame = c->position;
    return kAudioKitOK;
}

int AudioKitSystem::SetDelay(AudioKitChannelHandle channel, uint64_t startClock, uint64_t endClock)
{
    KIT_CHANNEL(channel)
    c->startClock = startClock;
    c->endClock = endClock;
    return kAudioKitOK;
}

int AudioKitSystem::GetDelay(AudioKitChannelHandle channel, uint64_t* startClock, uint64_t* endClock) const
{
    std::lock_guard<std::mutex> guard(m->lock);
    const Channel* c = m->Find(channel);
    if (c == nullptr)
        return kAudioKitInvalidHandle;
    if (startClock)
        *startClock = c->startClock;
    if (endClock)
        *endClock = c->endClock;
    return kAudioKitOK;
}

int AudioKitSystem::Set3DAttributes(AudioKitChannelHandle channel, const AudioKitVector* position, const AudioKitVector* velocity)
{
    KIT_CHANNEL(channel)
    if (position)
        c->position3D = *position;
    if (velocity)
        c->velocity3D = *velocity;
    return kAudioKitOK;
}

int AudioKitSystem::SetMode3D(AudioKitChannelHandle channel, bool is3D)
{
    KIT_CHANNEL(channel)
    c->is3D = is3D;
    return kAudioKitOK;
}

int AudioKitSystem::GetUserData(AudioKitChannelHandle channel, void** data) const
{
    std::lock_guard<std::mutex> guard(m->lock);
    const Channel* c = m->Find(channel);
    if (c == nullptr)
        return kAudioKitInvalidHandle;
    if (data)
        *data = c->userData;
    return kAudioKitOK;
}

int AudioKitSystem::SetUserData(AudioKitChannelHandle channel, void* data)
{
    KIT_CHANNEL(channel)
    c->userData = data;
    return kAudioKitOK;
}

#undef KIT_CHANNEL

int AudioKitSystem::Set3DListenerAttributes(const AudioKitVector& position, const AudioKitVector& velocity,
                                            const AudioKitVector& forward, const AudioKitVector& up)
{
    std::lock_guard<std::mutex> guard(m->lock);
    m->listenerPosition = position;
    m->listenerVelocity = velocity;
    m->listenerForward = forward;
    m->listenerUp = up;
    return kAudioKitOK;
}

int AudioKitSystem::Get3DListenerAttributes(AudioKitVector* position, AudioKitVector* velocity, AudioKitVector* forward, AudioKitVector* up) const
{
    std::lock_guard<std::mutex> guard(m->lock);
    if (position)
        *position = m->listenerPosition;
    if (velocity)
        *velocity = m->listenerVelocity;
    if (forward)
        *forward = m->listenerForward;
    if (up)
        *up = m->listenerUp;
    return kAudioKitOK;
}

int AudioKitSystem::Set3DSettings(float dopplerScale, float distanceFactor, float rolloffScale)
{
    if (!std::isfinite(dopplerScale) || !std::isfinite(distanceFactor) || !std::isfinite(rolloffScale) || distanceFactor <= 0.0f)
        return kAudioKitInvalidParameter;
    std::lock_guard<std::mutex> guard(m->lock);
    m->dopplerScale = dopplerScale;
    m->distanceFactor = distanceFactor;
    m->rolloffScale = rolloffScale;
    return kAudioKitOK;
}

int AudioKitSystem::Set3DRolloffCallback(AudioKitRolloffCallback callback, void* userData)
{
    std::lock_guard<std::mutex> guard(m->lock);
    if (int r = m->Injected("Set3DRolloffCallback"))
        return r;
    m->rolloff = callback;
    m->rolloffUser = userData;
    return kAudioKitOK;
}

int AudioKitSystem::Update()
{
    struct Request
    {
        AudioKitChannelHandle handle;
        float distance;
        float gain;
    };
    std::vector<Request> requests;
    AudioKitRolloffCallback callback;
    void* user;
    {
        std::lock_guard<std::mutex> guard(m->lock);
        if (!m->initialized)
            return kAudioKitUninitialized;
        callback = m->rolloff;
        user = m->rolloffUser;
        for (size_t i = 0; i < m->channels.size(); ++i)
        {
            const Channel& c = m->channels[i];
            if (c.active && c.is3D)
                requests.push_back({{uint32_t(i), c.generation}, Distance(c.position3D, m->listenerPosition) / m->distanceFactor, 1.0f});
        }
    }
    // The callback may call back into the kit (to find a channel's owner), so it runs unlocked.
    if (callback != nullptr)
        for (Request& r : requests)
        {
            const float g = callback(r.handle, r.distance, user);
            r.gain = std::isfinite(g) ? std::clamp(g, 0.0f, 1.0f) : 0.0f;
        }
    std::lock_guard<std::mutex> guard(m->lock);
    for (const Request& r : requests)
        if (Channel* c = m->Find(r.handle))
            c->rolloffGain = r.gain;
    return kAudioKitOK;
}

uint64_t AudioKitSystem::GetDSPClock() const
{
    std::lock_guard<std::mutex> guard(m->lock);
    return m->clock;
}

int AudioKitSystem::Step(size_t frameCount)
{
    std::lock_guard<std::mutex> guard(m->lock);
    if (!m->initialized)
        return kAudioKitUninitialized;
    if (m->output->PullsMix())
        return kAudioKitBadCommand;
    m->Mix(nullptr, frameCount);
    return kAudioKitOK;
}

int AudioKitSystem::Render(float* out, size_t frameCount)
{
    if (out == nullptr)
        return kAudioKitInvalidParameter;
    std::lock_guard<std::mutex> guard(m->lock);
    if (!m->initialized)
    {
        std::fill_n(out, frameCount * size_t(m->outputChannels), 0.0f);
        return kAudioKitUninitialized;
    }
    m->Mix(out, frameCount);
    return kAudioKitOK;
}

int AudioKitSystem::StartMixerThread()
{
    {
        std::lock_guard<std::mutex> guard(m->lock);
        if (!m->initialized)
            return kAudioKitUninitialized;
        if (m->output->PullsMix())
            return kAudioKitBadCommand;
    }
    std::lock_guard<std::mutex> threadGuard(m->threadLock);
    if (m->threadRunning)
        return kAudioKitOK;
    m->threadRunning = true;
    m->mixerThread = std::thread([this] {
        const size_t block = size_t(std::max(1, m->dspLength));
        const auto period = std::chrono::duration<double>(double(block) / double(m->sampleRate));
        auto due = std::chrono::steady_clock::now();
        std::unique_lock<std::mutex> wait(m->threadLock);
        while (m->threadRunning)
        {
            due += std::chrono::duration_cast<std::chrono::steady_clock::duration>(period);
            if (m->threadWake.wait_until(wait, due, [this] { return !m->threadRunning; }))
                break;
            wait.unlock();
            Step(block);
            wait.lock();
        }
    });
    return kAudioKitOK;
}

void AudioKitSystem::StopMixerThread()
{
    std::thread thread;
    {
        std::lock_guard<std::mutex> threadGuard(m->threadLock);
        m->threadRunning = false;
        thread = std::move(m->mixerThread);
    }
    m->threadWake.notify_all();
    if (thread.joinable())
        thread.join();
}

namespace
{
float WindowWeight(int window, size_t i, size_t n)
{
    const double x = double(i) / double(n - 1);
    switch (window)
    {
        case AudioKitSystem::kWindowTriangle: return float(1.0 - std::fabs(2.0 * x - 1.0));
        case AudioKitSystem::kWindowHamming: return float(0.54 - 0.46 * std::cos(2.0 * M_PI * x));
        case AudioKitSystem::kWindowHanning: return float(0.5 - 0.5 * std::cos(2.0 * M_PI * x));
        case AudioKitSystem::kWindowBlackman: return float(0.42 - 0.5 * std::cos(2.0 * M_PI * x) + 0.08 * std::cos(4.0 * M_PI * x));
        case AudioKitSystem::kWindowBlackmanHarris:
            return float(0.35875 - 0.48829 * std::cos(2.0 * M_PI * x) + 0.14128 * std::cos(4.0 * M_PI * x) - 0.01168 * std::cos(6.0 * M_PI * x));
        default: return 1.0f;
    }
}

// Band magnitudes of the samples (a power of two long) under the window, by an in-place radix-2 FFT.
void Spectrum(const std::vector<float>& samples, int window, float* out, size_t bands)
{
    const size_t n = samples.size();
    std::vector<double> re(n), im(n, 0.0);
    double weightSum = 0.0;
    for (size_t i = 0; i < n; ++i)
    {
        const double w = WindowWeight(window, i, n);
        re[i] = double(samples[i]) * w;
        weightSum += w;
    }
    for (size_t i = 1, j = 0; i < n; ++i)
    {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
        {
            std::swap(re[i], re[j]);
            std::swap(im[i], im[j]);
        }
    }
    for (size_t length = 2; length <= n; length <<= 1)
    {
        const double angle = -2.0 * M_PI / double(length);
        for (size_t start = 0; start < n; start += length)
            for (size_t k = 0; k < length / 2; ++k)
            {
                const double wr = std::cos(angle * double(k)), wi = std::sin(angle * double(k));
                const size_t a = start + k, b = a + length / 2;
                const double tr = re[b] * wr - im[b] * wi, ti = re[b] * wi + im[b] * wr;
                re[b] = re[a] - tr;
                im[b] = im[a] - ti;
                re[a] += tr;
                im[a] += ti;
            }
    }
    for (size_t k = 0; k < bands; ++k)
        out[k] = float(2.0 * std::sqrt(re[k] * re[k] + im[k] * im[k]) / weightSum);
}

bool ValidSpectrumCount(int count) { return count >= 64 && count <= 8192 && (count & (count - 1)) == 0; }
} // namespace

int AudioKitSystem::GetWaveData(AudioKitGroup* group, float* out, int count, int channelOffset) const
{
    std::lock_guard<std::mutex> guard(m->lock);
    if (group != &m->master || out == nullptr || count < 1 || count > kWaveHistoryFrames || channelOffset < 0 || channelOffset >= m->outputChannels)
        return kAudioKitInvalidParameter;
    const size_t width = size_t(m->outputChannels);
    if (m->history.size() != size_t(kWaveHistoryFrames) * width)
    {
        std::fill_n(out, count, 0.0f);
        return kAudioKitOK;
    }
    for (int i = 0; i < count; ++i)
    {
        const size_t frame = (m->historyAt + size_t(kWaveHistoryFrames) - size_t(count) + size_t(i)) % size_t(kWaveHistoryFrames);
        out[i] = m->history[frame * width + size_t(channelOffset)];
    }
    return kAudioKitOK;
}

int AudioKitSystem::GetWaveData(AudioKitChannelHandle channel, float* out, int count, int channelOffset) const
{
    std::lock_guard<std::mutex> guard(m->lock);
    const Channel* c = m->Find(channel);
    if (c == nullptr)
        return kAudioKitInvalidHandle;
    if (out == nullptr || count < 1 || count > kWaveHistoryFrames || channelOffset < 0 || channelOffset >= m->outputChannels)
        return kAudioKitInvalidParameter;
    // The frames the channel played last, read back from its sound at the mixer's step.
    const AudioKitSound& s = *c->sound;
    const size_t frames = s.frames();
    const size_t stride = size_t(s.channels);
    const size_t source = std::min(size_t(channelOffset), stride - 1);
    const double step = double(c->pitch) * double(s.frequency) / double(m->sampleRate);
    const float gain = m->OutputGain(*c, channelOffset);
    for (int i = 0; i < count; ++i)
    {
        const double pos = c->position - step * double(count - i);
        float v = 0.0f;
        if (frames > 0 && !(c->paused && pos < 0.0))
        {
            double p = pos;
            if (p < 0.0 || p >= double(frames))
                p = c->loop ? std::fmod(std::fmod(p, double(frames)) + double(frames), double(frames)) : -1.0;
            if (p >= 0.0)
                v = s.samples[size_t(p) * stride + source] * gain;
        }
        out[i] = v;
    }
    return kAudioKitOK;
}

int AudioKitSystem::GetSpectrum(AudioKitGroup* group, float* out, int count, int channelOffset, int window) const
{
    if (!ValidSpectrumCount(count))
        return kAudioKitInvalidParameter;
    std::vector<float> wave(size_t(count) * 2);
    if (int r = GetWaveData(group, wave.data(), count * 2, channelOffset))
        return r;
    Spectrum(wave, window, out, size_t(count));
    return kAudioKitOK;
}

int AudioKitSystem::GetSpectrum(AudioKitChannelHandle channel, float* out, int count, int channelOffset, int window) const
{
    if (!ValidSpectrumCount(count))
        return kAudioKitInvalidParameter;
    std::vector<float> wave(size_t(count) * 2);
    if (int r = GetWaveData(channel, wave.data(), count * 2, channelOffset))
        return r;
    Spectrum(wave, window, out, size_t(count));
    return kAudioKitOK;
}

void AudioKitSystem::SetCapture(bool on)
{
    std::lock_guard<std::mutex> guard(m->lock);
    m->capturing = on;
}

std::vector<float> AudioKitSystem::TakeCapture()
{
    std::lock_guard<std::mutex> guard(m->lock);
    return std::exchange(m->capture, {});
}
