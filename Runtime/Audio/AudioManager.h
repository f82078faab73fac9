#pragma once
// The global audio manager (class 11, manager slot 3): owns the one audio kit system of the process
// and its four channel groups ("MainMix", the master group, "IgnoreMix", "Preview"), keeps the lists
// of the audio components that are playing or listening, drives their frame and fixed-step updates,
// starts scheduled playback on the kit's mixer clock (output sample frames), and implements the
// listener pause and the listener volume. Its serialized fields are the project's audio settings.
//
// Main thread only. Every operation checks the system first: without one (start-up failed) the
// components get no sounds, channels or groups and do nothing.

#include "Platform/AudioKit/AudioKit.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Misc/LinkedList.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

// Seconds of the mixer's clock as its ticks at the rate: none for a time that is not positive, and at
// most 2^62, a time no game reaches, for one whose ticks no 64-bit count holds (the conversion was
// undefined there), with room left for the ticks added to it.
inline uint64_t AudioClockTicks(double seconds, double rate)
{
    const double ticks = seconds * rate;
    if (!(ticks > 0.0))
        return 0;
    return ticks < 4611686018427387904.0 ? uint64_t(ticks) : uint64_t(1) << 62;
}

class AudioListener;
class AudioReverbZone;
class AudioSource;
class GameObject;
class WWW;
struct Vector3f;

// Velocity update modes of sources and listeners.
enum AudioVelocityUpdateMode
{
    kVelocityUpdateAuto = 0,
    kVelocityUpdateFixed = 1,
    kVelocityUpdateDynamic = 2,
};

// The three companion delay kinds of a channel.
enum AudioDelayKind
{
    kAudioDelayStart = 1,
    kAudioDelayEnd = 2,
};

