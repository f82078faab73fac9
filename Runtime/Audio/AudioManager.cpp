/*
 * Owns the sound kit: starts it, closes it, restarts it on a speaker mode change, and steps it in
 * Update after listeners, sources and reverb zones. Components link themselves into its lists; a
 * source has one node for either the playing or the paused list and another that queues it for a
 * scheduled start. A pause holds the time GetDSPTime reports, and the ticks it lasted are summed
 * to shift scheduled starts and ends. Closing keeps the kit object for the next start. Sounds,
 * channels and microphone clips are made here too.
 */
#include "Runtime/Audio/AudioManager.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioReverbZone.h"
#include "Runtime/Audio/AudioScriptHooks.h"
#include "Runtime/Audio/AudioWebStream.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Misc/UserAuthorizationManager.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <vector>

namespace
{
// The kit mixes 100 channels at most; further plays steal by priority.
constexpr int kMaxChannels = 100;
constexpr unsigned kStreamBufferBytes = 64000;
constexpr int kStreamBufferUnitBytes = 8;
// Used only when a DSP buffer size is set; with a size of 0 the kit keeps its own size and count.
constexpr int kDSPBufferCount = 4;
// Capacity of the script reader array, in floats.
constexpr int kScriptReaderCapacity = 4096;

// Both are read in StartSoundSystem, so a change takes effect at the next start. Being outside the
// manager, they also hold across a reload.
AudioManager::OutputFactory* g_OutputFactory = nullptr;
bool g_MixerThreadEnabled = false;

// Kit memory lives under its own label, 16-byte aligned.
void* KitAlloc(size_t size) { return GetMemoryManager().Allocate(size, 16, kMemFMOD, 0, "", 0); }
// Reallocation and freeing name the same label as the allocation, so the three have to change
// together.
void* KitRealloc(void* pointer, size_t size) { return GetMemoryManager().Reallocate(pointer, size, 16, kMemFMOD, 0, "", 0); }
void KitFree(void* pointer) { GetMemoryManager().Deallocate(pointer, kMemFMOD); }

AudioKitVector ToKit(const Vector3f& v) { return {v.x, v.y, v.z}; }

// Reaches loaded objects whether or not they are in a manager list, so disabled components are
// included. The objects are gathered first and then handled; the function must not destroy one
// that is still waiting in the vector.
template<class T, class Function>
void ForEachLoaded(int classID, Function function)
{
    std::vector<Object*> objects;
    Object::FindAllDerivedObjects(classID, &objects, false);
    for (Object* object : objects)
        function(*static_cast<T*>(object));
}

// Walks a list taking each next node before the current one is handled (it may move lists).
template<class T, class Function>
void ForEachInList(List<T>& list, Function function)
{
    for (ListNode<T>* node = list.Begin(); node != list.End();)
    {
        // The function may move or unlink the node it is given, but not the one after it, since
        // that pointer is already held.
        ListNode<T>* next = node->GetNext();
        function(*node->GetData());
        node = next;
    }
}

// Compares addresses without touching the object behind the pointer. The time grows with the
// list's length.
template<class T>
bool ListHolds(const List<T>& list, const T* data)
{
    for (const ListNode<T>* node = list.Begin(); node != list.End(); node = node->GetNext())
        if (node->GetData() == data)
            return true;
    return false;
}

// Adds delta to one delay kind of a channel, carrying into the high word.
void PushDelay(AudioKitSystem& system, AudioKitChannelHandle channel, int kind, uint64_t delta)
{
    // Both times are read because SetDelay writes both; the one not asked for goes back unchanged.
    // If the read fails, the channel is left as it is.
    uint64_t start = 0, end = 0;
    if (system.GetDelay(channel, &start, &end) != kAudioKitOK)
        return;
    if (kind == kAudioDelayStart)
        start += delta;
    else
        end += delta;
    system.SetDelay(channel, start, end);
}
} // namespace

AudioManager::AudioManager(MemLabelIdentifier label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}

AudioManager::~AudioManager()
{
    // The close needs the kit, so it comes before the delete. The lists are emptied last: their
    // nodes belong to components that may outlive the manager and must not stay linked to it.
    CloseSoundSystem();
    delete m_System;
    m_System = nullptr;
    m_LastErrorString.clear();
    m_Sources.Clear();
    m_PausedSources.Clear();
    m_Listeners.Clear();
    m_ReverbZones.Clear();
    m_ScheduledSources.Clear();
}

template<class TransferFunction>
void AudioManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Volume, "m_Volume", 0x800);
    // The stored names are a mix of member names and names with spaces. Saved settings are found
    // by these exact strings, so they have to stay.
    transfer.Transfer(m_RolloffScale, "Rolloff Scale");
    transfer.Transfer(m_SpeedOfSound, "m_SpeedOfSound");
    transfer.Transfer(m_DopplerFactor, "Doppler Factor");
    transfer.TransferWithTypeString(m_DefaultSpeakerMode, "Default Speaker Mode", "SInt32");
    transfer.Transfer(m_DSPBufferSize, "m_DSPBufferSize");
}

