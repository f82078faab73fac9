/*
 * Keeps one kit reverb in step with the game object's position and the zone's settings. Entering
 * the update list creates the reverb or wakes the existing one and sends everything; each update
 * then sends just the position and distances; leaving puts it to sleep, and destruction releases
 * it. For a built-in preset the table's values win over the fields, both on load and in what the
 * kit receives. Kit calls are skipped while the manager, its system or the reverb is missing.
 */
#include "Runtime/Audio/AudioReverbZone.h"

#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioReverbPresets.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
AudioKitSystem* ReverbZoneSystem()
{
    AudioManager* manager = GetAudioManagerPtr();
    return manager != nullptr ? manager->GetSystem() : nullptr;
}

bool IsBuiltInPreset(int preset) { return preset >= 0 && preset < kAudioReverbPresetCount; }
} // namespace

// The default preset 1 is a built-in one, so its table record replaces the field initializers
// right away.
AudioReverbZone::AudioReverbZone(MemLabelIdentifier label, ObjectCreationMode mode) : Behaviour(label, mode), m_Node(this) { LoadPreset(); }

AudioReverbZone::~AudioReverbZone()
{
    ReleaseReverb();
    // Unlinked so that a walk over the manager's zones cannot meet a destroyed one.
    m_Node.RemoveFromList();
}

template<class TransferFunction>
void AudioReverbZone::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_MinDistance, "m_MinDistance");
    transfer.Transfer(m_MaxDistance, "m_MaxDistance");
    transfer.Transfer(m_ReverbPreset, "m_ReverbPreset");
    transfer.Transfer(m_Room, "m_Room");
    transfer.Transfer(m_RoomHF, "m_RoomHF");
    transfer.Transfer(m_DecayTime, "m_DecayTime");
    transfer.Transfer(m_DecayHFRatio, "m_DecayHFRatio");
    transfer.Transfer(m_Reflections, "m_Reflections");
    transfer.Transfer(m_ReflectionsDelay, "m_ReflectionsDelay");
    transfer.Transfer(m_Reverb, "m_Reverb");
    transfer.Transfer(m_ReverbDelay, "m_ReverbDelay");
    transfer.Transfer(m_HFReference, "m_HFReference");
    transfer.Transfer(m_RoomRolloffFactor, "m_RoomRolloffFactor");
    transfer.Transfer(m_Diffusion, "m_Diffusion");
    transfer.Transfer(m_Density, "m_Density");
    transfer.Transfer(m_LFReference, "m_LFReference");
    transfer.Transfer(m_RoomLF, "m_RoomLF");
}

IMPLEMENT_CLASS(AudioReverbZone)
IMPLEMENT_OBJECT_SERIALIZE(AudioReverbZone)

void AudioReverbZone::CompleteLoad(int mode)
{
    Super::CompleteLoad(mode);
    // For a built-in preset this overwrites the values just loaded; for any other the loaded ones
    // stay, except the room rolloff factor, which becomes 0.
    LoadPreset();
    Apply();
}

namespace
{
// Into [low, high]; NaN, which only a damaged file brings, becomes the low end.
float ClampFinite(float value, float low, float high)
{
    // NaN needs its own test, since std::clamp compares it false both ways and would hand it back.
    return std::isnan(value) ? low : std::clamp(value, low, high);
}
} // namespace

