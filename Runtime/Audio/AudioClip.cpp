/*
 * Turns a clip's stored bytes, companion file range, web download or script callbacks into an
 * AudioKit sound, and hands out paused channels on it. Transfer records where the bytes lie,
 * CalculateMode derives the kit mode from that, CreateSound makes the sound, and LoadSound keeps
 * it and copies its real shape back into the fields. CreateChannel shares one sound between plays
 * unless it streams; plain streams get a sound per play, kept in m_StreamInstances. Sample access
 * locks the sound in m_Sound and refuses streams.
 */
#include "Runtime/Audio/AudioClip.h"

#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioScriptHooks.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingMethodRegistry.h"
#include "Runtime/Mono/ScriptingObjectLink.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Misc/WWW.h"
#include "Runtime/Serialize/CacheReader.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sys/stat.h>

namespace
{
constexpr TransferMetaFlags kClipFieldFlags = 16;
// The in-memory companion a clip's bytes may sit in (".res").
constexpr int kAudioResourceImageSlot = 1;

// Splits the clips loaded as compressed in memory: the types listed become compressed samples,
// while others, such as 14 for ogg, are streamed out of the memory block instead.
bool KeptCompressed(int type)
{
    switch (type)
    {
        case 2: case 9: case 10: case 12: case 13: case 17: case 20: case 21: case 22: return true;
        default: return false;
    }
}

// These types get kAudioKitModeAccurateTime. By the extension table below, 10, 12, 17 and 21 are
// it, mod, s3m and xm, but 13 is mp2 and mp3, so the set is wider than the name says.
bool IsTracker(int type) { return type == 10 || type == 12 || type == 13 || type == 17 || type == 21; }

// float to a stored integer: saturated to the 32-bit range first (NaN: 0), then truncated to the
// width as the store does.
int32_t Saturate(double product)
{
    // NaN is the one value unequal to itself. It has to go first: both range checks are false for
    // it, and the cast at the end would be undefined.
    if (!(product == product))
        return 0;
    if (product >= 2147483647.0)
        return 2147483647;
    if (product <= -2147483648.0)
        return INT32_MIN;
    // The value is in range by now, so the cast is defined; it drops the fraction towards zero,
    // 1.9 to 1 and -1.9 to -1.
    return int32_t(product);
}

// Writes one sample with the factor LoadSample divides by: 0.5 in format 2 becomes 16384 and reads
// back as 0.5. The memcpy calls keep the writes valid at any byte alignment of the target.
void StoreSample(float x, int format, UInt8* out)
{
    switch (format)
    {
        case 1: out[0] = UInt8(Saturate(double(x) * 128.0)); break;
        case 2:
        {
            const uint16_t v = uint16_t(Saturate(double(x) * 32768.0));
            std::memcpy(out, &v, 2);
            break;
        }
        case 4:
        {
            // The factor is negative here and in LoadSample alike, so a sample keeps its sign on
            // the way out and back: 0.5 is stored as -1073741824 and read as 0.5. Change both
            // together or neither.
            const int32_t v = Saturate(double(x) * -2147483648.0);
            std::memcpy(out, &v, 4);
            break;
        }
        case 5: std::memcpy(out, &x, 4); break;
        // Writes nothing for other formats; SetData turns them away through FormatConvertible
        // before it comes here.
        default: break;
    }
}

float LoadSample(const UInt8* in, int format)
{
    switch (format)
    {
        case 1: return float(int8_t(in[0])) * (1.0f / 128.0f);
        case 2:
        {
            int16_t v;
            std::memcpy(&v, in, 2);
            return float(v) * (1.0f / 32768.0f);
        }
        // The three little-endian bytes go to the top of a 32-bit word so that the signed shift by
        // 8 extends the sign: bytes 00 00 80 make 0x80000000, then -8388608, then -1.0.
        case 3: return float(int32_t(uint32_t(in[0]) << 8 | uint32_t(in[1]) << 16 | uint32_t(in[2]) << 24) >> 8) * (1.0f / 8388608.0f);
        case 4:
        {
            int32_t v;
            std::memcpy(&v, in, 4);
            return float(double(v) * (-1.0 / 2147483648.0));
        }
        // From GetData only format 5 arrives here, as FormatConvertible filters the rest; its four
        // bytes are the float itself.
        default:
        {
            float v;
            std::memcpy(&v, in, 4);
            return v;
        }
    }
}

// Must agree with the cases of the two functions above: format 3 can be read but not written,
// because StoreSample has no case for it.
bool FormatConvertible(int format, bool writing) { return format == 1 || format == 2 || format == 4 || format == 5 || (!writing && format == 3); }
} // namespace