IMPLEMENT_CLASS(AudioManager)
IMPLEMENT_OBJECT_SERIALIZE(AudioManager)

AudioManager& GetAudioManager() { return *GetAudioManagerPtr(); }
// Null while the slot is empty. GetAudioManager dereferences this result, so it needs a manager in
// place.
AudioManager* GetAudioManagerPtr() { return static_cast<AudioManager*>(GetManagerSlot(ManagerContext::kAudioManager)); }

void AudioManager::SetOutputFactory(OutputFactory* factory) { g_OutputFactory = factory; }
void AudioManager::SetMixerThreadEnabled(bool enabled) { g_MixerThreadEnabled = enabled; }

// Remembers the error without logging it. A later success does not clear the stored text and
// number, so they tell of the last failure, not of the last call.
bool AudioManager::CheckResult(int result)
{
    if (result == kAudioKitOK)
        return true;
    m_LastErrorString = AudioKitErrorString(result);
    m_LastResult = result;
    return false;
}

// The answer is the reverse of CheckResult: true means the call failed and has been logged, which
// lets the start-up steps read as "if it fails, return".
bool AudioManager::Fail(int result, const char* message)
{
    if (CheckResult(result))
        return false;
    ErrorString(std::string(message) + m_LastErrorString);
    return true;
}

// Without a kit the default rate is returned, so that callers can divide by it.
int AudioManager::GetOutputSampleRate() const { return m_System != nullptr ? m_System->GetSampleRate() : AudioKitSystem::kDefaultSampleRate; }

