#pragma once
// The audio kit: a system with a mixer clock, sounds, channels, channel groups with DSP unit
// chains, 3D reverbs, recording and outputs, in the kit's own terms. The engine's audio code talks
// only to this interface; the mixer, the effect units, the outputs (no-sound, WAV file) and the WAV
// decoder are ours. Streams are filled on the kit's stream thread (PCM readers, file callbacks).
//
// Units: the mixer clock counts output sample frames (64-bit); distances are metres; volumes are
// linear gains. Threads: every call is main-thread only unless it says otherwise. The mixer runs
// inside Step() (tests and headless hosts step it); it reads channel state under the system lock,
// which unit callbacks running on the mixer's thread may take again.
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
    kAudioKitFileCouldNotSeek = 20,
    kAudioKitFileEOF = 22,
    kAudioKitFileNotFound = 18,
    kAudioKitFormat = 25,
    kAudioKitInitialized = 23,
    kAudioKitInvalidHandle = 36,
    kAudioKitInvalidParameter = 37,
    kAudioKitMemory = 43,
    kAudioKitNotReady = 54,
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

// Failure injection for tests, process-wide: the next call of the named operation on any system
// ("SystemCreate", "GetNumDrivers", "GetDriverCaps", "SetOutput", "SetSpeakerMode",
// "SetDSPBufferSize", "Init", "SetStreamBufferSize", "SetCallback", "Set3DRolloffCallback",
// "CreateChannelGroup", "AddGroup", "CreateSound", "PlaySound") answers the given code.
void AudioKitInjectFailure(const std::string& operation, int result);
void AudioKitClearInjectedFailures();

// Speaker modes: the output channel count each gives (raw keeps the software format's count).
enum AudioKitSpeakerMode : int
{
    kAudioKitSpeakerRaw = 0,
    kAudioKitSpeakerMono = 1,
    kAudioKitSpeakerStereo = 2,
    kAudioKitSpeakerQuad = 3,
    kAudioKitSpeakerSurround = 4,
    kAudioKitSpeaker5Point1 = 5,
    kAudioKitSpeaker7Point1 = 6,
    kAudioKitSpeakerPrologic = 7, // surround encoded into two channels
};

// Mode bits of a sound.
enum AudioKitMode : uint32_t
{
    kAudioKitModeDefault = 0x0,
    kAudioKitModeLoopOff = 0x1,
    kAudioKitModeLoopNormal = 0x2,
    kAudioKitMode2D = 0x8,
    kAudioKitMode3D = 0x10,
    kAudioKitModeSoftware = 0x40,
    kAudioKitModeCreateStream = 0x80,
    kAudioKitModeCreateSample = 0x100,
    kAudioKitModeCreateCompressed = 0x200,
    kAudioKitModeOpenUser = 0x400,
    kAudioKitModeOpenMemory = 0x800,
    kAudioKitModeOpenRaw = 0x1000,
    kAudioKitModeAccurateTime = 0x4000,
    kAudioKitModeMPEGSearch = 0x8000,
    kAudioKitModeUnicode = 0x1000000,
    kAudioKitModeIgnoreTags = 0x2000000,
    kAudioKitMode3DCustomRolloff = 0x4000000,
    kAudioKitModeOpenMemoryPoint = 0x10000000,
};

// Sample formats of a sound's stored data, as locks hand it out.
enum AudioKitSoundFormat : int
{
    kAudioKitFormatNone = 0,
    kAudioKitFormatPCM8 = 1,
    kAudioKitFormatPCM16 = 2,
    kAudioKitFormatPCM24 = 3,
    kAudioKitFormatPCM32 = 4,
    kAudioKitFormatPCMFloat = 5,
};

// Sound types (the encoded data's container).
enum AudioKitSoundType : int
{
    kAudioKitTypeUnknown = 0,
    kAudioKitTypeIT = 10,
    kAudioKitTypeMOD = 12,
    kAudioKitTypeMPEG = 13,
    kAudioKitTypeOGGVORBIS = 14,
    kAudioKitTypeS3M = 17,
    kAudioKitTypeUser = 19,
    kAudioKitTypeWAV = 20,
    kAudioKitTypeXM = 21,
    kAudioKitTypeMPEGStream = 24, // MPEG audio read as a stream
};