AudioClip::AudioClip(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode) {}

AudioClip::~AudioClip()
{
    // The sound goes before the request, because a web-stream sound reads the download through the
    // kit's file callbacks.
    ReleaseSound();
    if (m_WebRequest != nullptr)
    {
        // Undoes SetFromWebStream: the request's pointer back to this clip is cleared before the
        // reference taken there is given up.
        m_WebRequest->SetAudioClip(nullptr);
        m_WebRequest->Release();
    }
}

// After the common fields a StreamReader meets one of three layouts: a size and offset into a
// companion file, a resource image block, or the plain byte array. At most one of
// m_StreamingResourcePath, m_ImageBytes and m_AudioData is filled, and CreateSound picks its
// source by which one it is.
template<class TransferFunction>
void AudioClip::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(4);
    transfer.TransferWithTypeString(m_Format, "m_Format", "SInt32", kClipFieldFlags);
    transfer.TransferWithTypeString(m_Type, "m_Type", "SInt32", kClipFieldFlags);
    transfer.Transfer(m_3D, "m_3D", kClipFieldFlags);
    transfer.Transfer(m_UseHardware, "m_UseHardware", kClipFieldFlags);
    // Padding after the two bools is part of the stored layout; without it m_Stream would be read
    // from the wrong place.
    transfer.Align();
    transfer.Transfer(m_Stream, "m_Stream", kClipFieldFlags);
    if constexpr (std::is_same_v<TransferFunction, StreamReader>)
    {
        BlockCacheReader& cache = transfer.GetCache();
        // The same object can be read again, as ReloadAfterRestart asks for, so what an earlier
        // read left must go or CreateSound could choose an outdated source.
        m_ImageBytes = nullptr;
        m_ImageSize = 0;
        m_StreamingResourcePath.clear();
        m_AudioData.clear();
        const ResourceImage* streamed = m_Stream == kStreamFromDisc ? cache.GetStreamedResourceImage() : nullptr;
        if (streamed != nullptr)
        {
            SInt32 size = 0, offset = 0;
            transfer.Transfer(size, "size");
            transfer.Transfer(offset, "offset");
            // The range must lie inside the companion file, as any outside offset does.
            struct stat info;
            // The sign checks come first, since a negative value would turn huge when made
            // unsigned, and stat must succeed before info is read. The sum is taken in 64 bits so
            // that two large values cannot wrap below the file size.
            const bool inside = size >= 0 && offset >= 0 && stat(streamed->GetPath().c_str(), &info) == 0 &&
                                uint64_t(offset) + uint64_t(size) <= uint64_t(info.st_size);
            if (!inside)
            {
                ErrorString(Format("The file '%s' is corrupted! Remove it and launch ilvar again!\n[Position out of bounds! %lld > %lld in %s]",
                                   cache.GetReadPathName().c_str(), (long long)offset + size,
                                   (long long)(stat(streamed->GetPath().c_str(), &info) == 0 ? info.st_size : 0), streamed->GetPath().c_str()));
                // Leaves every source empty, so CreateSound finds no bytes and the clip stays
                // silent instead of reading outside the file.
                return;
            }
            m_StreamingResourceOffset = offset;
            m_StreamingResourceSize = size;
            m_StreamingResourcePath = streamed->GetPath();
            return;
        }
        if (cache.OfferResourceImage(kAudioResourceImageSlot))
        {
            UInt32 size = 0;
            // The clip keeps a bare pointer into the image and copies nothing, so the image has to
            // stay in place for as long as the sound may be made again from it.
            m_ImageBytes = transfer.ReadResourceImageBlock(size);
            m_ImageSize = m_ImageBytes != nullptr ? size : 0;
            transfer.Align();
            return;
        }
    }
    transfer.Transfer(m_AudioData, "m_AudioData");
    transfer.Align();
}

IMPLEMENT_CLASS(AudioClip)
IMPLEMENT_OBJECT_SERIALIZE(AudioClip)

void AudioClip::CompleteLoad(int mode)
{
    Super::CompleteLoad(mode);
    // LoadSound starts by releasing the present sound, so running it here as well would throw away
    // the one PrepareOnLoadingThread has made.
    if ((mode & 2) == 0)
        LoadSound();
}

