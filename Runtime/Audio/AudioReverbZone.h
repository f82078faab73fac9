#pragma once
// A spherical reverb region (class 167): one kit 3D reverb at the game object, with a minimum and
// a maximum distance, described by a built-in preset (0-26) or by its own fields (27 and above).
// The kit blends the zones around the listener. Main thread only.

#include "Platform/AudioKit/AudioKit.h"
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/Misc/LinkedList.h"

class AudioReverbZone : public Behaviour
{
    REGISTER_DERIVED_CLASS(AudioReverbZone, Behaviour)
    DECLARE_OBJECT_SERIALIZE()
public:
    AudioReverbZone(MemLabelIdentifier label, ObjectCreationMode mode);
    ~AudioReverbZone() override;
    void CompleteLoad(int mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void Update() override;
    void EnterUpdateList() override;
    void LeaveUpdateList() override;

    // The kit record of the current preset (the fields for 27 and above).
    AudioKitReverbProperties BuildProperties() const;
    // Copies the preset's values into the fields (nothing for 27 and above; below 0 acts as 27).
    void LoadPreset();
    void Apply();
    void EnsureReverb();
    void ReleaseReverb();
    AudioKitReverb* GetReverb() const { return m_KitReverb; }

    // False, with the warning, for NaN or infinity.
    bool IsFiniteValue(float value) const;
    void SetMinDistance(float distance);
    void SetMaxDistance(float distance);
    // A new preset reaches the fields at once and the kit at the next apply.
    void SetReverbPreset(int preset);
    // Property setters store, clamp and apply. NaN or infinity would silence the whole mix: refused
    // with a warning, the old value kept.
    void SetProperty(int& field, int value)
    {
        field = value;
        CheckConsistency();
        Apply();
    }
    void SetProperty(float& field, float value)
    {
        if (!IsFiniteValue(value))
            return;
        field = value;
        CheckConsistency();
        Apply();
    }

    ListNode<AudioReverbZone>& GetListNode() { return m_Node; }

    float m_MinDistance = 10.0f;
    float m_MaxDistance = 15.0f;
    int m_ReverbPreset = 1;
    int m_Room = -1000;
    int m_RoomHF = -100;
    float m_DecayTime = 1.49f;
    float m_DecayHFRatio = 0.83f;
    int m_Reflections = -2602;
    float m_ReflectionsDelay = 0.007f;
    int m_Reverb = 200;
    float m_ReverbDelay = 0.011f;
    float m_HFReference = 5000.0f;
    float m_RoomRolloffFactor = 0.0f;
    float m_Diffusion = 100.0f;
    float m_Density = 100.0f;
    float m_LFReference = 250.0f;
    int m_RoomLF = 0;

private:
    AudioKitReverb* m_KitReverb = nullptr;
    ListNode<AudioReverbZone> m_Node;
};

int RegisterClass_AudioReverbZone();
