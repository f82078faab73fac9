#pragma once
// The audio kit: a system with a mixer clock, sounds, channels, channel groups and outputs, in the
// kit's own terms. The engine's audio code talks only to this interface; the mixer, the outputs
// (no-sound, WAV file) and the WAV decoder are ours.
//
// Units: the mixer clock counts output sample frames (64-bit); distances are metres; volumes are
// linear gains. Threads: every call is main-thread only unless it says otherwise. The mixer runs
// inside Step() (tests and headless hosts step it); it reads channel state under the system lock.
// The rolloff callback is asked only in Update(), on the caller's thread, never while mixing.
//
// Channels are named by handles carrying a generation: a channel that ended, was stopped or was
// stolen answers kAudioKitInvalidHandle (36) to every later call.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

enum AudioKitResult : int
{
    kAudioKitOK = 0,
    kAudioKitBadCommand = 1,
    kAudioKitChannelAlloc = 2,
    kAudioKitFileBad = 13,
    kAudioKitFileNotFound = 18,
    kAudioKitFormat = 19,
    kAudioKitInitialization = 22,
    kAudioKitInitialized = 23,
    kAudioKitInvalidHandle = 36,
    kAudioKitInvalidParameter = 37,
    kAudioKitMemory = 43,
    kAudioKitOutputInit = 60,
    kAudioKitUninitialized = 78,
};

// The kit's text for a result code; "Unknown error." for codes it does not know.
const char* AudioKitErrorString(int result);

// Every allocation of the kit (sample data, channel tables) goes through these. Install before
// creating a system; the defaults are malloc, realloc and free.
struct AudioKitMemoryCallbacks
{
    void* (*alloc)(size_t size) = nullptr;
    void* (*realloc)(void* ptr, size_t size) = nullptr;
    void (*free)(void* ptr) = nullptr;
};
int AudioKitMemoryInitialize(const AudioKitMemoryCallbacks& callbacks);

// Mode bits of a sound.
enum AudioKitMode : uint32_t
{
    kAudioKitModeDefault = 0x0,
    kAudioKitModeLoopOff = 0x1,
    kAudioKitModeLoopNormal = 0x2,
    kAudioKitMode2D = 0x8,
    kAudioKitMode3D = 0x10,
    kAudioKitModeOpenMemory = 0x800,
    kAudioKitModeOpenRaw = 0x1000,
    kAudioKitModeOpenUser = 0x2000,
    kAudioKitModeCreateStream = 0x80,
    kAudioKitModeCreateSample = 0x100,
    kAudioKitMode3DCustomRolloff = 0x4000000,
};

// Output types.
enum AudioKitOutputType : int
{
    kAudioKitOutputAutodetect = 0,
    kAudioKitOutputNoSound = 2,
    kAudioKitOutputWavWriter = 3,
};

class AudioKitSystem;

// Where the mix goes. A pushed output receives Write calls from the thread that steps the mixer,
// with interleaved float frames (the mix is not clipped before it arrives). A pulling output (a
// sound device) calls mixer.Render from its own thread between Open and Close; Close returns once
// that thread has left Render for good, and is called without the system's lock held.
class AudioKitOutput
{
public:
    virtual ~AudioKitOutput() = default;
    virtual bool Open(int sampleRate, int channels, int blockFrames, AudioKitSystem& mixer) = 0;
    virtual void Write(const float* frames, size_t frameCount) = 0;
    virtual void Close() = 0;
    virtual bool PullsMix() const { return false; }
    // Number of devices this output can open (the no-sound and file outputs have one).
    virtual int GetDriverCount() const { return 1; }
};
std::unique_ptr<AudioKitOutput> CreateAudioKitNullOutput();
// 16-bit PCM RIFF file; the header's sizes are written on Close.
std::unique_ptr<AudioKitOutput> CreateAudioKitWavFileOutput(const std::string& path);
// The host's sound device (through Platform/Shell); pulls blocks of the DSP buffer length.
std::unique_ptr<AudioKitOutput> CreateAudioKitDeviceOutput();

// Decoded sample data: interleaved floats.
struct AudioKitPCM
{
    int frequency = 0;
    int channels = 0;
    int bitsPerSample = 0;
    std::vector<float> samples;
    size_t frames() const { return channels > 0 ? samples.size() / size_t(channels) : 0; }
};
// Decodes a RIFF WAVE image (PCM 8, 16, 24, 32 bits and 32-bit float). kAudioKitFormat when the
// bytes are not such an image; every size in the header is checked against the bytes.
int AudioKitDecodeWav(const void* data, size_t size, AudioKitPCM& out);

struct AudioKitVector
{
    float x = 0.0f, y = 0.0f, z = 0.0f;
};

struct AudioKitChannelHandle
{
    uint32_t index = 0;
    uint32_t generation = 0; // 0 = no channel
    explicit operator bool() const { return generation != 0; }
    bool operator==(const AudioKitChannelHandle&) const = default;
};

struct AudioKitSound;
struct AudioKitGroup;
class AudioKitSystem;

// Distance gain of a 3D channel, asked in AudioKitSystem::Update on the caller's thread.
typedef float (*AudioKitRolloffCallback)(AudioKitChannelHandle channel, float distance, void* userData);

class AudioKitSystem
{
public:
    static constexpr int kDefaultSampleRate = 44100;
    static constexpr int kDefaultDSPBufferLength = 1024;

