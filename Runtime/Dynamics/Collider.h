#pragma once
// The abstract base of every collision shape (class 56). A collider owns at most one kit shape and
// decides where it lives: on the actor of the nearest active Rigidbody on its game object or up its
// hierarchy, or else on a static actor of its own in the main scene. It fills the properties every
// kind shares (material, trigger bits, collision group = layer, user data = the collider) and keeps
// the shape in step with activation, enabling, re-parenting, layer and message-mask changes. A kind
// supplies its geometry, its centre and how it follows scale.
//
// Links kept in the kit: a shape's user data is its Collider; an actor's user data is its
// Rigidbody, null for a collider's own static actor. Main thread only.

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

class GameObject;
class PhysicMaterial;
class Ray;
class Rigidbody;
class Transform;
struct MessageData;
struct RaycastHit;

// The change-mask bit of a collider's own offset (centre, direction): the body's mass follows.
constexpr int kColliderOffsetChanged = int(0x80000000u);

// A pose relative to a body's Transform, or a world pose: rotation then position.
struct ColliderPose
{
    Quaternionf rotation;
    Vector3f position;
};

class Collider : public Component
{
    REGISTER_DERIVED_CLASS(Collider, Component)
    DECLARE_OBJECT_SERIALIZE()
public:
    Collider(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Collider() override;

    void CompleteLoad(int mode) override;
    void MessageMaskChanged(int mask) override;
    void Deactivate(int mode) override;

    // Virtual operations added by colliders, in this order.
    virtual void SetEnabled(bool enabled);
    // World bounds of the shape; without a shape a point at the Transform's position.
    virtual AABB GetBounds();
    virtual void CreateShape(Rigidbody* ignoreRigidbody) = 0;
    // Brings the live shape's dimensions up to date with the scale (only while a shape exists).
    virtual void ScaleChanged() = 0;
    virtual void Cleanup();
    virtual void ReCreate();
    // The collider's pose relative to the body's Transform without scale; false (logged) when it
    // comes out infinite or NaN.
    virtual bool ComputeLocalPose(Transform& own, Transform& body, ColliderPose& pose);
    virtual void TransformChanged(int mask);
    virtual void SetStaticPose();
    // A closed mesh of the shape shrunk by scale; null when the kind has none.
    virtual KitCCDSkeleton CreateCCDSkeleton(float scale);

    // Completes the descriptor (trigger bits, user data, material, group), finds the body and
    // creates the shape on it or on a new static actor. Every kind's CreateShape ends here.
    void FinalizeCreate(KitShapeDesc& desc, bool applyMaterial, Rigidbody* ignoreRigidbody);
    // The nearest active body on the game object or above it, passing over ignoreRigidbody.
    Rigidbody* FindAttachedRigidbody(Rigidbody* ignoreRigidbody);
    KitShape CreateShapeIfNeeded();
    void CreateShapeIgnoring(Rigidbody* ignoreRigidbody);

    void SetMaterial(PPtr<PhysicMaterial> material);
    PPtr<PhysicMaterial> GetMaterial() const { return m_Material; }
    UInt16 GetMaterialIndex() const;
    void SetIsTrigger(bool trigger);
    bool GetIsTrigger() const { return m_IsTrigger; }
    bool GetEnabled() const { return m_Enabled; }
    // The body whose actor holds the shape; null for a static shape or without a shape.
    Rigidbody* GetAttachedRigidbody() const;
    void UpdateBodyMassDistribution();
    bool ComputeLocalPoseWithCenter(Transform& own, Transform& body, const Vector3f& center, ColliderPose& pose);
    void SetStaticPoseWithCenter(const Vector3f& center);
    void ClosestPointOnBounds(const Vector3f& point, Vector3f& closest, float& sqrDistance);
    // maxDistance +infinity is the largest finite distance.
    bool Raycast(const Ray& ray, float maxDistance, RaycastHit& hit);

    KitShape GetShape() const { return m_Shape; }
    Transform* GetTransformPtr() const;

    static void InitializeClass();

protected:
    // Whether the kit takes a shape of this size, with one error naming the kind when it does not.
    // A size the kit refuses is not kept: the shape is made again from the fields (an activation,
    // a copy), and the kit would refuse the whole shape then.
    bool IsUsableShapeSize(const KitShapeDesc& desc, const char* kind) const;
    // Whether a shape centred there (in the collider's own space) lies near enough to the body it
    // is on for the body's mass frame (KitIsNearBody), with one error naming the setter when it
    // does not; a static shape may lie anywhere. The centre setters ask it of a new centre only:
    // the load pushes the stored one again, and a shape that a transform took far out is the
    // kit's to refuse as a mass frame.
    bool IsCenterNearItsBody(const Vector3f& center, const char* setter) const;
    // A scaled size the kit refuses as too large (the collider's own sizes are usable: their
    // setters refuse the rest, so it is the transform's scale) is held at the largest the kit
    // takes, kHeldColliderExtent on each axis, with a warning naming the collider when it starts
    // to be (the shape is made and resized several times for one activation): made again
    // from such a scale, the collider had no shape ("illegal parameters") and its body fell
    // through everything, where resizing the live shape had kept its old size.
    void HoldScaledSize(KitShapeDesc& desc) const;
    // Checks the finiteness of a relative pose and logs the one error when it is not.
    static bool CheckLocalPose(const ColliderPose& pose);
    // body-to-local of the body's Transform (without scale) applied to a world pose.
    static ColliderPose RelativeToBody(Transform& body, const Vector3f& position, const Quaternionf& rotation);
    // The same, checked: for kinds that compute their own world pose (capsule, ray).
    static bool ComputeLocalPoseOfWorldPose(Transform& body, const ColliderPose& world, ColliderPose& pose);
    // Places the static actor (position, then orientation) at a world pose of the kind's own.
    void SetStaticActorPose(const ColliderPose& world);
    // The kit skeleton of a small closed triangle mesh.
    static KitCCDSkeleton CreateSkeletonFromMesh(const KitMeshDesc& mesh);
    static void FillMesh(const Vector3f* vertices, int vertexCount, const UInt32* triangles, int triangleCount, KitMeshDesc& mesh);
    // What every kind does after the base's re-parent check: re-pose the shape (relative to its
    // body, or as the static world pose), with updateMass the body's mass follows when the collider
    // sits below the body or the scale or offset changed, and the scale bit re-scales the shape.
    void FollowTransform(int mask, bool updateMass);
    // For kinds whose shape the kit makes elsewhere (the character controller's actor).
    void SetShapeHandle(KitShape shape) { m_Shape = shape; }

    bool m_IsTrigger = false;
    bool m_Enabled = true;

private:
    void OnLayersChanged(MessageData& data);
    void OnForceRecreateCollider(MessageData& data);
    void OnTransformChanged(MessageData& data);

    PPtr<PhysicMaterial> m_Material;
    KitShape m_Shape;
    // Whether the last scaled size was held (HoldScaledSize warns when it starts to be).
    mutable bool m_SizeHeld = false;
};

// The collider-fitting bounds of a game object in its local space (the enabled renderer's bounds,
// else its mesh filter's mesh bounds); false with a zero box when it has neither. The renderers
// install the query; until then no game object has such bounds.
typedef bool CalculateLocalBoundsFunction(GameObject& gameObject, Vector3f& center, Vector3f& extents);
void SetCalculateLocalBoundsFunction(CalculateLocalBoundsFunction* function);
bool CalculateLocalBounds(GameObject& gameObject, Vector3f& center, Vector3f& extents);

int RegisterClass_Collider();
