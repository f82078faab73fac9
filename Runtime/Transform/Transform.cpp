#include "Runtime/Transform/Transform.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/PersistentManagerBackend.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Serialize/SerializeMathTypes.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace
{
// Scale components closer than this count as equal, and as 1.
constexpr float kScaleTypeEpsilon = 0.0001f;
// Below this a scale component is not divided by, and a quaternion's length counts as zero.
constexpr float kSmallEpsilon = 0.00001f;
constexpr float kDegreesToRadians = 0.017453294f;
constexpr float kRadiansToDegrees = 57.295776f;

// The local-to-world walk keeps at most this many nodes; a deeper chain caches the next ancestor
// first, by a plain upward product, so the stack never grows with the hierarchy.
constexpr int kWorldMatrixStackSize = 31;
// FindByPath nesting (each ".." and each name segment is one level).
constexpr int kMaxPathSearchDepth = 2000;

// Vector and quaternion fields: 0x800 as given, 0x200000 marks the node as a math value type.
constexpr TransferMetaFlags kValueFieldMetaFlags = 0x800 | 0x200000;
constexpr TransferMetaFlags kChildrenMetaFlags = 0x10041;
constexpr TransferMetaFlags kFatherMetaFlags = 0x10001;

// Unit quaternion; the identity for a length below 1e-5 and for one that is not finite. Finite
// components too large for the squared length are scaled down first.
Quaternionf NormalizeRotation(const Quaternionf& q)
{
    const float length = Magnitude(q);
    if (std::isinf(length))
    {
        const float largest = std::max({std::fabs(q.x), std::fabs(q.y), std::fabs(q.z), std::fabs(q.w)});
        if (!IsFinite(largest))
            return Quaternionf::identity;
        const Quaternionf scaled = q / largest;
        return scaled / Magnitude(scaled);
    }
    if (!(length >= kSmallEpsilon) || !IsFinite(length))
        return Quaternionf::identity;
    return q / length;
}

float InverseScaleComponent(float s)
{
    return std::fabs(s) > kSmallEpsilon ? 1.0f / s : 0.0f;
}

float FiniteOrZero(float v)
{
    return IsFinite(v) ? v : 0.0f;
}

// A stack that lives on the C stack until it is deeper than N.
template<class T, size_t N>
class InlineStack
{
public:
    void Push(const T& value)
    {
        if (m_Size < N)
            m_Inline[m_Size] = value;
        else
            m_Overflow.push_back(value);
        ++m_Size;
    }
    T& Top() { return m_Size <= N ? m_Inline[m_Size - 1] : m_Overflow.back(); }
    void Pop()
    {
        if (m_Size > N)
            m_Overflow.pop_back();
        --m_Size;
    }
    bool Empty() const { return m_Size == 0; }
    size_t Size() const { return m_Size; }
    T& operator[](size_t i) { return i < N ? m_Inline[i] : m_Overflow[i - N]; }

private:
    T m_Inline[N];
    std::vector<T> m_Overflow;
    size_t m_Size = 0;
};

void ClearTranslation(Matrix4x4f& m)
{
    m[12] = 0.0f;
    m[13] = 0.0f;
    m[14] = 0.0f;
}
} // namespace

// Walks without recursion, so a hierarchy of any depth is safe.
class TransformWalk
{
public:
    // Pre-order, children in order. Each child list is read as the walk reaches it, as a recursion
    // would: visit(node, isRoot) may change the hierarchy below the node it is given.
    template<class Visit>
    static void PreOrder(Transform& root, Visit&& visit)
    {
        visit(root, true);
        if (root.m_Children.empty())
            return;
        struct Frame
        {
            Transform* node;
            size_t next;
        };
        InlineStack<Frame, 32> stack;
        stack.Push(Frame{&root, 0});
        while (!stack.Empty())
        {
            Frame& top = stack.Top();
            if (top.next >= top.node->m_Children.size())
            {
                stack.Pop();
                continue;
            }
            Transform* child = top.node->m_Children[top.next++].Get();
            if (child == nullptr)
                continue;
            visit(*child, false);
            if (!child->m_Children.empty())
                stack.Push(Frame{child, 0});
        }
    }

    // The node, then its ancestors up to the root.
    template<size_t N>
    static void ChainFromRoot(Transform& node, InlineStack<Transform*, N>& chain)
    {
        for (Transform* t = &node; t != nullptr; t = t->GetParent())
            chain.Push(t);
    }
};

// ---- Scale classes ----

TransformType ComputeTransformType(const Vector3f& s)
{
    if (std::fabs(s.x - s.y) < kScaleTypeEpsilon && std::fabs(s.y - s.z) < kScaleTypeEpsilon)
    {
        if (std::fabs(s.x - 1.0f) < kScaleTypeEpsilon)
            return kNoScaleTransform;
        if (s.x < 0.0f)
            return TransformType(kNonUniformScaleTransform | kOddNegativeScaleTransform);
        return kUniformScaleTransform;
    }
    if (s.x * s.y * s.z < 0.0f)
        return TransformType(kNonUniformScaleTransform | kOddNegativeScaleTransform);
    return kNonUniformScaleTransform;
}

TransformType CombineTransformTypes(TransformType a, TransformType b)
{
    int combined = ((a | b) & (kUniformScaleTransform | kNonUniformScaleTransform)) | ((a ^ b) & kOddNegativeScaleTransform);
    if ((combined & kNonUniformScaleTransform) != 0)
        combined &= ~kUniformScaleTransform;
    return TransformType(combined);
}

// ---- Lifetime ----

Transform::Transform(MemLabelIdentifier label, ObjectCreationMode mode) : Component(label, mode)
{
}