// Brings the kit up in a fixed order: output, driver, speaker mode and buffer size before Init,
// then the callbacks and groups. A failing step returns false and leaves the kit object in place
// for another try, so callers also ask whether it is initialized.
bool AudioManager::StartSoundSystem()
{
    // A kit object left from a close or a failed start is used again; the memory callbacks are
    // installed once, before the first one is created.
    if (m_System == nullptr)
    {
        AudioKitMemoryCallbacks memory;
        memory.alloc = &KitAlloc;
        memory.realloc = &KitRealloc;
        memory.free = &KitFree;
        AudioKitMemoryInitialize(memory);
        AudioKitSystem* made = nullptr;
        if (Fail(AudioKitSystemCreate(&made), "FMOD failed to initialize ... "))
            return false;
        m_System = made;
    }
    if (g_OutputFactory != nullptr)
        m_System->SetOutput(g_OutputFactory());

    int drivers = 0;
    if (Fail(m_System->GetNumDrivers(&drivers), "FMOD failed to get number of drivers ... "))
        return false;
    if (drivers == 0)
    {
        // Said once in the log, so that a silent game can be told from a broken one.
        ConsolePrintf("No sound output device: the sound is mixed without being played\n");
        if (Fail(m_System->SetOutputType(kAudioKitOutputNoSound), "FMOD failed to initialize nosound device ... "))
            return false;
    }

    int driver = 0;
    m_System->GetDriver(&driver);
    if (Fail(m_System->GetDriverCaps(driver, &m_DriverCaps, &m_DriverSpeakerMode), "FMOD failed to get driver capabilities ... "))
        return false;

    // A device with fewer speakers gets its own mode; 7 is encoded into two channels and always fits.
    m_ActualSpeakerMode = m_DefaultSpeakerMode;
    // With the project at mode 6 and the device at 3, the result is 3; a device at 6 or above
    // leaves the project's mode.
    if (m_DriverSpeakerMode < m_DefaultSpeakerMode && m_DefaultSpeakerMode != kAudioKitSpeakerPrologic)
        m_ActualSpeakerMode = m_DriverSpeakerMode;
    if (m_System->SetSpeakerMode(m_ActualSpeakerMode) != kAudioKitOK)
    {
        ErrorString("FMOD could not set speaker mode to the one specified in the project settings. Falling back to stereo.");
        if (Fail(m_System->SetSpeakerMode(kAudioKitSpeakerStereo), "FMOD failed to set speaker mode ... "))
            return false;
    }

    if (m_DSPBufferSize != 0 && Fail(m_System->SetDSPBufferSize(m_DSPBufferSize, kDSPBufferCount), "FMOD failed to set DSP Buffer size ... "))
        return false;
    int initialized = m_System->Init(kMaxChannels);
    // One retry, and only when there was a device. With no drivers the soundless output was
    // already chosen above, so trying it again would change nothing.
    if (initialized == kAudioKitOutputInit && drivers != 0)
    {
        // An output that does not open (a sound device taken, a mix file that cannot be written)
        // leaves the game silent, not without sound: every later sound call would fail and log.
        ErrorString(std::string("FMOD failed to open its output (") + AudioKitErrorString(initialized) +
                    "): the sound is mixed without being played");
        if (Fail(m_System->SetOutputType(kAudioKitOutputNoSound), "FMOD failed to initialize nosound device ... "))
            return false;
        initialized = m_System->Init(kMaxChannels);
    }
    if (Fail(initialized, "FMOD failed to initialize ... "))
        return false;
    // A pushed output is mixed on the mixer thread; a pulled one (the sound device) on the device's
    // own thread, which refuses a mixer thread. Without its thread (no memory left for one) a pushed
    // mix stands still: the game goes on silent.
    if (g_MixerThreadEnabled)
    {
        const int started = m_System->StartMixerThread();
        // A bad command result is passed over quietly, because an output that refuses a mixer
        // thread is no failure.
        if (started != kAudioKitOK && started != kAudioKitBadCommand)
            ErrorString("FMOD failed to start its mixer thread: the game is silent");
    }
    if (Fail(m_System->SetStreamBufferSize(kStreamBufferBytes, kStreamBufferUnitBytes), "FMOD failed to initialize ... "))
        return false;
    if (Fail(m_System->SetSystemCallback(&AudioManager::DeviceListChanged, this), "FMOD failed to setup system callbacks ... "))
        return false;
    if (Fail(m_System->Set3DRolloffCallback(&AudioSource::RolloffCallback, nullptr), "FMOD failed to setup channel callbacks ... "))
        return false;

    const char* groupsFailed = "FMOD failed to setup channel groups ... ";
    // The main mix and the ignore mix hang side by side under the master group. SetVolume acts on
    // the main mix alone, so what plays in the other keeps its level.
    if (Fail(m_System->CreateChannelGroup("MainMix", &m_ChannelGroupMainMix), groupsFailed))
        return false;
    m_MasterGroup = m_System->GetMasterChannelGroup();
    if (Fail(m_System->AddGroup(m_MasterGroup, m_ChannelGroupMainMix), groupsFailed))
        return false;
    if (Fail(m_System->CreateChannelGroup("IgnoreMix", &m_ChannelGroupIgnoreMix), groupsFailed))
        return false;
    if (Fail(m_System->AddGroup(m_MasterGroup, m_ChannelGroupIgnoreMix), groupsFailed))
        return false;
    if (Fail(m_System->CreateChannelGroup("Preview", &m_ChannelGroupPreview), groupsFailed))
        return false;
    m_System->SetGroupVolume(m_ChannelGroupIgnoreMix, 1.0f);

    // Records the mode asked for, not the one the device got. CompleteLoad and SetSpeakerMode
    // compare the two fields to see whether the setting changed; a stored fallback would make them
    // reload each time on a smaller device.
    m_ActualSpeakerMode = m_DefaultSpeakerMode;
    int dspLength = 0;
    m_System->GetDSPBufferSize(&dspLength, nullptr);
    // The script arrays themselves are the script filter's (a later area); their sizes are fixed here.
    const int outputChannels = m_System->GetOutputChannels();
    const int maxInputChannels = 8;
    // Room for one DSP block with at least 8 channels: a block of 1024 on a stereo output gives
    // 1024 * 8 = 8192. More than 8 output channels raise the size accordingly.
    m_ScriptBufferCapacity[0] = dspLength * std::max(outputChannels, maxInputChannels);
    m_ScriptBufferCapacity[1] = kScriptReaderCapacity;
    // The reader capacity, index 1, is passed first and the block capacity second.
    CreateScriptAudioBuffers(size_t(m_ScriptBufferCapacity[1]), size_t(m_ScriptBufferCapacity[0]));
    return true;
}

int AudioManager::DeviceListChanged(AudioKitSystem* system, int type, void*)
{
    // Only type 0 is acted on; other events report success.
    if (type != 0)
        return kAudioKitOK;
    int drivers = 0;
    int result = system->GetNumDrivers(&drivers);
    // With no device left the present driver stays selected, and the OK from the count is
    // returned.
    if (result != kAudioKitOK || drivers == 0)
        return result;
    // Moves the output to driver 0 after the device list has changed.
    result = system->SetDriver(0);
    if (result != kAudioKitOK)
        ErrorString(Format("FMOD failed to initialize default device...(%s)", AudioKitErrorString(result)));
    return result;
}

void AudioManager::ReleaseGroups()
{
    // Needs a live kit, which CloseSoundSystem has checked. Clearing each handle keeps a second
    // close from releasing a group twice.
    for (AudioKitGroup** group : {&m_ChannelGroupPreview, &m_ChannelGroupMainMix, &m_ChannelGroupIgnoreMix})
    {
        if (*group != nullptr)
            m_System->ReleaseGroup(*group);
        *group = nullptr;
    }
    // The master group belongs to the kit; only the handle is cleared.
    m_MasterGroup = nullptr;
}

