/*
 * Plays a clip, or a script filter when there is none, on one main channel, with one-shot clips
 * beside it. Play and PlayOneShot prepare a dry and a wet group, put the game object's filters on
 * the wet one, create a channel, tag it with user data leading back here and send the settings.
 * Update or FixedUpdate, by velocity mode, then moves the channels and drops finished one-shots.
 * The kit gets its distance gain from RolloffCallback, which finds the source through that user
 * data. Stop, ForgetChannel and CloseCleanup take things down, channels before what they run
 * through.
 */
#include "Runtime/Audio/AudioSource.h"

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioFilter.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioScriptHooks.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioRolloff.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Looked up on each use instead of stored, as the manager or its system may be missing; callers
// test for null.
AudioKitSystem* SourceSystem()
{
    AudioManager* manager = GetAudioManagerPtr();
    return manager != nullptr ? manager->GetSystem() : nullptr;
}

void LogKitError(int result)
{
    if (result != kAudioKitOK)
        ErrorString(AudioKitErrorString(result));
}

AudioKitVector ToKit(const Vector3f& v) { return {v.x, v.y, v.z}; }

Transform* TransformOf(const Component& component)
{
    GameObject* gameObject = component.GetGameObject();
    return gameObject != nullptr ? static_cast<Transform*>(gameObject->GetTransformComponent()) : nullptr;
}

// The new component may bring a filter, so the units are gathered onto the wet group again.
// Without a wet group this does nothing.
void OnDidAddComponent(Object* receiver, int, MessageData&) { static_cast<AudioSource*>(receiver)->AttachFiltersToWetGroup(); }

// A channel's position as a 32-bit count: one past what the count holds (a stream of unknown
// length played for days) stays at its largest value, where the plain conversion was undefined.
unsigned CountOf(double frames)
{
    // The negated test sends NaN to 0 along with the negative values.
    if (!(frames >= 0.0))
        return 0u;
    return frames < 4294967295.0 ? unsigned(frames) : 4294967295u;
}

// Replaces the whole curve by one key, which readers here take as the same value at every
// distance. The cache is dropped because it may hold results of the old keys.
void SetSingleKey(AnimationCurve& curve, float value)
{
    Keyframe key(0.0f, value);
    curve.SetKeys(&key, 1);
    curve.InvalidateCache();
}
} // namespace

AudioSource::AudioSource(MemLabelIdentifier label, ObjectCreationMode mode)
    : AudioBehaviour(label, mode), m_Node(this), m_ScheduleNode(this)
{
    // Constant pan level 1 and spread 0 until a load or a setter changes them. The rolloff curve
    // gets its default keys in CheckConsistency.
    SetSingleKey(m_PanLevelCustomCurve, 1.0f);
    SetSingleKey(m_SpreadCustomCurve, 0.0f);
}

AudioSource::~AudioSource()
{
    m_Node.RemoveFromList();
    m_ScheduleNode.RemoveFromList();
    // The channels' user data leads back here: the kit must not hand it out once this is gone.
    ForEachChannel([](AudioKitSystem& system, AudioKitChannelHandle channel, const OneShot*) { system.Stop(channel); });
    // Cleared after the channels are stopped: ForEachChannel walks these records, and the user
    // data of each one-shot channel points at one of them.
    m_OneShots.clear();
}

// The names and their order are the stored layout, mixed spelling included; changing them loses
// data already saved. Align follows the runs of bools to pad the stream before wider values.
template<class TransferFunction>
void AudioSource::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    transfer.Transfer(m_AudioClip, "m_audioClip");
    transfer.Transfer(m_PlayOnAwake, "m_PlayOnAwake", 2048);
    transfer.Align();
    transfer.Transfer(m_Volume, "m_Volume");
    transfer.Transfer(m_Pitch, "m_Pitch");
    transfer.Transfer(m_Loop, "Loop");
    transfer.Transfer(m_Mute, "Mute");
    transfer.Align();
    transfer.Transfer(m_Priority, "Priority");
    transfer.Transfer(m_DopplerLevel, "DopplerLevel");
    transfer.Transfer(m_MinDistance, "MinDistance");
    transfer.Transfer(m_MaxDistance, "MaxDistance");
    transfer.Transfer(m_Pan, "Pan2D");
    transfer.TransferWithTypeString(m_RolloffMode, "rolloffMode", "SInt32");
    transfer.Transfer(m_BypassEffects, "BypassEffects");
    transfer.Align();
    transfer.Transfer(m_RolloffCustomCurve, "rolloffCustomCurve");
    transfer.Transfer(m_PanLevelCustomCurve, "panLevelCustomCurve");
    transfer.Transfer(m_SpreadCustomCurve, "spreadCustomCurve");
}

IMPLEMENT_CLASS_WITH_INIT(AudioSource, &AudioSource::InitializeClass, nullptr, nullptr)
IMPLEMENT_OBJECT_SERIALIZE(AudioSource)

void AudioSource::InitializeClass()
{
    GameObject::RegisterMessageHandler(ClassID(AudioSource), kOnDidAddComponent, &OnDidAddComponent, kOnDidAddComponent.parameterClassID);
}

