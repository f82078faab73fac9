#pragma once
// The object model with the physics classes once per process over a chosen kit, a controllable
// clock, a component that hears the physics messages, and a fixture that makes a physics manager
// and small scenes and destroys them afterwards.

#include "Platform/PhysicsKit/RecordingPhysicsKit.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Dynamics/BoxCollider.h"
#include "Runtime/Dynamics/CapsuleCollider.h"
#include "Runtime/Dynamics/ConstantForce.h"
#include "Runtime/Dynamics/PhysicMaterial.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/RaycastCollider.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Dynamics/SphereCollider.h"
#include "Runtime/Transform/Transform.h"
#include "Tests/Common/ConsoleCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

enum PhysicsTestClassIDs
{
    CLASS_PhysicsListener = 7,
    CLASS_ControllerHitListener = 19,
    CLASS_TransformChangeListener = 22,
};

// Every physics message a listener heard: "<game object> <message>".
std::vector<std::string>& HeardPhysicsMessages();

// A component that hears the trigger, collision and velocity messages of its game object.
class PhysicsListener : public Component
{
    REGISTER_DERIVED_CLASS(PhysicsListener, Component)
public:
    PhysicsListener(MemLabelIdentifier label, ObjectCreationMode mode) : Component(label, mode) {}
    // Asks for "OnDidVelocityChange".
    int QueryMessageMask() override { return 0x20; }
    static void InitializeClass();
};

// Hears "OnControllerColliderHit" on its game object: counts the deliveries and runs the action
// (when set) for each.
class ControllerHitListener : public Component
{
    REGISTER_DERIVED_CLASS(ControllerHitListener, Component)
public:
    ControllerHitListener(MemLabelIdentifier label, ObjectCreationMode mode) : Component(label, mode) {}
    static void InitializeClass();
    static int& Heard();
    static void (*&Action())(ControllerHitListener& listener);
};
int RegisterClass_ControllerHitListener();

// Every "OnTransformChanged" a listener heard: "<game object>#<the listener's component index> <mask>".
std::vector<std::string>& HeardTransformChanges();

// A component that hears "OnTransformChanged" on its game object.
class TransformChangeListener : public Component
{
    REGISTER_DERIVED_CLASS(TransformChangeListener, Component)
public:
    TransformChangeListener(MemLabelIdentifier label, ObjectCreationMode mode) : Component(label, mode) {}
    static void InitializeClass();
};
int RegisterClass_TransformChangeListener();

// The clock the physics world reads.
struct TestClock
{
    static float fixedDeltaTime;
    static double fixedTime;
    static double frameTime;
    static float deltaTime;
};

enum class TestKit
{
    Recording,
    Bullet,
    Failing,
};

// Classes, messages and the kit once per process, in the start-up order.
void EnsurePhysicsClasses(TestKit kit);
int RegisterClass_PhysicsListener();
RecordingPhysicsKit& RecordingKit();

class PhysicsFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // An active game object with a transform, under parent when given.
    GameObject& Make(const char* name, Transform* parent = nullptr, const Vector3f& position = Vector3f(0.0f, 0.0f, 0.0f));
    template<class T>
    T& Add(GameObject& gameObject)
    {
        T* component = static_cast<T*>(AddComponent(gameObject, T::GetClassIDStatic()));
        m_Made.push_back(component->GetInstanceID());
        return *component;
    }
    static Transform& TransformOf(GameObject& gameObject) { return *static_cast<Transform*>(gameObject.GetTransformComponent()); }
    // A material made as scripts make one: Reset, then CompleteLoad.
    PhysicMaterial& MakeMaterial(const char* name);
    // Removes a component from its active game object the way a script removal does.
    void Remove(Component& component);
    // Fixed steps with the frame's clock at the fixed time.
    void Step(int steps);
    // The object's binary form and back (references as instance IDs).
    static std::vector<UInt8> Write(Object& object);
    static void Read(Object& object, const std::vector<UInt8>& bytes);

    PhysicsManager* m_Manager = nullptr;
    std::vector<SInt32> m_Made;
};