Transform::~Transform() = default;

void Transform::Reset()
{
    Super::Reset();
    m_LocalRotation = Quaternionf::identity;
    m_LocalPosition = Vector3f::zero;
    m_LocalScale = Vector3f::one;
    RecalculateScaleType();
    m_HasCachedTransformMatrix = false;
    m_HasChanged = true;
    if (GetGameObject() != nullptr)
        SendTransformChanged(kPositionChanged | kRotationChanged | kScaleChanged | kParentingChanged);
}

int Transform::s_LinksRepaired = 0;

void Transform::CompleteLoad(int mode)
{
    Super::CompleteLoad(mode);
    const bool markedByLoad = m_SubtreeMarkedByLoad;
    m_SubtreeMarkedByLoad = false;
    // An activation step awakes the transforms of all the game objects it made active, children
    // first, and the topmost of them marks and tells its whole subtree. A transform whose parent
    // awakes later in the same step leaves its subtree to that walk: every node is then visited
    // once per step instead of once per ancestor, and the repeated mask 11 is sent once.
    if (mode == 8)
    {
        Transform* parent = GetParent();
        GameObject* parentObject = parent != nullptr ? parent->GetGameObject() : nullptr;
        if (parentObject != nullptr && parentObject->IsAwakingInActivationStep())
        {
            RecalculateScaleType();
            return;
        }
    }
    if (!markedByLoad)
        MarkSubtreeChanged();
    // Read from a file (1 or 3): the values are as they were saved and no one is told.
    if ((mode & 1) == 0)
    {
        RecalculateScaleType();
        SendTransformChanged(kPositionChanged | kRotationChanged | kScaleChanged);
    }
}

namespace
{
// A linked object in memory; pending is set when it is still to be read (its own load checks it).
Object* LinkedObject(SInt32 instanceID, bool& pending)
{
    pending = false;
    if (instanceID == 0)
        return nullptr;
    Object* object = Object::IDToPointerNoLock(instanceID);
    pending = object == nullptr && IsObjectAvailable(instanceID);
    return object;
}

// The parent as far as it is in memory.
Transform* ParentInMemory(const ReferenceWord<Transform>& father)
{
    if (Transform* parent = father.GetResolvedPointer())
        return parent;
    bool pending;
    return dynamic_cast<Transform*>(LinkedObject(father.GetInstanceID(), pending));
}

bool IsGameObjectsTransform(const Transform& transform)
{
    bool pending;
    const GameObject* gameObject = dynamic_cast<GameObject*>(LinkedObject(transform.GetGameObjectInstanceID(), pending));
    if (gameObject == nullptr)
        return pending;
    for (const GameObject::ComponentPair& entry : gameObject->GetComponentContainer())
    {
        if (entry.classID == ClassID(Transform))
            return entry.component.GetInstanceID() == transform.GetInstanceID();
    }
    return false;
}

// Names a game object that does not have it as its Transform: that game object's hierarchy walks
// (activation, destruction) never reach it. (A transform that names no game object is left alone.)
bool IsOutOfItsGameObjectsHierarchy(const Transform& transform)
{
    return transform.GetGameObjectInstanceID() != 0 && !IsGameObjectsTransform(transform);
}
} // namespace

void Transform::CheckParentLinks()
{
    // A file can hold a parent chain that loops back to this node; every upward walk would then never
    // end. The loop is broken here: this node becomes a root. (A chain that loops further up is broken
    // when one of the nodes on that loop is checked.)
    {
        std::set<const Transform*> visited;
        Transform* ancestor = GetParent();
        while (ancestor != nullptr && ancestor != this && visited.insert(ancestor).second)
            ancestor = ancestor->GetParent();
        if (ancestor == this)
        {
            ErrorStringObject("CheckConsistency: Transform parent chain loops back to itself", GetInstanceID());
            GetParent()->EraseChild(this);
            m_Father = nullptr;
        }
    }

    // Such a parent would be destroyed with its game object while its children still point to it.
    if (Transform* parent = GetParent(); parent != nullptr && IsOutOfItsGameObjectsHierarchy(*parent))
    {
        ErrorStringObject("CheckConsistency: Transform parent can't be loaded", GetInstanceID());
        m_Father = nullptr;
    }
    if (Transform* parent = GetParent())
    {
        bool listed = false;
        for (const ReferenceWord<Transform>& child : parent->m_Children)
        {
            if (child.GetInstanceID() == GetInstanceID())
            {
                listed = true;
                break;
            }
        }
        if (!listed)
            parent->m_Children.push_back(this);
    }
}

void Transform::MarkLoadedSubtreesChanged(const std::vector<Transform*>& transforms)
{
    for (Transform* node : transforms)
        node->m_SubtreeMarkedByLoad = true;
    // A transform whose parent is marked too lies in that parent's topmost subtree: the loops were
    // broken by the repair, so every chain of marked parents ends at a topmost transform of the load.
    for (Transform* node : transforms)
    {
        Transform* parent = node->GetParent();
        if (parent == nullptr || !parent->m_SubtreeMarkedByLoad)
            node->MarkSubtreeChanged();
        else
        {
            // Read after its parent's walk (a reference resolved as the load went on) it may not be
            // in that walk.
            node->m_HasCachedTransformMatrix = false;
            node->m_HasChanged = true;
        }
    }
}

