/*
 * Turns the settings of the audio filter components into numbered parameters on sound kit units. A
 * subclass constructor picks the unit kind, the base creates the unit when it is first needed, and
 * the subclass's Update hands over its fields by parameter number. Loading and enabling both run
 * Update; a field written directly reaches the unit at the next one. Disabling bypasses the unit
 * instead of destroying it. Two free functions gather or release the units of a whole game object,
 * so the owner of a chain need not know the filter kinds.
 */
#include "Runtime/Audio/AudioFilter.h"

#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioReverbPresets.h"
#include "Runtime/Audio/AudioScriptHooks.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

#include <algorithm>
#include <cmath>

namespace
{
// Looked up afresh on each call, because a filter can exist while there is no manager or the
// manager has no kit. Null covers both cases.
AudioKitSystem* System()
{
    AudioManager* manager = GetAudioManagerPtr();
    return manager != nullptr ? manager->GetSystem() : nullptr;
}

// Below the lower bound: the lower bound; else at most the upper one. NaN stays NaN.
void Clamp(float& value, float low, float high)
{
    if (value < low)
        value = low;
    else if (value > high)
        value = high;
}
} // namespace

// ---- AudioFilter

AudioFilter::~AudioFilter() { ReleaseDSP(); }

template<class TransferFunction>
void AudioFilter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

IMPLEMENT_ABSTRACT_CLASS(AudioFilter)
IMPLEMENT_OBJECT_SERIALIZE(AudioFilter)

void AudioFilter::CompleteLoad(int mode)
{
    // The loaded fields go to a unit that already exists. Without one nothing is sent, and
    // EnterUpdateList sends them once it has made the unit.
    Super::CompleteLoad(mode);
    Update();
}

// Creates on first need and keeps the handle, so repeated calls return the same unit until
// ReleaseDSP. The settings are not sent from here; that is the work of Update.
AudioKitDSP* AudioFilter::GetOrCreateDSP()
{
    if (m_DSP != nullptr)
        return m_DSP;
    AudioKitSystem* system = System();
    if (system == nullptr)
        return nullptr;
    // A refused creation leaves the filter without a unit, silently.
    system->CreateDSPByType(m_DSPType, &m_DSP);
    // The creation result is not looked at: a handle that is still null tells of the failure, and
    // the next call tries again.
    if (m_DSP != nullptr)
        system->SetDSPBypass(m_DSP, !GetEnabled());
    return m_DSP;
}

// Can be called repeatedly: the handle is cleared after the first release, and a later
// GetOrCreateDSP makes a new unit.
void AudioFilter::ReleaseDSP()
{
    if (m_DSP == nullptr)
        return;
    if (AudioKitSystem* system = System())
        system->ReleaseDSP(m_DSP);
    // Cleared even when the kit is gone, so that no handle of a dead kit is used later.
    m_DSP = nullptr;
}

void AudioFilter::EnterUpdateList()
{
    // The order matters: the unit must exist before Update can send anything, and the bypass is
    // lifted last, so the filter is not heard with old settings.
    GetOrCreateDSP();
    Update();
    // GetOrCreateDSP sets the bypass on new units only. One that LeaveUpdateList bypassed earlier
    // comes back unchanged, so it has to be switched on here.
    if (m_DSP != nullptr)
        System()->SetDSPBypass(m_DSP, false);
}

void AudioFilter::LeaveUpdateList()
{
    // The unit keeps its place in the chain and its parameters, so enabling the filter again needs
    // no rebuilding of the chain.
    if (m_DSP != nullptr)
        if (AudioKitSystem* system = System())
            system->SetDSPBypass(m_DSP, true);
}

void AudioFilter::SetParameter(int index, float value)
{
    if (m_DSP != nullptr)
        if (AudioKitSystem* system = System())
            system->SetDSPParameter(m_DSP, index, value);
}

// The position in the list is the parameter number: {5000, 1} sets parameter 0 to 5000 and
// parameter 1 to 1. Inserting a value in the middle shifts those after it.
void AudioFilter::SetParameters(std::initializer_list<float> values)
{
    int index = 0;
    for (float value : values)
        SetParameter(index++, value);
}

