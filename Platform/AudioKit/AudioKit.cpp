/*
 * Mixes sounds, streams and effect units into one interleaved float output. CreateSound makes a
 * sound, PlaySound or PlayDSP puts it on a channel, and MixBlock sums channels into groups, groups
 * from the deepest up into their parents, and the master into mixBuffer, which goes to the output
 * or to the caller of Render. A stream's ring is filled by the stream thread in Produce and
 * emptied by the mixer. The system lock guards the shared state, with streamLock taken before it
 * where both are held. Init must succeed before sounds, groups, units or reverbs can be created.
 */
#include "AudioKit.h"
#include "AudioKitEffects.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// A block is freed through whichever table is installed at that moment, so a custom table has to
// be in place before the first sound or channel table is allocated. Otherwise memory from one
// allocator would be handed to another's free.
AudioKitMemoryCallbacks g_Memory = {&std::malloc, &std::realloc, &std::free};

// The largest block of samples one sound holds.
const uint64_t kMaxSampleBytes = 0x7FFFFFFF;

// Routes a container's storage through the installed callbacks.
template<class T>
struct KitAllocator
{
    typedef T value_type;
    KitAllocator() = default;
    // Containers rebind the allocator to element types of their own. There is no state to carry
    // over, so the body is empty.
    template<class U>
    KitAllocator(const KitAllocator<U>&) {}
    T* allocate(size_t n)
    {
        // The callback reports failure by null, while the containers expect an exception. Throwing
        // bad_alloc here is what lets CreateSoundFromPCM and CreateSound catch a refused block and
        // return kAudioKitMemory.
        void* p = g_Memory.alloc(n * sizeof(T));
        if (p == nullptr)
            throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, size_t) { g_Memory.free(p); }
    // Equality tells a container that storage from one instance may be freed by another, so moving
    // or swapping a KitVector passes the block on instead of copying its elements.
    template<class U>
    bool operator==(const KitAllocator<U>&) const { return true; }
};
template<class T>
using KitVector = std::vector<T, KitAllocator<T>>;

// Separate from any system's lock, because AudioKitSystemCreate consults the map before a system
// exists.
std::mutex g_InjectedLock;
std::map<std::string, int> g_Injected;

// Takes the result planned for an operation and erases it, so a planned failure strikes once and
// the next call goes through. kAudioKitOK stands for "nothing planned": callers test the result as
// a truth value and carry on when it is zero.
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

// The table is indexed by the mode's own number, so a mode other than raw must lie within its
// eight entries. SetSpeakerMode checks the range first. Raw has no fixed width and keeps the
// channel count set before.
int ChannelsOfSpeakerMode(int mode, int rawChannels)
{
    static const int kChannels[] = {0, 1, 2, 4, 5, 6, 8, 2};
    return mode == kAudioKitSpeakerRaw ? rawChannels : kChannels[mode];
}

// Straight-line distance, in the units of the positions. A NaN coordinate gives a NaN distance,
// which BlendReverbs skips and Update turns into whatever the rolloff callback makes of it.
float Distance(const AudioKitVector& a, const AudioKitVector& b)
{
    float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}
} // namespace

// Gives a string literal for a result code, so the pointer stays valid for the life of the program
// and must not be freed. Codes without a case share the default text.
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
        case kAudioKitFileCouldNotSeek: return "The file could not be sought to the position asked for.";
        case kAudioKitFileEOF: return "The end of the file was reached while reading.";
        case kAudioKitNotReady: return "The data is not ready yet.";
        case kAudioKitInitialized: return "Cannot call this command after System::init.";
        case kAudioKitInvalidHandle: return "An invalid object handle was used.";
        case kAudioKitInvalidParameter: return "An invalid parameter was passed to this function.";
        case kAudioKitMemory: return "Not enough memory or resources.";
        case kAudioKitOutputInit: return "Error initializing output device.";
        case kAudioKitUninitialized: return "This command failed because System::init or System::setDriver was not called.";
        default: return "Unknown error.";
    }
}

// Plans a failure for the next system that performs the operation, whichever it is. A second plan
// for the same name replaces the first, so there is at most one pending per operation.
// Impl::Injected looks here before it looks at the system's own plans.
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

// Replaces the whole table without a lock, so it belongs before any other use of the kit from any
// thread. The realloc entry may be null: KitAllocator calls alloc and free alone.
int AudioKitMemoryInitialize(const AudioKitMemoryCallbacks& callbacks)
{
    if (callbacks.alloc == nullptr || callbacks.free == nullptr)
        return kAudioKitInvalidParameter;
    g_Memory = callbacks;
    return kAudioKitOK;
}

namespace
{
// A stream's decoded frames between its producer (the stream thread) and the channel playing it.
// The ring and the flags are guarded by the system lock; the producer's own fields belong to the
// stream thread (and to creation, before the stream is listed).
struct StreamState
{
    // The producer: a PCM reader, or file callbacks feeding a decoder.
    AudioKitPCMReadCallback pcmRead = nullptr;
    // May be null. A seek or a loop then still resets the frame count, but the reader is not told
    // where to go on from.
    AudioKitPCMSetPositionCallback pcmSetPosition = nullptr;
    AudioKitFileCloseCallback fileClose = nullptr;
    AudioKitFileReadCallback fileRead = nullptr;
    void* fileHandle = nullptr;
    void* fileUser = nullptr;
    // The size the open callback gave, in bytes. Produce ends the stream once bytesRead reaches
    // it, and never asks for more bytes than are left.
    unsigned fileSize = 0;
    unsigned bytesRead = 0;
    // Set for streams read through file callbacks, null for PCM readers. It holds encoded input
    // and decoded frames between passes, so it is used by one thread at a time: the creating one,
    // then the stream thread.
    std::unique_ptr<AudioKitStreamDecoder> decoder;
    size_t producedInPass = 0; // frames produced since the last wrap (PCM readers)
    // Shared with the mixer.
    KitVector<float> ring;
    // Capacity of the ring in frames. The ring vector has ringFrames times the channel count
    // floats, and every index into it wraps at this number.
    size_t ringFrames = 0;
    // The oldest unplayed frame and how many frames follow it. The producer writes at (readAt +
    // filled) % ringFrames and the mixer moves readAt on, so with ringFrames 8, readAt 6 and
    // filled 3 the next frame goes to slot 1. filled stays between 0 and ringFrames.
    size_t readAt = 0, filled = 0;
    // How far the mixer stands between frame readAt and the one after it, from 0 up to but not
    // including 1. It is the weight of the linear interpolation.
    double fraction = 0.0;
    double played = 0.0; // frames the channel consumed, for its position
    bool ended = false;  // the producer has nothing more
    bool loop = false;
    // Set by the thread that asks for a seek and cleared by StreamLoop once the producer has
    // moved. While it is set, Produce throws away what it made, since those frames belong to the
    // old position.
    bool seekPending = false;
    unsigned seekFrame = 0;
};
} // namespace

// One sound, held either as a whole in samples or as a stream whose frames pass through a ring.
// The presence of stream decides which, and the mixer, the position calls and the read-back calls
// branch on it.
struct AudioKitSound
{
    int frequency = 0;
    int channels = 0;
    int type = 0;
    // The format a caller sees through LockSound and GetSoundInfo. The samples themselves are kept
    // as floats whatever this says.
    int format = kAudioKitFormatPCMFloat;
    uint32_t mode = 0;
    void* userData = nullptr;
    // Interleaved floats, frame after frame, with a size that is a multiple of channels. Empty for
    // a stream.
    KitVector<float> samples;
    KitVector<unsigned char> lockBytes; // the stored-format view of a lock in progress
    size_t lockOffset = 0;              // in samples
    bool locked = false;
    // Once set it stays set, even when the offending sample is overwritten. It costs a check per
    // sample in MixChannel, which sounds of finite samples are spared.
    bool nonFinite = false;             // a NaN or infinite sample was stored: the mixer guards its reads
    size_t lengthFrames = 0;            // a stream's length (0: unknown)
    size_t missingBytes = 0;            // sound data the encoded image's header gives and it lacks
    std::unique_ptr<StreamState> stream;
    // The number of an integer format is also its size in bytes. Format 5 is the exception at 4
    // bytes, and a format outside the range counts as 4 as well, the width of the stored float.
    int BytesPerSample() const { return format >= kAudioKitFormatPCM8 && format <= kAudioKitFormatPCMFloat ? (format == 5 ? 4 : format) : 4; }
    // Whole frames, not samples: 96 floats in 2 channels are 48 frames. A stream answers with its
    // declared length instead, where 0 means unknown.
    size_t frames() const { return stream ? lengthFrames : channels > 0 ? samples.size() / size_t(channels) : 0; }
};

// A processing unit of one of two kinds: a built-in effect, which works in place, or a caller's
// description, whose read callback gets separate input and output blocks. A unit sits in one chain
// or plays on a channel, not both: Detach undoes either place before a new one is taken.
struct AudioKitDSP
{
    int type = 0;
    std::unique_ptr<AudioKitEffect> effect;
    AudioKitDSPDescription description;
    // Handed to the caller's callbacks by address, with instance pointing back at this unit. The
    // system owns units through unique_ptr, so the address holds while its list grows.
    AudioKitDSPState state;
    bool bypass = false;
    void* userData = nullptr;
    // One bit per parameter index that SetDSPParameter has accepted, so a reader can tell values
    // that were set from defaults.
    uint32_t parametersSet = 0;
    AudioKitGroup* group = nullptr; // the chain it is in
    bool playing = false;           // played by a channel
};

// A node of the mixing tree. Channels and child groups add into buffer, the chain works on it in
// place, and the result goes to the parent at this group's volume. The master is the root and has
// no parent.
struct AudioKitGroup
{
    std::string name;
    float volume = 1.0f;
    AudioKitGroup* parent = nullptr;
    // Units in the order they were added, which is the order they run in. The pointers are not
    // owned here.
    std::vector<AudioKitDSP*> chain;
    std::vector<float> buffer; // this block's mix
    // Tells whether buffer holds this block's mix or an older one. Touch reads it to clear the
    // buffer once per block, on first use.
    bool touched = false;
    // A change of volume glides from the gain the mix applied last to the new one over the fade
    // length while voices sound in the group (a silent group takes the new volume at once).
    float glideFrom = 1.0f, glideTo = 1.0f;
    // SIZE_MAX is past any fade length and so means that no glide is under way.
    size_t glideAt = SIZE_MAX; // frames of the glide done
    bool sounded = false;      // the last block mixed held a voice's sample
    // Voices stopped or paused mid-wave, faded to silence: frames from the next one mixed on.
    std::vector<float> tail;
    // Wave data: the last kWaveHistoryFrames frames of the group's output, kept once asked for.
    std::vector<float> history;
    // The slot the next frame goes to, which is also the oldest frame kept.
    size_t historyAt = 0;
};

// A reverb zone. It is at full weight within minDistance of its position and fades out linearly to
// nothing at maxDistance; BlendReverbs merges the active zones into the single processor.
struct AudioKitReverb
{
    AudioKitReverbProperties properties;
    AudioKitVector position;
    float minDistance = 1.0f, maxDistance = 10000.0f;
    bool active = false;
};

namespace
{
// One voice slot. A slot is used again and again: Claim resets it for a new voice and End closes
// it, while the generation tells handles to the current voice from handles to earlier ones.
struct Channel
{
    // Starts at 1 and skips 0 when it wraps, because Find treats generation 0 as no channel at
    // all.
    uint32_t generation = 1; // the live handle's generation; bumped when the channel ends
    bool active = false;
    AudioKitSound* sound = nullptr;
    // While the channel is active exactly one of sound and dsp is set, and MixVoice picks the way
    // to mix from that.
    AudioKitDSP* dsp = nullptr; // a unit played as the channel's sound
    AudioKitGroup* group = nullptr;
    // From 0 to 256. A larger number gives way sooner: PlaySound takes over the channel with the
    // largest value when none is free.
    int priority = 128;
    bool paused = false;
    bool loop = false;
    bool mute = false;
    bool is3D = false;
    float volume = 1.0f;
    float pitch = 1.0f;
    float pan = 0.0f;
    float panLevel3D = 1.0f; // how far a 3D channel's place overrides its own pan
    float spread3D = 0.0f;   // degrees the 3D voice spreads around its direction
    // The attenuation over distance that Update last stored. It multiplies the volume while the
    // channel is 3D and is left out otherwise.
    float rolloffGain = 1.0f;
    // Fractional, since pitch and sample rates rarely make whole steps. Used by sounds held in
    // memory; a stream's place is in its StreamState.
    double position = 0.0; // in sound frames
    bool heard = false;    // the mixer has played a frame of it
    size_t fadeIn = 0;     // frames left of the fade a resumed voice comes back with
    // Measured against the system clock in output frames. Until it is reached the channel is
    // active but silent and its position does not move.
    uint64_t startClock = 0;
    // 0 means no scheduled end.
    uint64_t endClock = 0;
    AudioKitVector position3D, velocity3D;
    void* userData = nullptr;
};

// The state of one record driver. Its address is given to the driver as the delivery's context, so
// the recordings vector must not be resized while a driver runs; SetRecordDrivers stops every
// driver before it assigns a new vector.
struct Recording
{
    void* impl = nullptr; // the system's state, for the driver's delivery
    int driverChannels = 1;
    // Cleared when the sound is released or recording stops. The delivery checks it under the
    // lock, so late frames from the driver are dropped.
    AudioKitSound* sound = nullptr;
    bool loop = false;
    size_t at = 0; // next frame written
    bool running = false;
};
} // namespace

// All state of a system, and the mixer itself. The members named Mix and the helpers they call
// expect the system lock to be held already; the public methods of AudioKitSystem take it.
struct AudioKitSystem::Impl
{
    mutable std::recursive_mutex lock; // guards everything the mixer reads; callbacks on the mixer thread may re-enter
    std::unique_ptr<AudioKitOutput> output;
    bool initialized = false;
    // Tells Close whether the output was opened. It differs from initialized while Close is
    // running, which clears the two together but still has to close the device afterwards.
    bool outputOpen = false;
    int sampleRate = kDefaultSampleRate;
    int outputChannels = 2;
    int dspLength = kDefaultDSPBufferLength;
    int dspBuffers = 4;
    int speakerMode = kAudioKitSpeakerStereo;
    int driver = 0;
    // In bytes of float frames. CreateSound reads it when it sizes a ring, so a change affects
    // streams made later and leaves existing rings alone.
    unsigned streamBufferSize = 16384;
    AudioKitSystemCallback systemCallback = nullptr;
    void* systemCallbackUser = nullptr;
    // Output frames mixed since Prepare. Start and end clocks of channels are compared with it,
    // and it moves by whole blocks.
    uint64_t clock = 0;
    // Sized once in Prepare and not resized while the system runs, so a channel's index stays its
    // identity in handles.
    KitVector<Channel> channels;
    // Owns the sounds. Callers, channels and recordings hold plain pointers, which ReleaseSound
    // clears from channels and recordings before the object goes.
    std::vector<std::unique_ptr<AudioKitSound>> sounds;
    std::vector<std::unique_ptr<AudioKitGroup>> groups;
    std::vector<std::unique_ptr<AudioKitDSP>> dsps;
    std::vector<std::unique_ptr<AudioKitReverb>> reverbs;
    // A member, not an entry of groups, so it cannot be released and is absent from order.
    // MixBlock treats it apart, after the other groups.
    AudioKitGroup master;
    std::map<std::string, int> injected;
    AudioKitVector listenerPosition, listenerVelocity, listenerForward{0, 0, 1}, listenerUp{0, 1, 0};
    float dopplerScale = 1.0f, distanceFactor = 1.0f, rolloffScale = 1.0f;
    AudioKitRolloffCallback rolloff = nullptr;
    void* rolloffUser = nullptr;
    bool capturing = false;
    std::vector<float> capture;
    std::vector<float> mixBuffer;
    // Groups children first, rebuilt when the tree changes.
    std::vector<AudioKitGroup*> order;
    // Set wherever a group is added, moved or released. MixBlock must rebuild order before it
    // walks it, as the old list could hold a released group.
    bool orderDirty = true;
    // The 3D channels' send and the blended reverb it feeds.
    std::vector<float> reverbSend;
    AudioKitReverbProcessor reverbProcessor;
    bool reverbOn = false;
    // The input copy for a caller's unit. A member so that its storage is reused from block to
    // block.
    std::vector<float> scratch;
    std::vector<float> fadeBuffer; // a resumed voice's block before its fade
    std::thread mixerThread;
    // Guards threadRunning and the mixerThread object. It is separate from the system lock so that
    // the thread can wait for its next block without keeping callers out.
    std::mutex threadLock;
    std::condition_variable threadWake;
    bool threadRunning = false;
    // The stream thread. streamLock is held while a stream's producer runs (and around every PCM
    // reader call), so a release waits for it and no two reader callbacks overlap.
    std::recursive_mutex streamLock;
    std::thread streamThread;
    // Guards streamRunning and the streamThread object, for the wait between passes. It is not
    // held while a producer runs.
    std::mutex streamWaitLock;
    std::condition_variable streamWake;
    bool streamRunning = false;
    // Recording.
    std::vector<std::unique_ptr<AudioKitRecordDriver>> recordDrivers;
    // Distinguishes "no drivers looked for yet" from an installed but empty list, so the device
    // drivers are created at most once unless replaced.
    bool recordDriversInstalled = false;
    std::vector<Recording> recordings;

    // Mixes count frames into out (or the pushed output) and advances the clock; the lock is held.
    void Mix(float* out, size_t count)
    {
        // At least 1, or the loop below would make no progress.
        const size_t block = size_t(std::max(1, dspLength));
        // A request is cut into blocks of the mixer's length, with a shorter one at the end: 2500
        // frames at a length of 1024 become 1024, 1024 and 452.
        for (size_t done = 0; done < count;)
        {
            const size_t n = std::min(block, count - done);
            MixBlock(n);
            if (capturing)
                capture.insert(capture.end(), mixBuffer.begin(), mixBuffer.end());
            if (out != nullptr)
                std::copy(mixBuffer.begin(), mixBuffer.end(), out + done * size_t(outputChannels));
            else
                output->Write(mixBuffer.data(), n);
            // The clock moves after the block is mixed, so inside MixBlock it is the time of the
            // block's first frame and start clocks can be turned into offsets by subtraction.
            clock += n;
            done += n;
        }
    }