void AudioSource::CheckConsistency()
{
    Super::CheckConsistency();
    m_Volume = std::clamp(m_Volume, 0.0f, 1.0f);
    m_Pitch = std::clamp(m_Pitch, -3.0f, 3.0f);
    m_Priority = std::clamp(m_Priority, 0, 255);
    m_DopplerLevel = std::clamp(m_DopplerLevel, 0.0f, 5.0f);
    m_MinDistance = std::max(m_MinDistance, 0.0f);
    // The small gap keeps the maximum above 0, since ListenerDistanceFraction divides by it: 0 and
    // 0 load as 0 and 0.000001.
    m_MaxDistance = std::max(m_MaxDistance, m_MinDistance + 0.000001f);
    // The curve's time is the distance divided by the maximum, so the default keys fall from 1 at
    // the source to 0 at the maximum. A lone key is clamped; longer curves are left alone, since
    // ComputeRolloffGain clamps what it reads from them.
    if (m_RolloffCustomCurve.GetKeyCount() == 0)
    {
        m_RolloffCustomCurve.AddKey(Keyframe(0.0f, 1.0f));
        m_RolloffCustomCurve.AddKey(Keyframe(1.0f, 0.0f));
    }
    else if (m_RolloffCustomCurve.GetKeyCount() == 1)
        SetSingleKey(m_RolloffCustomCurve, std::clamp(m_RolloffCustomCurve.GetKey(0).value, 0.0f, 1.0f));
    // An empty pan level or spread curve gets its constant instead. Curves of two or more keys
    // pass unchanged and are clamped when SendPanLevelAndSpread reads them.
    for (std::pair<AnimationCurve*, float> curve : {std::pair(&m_PanLevelCustomCurve, 1.0f), std::pair(&m_SpreadCustomCurve, 0.0f)})
    {
        if (curve.first->GetKeyCount() == 0)
            SetSingleKey(*curve.first, curve.second);
        else if (curve.first->GetKeyCount() == 1)
            SetSingleKey(*curve.first, std::clamp(curve.first->GetKey(0).value, 0.0f, 1.0f));
    }
}

void AudioSource::Reset()
{
    Super::Reset();
    m_Volume = 1.0f;
    m_Pitch = 1.0f;
    m_Loop = false;
    m_Mute = false;
    m_Priority = 128;
    m_DopplerLevel = 1.0f;
    m_MinDistance = 1.0f;
    m_MaxDistance = 500.0f;
    m_Pan = 0.0f;
    m_RolloffMode = kRolloffLogarithmic;
    m_BypassEffects = false;
    // Emptied on purpose: CheckConsistency at the end gives an empty curve its default keys.
    m_RolloffCustomCurve.SetKeys(nullptr, 0);
    m_PanLevelCustomCurve.SetKeys(nullptr, 0);
    m_SpreadCustomCurve.SetKeys(nullptr, 0);
    m_PlayOnAwake = true;
    CheckConsistency();
}

bool AudioSource::IsEnabledAndActive() const
{
    GameObject* gameObject = GetGameObject();
    return GetEnabled() && gameObject != nullptr && gameObject->IsActive();
}

void AudioSource::CompleteLoad(int mode)
{
    GameObject* gameObject = GetGameObject();
    const bool active = gameObject != nullptr && gameObject->IsActive();
    // Groups are made just for an active object. ApplySettings runs either way, as it also clamps
    // the loaded values, and without a channel it has nothing to send to.
    if (active)
        SetupGroups();
    ApplySettings();
    // UpdateChannel3D derives velocity from the move since m_LastPosition. Starting at the present
    // place keeps the first update from seeing a jump, which would be heard as a burst of Doppler
    // shift.
    if (active && (mode & (0x1 | 0x4 | 0x8)))
        if (Transform* transform = TransformOf(*this))
            m_LastPosition = transform->GetPosition();
    Super::CompleteLoad(mode);
}

void AudioSource::Deactivate(int mode)
{
    if (mode == 1)
        return;
    Super::Deactivate(mode);
    if (AudioKitSystem* system = SourceSystem())
    {
        if (m_DryGroup != nullptr)
            LogKitError(system->ReleaseGroup(m_DryGroup));
        if (m_WetGroup != nullptr)
            LogKitError(system->ReleaseGroup(m_WetGroup));
    }
    // Cleared even when no system was there to release them, so that SetupGroups makes new groups
    // on the next activation.
    m_DryGroup = m_WetGroup = nullptr;
}

void AudioSource::EnterUpdateList()
{
    // The IsPlaying test keeps a sound that was started earlier from being restarted when the
    // source joins the list.
    if (m_PlayOnAwake && IsWorldRunning() && !IsPlaying() && IsEnabledAndActive())
        Play(0.0);
}

// Disabling the source ends its one-shots too, and with no channel left Stop also takes it off the
// manager's lists.
void AudioSource::LeaveUpdateList() { Stop(true); }

void AudioSource::SetupGroups()
{
    AudioManager* manager = GetAudioManagerPtr();
    AudioKitSystem* system = SourceSystem();
    if (system == nullptr)
        return;
    // Existing groups are kept, so each play can call this without cost to channels already in
    // them.
    if (m_DryGroup == nullptr)
        LogKitError(system->CreateChannelGroup("Dry Group", &m_DryGroup));
    if (m_WetGroup == nullptr)
        LogKitError(system->CreateChannelGroup("Wet Group", &m_WetGroup));
    if (m_DryGroup == nullptr || m_WetGroup == nullptr)
        return;
    // The parent is set on each call, also for existing groups. This is how
    // SetIgnoreListenerVolume moves a playing source between the two parents.
    AudioKitGroup* target = m_IgnoreListenerVolume ? manager->GetChannelGroupFXIgnoreVolume() : manager->GetChannelGroupFX();
    LogKitError(system->AddGroup(target, m_DryGroup));
    LogKitError(system->AddGroup(target, m_WetGroup));
}

