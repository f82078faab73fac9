#pragma once
// A capsule shape (class 136): "m_Radius", "m_Height" (end to end, caps included) along the axis
// "m_Direction" (0 X, 1 Y, 2 Z; any other value acts as Y) around "m_Center". The height always
// scales with the Y scale and the radius with the larger of |X| and |Z| scale, whatever the axis.

#include "Runtime/Dynamics/Collider.h"

class CapsuleCollider : public Collider
{
    REGISTER_DERIVED_CLASS(CapsuleCollider, Collider)
    DECLARE_OBJECT_SERIALIZE()
public:
    CapsuleCollider(MemLabelIdentifier label, ObjectCreationMode mode);

    void CompleteLoad(int mode) override;
    void Reset() override;
    void ApplyContextDefaults() override;
    AABB GetBounds() override;
    void CreateShape(Rigidbody* ignoreRigidbody) override;
    void ScaleChanged() override;
    bool ComputeLocalPose(Transform& own, Transform& body, ColliderPose& pose) override;
    void TransformChanged(int mask) override;
    void SetStaticPose() override;
    KitCCDSkeleton CreateCCDSkeleton(float scale) override;
    // The closed triangle mesh of continuous collision, in the shape's frame, shrunk by scale.
    void BuildCCDSkeletonMesh(float scale, KitMeshDesc& mesh) const;

    float GetRadius() const { return m_Radius; }
    void SetRadius(float radius);
    float GetHeight() const { return m_Height; }
    void SetHeight(float height);
    int GetDirection() const { return m_Direction; }
    void SetDirection(int direction);
    const Vector3f& GetCenter() const { return m_Center; }
    void SetCenter(const Vector3f& center);

    // The kit radius and the kit height (between the hemisphere centres), each at least 1e-5.
    float GetScaledRadius() const;
    float GetScaledHeight() const;
    // The shape's world pose: the centre's world point and the world rotation times the axis turn.
    ColliderPose GetWorldPose() const;

private:
    // The kit shape of the scaled size, held to one the kit takes (Collider::HoldScaledSize).
    KitShapeDesc ScaledDesc() const;
    // Whether the kit takes the scaled capsule, with one error naming the setter when not.
    bool ScaledSizeUsable(const char* what) const;

    float m_Radius = 0.5f;
    float m_Height = 1.0f;
    int m_Direction = 1;
    Vector3f m_Center;
};

int RegisterClass_CapsuleCollider();