void AudioClip::PrepareOnLoadingThread() { LoadSound(); }

// Works from the fields as they are at the call, so the result can change once LoadSound has
// filled in m_Type or m_3D.
uint32_t AudioClip::CalculateMode() const
{
    uint32_t mode = kAudioKitModeLoopNormal | kAudioKitModeSoftware | kAudioKitModeMPEGSearch | kAudioKitMode3DCustomRolloff;
    mode |= m_3D ? kAudioKitMode3D : kAudioKitMode2D;
    // The order of tests is the precedence: web source, script clip, companion file, then load
    // type. A stream-from-disc clip without a companion path therefore opens its bytes from memory
    // like a decompressed one. With m_Stream 1, type 13 gives OpenMemory with CreateCompressed,
    // and type 14 gives OpenMemory with CreateStream.
    if (m_IsFromStreamSource)
        mode |= kAudioKitModeCreateStream;
    else if (m_IsScriptClip)
        mode |= kAudioKitModeOpenUser | (m_ScriptStream ? kAudioKitModeCreateStream : 0u);
    else if (!m_StreamingResourcePath.empty())
        mode |= kAudioKitModeCreateStream;
    else if (m_Stream != kCompressedInMemory)
        mode |= kAudioKitModeOpenMemory;
    else if (KeptCompressed(m_Type))
        mode |= kAudioKitModeOpenMemory | kAudioKitModeCreateCompressed;
    else
        mode |= kAudioKitModeOpenMemory | kAudioKitModeCreateStream;
    if (IsTracker(m_Type))
        mode |= kAudioKitModeAccurateTime;
    return mode;
}

// Makes a sound from whichever source the clip has and leaves storing it to LoadSound or
// CreateChannel, so that ReleaseSound can find it later. Null means no sound system, a download
// still under way, no bytes, or a refusal by the kit.
AudioKitSound* AudioClip::CreateSound()
{
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr || manager->GetSystem() == nullptr)
        return nullptr;
    const uint32_t mode = CalculateMode();
    AudioKitCreateInfo info;
    info.channels = m_Channels;
    info.defaultFrequency = m_Frequency;
    info.format = m_Format;
    info.suggestedType = m_Type;
    info.userData = this;
    if (m_IsFromStreamSource)
    {
        // A clip that does not stream waits for the whole download; the kit reads the download
        // through the web-stream file callbacks.
        if (m_WebRequest == nullptr)
            return m_Sound;
        if (!m_StreamWhileDownloading && m_WebRequest->GetProgress() != 1.0f)
            return nullptr;
        AudioKitSound* sound =
            manager->CreateSoundFromWebStream(m_WebRequest, m_3D, m_Type, m_Format, m_Frequency, m_Channels, m_StreamWhileDownloading);
        // Bytes still to come are no failure; bytes the kit refuses are, and a download that
        // ended before the kit had enough of them: once per download.
        const bool refused = manager->GetLastErrorCode() != kAudioKitNotReady;
        // Null with kAudioKitNotReady during the download is passed on without a message so that
        // ReadyToPlay can try again. The flag keeps those repeated attempts from logging the same
        // failure each time.
        if (sound == nullptr && (refused || m_WebRequest->IsDownloadFinished()) && !m_WebFailureReported)
        {
            m_WebFailureReported = true;
            ErrorStringObject(Format("The AudioClip from '%s' could not be loaded and stays silent: %s",
                                     StripURLCredentials(m_WebRequest->GetUrl()).c_str(),
                                     refused ? manager->GetLastError().c_str() : "the download ended before the sound's header"),
                              GetInstanceID());
        }
        return sound;
    }
    if (m_IsScriptClip)
    {
        // In 64 bits: frames, channels or frequency below 1, or more than 2 GiB, the kit refuses (37).
        const int64_t bytes = int64_t(m_ScriptLengthFrames) * int64_t(m_Channels) * 4;
        // A size out of range becomes UINT32_MAX rather than wrapping to a small one that would
        // pass: 44100 frames of 2 channels give 352800 bytes, while 0 frames give UINT32_MAX and a
        // refusal.
        info.length = bytes <= 0 || bytes > int64_t(UINT32_MAX) ? UINT32_MAX : unsigned(bytes);
        info.pcmReadCallback = m_ScriptRead;
        info.pcmSetPositionCallback = m_ScriptSetPosition;
        AudioKitSound* sound = manager->CreateSound(GetName(), info, mode, m_UseHardware);
        // A script's clip of no frames (or a shape the kit refuses) would play nothing without a word.
        if (sound == nullptr)
            ErrorStringObject(Format("The AudioClip '%s' of %d frames, %d channels at %d Hz gets no sound and stays silent: %s", GetName(),
                                     m_ScriptLengthFrames, m_Channels, m_Frequency, manager->GetLastError().c_str()),
                              GetInstanceID());
        return sound;
    }
    if (m_StreamingResourcePath.empty())
    {
        const UInt8* bytes = m_ImageBytes != nullptr ? m_ImageBytes : m_AudioData.data();
        const size_t size = m_ImageBytes != nullptr ? m_ImageSize : m_AudioData.size();
        if (size == 0)
        {
            // A clip made at run time has no bytes until it is given some, so an empty one is
            // reported only when it belongs to a file.
            if (IsPersistent())
                ErrorStringObject(Format("The AudioClip '%s' holds no sound data and stays silent", GetName()), GetInstanceID());
            return nullptr;
        }
        info.length = unsigned(size);
        // Once a sample is decoded, the swap with an empty vector gives back the memory, which
        // clear() would not. A stream goes on reading from the buffer, so its bytes must stay. A
        // clip that gave up its bytes has to be read from its file again in ReloadAfterRestart.
        AudioKitSound* sound = ReportCreation(manager->CreateSound(bytes, info, mode, m_UseHardware));
        // The kit holds the decoded sample: the encoded bytes are not needed any more.
        if (sound != nullptr && (mode & kAudioKitModeCreateStream) == 0 && m_ImageBytes == nullptr)
            std::vector<UInt8>().swap(m_AudioData);
        return sound;
    }
    // The kit reads this range from the companion file by itself. Transfer has checked that both
    // values are not negative, so the casts keep them.
    info.length = unsigned(m_StreamingResourceSize);
    info.fileOffset = unsigned(m_StreamingResourceOffset);
    return ReportCreation(manager->CreateSound(m_StreamingResourcePath.c_str(), info, mode, m_UseHardware));
}

