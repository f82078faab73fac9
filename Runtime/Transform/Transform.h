#pragma once
// The scene-graph component: every game object has exactly one. It holds the local rotation,
// position and scale relative to the parent, the parent and the ordered children, answers
// world-space questions, caches each node's local-to-world matrix, and reports changes through a
// change mask that runs down the hierarchy (and, where a component asked for it, the native message
// "OnTransformChanged").
//
// Main thread only; no locks. Resolving a reference word may read an object through the persistent
// manager. Angles are radians unless a name says degrees.

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/TransformType.h"
#include "Runtime/Math/Vector3.h"

#include <string_view>
#include <vector>

class Matrix3x3f;
struct MessageData;
struct MessageIdentifier;

// The own type of a local scale. Components within 1e-4 of each other count as equal.
TransformType ComputeTransformType(const Vector3f& scale);
// One step of the chain: the uniform and non-uniform bits are ORed, the odd-negative bit is the
// parity of both; non-uniform wins over uniform.
TransformType CombineTransformTypes(TransformType a, TransformType b);

// Bits of the change mask that SendTransformChanged runs down the hierarchy. Other subsystems add
// bits of their own (animation adds 16); they pass through unchanged.
enum TransformChangeMask
{
    kPositionChanged = 1,
    kRotationChanged = 2,
    kScaleChanged = 8,
    kParentingChanged = 32,
};

// Flags of Transform::SetParent.
enum SetParentFlags
{
    kLocalValuesStay = 0,
    // The world position, rotation and scale are kept; the local values change.
    kWorldPositionStays = 1,
    kDisableResidenceCheck = 4,
};