class AudioManager : public GlobalGameManager
{
    REGISTER_DERIVED_CLASS(AudioManager, GlobalGameManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    AudioManager(MemLabelIdentifier label, ObjectCreationMode mode);
    // Closes and releases the kit.
    ~AudioManager() override;

    // Starts the kit when there is none (the listener pause cleared), reloads it when the requested
    // speaker mode is not the actual one, then applies the listener volume and the 3D settings.
    void CompleteLoad(int mode) override;

    bool StartSoundSystem();
    void CloseSoundSystem();
    void ReloadSoundSystem();

    // The requested mode; reloads when it differs from the actual one.
    void SetSpeakerMode(int mode);
    int GetSpeakerMode() const { return m_DefaultSpeakerMode; }
    int GetActualSpeakerMode() const { return m_ActualSpeakerMode; }
    int GetDriverSpeakerMode() const { return m_DriverSpeakerMode; }
    int GetDriverCaps() const { return m_DriverCaps; }

    // Seconds of mixer time without the time spent in listener pause.
    double GetDSPTime() const;
    void SetPause(bool pause);
    bool GetPause() const { return m_IsPaused; }
    // Listener volume, held in [0, 1]: "MainMix" volume and the stored value (only with a kit).
    void SetVolume(float volume);
    float GetVolume() const { return m_CurrentVolume; }

    void Update();
    void FixedUpdate();

    // Component lists.
    void ScheduleSource(AudioSource* source, double delay);
    void AddAudioSource(AudioSource* source);
    void RemoveAudioSource(AudioSource* source);
    // Into the paused-by-manager list (the listener pause).
    void AddPausedSource(AudioSource* source);
    void AddAudioListener(AudioListener* listener);
    void RemoveAudioListener(AudioListener* listener);
    void AddAudioReverbZone(AudioReverbZone* zone);
    void RemoveAudioReverbZone(AudioReverbZone* zone);
    bool IsReverbZoneActive(const AudioReverbZone* zone) const;
    // The listener linked most recently; null when none.
    AudioListener* GetAudioListener() const;
    bool IsSourceActive(const AudioSource* source) const;
    bool IsSourcePausedByManager(const AudioSource* source) const;
    bool IsSourceScheduled(const AudioSource* source) const;

    void SetListenerAttributes(const Vector3f& position, const Vector3f& velocity, const Vector3f& forward, const Vector3f& up);
    // 1 (fixed step) when the game object or an ancestor has a Rigidbody, else 2.
    static int GetAutomaticUpdateMode(GameObject* gameObject);

    // Creates a kit sound: `nameOrData` is a UTF-8 path unless the mode says memory, user data or
    // UTF-16. Null on failure, the kit's text and code kept as the last error.
    AudioKitSound* CreateSound(const void* nameOrData, AudioKitCreateInfo& info, uint32_t mode, bool useHardware);
    // A sound read from a download through the web-stream file callbacks (the request is the name
    // the kit opens): streamed while downloading, or decoded whole. Null on failure.
    AudioKitSound* CreateSoundFromWebStream(WWW* request, bool is3D, int type, int format, int frequency, int channels, bool stream);
    // Microphones: device names (repeated names made unique with " %i"), the index of a name (0
    // when unknown), recording into a new clip named "Microphone" (its instance ID, 0 when nothing
    // was started). Without the kit or the user's microphone authorization nothing is listed or
    // started.
    std::vector<std::string> GetRecordDevices();
    int GetRecordDeviceIndex(const std::string& name);
    void GetRecordDeviceCaps(int index, int* minFrequency, int* maxFrequency);
    int StartRecording(int index, bool loop, int seconds, int frequency);
    bool EndRecording(int index);
    bool IsRecording(int index);
    int GetRecordPosition(int index);
    // Logs "%s. result=%d (%s)".
    static void LogResult(const char* message, int result);
    // A free channel playing the sound, paused when asked or while the listener pause is on.
    AudioKitChannelHandle PlaySound(AudioKitSound* sound, bool paused);

    AudioKitSystem* GetSystem() const { return m_System; }
    AudioKitGroup* GetChannelGroupFXIgnoreVolume() const { return m_ChannelGroupIgnoreMix; }
    AudioKitGroup* GetChannelGroupFX() const { return m_ChannelGroupMainMix; }
    AudioKitGroup* GetMasterGroup() const { return m_MasterGroup; }
    AudioKitGroup* GetPreviewGroup() const { return m_ChannelGroupPreview; }
    const std::string& GetLastError() const { return m_LastErrorString; }
    int GetLastErrorCode() const { return m_LastResult; }
    // Total mixer time spent in listener pause, in output frames.
    uint64_t GetAccumulatedPauseTicks() const { return m_AccumulatedPauseTicks; }
    int GetOutputSampleRate() const;
    // Capacities of the script audio arrays made at start-up (filter, reader), in floats.
    int GetScriptBufferCapacity(int which) const { return m_ScriptBufferCapacity[which]; }

    // Records a failed kit call as the last error; true when the result is 0.
    bool CheckResult(int result);

    // The output the kit mixes into, asked at each start; null: the kit's no-sound output. The host
    // sets it once before the first level (main thread).
    typedef std::unique_ptr<AudioKitOutput> OutputFactory();
    static void SetOutputFactory(OutputFactory* factory);
    // Whether a started kit mixes a pushed output on its own mixer thread at the pace of real time
    // (the player); off, the caller steps the mixer (tests).
    static void SetMixerThreadEnabled(bool enabled);

    // Serialized settings.
    float m_Volume = 1.0f;
    float m_RolloffScale = 1.0f;
    float m_SpeedOfSound = 347.0f;
    float m_DopplerFactor = 1.0f;
    int m_DefaultSpeakerMode = 2;
    int m_DSPBufferSize = 0;

private:
    bool Fail(int result, const char* message);
    static int DeviceListChanged(AudioKitSystem* system, int type, void* userData);
    void ReleaseGroups();

    AudioKitSystem* m_System = nullptr;
    AudioKitGroup* m_ChannelGroupMainMix = nullptr;
    AudioKitGroup* m_MasterGroup = nullptr;
    AudioKitGroup* m_ChannelGroupIgnoreMix = nullptr;
    AudioKitGroup* m_ChannelGroupPreview = nullptr;
    float m_CurrentVolume = 1.0f;
    bool m_IsPaused = false;
    int m_ActualSpeakerMode = 2;
    int m_DriverCaps = 0;
    int m_DriverSpeakerMode = 2;
    std::string m_LastErrorString;
    int m_LastResult = 0;
    int m_ScriptBufferCapacity[2] = {0, 0};
    uint64_t m_AccumulatedPauseTicks = 0;
    uint64_t m_PauseStartTicks = 0;

    List<AudioSource> m_Sources;
    List<AudioSource> m_PausedSources;
    List<AudioListener> m_Listeners;
    List<AudioSource> m_ScheduledSources;
    List<AudioReverbZone> m_ReverbZones;
    std::map<std::string, int> m_MicrophoneDevices;
};

AudioManager& GetAudioManager();
AudioManager* GetAudioManagerPtr();

int RegisterClass_AudioManager();
