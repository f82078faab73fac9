#pragma once
// A box shape (class 65): "m_Size" is the full size and "m_Center" the centre, both in the game
// object's local units; the kit box gets the half extents under the lossy world scale.

#include "Runtime/Dynamics/Collider.h"

class BoxCollider : public Collider
{
    REGISTER_DERIVED_CLASS(BoxCollider, Collider)
    DECLARE_OBJECT_SERIALIZE()
public:
    BoxCollider(MemLabelIdentifier label, ObjectCreationMode mode);

    void CompleteLoad(int mode) override;
    void Reset() override;
    void ApplyContextDefaults() override;
    void CreateShape(Rigidbody* ignoreRigidbody) override;
    void ScaleChanged() override;
    bool ComputeLocalPose(Transform& own, Transform& body, ColliderPose& pose) override;
    void TransformChanged(int mask) override;
    void SetStaticPose() override;
    KitCCDSkeleton CreateCCDSkeleton(float scale) override;
    // The closed triangle mesh of continuous collision, in the shape's frame, shrunk by scale.
    void BuildCCDSkeletonMesh(float scale, KitMeshDesc& mesh) const;

    const Vector3f& GetSize() const { return m_Size; }
    void SetSize(const Vector3f& size);
    const Vector3f& GetCenter() const { return m_Center; }
    void SetCenter(const Vector3f& center);
    // |size x scale| / 2 per axis; no lower clamp.
    Vector3f GetScaledHalfExtents() const;

private:
    // The kit shape of the scaled size, held to one the kit takes (Collider::HoldScaledSize).
    KitShapeDesc ScaledDesc() const;
    Vector3f m_Center;
    Vector3f m_Size;
};

int RegisterClass_BoxCollider();