    // Clears a group's buffer on the first use in a block and leaves it alone after that. Callers
    // can touch before every addition without losing what others added, and groups nobody feeds
    // are not cleared at all.
    static void Touch(AudioKitGroup& g, size_t samples)
    {
        if (g.touched)
            return;
        g.buffer.assign(samples, 0.0f);
        g.touched = true;
    }

    // Sorts the groups by their distance from the root, deepest first. With B inside A inside the
    // master, B has depth 2 and A depth 1, so B is added to A before A itself is processed.
    void BuildOrder()
    {
        order.clear();
        std::vector<std::pair<int, AudioKitGroup*>> depths;
        for (auto& g : groups)
        {
            int depth = 0;
            // The bound of 64 ends the walk even if the parent links were ever to form a ring.
            // AddGroup refuses to make one.
            for (AudioKitGroup* p = g->parent; p != nullptr && depth < 64; p = p->parent)
                ++depth;
            depths.push_back({depth, g.get()});
        }
        // Stable, so groups of equal depth keep their order of creation and the mixing order is
        // repeatable.
        std::stable_sort(depths.begin(), depths.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        for (auto& d : depths)
            order.push_back(d.second);
        orderDirty = false;
    }

    // One block: channels into their groups, each group through its chain into its parent, the
    // reverb into the master group, the master through its chain into mixBuffer.
    void MixBlock(size_t n)
    {
        const size_t samples = n * size_t(outputChannels);
        if (orderDirty)
            BuildOrder();
        // The flags of the last block have to be dropped before anything is added, or Touch would
        // keep old samples in the buffers. This comes after the rebuild so that new groups are
        // covered too.
        master.touched = false;
        for (AudioKitGroup* g : order)
            g->touched = false;
        // Cleared before the channels run, as SendToReverb adds into it by index without checking
        // its size.
        if (reverbOn)
            reverbSend.assign(samples, 0.0f);
        // Fading voices no longer belong to a channel, so they are added here. MixTail touches the
        // group, which keeps the group loop below from passing over a group whose last voice has
        // just stopped.
        MixTail(master, samples);
        for (AudioKitGroup* g : order)
            MixTail(*g, samples);
        for (Channel& c : channels)
            if (c.active && !c.paused)
            {
                AudioKitGroup& g = c.group != nullptr ? *c.group : master;
                Touch(g, samples);
                // From here on stopping or pausing the channel fades it out, and resuming it fades
                // it back in. A channel whose start lies beyond this block stays unheard and stops
                // without a tail.
                if (c.startClock <= clock + n)
                    c.heard = true;
                if (c.fadeIn == 0)
                {
                    MixVoice(c, n, g.buffer.data());
                    continue;
                }
                // A resumed voice comes back over the fade length instead of in one sample.
                fadeBuffer.assign(samples, 0.0f);
                // The voice goes into a buffer of its own, since the fade must scale this voice
                // and not what the group already holds.
                MixVoice(c, n, fadeBuffer.data());
                const size_t fade = FadeFrames(), width = size_t(outputChannels);
                for (size_t f = 0; f < n; ++f)
                {
                    // fade - c.fadeIn is how much of the fade-in is already done. With a fade of
                    // 240 frames and 100 left, frame 0 takes 1 - FadeGain(140, 240), and from
                    // frame 100 on the gain is 1.
                    const float gain = f < c.fadeIn ? 1.0f - FadeGain(fade - c.fadeIn + f, fade) : 1.0f;
                    for (size_t k = 0; k < width; ++k)
                        g.buffer[f * width + k] += fadeBuffer[f * width + k] * gain;
                }
                // Takes off the frames mixed, but no more than are left: the counter is unsigned
                // and would wrap to a huge value.
                c.fadeIn -= std::min(c.fadeIn, n);
            }
        for (AudioKitGroup* g : order)
        {
            // A group without input still runs when a unit in its chain is on, because an echo may
            // be ringing out or a unit may produce sound of its own. With neither, the whole group
            // is skipped and counts as silent.
            if (!g->touched && !HasLiveUnit(*g))
            {
                g->sounded = false;
                continue;
            }
            // A group kept alive by a unit alone has not been touched yet; this gives it a silent
            // block to work on.
            Touch(*g, samples);
            RunChain(*g, n);
            // Glide reads sounded as the last block left it, so it has to come before the next
            // line overwrites that. The other way round, a group starting to sound would glide
            // instead of taking its volume at once.
            const size_t glide = Glide(*g, n);
            g->sounded = Sounded(*g);
            // The history keeps the output after the chain but before the group's volume.
            Remember(*g, n);
            if (g->parent == nullptr)
                continue; // detached: heard nowhere
            // The parent comes later in order, or is the master, so its chain has not run yet and
            // this group's sound still passes through it.
            Touch(*g->parent, samples);
            float* to = g->parent->buffer.data();
            const float* from = g->buffer.data();
            const float volume = g->volume;
            // The rest of the block after the glide, at the steady volume. The glide part is added
            // separately below, which keeps the cosine out of this loop. A glide of 100 frames in
            // stereo starts this loop at sample 200.
            for (size_t i = glide * size_t(outputChannels); i < samples; ++i)
                to[i] += Audible(from[i] * volume);
            for (size_t i = 0; i < glide * size_t(outputChannels); ++i)
                to[i] += Audible(from[i] * GlideGain(*g, i / size_t(outputChannels)));
            // Moved on after the samples are added, because GlideGain counts its frame from
            // glideAt.
            g->glideAt += glide;
        }
        // The master is processed even when nothing fed it: the output needs a block each time,
        // silent or not.
        Touch(master, samples);
        // Added before the master's chain, so the listener's effects and the master volume act on
        // the reverb as well.
        if (reverbOn)
            reverbProcessor.Process(reverbSend.data(), master.buffer.data(), n, outputChannels, sampleRate);
        RunChain(master, n);
        const size_t glide = Glide(master, n);
        master.sounded = Sounded(master);
        // The master's chain (the listener's filters, a script's among them) is the last place a
        // non-finite sample can enter: it is silence, as in every group, before the device gets it.
        mixBuffer.resize(samples);
        // The sample index divided by the channel count gives the frame, so both sides of a stereo
        // frame get the same glide gain.
        for (size_t i = 0; i < samples; ++i)
            mixBuffer[i] = Audible(master.buffer[i] * (i < glide * size_t(outputChannels) ? GlideGain(master, i / size_t(outputChannels)) : master.volume));
        master.glideAt += glide;
        RememberMaster(n);
        // The reverb stays on while a zone is active or its tail still rings.
        reverbOn = BlendReverbs() || reverbProcessor.Ringing();
    }

    // Frames a voice stopped or paused mid-wave takes to fade out, a resumed one to come back and a
    // group's volume to glide to a new value: 5 ms, short enough to sound at once, long enough
    // that the wave's last value does not drop to silence in one sample (a click).
    size_t FadeFrames() const { return size_t(std::max(1, sampleRate / 200)); }

    // The gain of frame k of a fade out of `fade` frames: a half cosine from 1 down to 0, flat at
    // both ends.
    static float FadeGain(size_t k, size_t fade)
    {
        // The half-step offsets k + 1 and fade + 1 leave out the end values 1 and 0 themselves,
        // which the neighbouring frames already have. A fade of 3 frames gives about 0.85, 0.5 and
        // 0.15.
        return float(0.5 * (1.0 + std::cos(M_PI * double(k + 1) / double(fade + 1))));
    }

    // Frames of this block over which a group's volume glides from the one applied last: none
    // when it is the same, or when no voice sounded in the group before this block.
    size_t Glide(AudioKitGroup& g, size_t n) const
    {
        const size_t fade = FadeFrames();
        // A silent group has nothing that could click. Setting glideAt to the full fade marks the
        // glide as finished, so the volume applies from the first frame.
        if (!g.sounded)
        {
            g.glideFrom = g.glideTo = g.volume;
            g.glideAt = fade;
        }
        if (g.volume != g.glideTo)
        {
            // A change in the middle of a glide starts from the gain reached so far, not from the
            // old target, so the volume curve has no jump. Going from 1 to 0 and changed to 0.5
            // halfway, the new glide starts near 0.5.
            g.glideFrom = g.glideAt < fade ? GlideGain(g, 0) : g.glideTo;
            g.glideTo = g.volume;
            g.glideAt = 0;
        }
        // The part of the glide that falls in this block. A glide of 240 frames over blocks of 100
        // takes 100, 100 and then 40 frames.
        return g.glideAt < fade ? std::min(n, fade - g.glideAt) : 0;
    }

    // True when a sample is other than exact zero. NaN also counts as sound, since it compares
    // unequal to zero.
    static bool Sounded(const AudioKitGroup& g)
    {
        return std::any_of(g.buffer.begin(), g.buffer.end(), [](float v) { return v != 0.0f; });
    }

    // The gain of frame `frame` of this block in a glide under way.
    float GlideGain(const AudioKitGroup& g, size_t frame) const
    {
        // Blends from the old gain to the new one along the fade curve: FadeGain near 1 gives
        // glideFrom, near 0 gives glideTo. From 1.0 to 0.2 at the curve's middle that is 0.2 + 0.8
        // * 0.5 = 0.6.
        return g.glideTo + (g.glideFrom - g.glideTo) * FadeGain(g.glideAt + frame, FadeFrames());
    }

    // The faded voices of g's tail into this block of its mix.
    void MixTail(AudioKitGroup& g, size_t samples)
    {
        if (g.tail.empty())
            return;
        Touch(g, samples);
        // Blocks may be shorter than the fade, so the tail is used up over several of them and
        // what is not reached yet stays for the next one.
        const size_t k = std::min(samples, g.tail.size());
        for (size_t i = 0; i < k; ++i)
            g.buffer[i] += g.tail[i];
        // Drops the part just mixed, so the tail's first sample is again the next one due and
        // FadeOut can add new voices at index 0.
        g.tail.erase(g.tail.begin(), g.tail.begin() + ptrdiff_t(k));
    }

    // Sends a channel to the mixing routine for its kind of source. Each adds into dest and may
    // end the channel, after which its sound and dsp pointers are null, so a caller must not use
    // them afterwards.
    void MixVoice(Channel& c, size_t n, float* dest)
    {
        if (c.dsp != nullptr)
            MixUnitChannel(c, n, dest);
        else if (c.sound->stream)
            MixStreamChannel(c, n, dest);
        else
            MixChannel(c, n, clock, dest);
    }

    // The frames a playing channel would give next, faded out over the fade length, into its group's
    // tail: a voice stopped or paused mid-wave leaves without a click. The sound's samples are read
    // here, so it may be released at once; the channel itself is left as it is. A unit's voice (a
    // script's callback) is not run ahead and leaves at once.
    void FadeOut(const Channel& c)
    {
        // A channel that is already paused left its tail when it was paused; doing it again at
        // Stop would sound its next frames a second time. One that was not heard yet has no wave
        // to break off.
        if (!c.active || c.paused || !c.heard || c.dsp != nullptr || c.sound == nullptr)
            return;
        const size_t fade = FadeFrames(), width = size_t(outputChannels);
        std::vector<float> voice(fade * width, 0.0f);
        // The copy plays dry, at the gains and the pan the channel has now (its reverb send ends).
        Channel copy = c;
        // The whole gain of the channel, mute and distance included, goes into the copy's volume.
        // The lines below then turn mute, 3D and rolloff off so that the mixing routine does not
        // apply them twice.
        copy.volume = ChannelGain(c);
        copy.mute = false;
        copy.pan = MixPan(c);
        copy.is3D = false;
        copy.rolloffGain = 1.0f;
        // The two routines run on the copy, so the channel's position and, if the sound runs out,
        // its end are changed in the copy alone. A stream's ring is shared, hence the peek that
        // leaves it untouched.
        if (c.sound->stream)
            PeekStream(copy, fade, voice.data());
        else
            MixChannel(copy, fade, clock, voice.data());
        for (size_t f = 0; f < fade; ++f)
            for (size_t k = 0; k < width; ++k)
                voice[f * width + k] *= FadeGain(f, fade);
        // A voice stopped while it was still coming back carries on from the level it had reached:
        // the rest of its fade-in multiplies the fade-out. Without this its tail would start at
        // full level.
        if (c.fadeIn > 0)
            for (size_t f = 0; f < std::min(fade, c.fadeIn); ++f)
                for (size_t k = 0; k < width; ++k)
                    voice[f * width + k] *= 1.0f - FadeGain(fade - c.fadeIn + f, fade);
        AudioKitGroup& g = c.group != nullptr ? *c.group : master;
        // Voices stopped at different times share one tail. It grows to the longest and each is
        // added from the front, as every one of them starts with the next frame to be mixed.
        if (g.tail.size() < voice.size())
            g.tail.resize(voice.size(), 0.0f);
        for (size_t i = 0; i < voice.size(); ++i)
            g.tail[i] += Audible(voice[i]);
    }

    // A stream channel's next frames from its ring, which stays as it is.
    void PeekStream(const Channel& c, size_t count, float* dest) const
    {
        const StreamState& st = *c.sound->stream;
        if (st.ringFrames == 0)
            return;
        const float left = std::min(1.0f, 1.0f - c.pan), right = std::min(1.0f, 1.0f + c.pan);
        // The speed in ring frames per output frame. The absolute value is taken because a ring
        // can be read forwards only.
        const double step = std::fabs(double(c.pitch) * double(c.sound->frequency) / double(sampleRate));
        const size_t stride = size_t(c.sound->channels);
        // Local copies of the reading state. The loop moves these on, so the mixer later finds the
        // stream where it was.
        size_t at = st.readAt, filled = st.filled;
        double fraction = st.fraction;
        // A scheduled start within the range leaves the frames before it silent, here as in the
        // mixer.
        size_t i = c.startClock > clock ? size_t(std::min<uint64_t>(count, c.startClock - clock)) : 0;
        // Interpolation needs two frames. When the ring runs low the peek ends early and the rest
        // of the tail stays zero.
        for (; i < count && filled >= 2; ++i)
        {
            const size_t i0 = at, i1 = (at + 1) % st.ringFrames;
            const float frac = float(fraction);
            for (int oc = 0; oc < outputChannels; ++oc)
            {
                const size_t sc = std::min(size_t(oc), stride - 1);
                const float a = st.ring[i0 * stride + sc], b = st.ring[i1 * stride + sc];
                float v = Audible((a + (b - a) * frac) * c.volume);
                if (outputChannels == 2)
                    v *= oc == 0 ? left : right;
                dest[i * size_t(outputChannels) + size_t(oc)] += v;
            }
            fraction += step;
            // Limits the move to the frames the ring holds, so filled cannot drop below zero with
            // a large step.
            const size_t whole = size_t(std::min(std::floor(fraction), double(filled)));
            fraction -= double(whole);
            at = (at + whole) % st.ringFrames;
            filled -= whole;
        }
    }

    // True when the chain has a unit that is switched on. MixBlock uses it to decide whether a
    // group without input still needs to run.
    static bool HasLiveUnit(const AudioKitGroup& g)
    {
        for (const AudioKitDSP* d : g.chain)
            if (!d->bypass)
                return true;
        return false;
    }

    // Runs one unit over the block in g's buffer; a read callback gets the input and an output
    // block that starts as a copy of it.
    void RunUnit(AudioKitDSP& d, float* samples, size_t n)
    {
        // A built-in effect overwrites the block in place and needs no copy of the input.
        if (d.effect)
        {
            d.effect->Process(samples, n, outputChannels, sampleRate);
            return;
        }
        if (d.description.read == nullptr)
            return;
        const size_t count = n * size_t(outputChannels);
        // The input is copied because the callback reads one buffer while writing the other. The
        // output keeps the original samples, so a callback that writes nothing passes the sound
        // through.
        scratch.assign(samples, samples + count);
        d.description.read(&d.state, scratch.data(), samples, unsigned(n), outputChannels, outputChannels);
    }

    // Each unit works on the result of the one before, so the order of the chain can be heard.
    // Units on bypass are skipped and do not advance their inner state.
    void RunChain(AudioKitGroup& g, size_t n)
    {
        for (AudioKitDSP* d : g.chain)
            if (!d->bypass)
                RunUnit(*d, g.buffer.data(), n);
    }

    // Appends frames to a ring of kWaveHistoryFrames frames. The history must already have that
    // size; both callers see to it before they call.
    static void RememberInto(std::vector<float>& history, size_t& at, const float* block, size_t frames, size_t width)
    {
        for (size_t f = 0; f < frames; ++f)
        {
            std::copy_n(&block[f * width], width, &history[at * width]);
            at = (at + 1) % size_t(kWaveHistoryFrames);
        }
    }

    // Records a group's output only if GetWaveData has set up its history. The size is compared
    // with the current channel count, so a history of another width is left alone.
    void Remember(AudioKitGroup& g, size_t frames)
    {
        const size_t width = size_t(outputChannels);
        if (g.history.size() == size_t(kWaveHistoryFrames) * width)
            RememberInto(g.history, g.historyAt, g.buffer.data(), frames, width);
    }

    // Unlike other groups the master is always recorded, and sets up its history by itself in the
    // first block. It keeps mixBuffer, which is what the listener hears, volume included.
    void RememberMaster(size_t frames)
    {
        const size_t width = size_t(outputChannels);
        if (master.history.size() != size_t(kWaveHistoryFrames) * width)
        {
            master.history.assign(size_t(kWaveHistoryFrames) * width, 0.0f);
            master.historyAt = 0;
        }
        RememberInto(master.history, master.historyAt, mixBuffer.data(), frames, width);
    }

    // Weights each active reverb by the listener's place in its range and blends their records.
    bool BlendReverbs()
    {
        // The sum of the weights, needed twice: to average the parameters and to see how much of
        // the listener is in no zone.
        float total = 0.0f;
        AudioKitReverbProperties blended;
        float room = 0, roomHF = 0, roomLF = 0, decay = 0, hfRatio = 0, reflections = 0, reflectionsDelay = 0, reverb = 0,
              reverbDelay = 0, diffusion = 0, density = 0;
        for (const auto& r : reverbs)
        {
            if (!r->active)
                continue;
            const float d = Distance(r->position, listenerPosition);
            // With minDistance 10 and maxDistance 30, a listener 25 away gets 1 - 15 / 20 = 0.25.
            // The two outer cases come first, so equal distances make a hard edge and the division
            // is not reached.
            float w = d <= r->minDistance ? 1.0f
                      : d >= r->maxDistance ? 0.0f
                                            : 1.0f - (d - r->minDistance) / std::max(1e-6f, r->maxDistance - r->minDistance);
            // Also skips the NaN weight of a listener at a NaN place.
            if (!(w > 0.0f))
                continue;
            const AudioKitReverbProperties& p = r->properties;
            // The fields are summed here, each times its weight, and divided by the total below.
            // Those not listed keep the default of a fresh AudioKitReverbProperties.
            total += w;
            room += w * float(p.room);
            roomHF += w * float(p.roomHF);
            roomLF += w * float(p.roomLF);
            decay += w * p.decayTime;
            hfRatio += w * p.decayHFRatio;
            reflections += w * float(p.reflections);
            reflectionsDelay += w * p.reflectionsDelay;
            reverb += w * float(p.reverb);
            reverbDelay += w * p.reverbDelay;
            diffusion += w * p.diffusion;
            density += w * p.density;
        }
        // No zone reaches the listener. The processor keeps its last settings, so a tail that
        // still rings dies away with the sound it had.
        if (total <= 0.0f)
            return false;
        // Inside no zone fully, the missing weight is the room of no reverb (-10000 mB).
        const float w = std::max(total, 1.0f);
        // A single zone at weight 0.25 with a room of -1000 gives -250 + 0.75 * -10000 = -7750.
        // Two zones at full weight have total 2 and w 2, the added part is 0, and the result is
        // their average.
        blended.room = int((room + (w - total) * -10000.0f) / w);
        // The other fields are averaged over the zones alone. They describe the character of the
        // reverb, which should not thin out with distance; the room level already does that.
        blended.roomHF = int(roomHF / total);
        blended.roomLF = int(roomLF / total);
        blended.decayTime = decay / total;
        blended.decayHFRatio = hfRatio / total;
        blended.reflections = int(reflections / total);
        blended.reflectionsDelay = reflectionsDelay / total;
        blended.reverb = int(reverb / total);
        blended.reverbDelay = reverbDelay / total;
        blended.diffusion = diffusion / total;
        blended.density = density / total;
        reverbProcessor.SetProperties(blended);
        return true;
    }

    // The left-right place of a 3D channel as the listener hears it: its direction from the
    // listener projected on the listener's right, narrowed by cos(spread / 2) (a spread of 180
    // centres it, 360 mirrors it). Coordinates are left-handed (x right, y up, z forward, as the
    // engine's), so right is up x forward in the usual right-handed formula. A channel at the
    // listener's own place, or a listener without a usable right, is centred.
    float Pan3D(const Channel& c) const
    {
        const AudioKitVector& f = listenerForward;
        const AudioKitVector& u = listenerUp;
        // Up cross forward. With the default listener, up (0, 1, 0) and forward (0, 0, 1), it is
        // (1, 0, 0), so a channel at larger x is heard on the right.
        const float rx = u.y * f.z - u.z * f.y, ry = u.z * f.x - u.x * f.z, rz = u.x * f.y - u.y * f.x;
        const float dx = c.position3D.x - listenerPosition.x, dy = c.position3D.y - listenerPosition.y,
                    dz = c.position3D.z - listenerPosition.z;
        // The two lengths are divided out below, so neither vector has to be normalised
        // beforehand. The test is written with a negation so that NaN lengths take the early
        // return as well.
        const float lengths = std::sqrt(rx * rx + ry * ry + rz * rz) * std::sqrt(dx * dx + dy * dy + dz * dz);
        if (!(lengths > 1e-12f) || !std::isfinite(lengths))
            return 0.0f;
        // A source at (3, 0, 4) from the default listener has a projection of 3 and a distance of
        // 5, so it pans to 0.6. A spread of 120 degrees multiplies that by cos 60, leaving 0.3.
        const float pan = (rx * dx + ry * dy + rz * dz) / lengths * std::cos(c.spread3D * 0.5f * float(M_PI) / 180.0f);
        // Rounding can push the quotient slightly past 1, which the clamp takes back. An unusable
        // result becomes the centre.
        return std::isfinite(pan) ? std::clamp(pan, -1.0f, 1.0f) : 0.0f;
    }

    // The pan the mixer applies: a 3D channel blends its own pan with its place by its pan level.
    float MixPan(const Channel& c) const
    {
        if (!c.is3D || c.panLevel3D <= 0.0f)
            return c.pan;
        // At a pan level of 1 the channel's own pan has no effect. At 0.5, an own pan of 0 and a
        // place at 0.6 give 0.3.
        return (1.0f - c.panLevel3D) * c.pan + c.panLevel3D * Pan3D(c);
    }

    // One output channel's gain of a channel, as the mixer applies it.
    float OutputGain(const Channel& c, int outputChannel) const
    {
        // The gain of every group up to the master is included here, although the mixer applies
        // those later in the tree. GetWaveData for a channel needs the product in one number.
        float gain = (c.mute ? 0.0f : c.volume) * GroupGain(c.group) * (c.is3D ? c.rolloffGain : 1.0f);
        if (outputChannels == 2)
        {
            const float pan = MixPan(c);
            // A pan lowers the far side and leaves the near side at full level: 0.5 gives 0.5 on
            // the left and 1 on the right, and the centre gives 1 on both.
            gain *= std::min(1.0f, outputChannel == 0 ? 1.0f - pan : 1.0f + pan);
        }
        return gain;
    }

    // Checks the process-wide plans first, then this system's own, and uses up the one it finds.
    // Methods call it once their first checks have passed, so a plan stays pending when a call
    // fails before that point.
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

    // Turns a handle into its live channel, or null. The index must be in range, the slot in use
    // and the generation equal, so a handle to an ended voice does not reach the voice that took
    // its slot.
    Channel* Find(AudioKitChannelHandle handle)
    {
        if (handle.generation == 0 || handle.index >= channels.size())
            return nullptr;
        Channel& c = channels[handle.index];
        return c.active && c.generation == handle.generation ? &c : nullptr;
    }
    const Channel* Find(AudioKitChannelHandle handle) const { return const_cast<Impl*>(this)->Find(handle); }

    // The first channel not playing; -1 when every one is.
    int FreeChannel() const
    {
        // The lowest free index wins. The table is small, at most 4093 slots, so a search on each
        // start is enough.
        for (size_t i = 0; i < channels.size(); ++i)
            if (!channels[i].active)
                return int(i);
        return -1;
    }

    // Starts channel `index` afresh on the master group (its generation kept, so handles to what
    // it played before stay stale) and names it in `out`.
    Channel& Claim(int index, int priority, bool paused, AudioKitChannelHandle* out)
    {
        Channel& c = channels[size_t(index)];
        // The slot is reset as a whole, which puts the generation back to 1 as well. It is saved
        // and restored around that, or handles from earlier voices would match again.
        const uint32_t generation = c.generation;
        c = Channel();
        c.generation = generation;
        c.active = true;
        c.group = &master;
        c.priority = priority;
        c.paused = paused;
        *out = {uint32_t(index), generation};
        return c;
    }

    // Closes a voice and raises the generation, which makes every handle to it stale. The group
    // and the position stay behind until Claim resets them. Callers that want a soft ending call
    // FadeOut first, while the sound is still attached.
    static void End(Channel& c)
    {
        c.active = false;
        c.sound = nullptr;
        // Tells Detach that the unit is no longer on a channel, so it need not search for one.
        if (c.dsp != nullptr)
            c.dsp->playing = false;
        c.dsp = nullptr;
        c.userData = nullptr;
        if (++c.generation == 0)
            c.generation = 1;
    }

    // The product of the volumes from a group up to the root, at their new values and without any
    // glide. Null gives 1. The depth bound matches the one in BuildOrder.
    static float GroupGain(const AudioKitGroup* g)
    {
        float gain = 1.0f;
        for (int depth = 0; g != nullptr && depth < 64; g = g->parent, ++depth)
            gain *= g->volume;
        return gain;
    }

    // The gain that belongs to the channel itself. Group volumes are left out, since MixBlock
    // applies them when a group is added to its parent.
    float ChannelGain(const Channel& c) const { return (c.mute ? 0.0f : c.volume) * (c.is3D ? c.rolloffGain : 1.0f); }

    // Adds a frame of the channel's voice into the block and, for 3D channels, the reverb send.
    void SendToReverb(const Channel& c, size_t frame, const float* voice)
    {
        // Reads reverbOn as it was when the block began. It does not change while channels are
        // mixed, so reverbSend has its size whenever this passes.
        if (!reverbOn || !c.is3D)
            return;
        // The send leaves the tree before the groups apply their volumes, so the product is
        // applied here. Muting or lowering a group therefore quiets its reverb too.
        const float g = GroupGain(c.group);
        float* to = &reverbSend[frame * size_t(outputChannels)];
        for (int oc = 0; oc < outputChannels; ++oc)
            to[oc] += voice[oc] * g;
    }

    // A voice's or a group's sample as it reaches the mix: a NaN or infinite one (a script's own
    // samples, a unit's output) is silence, so one channel cannot drown every other in the sum.
    static float Audible(float v) { return std::isfinite(v) ? v : 0.0f; }

    // A channel playing a unit: the unit's read callback fills a block from silence.
    void MixUnitChannel(Channel& c, size_t n, float* dest)
    {
        AudioKitDSP& d = *c.dsp;
        const size_t count = n * size_t(outputChannels);
        // Starts from silence, which serves a unit as its input and is what a bypassed one leaves
        // behind.
        std::vector<float> voice(count, 0.0f);
        if (!d.bypass)
            RunUnit(d, voice.data(), n);
        const float gain = ChannelGain(c);
        const float pan = MixPan(c);
        // The unit still runs over the whole block, and frames before the start clock are then
        // simply not added. So a unit's own time runs on during the delay.
        const size_t start = c.startClock > clock ? size_t(std::min<uint64_t>(n, c.startClock - clock)) : 0;
        for (size_t f = start; f < n; ++f)
        {
            float* v = &voice[f * size_t(outputChannels)];
            for (int oc = 0; oc < outputChannels; ++oc)
            {
                float g = gain;
                if (outputChannels == 2)
                    g *= std::min(1.0f, oc == 0 ? 1.0f - pan : 1.0f + pan);
                // Made finite before it is added and before it is sent to the reverb. A NaN inside
                // the reverb's feedback would not go away again.
                v[oc] = Audible(v[oc] * g);
                dest[f * size_t(outputChannels) + size_t(oc)] += v[oc];
            }
            SendToReverb(c, f, v);
        }
    }

    // A stream channel reads its ring in order; an empty ring plays silence until the producer
    // catches up, and an ended, empty one ends the channel.
    void MixStreamChannel(Channel& c, size_t count, float* dest)
    {
        StreamState& st = *c.sound->stream;
        // The channel's loop flag is passed on for the producer, which reads it under the system
        // lock when it reaches the end of the sound.
        st.loop = c.loop;
        const float gain = ChannelGain(c);
        const float pan = MixPan(c);
        const float left = std::min(1.0f, 1.0f - pan), right = std::min(1.0f, 1.0f + pan);
        // A stream of 44100 Hz on a 48000 Hz output at pitch 1 moves 0.91875 frames per output
        // frame. A negative pitch plays forwards at the same speed.
        const double step = std::fabs(double(c.pitch) * double(c.sound->frequency) / double(sampleRate));
        const size_t stride = size_t(c.sound->channels);
        size_t i = c.startClock > clock ? size_t(std::min<uint64_t>(count, c.startClock - clock)) : 0;
        // Room for one frame of up to 8 output channels, the most SetSoftwareFormat accepts. The
        // index is capped at 7 where it is written.
        float voice[8];
        for (; i < count; ++i)
        {
            // Interpolation wants this frame and the next. With fewer than two there are three
            // cases: ended and empty closes the channel, ended with one left plays that one, and
            // not ended waits for the producer.
            if (st.filled < 2)
            {
                if (st.ended && st.filled == 0)
                {
                    End(c);
                    return;
                }
                if (!st.ended)
                    break; // underrun: silence, the position holds
            }
            // The last frame of an ended stream has no neighbour and is blended with itself.
            const size_t i0 = st.readAt, i1 = st.filled > 1 ? (st.readAt + 1) % st.ringFrames : st.readAt;
            const float frac = float(st.fraction);
            for (int oc = 0; oc < outputChannels; ++oc)
            {
                // Output channels beyond the sound's own repeat its last one, so mono reaches both
                // sides of a stereo output.
                const size_t sc = std::min(size_t(oc), stride - 1);
                const float a = st.ring[i0 * stride + sc], b = st.ring[i1 * stride + sc];
                float v = Audible((a + (b - a) * frac) * gain);
                if (outputChannels == 2)
                    v *= oc == 0 ? left : right;
                voice[std::min(oc, 7)] = v;
                dest[i * size_t(outputChannels) + size_t(oc)] += v;
            }
            if (outputChannels <= 8)
                SendToReverb(c, i, voice);
            // The stream moves on through the frames it has decoded and no further: a step past the
            // ring's end (a pitch far out of range) drops its excess, as an underrun holds the
            // position. The fraction stays below a frame, and the position counts the frames
            // passed, not the step asked for.
            const double before = st.fraction;
            // From a fraction of 0.75 a step of 1.5 gives 2.25, so readAt moves 2 and 0.25
            // remains. With a single frame left, readAt moves 1, the fraction of 1.25 is cut to
            // 0.25, and played grows by 1 - 0.5 = 0.5.
            st.fraction += step;
            const size_t whole = size_t(std::min(std::floor(st.fraction), double(st.filled)));
            st.fraction -= double(whole);
            st.readAt = (st.readAt + whole) % st.ringFrames;
            st.filled -= whole;
            if (st.fraction >= 1.0)
                st.fraction -= std::floor(st.fraction);
            st.played += double(whole) + (st.fraction - before);
        }
        if (c.endClock != 0 && c.endClock <= clock + count)
            End(c);
    }

    // A looping position brought into [0, length).
    static double WrapInto(double pos, double length)
    {
        // fmod keeps the sign of pos, so a channel playing backwards gets a negative rest that is
        // lifted by one length: -2.5 in a length of 10 becomes 7.5. The length must be above zero.
        pos = std::fmod(pos, length);
        if (pos < 0.0)
            pos += length;
        // A step back from the start smaller than the length's precision rounds up to the length
        // itself, which is the start again.
        return pos >= length ? 0.0 : pos;
    }

    // Mixes one channel into dest over frames [0, count) starting at clock `base`.
    void MixChannel(Channel& c, size_t count, uint64_t base, float* dest)
    {
        const AudioKitSound& s = *c.sound;
        const size_t frames = s.frames();
        // There is nothing to step through, and the wrap further down would divide by a length of
        // zero.
        if (frames == 0)
        {
            End(c);
            return;
        }
        const float gain = ChannelGain(c);
        const float pan = MixPan(c);
        const float left = std::min(1.0f, 1.0f - pan), right = std::min(1.0f, 1.0f + pan);
        const double length = double(frames);
        // Sound frames per output frame, negative when the pitch is. At pitch 2 a 24000 Hz sound
        // on a 48000 Hz output has a step of 1.
        double step = double(c.pitch) * double(s.frequency) / double(sampleRate);
        // A looping channel lands where the step's remainder of the length takes it: a step of
        // many lengths would otherwise swallow the position's fraction and stick on one frame.
        if (c.loop)
            step = std::fmod(step, length);
        // Frames before the scheduled start stay silent; the channel ends on its end clock.
        size_t i = c.startClock > base ? size_t(std::min<uint64_t>(count, c.startClock - base)) : 0;
        size_t limit = count;
        bool endsHere = false;
        // An end clock already past gives a limit of 0, so the channel ends without another frame.
        // With base 900, end clock 1000 and 256 frames asked for, 100 frames are played. The min
        // keeps the unsigned difference from wrapping.
        if (c.endClock != 0 && c.endClock - std::min(c.endClock, base) <= count)
        {
            limit = size_t(c.endClock - std::min(c.endClock, base));
            endsHere = true;
        }
        const size_t stride = size_t(s.channels);
        const float* data = s.samples.data();
        // Worked out once for the whole range, so the reverb test does not run per frame.
        const bool send = reverbOn && c.is3D && outputChannels <= 8;
        const bool guard = s.nonFinite;
        float voice[8];
        // Locals: the mix buffer writes would otherwise reload the channel every frame.
        double pos = c.position;
        for (; i < limit; ++i)
        {
            // Checked before each read, so the index made from pos lies inside the samples. A
            // pitch below zero leaves at the front, which is why both ends are tested.
            if (pos < 0.0 || pos >= length)
            {
                if (!c.loop)
                {
                    // The final position is stored first; after End the channel's handle is stale
                    // and its sound pointer gone.
                    c.position = pos;
                    End(c);
                    return;
                }
                pos = WrapInto(pos, length);
            }
            const size_t i0 = size_t(pos);
            // The frame to blend towards. A looping sound joins its last frame to its first, so
            // the seam is interpolated too; otherwise the last frame is held.
            const size_t i1 = i0 + 1 < frames ? i0 + 1 : (c.loop ? 0 : i0);
            const float frac = float(pos - double(i0));
            float* out = &dest[i * size_t(outputChannels)];
            // The common case, mono into stereo with no reverb send, without the inner loop. It
            // must give the same result as the general branch.
            if (stride == 1 && outputChannels == 2 && !send)
            {
                float v = (data[i0] + (data[i1] - data[i0]) * frac) * gain;
                if (guard)
                    v = Audible(v);
                out[0] += v * left;
                out[1] += v * right;
            }
            else
            {
                for (int oc = 0; oc < outputChannels; ++oc)
                {
                    const size_t sc = std::min(size_t(oc), stride - 1);
                    const float a = data[i0 * stride + sc];
                    const float b = data[i1 * stride + sc];
                    float v = (a + (b - a) * frac) * gain;
                    if (guard)
                        v = Audible(v);
                    if (outputChannels == 2)
                        v *= oc == 0 ? left : right;
                    out[oc] += v;
                    voice[std::min(oc, 7)] = v;
                }
                if (send)
                    SendToReverb(c, i, voice);
            }
            pos += step;
        }
        // A looping channel keeps its position within its sound between blocks (its readers
        // ask for it); a channel that does not loop ends on its next frame when past the end.
        if (c.loop && (pos < 0.0 || pos >= length))
            pos = WrapInto(pos, length);
        c.position = pos;
        // The end clock fell within this range. Closing comes after the loop, so the frames up to
        // it are in the mix.
        if (endsHere)
            End(c);
    }

    // Looks a unit up by address in the list of live ones and does not read through the pointer,
    // so a released unit is found to be missing. The pointer it returns is not const, which is
    // what the const getters need for their calls.
    AudioKitDSP* FindDSP(const AudioKitDSP* dsp) const
    {
        for (const auto& d : dsps)
            if (d.get() == dsp)
                return d.get();
        return nullptr;
    }

    // Takes a unit out of its chain and off its channel; the lock is held.
    void Detach(AudioKitDSP& d)
    {
        if (d.group != nullptr)
        {
            auto& chain = d.group->chain;
            chain.erase(std::remove(chain.begin(), chain.end(), &d), chain.end());
            d.group = nullptr;
        }
        // The flag saves the search through the channels for units that are not being played. End
        // clears the flag as well as the link.
        if (d.playing)
            for (Channel& c : channels)
                if (c.active && c.dsp == &d)
                    End(c);
        d.playing = false;
    }

    // True for the master and for the groups this system owns. Like FindDSP it compares addresses
    // alone, so a released group is turned away unread.
    bool ValidGroup(const AudioKitGroup* g) const
    {
        if (g == &master)
            return true;
        for (const auto& own : groups)
            if (own.get() == g)
                return true;
        return false;
    }

    // Stream production, on the stream thread with streamLock held and the system lock not held:
    // fills up to `frames` frames of the ring. False when the stream has nothing more.
    bool Produce(AudioKitSystem& system, AudioKitSound& sound, StreamState& st, size_t frames);
    void StreamLoop(AudioKitSystem& system);
    void StartStreamThread(AudioKitSystem& system);
    void StopStreamThread();
};

AudioKitSystem::AudioKitSystem() : m(std::make_unique<Impl>())
{
    // The master is built with the system and outlives Close, so a pointer to it stays valid until
    // the system is destroyed.
    m->master.name = "ChannelGroup";
}

// Close joins the threads and closes the device. That has to be over before Impl goes, since both
// work on it.
AudioKitSystem::~AudioKitSystem()
{
    Close();
}

// Creates a system for the caller, who owns it and deletes it. The pointer is set to null before
// anything can fail, so after an error it holds no stale value.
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

// Refused once initialised, since the open device would be destroyed while it is in use. Null is
// accepted: Prepare puts the null output in its place.
int AudioKitSystem::SetOutput(std::unique_ptr<AudioKitOutput> output)
{
    std::lock_guard<std::recursive_mutex> guard(m->lock);
    if (m->initialized)
        return kAudioKitInitialized;
    m->output = std::move(output);
    return kAudioKitOK;
}

int AudioKitSystem::SetOutputType(int type)
{
    std::lock_guard<std::recursive_mutex> guard(m->lock);
    if (m->initialized)
        return kAudioKitInitialized;
    if (int r = m->Injected("SetOutput"))
        return r;
    if (type != kAudioKitOutputNoSound)
        return kAudioKitInvalidParameter;
    m->output = CreateAudioKitNullOutput();
    return kAudioKitOK;
}

// Without an output installed the count is 1, standing for the null output that Prepare will
// create. SetDriver and GetDriverCaps count the same way, so driver 0 can be chosen before Init.
int AudioKitSystem::GetNumDrivers(int* count) const
{
    if (count == nullptr)
        return kAudioKitInvalidParameter;
    std::lock_guard<std::recursive_mutex> guard(m->lock);
    if (int r = m->Injected("GetNumDrivers"))
        return r;
    *count = m->output ? m->output->GetDriverCount() : 1;
    return kAudioKitOK;
}

int AudioKitSystem::GetDriver(int* driver) const
{
    if (driver == nullptr)
        return kAudioKitInvalidParameter;
    std::lock_guard<std::recursive_mutex> guard(m->lock);
    *driver = m->driver;
    return kAudioKitOK;
}

// Records the choice after checking it against the output's driver count. It does not touch an
// output that is already open.
int AudioKitSystem::SetDriver(int driver)
{
    std::lock_guard<std::recursive_mutex> guard(m->lock);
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
    std::lock_guard<std::recursive_mutex> guard(m->lock);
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

// Also sets the channel count that goes with the mode, while raw keeps the count from
// SetSoftwareFormat. The two calls write the same field, so the later one decides the width.
int AudioKitSystem::SetSpeakerMode(int mode)
{
    std::lock_guard<std::recursive_mutex> guard(m->lock);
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
    std::lock_guard<std::recursive_mutex> guard(m->lock);
    *mode = m->speakerMode;
    return kAudioKitOK;
}

int AudioKitSystem::SetStreamBufferSize(unsigned size, int unit)
{
    std::lock_guard<std::recursive_mutex> guard(m->lock);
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
    std::lock_guard<std::recursive_mutex> guard(m->lock);
    *size = m->streamBufferSize;
    return kAudioKitOK;
}

int AudioKitSystem::SetSystemCallback(AudioKitSystemCallback callback, void* userData)
{
    std::lock_guard<std::recursive_mutex> guard(m->lock);
    if (int r = m->Injected("SetCallback"))
        return r;
    m->systemCallback = callback;
    m->systemCallbackUser = userData;
    return kAudioKitOK;
}

int AudioKitSystem::RaiseSystemEvent(int type)
{
    // The callback and its argument are copied together under the lock, so a change at the same
    // moment cannot pair one registration's function with another's data.
    AudioKitSystemCallback callback;
    void* user;
    {
        std::lock_guard<std::recursive_mutex> guard(m->lock);
        callback = m->systemCallback;
        user = m->systemCallbackUser;
    }
    // Unlocked: the callback calls back into the system (driver count, driver choice).
    return callback != nullptr ? callback(this, type, user) : kAudioKitOK;
}

// Sets the mixing rate and width without naming a speaker mode. The limits matter later: the
// mixer's frame of 8 floats relies on at most 8 channels, and FadeFrames and the steps divide by
// or scale with the rate.
int AudioKitSystem::SetSoftwareFormat(int sampleRate, int outputChannels)
{
    std::lock_guard<std::recursive_mutex> guard(m->lock);
    if (m->initialized)
        return kAudioKitInitialized;
    if (sampleRate < 8000 || sampleRate > 192000 || outputChannels < 1 || outputChannels > 8)
        return kAudioKitInvalidParameter;
    m->sampleRate = sampleRate;
    m->outputChannels = outputChannels;
    return kAudioKitOK;
}

// A length of 0 asks for the default. The length sets the mixer's block, the period of the mixer
// thread, the amount a stream produces per pass and the least size of a stream's ring.
int AudioKitSystem::SetDSPBufferSize(int length, int buffers)
{
    std::lock_guard<std::recursive_mutex> guard(m->lock);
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
    std::lock_guard<std::recursive_mutex> guard(m->lock);
    if (length)
        *length = m->dspLength;
    if (buffers)
        *buffers = m->dspBuffers;
    return kAudioKitOK;
}

int AudioKitSystem::Init(int maxChannels)
{
    // Prepare does everything that needs the lock and can fail early. The device is opened only
    // when that has worked.
    if (int r = Prepare(maxChannels))
        return r;
    // Unlocked: a device's thread holds the device's own lock while it waits for ours in Render.
    // The format and the output are fixed while not initialised, since only this thread sets them.
    if (m->output->GetDriverCount() < 1 || !m->output->Open(m->sampleRate, m->outputChannels, m->dspLength, *this))
        return kAudioKitOutputInit;
    // initialized is set last. A device thread that calls Render while Open is still running gets
    // silence until then.
    std::lock_guard<std::recursive_mutex> guard(m->lock);
    m->outputOpen = true;
    m->initialized = true;
    return kAudioKitOK;
}

// The checks and the channel table for Init, under the lock. initialized stays false here, so
// after a failed Open the call can be repeated, and the table and the clock are then set anew.
int AudioKitSystem::Prepare(int maxChannels)
{
    std::lock_guard<std::recursive_mutex> guard(m->lock);
    if (m->initialized)
        return kAudioKitInitialized;
    if (int r = m->Injected("Init"))
        return r;
    if (maxChannels < 1 || maxChannels > 4093)
        return kAudioKitInvalidParameter;
    if (!m->output)
        m->output = CreateAudioKitNullOutput();
    // Every slot starts fresh. The table could not be resized later without breaking the
    // references the mixer and FadeOut hold to its entries.
    m->channels.assign(size_t(maxChannels), Channel());
    m->clock = 0;
    return kAudioKitOK;
}

// Shuts down in an order that matters: first the threads that mix and produce, then the
// recordings, then the device, and the objects last, when nothing can reach them. Calling it again
// is harmless in effect: the threads are not joinable, the device is not open and the lists are
// empty.
int AudioKitSystem::Close()
{
    StopMixerThread();
    m->StopStreamThread();
    // Before the lock is taken, as RecordStop waits for a driver whose delivery may be waiting for
    // that lock.
    for (size_t i = 0; i < m->recordings.size(); ++i)
        RecordStop(int(i));
    bool wasOpen;
    {
        std::lock_guard<std::recursive_mutex> guard(m->lock);
        m->initialized = false; // a pulling device renders silence from here on
        wasOpen = std::exchange(m->outputOpen, false);
    }
    // Unlocked: a device's close waits for its thread, which may be waiting for the lock in Render.
    if (wasOpen)
        m->output->Close();
    std::lock_guard<std::recursive_mutex> guard(m->lock);
    // Channels are ended before their sounds and units are destroyed, since End writes to the unit
    // it leaves.
    for (Channel& c : m->channels)
        if (c.active)
            Impl::End(c);
    for (auto& sound : m->sounds)
        if (sound->stream && sound->stream->fileClose != nullptr)
            sound->stream->fileClose(sound->stream->fileHandle, sound->stream->fileUser);
    m->sounds.clear();
    for (auto& d : m->dsps)
        if (d->description.release != nullptr)
            d->description.release(&d->state);
    m->dsps.clear();
    // The master is not destroyed with the others, so the pointers to units in its chain have to
    // be removed by hand. Its tail goes too, or a later Init would begin with old voices fading.
    m->master.chain.clear();
    m->master.tail.clear();
    m->groups.clear();
    m->order.clear();
    m->orderDirty = true;
    m->reverbs.clear();
    m->reverbOn = false;
    return kAudioKitOK;
}

bool AudioKitSystem::IsInitialized() const
{
    std::lock_guard<std::recursive_mutex> guard(m->lock);
    return m->initialized;
}

// Read without the lock. The rate and the channel count can be set only while the system is not
// initialised, so they hold still while it runs.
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
    std::lock_guard<std::recursive_mutex> guard(m->lock);
    m->injected[operation] = result;
}

// For WAV images alone, decoded before any lock is taken. CreateSound is the entry that tells
// other formats apart.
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
    // The limits keep later arithmetic sound: frames() divides by the channels, the length in
    // milliseconds by the frequency, and a remainder would leave a partial last frame that the
    // mixer could read past.
    if (pcm.channels < 1 || pcm.channels > 16 || pcm.frequency < 1 || pcm.frequency > 1000000 ||
        pcm.samples.size() % size_t(pcm.channels) != 0)
        return kAudioKitFormat;
    std::lock_guard<std::recursive_mutex> guard(m->lock);
    if (!m->initialized)
        return kAudioKitUninitialized;
    if (int r = m->Injected("CreateSound"))
        return r;
    auto sound = std::make_unique<AudioKitSound>();
    sound->frequency = pcm.frequency;
    sound->channels = pcm.channels;
    sound->mode = mode;
    try
    {
        // Copied into storage from the installed callbacks. A stream comes through here as well,
        // with a shape but no samples, and gets its ring afterwards.
        sound->samples.assign(pcm.samples.begin(), pcm.samples.end());
        sound->nonFinite = std::any_of(pcm.samples.begin(), pcm.samples.end(), [](float v) { return !std::isfinite(v); });
    }
    catch (const std::bad_alloc&)
    {
        return kAudioKitMemory;
    }
    *out = sound.get();
    m->sounds.push_back(std::move(sound));
    return kAudioKitOK;
}