// A clip of the data whose sound the kit refuses would play silence: the log names the clip and
// the kit's reason, and a sound cut short says what it lacks.
AudioKitSound* AudioClip::ReportCreation(AudioKitSound* sound) const
{
    // CreateSound has already found the manager and its system, so neither is tested again here.
    AudioManager& manager = GetAudioManager();
    if (sound == nullptr)
    {
        ErrorStringObject(Format("The AudioClip '%s' could not be loaded and stays silent: %s", GetName(), manager.GetLastError().c_str()),
                          GetInstanceID());
        return nullptr;
    }
    AudioKitSoundInfo info;
    if (manager.GetSystem()->GetSoundInfo(sound, &info) == kAudioKitOK && info.missingBytes > 0)
        WarningStringObject(Format("The AudioClip '%s' is cut short: %llu bytes of its sound data are missing; the part there is plays",
                                   GetName(), (unsigned long long)info.missingBytes),
                            GetInstanceID());
    return sound;
}

// The old sound is released first, so a failed load leaves the clip with none. True means that the
// kit could make the sound, not that m_Sound is set: a hardware stream returns true with m_Sound
// null.
bool AudioClip::LoadSound()
{
    ReleaseSound();
    AudioKitSound* sound = CreateSound();
    m_Sound = sound;
    if (sound == nullptr)
        return false;
    // State 0 lets ReadyToPlay answer without another attempt. The failure path above leaves the
    // state as it was.
    m_LoadState = 0;
    AudioKitSystem& system = *GetAudioManager().GetSystem();
    system.SetSoundUserData(sound, this);
    // Taken before m_Type and m_3D are rewritten below, so it equals the mode CreateSound has just
    // used.
    const uint32_t mode = CalculateMode();
    // Puts the sound in the list as the first entry CreateChannel can play, with no channel yet.
    // Hardware and download streams stay out of the list, because CreateChannel makes them anew
    // for each play.
    if ((mode & kAudioKitModeCreateStream) && !m_UseHardware && !m_StreamWhileDownloading)
        m_StreamInstances.push_back({sound, AudioKitChannelHandle()});
    AudioKitSoundInfo info;
    system.GetSoundInfo(sound, &info);
    m_Channels = info.channels;
    m_BitsPerSample = info.bits;
    // Zero means not set, so the kit's finding fills it in. A value already there is kept, while
    // channels, bits and frequency always follow the kit.
    if (m_Type == 0)
        m_Type = info.type;
    if (m_Format == 0)
        m_Format = info.format;
    m_Frequency = info.frequency;
    m_3D = (info.mode & kAudioKitMode3D) != 0;
    // This sound was opened only to learn its shape. GetLength and GetSampleCount give 0 for such
    // a clip until CreateChannel has made another.
    if (m_UseHardware && (mode & kAudioKitModeCreateStream))
    {
        // Each play opens its own stream.
        system.ReleaseSound(sound);
        m_Sound = nullptr;
    }
    return true;
}