void AudioReverbZone::CheckConsistency()
{
    Super::CheckConsistency();
    // The minimum is settled first because it is the lower bound of the maximum: 20 and 15 become
    // 20 and 20. Infinity ends at the largest finite float.
    m_MinDistance = ClampFinite(m_MinDistance, 0.0f, std::numeric_limits<float>::max());
    m_MaxDistance = ClampFinite(m_MaxDistance, m_MinDistance, std::numeric_limits<float>::max());
    m_Room = std::clamp(m_Room, -10000, 0);
    m_RoomHF = std::clamp(m_RoomHF, -10000, 0);
    m_RoomLF = std::clamp(m_RoomLF, -10000, 0);
    m_DecayTime = ClampFinite(m_DecayTime, 0.1f, 20.0f);
    m_DecayHFRatio = ClampFinite(m_DecayHFRatio, 0.1f, 2.0f);
    m_Reflections = std::clamp(m_Reflections, -10000, 1000);
    m_ReflectionsDelay = ClampFinite(m_ReflectionsDelay, 0.0f, 0.3f);
    m_Reverb = std::clamp(m_Reverb, -10000, 2000);
    m_ReverbDelay = ClampFinite(m_ReverbDelay, 0.0f, 0.1f);
    m_HFReference = ClampFinite(m_HFReference, 1000.0f, 20000.0f);
    m_RoomRolloffFactor = ClampFinite(m_RoomRolloffFactor, 0.0f, 10.0f);
    m_Diffusion = ClampFinite(m_Diffusion, 0.0f, 100.0f);
    m_Density = ClampFinite(m_Density, 0.0f, 100.0f);
    m_LFReference = ClampFinite(m_LFReference, 20.0f, 1000.0f);
}

void AudioReverbZone::Reset()
{
    Super::Reset();
    m_MinDistance = 10.0f;
    m_MaxDistance = 15.0f;
    // Set before LoadPreset, which reads it to fill the remaining fields. Nothing is sent to the
    // kit here; that waits for the next Apply.
    m_ReverbPreset = 1;
    LoadPreset();
}

AudioKitReverbProperties AudioReverbZone::BuildProperties() const
{
    // A built-in preset goes out straight from the table, so a property setter then changes its
    // field but not the record sent.
    if (IsBuiltInPreset(m_ReverbPreset))
        return GetAudioReverbPreset(m_ReverbPreset);
    AudioKitReverbProperties p;
    // The zone has no field for the instance, environment, low-frequency decay or modulation
    // members, so these get fixed values here and below.
    p.instance = 0;
    p.environment = -1;
    p.environmentDiffusion = 1.0f;
    p.room = m_Room;
    p.roomHF = m_RoomHF;
    p.roomLF = m_RoomLF;
    p.decayTime = m_DecayTime;
    p.decayHFRatio = m_DecayHFRatio;
    p.decayLFRatio = 1.0f;
    p.reflections = m_Reflections;
    p.reflectionsDelay = m_ReflectionsDelay;
    p.reverb = m_Reverb;
    p.reverbDelay = m_ReverbDelay;
    p.modulationTime = 0.25f;
    p.modulationDepth = 0.0f;
    p.hfReference = m_HFReference;
    p.lfReference = m_LFReference;
    p.diffusion = m_Diffusion;
    p.density = m_Density;
    p.flags = 0x33f;
    return p;
}

void AudioReverbZone::LoadPreset()
{
    if (!IsBuiltInPreset(m_ReverbPreset))
    {
        // The other fields are left alone, so going from preset 5 to 27 starts custom editing at
        // the values of preset 5.
        m_RoomRolloffFactor = 0.0f;
        return;
    }
    const AudioKitReverbProperties p = GetAudioReverbPreset(m_ReverbPreset);
    m_Room = p.room;
    m_RoomHF = p.roomHF;
    m_RoomLF = p.roomLF;
    m_DecayTime = p.decayTime;
    m_DecayHFRatio = p.decayHFRatio;
    m_Reflections = p.reflections;
    m_ReflectionsDelay = p.reflectionsDelay;
    m_Reverb = p.reverb;
    m_ReverbDelay = p.reverbDelay;
    m_HFReference = p.hfReference;
    m_LFReference = p.lfReference;
    m_Diffusion = p.diffusion;
    m_Density = p.density;
    m_RoomRolloffFactor = 0.0f;
}