    AudioKitSystem();
    ~AudioKitSystem();
    AudioKitSystem(const AudioKitSystem&) = delete;
    AudioKitSystem& operator=(const AudioKitSystem&) = delete;

    // Before Init: the output to use (the no-sound output when none is given) and the format.
    int SetOutput(std::unique_ptr<AudioKitOutput> output);
    int SetSoftwareFormat(int sampleRate, int outputChannels);
    int SetDSPBufferSize(int length, int buffers);
    int GetDSPBufferSize(int* length, int* buffers) const;
    int Init(int maxChannels);
    int Close();
    bool IsInitialized() const;
    int GetSampleRate() const;
    int GetOutputChannels() const;

    // Failure injection for tests: the next call of the named operation ("Init", "CreateSound",
    // "PlaySound", "CreateChannelGroup", "SetSpeakerMode") answers the given code.
    void InjectFailure(const std::string& operation, int result);

    // Sounds. The sound keeps its own copy of the samples.
    int CreateSoundFromMemory(const void* data, size_t size, uint32_t mode, AudioKitSound** out);
    int CreateSoundFromPCM(const AudioKitPCM& pcm, uint32_t mode, AudioKitSound** out);
    // Releasing returns once the mixer has left the sound for good (its channels end).
    int ReleaseSound(AudioKitSound* sound);
    int GetSoundFormat(const AudioKitSound* sound, int* frequency, int* channels, size_t* frames) const;
    // Reads or writes frames [offset, offset + count) of the sample; 37 when outside it.
    int ReadSoundFrames(AudioKitSound* sound, size_t offset, size_t count, float* out) const;
    int WriteSoundFrames(AudioKitSound* sound, size_t offset, size_t count, const float* in);

    // Groups: a tree under the master group; a channel's gain is its own times its groups'.
    int CreateChannelGroup(const std::string& name, AudioKitGroup** out);
    AudioKitGroup* GetMasterChannelGroup();
    int AddGroup(AudioKitGroup* parent, AudioKitGroup* child);
    int SetGroupVolume(AudioKitGroup* group, float volume);
    int GetGroupVolume(const AudioKitGroup* group, float* volume) const;
    int ReleaseGroup(AudioKitGroup* group);

    // Channels start as asked (paused or not); when all are busy, the least important channel
    // (largest priority value, 0 = most important) at or below the new one's importance is stolen.
    int PlaySound(AudioKitSound* sound, bool paused, AudioKitChannelHandle* out, int priority = 128);
    int IsPlaying(AudioKitChannelHandle channel, bool* playing) const;
    int Stop(AudioKitChannelHandle channel);
    int SetPaused(AudioKitChannelHandle channel, bool paused);
    int GetPaused(AudioKitChannelHandle channel, bool* paused) const;
    int SetVolume(AudioKitChannelHandle channel, float volume);
    int GetVolume(AudioKitChannelHandle channel, float* volume) const;
    // Playback rate as a multiple of the sound's own frequency; negative plays backwards.
    int SetPitch(AudioKitChannelHandle channel, float pitch);
    int SetPan(AudioKitChannelHandle channel, float pan);
    int SetLoop(AudioKitChannelHandle channel, bool loop);
    int SetChannelGroup(AudioKitChannelHandle channel, AudioKitGroup* group);
    int SetPosition(AudioKitChannelHandle channel, size_t frame);
    int GetPosition(AudioKitChannelHandle channel, double* frame) const;
    // Start and end on the mixer clock (output frames); 0 = at once / never.
    int SetDelay(AudioKitChannelHandle channel, uint64_t startClock, uint64_t endClock);
    int GetDelay(AudioKitChannelHandle channel, uint64_t* startClock, uint64_t* endClock) const;
    int Set3DAttributes(AudioKitChannelHandle channel, const AudioKitVector* position, const AudioKitVector* velocity);
    int SetMode3D(AudioKitChannelHandle channel, bool is3D);
    int GetUserData(AudioKitChannelHandle channel, void** data) const;
    int SetUserData(AudioKitChannelHandle channel, void* data);

    // Listener 0 and the 3D settings.
    int Set3DListenerAttributes(const AudioKitVector& position, const AudioKitVector& velocity,
                                const AudioKitVector& forward, const AudioKitVector& up);
    int Set3DSettings(float dopplerScale, float distanceFactor, float rolloffScale);
    int Set3DRolloffCallback(AudioKitRolloffCallback callback, void* userData);

    // Once per frame: asks the rolloff callback for every live 3D channel and places it.
    int Update();

    // The mixer clock: output frames mixed so far.
    uint64_t GetDSPClock() const;
    // Mixes frameCount frames into a pushed output (and the capture when on). Any thread.
    int Step(size_t frameCount);
    // Mixes frameCount frames into `out` (interleaved, output channels wide); a pulling output's
    // thread calls this. Silence when the system is not initialised.
    int Render(float* out, size_t frameCount);
    // Steps a pushed output in DSP-buffer blocks at the pace of real time, on a mixer thread.
    int StartMixerThread();
    void StopMixerThread();
    void SetCapture(bool on);
    std::vector<float> TakeCapture();

private:
    int Prepare(int maxChannels);
    struct Impl;
    std::unique_ptr<Impl> m;
};
