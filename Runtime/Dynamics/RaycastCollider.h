#pragma once
// A thin ray (class 140): a capsule of "m_Length" hanging down from "m_Center" along the local -Y
// axis. Its radius does not scale: 0.05 when it is a trigger at creation, else 1e-5. It takes no
// part in its body's mass.

#include "Runtime/Dynamics/Collider.h"

class RaycastCollider : public Collider
{
    REGISTER_DERIVED_CLASS(RaycastCollider, Collider)
    DECLARE_OBJECT_SERIALIZE()
public:
    RaycastCollider(MemLabelIdentifier label, ObjectCreationMode mode);

    void CompleteLoad(int mode) override;
    void Reset() override;
    void ApplyContextDefaults() override;
    void CreateShape(Rigidbody* ignoreRigidbody) override;
    void ScaleChanged() override;
    bool ComputeLocalPose(Transform& own, Transform& body, ColliderPose& pose) override;
    void TransformChanged(int mask) override;
    void SetStaticPose() override;

    static void InitializeClass();

    float GetLength() const { return m_Length; }
    void SetLength(float length);
    const Vector3f& GetCenter() const { return m_Center; }
    void SetCenter(const Vector3f& center);
    float GetScaledLength() const;
    ColliderPose GetWorldPose() const;

private:
    void OnTransformChanged(MessageData& data);

    Vector3f m_Center;
    float m_Length = 1.0f;
};

int RegisterClass_RaycastCollider();
