#pragma once
// The component that plays sound (class 82): its clip on one main kit channel, any number of
// one-shot channels, all routed through its own "Dry Group" / "Wet Group" pair under the manager's
// mix groups, kept in step with its settings and placed in 3D every update. Playback starts on the
// mixer clock through the manager's scheduled list. Main thread only; the kit's rolloff callback
// reads the distance fields from the kit's update (main thread too).

#include "Platform/AudioKit/AudioKit.h"
#include "Runtime/Animation/AnimationCurve.h"
#include "Runtime/Audio/AudioBehaviour.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Misc/LinkedList.h"

#include <memory>
#include <vector>

class AudioClip;
class AudioListener;
class AudioSource;

// A fire-and-forget channel of a source. Its address with bit 0 set is the channel's user data.
struct OneShot
{
    AudioKitChannelHandle channel;
    PPtr<AudioClip> clip;
    float volumeScale = 1.0f;
    AudioSource* source = nullptr;
};

class AudioSource : public AudioBehaviour
{
    REGISTER_DERIVED_CLASS(AudioSource, AudioBehaviour)
    DECLARE_OBJECT_SERIALIZE()
public:
    AudioSource(MemLabelIdentifier label, ObjectCreationMode mode);
    ~AudioSource() override;
    static void InitializeClass();