// Takes things down from the users to the used: sources, filters and reverbs, then the groups,
// then the clips' sounds, and the kit last. The kit object itself stays, so StartSoundSystem can
// start it again.
void AudioManager::CloseSoundSystem()
{
    if (m_System != nullptr)
    {
        ForEachLoaded<AudioSource>(ClassID(AudioSource), [](AudioSource& source) { source.CloseCleanup(); });
        ForEachLoaded<AudioListener>(ClassID(AudioListener), [](AudioListener& listener) { listener.ReleaseFilters(); });
        ForEachLoaded<AudioReverbZone>(ClassID(AudioReverbZone), [](AudioReverbZone& zone) { zone.ReleaseReverb(); });
        ReleaseGroups();
        ForEachLoaded<AudioClip>(ClassID(AudioClip), [](AudioClip& clip) { clip.ReleaseSound(); });
        m_System->Close();
    }
    // Outside the test above, so the script buffers go even when there is no kit. Their capacities
    // return to 0 along with them.
    DestroyScriptAudioBuffers();
    m_ScriptBufferCapacity[0] = m_ScriptBufferCapacity[1] = 0;
}

// Everything made by the closed kit is invalid, so it has to be built again. If the start fails,
// nothing is rebuilt and the components stay without kit objects.
void AudioManager::ReloadSoundSystem()
{
    CloseSoundSystem();
    if (!StartSoundSystem())
        return;
    // Clips come before the sources that play them.
    ForEachLoaded<AudioClip>(ClassID(AudioClip), [](AudioClip& clip) { clip.ReloadAfterRestart(); });
    ForEachLoaded<MonoBehaviour>(ClassID(MonoBehaviour), [](MonoBehaviour& behaviour) {
        // A unit made anew takes its bypass from whether its script is enabled.
        if (GetScriptFilterUnit(behaviour, true) != nullptr)
            SetScriptFilterBypass(behaviour, !behaviour.GetEnabled());
    });
    ForEachLoaded<AudioSource>(ClassID(AudioSource), [](AudioSource& source) { source.CompleteLoad(0); });
    // The close went over all loaded listeners and zones; here those in the lists, the active
    // ones, get their units back.
    ForEachInList(m_Listeners, [](AudioListener& listener) { listener.ApplyFilters(); });
    ForEachInList(m_ReverbZones, [](AudioReverbZone& zone) { zone.EnsureReverb(); });
}

void AudioManager::CompleteLoad(int)
{
    if (m_System == nullptr || !m_System->IsInitialized())
    {
        // The result is not used; the test below asks the kit itself whether it is running. A
        // fresh start also ends any pause.
        StartSoundSystem();
        m_IsPaused = false;
        if (m_System == nullptr || !m_System->IsInitialized())
            return;
    }
    // The kit was already running with another mode, which is set before Init, so the whole system
    // is restarted.
    if (m_DefaultSpeakerMode != m_ActualSpeakerMode)
    {
        ReloadSoundSystem();
        if (m_System == nullptr || !m_System->IsInitialized())
            return;
    }
    // Sent after any restart, since that creates the main mix group anew.
    m_CurrentVolume = m_Volume;
    m_System->SetGroupVolume(m_ChannelGroupMainMix, m_Volume);
    m_System->Set3DSettings(m_DopplerFactor, 1.0f, m_RolloffScale);
}

void AudioManager::SetSpeakerMode(int mode)
{
    // Without a kit the mode is just kept, and the next start uses it.
    m_DefaultSpeakerMode = mode;
    if (m_System != nullptr && m_DefaultSpeakerMode != m_ActualSpeakerMode)
        ReloadSoundSystem();
}

double AudioManager::GetDSPTime() const
{
    if (m_System == nullptr)
        return 0.0;
    const double rate = double(GetOutputSampleRate());
    // While paused the clock is taken as it stood when the pause began, so the time stands still.
    // At a rate of 48000, a clock of 96000 with 48000 pause ticks gives 1.0 second.
    const uint64_t clock = m_IsPaused ? m_PauseStartTicks : m_System->GetDSPClock();
    return double(uint64_t(clock - m_AccumulatedPauseTicks)) / rate;
}