// Appends to the vector without clearing it. With create false, a filter that has no unit yet adds
// nothing and stays without one.
void CollectAudioFilterUnits(GameObject& gameObject, bool create, std::vector<AudioKitDSP*>& units)
{
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Component* component = gameObject.GetComponentPtrAtIndex(i);
        if (component == nullptr)
            continue;
        AudioKitDSP* unit = nullptr;
        // The class test has to come before the cast, which checks nothing by itself. Components
        // that are neither filters nor scripts leave the unit null and are skipped.
        if (Object::IsDerivedFrom(component->GetClassID(), ClassID(AudioFilter)))
        {
            auto& filter = static_cast<AudioFilter&>(*component);
            unit = create ? filter.GetOrCreateDSP() : filter.GetDSP();
        }
        else if (Object::IsDerivedFrom(component->GetClassID(), ClassID(MonoBehaviour)))
            unit = GetScriptFilterUnit(*component, create);
        if (unit != nullptr)
            units.push_back(unit);
    }
}

// The filter components remain and can make new units later. With scriptFilters false the units of
// scripts are left alone, as AudioListener::ReleaseFilters asks.
void ReleaseAudioFilterUnits(GameObject& gameObject, bool scriptFilters)
{
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Component* component = gameObject.GetComponentPtrAtIndex(i);
        if (component == nullptr)
            continue;
        if (Object::IsDerivedFrom(component->GetClassID(), ClassID(AudioFilter)))
            static_cast<AudioFilter&>(*component).ReleaseDSP();
        else if (scriptFilters && Object::IsDerivedFrom(component->GetClassID(), ClassID(MonoBehaviour)))
            ReleaseScriptFilterUnit(*component);
    }
}

// ---- AudioLowPassFilter

AudioLowPassFilter::AudioLowPassFilter(MemLabelIdentifier label, ObjectCreationMode mode) : AudioFilter(label, mode)
{
    // Set in the constructor, since GetOrCreateDSP reads it and the base's 0 names no kind chosen
    // by a subclass.
    m_DSPType = kAudioKitDSPLowPass;
}

template<class TransferFunction>
void AudioLowPassFilter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    transfer.Transfer(m_CutoffFrequency, "m_CutoffFrequency");
    transfer.Transfer(m_LowpassResonanceQ, "m_LowpassResonanceQ");
    // The stored name differs from the member's. Saved data is matched by this string, so changing
    // it would lose saved curves.
    transfer.Transfer(m_LowpassLevelCustomCurve, "lowpassLevelCustomCurve");
}

IMPLEMENT_CLASS(AudioLowPassFilter)
IMPLEMENT_OBJECT_SERIALIZE(AudioLowPassFilter)

void AudioLowPassFilter::Reset()
{
    Super::Reset();
    m_CutoffFrequency = 5000.0f;
    m_LowpassResonanceQ = 1.0f;
    // Emptied so that CheckConsistency builds the one-key curve again from the default cutoff; a
    // curve with keys would be kept as it is.
    m_LowpassLevelCustomCurve.SetKeys(nullptr, 0);
    CheckConsistency();
}

void AudioLowPassFilter::CheckConsistency()
{
    Super::CheckConsistency();
    // The cutoff is limited before the key below is derived from it, which keeps the key's value
    // between 0 (at 22000) and about 0.9995 (at 10).
    Clamp(m_CutoffFrequency, 10.0f, 22000.0f);
    Clamp(m_LowpassResonanceQ, 1.0f, 10.0f);
    // An empty curve gets one key, so the curve has a value to give. At a cutoff of 5000 it is 1 -
    // 5000 / 22000, about 0.773. A curve that has keys is not adjusted when the cutoff changes.
    if (m_LowpassLevelCustomCurve.GetKeyCount() == 0)
    {
        Keyframe key(0.0f, 1.0f - m_CutoffFrequency / 22000.0f);
        // Zero slopes on both sides make the key flat.
        key.inSlope = key.outSlope = 0.0f;
        m_LowpassLevelCustomCurve.AddKey(key);
    }
}

// Parameter 0 is the cutoff and 1 the resonance. The custom curve is not among the values sent.
void AudioLowPassFilter::Update() { SetParameters({m_CutoffFrequency, m_LowpassResonanceQ}); }