void AudioSource::AssignChannelGroup(AudioKitChannelHandle channel)
{
    AudioKitSystem* system = SourceSystem();
    if (system == nullptr)
        return;
    // Filters are attached to the wet group alone, so bypassing them is a matter of routing the
    // channel through the dry one; no filter unit is touched.
    AudioKitGroup* target = m_BypassEffects ? m_DryGroup : m_WetGroup;
    AudioKitGroup* current = nullptr;
    if (system->GetChannelGroup(channel, &current) != kAudioKitOK || current == target)
        return;
    LogKitError(system->SetChannelGroup(channel, target));
}

void AudioSource::AttachFiltersToWetGroup()
{
    AudioKitSystem* system = SourceSystem();
    GameObject* gameObject = GetGameObject();
    if (system == nullptr || gameObject == nullptr || m_WetGroup == nullptr)
        return;
    std::vector<AudioKitDSP*> units;
    CollectAudioFilterUnits(*gameObject, true, units);
    for (AudioKitDSP* unit : units)
    {
        // The played unit is the main channel's sound, not an effect on it. Moving it to the group
        // would take it off its channel.
        if (unit == m_PlayedUnit)
            continue;
        // Taken from wherever it is first, so that a repeated call, as happens on each play, does
        // not leave a unit attached twice.
        LogKitError(system->RemoveDSP(unit));
        LogKitError(system->AddGroupDSP(m_WetGroup, unit));
    }
}

// Takes the filters out of the mix without releasing them; the next play attaches them again.
// Callers make sure that no channel of this source still needs them.
void AudioSource::DetachFilters()
{
    AudioKitSystem* system = SourceSystem();
    GameObject* gameObject = GetGameObject();
    if (system == nullptr || gameObject == nullptr)
        return;
    std::vector<AudioKitDSP*> units;
    CollectAudioFilterUnits(*gameObject, false, units);
    for (AudioKitDSP* unit : units)
        LogKitError(system->RemoveDSP(unit));
}

void AudioSource::ReleasePlayedUnit()
{
    if (m_PlayedUnit == nullptr)
        return;
    if (AudioKitSystem* system = SourceSystem())
        LogKitError(system->RemoveDSP(m_PlayedUnit));
    // Breaks the link in both directions. A script filter that releases its unit first stops the
    // source it believes is playing it, so a stale link would make it stop a source that has moved
    // on or is gone.
    SetScriptFilterPlayingSource(m_PlayedUnit, nullptr);
    m_PlayedUnit = nullptr;
}

void AudioSource::PlayScriptFilter()
{
    AudioKitSystem* system = SourceSystem();
    GameObject* gameObject = GetGameObject();
    if (system == nullptr || gameObject == nullptr)
        return;
    std::vector<AudioKitDSP*> units;
    CollectAudioFilterUnits(*gameObject, true, units);
    if (units.empty())
        return;
    // Only a script filter (a unit described by its read callback, of no kit kind) plays.
    int type = -1;
    // The type starts at -1, so a failed query counts as not being a script filter and ends in the
    // warning.
    system->GetDSPType(units.front(), &type);
    // The first unit alone decides: with a built-in filter in front, a script filter further on is
    // not played.
    if (type != 0)
    {
        WarningStringObject(std::string("Only custom filters can be played. Please add a custom filter or an audioclip to the audiosource (") +
                                gameObject->GetName() + ").",
                            GetInstanceID());
        return;
    }
    m_PlayedUnit = units.front();
    // Told before playback begins, so that the filter can stop this source if its unit is released
    // while playing.
    SetScriptFilterPlayingSource(m_PlayedUnit, this);
    LogKitError(system->RemoveDSP(m_PlayedUnit));
    LogKitError(system->PlayDSP(m_PlayedUnit, true, &m_Channel));
    // ApplySettings takes the 2D or 3D mode from the clip. There is none here, so the mode is set
    // at this point.
    if (m_Channel)
        LogKitError(system->SetMode3D(m_Channel, true));
}