class Transform : public Component
{
    REGISTER_DERIVED_CLASS(Transform, Component)
    DECLARE_OBJECT_SERIALIZE()
public:
    Transform(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Transform() override;

    void CompleteLoad(int mode) override;
    void CheckConsistency() override;
    void Reset() override;
    int QueryMessageMask() override;
    void MessageMaskChanged(int mask) override;

    // The transforms of one load, before any of them completes (RepairLoadedHierarchyLinks, after the
    // game objects' lists): parents and children made to agree, loops broken, and a transform that is
    // not its game object's Transform taken out of its hierarchy (its children become roots).
    static void RepairLoadedLinks(const std::vector<Transform*>& transforms);
    // The same transforms, repaired, before any of them completes: the topmost ones of the load (whose
    // parent is not part of it) mark their whole subtree changed, once, and the completion of every
    // transform of the load then leaves its subtree alone. A load of a deep chain is then linear in
    // its length, where a walk per transform would be quadratic.
    static void MarkLoadedSubtreesChanged(const std::vector<Transform*>& transforms);

    // While one lives (main thread), CheckConsistency runs on transforms whose links were repaired
    // for their whole load (RepairLoadedLinks): the walk up the parent chain and the search of the
    // parent's child list, each as long as the depth or the width, are left out.
    class LinksRepairedScope
    {
    public:
        LinksRepairedScope() { ++s_LinksRepaired; }
        ~LinksRepairedScope() { --s_LinksRepaired; }
        LinksRepairedScope(const LinksRepairedScope&) = delete;
        LinksRepairedScope& operator=(const LinksRepairedScope&) = delete;
    };

    // The class callbacks: game objects reach their hierarchy through this class once initialized.
    static void InitializeClass();
    static void CleanupClass();

    // Hierarchy. Walks resolve reference words in place.
    Transform* GetParent();
    Transform* GetRoot();
    int GetDepth();
    // True when other is this node or one of its ancestors; false for null.
    bool IsChildOf(Transform* other);
    int GetChildCount() const { return int(m_Children.size()); }
    // Null for an index out of range.
    Transform* GetChild(int index);
    // flags: SetParentFlags. False (and nothing changed) when either game object is being destroyed,
    // activated or deactivated, or when parent is this node or one of its descendants.
    bool SetParent(Transform* parent, int flags = kWorldPositionStays);
    // Detaches from the parent without a change message (game-object destruction).
    void RemoveFromParent();
    // Takes the node out of its hierarchy without messages, as far as its neighbours are in memory:
    // it leaves its parent's children and its children become roots (a node being dropped). Those
    // children's instance IDs are added to orphans when given.
    void LeaveHierarchy(std::vector<SInt32>* orphans = nullptr);
    // Instantiation links a produced copy below its new parent directly: no checks, no messages.
    void AppendChildInternal(Transform& child)
    {
        m_Children.push_back(&child);
        child.m_Father = this;
    }

    // Local values.
    const Vector3f& GetLocalPosition() const { return m_LocalPosition; }
    const Quaternionf& GetLocalRotation() const { return m_LocalRotation; }
    const Vector3f& GetLocalScale() const { return m_LocalScale; }
    // The fields themselves, written in place by the animation sampler (valid for the transform's
    // lifetime); the writer sends the change message.
    Quaternionf* GetLocalRotationAddress() { return &m_LocalRotation; }
    Vector3f* GetLocalPositionAddress() { return &m_LocalPosition; }
    Vector3f* GetLocalScaleAddress() { return &m_LocalScale; }
    // Degrees.
    Vector3f GetLocalEulerAngles();
    TransformType GetInternalTransformType() const { return TransformType(m_InternalTransformType); }

    // World values, walked up the chain without the matrix cache.
    Vector3f GetPosition();
    Quaternionf GetRotation();
    void GetPositionAndRotation(Vector3f& position, Quaternionf& rotation);
    TransformType GetPositionAndRotationWithType(Vector3f& position, Quaternionf& rotation);
    Vector3f GetLossyScale();
    Matrix3x3f GetWorldRotationAndScale();

    Vector3f TransformPoint(const Vector3f& point);
    // Scale components whose magnitude is not above 1e-5 give 0 in their component.
    Vector3f InverseTransformPoint(const Vector3f& point);
    // World rotation only, no scale.
    Vector3f TransformDirection(const Vector3f& direction);
    Vector3f InverseTransformDirection(const Vector3f& direction);

    // World matrices. Only these three read and fill the per-node cache.
    TransformType GetLocalToWorldMatrixAndType(Matrix4x4f& matrix);
    void GetLocalToWorldMatrix(Matrix4x4f& matrix) { GetLocalToWorldMatrixAndType(matrix); }
    TransformType GetWorldScaleMatrix(Matrix4x4f& scaleMatrix);
    // Full inverse, without the cache.
    void GetWorldToLocalMatrix(Matrix4x4f& matrix);
    void GetLocalToWorldMatrixNoScale(Matrix4x4f& matrix);
    void GetWorldToLocalMatrixNoScale(Matrix4x4f& matrix);
    // For renderers: a non-uniform chain is split into a rotation-translation matrix and a residual
    // scale matrix; otherwise the full matrix, the identity and the product of the x scales.
    TransformType GetWorldMatrixSplitScale(Matrix4x4f& matrix, Matrix4x4f& scaleMatrix, float& uniformScale);

    // Setters; each sends its change mask (see TransformChangeMask).
    void SetLocalPosition(const Vector3f& position);
    void SetPosition(const Vector3f& position);
    void SetLocalRotationSafe(const Quaternionf& rotation);
    void SetLocalEulerAngles(const Vector3f& degrees);
    void SetRotation(const Quaternionf& rotation);
    void SetRotationSafe(const Quaternionf& rotation);
    void SetLocalScale(const Vector3f& scale);
    // Keeps the rotation; the local scale takes what remains of matrix after the parent's rotation
    // and scale and this node's rotation.
    void SetWorldRotationAndScale(const Matrix3x3f& worldRotationAndScale);
    void SetLocalTRS(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale);
    void SetPositionAndRotation(const Vector3f& position, const Quaternionf& rotation);
    // The same for a pose that a component of this node's game object already holds (the physics
    // write-back of a body): that component is not sent the change; every other receiver, on this
    // node and below, gets it as from the call above.
    void SetPositionAndRotation(const Vector3f& position, const Quaternionf& rotation, const Component& source);
    void SetPositionAndRotationSafe(const Vector3f& position, const Quaternionf& rotation);
    // For the physics write-back: no change mask, no message and no hasChanged. The matrix caches of
    // the subtree are still invalidated, so matrix reads agree with position reads.
    void SetPositionAndRotationSilently(const Vector3f& position, const Quaternionf& rotation);
    // Nothing when the axis's squared length is not above 1e-5.
    void RotateAroundLocal(const Vector3f& localAxis, float angle);
    void RotateAround(const Vector3f& worldAxis, float angle);
    // Moves the node so that localPoint lands on worldTarget; CalculateMoveLocalPointTo only answers
    // the world position that would be set.
    void MoveLocalPointTo(const Vector3f& worldTarget, const Vector3f& localPoint);
    Vector3f CalculateMoveLocalPointTo(const Vector3f& worldTarget, const Vector3f& localPoint);

    bool GetHasChanged() const { return m_HasChanged; }
    void SetHasChanged(bool changed) { m_HasChanged = changed; }
    bool HasCachedTransformMatrix() const { return m_HasCachedTransformMatrix; }

    // Invalidates the caches and sets hasChanged on this node and every descendant, sends the mask
    // to the game objects that asked for "OnTransformChanged" (children get mask | 1), parent first,
    // depth first. With kParentingChanged the game objects refresh their active state.
    void SendTransformChanged(int mask);
    // The same, without the message to one component of this node's game object (null: none).
    void SendTransformChanged(int mask, const Component* passedOver);
    // The same marks without any message.
    void MarkSubtreeChanged();
    // The scale kind from the local scale, after it was written through its address.
    void RecalculateScaleType();
    // The message to this node's game object, then to every descendant's, children in order.
    void BroadcastToHierarchy(const MessageIdentifier& message, MessageData& data);

    // A descendant by relative path ("a/b", ".." for the parent, a leading "/" searches the active
    // roots), or null.
    Transform* FindByPath(std::string_view path);

private:
    friend class TransformWalk;
    friend struct TransformPathSearch;

    void GetLocalMatrix(Matrix4x4f& matrix) const;
    // The world matrix of this node, multiplied up the chain to the first valid cache; stores it
    // in this node's cache only.
    TransformType ComputeWorldMatrixIterative(Matrix4x4f& matrix);
    void InvalidateSubtreeCaches();
    void AssignWorldPositionAndRotation(const Vector3f& position, const Quaternionf& rotation, bool normalize);
    void EraseChild(Transform* child);
    bool IsBeingDestroyedOrActivating(bool& activating);

    // The checks of CheckConsistency that walk up the parent chain and search the parent's children.
    void CheckParentLinks();

    static int s_LinksRepaired;

    // What setting a pose reads and writes (the local values, the flags, the hierarchy links) lies
    // together after the component's own fields; the matrix cache, only read through the matrix
    // getters, comes last.
    Quaternionf m_LocalRotation;
    Vector3f m_LocalPosition;
    Vector3f m_LocalScale;
    UInt8 m_CachedTransformType = kNoScaleTransform;
    bool m_HasCachedTransformMatrix = false;
    bool m_HasChanged = false;
    UInt8 m_InternalTransformType = kNoScaleTransform;
    UInt8 m_SupportsTransformChanged = 0;
    // Set by MarkLoadedSubtreesChanged until this transform completes its load.
    bool m_SubtreeMarkedByLoad = false;
    std::vector<ReferenceWord<Transform>> m_Children;
    ReferenceWord<Transform> m_Father;
    Matrix4x4f m_CachedTransformMatrix;
};

// The transform of an active game object by name or path from it ("Player/Gun"); a leading "/"
// requires the first name to belong to a root. Null for an empty path.
Transform* FindActiveTransformWithPath(std::string_view path);

int RegisterClass_Transform();
