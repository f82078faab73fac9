#pragma once
// A process-wide object model with game objects, transforms and one listening component, and a
// fixture that builds small hierarchies and destroys them afterwards.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Transform/Transform.h"
#include "Tests/Common/ObjectStreamBytes.h"
#include "Tests/Math/MathTestHelpers.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

enum TransformTestClassIDs
{
    CLASS_TransformListener = 7,
};

// Every "OnTransformChanged" a listener heard: (its game object's name, change mask).
inline std::vector<std::pair<std::string, int>>& HeardTransformChanges()
{
    static std::vector<std::pair<std::string, int>> heard;
    return heard;
}

// A component that asks for "OnTransformChanged".
class TransformListener : public Component
{
    REGISTER_DERIVED_CLASS(TransformListener, Component)
public:
    TransformListener(MemLabelIdentifier label, ObjectCreationMode mode) : Component(label, mode) {}

    static void OnTransformChanged(Object* receiver, int, MessageData& data)
    {
        HeardTransformChanges().emplace_back(static_cast<TransformListener*>(receiver)->GetName(), data.GetInt());
    }
    // When set, a listener leaving the active hierarchy tries to make this transform a root; the
    // answer lands in ReparentAnswer.
    static Transform*& ReparentOnDeactivate()
    {
        static Transform* transform = nullptr;
        return transform;
    }
    static int& ReparentAnswer()
    {
        static int answer = -1;
        return answer;
    }
    void Deactivate(int) override
    {
        if (ReparentOnDeactivate() != nullptr)
            ReparentAnswer() = ReparentOnDeactivate()->SetParent(nullptr) ? 1 : 0;
    }

    static void InitializeClass()
    {
        GameObject::RegisterMessageHandler(ClassID(TransformListener), kOnTransformChanged, &OnTransformChanged, kMessageParameterInt);
    }
};

// Classes and messages once per process, in the start-up order.
void EnsureTransformClasses();

class TransformFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureTransformClasses();
        HeardTransformChanges().clear();
    }
    void TearDown() override
    {
        for (SInt32 instanceID : m_Made)
            DestroySingleObject(Object::IDToPointer(instanceID));
    }

    // An active game object with a transform (and a listener when asked), under parent.
    Transform& Make(const char* name, Transform* parent = nullptr, bool listening = false)
    {
        GameObject* gameObject = static_cast<GameObject*>(Object::CreateByClassID(ClassID(GameObject)));
        gameObject->Reset();
        gameObject->SetName(name);
        m_Made.push_back(gameObject->GetInstanceID());
        Transform* transform = static_cast<Transform*>(AddComponent(*gameObject, ClassID(Transform)));
        m_Made.push_back(transform->GetInstanceID());
        if (listening)
            m_Made.push_back(AddComponent(*gameObject, ClassID(TransformListener))->GetInstanceID());
        if (parent != nullptr)
            transform->SetParent(parent, kLocalValuesStay);
        gameObject->Activate();
        return *transform;
    }
    // A transform without a game object.
    Transform& MakeDetached()
    {
        Transform* transform = static_cast<Transform*>(Object::CreateByClassID(ClassID(Transform)));
        transform->Reset();
        m_Made.push_back(transform->GetInstanceID());
        return *transform;
    }

    std::vector<SInt32> m_Made;
};
