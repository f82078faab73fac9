/*
 * Feeds the listener's place, motion and orientation to the sound kit and hangs the game object's
 * filter units on the master group. Enabling links the listener into the audio manager's list,
 * whose Update and FixedUpdate then drive it; the velocity mode decides which of the two sends the
 * attributes. Velocity comes from the last position sent, so that field has to be set before the
 * first step. Filters are applied on enabling and again when a component is added.
 */
#include "Runtime/Audio/AudioListener.h"

#include "Runtime/Audio/AudioFilter.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Transform/Transform.h"

#include <cmath>

namespace
{
Transform* TransformOf(const Component& component)
{
    GameObject* gameObject = component.GetGameObject();
    return gameObject != nullptr ? static_cast<Transform*>(gameObject->GetTransformComponent()) : nullptr;
}

// A vector too short to have a direction gives zero instead of a division by almost nothing, as
// under a parent scaled to zero. (0, 3, 4) has length 5 and gives (0, 0.6, 0.8).
Vector3f NormalizedOrZero(const Vector3f& v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return length > 0.00001f ? Vector3f(v.x / length, v.y / length, v.z / length) : Vector3f(0.0f, 0.0f, 0.0f);
}

// The added component may be a filter, whose unit then has to join the chain, so the whole chain
// is applied again.
void OnDidAddComponent(Object* receiver, int, MessageData&) { static_cast<AudioListener*>(receiver)->ApplyFilters(); }
} // namespace

AudioListener::AudioListener(MemLabelIdentifier label, ObjectCreationMode mode) : AudioBehaviour(label, mode), m_Node(this) {}

// The manager's list links to this node, so it must leave the list before the memory goes.
AudioListener::~AudioListener() { m_Node.RemoveFromList(); }

template<class TransferFunction>
void AudioListener::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

IMPLEMENT_CLASS_WITH_INIT(AudioListener, &AudioListener::InitializeClass, nullptr, nullptr)
IMPLEMENT_OBJECT_SERIALIZE(AudioListener)

void AudioListener::InitializeClass()
{
    GameObject::RegisterMessageHandler(ClassID(AudioListener), kOnDidAddComponent, &OnDidAddComponent, kOnDidAddComponent.parameterClassID);
}

void AudioListener::EnterUpdateList()
{
    // Starting from the present place keeps the first step from showing a huge velocity after a
    // move made while disabled.
    if (Transform* transform = TransformOf(*this))
        m_LastPosition = transform->GetPosition();
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->AddAudioListener(this);
    ApplyFilters();
}

void AudioListener::LeaveUpdateList()
{
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->RemoveAudioListener(this);
}

void AudioListener::Update()
{
    // The automatic mode is replaced by the one found, so a Rigidbody added later does not change
    // it until the mode is set again.
    if (m_VelocityUpdateMode == kVelocityUpdateAuto)
        m_VelocityUpdateMode = AudioManager::GetAutomaticUpdateMode(GetGameObject());
    if (m_VelocityUpdateMode == kVelocityUpdateDynamic)
        UpdateAttributes();
}

void AudioListener::FixedUpdate()
{
    if (m_VelocityUpdateMode == kVelocityUpdateAuto)
        m_VelocityUpdateMode = AudioManager::GetAutomaticUpdateMode(GetGameObject());
    // Update and FixedUpdate test different modes, so one step is not measured twice.
    if (m_VelocityUpdateMode == kVelocityUpdateFixed)
        UpdateAttributes();
}

void AudioListener::UpdateAttributes()
{
    Transform* transform = TransformOf(*this);
    AudioManager* manager = GetAudioManagerPtr();
    if (transform == nullptr || manager == nullptr)
        return;
    const Vector3f position = transform->GetPosition();
    // At no finite place (a parent scaled past the float range) the listener keeps its last one.
    if (!IsFinite(position))
        return;
    // Always the difference over the step, also under a Rigidbody: the body only picks the step.
    const float inverseDelta = GetTimeManagerPtr() != nullptr ? GetTimeManager().GetInvDeltaTime() : 0.0f;
    // Half a unit moved with an inverse step of 50 gives 25 units per second. Without a time
    // manager the factor is 0, and so is the velocity.
    const Vector3f velocity((position.x - m_LastPosition.x) * inverseDelta, (position.y - m_LastPosition.y) * inverseDelta,
                            (position.z - m_LastPosition.z) * inverseDelta);
    const Vector3f forward = NormalizedOrZero(transform->TransformDirection(Vector3f(0.0f, 0.0f, 1.0f)));
    const Vector3f up = NormalizedOrZero(transform->TransformDirection(Vector3f(0.0f, 1.0f, 0.0f)));
    manager->SetListenerAttributes(position, velocity, forward, up);
    // Stored after the velocity is worked out; earlier, the difference would be zero.
    m_LastPosition = position;
}

void AudioListener::ApplyFilters()
{
    AudioManager* manager = GetAudioManagerPtr();
    AudioKitSystem* system = manager != nullptr ? manager->GetSystem() : nullptr;
    GameObject* gameObject = GetGameObject();
    if (system == nullptr || gameObject == nullptr)
        return;
    std::vector<AudioKitDSP*> units;
    CollectAudioFilterUnits(*gameObject, true, units);
    // Removing before adding lets this run repeatedly without a unit standing in the chain twice.
    // The units are handed over in component order.
    for (AudioKitDSP* unit : units)
    {
        // A failed removal is logged and the unit goes to the master group all the same.
        if (int result = system->RemoveDSP(unit))
            ErrorString(AudioKitErrorString(result));
        if (int result = system->AddGroupDSP(system->GetMasterChannelGroup(), unit))
            ErrorString(AudioKitErrorString(result));
    }
}

void AudioListener::ReleaseFilters()
{
    // Script filter units are kept: the false leaves them out.
    if (GameObject* gameObject = GetGameObject())
        ReleaseAudioFilterUnits(*gameObject, false);
}