void AudioSource::Play(double delay)
{
    AudioManager* manager = GetAudioManagerPtr();
    if (!IsEnabledAndActive())
    {
        WarningStringObject("Can not play a disabled audio source", GetInstanceID());
        return;
    }
    AudioKitSystem* system = SourceSystem();
    if (manager == nullptr || system == nullptr)
        return;
    SetupGroups();
    AudioClip* clip = m_AudioClip;
    // A clip that is not ready is passed over without a message, and since Stop has not run yet,
    // the current sound plays on.
    if (clip != nullptr && !clip->ReadyToPlay())
        return;
    bool paused = false;
    // Play on a paused channel resumes it where it stood, and the delay is not used. A failed
    // query means the handle is stale, and a fresh start follows.
    if (m_Channel && system->GetPaused(m_Channel, &paused) == kAudioKitOK && paused)
    {
        ApplySettings();
        // Resumed during the listener pause, the clip waits with the sources the pause holds.
        const bool heldByPause = manager->GetPause() && !m_IgnoreListenerPause;
        system->SetPaused(m_Channel, heldByPause);
        // This flag records a pause asked of this source. It is cleared even when the listener
        // pause still holds the channel, because that pause belongs to the manager.
        m_IsPaused = false;
        if (heldByPause)
            manager->AddPausedSource(this);
        else
            manager->AddAudioSource(this);
        return;
    }
    // Ends the old main sound only; one-shots play on.
    Stop(false);
    if (clip == nullptr)
        PlayScriptFilter();
    else
        m_Channel = clip->CreateChannel(this);
    if (!m_Channel)
        return;
    AttachFiltersToWetGroup();
    // Needed before the kit asks for a gain: RolloffCallback finds the source through this pointer
    // and answers 0, silence, for a channel without one.
    system->SetUserData(m_Channel, this);
    AssignChannelGroup(m_Channel);
    ApplySettings();
    UpdateChannel3D(m_Channel);
    // The start frame was stored by SetSecPosition or SetSamplePosition while no channel existed.
    system->SetPosition(m_Channel, m_SamplePosition);
    // Comes last, when the group, settings, place and start frame are already on the channel.
    manager->ScheduleSource(this, delay);
    m_IsPaused = false;
}

void AudioSource::PlayOneShot(AudioClip& clip, float volumeScale)
{
    AudioManager* manager = GetAudioManagerPtr();
    if (!IsEnabledAndActive())
    {
        WarningStringObject("Can not play a disabled audio source", GetInstanceID());
        return;
    }
    AudioKitSystem* system = SourceSystem();
    if (manager == nullptr || system == nullptr)
        return;
    SetupGroups();
    // Allocated singly because the channel keeps the record's address: when m_OneShots grows or
    // shrinks, the pointers move but the records do not.
    auto oneShot = std::make_unique<OneShot>();
    oneShot->channel = clip.CreateChannel(this);
    oneShot->clip = &clip;
    oneShot->volumeScale = volumeScale;
    oneShot->source = this;
    AttachFiltersToWetGroup();
    if (!oneShot->channel)
        return;
    // Bit 0 tells a one-shot record from a source.
    system->SetUserData(oneShot->channel, reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(oneShot.get()) | 1u));
    // The channel is placed here and not by UpdateChannel3D, which would also advance
    // m_LastPosition and so disturb the velocity worked out for the main channel.
    Transform* transform = TransformOf(*this);
    const AudioKitVector position = ToKit(transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f));
    const AudioKitVector still;
    system->Set3DAttributes(oneShot->channel, &position, &still);
    if (AudioListener* listener = manager->GetAudioListener())
        SendPanLevelAndSpread(*system, oneShot->channel,
                              ListenerDistanceFraction(transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f), *listener));
    // Copied out because oneShot is null after the move on the next line.
    const AudioKitChannelHandle channel = oneShot->channel;
    m_OneShots.push_back(std::move(oneShot));
    // Must follow the push: the setters reach one-shot channels through m_OneShots, and this gives
    // the new one its group, scaled volume and pitch.
    ApplySettings();
    // The listener pause holds a new one-shot as well, unless this source ignores that pause.
    system->SetPaused(channel, manager->GetPause() && !m_IgnoreListenerPause);
    manager->AddAudioSource(this);
}

void AudioSource::RemoveFromManagerIfIdle()
{
    // While a channel remains the source must stay listed, or its channels would no longer be
    // updated and ended one-shots would pile up.
    if (m_Channel || !m_OneShots.empty())
        return;
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->RemoveAudioSource(this);
    else
    {
        // With no manager left to do it, the nodes are unlinked directly.
        m_Node.RemoveFromList();
        m_ScheduleNode.RemoveFromList();
    }
}

void AudioSource::Stop(bool stopOneShots)
{
    AudioKitSystem* system = SourceSystem();
    m_HasScheduledStartDelay = m_HasScheduledEndDelay = false;
    if (m_Channel && system != nullptr)
        system->Stop(m_Channel);
    // The handle is dropped even without a system, so no later call acts on it.
    m_Channel = AudioKitChannelHandle();
    if (stopOneShots)
    {
        for (const auto& oneShot : m_OneShots)
            if (system != nullptr)
                system->Stop(oneShot->channel);
        m_OneShots.clear();
    }
    // After the channel has stopped, because a script filter's unit is what that channel was
    // playing.
    ReleasePlayedUnit();
    // One-shots that play on still run through the wet group, so the filters stay attached and the
    // source stays on the manager's lists.
    if (!m_OneShots.empty())
        return;
    DetachFilters();
    RemoveFromManagerIfIdle();
}

void AudioSource::Pause()
{
    // Set even without a channel. One-shots are not paused here.
    m_IsPaused = true;
    if (AudioKitSystem* system = SourceSystem(); system != nullptr && m_Channel)
        system->SetPaused(m_Channel, true);
}

bool AudioSource::IsPlaying() const
{
    AudioKitSystem* system = SourceSystem();
    bool paused = false;
    if (system == nullptr || !m_Channel || system->GetPaused(m_Channel, &paused) != kAudioKitOK)
        return false;
    // Unless Pause was called, a valid handle counts as playing, even while a listener pause or a
    // schedule holds the channel. After Pause the kit's own state decides.
    if (!m_IsPaused)
        return true;
    bool playing = false;
    system->IsPlaying(m_Channel, &playing);
    return playing && !paused;
}