void AudioManager::SetPause(bool pause)
{
    // A repeated call must do nothing: a second pause would overwrite the start tick, and a second
    // resume would count the same pause twice.
    if (pause == m_IsPaused)
        return;
    // Set before the lists are walked, because AddAudioSource turns away a held source while the
    // flag is true.
    m_IsPaused = pause;
    if (m_System == nullptr)
        return;
    const uint64_t clock = m_System->GetDSPClock();
    if (pause)
    {
        m_PauseStartTicks = clock;
        ForEachInList(m_Sources, [this](AudioSource& source) {
            if (source.IsPlaying())
            {
                // Paused first, then moved to the held list; being in that list is what marks a
                // source for the resume. Sources that were not playing stay where they are.
                source.Pause();
                AddPausedSource(&source);
            }
            for (const auto& oneShot : source.GetOneShots())
                m_System->SetPaused(oneShot->channel, true);
        });
        return;
    }
    // A pause from tick 48000 to 72000 gives 24000: a start planned at 100000 moves to 124000, and
    // GetDSPTime goes on from where it stopped.
    const uint64_t delta = clock - m_PauseStartTicks;
    m_AccumulatedPauseTicks += delta;
    ForEachInList(m_PausedSources, [this, delta](AudioSource& source) {
        // Play comes first, because the delays are then set on the source's main channel as it is
        // after playing.
        source.Play(0.0);
        if (source.HasScheduledStart())
            PushDelay(*m_System, source.GetMainChannel(), kAudioDelayStart, delta);
        if (source.HasScheduledEnd())
            PushDelay(*m_System, source.GetMainChannel(), kAudioDelayEnd, delta);
    });
    ForEachInList(m_Sources, [this](AudioSource& source) {
        const bool paused = m_IsPaused && !source.GetIgnoreListenerPause();
        for (const auto& oneShot : source.GetOneShots())
            m_System->SetPaused(oneShot->channel, paused);
    });
}

void AudioManager::SetVolume(float volume)
{
    if (m_System == nullptr)
        return;
    // The master volume is a level from silence to full, as a source's is: a louder one would
    // drive every sound past full scale, and fill the reverb with a tail that outlasts it.
    volume = std::clamp(volume, 0.0f, 1.0f);
    m_System->SetGroupVolume(m_ChannelGroupMainMix, volume);
    // The current volume changes while the serialized m_Volume keeps the project's value, which
    // CompleteLoad applies again.
    m_CurrentVolume = volume;
}

void AudioManager::Update()
{
    if (m_System == nullptr)
        return;
    // Read once, so that sources scheduled relative to now in the same frame share the same
    // starting tick.
    const uint64_t clock = m_System->GetDSPClock();
    ForEachInList(m_ScheduledSources, [this, clock](AudioSource& source) {
        const double delay = source.GetScheduledDelay();
        const AudioKitChannelHandle channel = source.GetMainChannel();
        if (delay != 0.0)
        {
            const double rate = double(GetOutputSampleRate());
            // A positive delay is a point on the clock of GetDSPTime, which leaves out pauses, so
            // the pause ticks are added to get the kit's clock. A negative one counts from now:
            // its size is added to the present clock. Zero sets no start time.
            const uint64_t start = delay > 0.0 ? AudioClockTicks(delay, rate) + m_AccumulatedPauseTicks : AudioClockTicks(-delay, rate) + clock;
            uint64_t oldStart = 0, end = 0;
            // Read to keep the end time, since SetDelay writes both.
            m_System->GetDelay(channel, &oldStart, &end);
            m_System->SetDelay(channel, start, end);
        }
        source.SetScheduledFlags(true, source.HasScheduledEnd());
        // A source started during the listener pause waits with the sources the pause holds and
        // resumes with them.
        const bool heldByPause = m_IsPaused && !source.GetIgnoreListenerPause();
        // The start time is in place before the channel is let go, so it cannot sound too early.
        m_System->SetPaused(channel, source.IsPaused() || heldByPause);
        if (heldByPause && !source.IsPaused())
            AddPausedSource(&source);
        else
            AddAudioSource(&source);
    });
    // Handled sources join another list through their other node, so they are still queued here;
    // without this they would be scheduled again next frame.
    m_ScheduledSources.Clear();

    // Positions, volumes and zones are brought up to date before the kit's own update, so that it
    // works with this frame's values.
    ForEachInList(m_Listeners, [](AudioListener& listener) { listener.Update(); });
    ForEachInList(m_Sources, [](AudioSource& source) { source.Update(); });
    ForEachInList(m_ReverbZones, [](AudioReverbZone& zone) { zone.Update(); });
    m_System->Update();
}

void AudioManager::FixedUpdate()
{
    if (m_System == nullptr)
        return;
    // Serves components that measure velocity in the fixed step. The kit itself is stepped in
    // Update only.
    ForEachInList(m_Listeners, [](AudioListener& listener) { listener.FixedUpdate(); });
    ForEachInList(m_Sources, [](AudioSource& source) { source.FixedUpdate(); });
}

