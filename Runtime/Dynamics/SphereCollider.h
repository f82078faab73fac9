#pragma once
// A sphere shape (class 135) of "m_Radius" around "m_Center" (local units). The kit radius scales
// with the largest lossy scale component and is at least 1e-5.

#include "Runtime/Dynamics/Collider.h"

class SphereCollider : public Collider
{
    REGISTER_DERIVED_CLASS(SphereCollider, Collider)
    DECLARE_OBJECT_SERIALIZE()
public:
    SphereCollider(MemLabelIdentifier label, ObjectCreationMode mode);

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
    const Vector3f& GetCenter() const { return m_Center; }
    void SetCenter(const Vector3f& center);
    float GetScaledRadius() const;

private:
    // The kit shape of the scaled size, held to one the kit takes (Collider::HoldScaledSize).
    KitShapeDesc ScaledDesc() const;
    float m_Radius = 0.5f;
    Vector3f m_Center;
};

int RegisterClass_SphereCollider();