struct AudioKitSound;
// Fills `length` bytes of a user sound's samples (stored format); called at creation of a sample.
typedef int (*AudioKitPCMReadCallback)(AudioKitSound* sound, void* data, unsigned length);
typedef int (*AudioKitPCMSetPositionCallback)(AudioKitSound* sound, int subsound, unsigned position, int unit);
// File callbacks of a sound read through its creator (the name handed to CreateSound is passed to
// open). Read answers 0 when it filled the request, 22 when it gave fewer bytes (what is there for
// now, or the end) and 54 when nothing can be read yet; the kit asks again later for 54 and 22
// until it has read the size open reported.
typedef int (*AudioKitFileOpenCallback)(const void* name, unsigned* fileSize, void** handle, void** userData);
typedef int (*AudioKitFileCloseCallback)(void* handle, void* userData);
typedef int (*AudioKitFileReadCallback)(void* handle, void* buffer, unsigned size, unsigned* read, void* userData);
typedef int (*AudioKitFileSeekCallback)(void* handle, unsigned position, void* userData);

// The extended creation record. Memory sounds: `length` bytes at the data pointer; file sounds:
// `length` bytes (0: to the end) from `fileOffset`; user sounds: `length` bytes of `format` samples
// at `defaultFrequency`, `channels` wide.
struct AudioKitCreateInfo
{
    unsigned length = 0;
    unsigned fileOffset = 0;
    int channels = 0;
    int defaultFrequency = 0;
    int format = 0;
    int suggestedType = 0;
    int decodeBufferSize = 0;
    int hardwareDecodePolicy = 0;
    void* userData = nullptr;
    AudioKitPCMReadCallback pcmReadCallback = nullptr;
    AudioKitPCMSetPositionCallback pcmSetPositionCallback = nullptr;
    AudioKitFileOpenCallback fileOpen = nullptr;
    AudioKitFileCloseCallback fileClose = nullptr;
    AudioKitFileReadCallback fileRead = nullptr;
    AudioKitFileSeekCallback fileSeek = nullptr;
};

// What a sound reports of itself.
struct AudioKitSoundInfo
{
    int type = 0;
    int format = 0;
    int channels = 0;
    int bits = 0;
    int frequency = 0;
    uint32_t mode = 0;
    size_t frames = 0;
    // Bytes of sound data the image's header gives that it does not hold (a file cut short).
    size_t missingBytes = 0;
};

// Length units.
enum AudioKitTimeUnit : int
{
    kAudioKitTimeMS = 1,
    kAudioKitTimePCM = 2,
    kAudioKitTimePCMBytes = 4,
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
    // The speaker mode (AudioKitSpeakerMode) of the device: stereo unless the device says more.
    virtual int GetDriverSpeakerMode() const { return 2; }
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
    int format = kAudioKitFormatPCMFloat;
    std::vector<float> samples;
    // Bytes of sound data the header gives that the image does not hold.
    size_t missingBytes = 0;
    size_t frames() const { return channels > 0 ? samples.size() / size_t(channels) : 0; }
};
// Decodes a RIFF WAVE image (PCM 8, 16, 24, 32 bits and 32-bit float). kAudioKitFormat when the
// bytes are not such an image; every size in the header is checked against the bytes. A "data"
// chunk that runs past the end (a file cut short, or a writer's unknown length 0xFFFFFFFF) gives
// the whole frames there are; a cut one counts the bytes it lacks in missingBytes.
int AudioKitDecodeWav(const void* data, size_t size, AudioKitPCM& out);
// Ogg Vorbis, MPEG audio (layers 1-3) and tracker modules (MOD, S3M, XM, IT; rendered at the
// default rate in stereo, one pass through the song, `type` set to the module's sound type). Each
// answers kAudioKitFormat for bytes it does not decode.
int AudioKitDecodeOggVorbis(const void* data, size_t size, AudioKitPCM& out);
int AudioKitDecodeMpeg(const void* data, size_t size, AudioKitPCM& out);
int AudioKitDecodeTracker(const void* data, size_t size, AudioKitPCM& out, int* type);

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

struct AudioKitGroup;

// DSP units: effects of the kit's own kinds, or units whose processing is a read callback. A unit
// sits in at most one group's chain (or plays on a channel as its sound); a group's chain runs
// over the group's mix, first added first. Bypassed units pass their input through.
struct AudioKitDSP;
enum AudioKitDSPType : int
{
    kAudioKitDSPLowPass = 3,
    kAudioKitDSPHighPass = 5,
    kAudioKitDSPEcho = 6,
    kAudioKitDSPDistortion = 8,
    kAudioKitDSPChorus = 12,
    kAudioKitDSPSfxReverb = 17,
};
// The state a unit's callbacks get: the unit, and the description's user data as plugin data.
struct AudioKitDSPState
{
    AudioKitDSP* instance = nullptr;
    void* pluginData = nullptr;
};
// Called on the mixer's thread with `length` interleaved frames. The output block holds a copy of
// the input when the callback starts, so a callback that writes nothing passes the block through.
typedef int (*AudioKitDSPReadCallback)(AudioKitDSPState* state, float* in, float* out, unsigned length, int inChannels,
                                       int outChannels);