void AudioClip::ReleaseSound()
{
    AudioManager* manager = GetAudioManagerPtr();
    AudioKitSystem* system = manager != nullptr ? manager->GetSystem() : nullptr;
    if (system != nullptr)
    {
        // With entries in the list, m_Sound is only a second pointer to one of them; releasing it
        // as well would free the same sound twice. It is released by itself only when the list is
        // empty.
        if (!m_StreamInstances.empty())
        {
            for (auto& instance : m_StreamInstances)
            {
                // The channel is stopped before the sound it plays is released.
                system->Stop(instance.second);
                system->ReleaseSound(instance.first);
            }
        }
        else if (m_Sound != nullptr)
            system->ReleaseSound(m_Sound);
    }
    // Done even without a sound system: the pointers are then dropped without a call to the kit.
    m_StreamInstances.clear();
    m_Sound = nullptr;
}

AudioKitChannelHandle AudioClip::CreateChannel(AudioSource*)
{
    AudioKitChannelHandle channel;
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr || manager->GetSystem() == nullptr)
        return channel;
    AudioKitSystem& system = *manager->GetSystem();
    const uint32_t mode = CalculateMode();
    // A sound that is not a stream can serve several channels at once, so all plays share m_Sound.
    // Passing true starts the channel paused, which lets the caller set it up before anything is
    // heard.
    if ((mode & kAudioKitModeCreateStream) == 0)
        channel = manager->PlaySound(m_Sound, true);
    else if (m_UseHardware || m_StreamWhileDownloading)
    {
        // Such a clip holds one sound at a time: the last play's sound is released and a new one
        // opened.
        ReleaseSound();
        m_Sound = CreateSound();
        channel = manager->PlaySound(m_Sound, true);
    }
    else
    {
        for (auto& instance : m_StreamInstances)
        {
            m_Sound = instance.first;
            bool paused = false;
            // Only the return code counts here: OK means that the channel still exists, paused or
            // not, so its sound is taken.
            if (system.GetPaused(instance.second, &paused) == kAudioKitOK)
                continue; // still playing or paused
            // The source that played this entry last may still hold the ended channel, and has to
            // let go of it before the entry gets a new one.
            if (AudioSource* owner = AudioSource::GetOwnerOfChannel(instance.second))
                owner->ForgetChannel(instance.second);
            instance.second = manager->PlaySound(instance.first, true);
            channel = instance.second;
            break;
        }
        // No entry was free, or the play on it failed. A stream has a single read position, so
        // another simultaneous play needs a sound of its own. Entries stay for reuse until
        // ReleaseSound empties the list.
        if (!channel)
        {
            AudioKitSound* sound = CreateSound();
            if (sound != nullptr)
            {
                system.SetSoundUserData(sound, this);
                m_Sound = sound;
                channel = manager->PlaySound(sound, true);
                m_StreamInstances.push_back({sound, channel});
            }
        }
    }
    if (channel)
        system.SetMode3D(channel, m_3D);
    return channel;
}

bool AudioClip::ReadyToPlay()
{
    // Without a web request there is nothing to wait for, so the answer is true even when the clip
    // has no sound. A web clip not yet loaded tries again on each call, until enough of the
    // download has arrived.
    if (m_LoadState == 0 || m_WebRequest == nullptr)
        return true;
    if (!LoadSound())
    {
        m_LoadState = 3;
        return false;
    }
    m_LoadState = 0;
    return true;
}

int AudioClip::GetTypeFromExtension(const std::string& extension)
{
    static const std::pair<const char*, int> kTypes[] = {{"ogg", 14}, {"mp2", 13}, {"mp3", 13}, {"wav", 20}, {"it", 10},
                                                         {"xm", 21},  {"s3m", 17}, {"mod", 12}};
    // The comparison is exact, which is why SetFromWebStream lower-cases the extension first:
    // "ogg" gives 14, "OGG" would give 0.
    for (const auto& entry : kTypes)
        if (extension == entry.first)
            return entry.second;
    return 0;
}