AudioClip* AudioSource::GetAudioClip() const { return m_AudioClip; }

void AudioSource::SetAudioClip(AudioClip* clip)
{
    // Setting the same clip again leaves the sound running. A different one, null included, stops
    // the main channel and the one-shots.
    if (m_AudioClip.GetInstanceID() == (clip != nullptr ? clip->GetInstanceID() : 0))
        return;
    Stop(true);
    m_AudioClip = clip;
}

void AudioSource::SetScheduledFlags(bool start, bool end)
{
    m_HasScheduledStartDelay = start;
    m_HasScheduledEndDelay = end;
}

void AudioSource::SetScheduledStartTime(double time)
{
    AudioManager* manager = GetAudioManagerPtr();
    if (!m_Channel || manager == nullptr)
        return;
    m_HasScheduledStartDelay = true;
    uint64_t start = 0, end = 0;
    // The kit takes both ends together, so the present pair is read first and the end goes back as
    // it was.
    manager->GetSystem()->GetDelay(m_Channel, &start, &end);
    // The pause time gathered so far shifts the start: after 4800 ticks of pause it lies 4800
    // ticks later than the time alone would give.
    start = AudioClockTicks(time, double(manager->GetOutputSampleRate())) + manager->GetAccumulatedPauseTicks();
    manager->GetSystem()->SetDelay(m_Channel, start, end);
}

void AudioSource::SetScheduledEndTime(double time)
{
    AudioManager* manager = GetAudioManagerPtr();
    if (!m_Channel || manager == nullptr)
        return;
    m_HasScheduledEndDelay = true;
    uint64_t start = 0, end = 0;
    // The same exchange as for the start time, with the start handed back unchanged and the end
    // shifted by the gathered pause.
    manager->GetSystem()->GetDelay(m_Channel, &start, &end);
    end = AudioClockTicks(time, double(manager->GetOutputSampleRate())) + manager->GetAccumulatedPauseTicks();
    manager->GetSystem()->SetDelay(m_Channel, start, end);
}

float AudioSource::GetSecPosition() const
{
    AudioKitSystem* system = SourceSystem();
    AudioClip* clip = m_AudioClip;
    if (system != nullptr && m_Channel)
    {
        double frames = 0.0;
        AudioKitSound* sound = nullptr;
        int frequency = 0;
        // Goes through whole milliseconds: frame 66150 at 44100 Hz is 1500 ms and gives 1.5, while
        // frame 100 is 2.27 ms and gives 0.002. A frequency of 0 is refused before the division.
        if (system->GetPosition(m_Channel, &frames) == kAudioKitOK && system->GetCurrentSound(m_Channel, &sound) == kAudioKitOK &&
            system->GetSoundFormat(sound, &frequency, nullptr, nullptr) == kAudioKitOK && frequency > 0)
            return float(CountOf(frames * 1000.0 / frequency)) / 1000.0f;
        return 0.0f;
    }
    // Without a channel the answer is the stored start frame as a time, or 0 when there is no clip
    // or no frequency to convert it with.
    return clip != nullptr && clip->GetFrequency() > 0 ? float(m_SamplePosition) / float(clip->GetFrequency()) : 0.0f;
}

void AudioSource::SetSecPosition(float seconds)
{
    // A time before the start, or one whose milliseconds or frames no 32-bit count holds, lies
    // outside every clip: it is passed over, as a frame past the clip's end is by the channel (the
    // conversions to unsigned were undefined there).
    const float milliseconds = seconds * 1000.0f;
    // The negated form refuses NaN too. The limit is 2 to the power of 32, which a float holds
    // exactly; one less would round up to it.
    if (!(milliseconds >= 0.0f && milliseconds < 4294967296.0f))
        return;
    AudioKitSystem* system = SourceSystem();
    AudioClip* clip = m_AudioClip;
    if (system != nullptr && m_Channel)
    {
        AudioKitSound* sound = nullptr;
        int frequency = 0;
        // The reverse of GetSecPosition, again in whole milliseconds: 1.5 s at 44100 Hz is 1500
        // ms, so frame 66150.
        if (system->GetCurrentSound(m_Channel, &sound) == kAudioKitOK && system->GetSoundFormat(sound, &frequency, nullptr, nullptr) == kAudioKitOK)
            system->SetPosition(m_Channel, size_t(double(unsigned(milliseconds)) * frequency / 1000.0));
        return;
    }
    // With no channel the time becomes the start frame for the next Play, converted directly
    // without the step through milliseconds. Without a clip it is 0.
    const float frames = clip != nullptr ? seconds * float(clip->GetFrequency()) : 0.0f;
    if (frames < 4294967296.0f)
        m_SamplePosition = unsigned(frames);
}

unsigned AudioSource::GetSamplePosition() const
{
    AudioKitSystem* system = SourceSystem();
    double frames = 0.0;
    if (system != nullptr && m_Channel)
        return system->GetPosition(m_Channel, &frames) == kAudioKitOK ? CountOf(frames) : 0u;
    return m_SamplePosition;
}

void AudioSource::SetSamplePosition(unsigned frames)
{
    AudioKitSystem* system = SourceSystem();
    // With a channel just the channel moves; the stored start frame stays, and the next Play
    // begins from that one.
    if (system != nullptr && m_Channel)
        system->SetPosition(m_Channel, frames);
    else
        m_SamplePosition = frames;
}