int AudioKitSystem::ReleaseSound(AudioKitSound* sound)
{
    // Under the stream lock the stream thread is not producing, and under the system lock the mixer
    // is not inside Step, so once this returns nothing reads the sound.
    std::unique_ptr<AudioKitSound> released;
    {
        // streamLock first and the system lock second, the same order StreamLoop uses. Taken the
        // other way round, the two threads could each hold the lock the other wants.
        std::lock_guard<std::recursive_mutex> producing(m->streamLock);
        std::lock_guard<std::recursive_mutex> guard(m->lock);
        auto it = std::find_if(m->sounds.begin(), m->sounds.end(), [&](const auto& s) { return s.get() == sound; });
        if (it == m->sounds.end())
            return kAudioKitInvalidHandle;
        for (Channel& c : m->channels)
            if (c.active && c.sound == sound)
            {
                // FadeOut reads the sound's samples into the group's tail, so the voice can go on
                // fading after the sound is gone. It has to run before End, which takes the sound
                // off the channel.
                m->FadeOut(c);
                Impl::End(c);
            }
        // A recording into this sound keeps running but drops what its driver delivers from now
        // on.
        for (Recording& r : m->recordings)
            if (r.sound == sound)
                r.sound = nullptr;
        // Moved out of the list and destroyed when the function returns, after both locks are
        // free, so that releasing a large block of samples does not hold up the mixer.
        released = std::move(*it);
        m->sounds.erase(it);
        if (released->stream && released->stream->fileClose != nullptr)
            released->stream->fileClose(released->stream->fileHandle, released->stream->fileUser);
    }
    return kAudioKitOK;
}