bool AudioClip::SetFromOggVorbisBytes(const UInt8* data, size_t size)
{
    // Null with size 0 passes and makes an empty clip, for which LoadSound returns false.
    if (data == nullptr && size != 0)
        return false;
    m_AudioData.assign(data, data + size);
    m_Type = kAudioKitTypeOGGVORBIS;
    m_Format = kAudioKitFormatPCM16;
    // Ogg Vorbis is not among the KeptCompressed types, so this load type streams it out of
    // m_AudioData, and the bytes are kept after loading.
    m_Stream = kCompressedInMemory;
    m_3D = false;
    m_UseHardware = false;
    return LoadSound();
}

bool AudioClip::SetFromWebStream(WWW* request, bool stream, int type)
{
    if (request == nullptr)
        return false;
    const std::string url = request->GetUrl();
    const size_t dot = url.rfind('.');
    // The last dot counts only when no slash follows it: "site.x/music" has no extension,
    // "site.x/a.WAV" has "WAV", lower-cased below.
    std::string extension = dot == std::string::npos || url.find('/', dot) != std::string::npos ? std::string() : url.substr(dot + 1);
    for (char& c : extension)
        c = ToLower(c);
    if (type == 0)
        type = GetTypeFromExtension(extension);
    m_Type = type;
    // This refusal and the next return before the request is linked, so no reference is taken and
    // the caller's request is left as it was.
    if (type == kAudioKitTypeOGGVORBIS)
    {
        ErrorString(Format("Streaming of '%s' on this platform is not supported", extension.c_str()));
        return false;
    }
    if (type == 0)
    {
        ErrorString(Format("Unable to determine the audio type from the URL (%s) . Please specify the type.", url.c_str()));
        return false;
    }
    request->SetAudioClip(this);
    request->AddRef();
    m_WebRequest = request;
    m_WebFailureReported = false;
    m_IsFromStreamSource = true;
    m_StreamWhileDownloading = stream;
    // The result is ignored on purpose: a download that has just begun often has no sound yet, and
    // ReadyToPlay repeats the attempt while m_LoadState is not 0.
    LoadSound();
    return true;
}

bool AudioClip::InitScriptClip(const std::string& name, int lengthFrames, int channels, int frequency, bool is3D, bool stream,
                               AudioKitPCMReadCallback read, AudioKitPCMSetPositionCallback setPosition)
{
    Reset();
    ReleaseSound();
    m_IsScriptClip = true;
    m_ScriptLengthFrames = lengthFrames;
    m_ScriptStream = stream;
    m_Channels = channels;
    m_Frequency = frequency;
    m_3D = is3D;
    // Four bytes a sample, the size CreateSound uses to work out the length of a script clip.
    m_Format = kAudioKitFormatPCMFloat;
    m_BitsPerSample = 32;
    m_ScriptRead = read;
    m_ScriptSetPosition = setPosition;
    SetName(name.c_str());
    m_ScriptDomain = GetCurrentScriptingDomain();
    // Without a running scripting runtime the clip is still made, with just the native callbacks.
    // All of this comes before LoadSound, which hands the callbacks to the kit; from then on they
    // can be called.
    if (ScriptingManager* scripting = IsMonoRuntimeRunning() ? GetScriptingManagerPtr() : nullptr)
    {
        // Made on first use, the managed object is the callbacks' receiver.
        GetManagedWrapper(this);
        ScriptingMethodLookup& methods = scripting->GetScriptingMethodRegistry();
        m_ScriptReaderMethod = methods.GetMethod("IlvarEngine", "AudioClip", "InvokePCMReaderCallback_Internal", 0);
        m_ScriptPositionMethod = methods.GetMethod("IlvarEngine", "AudioClip", "InvokePCMSetPositionCallback_Internal", 0);
        EnsureScriptAudioBuffers();
    }
    return LoadSound();
}

