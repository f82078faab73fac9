/*
 * Gives scripts their way into the audio engine by pairing managed method names with small native
 * functions, which GetAudioBindings hands out as tables. A call on a component or clip arrives
 * with its managed object, is resolved to the native one and is forwarded to a getter, a setter or
 * a field. Calls on settings, listener volume and microphones have no such object and go to the
 * audio manager, or to the kit system it holds, looked up afresh on each call; without one they
 * answer a zero, false or empty value or do nothing. Changing the sample rate or buffer size needs
 * the sound system closed first and reloaded afterwards.
 */
#include "Runtime/ExportGenerated/AudioBindings.h"

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioFilter.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioReverbZone.h"
#include "Runtime/Audio/AudioScriptHooks.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingObjectLink.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cmath>

namespace
{
namespace AudioBindings
{
// The bound function is a template argument, so each table row gets its own instantiation of
// InternalCallEntry and no state has to be carried at run time.
template<auto Function>
const void* Entry()
{
    return InternalCallEntry<Function>();
}

// For the object a call cannot do without. Objects that may be missing, such as a clip argument,
// go through ScriptingObjectToObject instead, and the caller deals with a null pointer.
template<class T>
T& Self(ScriptingObjectPtr self)
{
    return ScriptingObjectToReference<T>(self);
}

// Messages of the bindings themselves carry no source file.
void ScriptMessage(const std::string& message, int mode, int instanceID)
{
    LogMessage(message, 0, "", 0, mode, instanceID, 0);
}

// Null when there is no audio manager or the manager has no system, so callers test the result
// before using it. The pointer is not kept between calls.
AudioKitSystem* System()
{
    AudioManager* manager = GetAudioManagerPtr();
    return manager != nullptr ? manager->GetSystem() : nullptr;
}

// A float array's elements and count; a null array is empty and never touched.
struct FloatArray
{
    explicit FloatArray(ScriptingArrayPtr array)
        : count(GetScriptingArrayLength(array)), data(count != 0 ? static_cast<float*>(GetScriptingArrayStart(array, sizeof(float))) : nullptr)
    {
    }
    // Must stay declared before data: members are initialised in declaration order, and the
    // initialiser of data reads count.
    size_t count;
    // Null whenever count is 0, which is why users test count before passing it on. Nothing copies
    // results back afterwards: what the engine writes here is written into the script's own array.
    float* data;
};

// ---- Fields read and written directly, through accessors, or with a consistency pass ----

template<class T, class V, V T::*Field>
V GetField(ScriptingObjectPtr self)
{
    // The field is chosen at compile time through the pointer to member, so one template serves
    // all the plain getters of filters and reverb zones.
    return Self<T>(self).*Field;
}
// A filter's NaN or infinite value from a script is refused with a warning, the old value kept: the
// unit would jump to an end of its range and click.
template<class T, class V, V T::*Field>
void SetFieldAndUpdate(ScriptingObjectPtr self, V value)
{
    T& object = Self<T>(self);
    // One test catches NaN and both infinities; the message then tells the two kinds apart.
    // Returning here skips the store as well as the update, so the filter goes on as before.
    if (!std::isfinite(value))
    {
        ScriptMessage(Format("Attempt to set %s value on %s ignored!", std::isnan(value) ? "a NaN" : "an infinite", object.GetClassName().c_str()),
                      kScriptingWarning, object.GetInstanceID());
        return;
    }
    object.*Field = value;
    // Update takes no argument, so it can learn of the new value only through the field. The store
    // above has to come first.
    object.Update();
}
// The same refusal for a script's value that a component's setter would store: its clamp keeps a
// NaN, and the kit refuses it, so the component would answer a volume the mix does not have.
bool AcceptFiniteAudioValue(const Object& object, double value)
{
    // Takes a double so that float and double properties share it. Widening a float keeps NaN and
    // infinity as they are and leaves a finite value finite, so the test is the same for both.
    if (std::isfinite(value))
        return true;
    ScriptMessage(Format("Attempt to set %s value on %s ignored!", std::isnan(value) ? "a NaN" : "an infinite", object.GetClassName().c_str()),
                  kScriptingWarning, object.GetInstanceID());
    // False tells the caller not to call its setter at all; the warning has already been given.
    return false;
}
template<class T, float (T::*Get)() const>
float GetFloatValue(ScriptingObjectPtr self)
{
    return (Self<T>(self).*Get)();
}
// Setter half of the SOURCE_FLOAT rows. A refused value never reaches the component's setter, so
// what the getter answers is still the last accepted value.
template<class T, void (T::*Set)(float)>
void SetFiniteValue(ScriptingObjectPtr self, float value)
{
    T& object = Self<T>(self);
    if (AcceptFiniteAudioValue(object, value))
        (object.*Set)(value);
}
// Unlike GetField this goes through an accessor, for state that the class does not hand out as a
// plain field.
template<class T, class V, V (T::*Get)() const>
V GetValue(ScriptingObjectPtr self)
{
    return (Self<T>(self).*Get)();
}
// Passes the value straight on with no finite check. The tables use it for int properties only,
// where there is no NaN or infinity to refuse.
template<class T, class V, void (T::*Set)(V)>
void SetValue(ScriptingObjectPtr self, V value)
{
    (Self<T>(self).*Set)(value);
}
// A native bool is not returned as it is: ToManagedBool turns it into the type that crosses to
// managed code. SetBool does the reverse with IsManagedTrue.
template<class T, bool (T::*Get)() const>
ManagedBoolResult GetBool(ScriptingObjectPtr self)
{
    return ToManagedBool((Self<T>(self).*Get)());
}
template<class T, void (T::*Set)(bool)>
void SetBool(ScriptingObjectPtr self, ManagedBoolArgument value)
{
    (Self<T>(self).*Set)(IsManagedTrue(value));
}
// Hands the zone both the field itself and the new value, so storing it and acting on the change
// are left to SetProperty. This lets one template serve all ZONE rows, int and float alike.
template<class V, V AudioReverbZone::*Field>
void SetZoneProperty(ScriptingObjectPtr self, V value)
{
    AudioReverbZone& zone = Self<AudioReverbZone>(self);
    zone.SetProperty(zone.*Field, value);
}

// ---- AudioSettings ----

int Settings_GetDriverCaps()
{
    // The mode the driver reports, not the one in use, which Settings_GetSpeakerMode answers. Both
    // give 0 when there is no manager.
    AudioManager* manager = GetAudioManagerPtr();
    return manager != nullptr ? manager->GetDriverSpeakerMode() : 0;
}
int Settings_GetSpeakerMode()
{
    AudioManager* manager = GetAudioManagerPtr();
    return manager != nullptr ? manager->GetSpeakerMode() : 0;
}
void Settings_SetSpeakerMode(int mode)
{
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->SetSpeakerMode(mode);
}
double Settings_GetDSPTime()
{
    AudioManager* manager = GetAudioManagerPtr();
    return manager != nullptr ? manager->GetDSPTime() : 0.0;
}
// Read from the kit system and not from a stored setting. Settings_SetOutputSampleRate compares
// against this same value.
int Settings_GetOutputSampleRate()
{
    AudioKitSystem* system = System();
    return system != nullptr ? system->GetSampleRate() : 0;
}
void Settings_SetOutputSampleRate(int rate)
{
    AudioManager* manager = GetAudioManagerPtr();
    AudioKitSystem* system = System();
    // The null tests stand first so that GetSampleRate is only called on an existing system. An
    // unchanged rate ends here: at 48000 Hz a request for 48000 costs nothing, while one for 44100
    // goes on to close and reload the sound system.
    if (manager == nullptr || system == nullptr || system->GetSampleRate() == rate)
        return;
    manager->CloseSoundSystem();
    // Only the rate is meant to change, so the current output channel count is read back and
    // passed in again.
    if (system->SetSoftwareFormat(rate, system->GetOutputChannels()) != kAudioKitOK)
        ScriptMessage(Format("%dHz is an invalid output samplerate for this platform", rate), kError, 0);
    // Runs after a refused rate too. Leaving early on the error would keep the sound system
    // closed.
    manager->ReloadSoundSystem();
}
// There is no early return for unchanged values as in Settings_SetOutputSampleRate, so each call
// that finds a system closes and reloads it.
void Settings_SetDSPBufferSize(int bufferLength, int numBuffers)
{
    AudioManager* manager = GetAudioManagerPtr();
    AudioKitSystem* system = System();
    if (manager == nullptr || system == nullptr)
        return;
    // Limits the length to 64 to 4096 samples: 20 becomes 64, 1024 stays, 10000 becomes 4096. The
    // number of buffers is passed on as given. Since the argument itself is overwritten, the error
    // message below shows the limited length and not the one the script asked for.
    bufferLength = std::clamp(bufferLength, 64, 4096);
    manager->CloseSoundSystem();
    if (system->SetDSPBufferSize(bufferLength, numBuffers) != kAudioKitOK)
        ScriptMessage(Format("DSP ringbuffer of %d samples (x %d) is invalid for this platform", bufferLength, numBuffers), kError, 0);
    // As with the sample rate, the reload has to follow a failure as well as a success, since the
    // system was closed above.
    manager->ReloadSoundSystem();
}
// Without a system neither output is written, so the caller keeps whatever the two variables held
// before.
void Settings_GetDSPBufferSize(int* bufferLength, int* numBuffers)
{
    AudioKitSystem* system = System();
    if (system == nullptr)
        return;
    // Any nonzero result counts as an error and is logged as the kit's own text for that code.
    if (int result = system->GetDSPBufferSize(bufferLength, numBuffers))
        ScriptMessage(AudioKitErrorString(result), kError, 0);
}

// ---- AudioClip ----

float Clip_GetLength(ScriptingObjectPtr self) { return Self<AudioClip>(self).GetLength(); }
int Clip_GetSamples(ScriptingObjectPtr self) { return Self<AudioClip>(self).GetSampleCount(); }
int Clip_GetChannels(ScriptingObjectPtr self) { return Self<AudioClip>(self).GetChannelCount(); }
int Clip_GetFrequency(ScriptingObjectPtr self) { return Self<AudioClip>(self).GetFrequency(); }
ManagedBoolResult Clip_GetIsReadyToPlay(ScriptingObjectPtr self) { return ToManagedBool(Self<AudioClip>(self).ReadyToPlay()); }
void Clip_GetData(ScriptingObjectPtr self, ScriptingArrayPtr data, int offsetSamples)
{
    AudioClip& clip = Self<AudioClip>(self);
    FloatArray array(data);
    // A clip without channels copies nothing (the frame count divides by it).
    const int channels = clip.GetChannelCount();
    // Also keeps a null data pointer from reaching the clip, since a null or empty array has a
    // count of 0.
    if (channels <= 0 || array.count == 0)
        return;
    // The clip counts in frames, one sample per channel, while the array counts single floats.
    // With 2 channels, 1000 floats make 500 frames; 1001 also make 500, the odd float being left
    // out. The cast to unsigned cannot wrap, because channels is above 0 here.
    clip.GetData(array.data, int(array.count / unsigned(channels)), offsetSamples);
}
void Clip_SetData(ScriptingObjectPtr self, ScriptingArrayPtr data, int offsetSamples)
{
    AudioClip& clip = Self<AudioClip>(self);
    FloatArray array(data);
    const int channels = clip.GetChannelCount();
    if (channels <= 0 || array.count == 0)
        return;
    // Same conversion as in Clip_GetData: 3000 floats for a clip of 2 channels are 1500 frames,
    // and a remainder that does not fill a frame is not passed on.
    clip.SetData(array.data, int(array.count / unsigned(channels)), offsetSamples);
}
// Only the class is settled here. Name, length, channels and frequency come through Clip_Init,
// which works on an existing clip.
ScriptingObjectPtr Clip_Construct()
{
    return GetManagedWrapper(Object::CreateByClassID(ClassID(AudioClip)));
}
void Clip_Init(ScriptingObjectPtr self, ScriptingStringPtr name, int lengthSamples, int channels, int frequency, ManagedBoolArgument is3D,
               ManagedBoolArgument stream)
{
    AudioClip& clip = Self<AudioClip>(self);
    // Channels are cut to their low 16 bits, read as signed: 2 stays 2, and 65538 becomes 2 as
    // well. The two PCM callbacks are handed over whether or not the clip streams.
    clip.InitScriptClip(ManagedStringArgToString(&name), lengthSamples, int(int16_t(channels)), frequency, IsManagedTrue(is3D), IsManagedTrue(stream),
                        &ScriptClipPCMRead, &ScriptClipPCMSetPosition);
}

// ---- AudioListener ----

float Listener_GetVolume()
{
    // Volume and pause belong to the audio manager and not to a listener component, which is why
    // these calls take no object.
    AudioManager* manager = GetAudioManagerPtr();
    return manager != nullptr ? manager->GetVolume() : 0.0f;
}
void Listener_SetVolume(float volume)
{
    // Does its own refusal because AcceptFiniteAudioValue needs an object to name, and there is
    // none here. So the class name is spelled out and the message has instance 0. The test
    // precedes the manager lookup, so the warning appears even without a manager.
    if (!std::isfinite(volume))
    {
        ScriptMessage(Format("Attempt to set %s value on AudioListener ignored!", std::isnan(volume) ? "a NaN" : "an infinite"), kScriptingWarning, 0);
        return;
    }
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->SetVolume(volume);
}
ManagedBoolResult Listener_GetPause()
{
    AudioManager* manager = GetAudioManagerPtr();
    // The manager is asked only if it exists; otherwise the answer is false, meaning not paused.
    return ToManagedBool(manager != nullptr && manager->GetPause());
}
void Listener_SetPause(ManagedBoolArgument paused)
{
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->SetPause(IsManagedTrue(paused));
}
void Listener_GetOutputData(ScriptingArrayPtr samples, int channel)
{
    AudioKitSystem* system = System();
    FloatArray array(samples);
    // Reads from the master channel group, so it covers the whole mix and not one source. The
    // request is capped at kWaveHistoryFrames: a longer array is filled up to that count at most
    // and its remaining elements are not touched.
    if (system != nullptr && array.count != 0)
        system->GetWaveData(system->GetMasterChannelGroup(), array.data, int(std::min<size_t>(array.count, AudioKitSystem::kWaveHistoryFrames)), channel);
}
// Differs from Listener_GetOutputData in passing the full array length with no cap. The channel
// and window numbers go to the kit unchanged.
void Listener_GetSpectrumData(ScriptingArrayPtr samples, int channel, int window)
{
    AudioKitSystem* system = System();
    FloatArray array(samples);
    if (system != nullptr && array.count != 0)
        system->GetSpectrum(system->GetMasterChannelGroup(), array.data, int(array.count), channel, window);
}

// ---- Microphone ----

int DeviceIndex(ScriptingStringPtr deviceName)
{
    // Turns a device name into the index the recording calls take. The callers check the manager
    // themselves before they use the index, so the 0 answered here without one never reaches a
    // recording call.
    AudioManager* manager = GetAudioManagerPtr();
    return manager != nullptr ? manager->GetRecordDeviceIndex(ManagedStringArgToString(&deviceName)) : 0;
}
ScriptingObjectPtr Microphone_Start(ScriptingStringPtr deviceName, ManagedBoolArgument loop, int lengthSec, int frequency)
{
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr)
        return nullptr;
    // StartRecording answers the instance ID of the clip being recorded into, or 0 if it did not
    // start. The ID is turned into an object and then into its managed wrapper; for 0 the script
    // gets null.
    const int id = manager->StartRecording(DeviceIndex(deviceName), IsManagedTrue(loop), lengthSec, frequency);
    return id != 0 ? GetManagedWrapper(Object::IDToPointer(id)) : nullptr;
}
void Microphone_End(ScriptingStringPtr deviceName)
{
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->EndRecording(DeviceIndex(deviceName));
}
ScriptingArrayPtr Microphone_GetDevices()
{
    AudioManager* manager = GetAudioManagerPtr();
    // Without a manager an empty list is converted, so the same conversion makes the result in
    // both cases.
    return StringVectorToManagedArray(manager != nullptr ? manager->GetRecordDevices() : std::vector<std::string>());
}
ManagedBoolResult Microphone_IsRecording(ScriptingStringPtr deviceName)
{
    AudioManager* manager = GetAudioManagerPtr();
    // The && keeps both the name lookup and the query from running without a manager.
    return ToManagedBool(manager != nullptr && manager->IsRecording(DeviceIndex(deviceName)));
}
int Microphone_GetPosition(ScriptingStringPtr deviceName)
{
    AudioManager* manager = GetAudioManagerPtr();
    return manager != nullptr ? manager->GetRecordPosition(DeviceIndex(deviceName)) : 0;
}
// The two outputs are left unwritten if there is no manager, as in Settings_GetDSPBufferSize.
void Microphone_GetDeviceCaps(ScriptingStringPtr deviceName, int* minFreq, int* maxFreq)
{
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->GetRecordDeviceCaps(DeviceIndex(deviceName), minFreq, maxFreq);
}

// ---- AudioSource ----

int ContextID(ScriptingObjectPtr self)
{
    // Uses the conversion that can answer null, because messages are sent before the call has
    // resolved its object through Self. The 0 then stands for a message without an object.
    AudioSource* source = ScriptingObjectToObject<AudioSource>(self);
    return source != nullptr ? source->GetInstanceID() : 0;
}
// Has its own wording for the two refusals instead of AcceptFiniteAudioValue, and so stands
// outside SOURCE_FLOAT. Both branches return, so only a finite pitch reaches the source.
void Source_SetPitch(ScriptingObjectPtr self, float pitch)
{
    if (std::isinf(pitch))
    {
        ScriptMessage("Attempt to set pitch to infinite value from script ignored!", kScriptingWarning, ContextID(self));
        return;
    }
    if (std::isnan(pitch))
    {
        ScriptMessage("Attempt to set pitch to NaN value from script ignored!", kScriptingWarning, ContextID(self));
        return;
    }
    Self<AudioSource>(self).SetPitch(pitch);
}
float Source_GetTime(ScriptingObjectPtr self) { return Self<AudioSource>(self).GetSecPosition(); }
void Source_SetTime(ScriptingObjectPtr self, float seconds)
{
    AudioSource& source = Self<AudioSource>(self);
    if (AcceptFiniteAudioValue(source, seconds))
        source.SetSecPosition(seconds);
}
int Source_GetTimeSamples(ScriptingObjectPtr self) { return int(Self<AudioSource>(self).GetSamplePosition()); }
void Source_SetTimeSamples(ScriptingObjectPtr self, int frames) { Self<AudioSource>(self).SetSamplePosition(unsigned(frames)); }
ScriptingObjectPtr Source_GetClip(ScriptingObjectPtr self) { return GetManagedWrapper(Self<AudioSource>(self).GetAudioClip()); }
// A null clip is passed on to the source and not filtered out, unlike in Source_PlayOneShot.
void Source_SetClip(ScriptingObjectPtr self, ScriptingObjectPtr clip)
{
    AudioClip* native = ScriptingObjectToObject<AudioClip>(clip);
    Self<AudioSource>(self).SetAudioClip(native);
}
// AudioSource::Play takes one number whose sign carries the meaning: negative is a delay in
// seconds from now, zero is no delay, positive is a scheduled time. This call and the next two
// translate into that form. A delay of 22050 samples becomes -0.5 here.
void Source_Play(ScriptingObjectPtr self, uint64_t delay)
{
    // Only a warning: playback still starts, with the delay applied.
    if (delay != 0)
        ScriptMessage("Delayed playback via the optional argument of Play is deprecated. Use PlayDelayed instead!", kScriptingWarning, ContextID(self));
    // The delay counts samples at 44100 Hz, whatever the output rate.
    Self<AudioSource>(self).Play(-(double(delay) / 44100.0));
}
void Source_PlayDelayed(ScriptingObjectPtr self, float delay)
{
    AudioSource& source = Self<AudioSource>(self);
    // The delay is negated to mark it as relative, so 1.5 becomes -1.5. A negative delay has to be
    // turned into 0 first: -2 would otherwise come out as +2 and be taken for a scheduled time.
    if (AcceptFiniteAudioValue(source, delay))
        source.Play(delay < 0.0f ? 0.0 : -double(delay));
}
void Source_PlayScheduled(ScriptingObjectPtr self, double time)
{
    AudioSource& source = Self<AudioSource>(self);
    // Times stay positive here. A negative one is raised to 0, since -3 would be read by Play as a
    // delay of three seconds.
    if (AcceptFiniteAudioValue(source, time))
        source.Play(time < 0.0 ? 0.0 : time);
}
// Adjusts the schedule through a setter of its own and does not call Play, so the sign rule of
// Play does not apply to the value.
void Source_SetScheduledStartTime(ScriptingObjectPtr self, double time)
{
    AudioSource& source = Self<AudioSource>(self);
    if (AcceptFiniteAudioValue(source, time))
        source.SetScheduledStartTime(time);
}
void Source_SetScheduledEndTime(ScriptingObjectPtr self, double time)
{
    AudioSource& source = Self<AudioSource>(self);
    if (AcceptFiniteAudioValue(source, time))
        source.SetScheduledEndTime(time);
}
void Source_Stop(ScriptingObjectPtr self) { Self<AudioSource>(self).Stop(true); }
void Source_Pause(ScriptingObjectPtr self) { Self<AudioSource>(self).Pause(); }
ManagedBoolResult Source_GetIsPlaying(ScriptingObjectPtr self) { return ToManagedBool(Self<AudioSource>(self).IsPlaying()); }
void Source_PlayOneShot(ScriptingObjectPtr self, ScriptingObjectPtr clip, float volumeScale)
{
    AudioClip* native = ScriptingObjectToObject<AudioClip>(clip);
    // Leaves without a message when there is no clip. It has to come before the call below, which
    // dereferences the pointer.
    if (native == nullptr)
        return;
    AudioSource& source = Self<AudioSource>(self);
    if (AcceptFiniteAudioValue(source, volumeScale))
        source.PlayOneShot(*native, volumeScale);
}
int Source_GetVelocityUpdateMode(ScriptingObjectPtr self) { return Self<AudioSource>(self).GetVelocityUpdateMode(); }
void Source_SetVelocityUpdateMode(ScriptingObjectPtr self, int mode) { Self<AudioSource>(self).SetVelocityUpdateMode(mode); }
int Source_GetRolloffMode(ScriptingObjectPtr self) { return Self<AudioSource>(self).GetRolloffMode(); }
void Source_SetRolloffMode(ScriptingObjectPtr self, int mode) { Self<AudioSource>(self).SetRolloffMode(mode); }
void Source_GetOutputData(ScriptingObjectPtr self, ScriptingArrayPtr samples, int channel)
{
    AudioSource& source = Self<AudioSource>(self);
    AudioKitSystem* system = System();
    FloatArray array(samples);
    // A source without a main channel leaves the array as it was. Otherwise the same cap applies
    // as for the listener, but only this source's channel is read.
    if (system != nullptr && source.GetMainChannel() && array.count != 0)
        system->GetWaveData(source.GetMainChannel(), array.data, int(std::min<size_t>(array.count, AudioKitSystem::kWaveHistoryFrames)), channel);
}
void Source_GetSpectrumData(ScriptingObjectPtr self, ScriptingArrayPtr samples, int channel, int window)
{
    AudioSource& source = Self<AudioSource>(self);
    AudioKitSystem* system = System();
    FloatArray array(samples);
    // Needs a main channel like Source_GetOutputData, but passes the whole array length.
    if (system != nullptr && source.GetMainChannel() && array.count != 0)
        system->GetSpectrum(source.GetMainChannel(), array.data, int(array.count), channel, window);
}
// Named constants because a string literal cannot be a template argument. The address of such a
// pointer can, and this is how the two templates below get their text.
const char* const kMinVolume = "minVolume is not supported anymore. Use min-, maxDistance and rolloffMode instead.";
const char* const kMaxVolume = "maxVolume is not supported anymore. Use min-, maxDistance and rolloffMode instead.";
const char* const kRolloffFactor = "rolloffFactor is not supported anymore. Use min-, maxDistance and rolloffMode instead.";
// Logs an error at each read and answers 0, without looking at the object; hence instance 0 in the
// message.
template<const char* const* Message>
float Unsupported_Get(ScriptingObjectPtr)
{
    ScriptMessage(*Message, kError, 0);
    return 0.0f;
}
// The value is dropped: a write has no effect other than the error.
template<const char* const* Message>
void Unsupported_Set(ScriptingObjectPtr, float)
{
    ScriptMessage(*Message, kError, 0);
}

// ---- AudioReverbZone ----

int Zone_GetPreset(ScriptingObjectPtr self) { return Self<AudioReverbZone>(self).m_ReverbPreset; }
void Zone_SetPreset(ScriptingObjectPtr self, int preset) { Self<AudioReverbZone>(self).SetReverbPreset(preset); }
float Zone_GetMin(ScriptingObjectPtr self) { return Self<AudioReverbZone>(self).m_MinDistance; }
// The distances and the preset have setters of their own, so they do not go through SetProperty
// and the ZONE macro.
void Zone_SetMin(ScriptingObjectPtr self, float d) { Self<AudioReverbZone>(self).SetMinDistance(d); }
float Zone_GetMax(ScriptingObjectPtr self) { return Self<AudioReverbZone>(self).m_MaxDistance; }
void Zone_SetMax(ScriptingObjectPtr self, float d) { Self<AudioReverbZone>(self).SetMaxDistance(d); }

// ---- Filters ----

float Echo_GetDelay(ScriptingObjectPtr self) { return float(Self<AudioEchoFilter>(self).m_Delay); }
// Delay gets its own pair instead of FILTER_FLOAT: the getter converts m_Delay to float, and the
// setter leaves storing to SetDelayFromScript.
void Echo_SetDelay(ScriptingObjectPtr self, float delay) { Self<AudioEchoFilter>(self).SetDelayFromScript(delay); }
int Reverb_GetPreset(ScriptingObjectPtr self) { return Self<AudioReverbFilter>(self).m_ReverbPreset; }
void Reverb_SetPreset(ScriptingObjectPtr self, int preset) { Self<AudioReverbFilter>(self).SetReverbPreset(preset); }

// Expands to two table rows, the getter and then the setter, with no comma at the end because the
// place of use adds it. NAME becomes part of the managed name and FIELD is the native member; the
// two may be spelled differently.
#define FILTER_FLOAT(CLASS, NAME, FIELD)                                                                            \
    {"IlvarEngine." #CLASS "::get_" #NAME, Entry<&GetField<CLASS, float, &CLASS::FIELD>>()},                         \
    {                                                                                                               \
        "IlvarEngine." #CLASS "::set_" #NAME, Entry<&SetFieldAndUpdate<CLASS, float, &CLASS::FIELD>>()               \
    }
// TYPE must be the exact type of the field, because it is also part of the pointer to member. The
// zone mixes int and float fields, so it cannot be fixed as in FILTER_FLOAT.
#define ZONE(NAME, TYPE, FIELD)                                                                                     \
    {"IlvarEngine.AudioReverbZone::get_" #NAME, Entry<&GetField<AudioReverbZone, TYPE, &AudioReverbZone::FIELD>>()}, \
    {                                                                                                               \
        "IlvarEngine.AudioReverbZone::set_" #NAME, Entry<&SetZoneProperty<TYPE, &AudioReverbZone::FIELD>>()          \
    }
// GET and SET are AudioSource methods, not fields. Float properties listed this way get the finite
// check of SetFiniteValue.
#define SOURCE_FLOAT(NAME, GET, SET)                                                                                \
    {"IlvarEngine.AudioSource::get_" #NAME, Entry<&GetFloatValue<AudioSource, &AudioSource::GET>>()},                \
    {                                                                                                               \
        "IlvarEngine.AudioSource::set_" #NAME, Entry<&SetFiniteValue<AudioSource, &AudioSource::SET>>()              \
    }
#define SOURCE_BOOL(NAME, GET, SET)                                                                                 \
    {"IlvarEngine.AudioSource::get_" #NAME, Entry<&GetBool<AudioSource, &AudioSource::GET>>()},                      \
    {                                                                                                               \
        "IlvarEngine.AudioSource::set_" #NAME, Entry<&SetBool<AudioSource, &AudioSource::SET>>()                     \
    }

// In each table a name and its function are tied together only by standing in the same row. When a
// managed signature changes, the native parameters have to be changed to match by hand.
const InternalCall kSettings[] = {
    {"IlvarEngine.AudioSettings::get_driverCaps", Entry<&Settings_GetDriverCaps>()},
    {"IlvarEngine.AudioSettings::get_speakerMode", Entry<&Settings_GetSpeakerMode>()},
    {"IlvarEngine.AudioSettings::set_speakerMode", Entry<&Settings_SetSpeakerMode>()},
    {"IlvarEngine.AudioSettings::get_dspTime", Entry<&Settings_GetDSPTime>()},
    {"IlvarEngine.AudioSettings::get_outputSampleRate", Entry<&Settings_GetOutputSampleRate>()},
    {"IlvarEngine.AudioSettings::set_outputSampleRate", Entry<&Settings_SetOutputSampleRate>()},
    {"IlvarEngine.AudioSettings::SetDSPBufferSize", Entry<&Settings_SetDSPBufferSize>()},
    {"IlvarEngine.AudioSettings::GetDSPBufferSize", Entry<&Settings_GetDSPBufferSize>()},
};

const InternalCall kClip[] = {
    {"IlvarEngine.AudioClip::get_length", Entry<&Clip_GetLength>()},
    {"IlvarEngine.AudioClip::get_samples", Entry<&Clip_GetSamples>()},
    {"IlvarEngine.AudioClip::get_channels", Entry<&Clip_GetChannels>()},
    {"IlvarEngine.AudioClip::get_frequency", Entry<&Clip_GetFrequency>()},
    {"IlvarEngine.AudioClip::get_isReadyToPlay", Entry<&Clip_GetIsReadyToPlay>()},
    {"IlvarEngine.AudioClip::GetData", Entry<&Clip_GetData>()},
    {"IlvarEngine.AudioClip::SetData", Entry<&Clip_SetData>()},
    {"IlvarEngine.AudioClip::Construct_Internal", Entry<&Clip_Construct>()},
    {"IlvarEngine.AudioClip::Init_Internal", Entry<&Clip_Init>()},
};

// The velocityUpdateMode rows are the only ones here that work on a listener component; the others
// take no object and act on the manager or the master channel group.
const InternalCall kListener[] = {
    {"IlvarEngine.AudioListener::get_volume", Entry<&Listener_GetVolume>()},
    {"IlvarEngine.AudioListener::set_volume", Entry<&Listener_SetVolume>()},
    {"IlvarEngine.AudioListener::get_pause", Entry<&Listener_GetPause>()},
    {"IlvarEngine.AudioListener::set_pause", Entry<&Listener_SetPause>()},
    {"IlvarEngine.AudioListener::get_velocityUpdateMode", Entry<&GetValue<AudioListener, int, &AudioListener::GetVelocityUpdateMode>>()},
    {"IlvarEngine.AudioListener::set_velocityUpdateMode", Entry<&SetValue<AudioListener, int, &AudioListener::SetVelocityUpdateMode>>()},
    {"IlvarEngine.AudioListener::GetOutputDataHelper", Entry<&Listener_GetOutputData>()},
    {"IlvarEngine.AudioListener::GetSpectrumDataHelper", Entry<&Listener_GetSpectrumData>()},
};

// Devices are given by name in each call and looked up again each time, so no index is held on the
// script's side.
const InternalCall kMicrophone[] = {
    {"IlvarEngine.Microphone::Start", Entry<&Microphone_Start>()},
    {"IlvarEngine.Microphone::End", Entry<&Microphone_End>()},
    {"IlvarEngine.Microphone::get_devices", Entry<&Microphone_GetDevices>()},
    {"IlvarEngine.Microphone::IsRecording", Entry<&Microphone_IsRecording>()},
    {"IlvarEngine.Microphone::GetPosition", Entry<&Microphone_GetPosition>()},
    {"IlvarEngine.Microphone::GetDeviceCaps", Entry<&Microphone_GetDeviceCaps>()},
};

// Pitch, time and the playback calls have rows of their own because their setters do more than
// check and forward. The last six rows keep unsupported properties bound, so that using one logs
// an error.
const InternalCall kSource[] = {
    SOURCE_FLOAT(volume, GetVolume, SetVolume),
    {"IlvarEngine.AudioSource::get_pitch", Entry<&GetValue<AudioSource, float, &AudioSource::GetPitch>>()},
    {"IlvarEngine.AudioSource::set_pitch", Entry<&Source_SetPitch>()},
    {"IlvarEngine.AudioSource::get_time", Entry<&Source_GetTime>()},
    {"IlvarEngine.AudioSource::set_time", Entry<&Source_SetTime>()},
    {"IlvarEngine.AudioSource::get_timeSamples", Entry<&Source_GetTimeSamples>()},
    {"IlvarEngine.AudioSource::set_timeSamples", Entry<&Source_SetTimeSamples>()},
    {"IlvarEngine.AudioSource::get_clip", Entry<&Source_GetClip>()},
    {"IlvarEngine.AudioSource::set_clip", Entry<&Source_SetClip>()},
    {"IlvarEngine.AudioSource::Play", Entry<&Source_Play>()},
    {"IlvarEngine.AudioSource::PlayDelayed", Entry<&Source_PlayDelayed>()},
    {"IlvarEngine.AudioSource::PlayScheduled", Entry<&Source_PlayScheduled>()},
    {"IlvarEngine.AudioSource::SetScheduledStartTime", Entry<&Source_SetScheduledStartTime>()},
    {"IlvarEngine.AudioSource::SetScheduledEndTime", Entry<&Source_SetScheduledEndTime>()},
    {"IlvarEngine.AudioSource::Stop", Entry<&Source_Stop>()},
    {"IlvarEngine.AudioSource::INTERNAL_CALL_Pause", Entry<&Source_Pause>()},
    {"IlvarEngine.AudioSource::get_isPlaying", Entry<&Source_GetIsPlaying>()},
    {"IlvarEngine.AudioSource::PlayOneShot", Entry<&Source_PlayOneShot>()},
    SOURCE_BOOL(loop, GetLoop, SetLoop),
    SOURCE_BOOL(ignoreListenerVolume, GetIgnoreListenerVolume, SetIgnoreListenerVolume),
    SOURCE_BOOL(playOnAwake, GetPlayOnAwake, SetPlayOnAwake),
    SOURCE_BOOL(ignoreListenerPause, GetIgnoreListenerPause, SetIgnoreListenerPause),
    {"IlvarEngine.AudioSource::get_velocityUpdateMode", Entry<&Source_GetVelocityUpdateMode>()},
    {"IlvarEngine.AudioSource::set_velocityUpdateMode", Entry<&Source_SetVelocityUpdateMode>()},
    SOURCE_FLOAT(panLevel, GetPanLevel, SetPanLevel),
    SOURCE_BOOL(bypassEffects, GetBypassEffects, SetBypassEffects),
    SOURCE_FLOAT(dopplerLevel, GetDopplerLevel, SetDopplerLevel),
    SOURCE_FLOAT(spread, GetSpread, SetSpread),
    {"IlvarEngine.AudioSource::get_priority", Entry<&GetValue<AudioSource, int, &AudioSource::GetPriority>>()},
    {"IlvarEngine.AudioSource::set_priority", Entry<&SetValue<AudioSource, int, &AudioSource::SetPriority>>()},
    SOURCE_BOOL(mute, GetMute, SetMute),
    SOURCE_FLOAT(minDistance, GetMinDistance, SetMinDistance),
    SOURCE_FLOAT(maxDistance, GetMaxDistance, SetMaxDistance),
    SOURCE_FLOAT(pan, GetPan, SetPan),
    {"IlvarEngine.AudioSource::get_rolloffMode", Entry<&Source_GetRolloffMode>()},
    {"IlvarEngine.AudioSource::set_rolloffMode", Entry<&Source_SetRolloffMode>()},
    {"IlvarEngine.AudioSource::GetOutputDataHelper", Entry<&Source_GetOutputData>()},
    {"IlvarEngine.AudioSource::GetSpectrumDataHelper", Entry<&Source_GetSpectrumData>()},
    {"IlvarEngine.AudioSource::get_minVolume", Entry<&Unsupported_Get<&kMinVolume>>()},
    {"IlvarEngine.AudioSource::set_minVolume", Entry<&Unsupported_Set<&kMinVolume>>()},
    {"IlvarEngine.AudioSource::get_maxVolume", Entry<&Unsupported_Get<&kMaxVolume>>()},
    {"IlvarEngine.AudioSource::set_maxVolume", Entry<&Unsupported_Set<&kMaxVolume>>()},
    {"IlvarEngine.AudioSource::get_rolloffFactor", Entry<&Unsupported_Get<&kRolloffFactor>>()},
    {"IlvarEngine.AudioSource::set_rolloffFactor", Entry<&Unsupported_Set<&kRolloffFactor>>()},
};

// The first three pairs use dedicated functions; the rest share SetZoneProperty.
const InternalCall kZone[] = {
    {"IlvarEngine.AudioReverbZone::get_minDistance", Entry<&Zone_GetMin>()},
    {"IlvarEngine.AudioReverbZone::set_minDistance", Entry<&Zone_SetMin>()},
    {"IlvarEngine.AudioReverbZone::get_maxDistance", Entry<&Zone_GetMax>()},
    {"IlvarEngine.AudioReverbZone::set_maxDistance", Entry<&Zone_SetMax>()},
    {"IlvarEngine.AudioReverbZone::get_reverbPreset", Entry<&Zone_GetPreset>()},
    {"IlvarEngine.AudioReverbZone::set_reverbPreset", Entry<&Zone_SetPreset>()},
    ZONE(room, int, m_Room),
    ZONE(roomHF, int, m_RoomHF),
    ZONE(roomLF, int, m_RoomLF),
    ZONE(decayTime, float, m_DecayTime),
    ZONE(decayHFRatio, float, m_DecayHFRatio),
    ZONE(reflections, int, m_Reflections),
    ZONE(reflectionsDelay, float, m_ReflectionsDelay),
    ZONE(reverb, int, m_Reverb),
    ZONE(reverbDelay, float, m_ReverbDelay),
    ZONE(HFReference, float, m_HFReference),
    ZONE(LFReference, float, m_LFReference),
    ZONE(roomRolloffFactor, float, m_RoomRolloffFactor),
    ZONE(diffusion, float, m_Diffusion),
    ZONE(density, float, m_Density),
};

// The spelling lowpassResonaceQ is part of the managed name and has to match the managed side,
// although the native field is spelled differently. The same goes for highpassResonaceQ below.
const InternalCall kLowPass[] = {
    FILTER_FLOAT(AudioLowPassFilter, cutoffFrequency, m_CutoffFrequency),
    FILTER_FLOAT(AudioLowPassFilter, lowpassResonaceQ, m_LowpassResonanceQ),
};
const InternalCall kHighPass[] = {
    FILTER_FLOAT(AudioHighPassFilter, cutoffFrequency, m_CutoffFrequency),
    FILTER_FLOAT(AudioHighPassFilter, highpassResonaceQ, m_HighpassResonanceQ),
};
const InternalCall kDistortion[] = {
    FILTER_FLOAT(AudioDistortionFilter, distortionLevel, m_DistortionLevel),
};
const InternalCall kEcho[] = {
    {"IlvarEngine.AudioEchoFilter::get_delay", Entry<&Echo_GetDelay>()},
    {"IlvarEngine.AudioEchoFilter::set_delay", Entry<&Echo_SetDelay>()},
    FILTER_FLOAT(AudioEchoFilter, decayRatio, m_DecayRatio),
    FILTER_FLOAT(AudioEchoFilter, dryMix, m_DryMix),
    FILTER_FLOAT(AudioEchoFilter, wetMix, m_WetMix),
};
// Delay is an ordinary float field here, so it needs no functions of its own as in the echo
// filter.
const InternalCall kChorus[] = {
    FILTER_FLOAT(AudioChorusFilter, dryMix, m_DryMix),   FILTER_FLOAT(AudioChorusFilter, wetMix1, m_WetMix1),
    FILTER_FLOAT(AudioChorusFilter, wetMix2, m_WetMix2), FILTER_FLOAT(AudioChorusFilter, wetMix3, m_WetMix3),
    FILTER_FLOAT(AudioChorusFilter, delay, m_Delay),     FILTER_FLOAT(AudioChorusFilter, rate, m_Rate),
    FILTER_FLOAT(AudioChorusFilter, depth, m_Depth),     FILTER_FLOAT(AudioChorusFilter, feedback, m_FeedBack),
};
// Room, roomHF and roomLF are float fields in this filter, while the reverb zone holds its fields
// of the same names as int.
const InternalCall kReverb[] = {
    {"IlvarEngine.AudioReverbFilter::get_reverbPreset", Entry<&Reverb_GetPreset>()},
    {"IlvarEngine.AudioReverbFilter::set_reverbPreset", Entry<&Reverb_SetPreset>()},
    FILTER_FLOAT(AudioReverbFilter, dryLevel, m_DryLevel),
    FILTER_FLOAT(AudioReverbFilter, room, m_Room),
    FILTER_FLOAT(AudioReverbFilter, roomHF, m_RoomHF),
    FILTER_FLOAT(AudioReverbFilter, roomRolloff, m_RoomRolloff),
    FILTER_FLOAT(AudioReverbFilter, decayTime, m_DecayTime),
    FILTER_FLOAT(AudioReverbFilter, decayHFRatio, m_DecayHFRatio),
    FILTER_FLOAT(AudioReverbFilter, reflectionsLevel, m_ReflectionsLevel),
    FILTER_FLOAT(AudioReverbFilter, reflectionsDelay, m_ReflectionsDelay),
    FILTER_FLOAT(AudioReverbFilter, reverbLevel, m_ReverbLevel),
    FILTER_FLOAT(AudioReverbFilter, reverbDelay, m_ReverbDelay),
    FILTER_FLOAT(AudioReverbFilter, diffusion, m_Diffusion),
    FILTER_FLOAT(AudioReverbFilter, density, m_Density),
    FILTER_FLOAT(AudioReverbFilter, hfReference, m_HFReference),
    FILTER_FLOAT(AudioReverbFilter, roomLF, m_RoomLF),
    FILTER_FLOAT(AudioReverbFilter, lFReference, m_LFReference),
};
#undef FILTER_FLOAT
#undef ZONE
#undef SOURCE_FLOAT
#undef SOURCE_BOOL
} // namespace AudioBindings
} // namespace

// A new table has to be added to this list, or its calls are not handed out. The arrays have
// static storage, so they outlive the returned vector.
std::vector<InternalCallTable> GetAudioBindings()
{
    using namespace AudioBindings;
    return {kSettings, kClip, kListener, kMicrophone, kSource, kZone, kLowPass, kHighPass, kDistortion, kEcho, kChorus, kReverb};
}