int AudioKitSystem::GetSoundFormat(const AudioKitSound* sound, int* frequency, int* channels, size_t* frames) const
{
    if (sound == nullptr)
        return kAudioKitInvalidHandle;
    std::lock_guard<std::recursive_mutex> guard(m->lock);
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
// Sound files larger than this are not read (bytes): the whole file is decoded in memory.
const uint64_t kLargestSoundFileBytes = uint64_t(1) << 30;

// Reads a file's bytes [offset, offset + length) (length 0: to the end); false when the range is
// not inside the file, or the path names no regular file (a named pipe there is not waited on) or
// one larger than kLargestSoundFileBytes.
bool ReadFileRange(const std::string& path, unsigned offset, unsigned length, std::vector<unsigned char>& out)
{
    // O_NONBLOCK keeps the open from hanging on a named pipe without a writer; it makes no
    // difference to reading a regular file.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat info;
    const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    const uint64_t size = regular ? uint64_t(info.st_size) : 0;
    // The order of the tests matters: offset is compared with size before size - offset is formed,
    // which would wrap otherwise. For 1000 bytes, offset 900 and length 200 fail because 200
    // exceeds the 100 that are left.
    bool ok = regular && size <= kLargestSoundFileBytes && offset <= size && length <= size - offset;
    if (ok)
    {
        const size_t count = length != 0 ? length : size_t(size - offset);
        out.resize(count);
        size_t done = 0;
        // pread may return less than asked for, so it is repeated until the count is reached. An
        // interrupted call is tried again; an error or an early end, as when the file shrinks
        // meanwhile, leaves done short and the result false.
        while (done < count)
        {
            const ssize_t read = ::pread(fd, out.data() + done, count - done, off_t(offset + done));
            if (read < 0 && errno == EINTR)
                continue;
            if (read <= 0)
                break;
            done += size_t(read);
        }
        ok = done == count;
    }
    ::close(fd);
    return ok;
}

// Converts a zero-terminated UTF-16 string to UTF-8. A surrogate without its partner is not an
// error: it is encoded by itself as three bytes.
std::string Utf16ToUtf8(const uint16_t* text)
{
    std::string out;
    for (size_t i = 0; text[i] != 0; ++i)
    {
        uint32_t c = text[i];
        // Reading one unit ahead stays within the string, because the current one is not zero and
        // the next is at worst the terminator. D83D DE00 gives 10000 + F400 + 200 = 1F600 in
        // hexadecimal, written as F0 9F 98 80.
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

// Decodes with the decoder of the type, naming in `decoded` the type decoded (a tracker decoder
// names its own format); kAudioKitFormat for a type without a decoder here.
int DecodeAs(int type, const unsigned char* data, size_t size, AudioKitPCM& pcm, int& decoded)
{
    switch (type)
    {
        case kAudioKitTypeWAV: decoded = kAudioKitTypeWAV; return AudioKitDecodeWav(data, size, pcm);
        case kAudioKitTypeOGGVORBIS: decoded = kAudioKitTypeOGGVORBIS; return AudioKitDecodeOggVorbis(data, size, pcm);
        case kAudioKitTypeMPEG:
        case kAudioKitTypeMPEGStream: decoded = kAudioKitTypeMPEG; return AudioKitDecodeMpeg(data, size, pcm);
        case kAudioKitTypeIT:
        case kAudioKitTypeMOD:
        case kAudioKitTypeS3M:
        case kAudioKitTypeXM: return AudioKitDecodeTracker(data, size, pcm, &decoded);
        default: return kAudioKitFormat;
    }
}

// Decodes encoded bytes by the suggested type first; when that decoder does not take them (or the
// type is none here), by the header: "RIFF", "OggS", an ID3 tag or an MPEG frame sync, else a
// tracker module.
int DecodeEncoded(const unsigned char* data, size_t size, int suggestedType, AudioKitPCM& pcm, int& type)
{
    const int suggested = DecodeAs(suggestedType, data, size, pcm, type);
    // Being out of memory says nothing about the format, so it is returned without trying another
    // decoder on the same bytes.
    if (suggested == kAudioKitOK || suggested == kAudioKitMemory)
        return suggested;
    int sniffed = kAudioKitTypeXM; // any tracker type: the tracker decoder tells them apart
    if (size >= 12 && std::memcmp(data, "RIFF", 4) == 0)
        sniffed = kAudioKitTypeWAV;
    else if (size >= 4 && std::memcmp(data, "OggS", 4) == 0)
        sniffed = kAudioKitTypeOGGVORBIS;
    else if ((size >= 3 && std::memcmp(data, "ID3", 3) == 0) || (size >= 2 && data[0] == 0xFF && (data[1] & 0xE0) == 0xE0))
        sniffed = kAudioKitTypeMPEG;
    // Runs even when the sniffed type is the one suggested, in which case the same failure comes
    // back a second time.
    return DecodeAs(sniffed, data, size, pcm, type);
}

// Reads one little-endian sample and scales it by the format's largest magnitude, so integer
// formats land in -1 up to just under 1. For 16 bits, the bytes 00 40 are 16384 and give 0.5.
float StoredToFloat(const unsigned char* p, int format)
{
    switch (format)
    {
        case kAudioKitFormatPCM8: return float(int8_t(p[0])) / 128.0f;
        case kAudioKitFormatPCM16: return float(int16_t(uint16_t(p[0] | p[1] << 8))) / 32768.0f;
        // The three bytes are put in the top of a 32-bit word and shifted back down, which carries
        // the sign along. 00 00 80 becomes hexadecimal 80000000, then -8388608, and so -1.
        case kAudioKitFormatPCM24: return float(int32_t(uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24) >> 8) / 8388608.0f;
        case kAudioKitFormatPCM32:
            // Divided as a double, because a float cannot hold every 32-bit integer. The value is
            // rounded once, at the end.
            return float(double(int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24)) / 2147483648.0);
        default:
        {
            // Copied by memcpy since p need not be aligned for a float. A NaN or infinity passes
            // through; UnlockSound looks for it.
            float v;
            std::memcpy(&v, p, 4);
            return v;
        }
    }
}

// The reverse of StoredToFloat, used to fill the bytes a caller sees in a lock. A float written
// later may be out of range, so the clamp matters: 1.0 in 8 bits would be 128 and is stored as
// 127. A non-finite value becomes 0 in the integer formats.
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

namespace
{
// Reads what a file-callback sound has of its bytes into out (all of them for a sample): false
// when nothing could be read.
bool ReadAllThroughCallbacks(const AudioKitCreateInfo& record, void* handle, void* user, unsigned size, std::vector<unsigned char>& out)
{
    unsigned char chunk[16384];
    for (;;)
    {
        unsigned got = 0;
        const int r = record.fileRead(handle, chunk, sizeof(chunk), &got, user);
        // The callback reports its own count. Limiting it to the buffer keeps the insert below
        // within chunk whatever it says.
        got = std::min<unsigned>(got, sizeof(chunk));
        out.insert(out.end(), chunk, chunk + got);
        // Stops on any result other than OK, on an empty read and once the announced size is
        // there. Bytes that came with the last result are already kept, so a partial file is still
        // handed to the decoder.
        if (r != kAudioKitOK || got == 0 || out.size() >= size)
            break;
    }
    return !out.empty();
}
} // namespace

// Makes a sound from one of three sources: a caller's PCM callback, file callbacks, or memory or a
// path. Each branch fills pcm, at least with the shape, and a streaming one also builds a
// StreamState. CreateSoundFromPCM then lists the sound, and the stream is attached or the PCM
// callback fills the samples. Every way out after a file was opened has to close it or leave the
// handle with the stream.
int AudioKitSystem::CreateSound(const void* nameOrData, uint32_t mode, const AudioKitCreateInfo* info, AudioKitSound** out)
{
    if (out == nullptr)
        return kAudioKitInvalidParameter;
    *out = nullptr;
    AudioKitCreateInfo defaults;
    // Without a record the defaults stand in, so the branches can read its fields without testing
    // for null.
    const AudioKitCreateInfo& record = info != nullptr ? *info : defaults;
    AudioKitPCM pcm;
    int type = kAudioKitTypeUnknown;
    std::unique_ptr<StreamState> stream;
    size_t streamFrames = 0;
    const bool streamed = (mode & kAudioKitModeCreateStream) != 0;
    if (mode & kAudioKitModeOpenUser)
    {
        // A user sound of the given shape: a sample filled once by the read callback, or a stream
        // the stream thread fills from it.
        const int bytes = record.format >= kAudioKitFormatPCM8 && record.format <= kAudioKitFormatPCMFloat ? (record.format == 5 ? 4 : record.format) : 0;
        // The length must be whole frames and not zero. Produce depends on that: with a length of
        // 0 frames a looping reader would start over forever without producing anything.
        if (bytes == 0 || record.channels < 1 || record.channels > 16 || record.defaultFrequency < 1 || record.length == 0 ||
            record.length > 0x80000000u || record.length % unsigned(bytes * record.channels) != 0)
            return kAudioKitInvalidParameter;
        pcm.frequency = record.defaultFrequency;
        pcm.channels = record.channels;
        pcm.format = record.format;
        pcm.bitsPerSample = bytes * 8;
        type = kAudioKitTypeUser;
        if (streamed && record.pcmReadCallback != nullptr)
        {
            stream = std::make_unique<StreamState>();
            stream->pcmRead = record.pcmReadCallback;
            stream->pcmSetPosition = record.pcmSetPositionCallback;
            streamFrames = record.length / unsigned(bytes * record.channels);
        }
        else
        {
            // The sample is held as floats: 8- and 16-bit shapes take two or four times their
            // length, and no single block may reach 2 GiB (the allocators refuse it by ending the
            // process). A script may also ask for more than the memory holds.
            const uint64_t sampleBytes = uint64_t(record.length / unsigned(bytes)) * sizeof(float);
            // A length of 600000000 bytes in 8 bits would be 2400000000 bytes as floats and is
            // refused here, although the request itself is below 2 GiB. The product is formed in
            // 64 bits so that it cannot wrap.
            if (sampleBytes > kMaxSampleBytes)
                return kAudioKitMemory;
            try
            {
                pcm.samples.assign(record.length / unsigned(bytes), 0.0f);
            }
            catch (const std::bad_alloc&)
            {
                return kAudioKitMemory;
            }
        }
    }
    else if (record.fileOpen != nullptr && record.fileRead != nullptr)
    {
        // Read through the creator's file callbacks: a stream decodes as the bytes come on the
        // stream thread; a sample reads what there is now and decodes it whole.
        unsigned fileSize = 0;
        void* handle = nullptr;
        void* user = nullptr;
        if (int r = record.fileOpen(nameOrData, &fileSize, &handle, &user))
            return r;
        auto close = [&] {
            if (record.fileClose != nullptr)
                record.fileClose(handle, user);
        };
        // Null when no streaming was asked for or there is no stream decoder for the type. The
        // sound is then read and decoded whole.
        std::unique_ptr<AudioKitStreamDecoder> decoder = streamed ? CreateAudioKitStreamDecoder(record.suggestedType) : nullptr;
        if (decoder)
        {
            // The header must be there to know the stream's shape.
            unsigned bytesRead = 0;
            unsigned char chunk[4096];
            // Feeds the decoder until it knows the channel count. What it has taken in stays
            // inside it, and the count of bytes goes along to the stream, so the stream thread
            // carries on where this loop stops.
            while (decoder->channels == 0)
            {
                unsigned got = 0;
                const int r = record.fileRead(handle, chunk, sizeof(chunk), &got, user);
                got = std::min<unsigned>(got, sizeof(chunk));
                bytesRead += got;
                // Fed before the read's result is looked at, since a read that reports an end or a
                // delay may still have brought the bytes that complete the header.
                if (decoder->Feed(chunk, got) != kAudioKitOK)
                {
                    close();
                    return kAudioKitFormat;
                }
                if (got == 0 || (r != kAudioKitOK && decoder->channels == 0))
                {
                    close();
                    // The data ran out before the header was complete. An end, a delay or an empty
                    // read all mean that the caller may try again once more has arrived; a real
                    // error is passed on unchanged.
                    return r == kAudioKitNotReady || r == kAudioKitFileEOF || r == kAudioKitOK ? kAudioKitNotReady : r;
                }
            }
            pcm.frequency = decoder->frequency;
            pcm.channels = decoder->channels;
            pcm.format = decoder->format;
            type = record.suggestedType == kAudioKitTypeMPEGStream ? kAudioKitTypeMPEG : record.suggestedType;
            // The stream takes over the open handle here. From now on it is closed through the
            // stream: below if the sound cannot be made, otherwise in ReleaseSound or Close.
            stream = std::make_unique<StreamState>();
            stream->fileClose = record.fileClose;
            stream->fileRead = record.fileRead;
            stream->fileHandle = handle;
            stream->fileUser = user;
            stream->fileSize = fileSize;
            stream->bytesRead = bytesRead;
            stream->decoder = std::move(decoder);
        }
        else
        {
            std::vector<unsigned char> bytes;
            // The handle is closed straight after reading, before decoding, so no later return has
            // to remember it.
            const bool any = ReadAllThroughCallbacks(record, handle, user, fileSize, bytes);
            close();
            if (!any)
                return kAudioKitNotReady;
            if (int r = DecodeEncoded(bytes.data(), bytes.size(), record.suggestedType, pcm, type))
                return r;
        }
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
            // An offset and a length pick a sound out of a larger file. A length of 0 reads from
            // the offset to the end.
            if (!ReadFileRange(path, record.fileOffset, record.length, fileBytes))
                return kAudioKitFileNotFound;
            bytes = fileBytes.data();
            size = fileBytes.size();
        }
        if (int r = DecodeEncoded(bytes, size, record.suggestedType, pcm, type))
            return r;
    }
    AudioKitSound* made = nullptr;
    // A stream passes with an empty sample list. On failure the sound does not exist, so the file
    // handle the stream owns has to be closed here.
    if (int r = CreateSoundFromPCM(pcm, mode, &made))
    {
        if (stream && stream->fileClose != nullptr)
            stream->fileClose(stream->fileHandle, stream->fileUser);
        return r;
    }
    {
        // The sound is in the list already and the stream thread may be running for others. Under
        // the lock it sees this sound either without a stream or with a finished one.
        std::lock_guard<std::recursive_mutex> guard(m->lock);
        made->type = type;
        made->format = pcm.format;
        made->missingBytes = pcm.missingBytes;
        made->userData = record.userData;
        if (stream)
        {
            // A ring of the stream buffer's size (at least two mixer blocks).
            const size_t bytesPerFrame = sizeof(float) * size_t(pcm.channels);
            // With a buffer of 16384 bytes, stereo has 8 bytes per frame and gets 2048 frames,
            // mono 4096. The lower bound of two blocks lets one be played while the next is
            // produced.
            stream->ringFrames = std::max(size_t(m->streamBufferSize) / bytesPerFrame, size_t(m->dspLength) * 2);
            stream->ring.assign(stream->ringFrames * size_t(pcm.channels), 0.0f);
            made->lengthFrames = streamFrames;
            made->stream = std::move(stream);
        }
    }
    // Started after the stream is attached, and outside the lock.
    if (made->stream)
        m->StartStreamThread(*this);
    else if ((mode & kAudioKitModeOpenUser) && record.pcmReadCallback != nullptr)
    {
        void* first = nullptr;
        void* second = nullptr;
        unsigned firstLength = 0, secondLength = 0;
        // A lock over the whole length from offset 0 comes as one piece, so the second pointer
        // stays null and the callback is called once. Unlocking turns the stored format it wrote
        // back into floats.
        if (LockSound(made, 0, record.length, &first, &firstLength, &second, &secondLength) == kAudioKitOK)
        {
            // Held around the reader call so that it cannot overlap one on the stream thread.
            // Taking it before UnlockSound takes the system lock keeps the order of the two locks.
            std::lock_guard<std::recursive_mutex> readers(m->streamLock);
            record.pcmReadCallback(made, first, firstLength);
            UnlockSound(made, first, second, firstLength, secondLength);
        }
    }
    *out = made;
    return kAudioKitOK;
}

bool AudioKitSystem::Impl::Produce(AudioKitSystem& system, AudioKitSound& sound, StreamState& st, size_t frames)
{
    const size_t width = size_t(sound.channels);
    std::vector<float> made;
    bool more = true;
    if (st.pcmRead != nullptr)
    {
        // The reader's requests stop at the sound's length; a looping stream starts again at 0.
        bool loop;
        {
            // The loop flag is changed by the mixer and by SetLoop, so it is read under the system
            // lock. The lock is let go before the reader is called.
            std::lock_guard<std::recursive_mutex> guard(lock);
            loop = st.loop || (sound.mode & kAudioKitModeLoopNormal) != 0;
        }
        const size_t bytesPerSample = size_t(sound.BytesPerSample());
        size_t left = frames;
        while (left > 0)
        {
            // A pass has reached the sound's length. A looping stream starts over within the same
            // request, so a length of 1000 frames at 900 with 300 wanted is read as 100 and then
            // 200, without a gap.
            if (st.producedInPass >= sound.lengthFrames)
            {
                if (!loop)
                {
                    more = false;
                    break;
                }
                st.producedInPass = 0;
                if (st.pcmSetPosition != nullptr)
                    st.pcmSetPosition(&sound, 0, 0, kAudioKitTimePCM);
            }
            const size_t n = std::min(left, sound.lengthFrames - st.producedInPass);
            // Filled with zeros first, so a reader that writes less than it was asked for leaves
            // zeros behind.
            std::vector<unsigned char> bytes(n * width * bytesPerSample, 0);
            st.pcmRead(&sound, bytes.data(), unsigned(bytes.size()));
            for (size_t i = 0; i < n * width; ++i)
                made.push_back(StoredToFloat(&bytes[i * bytesPerSample], sound.format));
            st.producedInPass += n;
            left -= n;
        }
        (void)system;
    }
    else if (st.fileRead != nullptr)
    {
        unsigned char chunk[4096];
        std::vector<float> decoded(frames * width);
        // What the decoder already holds first, then as many reads as the request needs.
        size_t have = st.decoder->Take(decoded.data(), frames);
        while (have < frames)
        {
            // All bytes have been fed and the decoder has given what it had. This is the regular
            // end of a file stream.
            if (st.bytesRead >= st.fileSize)
            {
                more = false;
                break;
            }
            unsigned got = 0;
            const int r = st.fileRead(st.fileHandle, chunk, unsigned(std::min<size_t>(sizeof(chunk), st.fileSize - st.bytesRead)), &got, st.fileUser);
            got = std::min<unsigned>(got, sizeof(chunk));
            st.bytesRead += got;
            if (st.decoder->Feed(chunk, got) != kAudioKitOK)
            {
                more = false;
                break;
            }
            // Written behind the frames already there. Take gives what is ready, which may be
            // nothing while the decoder is still waiting for the rest of a packet.
            have += st.decoder->Take(decoded.data() + have * width, frames - have);
            // Not ready, or all there is for now: ask again on a later pass.
            if (got == 0 || r == kAudioKitNotReady || r == kAudioKitFileEOF)
                break;
            if (r != kAudioKitOK)
            {
                more = false;
                break;
            }
        }
        // Cut to the frames actually decoded. Short of the request is normal when data arrives
        // slowly, and the next pass carries on.
        made.assign(decoded.begin(), decoded.begin() + std::ptrdiff_t(have * width));
    }
    std::lock_guard<std::recursive_mutex> guard(lock);
    // A seek asked for while the producer ran without the lock makes these frames stale. The end
    // is not recorded either, since the seek will lead somewhere else.
    if (st.seekPending)
        return true; // produced for the old position: dropped
    const size_t count = made.size() / width;
    // The write place is worked out here and not before producing, because the mixer has moved
    // readAt on meanwhile. That only makes more room, so the frames asked for still fit.
    for (size_t f = 0; f < count && st.filled < st.ringFrames; ++f)
    {
        const size_t at = (st.readAt + st.filled) % st.ringFrames;
        std::copy_n(&made[f * width], width, &st.ring[at * width]);
        ++st.filled;
    }
    // Set together with the last frames under one lock. The mixer plays what is in the ring first
    // and ends the channel once it is empty.
    if (!more)
        st.ended = true;
    return more;
}

void AudioKitSystem::Impl::StreamLoop(AudioKitSystem& system)
{
    for (;;)
    {
        {
            std::unique_lock<std::mutex> wait(streamWaitLock);
            // Looks at the streams every 2 ms. Waiting on the condition and not sleeping lets
            // StopStreamThread end the pause at once.
            if (streamWake.wait_for(wait, std::chrono::milliseconds(2), [this] { return !streamRunning; }))
                return;
        }
        std::lock_guard<std::recursive_mutex> producing(streamLock);
        // What one stream needs, copied under the system lock so that the producers can run after
        // it is released and the mixer is not held up by decoding or a reader callback.
        struct Work
        {
            AudioKitSound* sound;
            size_t frames;
            bool seek;
            unsigned seekFrame;
        };
        std::vector<Work> work;
        {
            std::lock_guard<std::recursive_mutex> guard(lock);
            for (auto& sound : sounds)
            {
                StreamState* st = sound->stream.get();
                // An ended stream has nothing more to give, unless a seek has moved it back.
                if (st == nullptr || (st->ended && !st->seekPending))
                    continue;
                const size_t space = st->ringFrames - st->filled;
                // Refilled when at least half of the ring is free, by one mixer block at a time.
                // In a ring of 4096 frames with 1900 filled there are 2196 free, above 2048, so a
                // block is made.
                if (st->seekPending || space >= st->ringFrames / 2)
                    work.push_back({sound.get(), std::min(space, size_t(std::max(1, dspLength))), st->seekPending, st->seekFrame});
            }
        }
        // Sounds are released only with streamLock held, so these stay alive while produced.
        for (Work& w : work)
        {
            StreamState& st = *w.sound->stream;
            if (w.seek)
            {
                // The reader is moved first and without the system lock, as it is the caller's
                // code. The bookkeeping follows under the lock, so the mixer sees the new position
                // in one piece.
                if (st.pcmSetPosition != nullptr)
                    st.pcmSetPosition(w.sound, 0, w.seekFrame, kAudioKitTimePCM);
                std::lock_guard<std::recursive_mutex> guard(lock);
                st.producedInPass = w.seekFrame;
                st.seekPending = false;
                // Whatever was in the ring belongs to the old position. It was emptied when the
                // seek was asked for and is emptied again here.
                st.readAt = st.filled = 0;
                st.fraction = 0.0;
                st.played = double(w.seekFrame);
                st.ended = false;
                // A seek leaves the ring empty, so half of it is refilled at once instead of a
                // single block, to shorten the silence.
                w.frames = st.ringFrames / 2;
            }
            Produce(system, *w.sound, st, w.frames);
        }
    }
}

// Called for each new stream, but starts the thread for the first one alone. It then serves every
// stream of the system until Close.
void AudioKitSystem::Impl::StartStreamThread(AudioKitSystem& system)
{
    std::lock_guard<std::mutex> wait(streamWaitLock);
    if (streamRunning)
        return;
    streamRunning = true;
    streamThread = std::thread([this, &system] { StreamLoop(system); });
}

void AudioKitSystem::Impl::StopStreamThread()
{
    std::thread thread;
    {
        std::lock_guard<std::mutex> wait(streamWaitLock);
        streamRunning = false;
        // The thread is taken out under the lock and joined outside it, because the loop needs
        // this same lock to wake up and see the flag. With no thread running the moved object is
        // not joinable and nothing is waited for.
        thread = std::move(streamThread);
    }
    streamWake.notify_all();
    if (thread.joinable())
        thread.join();
}

int AudioKitSystem::GetSoundInfo(const AudioKitSound* sound, AudioKitSoundInfo* info) const
{
    if (sound == nullptr || info == nullptr)
        return kAudioKitInvalidHandle;
    std::lock_guard<std::recursive_mutex> guard(m->lock);
    info->type = sound->type;
    info->format = sound->format;
    info->channels = sound->channels;
    info->bits = sound->BytesPerSample() * 8;
    info->frequency = sound->frequency;
    info->mode = sound->mode;
    info->frames = sound->frames();
    info->missingBytes = sound->missingBytes;
    return kAudioKitOK;
}

int AudioKitSystem::GetSoundLength(const AudioKitSound* sound, unsigned* length, int unit) const
{
    if (sound == nullptr || length == nullptr)
        return kAudioKitInvalidHandle;
    std::lock_guard<std::recursive_mutex> guard(m->lock);
    // As a double, so that the product with 1000 does not overflow for long sounds. 66150 frames
    // at 44100 Hz give 1500 ms.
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
    std::lock_guard<std::recursive_mutex> guard(m->lock);
    // Only the loop and 2D/3D bits change after creation.
    const uint32_t changeable = kAudioKitModeLoopOff | kAudioKitModeLoopNormal | kAudioKitMode2D | kAudioKitMode3D;
    // Each of the two pairs is replaced as a unit when the new mode names one of its bits, and
    // kept otherwise. Passing the 3D bit alone switches a 2D looping sound to 3D and leaves it
    // looping. Channels already playing have their own copies and do not change.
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

// Gives the caller a copy of part of the samples in the stored format. The range may run past the
// end and goes on at the start, in which case it comes in two pieces. The pieces stay valid until
// UnlockSound, which writes them back, and one lock at a time is allowed.
int AudioKitSystem::LockSound(AudioKitSound* sound, unsigned offset, unsigned length, void** first, unsigned* firstLength, void** second,
                              unsigned* secondLength)
{
    if (sound == nullptr)
        return kAudioKitInvalidHandle;
    if (first == nullptr || firstLength == nullptr || second == nullptr || secondLength == nullptr)
        return kAudioKitInvalidParameter;
    std::lock_guard<std::recursive_mutex> guard(m->lock);
    const size_t bytesPerSample = size_t(sound->BytesPerSample());
    const size_t total = sound->samples.size() * bytesPerSample;
    // A sound without samples, such as a stream, has a total of 0 and fails at offset >= total,
    // which also keeps the modulo below from dividing by zero. Offset and length must fall on
    // whole samples.
    if (sound->locked || offset >= total || length > total || offset % bytesPerSample != 0 || length % bytesPerSample != 0)
        return kAudioKitInvalidParameter;
    // With 100 bytes in all, offset 80 and length 50, the first piece has 20 bytes and the second
    // 30, taken from the start of the sound. Both lie one after the other in lockBytes.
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
    std::lock_guard<std::recursive_mutex> guard(m->lock);
    // The first pointer and the sum of the lengths must be those LockSound gave out. That is
    // enough to identify the lock, since the second piece follows the first in the same buffer.
    if (!sound->locked || first != sound->lockBytes.data() || size_t(firstLength) + secondLength != sound->lockBytes.size())
        return kAudioKitInvalidParameter;
    (void)second;
    const size_t bytesPerSample = size_t(sound->BytesPerSample());
    const size_t count = sound->lockBytes.size() / bytesPerSample;
    // Writes the whole range back, changed or not, through the same wrapped index LockSound read
    // with. The mixer is kept out by the lock, so it does not meet a half-written range.
    for (size_t i = 0; i < count; ++i)
    {
        const float v = StoredToFloat(&sound->lockBytes[i * bytesPerSample], sound->format);
        sound->samples[(sound->lockOffset + i) % sound->samples.size()] = v;
        // A caller may store NaN through the float format. From then on MixChannel checks each
        // sample of this sound.
        sound->nonFinite |= !std::isfinite(v);
    }
    sound->locked = false;
    sound->lockBytes.clear();
    return kAudioKitOK;
}

int AudioKitSystem::GetSoundMemoryUsed(const AudioKitSound* sound, size_t* bytes) const
{
    if (sound == nullptr || bytes == nullptr)
        return kAudioKitInvalidHandle;
    std::lock_guard<std::recursive_mutex> guard(m->lock);
    *bytes = sizeof(AudioKitSound) + sound->samples.capacity() * sizeof(float);
    return kAudioKitOK;
}

int AudioKitSystem::GetSoundMode(const AudioKitSound* sound, uint32_t* mode) const
{
    if (sound == nullptr || mode == nullptr)
        return kAudioKitInvalidHandle;
    std::lock_guard<std::recursive_mutex> guard(m->lock);
    *mode = sound->mode;
    return kAudioKitOK;
}

int AudioKitSystem::SetSoundUserData(AudioKitSound* sound, void* data)
{
    if (sound == nullptr)
        return kAudioKitInvalidHandle;
    std::lock_guard<std::recursive_mutex> guard(m->lock);
    sound->userData = data;
    return kAudioKitOK;
}

int AudioKitSystem::GetSoundUserData(const AudioKitSound* sound, void** data) const
{
    if (sound == nullptr || data == nullptr)
        return kAudioKitInvalidHandle;
    std::lock_guard<std::recursive_mutex> guard(m->lock);
    *data = sound->userData;
    return kAudioKitOK;
}

int AudioKitSystem::ReadSoundFrames(AudioKitSound* sound, size_t offset, size_t count, float* out) const
{
    if (sound == nullptr)
        return kAudioKitInvalidHandle;
    std::lock_guard<std::recursive_mutex> guard(m->lock);
    const size_t frames = sound->frames();
    // Tested in this order so that frames - offset cannot wrap. A count of 0 is allowed without a
    // buffer, also at the very end.
    if (offset > frames || count > frames - offset || (count > 0 && out == nullptr))
        return kAudioKitInvalidParameter;
    std::copy_n(sound->samples.data() + offset * size_t(sound->channels), count * size_t(sound->channels), out);
    return kAudioKitOK;
}

int AudioKitSystem::WriteSoundFrames(AudioKitSound* sound, size_t offset, size_t count, const float* in)
{
    if (sound == nullptr)
        return kAudioKitInvalidHandle;
    std::lock_guard<std::recursive_mutex> guard(m->lock);
    const size_t frames = sound->frames();
    if (offset > frames || count > frames - offset || (count > 0 && in == nullptr))
        return kAudioKitInvalidParameter;
    std::copy_n(in, count * size_t(sound->channels), sound->samples.data() + offset * size_t(sound->channels));
    return kAudioKitOK;
}

// A new group hangs directly under the master and is heard at once; AddGroup moves it elsewhere.
// The system owns it until ReleaseGroup or Close.
int AudioKitSystem::CreateChannelGroup(const std::string& name, AudioKitGroup** out)
{
    if (out == nullptr)
        return kAudioKitInvalidParameter;
    *out = nullptr;
    std::lock_guard<std::recursive_mutex> guard(m->lock);
    if (!m->initialized)
        return kAudioKitUninitialized;
    if (int r = m->Injected("CreateChannelGroup"))
        return r;
    auto group = std::make_unique<AudioKitGroup>();
    group->name = name;
    group->parent = &m->master;
    *out = group.get();
    m->groups.push_back(std::move(group));
    m->orderDirty = true;
    return kAudioKitOK;
}

AudioKitGroup* AudioKitSystem::GetMasterChannelGroup()
{
    return &m->master;
}

// Moves a group, with everything below it, under another parent. The master cannot be moved, as it
// is the root that every path has to end in.
int AudioKitSystem::AddGroup(AudioKitGroup* parent, AudioKitGroup* child)
{
    if (parent == nullptr || child == nullptr || child == &m->master)
        return kAudioKitInvalidParameter;
    std::lock_guard<std::recursive_mutex> guard(m->lock);
    if (int r = m->Injected("AddGroup"))
        return r;
    // Walks from the new parent up to the root. Meeting the child on the way means that the parent
    // lies inside it, or is the child itself.
    for (AudioKitGroup* g = parent; g != nullptr; g = g->parent)
        if (g == child)
            return kAudioKitInvalidParameter; // would make a cycle
    child->parent = parent;
    m->orderDirty = true;
    return kAudioKitOK;
}

int AudioKitSystem::SetGroupVolume(AudioKitGroup* group, float volume)
{
    if (group == nullptr)
        return kAudioKitInvalidHandle;
    if (!std::isfinite(volume))
        return kAudioKitInvalidParameter;
    std::lock_guard<std::recursive_mutex> guard(m->lock);
    // Just stored. If the group is sounding, the mixer notices the difference in its next block
    // and glides there over the fade length.
    group->volume = volume;
    return kAudioKitOK;
}

int AudioKitSystem::GetGroupVolume(const AudioKitGroup* group, float* volume) const
{
    if (group == nullptr || volume == nullptr)
        return kAudioKitInvalidHandle;
    std::lock_guard<std::recursive_mutex> guard(m->lock);
    *volume = group->volume;
    return kAudioKitOK;
}

// Removes a group without cutting what plays in it: its children, its channels and its fading
// voices go to its parent. Its units are only unlinked, since they belong to the caller until
// ReleaseDSP.
int AudioKitSystem::ReleaseGroup(AudioKitGroup* group)
{
    std::lock_guard<std::recursive_mutex> guard(m->lock);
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
    // Its voices still fading go on in the parent, through this group's effects (run over them
    // now, as the mixer would have run them) and its volume. A script's unit in the chain is not
    // called from here: those voices end at once, as they would be heard unfiltered.
    const bool scripted = std::any_of(group->chain.begin(), group->chain.end(), [](const AudioKitDSP* d) { return !d->bypass && !d->effect; });
    if (group->parent != nullptr && !group->tail.empty() && !scripted)
    {
        const size_t frames = group->tail.size() / size_t(m->outputChannels);
        // The test above leaves built-in effects as the only active units here, so the effect
        // pointer can be used without checking.
        for (AudioKitDSP* d : group->chain)
            if (!d->bypass)
                d->effect->Process(group->tail.data(), frames, m->outputChannels, m->sampleRate);
        std::vector<float>& to = group->parent->tail;
        if (to.size() < group->tail.size())
            to.resize(group->tail.size(), 0.0f);
        // The group's own volume would have been applied on the way to the parent, so it is
        // applied now. The parent applies its own later.
        for (size_t i = 0; i < group->tail.size(); ++i)
            to[i] += Impl::Audible(group->tail[i] * group->volume);
    }
    for (AudioKitDSP* d : group->chain)
        d->group = nullptr;
    // Destroys the group, so nothing may refer to it any more. order still does until it is
    // rebuilt, which the next line makes happen before it is used.
    m->groups.erase(it);
    m->orderDirty = true;
    return kAudioKitOK;
}

// Starts a sound on a free channel, or on one taken from a voice that matters no more than the new
// one. The channel begins at full volume on the master group, with its loop and 3D settings copied
// from the sound's mode. Starting it paused lets a caller set it up before the first frame is
// heard.
int AudioKitSystem::PlaySound(AudioKitSound* sound, bool paused, AudioKitChannelHandle* out, int priority)
{
    if (out == nullptr)
        return kAudioKitInvalidParameter;
    *out = {};
    if (sound == nullptr)
        return kAudioKitInvalidHandle;
    std::lock_guard<std::recursive_mutex> guard(m->lock);
    if (!m->initialized)
        return kAudioKitUninitialized;
    if (int r = m->Injected("PlaySound"))
        return r;
    priority = std::clamp(priority, 0, 256);
    int chosen = m->FreeChannel();
    if (chosen < 0)
    {
        int worst = -1;
        // Looks for the largest priority number that is not below the new one. Against a new 128,
        // channels at 100, 128 and 200 give the one at 200; if all are below 128 the call fails.
        // Of equal ones the first is taken.
        for (size_t i = 0; i < m->channels.size(); ++i)
            if (m->channels[i].priority >= priority && (worst < 0 || m->channels[i].priority > m->channels[size_t(worst)].priority))
                worst = int(i);
        if (worst < 0)
            return kAudioKitChannelAlloc;
        // The voice that gives way fades out through the tail, so taking its channel does not
        // click.
        m->FadeOut(m->channels[size_t(worst)]);
        Impl::End(m->channels[size_t(worst)]);
        chosen = worst;
    }
    Channel& c = m->Claim(chosen, priority, paused, out);
    c.sound = sound;
    c.loop = (sound->mode & kAudioKitModeLoopNormal) != 0;
    c.is3D = (sound->mode & kAudioKitMode3D) != 0;
    if (StreamState* st = sound->stream.get())
    {
        // One channel plays a stream: another one playing it ends, and a used stream starts over.
        for (size_t i = 0; i < m->channels.size(); ++i)
            if (i != size_t(chosen) && m->channels[i].active && m->channels[i].sound == sound)
                Impl::End(m->channels[i]);
        if (st->played > 0.0 || st->ended)
        {
            // The ring is emptied now, so no frame of the last run is heard, and the stream thread
            // moves the producer back to 0. A fresh stream skips this and keeps what was already
            // produced for it.
            st->seekPending = true;
            st->seekFrame = 0;
            st->readAt = st->filled = 0;
            st->played = 0.0;
        }
        st->loop = c.loop;
    }
    return kAudioKitOK;
}

// Opens the body of a setter: takes the lock for the rest of the function and leaves the live
// channel in c, or returns for a stale handle. The names guard and c come from here. The getters
// do the same by hand, with a const channel and optional results.
#define KIT_CHANNEL(handle)                       \
    std::lock_guard<std::recursive_mutex> guard(m->lock);   \
    Channel* c = m->Find(handle);                 \
    if (c == nullptr)                             \
        return kAudioKitInvalidHandle;

// A stale handle is reported in two ways, false in playing and an error as the result. A paused
// channel counts as playing, since its handle is still live.
int AudioKitSystem::IsPlaying(AudioKitChannelHandle channel, bool* playing) const
{
    std::lock_guard<std::recursive_mutex> guard(m->lock);
    const Channel* c = m->Find(channel);
    if (playing)
        *playing = c != nullptr;
    return c ? kAudioKitOK : kAudioKitInvalidHandle;
}

int AudioKitSystem::Stop(AudioKitChannelHandle channel)
{
    KIT_CHANNEL(channel)
    m->FadeOut(*c);
    // Comes after FadeOut, which needs the sound still attached. The handle is stale from here on,
    // while the tail goes on for a few milliseconds.
    Impl::End(*c);
    return kAudioKitOK;
}

int AudioKitSystem::SetPaused(AudioKitChannelHandle channel, bool paused)
{
    KIT_CHANNEL(channel)
    // A voice paused mid-wave fades out, and one resumed comes back over the fade length; a
    // channel that starts from a pause (none of it heard yet) starts as its sound does.
    if (paused && !c->paused)
        m->FadeOut(*c);
    else if (!paused && c->paused && c->heard)
        c->fadeIn = m->FadeFrames();
    // Set after the fades above, which compare the old state with the new. Setting the same state
    // twice therefore does nothing.
    c->paused = paused;
    return kAudioKitOK;
}

int AudioKitSystem::GetPaused(AudioKitChannelHandle channel, bool* paused) const
{
    std::lock_guard<std::recursive_mutex> guard(m->lock);
    const Channel* c = m->Find(channel);
    if (c == nullptr)
        return kAudioKitInvalidHandle;
    if (paused)
        *paused = c->paused;
    return kAudioKitOK;
}

int AudioKitSystem::SetVolume(AudioKitChannelHandle channel, float volume)
{
    // Here and in the setters below, non-finite values are refused before they can reach the mix,
    // where they would spoil a position or a gain for good.
    if (!std::isfinite(volume))
        return kAudioKitInvalidParameter;
    KIT_CHANNEL(channel)
    c->volume = volume;
    return kAudioKitOK;
}

int AudioKitSystem::GetVolume(AudioKitChannelHandle channel, float* volume) const
{
    std::lock_guard<std::recursive_mutex> guard(m->lock);
    const Channel* c = m->Find(channel);
    if (c == nullptr)
        return kAudioKitInvalidHandle;
    if (volume)
        *volume = c->volume;
    return kAudioKitOK;
}

// A pitch of 0 holds the position and a negative one plays a sound in memory backwards. A stream
// takes the size of the pitch and ignores the sign.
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

int AudioKitSystem::Set3DPanLevel(AudioKitChannelHandle channel, float level)
{
    if (!std::isfinite(level))
        return kAudioKitInvalidParameter;
    KIT_CHANNEL(channel)
    c->panLevel3D = std::clamp(level, 0.0f, 1.0f);
    return kAudioKitOK;
}

int AudioKitSystem::Set3DSpread(AudioKitChannelHandle channel, float degrees)
{
    if (!std::isfinite(degrees))
        return kAudioKitInvalidParameter;
    KIT_CHANNEL(channel)
    c->spread3D = std::clamp(degrees, 0.0f, 360.0f);
    return kAudioKitOK;
}

int AudioKitSystem::SetLoop(AudioKitChannelHandle channel, bool loop)
{
    KIT_CHANNEL(channel)
    c->loop = loop;
    // Passed on to the stream at once and not at the channel's next block, so a producer about to
    // reach the end already knows whether to go on.
    if (c->sound != nullptr && c->sound->stream)
        c->sound->stream->loop = loop;
    return kAudioKitOK;
}

// Null means the master group, so a channel always has a group to be mixed into.
int AudioKitSystem::SetChannelGroup(AudioKitChannelHandle channel, AudioKitGroup* group)
{
    KIT_CHANNEL(channel)
    c->group = group != nullptr ? group : &m->master;
    return kAudioKitOK;
}

int AudioKitSystem::GetChannelGroup(AudioKitChannelHandle channel, AudioKitGroup** group) const
{
    std::lock_guard<std::recursive_mutex> guard(m->lock);
    const Channel* c = m->Find(channel);
    if (c == nullptr)
        return kAudioKitInvalidHandle;
    if (group)
        *group = c->group;
    return kAudioKitOK;
}

int AudioKitSystem::GetCurrentSound(AudioKitChannelHandle channel, AudioKitSound** sound) const
{
    std::lock_guard<std::recursive_mutex> guard(m->lock);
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

// Moves a playing channel to a frame. A sound in memory is moved on the spot. A stream read by a
// PCM callback gets a request that the stream thread carries out. A file stream cannot go back and
// accepts frame 0 alone, without moving. A unit has no position, and the call has no effect on it.
int AudioKitSystem::SetPosition(AudioKitChannelHandle channel, size_t frame)
{
    KIT_CHANNEL(channel)
    if (c->dsp != nullptr)
        return kAudioKitOK;
    if (StreamState* st = c->sound->stream.get())
    {
        // The stream thread moves the reader there and refills the ring.
        if (c->sound->lengthFrames != 0 && frame >= c->sound->lengthFrames)
            return kAudioKitInvalidParameter;
        if (st->pcmRead == nullptr)
            return frame == 0 ? kAudioKitOK : kAudioKitFileCouldNotSeek;
        st->seekPending = true;
        st->seekFrame = unsigned(frame);
        // The old frames go at once, so the channel is silent until the stream thread has moved
        // the reader and refilled the ring.
        st->readAt = st->filled = 0;
        st->played = double(frame);
        return kAudioKitOK;
    }
    if (frame >= c->sound->frames())
        return kAudioKitInvalidParameter;
    c->position = double(frame);
    return kAudioKitOK;
}

int AudioKitSystem::GetPosition(AudioKitChannelHandle channel, double* frame) const
{
    std::lock_guard<std::recursive_mutex> guard(m->lock);
    const Channel* c = m->Find(channel);
    if (c == nullptr)
        return kAudioKitInvalidHandle;
    if (frame)
    {
        // A looping stream counts on through its passes, so its position is taken modulo the
        // length: 2500 frames played of a sound of 1000 read as 500. With an unknown length the
        // plain count is returned.
        const StreamState* st = c->sound != nullptr ? c->sound->stream.get() : nullptr;
        *frame = st == nullptr ? c->position
                 : c->sound->lengthFrames != 0 ? std::fmod(st->played, double(c->sound->lengthFrames))
                                               : st->played;
    }
    return kAudioKitOK;
}

// Schedules a channel in output frames of the system clock, to be compared with GetDSPClock. Set
// while the channel is paused, it gives an exact start, because the mixer works out the offset
// within the block.
int AudioKitSystem::SetDelay(AudioKitChannelHandle channel, uint64_t startClock, uint64_t endClock)
{
    KIT_CHANNEL(channel)
    c->startClock = startClock;
    c->endClock = endClock;
    return kAudioKitOK;
}

int AudioKitSystem::GetDelay(AudioKitChannelHandle channel, uint64_t* startClock, uint64_t* endClock) const
{
    std::lock_guard<std::recursive_mutex> guard(m->lock);
    const Channel* c = m->Find(channel);
    if (c == nullptr)
        return kAudioKitInvalidHandle;
    if (startClock)
        *startClock = c->startClock;
    if (endClock)
        *endClock = c->endClock;
    return kAudioKitOK;
}

// Either pointer may be null to leave that part as it is. The pan follows the position from the
// next block on, the distance gain only after the next Update.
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
    std::lock_guard<std::recursive_mutex> guard(m->lock);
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
    std::lock_guard<std::recursive_mutex> guard(m->lock);
    m->listenerPosition = position;
    m->listenerVelocity = velocity;
    m->listenerForward = forward;
    m->listenerUp = up;
    return kAudioKitOK;
}

int AudioKitSystem::Get3DListenerAttributes(AudioKitVector* position, AudioKitVector* velocity, AudioKitVector* forward, AudioKitVector* up) const
{
    std::lock_guard<std::recursive_mutex> guard(m->lock);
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
    // The distance factor is divided by in Update, so it has to be above zero.
    if (!std::isfinite(dopplerScale) || !std::isfinite(distanceFactor) || !std::isfinite(rolloffScale) || distanceFactor <= 0.0f)
        return kAudioKitInvalidParameter;
    std::lock_guard<std::recursive_mutex> guard(m->lock);
    m->dopplerScale = dopplerScale;
    m->distanceFactor = distanceFactor;
    m->rolloffScale = rolloffScale;
    return kAudioKitOK;
}

int AudioKitSystem::Set3DRolloffCallback(AudioKitRolloffCallback callback, void* userData)
{
    std::lock_guard<std::recursive_mutex> guard(m->lock);
    if (int r = m->Injected("Set3DRolloffCallback"))
        return r;
    m->rolloff = callback;
    m->rolloffUser = userData;
    return kAudioKitOK;
}

// Works out the distance gain of each active 3D channel and is meant to be called regularly. It
// gathers the distances under the lock, asks the rolloff callback without it, and stores the gains
// under the lock again. Without a callback each gain is 1.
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
        std::lock_guard<std::recursive_mutex> guard(m->lock);
        if (!m->initialized)
            return kAudioKitUninitialized;
        callback = m->rolloff;
        user = m->rolloffUser;
        for (size_t i = 0; i < m->channels.size(); ++i)
        {
            const Channel& c = m->channels[i];
            // Channels are noted by handle and not by pointer, because they may end or be taken
            // over while the lock is free.
            if (c.active && c.is3D)
                requests.push_back({{uint32_t(i), c.generation}, Distance(c.position3D, m->listenerPosition) / m->distanceFactor, 1.0f});
        }
    }
    // The callback may call back into the kit (to find a channel's owner), so it runs unlocked.
    if (callback != nullptr)
        for (Request& r : requests)
        {
            const float g = callback(r.handle, r.distance, user);
            // A callback result is brought into 0 to 1, and a NaN becomes silence.
            r.gain = std::isfinite(g) ? std::clamp(g, 0.0f, 1.0f) : 0.0f;
        }
    std::lock_guard<std::recursive_mutex> guard(m->lock);
    // Find checks the generation, so a gain worked out for a voice that has ended meanwhile is
    // dropped and does not land on its successor.
    for (const Request& r : requests)
        if (Channel* c = m->Find(r.handle))
            c->rolloffGain = r.gain;
    return kAudioKitOK;
}