// Takes over a sound made elsewhere, to be released by this clip like one of its own. Unlike
// LoadSound, it overwrites type and format even when they are already set.
void AudioClip::SetSound(AudioKitSound* sound)
{
    ReleaseSound();
    m_Sound = sound;
    m_LoadState = sound != nullptr ? 0 : 3;
    AudioManager* manager = GetAudioManagerPtr();
    if (sound == nullptr || manager == nullptr || manager->GetSystem() == nullptr)
        return;
    // The clip takes its shape from the sound and becomes its user data.
    AudioKitSystem& system = *manager->GetSystem();
    system.SetSoundUserData(sound, this);
    AudioKitSoundInfo info;
    system.GetSoundInfo(sound, &info);
    m_Channels = info.channels;
    m_BitsPerSample = info.bits;
    m_Type = info.type;
    m_Format = info.format;
    m_Frequency = info.frequency;
    m_3D = (info.mode & kAudioKitMode3D) != 0;
}

// The kit answers in whole milliseconds, so 1500 gives 1.5. A clip without a sound and a failed
// query both give 0.
float AudioClip::GetLength() const
{
    AudioManager* manager = GetAudioManagerPtr();
    unsigned ms = 0;
    if (m_Sound == nullptr || manager == nullptr || manager->GetSystem()->GetSoundLength(m_Sound, &ms, kAudioKitTimeMS) != kAudioKitOK)
        return 0.0f;
    return float(ms) / 1000.0f;
}

// Counts frames, not single samples: one second of stereo at 44100 Hz gives 44100, not 88200.
int AudioClip::GetSampleCount() const
{
    AudioManager* manager = GetAudioManagerPtr();
    unsigned frames = 0;
    if (m_Sound == nullptr || manager == nullptr || manager->GetSystem()->GetSoundLength(m_Sound, &frames, kAudioKitTimePCM) != kAudioKitOK)
        return 0;
    return int(frames);
}

AudioKitSystem* AudioClip::SystemForSampleAccess(const char* streamedError) const
{
    AudioManager* manager = GetAudioManagerPtr();
    if (m_Sound == nullptr || manager == nullptr || manager->GetSystem() == nullptr)
        return nullptr;
    uint32_t mode = 0;
    // Asks the sound itself, since one given through SetSound need not match what CalculateMode
    // would say. If the query fails, mode stays 0 and the sound counts as not streamed.
    manager->GetSystem()->GetSoundMode(m_Sound, &mode);
    if (mode & kAudioKitModeCreateStream)
    {
        ErrorStringObject(streamedError, GetInstanceID());
        return nullptr;
    }
    return manager->GetSystem();
}

// Converts frames to bytes and locks that range: frame 100 of a 16-bit stereo clip starts at 100 *
// 2 * 2 = 400. After true the caller must unlock with the same pointers and lengths; after false
// there is nothing to unlock.
bool AudioClip::LockFrames(AudioKitSystem& system, int frameCount, int frameOffset, LockedFrames& locked) const
{
    locked.bytesPerSample = unsigned(m_BitsPerSample / 8);
    const unsigned frameBytes = unsigned(m_Channels) * locked.bytesPerSample;
    // A negative or oversized offset reaches the kit as one its lock refuses (and is logged).
    const int64_t offset = int64_t(frameOffset) * int64_t(frameBytes);
    const unsigned kitOffset = offset < 0 || offset > int64_t(UINT32_MAX) ? UINT32_MAX : unsigned(offset);
    const int result = system.LockSound(m_Sound, kitOffset, unsigned(frameCount) * frameBytes, &locked.first,
                                        &locked.firstLength, &locked.second, &locked.secondLength);
    if (result != kAudioKitOK)
        ErrorString(AudioKitErrorString(result));
    return result == kAudioKitOK;
}

// Treats the two regions as one run. With firstLength 8 and 2-byte samples, index 3 is byte 6 of
// the first region and index 4 is byte 0 of the second. The first region must end on a sample
// boundary.
UInt8* AudioClip::LockedFrames::SampleAt(size_t index) const
{
    const size_t at = index * bytesPerSample;
    return at < firstLength ? static_cast<UInt8*>(first) + at : static_cast<UInt8*>(second) + (at - firstLength);
}