struct AudioKitDSPDescription
{
    char name[32] = {};
    unsigned version = 0;
    int channels = 0; // 0: whatever the chain carries
    int (*create)(AudioKitDSPState* state) = nullptr;
    int (*release)(AudioKitDSPState* state) = nullptr;
    int (*reset)(AudioKitDSPState* state) = nullptr;
    AudioKitDSPReadCallback read = nullptr;
    int (*setPosition)(AudioKitDSPState* state, unsigned position) = nullptr;
    int numParameters = 0;
    int configWidth = 0, configHeight = 0;
    void* userData = nullptr;
};

// A 3D reverb's properties (twenty 4-byte values, in this order).
struct AudioKitReverbProperties
{
    int instance = 0;
    int environment = -1;
    float environmentDiffusion = 1.0f;
    int room = -10000, roomHF = -10000, roomLF = 0;
    float decayTime = 1.0f, decayHFRatio = 1.0f, decayLFRatio = 1.0f;
    int reflections = -2602;
    float reflectionsDelay = 0.007f;
    int reverb = 200;
    float reverbDelay = 0.011f;
    float modulationTime = 0.25f, modulationDepth = 0.0f;
    float hfReference = 5000.0f, lfReference = 250.0f;
    float diffusion = 0.0f, density = 0.0f;
    unsigned flags = 0x33f;
};
static_assert(sizeof(AudioKitReverbProperties) == 80, "the reverb record is twenty 4-byte values");
struct AudioKitReverb;

// Recording drivers: what a capture device delivers. A driver pushes interleaved 16-bit frames
// through `deliver` from its own thread between Start and Stop (Stop returns once that has ended).
class AudioKitRecordDriver
{
public:
    virtual ~AudioKitRecordDriver() = default;
    virtual std::string GetName() const = 0;
    virtual int GetFrequency() const { return 44100; }
    virtual int GetChannels() const { return 1; }
    typedef void (*Deliver)(void* context, const int16_t* frames, size_t frameCount);
    virtual bool Start(int frequency, Deliver deliver, void* context) = 0;
    virtual void Stop() = 0;
};
// A driver that generates a sine tone of the given frequency at half scale, in real time.
std::unique_ptr<AudioKitRecordDriver> CreateAudioKitToneRecordDriver(const std::string& name, float toneHz = 440.0f);
// The host's capture devices (through Platform/Shell); none where the host has no capture device.
std::vector<std::unique_ptr<AudioKitRecordDriver>> CreateAudioKitDeviceRecordDrivers();

// Distance gain of a 3D channel, asked in AudioKitSystem::Update on the caller's thread.
typedef float (*AudioKitRolloffCallback)(AudioKitChannelHandle channel, float distance, void* userData);
// System events; type 0: the device list changed. Called from Update on the caller's thread.
typedef int (*AudioKitSystemCallback)(AudioKitSystem* system, int type, void* userData);