// Nothing starts yet: the next Update reads the delay and starts the source. The sign chooses
// between a point in time and a distance from now.
void AudioManager::ScheduleSource(AudioSource* source, double delay)
{
    source->SetScheduledDelay(delay);
    m_ScheduledSources.PushBack(source->GetScheduleNode());
}

void AudioManager::AddAudioSource(AudioSource* source)
{
    // A source the listener pause holds stays with the held ones until the resume plays them
    // again: a one-shot started on it meanwhile would have left its paused clip behind for good.
    if (m_IsPaused && ListHolds(m_PausedSources, source))
        return;
    m_Sources.PushBack(source->GetListNode());
}

// Uses the same node as AddAudioSource, so a source is in the playing list or the held one, not in
// both.
void AudioManager::AddPausedSource(AudioSource* source) { m_PausedSources.PushBack(source->GetListNode()); }

void AudioManager::RemoveAudioSource(AudioSource* source)
{
    // Both nodes are unlinked, which covers the scheduled, playing and held lists without asking
    // where the source is.
    source->GetScheduleNode().RemoveFromList();
    source->GetListNode().RemoveFromList();
}

void AudioManager::AddAudioReverbZone(AudioReverbZone* zone) { m_ReverbZones.PushBack(zone->GetListNode()); }

void AudioManager::RemoveAudioReverbZone(AudioReverbZone* zone) { zone->GetListNode().RemoveFromList(); }

bool AudioManager::IsReverbZoneActive(const AudioReverbZone* zone) const
{
    bool found = false;
    // The cast is there because the list walk takes a list it may change; this function changes
    // nothing.
    ForEachInList(const_cast<List<AudioReverbZone>&>(m_ReverbZones), [&](AudioReverbZone& z) { found = found || &z == zone; });
    return found;
}

void AudioManager::AddAudioListener(AudioListener* listener) { m_Listeners.PushBack(listener->GetListNode()); }

void AudioManager::RemoveAudioListener(AudioListener* listener) { listener->GetListNode().RemoveFromList(); }

AudioListener* AudioManager::GetAudioListener() const
{
    // Listeners are appended, so the one before the end is the last enabled. The empty test comes
    // first, as there is then no listener before the end.
    return m_Listeners.IsEmpty() ? nullptr : m_Listeners.End()->GetPrevious()->GetData();
}

bool AudioManager::IsSourceActive(const AudioSource* source) const { return ListHolds(m_Sources, source); }
bool AudioManager::IsSourcePausedByManager(const AudioSource* source) const { return ListHolds(m_PausedSources, source); }
bool AudioManager::IsSourceScheduled(const AudioSource* source) const { return ListHolds(m_ScheduledSources, source); }

void AudioManager::SetListenerAttributes(const Vector3f& position, const Vector3f& velocity, const Vector3f& forward, const Vector3f& up)
{
    if (m_System == nullptr)
        return;
    m_System->Set3DListenerAttributes(ToKit(position), ToKit(velocity), ToKit(forward), ToKit(up));
}

// A Rigidbody on the object or on any ancestor means it is moved in the fixed step, so velocity is
// measured there. Without one, or without a game object, the frame update is used.
int AudioManager::GetAutomaticUpdateMode(GameObject* gameObject)
{
    Transform* transform = gameObject != nullptr ? static_cast<Transform*>(gameObject->GetTransformComponent()) : nullptr;
    for (; transform != nullptr; transform = transform->GetParent())
    {
        GameObject* owner = transform->GetGameObject();
        if (owner != nullptr && owner->FindComponentDerivedFrom(ClassID(Rigidbody)) != nullptr)
            return kVelocityUpdateFixed;
    }
    return kVelocityUpdateDynamic;
}

void AudioManager::LogResult(const char* message, int result)
{
    ErrorString(Format("%s. result=%d (%s)", message, result, AudioKitErrorString(result)));
}

namespace
{
bool MicrophoneAuthorized() { return GetUserAuthorizationManager().HasUserAuthorization(2); }
} // namespace

std::vector<std::string> AudioManager::GetRecordDevices()
{
    std::vector<std::string> names;
    // Cleared before the checks, so a lost permission also forgets the devices found earlier.
    m_MicrophoneDevices.clear();
    if (m_System == nullptr || !MicrophoneAuthorized())
        return names;
    int count = 0;
    if (m_System->GetRecordNumDrivers(&count) != kAudioKitOK)
        return names;
    for (int i = 0; i < count; ++i)
    {
        std::string name;
        m_System->GetRecordDriverName(i, &name);
        std::string unique = name;
        // Equal names get a number, so that each can be looked up: three devices called "Mic"
        // become "Mic", "Mic 1" and "Mic 2".
        for (int n = 1; m_MicrophoneDevices.count(unique) != 0; ++n)
            unique = name + Format(" %i", n);
        names.push_back(unique);
        m_MicrophoneDevices[unique] = i;
    }
    return names;
}