bool AudioClip::SetData(const float* data, int frameCount, int frameOffset)
{
    // A negative count never reaches the kit: it gives a null system and is refused without a
    // message.
    AudioKitSystem* system = frameCount >= 0 ? SystemForSampleAccess("Cannot set data on streamed sample") : nullptr;
    if (system == nullptr)
        return false;
    if (!FormatConvertible(m_Format, true))
    {
        // Refused outright rather than dropping the samples silently.
        ErrorString("Conversion from this format NOT supported");
        return false;
    }
    const int total = GetSampleCount();
    // The count is cut to the length of the whole clip, whatever the offset: 1200 frames for a
    // clip of 1000 leave 1000, with 200 reported as discarded.
    if (frameCount > total)
    {
        WarningString(Format("Data too long to fit the audioclip: %s. %i sample(s) discarded", GetName(), frameCount - total));
        frameCount = total;
    }
    LockedFrames locked;
    if (!LockFrames(*system, frameCount, frameOffset, locked))
        return false;
    // Samples are interleaved, so the caller's array must hold frameCount * m_Channels floats: 500
    // stereo frames need 1000.
    const size_t samples = size_t(frameCount) * size_t(m_Channels);
    for (size_t i = 0; i < samples; ++i)
        StoreSample(data[i], m_Format, locked.SampleAt(i));
    system->UnlockSound(m_Sound, locked.first, locked.second, locked.firstLength, locked.secondLength);
    return true;
}

bool AudioClip::GetData(float* data, int frameCount, int frameOffset)
{
    AudioKitSystem* system = frameCount >= 0 ? SystemForSampleAccess("Cannot get data from streamed sample") : nullptr;
    if (system == nullptr)
        return false;
    const int total = GetSampleCount();
    if (frameCount > total)
    {
        WarningString(Format("Data longer than the AudioClip: %s. %i sample(s) copied", GetName(), total));
        frameCount = total;
    }
    LockedFrames locked;
    if (!LockFrames(*system, frameCount, frameOffset, locked))
        return false;
    const unsigned asked = unsigned(frameCount) * unsigned(m_Channels) * locked.bytesPerSample;
    bool copied = false;
    // Keeps the copy from running past the caller's array when a lock in two regions covers more
    // bytes than were asked for.
    if (locked.second != nullptr && locked.firstLength + locked.secondLength > asked)
        WarningString(Format("Array can not hold the number of samples (%d)", int(locked.firstLength + locked.secondLength - asked)));
    else if (!FormatConvertible(m_Format, false))
        ErrorString("Conversion from this format NOT supported");
    else
    {
        // Counts what was locked rather than what was asked; if that is less, the rest of the
        // caller's array stays untouched.
        const size_t samples = size_t(locked.firstLength + locked.secondLength) / locked.bytesPerSample;
        for (size_t i = 0; i < samples; ++i)
            data[i] = LoadSample(locked.SampleAt(i), m_Format);
        copied = true;
    }
    // Every path after a successful lock must come through here, which is why the refusals above
    // set no early return.
    system->UnlockSound(m_Sound, locked.first, locked.second, locked.firstLength, locked.secondLength);
    return copied;
}

void AudioClip::ReloadAfterRestart()
{
    // A clip that still has its source can make the sound again by itself. One whose bytes were
    // freed after decoding must be read from its file, and one with neither is left alone.
    if (!m_AudioData.empty() || m_ImageBytes != nullptr || !m_StreamingResourcePath.empty() || m_IsScriptClip)
        LoadSound();
    else if (IsPersistent())
        GetPersistentManager().RereadObject(*this);
}

int AudioClip::GetRuntimeMemorySize() const
{
    AudioManager* manager = GetAudioManagerPtr();
    size_t kit = 0;
    if (m_Sound != nullptr && manager != nullptr)
        manager->GetSystem()->GetSoundMemoryUsed(m_Sound, &kit);
    return Super::GetRuntimeMemorySize() + int(KitMemorySize(kit));
}

// Picks what to count by load type, given the bytes the kit reports for the sound. A disc stream
// counts only the kit's stream buffer, as its data stays in the file.
size_t AudioClip::KitMemorySize(size_t kit) const
{
    AudioManager* manager = GetAudioManagerPtr();
    switch (m_Stream)
    {
        case kDecompressOnLoad: return kit;
        case kStreamFromDisc:
        {
            unsigned size = 0;
            if (manager != nullptr && manager->GetSystem() != nullptr)
                manager->GetSystem()->GetStreamBufferSize(&size);
            return size;
        }
        case kCompressedInMemory:
            if (m_Type == 9 || m_Type == 22)
                return m_AudioData.capacity();
            // The encoded bytes stay in memory while they are streamed, so both parts count: a
            // capacity of 1000 and 200 in the kit make 1200.
            if (m_Type == 14)
                return m_AudioData.capacity() + kit;
            return kit;
        default: return 0;
    }
}