// ---- AudioHighPassFilter

AudioHighPassFilter::AudioHighPassFilter(MemLabelIdentifier label, ObjectCreationMode mode) : AudioFilter(label, mode)
{
    m_DSPType = kAudioKitDSPHighPass;
}

template<class TransferFunction>
void AudioHighPassFilter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_CutoffFrequency, "m_CutoffFrequency");
    transfer.Transfer(m_HighpassResonanceQ, "m_HighpassResonanceQ");
}

IMPLEMENT_CLASS(AudioHighPassFilter)
IMPLEMENT_OBJECT_SERIALIZE(AudioHighPassFilter)

void AudioHighPassFilter::Reset()
{
    Super::Reset();
    m_CutoffFrequency = 5000.0f;
    m_HighpassResonanceQ = 1.0f;
}

void AudioHighPassFilter::CheckConsistency()
{
    Super::CheckConsistency();
    // The same limits as in the low pass filter; a cutoff of 5 becomes 10 and one of 30000 becomes
    // 22000.
    Clamp(m_CutoffFrequency, 10.0f, 22000.0f);
    Clamp(m_HighpassResonanceQ, 1.0f, 10.0f);
}

void AudioHighPassFilter::Update() { SetParameters({m_CutoffFrequency, m_HighpassResonanceQ}); }

// ---- AudioEchoFilter

AudioEchoFilter::AudioEchoFilter(MemLabelIdentifier label, ObjectCreationMode mode) : AudioFilter(label, mode)
{
    m_DSPType = kAudioKitDSPEcho;
}

template<class TransferFunction>
void AudioEchoFilter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Wet before dry, unlike the declaration order.
    transfer.Transfer(m_Delay, "m_Delay");
    transfer.Transfer(m_DecayRatio, "m_DecayRatio");
    transfer.Transfer(m_WetMix, "m_WetMix");
    transfer.Transfer(m_DryMix, "m_DryMix");
}

IMPLEMENT_CLASS(AudioEchoFilter)
IMPLEMENT_OBJECT_SERIALIZE(AudioEchoFilter)

void AudioEchoFilter::Reset()
{
    Super::Reset();
    m_Delay = 500;
    m_DecayRatio = 0.5f;
    m_DryMix = 1.0f;
    m_WetMix = 1.0f;
}

void AudioEchoFilter::CheckConsistency()
{
    Super::CheckConsistency();
    // The delay compares as a signed value: the largest unsigned counts as -1.
    const int32_t delay = int32_t(m_Delay);
    // The lower bound is tested first, so anything negative after the cast ends at 10, not at
    // 5000: 4294967295 reads as -1 and gives 10, while 7000 gives 5000.
    m_Delay = uint32_t(delay < 10 ? 10 : std::min(delay, 5000));
    Clamp(m_DecayRatio, 0.0f, 1.0f);
    Clamp(m_DryMix, 0.0f, 1.0f);
    Clamp(m_WetMix, 0.0f, 1.0f);
}

void AudioEchoFilter::SetDelayFromScript(float delay)
{
    // Written as a negated comparison because NaN fails every comparison and so lands here.
    // Converting a float outside the target's range is undefined in C++, hence the separate
    // branches at both ends; 12.9 takes the last one and becomes 12.
    if (!(delay > 0.0f))
        m_Delay = 0; // negative and NaN
    else if (delay >= 4294967296.0f)
        m_Delay = UINT32_MAX;
    else
        m_Delay = uint32_t(delay);
    Update();
}

// Sent one by one, because SetParameters numbers without gaps and would put the dry mix into
// parameter 2.
void AudioEchoFilter::Update()
{
    // Parameter 2 (the unit's channel limit) is left as the unit has it.
    SetParameter(0, float(m_Delay));
    SetParameter(1, m_DecayRatio);
    SetParameter(3, m_DryMix);
    SetParameter(4, m_WetMix);
}

// ---- AudioDistortionFilter

AudioDistortionFilter::AudioDistortionFilter(MemLabelIdentifier label, ObjectCreationMode mode) : AudioFilter(label, mode)
{
    m_DSPType = kAudioKitDSPDistortion;
}