void Transform::CheckConsistency()
{
    const SInt32 gameObjectID = GetGameObjectInstanceID();
    Super::CheckConsistency();
    // Detached by the component's check (a second Transform of its game object) or not the Transform
    // of the game object it names: no hierarchy walk reaches this node, so it keeps no parent and no
    // children that could outlive it.
    const bool detached = gameObjectID != 0 && GetGameObjectInstanceID() == 0;
    if ((detached || IsOutOfItsGameObjectsHierarchy(*this)) && (!m_Father.IsNull() || !m_Children.empty()))
    {
        if (!detached)
            ErrorStringObject("CheckConsistency: Transform is not the Transform of its game object and leaves its hierarchy", GetInstanceID());
        LeaveHierarchy();
    }

    for (int i = 0; i < 4; ++i)
        m_LocalRotation[i] = FiniteOrZero(m_LocalRotation[i]);
    for (int i = 0; i < 3; ++i)
    {
        m_LocalPosition[i] = FiniteOrZero(m_LocalPosition[i]);
        m_LocalScale[i] = FiniteOrZero(m_LocalScale[i]);
    }
    m_LocalRotation = NormalizeRotation(m_LocalRotation);
    RecalculateScaleType();

    // The load this transform came with repaired the links of all its transforms at once.
    if (s_LinksRepaired == 0)
        CheckParentLinks();

    for (size_t i = 0; i < m_Children.size();)
    {
        // Resolved through a copy: resolving the child may load it, and the repairs of that load may
        // edit this list (and move its storage). The entry is looked at again when it moved or went.
        const ReferenceWord<Transform> entry = m_Children[i];
        const SInt32 childID = entry.GetInstanceID();
        Transform* child = entry.Get();
        if (i >= m_Children.size())
            break;
        if (m_Children[i].GetInstanceID() != childID)
            continue;
        if (child == nullptr)
        {
            ErrorStringObject("CheckConsistency: Transform child can't be loaded", GetInstanceID());
            m_Children.erase(m_Children.begin() + i);
            continue;
        }
        if (child->m_Father.GetInstanceID() != GetInstanceID())
        {
            ErrorStringObject("CheckConsistency: Transform child has another parent", child->GetInstanceID());
            m_Children.erase(m_Children.begin() + i);
            continue;
        }
        ++i;
    }
}

void Transform::RepairLoadedLinks(const std::vector<Transform*>& transforms)
{
    // Parents: a live transform of the same kind (asset or scene), not the node itself. A transform
    // that is not its game object's Transform leaves its hierarchy first.
    for (Transform* node : transforms)
    {
        const SInt32 instanceID = node->GetInstanceID();
        if (!IsGameObjectsTransform(*node))
        {
            // An orphan (no game object left) is reported when it is dropped.
            if (node->GetGameObjectInstanceID() != 0)
                ErrorStringObject("CheckConsistency: Transform is not the Transform of its game object and leaves its hierarchy", instanceID);
            node->LeaveHierarchy();
            continue;
        }
        bool pending;
        Object* father = LinkedObject(node->m_Father.GetInstanceID(), pending);
        if (pending || node->m_Father.IsNull())
            continue;
        Transform* parent = dynamic_cast<Transform*>(father);
        if (parent == nullptr || parent == node || parent->IsPersistent() != node->IsPersistent() || !IsGameObjectsTransform(*parent))
        {
            ErrorStringObject("CheckConsistency: Transform parent can't be loaded", instanceID);
            node->m_Father = nullptr;
            continue;
        }
        node->m_Father = parent;
    }

    // Children: live transforms whose parent is this node, each once.
    std::unordered_set<SInt32> listed;
    for (Transform* node : transforms)
    {
        const SInt32 instanceID = node->GetInstanceID();
        std::vector<ReferenceWord<Transform>> kept;
        kept.reserve(node->m_Children.size());
        for (const ReferenceWord<Transform>& child : node->m_Children)
        {
            bool pending;
            Object* object = LinkedObject(child.GetInstanceID(), pending);
            if (pending)
            {
                kept.push_back(child);
                continue;
            }
            Transform* childNode = dynamic_cast<Transform*>(object);
            if (childNode == nullptr || childNode == node)
            {
                ErrorStringObject("CheckConsistency: Transform child can't be loaded", instanceID);
                continue;
            }
            if (childNode->m_Father.GetInstanceID() != instanceID)
            {
                ErrorStringObject("CheckConsistency: Transform child has another parent", childNode->GetInstanceID());
                continue;
            }
            if (!listed.insert(childNode->GetInstanceID()).second)
            {
                ErrorStringObject("CheckConsistency: Transform child is listed twice", instanceID);
                continue;
            }
            kept.push_back(childNode);
        }
        node->m_Children.swap(kept);
    }

    // A parent that does not list its child gets it appended. Parents of this load have their lists
    // in the set; an earlier-loaded parent's list is searched.
    std::unordered_set<const Transform*> group(transforms.begin(), transforms.end());
    for (Transform* node : transforms)
    {
        Transform* parent = node->m_Father.GetResolvedPointer();
        if (parent == nullptr)
            continue;
        const bool isListed = group.count(parent) != 0
                                  ? listed.count(node->GetInstanceID()) != 0
                                  : std::any_of(parent->m_Children.begin(), parent->m_Children.end(),
                                                [node](const ReferenceWord<Transform>& child) { return child.GetInstanceID() == node->GetInstanceID(); });
        if (!isListed)
        {
            parent->m_Children.push_back(node);
            listed.insert(node->GetInstanceID());
        }
    }

    // Loops: every chain of parents is walked once; a walk that comes back to a node of its own path
    // makes the last node of the path a root.
    enum : UInt8
    {
        kOnPath = 1,
        kDone = 2,
    };
    std::unordered_map<const Transform*, UInt8> state;
    std::vector<Transform*> path;
    for (Transform* start : transforms)
    {
        path.clear();
        Transform* node = start;
        while (node != nullptr && state[node] == 0)
        {
            state[node] = kOnPath;
            path.push_back(node);
            node = ParentInMemory(node->m_Father);
        }
        if (node != nullptr && state[node] == kOnPath)
        {
            Transform* last = path.back();
            ErrorStringObject("CheckConsistency: Transform parent chain loops back to itself", last->GetInstanceID());
            node->EraseChild(last);
            last->m_Father = nullptr;
        }
        for (Transform* visited : path)
            state[visited] = kDone;
    }
}