int AudioManager::GetRecordDeviceIndex(const std::string& name)
{
    // Fills the map when it is empty, so a name can be used without listing the devices first. An
    // unknown name gives device 0.
    if (m_MicrophoneDevices.empty())
        GetRecordDevices();
    auto it = m_MicrophoneDevices.find(name);
    return it != m_MicrophoneDevices.end() ? it->second : 0;
}

void AudioManager::GetRecordDeviceCaps(int index, int* minFrequency, int* maxFrequency)
{
    // Without a kit the two outputs are not written, so the caller has to set them beforehand.
    if (m_System == nullptr)
        return;
    int caps = 0;
    if (int result = m_System->GetRecordDriverCaps(index, &caps, minFrequency, maxFrequency))
        LogResult("Failed to get record driver caps", result);
}

// Returns the instance ID of a new clip that the recording fills, or 0 on failure. The checks on
// length and frequency also keep the size computed below above zero.
int AudioManager::StartRecording(int index, bool loop, int seconds, int frequency)
{
    if (m_System == nullptr || !MicrophoneAuthorized())
        return 0;
    if (seconds < 1)
    {
        ErrorString("Length of the recording must be greater than zero (0)");
        return 0;
    }
    if (frequency < 1)
    {
        ErrorString("Frequency must be greater than zero (0)");
        return 0;
    }
    int caps = 0, minFrequency = 0, maxFrequency = 0;
    if (int result = m_System->GetRecordDriverCaps(index, &caps, &minFrequency, &maxFrequency))
    {
        LogResult("Failed to get record driver caps", result);
        return 0;
    }
    int format = kAudioKitFormatPCM16, bytes = 2;
    // The first matching bit wins, so 16 bits are preferred even over finer formats: caps of 0x18
    // give PCM16. With none of the bits set, the PCM16 chosen above stays.
    if (caps & 0x10)
        format = kAudioKitFormatPCM16, bytes = 2;
    else if (caps & 0x8)
        format = kAudioKitFormatPCM8, bytes = 1;
    else if (caps & 0x20)
        format = kAudioKitFormatPCM24, bytes = 3;
    else if (caps & 0x40)
        format = kAudioKitFormatPCM32, bytes = 4;
    else if (caps & 0x80)
        format = kAudioKitFormatPCMFloat, bytes = 4;
    // In 64 bits: the kit refuses more than 2 GiB.
    const uint64_t length = uint64_t(frequency) * uint64_t(seconds) * uint64_t(bytes);
    AudioKitCreateInfo info;
    info.channels = 1;
    info.format = format;
    info.defaultFrequency = frequency;
    // Capped, not cut to 32 bits: a wrapped size could look small and valid, while the capped one
    // is refused. Ten seconds at 44100 in 16 bits take 882000 bytes.
    info.length = length > 0xFFFFFFFFull ? 0xFFFFFFFFu : unsigned(length);
    AudioKitSound* sound = nullptr;
    if (int result = m_System->CreateSound(nullptr, kAudioKitModeOpenUser | kAudioKitMode2D | kAudioKitModeSoftware, &info, &sound))
    {
        LogResult("Failed to create sound clip for recording", result);
        return 0;
    }
    if (int result = m_System->RecordStart(index, sound, loop))
    {
        LogResult("Starting Microphone failed", result);
        // No clip holds the sound yet, so it has to be released here or it would leak.
        m_System->ReleaseSound(sound);
        return 0;
    }
    AudioClip* clip = static_cast<AudioClip*>(Object::CreateByClassID(ClassID(AudioClip)));
    clip->Reset();
    clip->SetSound(sound);
    clip->SetName("Microphone");
    return clip->GetInstanceID();
}

bool AudioManager::EndRecording(int index)
{
    // False only tells that there is no kit; stopping a device that was not recording still
    // returns true.
    if (m_System == nullptr)
        return false;
    m_System->RecordStop(index);
    return true;
}

bool AudioManager::IsRecording(int index)
{
    bool recording = false;
    if (m_System != nullptr)
        m_System->IsRecording(index, &recording);
    return recording;
}

int AudioManager::GetRecordPosition(int index)
{
    unsigned position = 0;
    if (m_System != nullptr)
        m_System->GetRecordPosition(index, &position);
    return int(position);
}