uint64_t AudioKitSystem::GetDSPClock() const
{
    std::lock_guard<std::recursive_mutex> guard(m->lock);
    return m->clock;
}

// Mixes frames and writes them to an output that does not ask for them itself. For a pulling
// output it is refused, because the device's thread already advances the clock through Render.
int AudioKitSystem::Step(size_t frameCount)
{
    std::lock_guard<std::recursive_mutex> guard(m->lock);
    if (!m->initialized)
        return kAudioKitUninitialized;
    if (m->output->PullsMix())
        return kAudioKitBadCommand;
    m->Mix(nullptr, frameCount);
    return kAudioKitOK;
}

// The entry for a device that pulls its sound, or for a caller who wants the mix in memory. out
// must hold frameCount times the channel count floats. While not initialised it is filled with
// silence, so a device never plays what happened to be in its buffer.
int AudioKitSystem::Render(float* out, size_t frameCount)
{
    if (out == nullptr)
        return kAudioKitInvalidParameter;
    std::lock_guard<std::recursive_mutex> guard(m->lock);
    if (!m->initialized)
    {
        std::fill_n(out, frameCount * size_t(m->outputChannels), 0.0f);
        return kAudioKitUninitialized;
    }
    m->Mix(out, frameCount);
    return kAudioKitOK;
}