// ---- Settings ----

void AudioSource::ApplySettings()
{
    m_ConeOutsideVolume = std::clamp(m_ConeOutsideVolume, 0.0f, 1.0f);
    // Each field goes through its own setter, which stores it again and sends it to the channels
    // that need it. That is why Play and PlayOneShot call this once their channel exists.
    SetBypassEffects(m_BypassEffects);
    SetDopplerLevel(m_DopplerLevel);
    SetPitch(m_Pitch);
    SetPriority(m_Priority);
    // The minimum goes first, since SetMaxDistance lifts the maximum to it. SetMinDistance alone
    // leaves a smaller maximum as it is.
    SetMinDistance(m_MinDistance);
    SetMaxDistance(m_MaxDistance);
    SetPan(m_Pan);
    SetVolume(m_Volume);
    SetLoop(m_Loop);
    SetMute(m_Mute);
    AudioKitSystem* system = SourceSystem();
    AudioClip* clip = m_AudioClip;
    if (system != nullptr && clip != nullptr && m_Channel)
        system->SetMode3D(m_Channel, clip->m_3D);
}

void AudioSource::SetBypassEffects(bool bypass)
{
    m_BypassEffects = bypass;
    if (m_Channel)
        AssignChannelGroup(m_Channel);
    for (const auto& oneShot : m_OneShots)
        AssignChannelGroup(oneShot->channel);
}

void AudioSource::SetDopplerLevel(float level) { m_DopplerLevel = std::clamp(level, 0.0f, 5.0f); }

void AudioSource::ApplyPitch(AudioKitChannelHandle channel, bool isMain)
{
    AudioKitSystem* system = SourceSystem();
    // A main channel without a clip is playing a script filter, whose pitch is left alone.
    // One-shots bring their own clip, so the source's clip does not matter for them.
    if (system == nullptr || !channel || (isMain && m_AudioClip.GetInstanceID() == 0))
        return;
    // The kit's pitch is the rate relative to the sound's own frequency.
    system->SetPitch(channel, m_Pitch);
}

void AudioSource::SetPitch(float pitch)
{
    // Infinity and NaN are refused before the store, so the old pitch stays and no channel
    // receives them. Finite values are stored as given; the range of -3 to 3 is applied in
    // CheckConsistency.
    if (std::isinf(pitch))
    {
        ErrorString("Attempt to set pitch to infinite value in AudioSource::SetPitch ignored!");
        return;
    }
    if (std::isnan(pitch))
    {
        ErrorString("Attempt to set pitch to NaN value in AudioSource::SetPitch ignored!");
        return;
    }
    m_Pitch = pitch;
    ApplyPitch(m_Channel, true);
    for (const auto& oneShot : m_OneShots)
        ApplyPitch(oneShot->channel, false);
}

// Calls the function for the main channel with a null record, then for each one-shot with its own,
// which is how callers tell them apart. The function must not add or remove one-shots, as the loop
// is walking them.
template<class Function>
void AudioSource::ForEachChannel(Function function)
{
    AudioKitSystem* system = SourceSystem();
    if (system == nullptr)
        return;
    if (m_Channel)
        function(*system, m_Channel, static_cast<const OneShot*>(nullptr));
    for (const auto& oneShot : m_OneShots)
        function(*system, oneShot->channel, oneShot.get());
}

void AudioSource::SetPriority(int priority)
{
    m_Priority = std::clamp(priority, 0, 255);
    ForEachChannel([this](AudioKitSystem& system, AudioKitChannelHandle channel, const OneShot*) { system.SetPriority(channel, m_Priority); });
}

// The distances reach the kit through the rolloff callback, which reads them at its request.
void AudioSource::SetMinDistance(float distance) { m_MinDistance = std::max(distance, 0.0f); }

void AudioSource::SetMaxDistance(float distance) { m_MaxDistance = std::max(distance, m_MinDistance); }

void AudioSource::SetPan(float pan)
{
    m_Pan = std::clamp(pan, -1.0f, 1.0f);
    ForEachChannel([this](AudioKitSystem& system, AudioKitChannelHandle channel, const OneShot*) { system.SetPan(channel, m_Pan); });
}

void AudioSource::SetVolume(float volume)
{
    m_Volume = std::clamp(volume, 0.0f, 1.0f);
    ForEachChannel([this](AudioKitSystem& system, AudioKitChannelHandle channel, const OneShot* oneShot) {
        // A source volume of 0.5 and a one-shot scale of 0.5 give 0.25. The product itself is not
        // clamped here, so a scale above 1 can exceed the source's volume.
        system.SetVolume(channel, oneShot != nullptr ? m_Volume * oneShot->volumeScale : m_Volume);
    });
}

void AudioSource::SetLoop(bool loop)
{
    m_Loop = loop;
    ForEachChannel([this](AudioKitSystem& system, AudioKitChannelHandle channel, const OneShot* oneShot) {
        // One-shots are kept from looping, because UpdateChannels removes them when they end and a
        // looping one would not end.
        system.SetLoop(channel, oneShot == nullptr && m_Loop);
    });
}

void AudioSource::SetMute(bool mute)
{
    m_Mute = mute;
    ForEachChannel([this](AudioKitSystem& system, AudioKitChannelHandle channel, const OneShot*) { system.SetMute(channel, m_Mute); });
}