    void CompleteLoad(int mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void Deactivate(int mode) override;
    // Called by the audio manager only.
    void Update() override;
    void FixedUpdate() override;
    void EnterUpdateList() override;
    void LeaveUpdateList() override;

    // Delay 0: now; negative: relative seconds; positive: absolute time on the manager's DSP time.
    void Play(double delay = 0.0);
    void PlayOneShot(AudioClip& clip, float volumeScale = 1.0f);
    void Stop(bool stopOneShots);
    void Pause();
    bool IsPlaying() const;
    bool IsPaused() const { return m_IsPaused; }

    AudioClip* GetAudioClip() const;
    void SetAudioClip(AudioClip* clip);
    void SetScheduledStartTime(double time);
    void SetScheduledEndTime(double time);
    float GetSecPosition() const;
    void SetSecPosition(float seconds);
    unsigned GetSamplePosition() const;
    void SetSamplePosition(unsigned frames);

    // Settings: each stores the value and applies it to every channel.
    void ApplySettings();
    float GetVolume() const { return m_Volume; }
    void SetVolume(float volume);
    float GetPitch() const { return m_Pitch; }
    void SetPitch(float pitch);
    bool GetLoop() const { return m_Loop; }
    void SetLoop(bool loop);
    bool GetMute() const { return m_Mute; }
    void SetMute(bool mute);
    int GetPriority() const { return m_Priority; }
    void SetPriority(int priority);
    float GetDopplerLevel() const { return m_DopplerLevel; }
    void SetDopplerLevel(float level);
    float GetMinDistance() const { return m_MinDistance; }
    void SetMinDistance(float distance);
    float GetMaxDistance() const { return m_MaxDistance; }
    void SetMaxDistance(float distance);
    float GetPan() const { return m_Pan; }
    void SetPan(float pan);
    int GetRolloffMode() const { return m_RolloffMode; }
    void SetRolloffMode(int mode) { m_RolloffMode = mode; }
    bool GetBypassEffects() const { return m_BypassEffects; }
    void SetBypassEffects(bool bypass);
    bool GetIgnoreListenerVolume() const { return m_IgnoreListenerVolume; }
    void SetIgnoreListenerVolume(bool ignore);
    bool GetIgnoreListenerPause() const { return m_IgnoreListenerPause; }
    void SetIgnoreListenerPause(bool ignore) { m_IgnoreListenerPause = ignore; }
    bool GetPlayOnAwake() const { return m_PlayOnAwake; }
    void SetPlayOnAwake(bool play) { m_PlayOnAwake = play; }
    float GetPanLevel() const;
    void SetPanLevel(float level);
    float GetSpread() const;
    void SetSpread(float spread);
    int GetVelocityUpdateMode() const { return m_VelocityUpdateMode; }
    void SetVelocityUpdateMode(int mode) { m_VelocityUpdateMode = mode; }

    // The kit's distance gain for one of this source's channels (any mode), in [0, 1].
    float GetRolloffGain(float distance) const;
    static float RolloffCallback(AudioKitChannelHandle channel, float distance, void* userData);
    // Places the channel in 3D; false without a channel or when the kit has ended it.
    bool UpdateChannel3D(AudioKitChannelHandle channel);
    static AudioSource* GetOwnerOfChannel(AudioKitChannelHandle channel);
    void ForgetChannel(AudioKitChannelHandle channel);
    // Sound-system close: stops everything and releases the groups.
    void CloseCleanup();
    void SetupGroups();
    void AttachFiltersToWetGroup();
    // The unit of a script filter played in place of a clip; null otherwise.
    AudioKitDSP* GetPlayedUnit() const { return m_PlayedUnit; }

    AudioKitChannelHandle GetMainChannel() const { return m_Channel; }
    const std::vector<std::unique_ptr<OneShot>>& GetOneShots() const { return m_OneShots; }
    AudioKitGroup* GetDryGroup() const { return m_DryGroup; }
    AudioKitGroup* GetWetGroup() const { return m_WetGroup; }
    bool HasScheduledStart() const { return m_HasScheduledStartDelay; }
    bool HasScheduledEnd() const { return m_HasScheduledEndDelay; }
    void SetScheduledFlags(bool start, bool end);
    const Vector3f& GetLastPosition() const { return m_LastPosition; }

    ListNode<AudioSource>& GetListNode() { return m_Node; }
    ListNode<AudioSource>& GetScheduleNode() { return m_ScheduleNode; }
    double GetScheduledDelay() const { return m_ScheduledDelay; }
    void SetScheduledDelay(double delay) { m_ScheduledDelay = delay; }

    // Serialized fields.
    PPtr<AudioClip> m_AudioClip;
    bool m_PlayOnAwake = true;
    float m_Volume = 1.0f;
    float m_Pitch = 1.0f;
    bool m_Loop = false;
    bool m_Mute = false;
    int m_Priority = 128;
    float m_DopplerLevel = 1.0f;
    float m_MinDistance = 1.0f;
    float m_MaxDistance = 500.0f;
    float m_Pan = 0.0f;
    int m_RolloffMode = 0;
    bool m_BypassEffects = false;
    AnimationCurve m_RolloffCustomCurve;
    AnimationCurve m_PanLevelCustomCurve;
    AnimationCurve m_SpreadCustomCurve;

private:
    // Sends the pan level and (with a clip) the spread read from their curves at t, the distance
    // to the listener over "MaxDistance".
    void SendPanLevelAndSpread(AudioKitSystem& system, AudioKitChannelHandle channel, float t);
    float ListenerDistanceFraction(const Vector3f& position, AudioListener& listener) const;
    // The main channel (one-shot null) and every one-shot channel, when there is a kit.
    template<class Function>
    void ForEachChannel(Function function);
    void AssignChannelGroup(AudioKitChannelHandle channel);
    bool IsEnabledAndActive() const;
    void UpdateChannels();
    void ApplyPitch(AudioKitChannelHandle channel, bool isMain);
    void RemoveFromManagerIfIdle();
    void DetachFilters();
    void ReleasePlayedUnit();
    void PlayScriptFilter();
    void DriveLowPassCutoff();

    float m_ConeInsideAngle = 360.0f;
    float m_ConeOutsideAngle = 360.0f;
    float m_ConeOutsideVolume = 1.0f;
    bool m_IgnoreListenerVolume = false;
    bool m_IgnoreListenerPause = false;
    int m_VelocityUpdateMode = 0;
    Vector3f m_LastPosition = Vector3f(0.0f, 0.0f, 0.0f);
    unsigned m_SamplePosition = 0;
    bool m_IsPaused = true;
    bool m_HasScheduledStartDelay = false;
    bool m_HasScheduledEndDelay = false;
    AudioKitChannelHandle m_Channel;
    std::vector<std::unique_ptr<OneShot>> m_OneShots;
    AudioKitGroup* m_DryGroup = nullptr;
    AudioKitGroup* m_WetGroup = nullptr;
    AudioKitDSP* m_PlayedUnit = nullptr;
    ListNode<AudioSource> m_Node;
    ListNode<AudioSource> m_ScheduleNode;
    double m_ScheduledDelay = 0.0;
};

int RegisterClass_AudioSource();