// Makes a system (after AudioKitMemoryInitialize when the callbacks matter).
int AudioKitSystemCreate(AudioKitSystem** out);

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
    int SetOutputType(int type); // kAudioKitOutputNoSound: the no-sound output
    int GetNumDrivers(int* count) const;
    int GetDriver(int* driver) const;
    int SetDriver(int driver);
    // Capability bits (none so far) and the speaker mode of a driver.
    int GetDriverCaps(int driver, int* caps, int* speakerMode) const;
    // Before Init: the output channel count follows the mode; 37 for an unknown mode.
    int SetSpeakerMode(int mode);
    int GetSpeakerMode(int* mode) const;
    // Bytes (unit 8) each stream reads ahead.
    int SetStreamBufferSize(unsigned size, int unit);
    int GetStreamBufferSize(unsigned* size) const;
    int SetSystemCallback(AudioKitSystemCallback callback, void* userData);
    // Raises a system event (type 0: the device list changed), as a device change would.
    int RaiseSystemEvent(int type);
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
    // The general creation: `nameOrData` is the bytes (kAudioKitModeOpenMemory), a UTF-16 path with
    // a zero terminator (kAudioKitModeUnicode), a UTF-8 path (neither), or ignored for user sounds
    // (kAudioKitModeOpenUser). The data's type is the suggested one, else recognised by its header;
    // kAudioKitFormat when no decoder takes it.
    int CreateSound(const void* nameOrData, uint32_t mode, const AudioKitCreateInfo* info, AudioKitSound** out);
    int GetSoundInfo(const AudioKitSound* sound, AudioKitSoundInfo* info) const;
    int GetSoundLength(const AudioKitSound* sound, unsigned* length, int unit) const;
    int SetSoundMode(AudioKitSound* sound, uint32_t mode);
    // Bytes [offset, offset + length) of the stored samples in the sound's format; a range past the
    // end wraps to the start (the second region). 37 when the offset or the length is outside the
    // sample. Unlock writes the bytes back; one lock at a time per sound.
    int LockSound(AudioKitSound* sound, unsigned offset, unsigned length, void** first, unsigned* firstLength, void** second,
                  unsigned* secondLength);
    int UnlockSound(AudioKitSound* sound, void* first, void* second, unsigned firstLength, unsigned secondLength);
    // Kit memory the sound holds, in bytes.
    int GetSoundMemoryUsed(const AudioKitSound* sound, size_t* bytes) const;
    // Releasing returns once the mixer has left the sound for good (its channels end).
    int ReleaseSound(AudioKitSound* sound);
    int GetSoundFormat(const AudioKitSound* sound, int* frequency, int* channels, size_t* frames) const;
    int GetSoundMode(const AudioKitSound* sound, uint32_t* mode) const;
    int SetSoundUserData(AudioKitSound* sound, void* data);
    int GetSoundUserData(const AudioKitSound* sound, void** data) const;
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
    int GetChannelGroup(AudioKitChannelHandle channel, AudioKitGroup** group) const;
    int GetCurrentSound(AudioKitChannelHandle channel, AudioKitSound** sound) const;
    int SetMute(AudioKitChannelHandle channel, bool mute);
    int SetPriority(AudioKitChannelHandle channel, int priority);
    int SetPosition(AudioKitChannelHandle channel, size_t frame);
    int GetPosition(AudioKitChannelHandle channel, double* frame) const;
    // Start and end on the mixer clock (output frames); 0 = at once / never.
    int SetDelay(AudioKitChannelHandle channel, uint64_t startClock, uint64_t endClock);
    int GetDelay(AudioKitChannelHandle channel, uint64_t* startClock, uint64_t* endClock) const;
    int Set3DAttributes(AudioKitChannelHandle channel, const AudioKitVector* position, const AudioKitVector* velocity);
    // A 3D channel's pan is (1 - level) x its own pan + level x its place left or right of
    // listener 0 (level in [0, 1], 1 at the start), narrowed by the spread (degrees in [0, 360]:
    // 0 a point, 180 centred, 360 mirrored).
    int Set3DPanLevel(AudioKitChannelHandle channel, float level);
    int Set3DSpread(AudioKitChannelHandle channel, float degrees);
    int SetMode3D(AudioKitChannelHandle channel, bool is3D);
    int GetUserData(AudioKitChannelHandle channel, void** data) const;
    int SetUserData(AudioKitChannelHandle channel, void* data);

    // Listener 0 and the 3D settings.
    int Set3DListenerAttributes(const AudioKitVector& position, const AudioKitVector& velocity,
                                const AudioKitVector& forward, const AudioKitVector& up);
    int Get3DListenerAttributes(AudioKitVector* position, AudioKitVector* velocity, AudioKitVector* forward, AudioKitVector* up) const;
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
    // The last `count` output frames of one output channel, oldest first: of the whole mix for the
    // master group, of one channel's contribution for a channel (its sound before its position, at
    // its current gains), of a group's output before its volume for another group (kept from the
    // first time it is asked for: silence until then). 37 for a count outside 1..kWaveHistoryFrames
    // or a channel offset outside the output channels.
    static constexpr int kWaveHistoryFrames = 16384;
    int GetWaveData(AudioKitGroup* group, float* out, int count, int channelOffset) const;
    int GetWaveData(AudioKitChannelHandle channel, float* out, int count, int channelOffset) const;
    // Magnitudes of `count` frequency bands from 0 to half the output rate (count a power of two in
    // 64..8192), of the last 2 × count frames of the wave data under the window; a full-scale sine
    // on a band's centre answers 1 there.
    enum SpectrumWindow
    {
        kWindowRect = 0,
        kWindowTriangle = 1,
        kWindowHamming = 2,
        kWindowHanning = 3,
        kWindowBlackman = 4,
        kWindowBlackmanHarris = 5,
    };
    int GetSpectrum(AudioKitGroup* group, float* out, int count, int channelOffset, int window) const;
    int GetSpectrum(AudioKitChannelHandle channel, float* out, int count, int channelOffset, int window) const;
    void SetCapture(bool on);
    std::vector<float> TakeCapture();

    // DSP units. Creating by type gives the kit's effect of that kind (37 for a kind it has not);
    // parameters are clamped to the unit's own range (37 for an index it has not).
    int CreateDSPByType(int type, AudioKitDSP** out);
    int CreateDSP(const AudioKitDSPDescription& description, AudioKitDSP** out);
    // Returns once the mixer has left the unit for good; a channel playing it ends.
    int ReleaseDSP(AudioKitDSP* dsp);
    int GetDSPType(const AudioKitDSP* dsp, int* type) const; // 0 for a described unit
    int SetDSPParameter(AudioKitDSP* dsp, int index, float value);
    int GetDSPParameter(const AudioKitDSP* dsp, int index, float* value) const;
    int GetDSPNumParameters(const AudioKitDSP* dsp, int* count) const;
    // Bit i set: parameter i was set since creation (a test seam).
    int GetDSPParametersSet(const AudioKitDSP* dsp, uint32_t* mask) const;
    int SetDSPBypass(AudioKitDSP* dsp, bool bypass);
    int GetDSPBypass(const AudioKitDSP* dsp, bool* bypass) const;
    int SetDSPUserData(AudioKitDSP* dsp, void* data);
    int GetDSPUserData(const AudioKitDSP* dsp, void** data) const;
    // Takes the unit out of the chain it is in or off the channel that plays it.
    int RemoveDSP(AudioKitDSP* dsp);
    // Puts the unit at the output end of the group's chain (out of where it was first).
    int AddGroupDSP(AudioKitGroup* group, AudioKitDSP* dsp);
    // The units of a group's chain, in processing order.
    int GetGroupDSPs(const AudioKitGroup* group, std::vector<AudioKitDSP*>* units) const;
    // Plays the unit as the sound of a channel (its read callback gets silence as input).
    int PlayDSP(AudioKitDSP* dsp, bool paused, AudioKitChannelHandle* out, int priority = 128);

    // 3D reverbs. The reverbs whose distance range holds the listener are blended by weight (1
    // inside the minimum distance, falling to 0 at the maximum) into one reverb that the 3D
    // channels feed.
    int CreateReverb(AudioKitReverb** out);
    int ReleaseReverb(AudioKitReverb* reverb);
    int SetReverb3DAttributes(AudioKitReverb* reverb, const AudioKitVector& position, float minDistance, float maxDistance);
    int GetReverb3DAttributes(const AudioKitReverb* reverb, AudioKitVector* position, float* minDistance, float* maxDistance) const;
    int SetReverbProperties(AudioKitReverb* reverb, const AudioKitReverbProperties& properties);
    int GetReverbProperties(const AudioKitReverb* reverb, AudioKitReverbProperties* properties) const;
    int SetReverbActive(AudioKitReverb* reverb, bool active);
    int GetReverbActive(const AudioKitReverb* reverb, bool* active) const;

    // Recording. Drivers are the installed ones (the host's capture devices unless a test
    // installs its own). Recording fills a user sound (16-bit, the driver's channels) as a ring,
    // looping when asked; the position is the next frame written.
    void SetRecordDrivers(std::vector<std::unique_ptr<AudioKitRecordDriver>> drivers);
    int GetRecordNumDrivers(int* count) const;
    int GetRecordDriverName(int driver, std::string* name) const;
    int GetRecordDriverFormat(int driver, int* frequency, int* channels) const;
    // Capability bits (0x10: 16-bit samples) and the frequency range a driver records at.
    int GetRecordDriverCaps(int driver, int* caps, int* minFrequency, int* maxFrequency) const;
    int RecordStart(int driver, AudioKitSound* sound, bool loop);
    int RecordStop(int driver);
    int IsRecording(int driver, bool* recording) const;
    int GetRecordPosition(int driver, unsigned* frame) const;

private:
    int Prepare(int maxChannels);
    struct Impl;
    std::unique_ptr<Impl> m;
};