// Runs Step in real time for outputs that do not pull. The second call finds the thread running
// and does nothing. The system lock is released before threadLock is taken, so the two are not
// held together here.
int AudioKitSystem::StartMixerThread()
{
    {
        std::lock_guard<std::recursive_mutex> guard(m->lock);
        if (!m->initialized)
            return kAudioKitUninitialized;
        if (m->output->PullsMix())
            return kAudioKitBadCommand;
    }
    std::lock_guard<std::mutex> threadGuard(m->threadLock);
    if (m->threadRunning)
        return kAudioKitOK;
    // Set before the thread starts, since its loop ends when it reads false. The thread cannot
    // read it early: threadLock is held until this function returns.
    m->threadRunning = true;
    // Out of memory or of threads (a tight address space limit), the thread is refused, not the
    // process ended.
    try
    {
        m->mixerThread = std::thread([this] {
        const size_t block = size_t(std::max(1, m->dspLength));
        // 1024 frames at 48000 Hz last about 21.3 ms.
        const auto period = std::chrono::duration<double>(double(block) / double(m->sampleRate));
        auto due = std::chrono::steady_clock::now();
        std::unique_lock<std::mutex> wait(m->threadLock);
        while (m->threadRunning)
        {
            // Adds up from the start time instead of waiting a period after each block, so the
            // time spent mixing does not build up as drift. A late thread finds its due time
            // already past and catches up at once.
            due += std::chrono::duration_cast<std::chrono::steady_clock::duration>(period);
            if (m->threadWake.wait_until(wait, due, [this] { return !m->threadRunning; }))
                break;
            // Released while mixing, so that StopMixerThread can set the flag and Step can wait
            // for the system lock without blocking it.
            wait.unlock();
            Step(block);
            wait.lock();
        }
    });
    }
    catch (const std::system_error&)
    {
        // No thread exists, so the flag goes back. Otherwise a later call would return OK without
        // starting one.
        m->threadRunning = false;
        return kAudioKitMemory;
    }
    return kAudioKitOK;
}