namespace
{
Component* HierarchyParent(Component& transform)
{
    return static_cast<Transform&>(transform).GetParent();
}
int HierarchyChildCount(Component& transform)
{
    return static_cast<Transform&>(transform).GetChildCount();
}
Component* HierarchyChild(Component& transform, int index)
{
    return static_cast<Transform&>(transform).GetChild(index);
}
const TransformHierarchyHooks kHierarchyHooks = {&HierarchyParent, &HierarchyChildCount, &HierarchyChild};
} // namespace

void Transform::InitializeClass()
{
    SetTransformHierarchyHooks(&kHierarchyHooks);
}

void Transform::CleanupClass()
{
    SetTransformHierarchyHooks(nullptr);
}

int Transform::QueryMessageMask()
{
    GameObject* gameObject = GetGameObject();
    return gameObject != nullptr && gameObject->WillHandleMessage(kOnTransformChanged) ? 8 : 0;
}

void Transform::MessageMaskChanged(int mask)
{
    m_SupportsTransformChanged = UInt8(mask & 8);
}

// ---- Serialization ----

template<class TransferFunction>
void Transform::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_LocalRotation, "m_LocalRotation", kValueFieldMetaFlags);
    transfer.Transfer(m_LocalPosition, "m_LocalPosition", kValueFieldMetaFlags);
    transfer.Transfer(m_LocalScale, "m_LocalScale", kValueFieldMetaFlags);
    if (transfer.IsReading())
        RecalculateScaleType();
    // A serialized copy onto a live transform keeps that transform's place in its hierarchy.
    if (!transfer.IsSerializedCopy())
    {
        transfer.Transfer(m_Children, "m_Children", kChildrenMetaFlags);
        transfer.Transfer(m_Father, "m_Father", kFatherMetaFlags);
    }
}

IMPLEMENT_CLASS_WITH_INIT(Transform, &Transform::InitializeClass, nullptr, &Transform::CleanupClass)
IMPLEMENT_OBJECT_SERIALIZE(Transform)

// ---- Hierarchy ----

Transform* Transform::GetParent()
{
    return m_Father.Get();
}

Transform* Transform::GetRoot()
{
    Transform* node = this;
    while (Transform* parent = node->GetParent())
        node = parent;
    return node;
}

int Transform::GetDepth()
{
    int depth = 0;
    for (Transform* parent = GetParent(); parent != nullptr; parent = parent->GetParent())
        ++depth;
    return depth;
}

bool Transform::IsChildOf(Transform* other)
{
    if (other == nullptr)
        return false;
    for (Transform* node = this; node != nullptr; node = node->GetParent())
    {
        if (node == other)
            return true;
    }
    return false;
}

Transform* Transform::GetChild(int index)
{
    if (index < 0 || size_t(index) >= m_Children.size())
        return nullptr;
    return m_Children[size_t(index)].Get();
}

void Transform::EraseChild(Transform* child)
{
    const SInt32 childID = child->GetInstanceID();
    for (size_t i = 0; i < m_Children.size(); ++i)
    {
        if (m_Children[i].GetInstanceID() == childID)
        {
            m_Children.erase(m_Children.begin() + i);
            return;
        }
    }
}

void Transform::LeaveHierarchy(std::vector<SInt32>* orphans)
{
    const SInt32 instanceID = GetInstanceID();
    if (Transform* parent = dynamic_cast<Transform*>(Object::IDToPointerNoLock(m_Father.GetInstanceID())))
    {
        auto& siblings = parent->m_Children;
        siblings.erase(std::remove_if(siblings.begin(), siblings.end(),
                                      [instanceID](const ReferenceWord<Transform>& child) { return child.GetInstanceID() == instanceID; }),
                       siblings.end());
    }
    m_Father = nullptr;
    for (const ReferenceWord<Transform>& child : m_Children)
    {
        Transform* childNode = dynamic_cast<Transform*>(Object::IDToPointerNoLock(child.GetInstanceID()));
        if (childNode != nullptr && childNode->m_Father.GetInstanceID() == instanceID)
        {
            childNode->m_Father = nullptr;
            if (orphans != nullptr)
                orphans->push_back(child.GetInstanceID());
        }
    }
    m_Children.clear();
}

void Transform::RemoveFromParent()
{
    if (Transform* parent = GetParent())
        parent->EraseChild(this);
    m_Father = nullptr;
}