void AudioReverbZone::Apply()
{
    AudioKitSystem* system = ReverbZoneSystem();
    // Before EnsureReverb has made a reverb the fields simply wait; that method ends by calling
    // this one.
    if (system == nullptr || m_KitReverb == nullptr)
        return;
    GameObject* gameObject = GetGameObject();
    Transform* transform = gameObject != nullptr ? static_cast<Transform*>(gameObject->GetTransformComponent()) : nullptr;
    const Vector3f p = transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
    system->SetReverb3DAttributes(m_KitReverb, {p.x, p.y, p.z}, m_MinDistance, m_MaxDistance);
    system->SetReverbProperties(m_KitReverb, BuildProperties());
}

void AudioReverbZone::EnsureReverb()
{
    AudioKitSystem* system = ReverbZoneSystem();
    if (system == nullptr)
        return;
    // A reverb from an earlier activation is reused, because leaving the update list does not
    // release it. A nonzero result from creation is logged and ends the setup.
    if (m_KitReverb == nullptr)
        if (int result = system->CreateReverb(&m_KitReverb))
        {
            ErrorString(AudioKitErrorString(result));
            return;
        }
    system->SetReverbActive(m_KitReverb, true);
    Apply();
    system->Update();
}

void AudioReverbZone::ReleaseReverb()
{
    if (m_KitReverb == nullptr)
        return;
    if (AudioKitSystem* system = ReverbZoneSystem())
        system->ReleaseReverb(m_KitReverb);
    // Cleared even when the system is already gone, so a later EnsureReverb makes a new reverb
    // instead of using a dead pointer.
    m_KitReverb = nullptr;
}

void AudioReverbZone::EnterUpdateList()
{
    EnsureReverb();
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->AddAudioReverbZone(this);
}

void AudioReverbZone::LeaveUpdateList()
{
    // Switched off but kept, so that entering the list again needs no new reverb.
    if (m_KitReverb != nullptr)
        if (AudioKitSystem* system = ReverbZoneSystem())
            system->SetReverbActive(m_KitReverb, false);
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->RemoveAudioReverbZone(this);
}

void AudioReverbZone::Update()
{
    AudioKitSystem* system = ReverbZoneSystem();
    if (system == nullptr || m_KitReverb == nullptr)
        return;
    GameObject* gameObject = GetGameObject();
    Transform* transform = gameObject != nullptr ? static_cast<Transform*>(gameObject->GetTransformComponent()) : nullptr;
    const Vector3f p = transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
    // Repeated each update so that the reverb follows a moving object; the reverb properties go
    // out through Apply alone.
    system->SetReverb3DAttributes(m_KitReverb, {p.x, p.y, p.z}, m_MinDistance, m_MaxDistance);
}

bool AudioReverbZone::IsFiniteValue(float value) const
{
    if (std::isfinite(value))
        return true;
    WarningStringObject(Format("Attempt to set %s value on %s ignored!", std::isnan(value) ? "a NaN" : "an infinite", GetClassName().c_str()),
                        GetInstanceID());
    return false;
}

void AudioReverbZone::SetMinDistance(float distance)
{
    if (!IsFiniteValue(distance))
        return;
    m_MinDistance = distance;
    // Lifts the maximum when the new minimum passes it: a minimum of 20 over a maximum of 15 makes
    // both 20.
    CheckConsistency();
    Apply();
}

void AudioReverbZone::SetMaxDistance(float distance)
{
    if (!IsFiniteValue(distance))
        return;
    m_MaxDistance = distance;
    // A maximum below the minimum is raised to it: 5 with a minimum of 10 is stored as 10.
    CheckConsistency();
    Apply();
}

void AudioReverbZone::SetReverbPreset(int preset)
{
    // Setting the current preset again does not reload the fields, so edits made to them since are
    // kept.
    if (preset == m_ReverbPreset)
        return;
    m_ReverbPreset = preset;
    LoadPreset();
}