template<class TransferFunction>
void AudioDistortionFilter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_DistortionLevel, "m_DistortionLevel");
}

IMPLEMENT_CLASS(AudioDistortionFilter)
IMPLEMENT_OBJECT_SERIALIZE(AudioDistortionFilter)

void AudioDistortionFilter::Reset()
{
    Super::Reset();
    m_DistortionLevel = 0.5f;
}

void AudioDistortionFilter::CheckConsistency()
{
    Super::CheckConsistency();
    Clamp(m_DistortionLevel, 0.0f, 1.0f);
}

// The braces matter: SetParameters takes a list, here of one value for parameter 0.
void AudioDistortionFilter::Update() { SetParameters({m_DistortionLevel}); }

// ---- AudioChorusFilter

AudioChorusFilter::AudioChorusFilter(MemLabelIdentifier label, ObjectCreationMode mode) : AudioFilter(label, mode)
{
    m_DSPType = kAudioKitDSPChorus;
}

template<class TransferFunction>
void AudioChorusFilter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_DryMix, "m_DryMix");
    transfer.Transfer(m_WetMix1, "m_WetMix1");
    transfer.Transfer(m_WetMix2, "m_WetMix2");
    transfer.Transfer(m_WetMix3, "m_WetMix3");
    transfer.Transfer(m_Delay, "m_Delay");
    transfer.Transfer(m_Rate, "m_Rate");
    transfer.Transfer(m_Depth, "m_Depth");
    transfer.Transfer(m_FeedBack, "m_FeedBack");
}

IMPLEMENT_CLASS(AudioChorusFilter)
IMPLEMENT_OBJECT_SERIALIZE(AudioChorusFilter)

void AudioChorusFilter::Reset()
{
    Super::Reset();
    m_DryMix = m_WetMix1 = m_WetMix2 = m_WetMix3 = 0.5f;
    m_Delay = 40.0f;
    m_Rate = 0.8f;
    m_Depth = 0.03f;
    m_FeedBack = 0.0f;
}

void AudioChorusFilter::CheckConsistency()
{
    Super::CheckConsistency();
    // The loop goes over pointers so that the members themselves are changed; a list of floats
    // would clamp copies.
    for (float* v : {&m_DryMix, &m_WetMix1, &m_WetMix2, &m_WetMix3, &m_Depth, &m_FeedBack})
        Clamp(*v, 0.0f, 1.0f);
    Clamp(m_Delay, 0.1f, 100.0f);
    Clamp(m_Rate, 0.0f, 20.0f);
}

void AudioChorusFilter::Update()
{
    // Eight values for parameters 0 to 7, from the dry mix to the feedback.
    SetParameters({m_DryMix, m_WetMix1, m_WetMix2, m_WetMix3, m_Delay, m_Rate, m_Depth, m_FeedBack});
}

// ---- AudioReverbFilter

AudioReverbFilter::AudioReverbFilter(MemLabelIdentifier label, ObjectCreationMode mode) : AudioFilter(label, mode)
{
    m_DSPType = kAudioKitDSPSfxReverb;
}

template<class TransferFunction>
void AudioReverbFilter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The reflections delay comes after the LF reference, unlike the declaration order.
    transfer.Transfer(m_DryLevel, "m_DryLevel");
    transfer.Transfer(m_Room, "m_Room");
    transfer.Transfer(m_RoomHF, "m_RoomHF");
    transfer.Transfer(m_RoomRolloff, "m_RoomRolloff");
    transfer.Transfer(m_DecayTime, "m_DecayTime");
    transfer.Transfer(m_DecayHFRatio, "m_DecayHFRatio");
    transfer.Transfer(m_ReflectionsLevel, "m_ReflectionsLevel");
    transfer.Transfer(m_ReverbLevel, "m_ReverbLevel");
    transfer.Transfer(m_ReverbDelay, "m_ReverbDelay");
    transfer.Transfer(m_Diffusion, "m_Diffusion");
    transfer.Transfer(m_Density, "m_Density");
    transfer.Transfer(m_HFReference, "m_HFReference");
    transfer.Transfer(m_RoomLF, "m_RoomLF");
    transfer.Transfer(m_LFReference, "m_LFReference");
    transfer.Transfer(m_ReflectionsDelay, "m_ReflectionsDelay");
    transfer.Transfer(m_ReverbPreset, "m_ReverbPreset");
}