void AudioKitSystem::StopMixerThread()
{
    std::thread thread;
    {
        std::lock_guard<std::mutex> threadGuard(m->threadLock);
        m->threadRunning = false;
        // Taken out under the lock and joined after it is released, since the thread needs
        // threadLock to wake up and see the flag.
        thread = std::move(m->mixerThread);
    }
    m->threadWake.notify_all();
    if (thread.joinable())
        thread.join();
}

namespace
{
// The weight of sample i of n, with x running from 0 at the first sample to 1 at the last. n has
// to be at least 2; the spectrum calls use 128 or more. The triangle gives 0 at both ends and 1 in
// the middle, and an unknown window weighs every sample the same.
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
        // The sum of the weights is what a constant signal of 1 would add up to. Dividing by it
        // makes windows of different shapes give comparable levels.
        weightSum += w;
    }
    // Puts the samples in bit-reversed order, which lets the passes below work in place. j counts
    // along with i from the top bit down. For 8 samples, 1 trades with 4 and 3 with 6, and i < j
    // keeps a pair from being swapped back.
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
    // Joins transforms of half the length into ones of the full length, pair by pair, doubling
    // until the whole is covered. This works for powers of two alone.
    for (size_t length = 2; length <= n; length <<= 1)
    {
        const double angle = -2.0 * M_PI / double(length);
        for (size_t start = 0; start < n; start += length)
            for (size_t k = 0; k < length / 2; ++k)
            {
                const double wr = std::cos(angle * double(k)), wi = std::sin(angle * double(k));
                const size_t a = start + k, b = a + length / 2;
                const double tr = re[b] * wr - im[b] * wi, ti = re[b] * wi + im[b] * wr;
                // b is written before a because both results need the old value of a. The product
                // with the rotation is already kept in tr and ti.
                re[b] = re[a] - tr;
                im[b] = im[a] - ti;
                re[a] += tr;
                im[a] += ti;
            }
    }
    // The factor 2 counts the mirrored half, which is not returned. Without a window, a sine of
    // amplitude 1 that fits the length exactly gives n / 2, and so 2 * (n / 2) / n = 1.
    for (size_t k = 0; k < bands; ++k)
        out[k] = float(2.0 * std::sqrt(re[k] * re[k] + im[k] * im[k]) / weightSum);
}

// A power of two from 64 to 8192, tested by count & (count - 1): 64 & 63 is 0, while 96 & 95 is
// 64. The transform takes twice this many samples.
bool ValidSpectrumCount(int count) { return count >= 64 && count <= 8192 && (count & (count - 1)) == 0; }
} // namespace

// Copies the last count frames of one output channel of a group, oldest first. The first request
// for a group other than the master returns silence and sets up its history, so later calls have
// something to return.
int AudioKitSystem::GetWaveData(AudioKitGroup* group, float* out, int count, int channelOffset) const
{
    std::lock_guard<std::recursive_mutex> guard(m->lock);
    if (group == nullptr || !m->ValidGroup(group))
        return kAudioKitInvalidHandle;
    if (out == nullptr || count < 1 || count > kWaveHistoryFrames || channelOffset < 0 || channelOffset >= m->outputChannels)
        return kAudioKitInvalidParameter;
    const size_t width = size_t(m->outputChannels);
    if (group->history.size() != size_t(kWaveHistoryFrames) * width)
    {
        // A group other than the master keeps its output from the first time it is asked for.
        if (group != &m->master)
        {
            group->history.assign(size_t(kWaveHistoryFrames) * width, 0.0f);
            group->historyAt = 0;
        }
        std::fill_n(out, count, 0.0f);
        return kAudioKitOK;
    }
    for (int i = 0; i < count; ++i)
    {
        // historyAt is the frame after the newest. With a ring of 8, historyAt 2 and count 3 the
        // frames are 7, 0 and 1. The ring's size is added first so that the unsigned difference
        // does not go below zero.
        const size_t frame = (group->historyAt + size_t(kWaveHistoryFrames) - size_t(count) + size_t(i)) % size_t(kWaveHistoryFrames);
        out[i] = group->history[frame * width + size_t(channelOffset)];
    }
    return kAudioKitOK;
}