void AudioSource::SetIgnoreListenerVolume(bool ignore)
{
    if (ignore == m_IgnoreListenerVolume)
        return;
    // Stored before SetupGroups, which reads it to choose the parent. The channels follow along,
    // since they sit inside the groups that move.
    m_IgnoreListenerVolume = ignore;
    SetupGroups();
    SetBypassEffects(m_BypassEffects);
}

float AudioSource::GetPanLevel() const { return m_PanLevelCustomCurve.GetKeyCount() > 0 ? m_PanLevelCustomCurve.GetKey(0).value : 0.0f; }

// Replaces a distance curve by a constant; the earlier keys are lost.
void AudioSource::SetPanLevel(float level) { SetSingleKey(m_PanLevelCustomCurve, std::clamp(level, 0.0f, 1.0f)); }

// The curve holds the spread as a part of the full circle: 0.25 is 90 degrees. For a curve of
// several keys this reports just the first.
float AudioSource::GetSpread() const { return m_SpreadCustomCurve.GetKeyCount() > 0 ? m_SpreadCustomCurve.GetKey(0).value * 360.0f : 0.0f; }

void AudioSource::SetSpread(float spread) { SetSingleKey(m_SpreadCustomCurve, std::clamp(spread, 0.0f, 360.0f) / 360.0f); }

// ---- Channels ----

AudioSource* AudioSource::GetOwnerOfChannel(AudioKitChannelHandle channel)
{
    AudioKitSystem* system = SourceSystem();
    void* data = nullptr;
    if (system == nullptr || system->GetUserData(channel, &data) != kAudioKitOK || data == nullptr)
        return nullptr;
    const uintptr_t word = reinterpret_cast<uintptr_t>(data);
    // Records and sources both hold pointers, so their addresses are even and bit 0 is free as a
    // mark: 0x1000 is a source, 0x1001 the one-shot record at 0x1000.
    if (word & 1u)
        return reinterpret_cast<OneShot*>(word & ~uintptr_t(1))->source;
    return static_cast<AudioSource*>(data);
}

void AudioSource::ForgetChannel(AudioKitChannelHandle channel)
{
    AudioKitSystem* system = SourceSystem();
    if (channel == m_Channel)
    {
        // The schedule belonged to the main channel and ends with it; a flag left set would be
        // taken for the next sound's.
        m_HasScheduledStartDelay = m_HasScheduledEndDelay = false;
        if (system != nullptr)
            system->Stop(m_Channel);
        m_Channel = AudioKitChannelHandle();
        ReleasePlayedUnit();
    }
    else
    {
        auto it = std::find_if(m_OneShots.begin(), m_OneShots.end(), [&](const auto& oneShot) { return oneShot->channel == channel; });
        if (it != m_OneShots.end())
        {
            // Stopped before the record is erased, since the channel's user data points at that
            // record.
            if (system != nullptr)
                system->Stop(channel);
            m_OneShots.erase(it);
        }
    }
    // As in Stop, the filters stay on the wet group until the last channel is gone.
    if (!m_Channel && m_OneShots.empty())
        DetachFilters();
    RemoveFromManagerIfIdle();
}

void AudioSource::CloseCleanup()
{
    // Channels end first, then the filter units and the groups they ran through are released.
    Stop(true);
    if (GameObject* gameObject = GetGameObject())
        ReleaseAudioFilterUnits(*gameObject, true);
    if (AudioKitSystem* system = SourceSystem())
    {
        if (m_DryGroup != nullptr)
            system->ReleaseGroup(m_DryGroup);
        if (m_WetGroup != nullptr)
            system->ReleaseGroup(m_WetGroup);
    }
    m_DryGroup = m_WetGroup = nullptr;
}

void AudioSource::UpdateChannels()
{
    if (!IsEnabledAndActive())
        return;
    AudioKitSystem* system = SourceSystem();
    if (system == nullptr)
        return;
    // The index advances only past a record that is kept; after an erase the next one has moved
    // into the same slot.
    for (size_t i = 0; i < m_OneShots.size();)
    {
        bool playing = false;
        system->IsPlaying(m_OneShots[i]->channel, &playing);
        // A one-shot goes when its sound has ended or when UpdateChannel3D reports that it can no
        // longer be placed.
        if (playing && UpdateChannel3D(m_OneShots[i]->channel))
            ++i;
        else
        {
            system->Stop(m_OneShots[i]->channel);
            m_OneShots.erase(m_OneShots.begin() + std::ptrdiff_t(i));
        }
    }
    if (m_Channel)
    {
        bool paused = false;
        const int result = system->GetPaused(m_Channel, &paused);
        // An invalid handle shows that the main channel is no longer there. Forgetting it makes
        // IsPlaying answer false and lets the next Play start afresh.
        if (result == kAudioKitInvalidHandle)
        {
            m_HasScheduledStartDelay = m_HasScheduledEndDelay = false;
            m_Channel = AudioKitChannelHandle();
        }
        else if (!paused)
            UpdateChannel3D(m_Channel);
    }
}

void AudioSource::Update()
{
    // Automatic mode is replaced by the manager's choice for this object, and the choice is kept.
    // Update and FixedUpdate each act on one mode, so the channels are not moved by both.
    if (m_VelocityUpdateMode == kVelocityUpdateAuto)
        m_VelocityUpdateMode = AudioManager::GetAutomaticUpdateMode(GetGameObject());
    if (m_VelocityUpdateMode == kVelocityUpdateDynamic)
        UpdateChannels();
}

