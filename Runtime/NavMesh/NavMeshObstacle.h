#pragma once
// A moving cylinder the crowd's agents steer around (not cut into the mesh). While enabled and
// active it holds one obstacle slot and follows its game object's position, scale and, on a rigid
// body, velocity. Main thread only.

#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/Math/Vector3.h"

class Transform;

class NavMeshObstacle : public Behaviour
{
    REGISTER_DERIVED_CLASS(NavMeshObstacle, Behaviour)
    DECLARE_OBJECT_SERIALIZE()
public:
    NavMeshObstacle(MemLabelIdentifier label, ObjectCreationMode mode) : Behaviour(label, mode) {}
    ~NavMeshObstacle() override;

    static void InitializeClass();

    void Reset() override;
    void CheckConsistency() override;
    void CompleteLoad(int mode) override;
    void ApplyContextDefaults() override;
    int QueryMessageMask() override { return 0x20; }
    void EnterUpdateList() override { AddToCrowd(); }
    void LeaveUpdateList() override { RemoveFromCrowd(); }

    void AddToCrowd();
    void RemoveFromCrowd();
    // The crowd was purged or rebuilt: the slot is gone (the manager tells every placed obstacle).
    void ForgetCrowdHandle() { m_Handle = -1; }

    float GetRadius() const { return m_Radius; }
    void SetRadius(float radius);
    float GetHeight() const { return m_Height; }
    void SetHeight(float height);
    const Vector3f& GetVelocity() const { return m_Velocity; }
    void SetVelocity(const Vector3f& velocity);
    int GetHandle() const { return m_Handle; }
    // (radius, height, radius) after the transform's lossy scale.
    Vector3f GetScaledExtents() const;

    void OnTransformChanged(int changeMask);

private:
    static void TransformChangedMessage(Object* receiver, int, MessageData& data);
    static void VelocityChangedMessage(Object* receiver, int, MessageData& data);
    Transform* GetTransform() const;
    void PushPosition();
    void PushShape();

    SInt32 m_Handle = -1;
    float m_Radius = 0.5f;
    float m_Height = 2.0f;
    Vector3f m_Velocity = Vector3f(0, 0, 0);
};
int RegisterClass_NavMeshObstacle();