int AudioKitSystem::GetWaveData(AudioKitChannelHandle channel, float* out, int count, int channelOffset) const
{
    std::lock_guard<std::recursive_mutex> guard(m->lock);
    const Channel* c = m->Find(channel);
    if (c == nullptr)
        return kAudioKitInvalidHandle;
    if (out == nullptr || count < 1 || count > kWaveHistoryFrames || channelOffset < 0 || channelOffset >= m->outputChannels)
        return kAudioKitInvalidParameter;
    if (c->sound == nullptr || c->sound->stream)
    {
        // Units and streams keep no frames to read back.
        std::fill_n(out, count, 0.0f);
        return kAudioKitOK;
    }
    // The frames the channel played last, read back from its sound at the mixer's step.
    const AudioKitSound& s = *c->sound;
    const size_t frames = s.frames();
    const size_t stride = size_t(s.channels);
    const size_t source = std::min(size_t(channelOffset), stride - 1);
    const double step = double(c->pitch) * double(s.frequency) / double(m->sampleRate);
    const float gain = m->OutputGain(*c, channelOffset);
    for (int i = 0; i < count; ++i)
    {
        // Works backwards from the channel's position. At position 100, step 1 and count 4 these
        // are frames 96 to 99. The nearest earlier frame is taken, without interpolation, and the
        // present pitch and gain are used for all of them.
        const double pos = c->position - step * double(count - i);
        float v = 0.0f;
        if (frames > 0 && !(c->paused && pos < 0.0))
        {
            double p = pos;
            // Outside the sound, a looping channel wraps around, with the length added once so
            // that a negative rest becomes positive. A channel that does not loop is marked with
            // -1 and gives silence.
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
    // The transform of count bands needs twice as many samples. GetWaveData checks the rest, and
    // so turns down a length beyond the history it keeps.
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

// Starts or stops the collecting of each mixed block in capture. Frames collected before stay
// there until TakeCapture fetches them, also while it is off.
void AudioKitSystem::SetCapture(bool on)
{
    std::lock_guard<std::recursive_mutex> guard(m->lock);
    m->capturing = on;
}

std::vector<float> AudioKitSystem::TakeCapture()
{
    std::lock_guard<std::recursive_mutex> guard(m->lock);
    // Moves the frames out and leaves the buffer empty, so two calls in a row do not return the
    // same frames twice.
    return std::exchange(m->capture, {});
}

int AudioKitSystem::CreateDSPByType(int type, AudioKitDSP** out)
{
    if (out == nullptr)
        return kAudioKitInvalidParameter;
    *out = nullptr;
    // Made before the lock is taken, so the mixer does not wait for the effect's set-up. Null
    // means that the type is not one of the built-in ones.
    std::unique_ptr<AudioKitEffect> effect = CreateAudioKitEffect(type);
    if (!effect)
        return kAudioKitInvalidParameter;
    std::lock_guard<std::recursive_mutex> guard(m->lock);
    if (!m->initialized)
        return kAudioKitUninitialized;
    if (int r = m->Injected("CreateDSP"))
        return r;
    auto dsp = std::make_unique<AudioKitDSP>();
    dsp->type = type;
    dsp->effect = std::move(effect);
    dsp->state.instance = dsp.get();
    *out = dsp.get();
    m->dsps.push_back(std::move(dsp));
    return kAudioKitOK;
}

// Makes a unit from a caller's callbacks. It is not heard until AddGroupDSP puts it in a chain or
// PlayDSP on a channel. The description is copied, so the caller need not keep it.
int AudioKitSystem::CreateDSP(const AudioKitDSPDescription& description, AudioKitDSP** out)
{
    if (out == nullptr)
        return kAudioKitInvalidParameter;
    *out = nullptr;
    std::lock_guard<std::recursive_mutex> guard(m->lock);
    if (!m->initialized)
        return kAudioKitUninitialized;
    if (int r = m->Injected("CreateDSP"))
        return r;
    auto dsp = std::make_unique<AudioKitDSP>();
    dsp->description = description;
    // Puts an end to a name that fills its whole field.
    dsp->description.name[sizeof(dsp->description.name) - 1] = 0;
    dsp->state.instance = dsp.get();
    dsp->state.pluginData = description.userData;
    dsp->userData = description.userData;
    // Called when the state is filled in but before the unit is listed. If it refuses, the unit is
    // destroyed here, out stays null and the release callback is not called.
    if (description.create != nullptr)
        if (int r = description.create(&dsp->state))
            return r;
    *out = dsp.get();
    m->dsps.push_back(std::move(dsp));
    return kAudioKitOK;
}

int AudioKitSystem::ReleaseDSP(AudioKitDSP* dsp)
{
    // Under the lock the mixer is outside its block, so the unit is never run again.
    std::lock_guard<std::recursive_mutex> guard(m->lock);
    auto it = std::find_if(m->dsps.begin(), m->dsps.end(), [&](const auto& d) { return d.get() == dsp; });
    if (it == m->dsps.end())
        return kAudioKitInvalidHandle;
    // Taken out of its chain or off its channel first, so that the release callback frees data the
    // mixer no longer has a path to.
    m->Detach(*dsp);
    if (dsp->description.release != nullptr)
        dsp->description.release(&dsp->state);
    m->dsps.erase(it);
    return kAudioKitOK;
}

// Like KIT_CHANNEL for units: holds the lock for the rest of the function and leaves the live unit
// in d. The address is checked against the system's list before it is used, and guard and d are
// the names it declares.
#define KIT_DSP(dsp)                                            \
    std::lock_guard<std::recursive_mutex> guard(m->lock);       \
    AudioKitDSP* d = m->FindDSP(dsp);                           \
    if (d == nullptr)                                           \
        return kAudioKitInvalidHandle;

int AudioKitSystem::GetDSPType(const AudioKitDSP* dsp, int* type) const
{
    KIT_DSP(dsp)
    if (type)
        *type = d->type;
    return kAudioKitOK;
}

int AudioKitSystem::SetDSPParameter(AudioKitDSP* dsp, int index, float value)
{
    KIT_DSP(dsp)
    if (!d->effect)
        return kAudioKitInvalidParameter;
    // The effect decides whether the index and the value are acceptable. The bit is set only after
    // it has agreed, so parametersSet records no failed call.
    if (int r = d->effect->SetParameter(index, value))
        return r;
    d->parametersSet |= 1u << index;
    return kAudioKitOK;
}

int AudioKitSystem::GetDSPParameter(const AudioKitDSP* dsp, int index, float* value) const
{
    KIT_DSP(dsp)
    int count = 0;
    // The comma runs Parameters first, which fills in count, and the index is then checked against
    // it. Units made from a description have no effect and are refused.
    if (!d->effect || (d->effect->Parameters(&count), index < 0 || index >= count))
        return kAudioKitInvalidParameter;
    if (value)
        *value = d->effect->GetParameter(index);
    return kAudioKitOK;
}

int AudioKitSystem::GetDSPNumParameters(const AudioKitDSP* dsp, int* count) const
{
    KIT_DSP(dsp)
    int n = d->description.numParameters;
    if (d->effect)
        d->effect->Parameters(&n);
    if (count)
        *count = n;
    return kAudioKitOK;
}

int AudioKitSystem::GetDSPParametersSet(const AudioKitDSP* dsp, uint32_t* mask) const
{
    KIT_DSP(dsp)
    if (mask)
        *mask = d->parametersSet;
    return kAudioKitOK;
}

int AudioKitSystem::SetDSPBypass(AudioKitDSP* dsp, bool bypass)
{
    KIT_DSP(dsp)
    d->bypass = bypass;
    return kAudioKitOK;
}

int AudioKitSystem::GetDSPBypass(const AudioKitDSP* dsp, bool* bypass) const
{
    KIT_DSP(dsp)
    if (bypass)
        *bypass = d->bypass;
    return kAudioKitOK;
}

int AudioKitSystem::SetDSPUserData(AudioKitDSP* dsp, void* data)
{
    KIT_DSP(dsp)
    d->userData = data;
    return kAudioKitOK;
}

int AudioKitSystem::GetDSPUserData(const AudioKitDSP* dsp, void** data) const
{
    KIT_DSP(dsp)
    if (data)
        *data = d->userData;
    return kAudioKitOK;
}

int AudioKitSystem::RemoveDSP(AudioKitDSP* dsp)
{
    KIT_DSP(dsp)
    m->Detach(*d);
    return kAudioKitOK;
}

// Adds a unit to the end of a group's chain. The group is checked before the unit is moved, so a
// refused call leaves it where it was.
int AudioKitSystem::AddGroupDSP(AudioKitGroup* group, AudioKitDSP* dsp)
{
    KIT_DSP(dsp)
    if (group == nullptr || !m->ValidGroup(group))
        return kAudioKitInvalidHandle;
    if (int r = m->Injected("AddDSP"))
        return r;
    // Takes the unit out of its present place first, which also ends a channel playing it. Adding
    // it again to the same group moves it to the end of the chain.
    m->Detach(*d);
    group->chain.push_back(d);
    d->group = group;
    return kAudioKitOK;
}

int AudioKitSystem::GetGroupDSPs(const AudioKitGroup* group, std::vector<AudioKitDSP*>* units) const
{
    std::lock_guard<std::recursive_mutex> guard(m->lock);
    if (group == nullptr || !m->ValidGroup(group) || units == nullptr)
        return kAudioKitInvalidHandle;
    *units = group->chain;
    return kAudioKitOK;
}

// Plays a unit as a voice of its own. Unlike PlaySound it does not take over a channel in use:
// with none free it fails, by which time the unit has already left its former place.
int AudioKitSystem::PlayDSP(AudioKitDSP* dsp, bool paused, AudioKitChannelHandle* out, int priority)
{
    if (out == nullptr)
        return kAudioKitInvalidParameter;
    *out = {};
    std::lock_guard<std::recursive_mutex> guard(m->lock);
    AudioKitDSP* d = m->FindDSP(dsp);
    if (d == nullptr)
        return kAudioKitInvalidHandle;
    if (int r = m->Injected("PlayDSP"))
        return r;
    m->Detach(*d);
    // A channel slot as for a sound, then the unit in place of the sound.
    const int chosen = m->FreeChannel();
    if (chosen < 0)
        return kAudioKitChannelAlloc;
    m->Claim(chosen, std::clamp(priority, 0, 256), paused, out).dsp = d;
    d->playing = true;
    return kAudioKitOK;
}
#undef KIT_DSP

int AudioKitSystem::CreateReverb(AudioKitReverb** out)
{
    if (out == nullptr)
        return kAudioKitInvalidParameter;
    *out = nullptr;
    std::lock_guard<std::recursive_mutex> guard(m->lock);
    if (!m->initialized)
        return kAudioKitUninitialized;
    if (int r = m->Injected("CreateReverb"))
        return r;
    // A new reverb is inactive and has no effect until SetReverbActive switches it on.
    m->reverbs.push_back(std::make_unique<AudioKitReverb>());
    *out = m->reverbs.back().get();
    return kAudioKitOK;
}

// The reverb counterpart of the macros above. It leaves the reverb in r and its place in the list
// in found, which ReleaseReverb needs for erasing.
#define KIT_REVERB(reverb)                                                                                         \
    std::lock_guard<std::recursive_mutex> guard(m->lock);                                                          \
    auto found = std::find_if(m->reverbs.begin(), m->reverbs.end(), [&](const auto& r) { return r.get() == reverb; }); \
    if (found == m->reverbs.end())                                                                                 \
        return kAudioKitInvalidHandle;                                                                             \
    AudioKitReverb* r = found->get();

int AudioKitSystem::ReleaseReverb(AudioKitReverb* reverb)
{
    KIT_REVERB(reverb)
    (void)r;
    // The blend at the end of the next block goes without this zone. The processor keeps running
    // while its tail rings.
    m->reverbs.erase(found);
    return kAudioKitOK;
}

int AudioKitSystem::SetReverb3DAttributes(AudioKitReverb* reverb, const AudioKitVector& position, float minDistance, float maxDistance)
{
    // A NaN place or range would make the blend weight NaN and silence the whole mix.
    if (!std::isfinite(minDistance) || !std::isfinite(maxDistance) || !std::isfinite(position.x) || !std::isfinite(position.y) ||
        !std::isfinite(position.z))
        return kAudioKitInvalidParameter;
    KIT_REVERB(reverb)
    r->position = position;
    // Both are kept in order, 0 <= min <= max, which the weight in BlendReverbs builds on. A
    // maximum of 5 with a minimum of 10 becomes 10.
    r->minDistance = std::max(0.0f, minDistance);
    r->maxDistance = std::max(r->minDistance, maxDistance);
    return kAudioKitOK;
}

int AudioKitSystem::GetReverb3DAttributes(const AudioKitReverb* reverb, AudioKitVector* position, float* minDistance, float* maxDistance) const
{
    KIT_REVERB(reverb)
    if (position)
        *position = r->position;
    if (minDistance)
        *minDistance = r->minDistance;
    if (maxDistance)
        *maxDistance = r->maxDistance;
    return kAudioKitOK;
}

int AudioKitSystem::SetReverbProperties(AudioKitReverb* reverb, const AudioKitReverbProperties& properties)
{
    // The floating-point fields are checked together before any is stored, so a refused call
    // leaves the reverb as it was.
    const float values[] = {properties.environmentDiffusion, properties.decayTime,      properties.decayHFRatio, properties.decayLFRatio,
                            properties.reflectionsDelay,     properties.reverbDelay,    properties.modulationTime,
                            properties.modulationDepth,      properties.hfReference,    properties.lfReference,
                            properties.diffusion,            properties.density};
    for (float value : values)
        if (!std::isfinite(value))
            return kAudioKitInvalidParameter;
    KIT_REVERB(reverb)
    r->properties = properties;
    return kAudioKitOK;
}

int AudioKitSystem::GetReverbProperties(const AudioKitReverb* reverb, AudioKitReverbProperties* properties) const
{
    KIT_REVERB(reverb)
    if (properties)
        *properties = r->properties;
    return kAudioKitOK;
}

int AudioKitSystem::SetReverbActive(AudioKitReverb* reverb, bool active)
{
    KIT_REVERB(reverb)
    r->active = active;
    // Turned on here so that channels send to the reverb from the very next block. Switching off
    // leaves the flag alone: MixBlock clears it once no zone is in range and the tail has died
    // away.
    if (active)
        m->reverbOn = true;
    return kAudioKitOK;
}

int AudioKitSystem::GetReverbActive(const AudioKitReverb* reverb, bool* active) const
{
    KIT_REVERB(reverb)
    if (active)
        *active = r->active;
    return kAudioKitOK;
}
#undef KIT_REVERB

// Replaces the record drivers, and the recordings with them. An empty list is a valid choice and
// keeps the device drivers from being looked for.
void AudioKitSystem::SetRecordDrivers(std::vector<std::unique_ptr<AudioKitRecordDriver>> drivers)
{
    // Drivers in use hold pointers into recordings, so each is stopped before the vector is
    // replaced. No lock is held, as stopping waits for the driver's thread.
    for (size_t i = 0; i < m->recordings.size(); ++i)
        RecordStop(int(i));
    std::lock_guard<std::recursive_mutex> guard(m->lock);
    m->recordDrivers = std::move(drivers);
    m->recordDriversInstalled = true;
    m->recordings.assign(m->recordDrivers.size(), Recording());
}

namespace
{
// Finds the device's record drivers the first time one is asked about, so a program that never
// records does not open any. It must be called without the system lock, because SetRecordDrivers
// stops drivers.
void EnsureRecordDrivers(AudioKitSystem& system, bool installed)
{
    if (!installed)
        system.SetRecordDrivers(CreateAudioKitDeviceRecordDrivers());
}
} // namespace

int AudioKitSystem::GetRecordNumDrivers(int* count) const
{
    if (count == nullptr)
        return kAudioKitInvalidParameter;
    EnsureRecordDrivers(*const_cast<AudioKitSystem*>(this), m->recordDriversInstalled);
    std::lock_guard<std::recursive_mutex> guard(m->lock);
    *count = int(m->recordDrivers.size());
    return kAudioKitOK;
}

int AudioKitSystem::GetRecordDriverName(int driver, std::string* name) const
{
    EnsureRecordDrivers(*const_cast<AudioKitSystem*>(this), m->recordDriversInstalled);
    std::lock_guard<std::recursive_mutex> guard(m->lock);
    if (driver < 0 || size_t(driver) >= m->recordDrivers.size() || name == nullptr)
        return kAudioKitInvalidParameter;
    *name = m->recordDrivers[size_t(driver)]->GetName();
    return kAudioKitOK;
}

int AudioKitSystem::GetRecordDriverFormat(int driver, int* frequency, int* channels) const
{
    EnsureRecordDrivers(*const_cast<AudioKitSystem*>(this), m->recordDriversInstalled);
    std::lock_guard<std::recursive_mutex> guard(m->lock);
    if (driver < 0 || size_t(driver) >= m->recordDrivers.size())
        return kAudioKitInvalidParameter;
    if (frequency)
        *frequency = m->recordDrivers[size_t(driver)]->GetFrequency();
    if (channels)
        *channels = m->recordDrivers[size_t(driver)]->GetChannels();
    return kAudioKitOK;
}

int AudioKitSystem::GetRecordDriverCaps(int driver, int* caps, int* minFrequency, int* maxFrequency) const
{
    EnsureRecordDrivers(*const_cast<AudioKitSystem*>(this), m->recordDriversInstalled);
    std::lock_guard<std::recursive_mutex> guard(m->lock);
    if (int r = const_cast<Impl&>(*m).Injected("GetRecordDriverCaps"))
        return r;
    if (driver < 0 || size_t(driver) >= m->recordDrivers.size())
        return kAudioKitInvalidParameter;
    // Drivers deliver 16-bit frames; the kit resamples nothing, so any rate the driver takes goes.
    if (caps)
        *caps = 0x10;
    if (minFrequency)
        *minFrequency = 8000;
    if (maxFrequency)
        *maxFrequency = 48000;
    return kAudioKitOK;
}

// Records from a driver into an existing sound, from its first frame on. The sound has to be one
// of this system's, in memory and not empty. Without loop the recording stops by itself when the
// sound is full.
int AudioKitSystem::RecordStart(int driver, AudioKitSound* sound, bool loop)
{
    EnsureRecordDrivers(*this, m->recordDriversInstalled);
    // The driver may still be running for an earlier recording. It is stopped first, so its thread
    // cannot deliver while the fields below are filled in.
    RecordStop(driver);
    AudioKitRecordDriver* d;
    int frequency;
    {
        std::lock_guard<std::recursive_mutex> guard(m->lock);
        if (driver < 0 || size_t(driver) >= m->recordDrivers.size())
            return kAudioKitInvalidParameter;
        auto it = std::find_if(m->sounds.begin(), m->sounds.end(), [&](const auto& s) { return s.get() == sound; });
        if (it == m->sounds.end() || sound->stream || sound->frames() == 0)
            return kAudioKitInvalidHandle;
        // Filled in completely before the driver starts, since its first delivery may come before
        // Start returns.
        Recording& r = m->recordings[size_t(driver)];
        r.impl = m.get();
        r.driverChannels = m->recordDrivers[size_t(driver)]->GetChannels();
        r.sound = sound;
        r.loop = loop;
        r.at = 0;
        r.running = true;
        d = m->recordDrivers[size_t(driver)].get();
        frequency = sound->frequency;
    }
    // The driver's thread delivers into the sound under the system lock.
    auto deliver = [](void* raw, const int16_t* frames, size_t count) {
        Recording& r = *static_cast<Recording*>(raw);
        AudioKitSystem::Impl& impl = *static_cast<AudioKitSystem::Impl*>(r.impl);
        std::lock_guard<std::recursive_mutex> guard(impl.lock);
        // Frames may still arrive after a stop or after the sound was released. They are dropped
        // here.
        if (!r.running || r.sound == nullptr)
            return;
        AudioKitSound& s = *r.sound;
        const size_t width = size_t(s.channels);
        const size_t total = s.frames();
        const size_t driverWidth = size_t(std::max(1, r.driverChannels));
        for (size_t f = 0; f < count; ++f)
        {
            // Checked before each write, so r.at is a valid frame when it is used. After the last
            // frame it equals the total, and a looping recording goes on at 0.
            if (r.at >= total)
            {
                if (!r.loop)
                {
                    r.running = false;
                    return;
                }
                r.at = 0;
            }
            for (size_t c = 0; c < width; ++c)
                s.samples[r.at * width + c] = float(frames[f * driverWidth + std::min(c, driverWidth - 1)]) / 32768.0f;
            ++r.at;
        }
    };
    // Called without the lock, as its thread may deliver at once and then needs it. The driver is
    // asked for the sound's own rate, because nothing is resampled on the way.
    if (!d->Start(frequency, deliver, &m->recordings[size_t(driver)]))
    {
        std::lock_guard<std::recursive_mutex> guard(m->lock);
        m->recordings[size_t(driver)].running = false;
        return kAudioKitOutputInit;
    }
    return kAudioKitOK;
}

int AudioKitSystem::RecordStop(int driver)
{
    AudioKitRecordDriver* d;
    {
        std::lock_guard<std::recursive_mutex> guard(m->lock);
        if (driver < 0 || size_t(driver) >= m->recordDrivers.size())
            return kAudioKitInvalidParameter;
        // Cleared before the driver is stopped, so a delivery that is waiting for the lock finds
        // it false and returns at once.
        m->recordings[size_t(driver)].running = false;
        d = m->recordDrivers[size_t(driver)].get();
    }
    // Unlocked: the driver's thread may be waiting for the lock in its delivery.
    d->Stop();
    std::lock_guard<std::recursive_mutex> guard(m->lock);
    // Only after the driver has stopped. The position stays as it was, so GetRecordPosition still
    // tells how far the recording got.
    m->recordings[size_t(driver)].sound = nullptr;
    return kAudioKitOK;
}

int AudioKitSystem::IsRecording(int driver, bool* recording) const
{
    std::lock_guard<std::recursive_mutex> guard(m->lock);
    if (driver < 0 || size_t(driver) >= m->recordings.size() || recording == nullptr)
        return kAudioKitInvalidParameter;
    *recording = m->recordings[size_t(driver)].running;
    return kAudioKitOK;
}

// The next frame to be written. In a looping recording it starts again at 0, so a reader has to
// compare it with its last value to see how much is new.
int AudioKitSystem::GetRecordPosition(int driver, unsigned* frame) const
{
    std::lock_guard<std::recursive_mutex> guard(m->lock);
    if (driver < 0 || size_t(driver) >= m->recordings.size() || frame == nullptr)
        return kAudioKitInvalidParameter;
    *frame = unsigned(m->recordings[size_t(driver)].at);
    return kAudioKitOK;
}