IMPLEMENT_CLASS(AudioReverbFilter)
IMPLEMENT_OBJECT_SERIALIZE(AudioReverbFilter)

void AudioReverbFilter::Reset()
{
    Super::Reset();
    m_DryLevel = m_Room = m_RoomHF = 0.0f;
    m_RoomRolloff = 10.0f;
    m_DecayTime = 1.0f;
    m_DecayHFRatio = 0.5f;
    // The bottom of the range that CheckConsistency allows for this level.
    m_ReflectionsLevel = -10000.0f;
    m_ReflectionsDelay = 0.0f;
    m_ReverbLevel = 0.0f;
    m_ReverbDelay = 0.04f;
    m_Diffusion = m_Density = 100.0f;
    m_HFReference = 5000.0f;
    m_RoomLF = 0.0f;
    m_LFReference = 250.0f;
    // With the user preset ApplyPreset returns early, so the defaults above survive the next
    // Update.
    m_ReverbPreset = kAudioReverbPresetUser;
}

void AudioReverbFilter::CheckConsistency()
{
    Super::CheckConsistency();
    // These four levels share one range with 0 as its top, so they can lower a level but not raise
    // it.
    for (float* v : {&m_DryLevel, &m_Room, &m_RoomHF, &m_RoomLF})
        Clamp(*v, -10000.0f, 0.0f);
    // Room rolloff keeps the zone's range, so its default of 10 stays.
    Clamp(m_RoomRolloff, 0.0f, 10.0f);
    Clamp(m_DecayTime, 0.1f, 20.0f);
    Clamp(m_DecayHFRatio, 0.1f, 2.0f);
    Clamp(m_ReflectionsLevel, -10000.0f, 1000.0f);
    Clamp(m_ReverbLevel, -10000.0f, 2000.0f);
    Clamp(m_ReverbDelay, 0.0f, 0.1f);
    Clamp(m_Diffusion, 0.0f, 100.0f);
    Clamp(m_Density, 0.0f, 100.0f);
    Clamp(m_HFReference, 20.0f, 20000.0f);
    Clamp(m_LFReference, 20.0f, 10000.0f);
}

// Overwrites twelve fields from the table and leaves the dry level, the room rolloff and the
// reflections delay. Since Update calls this each time, a value set by hand in one of the twelve
// lasts only while the preset is the user one.
void AudioReverbFilter::ApplyPreset()
{
    // Presets below 0 act as the user setting: they do not index the table.
    if (m_ReverbPreset < 0 || m_ReverbPreset >= kAudioReverbPresetCount)
        return;
    const AudioKitReverbProperties& p = GetAudioReverbPreset(m_ReverbPreset);
    m_Room = float(p.room);
    m_RoomHF = float(p.roomHF);
    m_RoomLF = float(p.roomLF);
    m_DecayTime = p.decayTime;
    m_DecayHFRatio = p.decayHFRatio;
    m_ReflectionsLevel = float(p.reflections);
    m_ReverbLevel = float(p.reverb);
    m_ReverbDelay = p.reverbDelay;
    m_HFReference = p.hfReference;
    m_LFReference = p.lfReference;
    m_Diffusion = p.diffusion;
    m_Density = p.density;
}

void AudioReverbFilter::SetReverbPreset(int preset)
{
    // Stored as given, even outside the table; ApplyPreset does the range check.
    m_ReverbPreset = preset;
    ApplyPreset();
    Update();
}

void AudioReverbFilter::Update()
{
    ApplyPreset();
    // Fourteen values for parameters 0 to 13, with the two low frequency values last. The room
    // rolloff is not sent, so the position in this list does not follow the declaration order.
    SetParameters({m_DryLevel, m_Room, m_RoomHF, m_DecayTime, m_DecayHFRatio, m_ReflectionsLevel, m_ReflectionsDelay, m_ReverbLevel,
                   m_ReverbDelay, m_Diffusion, m_Density, m_HFReference, m_RoomLF, m_LFReference});
}