bool Transform::SetParent(Transform* parent, int flags)
{
    GameObject* gameObject = GetGameObject();
    GameObject* newParentObject = parent != nullptr ? parent->GetGameObject() : nullptr;
    if ((gameObject != nullptr && gameObject->IsDestroying()) || (newParentObject != nullptr && newParentObject->IsDestroying()))
        return false;

    Transform* oldParent = GetParent();
    GameObject* oldParentObject = oldParent != nullptr ? oldParent->GetGameObject() : nullptr;
    if ((oldParentObject != nullptr && oldParentObject->IsActivating()) || (newParentObject != nullptr && newParentObject->IsActivating()))
    {
        ErrorStringObject("Cannot change GameObject hierarchy while activating or deactivating the parent.", GetInstanceID());
        return false;
    }

    if (parent != nullptr && parent->IsChildOf(this))
        return false;

    if ((flags & kDisableResidenceCheck) == 0 && (ExcludedFromActivation() || (parent != nullptr && parent->ExcludedFromActivation())))
    {
        ErrorStringObject("Setting the parent of a transform which resides in a prefab is disabled to prevent data corruption.", GetInstanceID());
        return false;
    }

    // Only kept poses need recording: each record walks the whole chain.
    const bool keepWorldPose = (flags & kWorldPositionStays) != 0;
    Vector3f worldPosition;
    Quaternionf worldRotation;
    Matrix3x3f worldRotationAndScale;
    if (keepWorldPose)
    {
        GetPositionAndRotation(worldPosition, worldRotation);
        worldRotationAndScale = GetWorldRotationAndScale();
    }

    if (oldParent != nullptr)
        oldParent->EraseChild(this);
    if (parent != nullptr)
        parent->m_Children.push_back(this);
    m_Father = parent;

    if (keepWorldPose)
    {
        SetRotationSafe(worldRotation);
        SetPosition(worldPosition);
        SetWorldRotationAndScale(worldRotationAndScale);
        SendTransformChanged(kParentingChanged);
    }
    else
        SendTransformChanged(kParentingChanged | kPositionChanged | kRotationChanged | kScaleChanged);
    MarkSubtreeChanged();
    return true;
}

// ---- Local values ----

void Transform::RecalculateScaleType()
{
    m_InternalTransformType = ComputeTransformType(m_LocalScale);
}

void Transform::GetLocalMatrix(Matrix4x4f& matrix) const
{
    if (m_InternalTransformType != kNoScaleTransform)
        matrix.SetTRS(m_LocalPosition, m_LocalRotation, m_LocalScale);
    else
        matrix.SetTR(m_LocalPosition, m_LocalRotation);
}

Vector3f Transform::GetLocalEulerAngles()
{
    return QuaternionToEuler(NormalizeRotation(m_LocalRotation)) * kRadiansToDegrees;
}

// ---- World values without the cache ----

Vector3f Transform::GetPosition()
{
    Vector3f position = m_LocalPosition;
    for (Transform* parent = GetParent(); parent != nullptr; parent = parent->GetParent())
        position = parent->m_LocalRotation * Scale(parent->m_LocalScale, position) + parent->m_LocalPosition;
    return position;
}

Quaternionf Transform::GetRotation()
{
    Quaternionf rotation = m_LocalRotation;
    for (Transform* parent = GetParent(); parent != nullptr; parent = parent->GetParent())
        rotation = parent->m_LocalRotation * rotation;
    return rotation;
}

void Transform::GetPositionAndRotation(Vector3f& position, Quaternionf& rotation)
{
    GetPositionAndRotationWithType(position, rotation);
}

TransformType Transform::GetPositionAndRotationWithType(Vector3f& position, Quaternionf& rotation)
{
    position = m_LocalPosition;
    rotation = m_LocalRotation;
    TransformType type = TransformType(m_InternalTransformType);
    for (Transform* parent = GetParent(); parent != nullptr; parent = parent->GetParent())
    {
        position = parent->m_LocalRotation * Scale(parent->m_LocalScale, position) + parent->m_LocalPosition;
        rotation = parent->m_LocalRotation * rotation;
        type = CombineTransformTypes(type, TransformType(parent->m_InternalTransformType));
    }
    return type;
}

Vector3f Transform::TransformPoint(const Vector3f& point)
{
    Vector3f p = point;
    for (Transform* node = this; node != nullptr; node = node->GetParent())
        p = node->m_LocalRotation * Scale(node->m_LocalScale, p) + node->m_LocalPosition;
    return p;
}

Vector3f Transform::InverseTransformPoint(const Vector3f& point)
{
    InlineStack<Transform*, 32> chain;
    TransformWalk::ChainFromRoot(*this, chain);
    Vector3f p = point;
    for (size_t i = chain.Size(); i-- > 0;)
    {
        const Transform& node = *chain[i];
        p = Conjugate(node.m_LocalRotation) * (p - node.m_LocalPosition);
        if (node.m_InternalTransformType != kNoScaleTransform)
        {
            for (int c = 0; c < 3; ++c)
                p[c] *= InverseScaleComponent(node.m_LocalScale[c]);
        }
    }
    return p;
}

Vector3f Transform::TransformDirection(const Vector3f& direction)
{
    return GetRotation() * direction;
}

Vector3f Transform::InverseTransformDirection(const Vector3f& direction)
{
    return Conjugate(GetRotation()) * direction;
}

Matrix3x3f Transform::GetWorldRotationAndScale()
{
    Matrix3x3f world;
    bool first = true;
    for (Transform* node = this; node != nullptr; node = node->GetParent())
    {
        Matrix3x3f local;
        QuaternionToMatrix(node->m_LocalRotation, local);
        for (int c = 0; c < 3; ++c)
            local.SetColumn(c, local.GetColumn(c) * node->m_LocalScale[c]);
        world = first ? local : local * world;
        first = false;
    }
    return world;
}

Vector3f Transform::GetLossyScale()
{
    Matrix3x3f inverseRotation;
    QuaternionToMatrix(Conjugate(GetRotation()), inverseRotation);
    const Matrix3x3f scale = inverseRotation * GetWorldRotationAndScale();
    return Vector3f(scale[0], scale[4], scale[8]);
}