AudioKitSound* AudioManager::CreateSoundFromWebStream(WWW* request, bool is3D, int type, int format, int frequency, int channels, bool stream)
{
    // Failures return null without logging; the kit's error is kept by CheckResult.
    if (m_System == nullptr || request == nullptr)
        return nullptr;
    uint32_t mode = kAudioKitModeLoopNormal | kAudioKitMode3DCustomRolloff;
    if (type == 16)
        mode |= kAudioKitModeOpenRaw;
    mode |= is3D ? (kAudioKitMode3D | kAudioKitModeSoftware) : (kAudioKitMode2D | kAudioKitModeSoftware);
    // MPEG data is searched for its start, other types have their tags ignored; the two modes
    // exclude each other here.
    mode |= type == kAudioKitTypeMPEG ? kAudioKitModeMPEGSearch : kAudioKitModeIgnoreTags;
    mode |= stream ? kAudioKitModeCreateStream : kAudioKitModeCreateSample;
    AudioKitCreateInfo info;
    info.suggestedType = type;
    info.format = format;
    info.defaultFrequency = frequency;
    info.channels = channels;
    info.decodeBufferSize = 16384;
    // The request is passed in place of a file name, and these four functions do the opening,
    // reading and seeking that a file would otherwise need.
    info.fileOpen = &AudioWebStreamOpen;
    info.fileClose = &AudioWebStreamClose;
    info.fileRead = &AudioWebStreamRead;
    info.fileSeek = &AudioWebStreamSeek;
    AudioKitSound* sound = nullptr;
    const int result = m_System->CreateSound(request, mode, &info, &sound);
    if (!CheckResult(result))
        return nullptr;
    m_System->SetSoundMode(sound, kAudioKitModeLoopOff);
    return sound;
}

AudioKitSound* AudioManager::CreateSound(const void* nameOrData, AudioKitCreateInfo& info, uint32_t mode, bool useHardware)
{
    if (m_System == nullptr)
        return nullptr;
    // Declared out here because nameOrData may point into it, and both creation attempts below
    // read it.
    std::vector<uint16_t> widePath;
    // Any of these bits means that nameOrData is not a narrow path: it is data, unused, or already
    // wide.
    const uint32_t sources = kAudioKitModeOpenUser | kAudioKitModeOpenMemory | kAudioKitModeUnicode | kAudioKitModeOpenMemoryPoint;
    if ((mode & sources) == 0)
    {
        // A file path: to UTF-16 with two terminating zero units.
        const std::string path = nameOrData != nullptr ? static_cast<const char*>(nameOrData) : "";
        for (size_t i = 0; i < path.size();)
        {
            const unsigned char c = static_cast<unsigned char>(path[i]);
            // The lead byte tells how many bytes follow, and the mask keeps its payload bits. For
            // C3 A9 one byte follows: 3 shifted by 6, joined with 0x29, gives 0xE9. A sequence cut
            // off by the end of the path stops there.
            const int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
            uint32_t code = extra == 0 ? c : c & (0x3F >> extra);
            size_t j = i + 1;
            for (; j < path.size() && j <= i + size_t(extra); ++j)
                code = (code << 6) | (static_cast<unsigned char>(path[j]) & 0x3F);
            i = j;
            if (code >= 0x10000)
            {
                // Codes above 16 bits become a surrogate pair: 0x1F600 less 0x10000 is 0xF600,
                // which gives 0xD83D and 0xDE00.
                code -= 0x10000;
                widePath.push_back(uint16_t(0xD800 + (code >> 10)));
                widePath.push_back(uint16_t(0xDC00 + (code & 0x3FF)));
            }
            else
                widePath.push_back(uint16_t(code));
        }
        widePath.push_back(0);
        widePath.push_back(0);
        nameOrData = widePath.data();
        mode |= kAudioKitModeUnicode;
    }
    if (mode & kAudioKitModeCreateStream)
    {
        // Changes the caller's info, as do the lines below, since it is passed by reference.
        if (info.suggestedType == kAudioKitTypeMPEG)
            info.suggestedType = 24;
        info.hardwareDecodePolicy = useHardware ? 0 : 1;
    }
    AudioKitSound* sound = nullptr;
    int result = m_System->CreateSound(nameOrData, mode, &info, &sound);
    // A format that is not recognised gets one more try as MPEG; other errors are final.
    if (result == kAudioKitFormat)
    {
        info.suggestedType = kAudioKitTypeMPEG;
        result = m_System->CreateSound(nameOrData, mode, &info, &sound);
    }
    if (!CheckResult(result))
        return nullptr;
    // Looping is chosen per channel.
    m_System->SetSoundMode(sound, kAudioKitModeLoopOff);
    return sound;
}

// While the listener pause lasts, a new channel starts paused whatever the caller asked. Without a
// kit or a sound the default handle is returned, and an error of the kit is stored but not logged.
AudioKitChannelHandle AudioManager::PlaySound(AudioKitSound* sound, bool paused)
{
    AudioKitChannelHandle channel;
    if (m_System == nullptr || sound == nullptr)
        return channel;
    CheckResult(m_System->PlaySound(sound, paused || m_IsPaused, &channel));
    return channel;
}
