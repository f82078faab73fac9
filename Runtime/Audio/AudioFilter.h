#pragma once
// The audio filter components: each owns one kit DSP unit of a fixed kind and hands its settings
// to it as numbered parameters. The source or listener on the same game object puts the units in
// its chain; a disabled filter's unit stays there, bypassed. Main thread only.

#include "Platform/AudioKit/AudioKit.h"
#include "Runtime/Animation/AnimationCurve.h"
#include "Runtime/BaseClasses/Behaviour.h"

#include <cstdint>
#include <initializer_list>

// The abstract base (class 181).
class AudioFilter : public Behaviour
{
    REGISTER_DERIVED_CLASS(AudioFilter, Behaviour)
    DECLARE_OBJECT_SERIALIZE()
public:
    AudioFilter(MemLabelIdentifier label, ObjectCreationMode mode) : Behaviour(label, mode) {}
    ~AudioFilter() override;
    void CompleteLoad(int mode) override;
    void EnterUpdateList() override;
    void LeaveUpdateList() override;
    // The unit, created (bypassed while disabled) when there is none; null without a kit.
    AudioKitDSP* GetOrCreateDSP();
    AudioKitDSP* GetDSP() const { return m_DSP; }
    void ReleaseDSP();
    int GetDSPType() const { return m_DSPType; }
    // Hands the fields to the unit's parameters (nothing without a unit).
    void Update() override {}

protected:
    void SetParameter(int index, float value);
    // Hands the values to the parameters 0, 1, 2, ... in order.
    void SetParameters(std::initializer_list<float> values);
    int m_DSPType = 0;
    AudioKitDSP* m_DSP = nullptr;
};

class AudioLowPassFilter : public AudioFilter
{
    REGISTER_DERIVED_CLASS(AudioLowPassFilter, AudioFilter)
    DECLARE_OBJECT_SERIALIZE()
public:
    AudioLowPassFilter(MemLabelIdentifier label, ObjectCreationMode mode);
    void Reset() override;
    void CheckConsistency() override;
    void Update() override;
    AnimationCurve m_LowpassLevelCustomCurve;
    float m_CutoffFrequency = 5000.0f;
    float m_LowpassResonanceQ = 1.0f;
};

class AudioHighPassFilter : public AudioFilter
{
    REGISTER_DERIVED_CLASS(AudioHighPassFilter, AudioFilter)
    DECLARE_OBJECT_SERIALIZE()
public:
    AudioHighPassFilter(MemLabelIdentifier label, ObjectCreationMode mode);
    void Reset() override;
    void CheckConsistency() override;
    void Update() override;
    float m_CutoffFrequency = 5000.0f;
    float m_HighpassResonanceQ = 1.0f;
};

class AudioEchoFilter : public AudioFilter
{
    REGISTER_DERIVED_CLASS(AudioEchoFilter, AudioFilter)
    DECLARE_OBJECT_SERIALIZE()
public:
    AudioEchoFilter(MemLabelIdentifier label, ObjectCreationMode mode);
    void Reset() override;
    void CheckConsistency() override;
    void Update() override;
    // A script's delay: truncated toward zero, negative and NaN to 0, 2^32 and more to the largest.
    void SetDelayFromScript(float delay);
    uint32_t m_Delay = 500;
    float m_DecayRatio = 0.5f;
    float m_DryMix = 1.0f;
    float m_WetMix = 1.0f;
};

class AudioDistortionFilter : public AudioFilter
{
    REGISTER_DERIVED_CLASS(AudioDistortionFilter, AudioFilter)
    DECLARE_OBJECT_SERIALIZE()
public:
    AudioDistortionFilter(MemLabelIdentifier label, ObjectCreationMode mode);
    void Reset() override;
    void CheckConsistency() override;
    void Update() override;
    float m_DistortionLevel = 0.5f;
};

class AudioChorusFilter : public AudioFilter
{
    REGISTER_DERIVED_CLASS(AudioChorusFilter, AudioFilter)
    DECLARE_OBJECT_SERIALIZE()
public:
    AudioChorusFilter(MemLabelIdentifier label, ObjectCreationMode mode);
    void Reset() override;
    void CheckConsistency() override;
    void Update() override;
    float m_DryMix = 0.5f;
    float m_WetMix1 = 0.5f;
    float m_WetMix2 = 0.5f;
    float m_WetMix3 = 0.5f;
    float m_Delay = 40.0f;
    float m_Rate = 0.8f;
    float m_Depth = 0.03f;
    float m_FeedBack = 0.0f;
};

class AudioReverbFilter : public AudioFilter
{
    REGISTER_DERIVED_CLASS(AudioReverbFilter, AudioFilter)
    DECLARE_OBJECT_SERIALIZE()
public:
    AudioReverbFilter(MemLabelIdentifier label, ObjectCreationMode mode);
    void Reset() override;
    void CheckConsistency() override;
    // Applies the preset (0-26; 27 and above, and below 0, keep the fields), then pushes.
    void Update() override;
    void SetReverbPreset(int preset);
    void ApplyPreset();
    float m_DryLevel = 0.0f;
    float m_Room = 0.0f;
    float m_RoomHF = 0.0f;
    float m_RoomRolloff = 10.0f;
    float m_DecayTime = 1.0f;
    float m_DecayHFRatio = 0.5f;
    float m_ReflectionsLevel = -10000.0f;
    float m_ReflectionsDelay = 0.0f;
    float m_ReverbLevel = 0.0f;
    float m_ReverbDelay = 0.04f;
    float m_Diffusion = 100.0f;
    float m_Density = 100.0f;
    float m_HFReference = 5000.0f;
    float m_RoomLF = 0.0f;
    float m_LFReference = 250.0f;
    int m_ReverbPreset = 27;
};

// The units of a game object's filter components and script filters, in component order (made
// when missing in create mode); null units are skipped.
class GameObject;
void CollectAudioFilterUnits(GameObject& gameObject, bool create, std::vector<AudioKitDSP*>& units);
// Releases the units of the game object's filter components (and script filters when asked).
void ReleaseAudioFilterUnits(GameObject& gameObject, bool scriptFilters);

int RegisterClass_AudioFilter();
int RegisterClass_AudioLowPassFilter();
int RegisterClass_AudioHighPassFilter();
int RegisterClass_AudioEchoFilter();
int RegisterClass_AudioDistortionFilter();
int RegisterClass_AudioChorusFilter();
int RegisterClass_AudioReverbFilter();