void Transform::GetWorldToLocalMatrix(Matrix4x4f& matrix)
{
    InlineStack<Transform*, 32> chain;
    TransformWalk::ChainFromRoot(*this, chain);
    matrix.SetIdentity();
    for (size_t i = chain.Size(); i-- > 0;)
    {
        const Transform& node = *chain[i];
        Matrix4x4f inverse;
        inverse.SetTRInverse(node.m_LocalPosition, node.m_LocalRotation);
        if (node.m_InternalTransformType != kNoScaleTransform)
        {
            Matrix4x4f inverseScale;
            inverseScale.SetScale(Vector3f(InverseScaleComponent(node.m_LocalScale.x), InverseScaleComponent(node.m_LocalScale.y),
                                           InverseScaleComponent(node.m_LocalScale.z)));
            MultiplyMatrices4x4(&inverseScale, &inverse, &inverse);
        }
        MultiplyMatrices4x4(&inverse, &matrix, &matrix);
    }
}

void Transform::GetLocalToWorldMatrixNoScale(Matrix4x4f& matrix)
{
    Vector3f position;
    Quaternionf rotation;
    GetPositionAndRotation(position, rotation);
    matrix.SetTR(position, rotation);
}

void Transform::GetWorldToLocalMatrixNoScale(Matrix4x4f& matrix)
{
    Vector3f position;
    Quaternionf rotation;
    GetPositionAndRotation(position, rotation);
    matrix.SetTRInverse(position, rotation);
}

TransformType Transform::GetWorldMatrixSplitScale(Matrix4x4f& matrix, Matrix4x4f& scaleMatrix, float& uniformScale)
{
    Matrix4x4f world;
    GetLocalMatrix(world);
    TransformType type = TransformType(m_InternalTransformType);
    uniformScale = m_LocalScale.x;
    for (Transform* parent = GetParent(); parent != nullptr; parent = parent->GetParent())
    {
        Matrix4x4f local;
        parent->GetLocalMatrix(local);
        MultiplyMatrices4x4(&local, &world, &world);
        type = CombineTransformTypes(type, TransformType(parent->m_InternalTransformType));
        uniformScale *= parent->m_LocalScale.x;
    }

    if ((type & kNonUniformScaleTransform) == 0)
    {
        matrix = world;
        scaleMatrix.SetIdentity();
        return type;
    }
    Vector3f position;
    Quaternionf rotation;
    GetPositionAndRotation(position, rotation);
    matrix.SetTR(position, rotation);
    Matrix4x4f inverse;
    Matrix4x4f::InvertAffine(matrix, inverse);
    MultiplyMatrices4x4(&inverse, &world, &scaleMatrix);
    ClearTranslation(scaleMatrix);
    uniformScale = 1.0f;
    return type;
}

// ---- The cached world matrix ----

TransformType Transform::ComputeWorldMatrixIterative(Matrix4x4f& matrix)
{
    GetLocalMatrix(matrix);
    TransformType type = TransformType(m_InternalTransformType);
    for (Transform* parent = GetParent(); parent != nullptr; parent = parent->GetParent())
    {
        if (parent->m_HasCachedTransformMatrix)
        {
            MultiplyMatrices4x4(&parent->m_CachedTransformMatrix, &matrix, &matrix);
            type = CombineTransformTypes(type, TransformType(parent->m_CachedTransformType));
            break;
        }
        Matrix4x4f local;
        parent->GetLocalMatrix(local);
        MultiplyMatrices4x4(&local, &matrix, &matrix);
        type = CombineTransformTypes(type, TransformType(parent->m_InternalTransformType));
    }
    m_CachedTransformMatrix = matrix;
    m_CachedTransformType = type;
    m_HasCachedTransformMatrix = true;
    return type;
}

TransformType Transform::GetLocalToWorldMatrixAndType(Matrix4x4f& matrix)
{
    if (!m_HasCachedTransformMatrix)
    {
        Transform* stack[kWorldMatrixStackSize];
        int count = 0;
        Transform* base = nullptr;
        for (Transform* node = this; node != nullptr; node = node->GetParent())
        {
            if (node->m_HasCachedTransformMatrix)
            {
                base = node;
                break;
            }
            if (count == kWorldMatrixStackSize)
            {
                Matrix4x4f ignored;
                node->ComputeWorldMatrixIterative(ignored);
                base = node;
                break;
            }
            stack[count++] = node;
        }
        while (count > 0)
        {
            Transform* node = stack[--count];
            Matrix4x4f local;
            node->GetLocalMatrix(local);
            if (base != nullptr)
            {
                MultiplyMatrices4x4(&base->m_CachedTransformMatrix, &local, &node->m_CachedTransformMatrix);
                node->m_CachedTransformType = CombineTransformTypes(TransformType(base->m_CachedTransformType), TransformType(node->m_InternalTransformType));
            }
            else
            {
                node->m_CachedTransformMatrix = local;
                node->m_CachedTransformType = node->m_InternalTransformType;
            }
            node->m_HasCachedTransformMatrix = true;
            base = node;
        }
    }
    matrix = m_CachedTransformMatrix;
    return TransformType(m_CachedTransformType);
}

TransformType Transform::GetWorldScaleMatrix(Matrix4x4f& scaleMatrix)
{
    Matrix4x4f world;
    const TransformType type = GetLocalToWorldMatrixAndType(world);
    if ((type & (kUniformScaleTransform | kNonUniformScaleTransform)) == 0)
    {
        scaleMatrix.SetIdentity();
        return type;
    }
    Vector3f position;
    Quaternionf rotation;
    GetPositionAndRotation(position, rotation);
    Matrix4x4f rotationTranslation;
    rotationTranslation.SetTR(position, rotation);
    Matrix4x4f inverse;
    Matrix4x4f::InvertAffine(rotationTranslation, inverse);
    MultiplyMatrices4x4(&inverse, &world, &scaleMatrix);
    ClearTranslation(scaleMatrix);
    return type;
}