void AudioSource::FixedUpdate()
{
    // Whichever of the two updates runs first settles the automatic mode for both.
    if (m_VelocityUpdateMode == kVelocityUpdateAuto)
        m_VelocityUpdateMode = AudioManager::GetAutomaticUpdateMode(GetGameObject());
    if (m_VelocityUpdateMode == kVelocityUpdateFixed)
        UpdateChannels();
}

float AudioSource::ListenerDistanceFraction(const Vector3f& position, AudioListener& listener) const
{
    const Vector3f d = position - listener.GetLastPosition();
    // A listener 50 away with a maximum of 200 gives 0.25; beyond the maximum the result is above
    // 1.
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) / m_MaxDistance;
}

void AudioSource::SendPanLevelAndSpread(AudioKitSystem& system, AudioKitChannelHandle channel, float t)
{
    // A single key is the level everywhere; a curve is read at the distance (clamped to its range).
    const auto level = [t](AnimationCurve& curve) {
        const float v = curve.GetKeyCount() == 1 ? curve.GetKey(0).value : curve.EvaluateClamped(t);
        return std::clamp(v, 0.0f, 1.0f);
    };
    system.Set3DPanLevel(channel, level(m_PanLevelCustomCurve));
    // A level of 0.25 becomes a spread of 90 degrees. Without a clip on the source, no spread is
    // sent.
    if (GetAudioClip() != nullptr)
        system.Set3DSpread(channel, level(m_SpreadCustomCurve) * 360.0f);
}

bool AudioSource::UpdateChannel3D(AudioKitChannelHandle channel)
{
    AudioKitSystem* system = SourceSystem();
    bool playing = false;
    // False tells UpdateChannels to drop a one-shot. A channel that is silent but still valid is
    // placed all the same.
    if (system == nullptr || !channel || system->IsPlaying(channel, &playing) == kAudioKitInvalidHandle)
        return false;
    Transform* transform = TransformOf(*this);
    if (transform == nullptr)
        return false;
    const Vector3f position = transform->GetPosition();
    // At no finite place (a parent scaled past the float range) the channel keeps its last one.
    if (!IsFinite(position))
        return true;
    Vector3f velocity;
    GameObject* gameObject = GetGameObject();
    // A rigidbody knows its own velocity; otherwise it is the move since the last update times the
    // inverse frame time, so 0.5 at 50 per second gives 25.
    if (Rigidbody* body = gameObject != nullptr ? gameObject->QueryComponent<Rigidbody>() : nullptr)
        velocity = body->GetVelocity();
    else
    {
        const float inverseDelta = GetTimeManagerPtr() != nullptr ? GetTimeManager().GetInvDeltaTime() : 0.0f;
        velocity = (position - m_LastPosition) * inverseDelta;
    }
    // The cone is 360 degrees wide on both sides, so its orientation changes nothing the kit mixes.
    const AudioKitVector kitPosition = ToKit(position), kitVelocity = ToKit(velocity);
    system->Set3DAttributes(channel, &kitPosition, &kitVelocity);
    // At the distance to the listener the curves set how far the kit places the channel left or
    // right, how wide it spreads, and a low-pass filter's cutoff. Without a listener they keep
    // their last values.
    AudioManager* manager = GetAudioManagerPtr();
    AudioListener* listener = manager != nullptr ? manager->GetAudioListener() : nullptr;
    if (listener != nullptr)
        SendPanLevelAndSpread(*system, channel, ListenerDistanceFraction(position, *listener));
    // The distance drives the cutoff when the filter's curve has at least two keys. With fewer,
    // the cutoff set on the filter is left alone.
    if (listener != nullptr && gameObject != nullptr)
        if (AudioLowPassFilter* lowPass = gameObject->QueryComponent<AudioLowPassFilter>())
            if (lowPass->m_LowpassLevelCustomCurve.GetKeyCount() >= 2)
            {
                const float t = ListenerDistanceFraction(position, *listener);
                // Curve value 0 gives 22000, 0.5 gives 11005 and 1 gives 10, so a higher value
                // muffles more.
                const float cutoff = 22000.0f - 21990.0f * lowPass->m_LowpassLevelCustomCurve.EvaluateClamped(t);
                if (std::isfinite(cutoff))
                {
                    lowPass->m_CutoffFrequency = cutoff;
                    lowPass->Update();
                }
            }
    // Stored at the end, because the velocity above needs the previous place. The early return for
    // a position that is not finite leaves the last good one here.
    m_LastPosition = position;
    return true;
}

float AudioSource::GetRolloffGain(float distance) const
{
    AudioManager* manager = GetAudioManagerPtr();
    // Without a manager the scale is 1, which leaves the logarithmic mode unstretched.
    const float scale = manager != nullptr ? manager->m_RolloffScale : 1.0f;
    return ComputeRolloffGain(m_RolloffMode, m_MinDistance, m_MaxDistance, scale, m_RolloffCustomCurve, distance);
}

float AudioSource::RolloffCallback(AudioKitChannelHandle channel, float distance, void*)
{
    // A one-shot leads to the source that started it, so it fades by that source's distances and
    // curve. A channel with no owner is silent.
    AudioSource* source = GetOwnerOfChannel(channel);
    return source != nullptr ? source->GetRolloffGain(distance) : 0.0f;
}