// ---- Setters ----

void Transform::SetLocalPosition(const Vector3f& position)
{
    m_LocalPosition = position;
    SendTransformChanged(kPositionChanged);
}

void Transform::SetPosition(const Vector3f& position)
{
    Transform* parent = GetParent();
    m_LocalPosition = parent != nullptr ? parent->InverseTransformPoint(position) : position;
    SendTransformChanged(kPositionChanged);
}

void Transform::SetLocalRotationSafe(const Quaternionf& rotation)
{
    m_LocalRotation = NormalizeRotation(rotation);
    SendTransformChanged(kRotationChanged);
}

void Transform::SetLocalEulerAngles(const Vector3f& degrees)
{
    SetLocalRotationSafe(EulerToQuaternion(degrees * kDegreesToRadians));
}

void Transform::SetRotation(const Quaternionf& rotation)
{
    Transform* parent = GetParent();
    m_LocalRotation = parent != nullptr ? Conjugate(parent->GetRotation()) * rotation : rotation;
    SendTransformChanged(kRotationChanged);
}

void Transform::SetRotationSafe(const Quaternionf& rotation)
{
    Transform* parent = GetParent();
    m_LocalRotation = NormalizeRotation(parent != nullptr ? Conjugate(parent->GetRotation()) * rotation : rotation);
    SendTransformChanged(kRotationChanged);
}

void Transform::SetLocalScale(const Vector3f& scale)
{
    m_LocalScale = scale;
    RecalculateScaleType();
    SendTransformChanged(kPositionChanged | kRotationChanged | kScaleChanged);
}

void Transform::SetWorldRotationAndScale(const Matrix3x3f& worldRotationAndScale)
{
    m_LocalScale = Vector3f::one;
    Matrix3x3f inverse = GetWorldRotationAndScale();
    inverse.Invert();
    const Matrix3x3f scale = inverse * worldRotationAndScale;
    m_LocalScale = Vector3f(scale[0], scale[4], scale[8]);
    RecalculateScaleType();
    SendTransformChanged(kPositionChanged | kRotationChanged | kScaleChanged);
}

void Transform::SetLocalTRS(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale)
{
    m_LocalPosition = position;
    m_LocalRotation = NormalizeRotation(rotation);
    m_LocalScale = scale;
    RecalculateScaleType();
    SendTransformChanged(kPositionChanged | kRotationChanged | kScaleChanged);
}

void Transform::AssignWorldPositionAndRotation(const Vector3f& position, const Quaternionf& rotation, bool normalize)
{
    Quaternionf localRotation = rotation;
    if (Transform* parent = GetParent())
    {
        m_LocalPosition = parent->InverseTransformPoint(position);
        localRotation = Conjugate(parent->GetRotation()) * rotation;
    }
    else
        m_LocalPosition = position;
    m_LocalRotation = normalize ? NormalizeRotation(localRotation) : localRotation;
}

void Transform::SetPositionAndRotation(const Vector3f& position, const Quaternionf& rotation)
{
    AssignWorldPositionAndRotation(position, rotation, false);
    SendTransformChanged(kPositionChanged | kRotationChanged);
}

void Transform::SetPositionAndRotation(const Vector3f& position, const Quaternionf& rotation, const Component& source)
{
    AssignWorldPositionAndRotation(position, rotation, false);
    SendTransformChanged(kPositionChanged | kRotationChanged, &source);
}

void Transform::SetPositionAndRotationSafe(const Vector3f& position, const Quaternionf& rotation)
{
    AssignWorldPositionAndRotation(position, rotation, true);
    SendTransformChanged(kPositionChanged | kRotationChanged);
}

void Transform::SetPositionAndRotationSilently(const Vector3f& position, const Quaternionf& rotation)
{
    AssignWorldPositionAndRotation(position, rotation, true);
    InvalidateSubtreeCaches();
}

void Transform::RotateAroundLocal(const Vector3f& localAxis, float angle)
{
    const float squaredLength = SqrMagnitude(localAxis);
    if (!(squaredLength > kSmallEpsilon))
        return;
    const Quaternionf turn = AxisAngleToQuaternion(localAxis / std::sqrt(squaredLength), angle);
    m_LocalRotation = NormalizeRotation(m_LocalRotation * turn);
    SendTransformChanged(kRotationChanged);
}

void Transform::RotateAround(const Vector3f& worldAxis, float angle)
{
    RotateAroundLocal(InverseTransformDirection(worldAxis), angle);
}

Vector3f Transform::CalculateMoveLocalPointTo(const Vector3f& worldTarget, const Vector3f& localPoint)
{
    return worldTarget - TransformPoint(localPoint) + GetPosition();
}

void Transform::MoveLocalPointTo(const Vector3f& worldTarget, const Vector3f& localPoint)
{
    SetPosition(CalculateMoveLocalPointTo(worldTarget, localPoint));
}

// ---- Change propagation ----

void Transform::SendTransformChanged(int mask)
{
    SendTransformChanged(mask, nullptr);
}

void Transform::SendTransformChanged(int mask, const Component* passedOver)
{
    TransformWalk::PreOrder(*this, [mask, passedOver](Transform& node, bool isRoot) {
        const int nodeMask = isRoot ? mask : (mask | kPositionChanged);
        node.m_HasCachedTransformMatrix = false;
        node.m_HasChanged = true;
        // The game object is consulted only when the node asked for the message or the parent changed.
        if (node.m_SupportsTransformChanged == 0 && (nodeMask & kParentingChanged) == 0)
            return;
        GameObject* gameObject = node.GetGameObject();
        if (gameObject == nullptr)
            return;
        if (node.m_SupportsTransformChanged != 0)
        {
            MessageData data;
            data.SetInt(nodeMask);
            gameObject->DispatchMessage(kOnTransformChanged, data, isRoot ? passedOver : nullptr);
        }
        if ((nodeMask & kParentingChanged) != 0)
            gameObject->RefreshActivation();
    });
}

void Transform::MarkSubtreeChanged()
{
    TransformWalk::PreOrder(*this, [](Transform& node, bool) {
        node.m_HasCachedTransformMatrix = false;
        node.m_HasChanged = true;
    });
}

void Transform::InvalidateSubtreeCaches()
{
    TransformWalk::PreOrder(*this, [](Transform& node, bool) { node.m_HasCachedTransformMatrix = false; });
}

void Transform::BroadcastToHierarchy(const MessageIdentifier& message, MessageData& data)
{
    TransformWalk::PreOrder(*this, [&message, &data](Transform& node, bool) {
        if (GameObject* gameObject = node.GetGameObject())
            gameObject->DispatchMessage(message, data);
    });
}

// ---- Paths ----

// One search through FindByPath and FindActiveTransformWithPath, which call each other. Nesting is
// bounded. A path with ".." can bring the search back to a node it already tried with the same rest
// of the path, once per matching sibling on the way, which grows exponentially with the number of
// ".." segments; each (node, rest) pair that found nothing is therefore remembered with the nesting
// depth it was tried at, and not tried again at that depth or deeper (where even less nesting is
// left). A failure that the nesting limit played no part in holds at any depth. All rests are
// suffixes of one path, so a rest is known by its first character's address.
struct TransformPathSearch
{
    int depth = 0;
    int depthCuts = 0;
    std::map<std::pair<const Transform*, const char*>, int> failedAtDepth;

    Transform* Find(Transform& node, std::string_view path);
    Transform* FindActive(std::string_view path);

    struct Nesting
    {
        explicit Nesting(TransformPathSearch& s) : search(s) { ++search.depth; }
        ~Nesting() { --search.depth; }
        bool TooDeep()
        {
            if (search.depth <= kMaxPathSearchDepth)
                return false;
            ++search.depthCuts;
            return true;
        }
        TransformPathSearch& search;
    };
};

Transform* TransformPathSearch::Find(Transform& node, std::string_view path)
{
    Nesting nesting(*this);
    if (nesting.TooDeep())
        return nullptr;

    if (path.size() >= 2 && path[0] == '.' && path[1] == '.' && (path.size() == 2 || path[2] == '/'))
    {
        Transform* parent = node.GetParent();
        if (path.size() == 2 || parent == nullptr)
            return parent;
        return Find(*parent, path.substr(3));
    }
    if (!path.empty() && path[0] == '/')
        return FindActive(path);

    const std::pair<const Transform*, const char*> key(&node, path.data());
    const auto failed = failedAtDepth.find(key);
    if (failed != failedAtDepth.end() && failed->second <= depth)
        return nullptr;

    const int cutsBefore = depthCuts;
    const size_t slash = path.find('/');
    const std::string_view segment = path.substr(0, slash);
    for (size_t i = 0; i < node.m_Children.size(); ++i)
    {
        Transform* child = node.m_Children[i].Get();
        GameObject* gameObject = child != nullptr ? child->GetGameObject() : nullptr;
        if (gameObject == nullptr || segment != gameObject->GetName())
            continue;
        if (slash == std::string_view::npos)
            return child;
        if (Transform* found = Find(*child, path.substr(slash + 1)))
            return found;
    }
    failedAtDepth[key] = depthCuts == cutsBefore ? 0 : depth;
    return nullptr;
}

Transform* TransformPathSearch::FindActive(std::string_view path)
{
    Nesting nesting(*this);
    if (nesting.TooDeep())
        return nullptr;

    const bool fromRoot = !path.empty() && path[0] == '/';
    if (fromRoot)
        path.remove_prefix(1);
    if (path.empty())
        return nullptr;

    Transform* result = nullptr;
    bool stopped = false;
    const auto visit = [&](GameObject& gameObject) {
        const std::string_view name = gameObject.GetName();
        // Whole names only: "Player" does not begin the path "PlayerCamera".
        if (path.substr(0, name.size()) != name || (path.size() > name.size() && path[name.size()] != '/'))
            return true;
        Transform* transform = static_cast<Transform*>(gameObject.GetTransformComponent());
        if (transform == nullptr || (fromRoot && transform->GetParent() != nullptr))
            return true;
        std::string_view rest = path.substr(name.size());
        if (!rest.empty())
            rest.remove_prefix(1);
        if (rest.empty())
        {
            if (!gameObject.IsActive())
                return true;
            result = transform;
            return false;
        }
        if (!gameObject.IsActive())
        {
            stopped = true;
            return false;
        }
        result = Find(*transform, rest);
        return result == nullptr;
    };
    for (GameObjectList* list : {&GetActiveTaggedGameObjects(), &GetActiveUntaggedGameObjects()})
    {
        for (GameObject* gameObject : *list)
        {
            if (!visit(*gameObject))
                return stopped ? nullptr : result;
        }
    }
    return nullptr;
}

Transform* Transform::FindByPath(std::string_view path)
{
    TransformPathSearch search;
    return search.Find(*this, path);
}

Transform* FindActiveTransformWithPath(std::string_view path)
{
    TransformPathSearch search;
    return search.FindActive(path);
}
