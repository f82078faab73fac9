/*
 * Keeps a cloth's parameters and mesh arrays and shares them with the physics kit. SetupMeshData
 * turns the Mesh into simulation arrays and, where needed, separate render arrays; FillClothDesc
 * then hands the simulation arrays and the parameters to the kit, so the setup has to come first.
 * The kit writes vertices and counts back into those arrays, and UpdateRenderData carries them on
 * to what is drawn, including vertices added by tears. Setters store a value and mark a change,
 * which makes the next FixedUpdate wake the cloth unless it is paused. Pause requests from several
 * sources share one counter.
 */
#include "Runtime/Dynamics/Cloth.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Dynamics/MemoryStream.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Filters/Mesh/CollisionMeshData.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Misc/LevelLoading.h"
#include "Runtime/Serialize/SerializeMathTypes.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
// Before the default order 0, as constant forces: the acceleration is set before other fixed updates.
constexpr int kClothExecutionOrder = -1;

// Builds a float from its exact bit pattern: 0x3F800000 gives 1.0f. The bytes are copied because
// reading the integer through a float pointer would break the aliasing rules.
float BitsFloat(UInt32 bits)
{
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

const char kAtLeastZero[] = "value must be greater than or equal to 0";
const char kAboveZero[] = "value must be greater than 0";
const char kAtMostOne[] = "value must be smaller than or equal to 1";

// Says whether 0 itself lies inside a parameter's range: bending and damping may be 0, stretching
// and thickness may not.
enum LowerBound
{
    kZeroAllowed,
    kAboveZeroOnly
};

// The value clamped to its range, with the bound it crossed logged: 0 (or above 0) up to 1, or
// without an upper bound.
float ClampParameter(float value, LowerBound lower, bool atMostOne, float old, float initial)
{
    // NaN, or an infinity no bound clamps, is refused: the old value stays (the constructed one when
    // the old came unusable from a file), as the kit would drop the cloth at its next rebuild.
    if (std::isnan(value) || (!atMostOne && value == std::numeric_limits<float>::infinity()))
    {
        ErrorString("Invalid parameter because it was infinity or nan.");
        return std::isfinite(old) ? old : initial;
    }
    // NaN is gone by here, so the comparisons mean what they say. An infinity with a bound on its
    // side is clamped like any other number: a damping of +infinity gives 1 and -infinity gives 0,
    // while a thickness of +infinity was already refused above.
    if (lower == kZeroAllowed ? value < 0.0f : value <= 0.0f)
    {
        ErrorString(lower == kZeroAllowed ? kAtLeastZero : kAboveZero);
        return 0.0f;
    }
    if (atMostOne && value > 1.0f)
    {
        ErrorString(kAtMostOne);
        return 1.0f;
    }
    return value;
}

// Stores a changed value and marks the parameters for the next kit cloth.
void StoreParameter(float& field, float value, bool& changed)
{
    // An equal value leaves the mark alone, so repeating a setting asks for no wake-up. A NaN that
    // came in from a file differs from every number, so it does get replaced here.
    if (value != field)
    {
        field = value;
        changed = true;
    }
}
} // namespace

// Given as bits because the literal 0.4f rounds to 0x3ECCCCCD, one step higher.
const float kClothWakeCounter = BitsFloat(0x3ECCCCCCu);

// The three current pointers start at the simulation arrays, so the getters that dereference them
// work before SetupMeshData has run. They point into this same object, so a memberwise copy would
// refer to the arrays of the source.
Cloth::Cloth(MemLabelIdentifier label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_BendingStiffness(0.0f), m_StretchingStiffness(1.0f), m_Damping(0.0f), m_Thickness(0.2f), m_UseGravity(true),
      m_SelfCollision(false), m_ExternalAcceleration(0.0f, 0.0f, 0.0f), m_RandomAcceleration(0.0f, 0.0f, 0.0f),
      m_CurrentVertices(&m_SimulationVertices), m_CurrentNormals(&m_SimulationNormals), m_CurrentIndices(&m_SimulationIndices), m_UpdateNode(this)
{
}

// The kinds release their kit cloths in their own destructors; the list link goes first.
Cloth::~Cloth() { m_UpdateNode.RemoveFromList(); }

// The names and their order are the stored format. Align follows the two bools so that the vectors
// after them start on an aligned position again.
template<class TransferFunction>
void Cloth::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_BendingStiffness, "m_BendingStiffness");
    transfer.Transfer(m_StretchingStiffness, "m_StretchingStiffness");
    transfer.Transfer(m_Damping, "m_Damping");
    transfer.Transfer(m_Thickness, "m_Thickness");
    transfer.Transfer(m_UseGravity, "m_UseGravity");
    transfer.Transfer(m_SelfCollision, "m_SelfCollision");
    transfer.Align();
    transfer.Transfer(m_ExternalAcceleration, "m_ExternalAcceleration", 0x200000);
    transfer.Transfer(m_RandomAcceleration, "m_RandomAcceleration", 0x200000);
}

// The remap visits the Behaviour part only.
template<>
void Cloth::Transfer<RemapPPtrTransfer>(RemapPPtrTransfer& transfer)
{
    // The fields listed in the general Transfer are numbers, bools and vectors, so none of them
    // holds an object reference to remap.
    Super::Transfer(transfer);
}

IMPLEMENT_ABSTRACT_CLASS(Cloth)
IMPLEMENT_OBJECT_SERIALIZE(Cloth)

void Cloth::Reset()
{
    // Repeats the constructor's defaults, so the two have to change together. The fields are
    // written directly: a live kit cloth is not told, and no change is marked.
    Super::Reset();
    m_BendingStiffness = 0.0f;
    m_StretchingStiffness = 1.0f;
    m_Damping = 0.0f;
    m_Thickness = 0.2f;
    m_UseGravity = true;
    m_SelfCollision = false;
    m_ExternalAcceleration = m_RandomAcceleration = Vector3f(0.0f, 0.0f, 0.0f);
}

PhysicsKit* Cloth::Kit() const { return GetPhysicsSDK(); }

void Cloth::SetKitFlag(UInt32 flag, bool on)
{
    // Without a kit cloth there is nothing to update: the setting stays in its field, and
    // FillClothDesc derives the flags from the fields when a cloth is built. Otherwise the whole
    // word is read, changed in one bit and written back, which leaves the other flags as they
    // were.
    PhysicsKit* kit = Kit();
    if (m_KitCloth.IsNull() || kit == nullptr)
        return;
    const UInt32 flags = kit->GetFlags(m_KitCloth);
    kit->SetFlags(m_KitCloth, on ? flags | flag : flags & ~flag);
}

// ---- Parameters ----

void Cloth::SetBendingStiffness(float value)
{
    value = ClampParameter(value, kZeroAllowed, true, m_BendingStiffness, 0.0f);
    StoreParameter(m_BendingStiffness, value, m_ParametersChanged);
    if (PhysicsKit* kit = Kit(); kit && !m_KitCloth.IsNull())
    {
        // At 0 only the flag is cleared and the kit keeps its last coefficient. Above 0 the
        // coefficient goes in before the flag, so bending is not switched on with an outdated
        // value.
        if (value > 0.0f)
            kit->SetClothValue(m_KitCloth, KitClothValue::BendingStiffness, value);
        SetKitFlag(kClothBending, value > 0.0f);
    }
}

void Cloth::SetStretchingStiffness(float value)
{
    value = ClampParameter(value, kAboveZeroOnly, true, m_StretchingStiffness, 1.0f);
    StoreParameter(m_StretchingStiffness, value, m_ParametersChanged);
    if (PhysicsKit* kit = Kit(); kit && !m_KitCloth.IsNull())
        kit->SetClothValue(m_KitCloth, KitClothValue::StretchingStiffness, value);
}

void Cloth::SetDamping(float value)
{
    value = ClampParameter(value, kZeroAllowed, true, m_Damping, 0.0f);
    StoreParameter(m_Damping, value, m_ParametersChanged);
    if (PhysicsKit* kit = Kit(); kit && !m_KitCloth.IsNull())
    {
        if (value > 0.0f)
            kit->SetClothValue(m_KitCloth, KitClothValue::DampingCoefficient, value);
        SetKitFlag(kClothDamping, value > 0.0f);
    }
}

void Cloth::SetThickness(float value)
{
    value = ClampParameter(value, kAboveZeroOnly, false, m_Thickness, 0.2f);
    StoreParameter(m_Thickness, value, m_ParametersChanged);
    if (PhysicsKit* kit = Kit(); kit && !m_KitCloth.IsNull())
    {
        // One parameter drives both kit values, as in FillClothDesc; setting only one would make a
        // live cloth differ from a rebuilt one.
        kit->SetClothValue(m_KitCloth, KitClothValue::Thickness, value);
        kit->SetClothValue(m_KitCloth, KitClothValue::SelfCollisionThickness, value);
    }
}

void Cloth::SetUseGravity(bool value)
{
    if (value != m_UseGravity)
    {
        m_UseGravity = value;
        m_ParametersChanged = true;
    }
    // Sent even when the value did not change, because CompleteLoad passes the field to its own
    // setter to bring a live cloth up to date.
    SetKitFlag(kClothGravity, value);
}

void Cloth::SetSelfCollision(bool value)
{
    if (value != m_SelfCollision)
    {
        m_SelfCollision = value;
        m_ParametersChanged = true;
    }
    SetKitFlag(kClothSelfCollision, value);
}

void Cloth::SetExternalAcceleration(const Vector3f& value)
{
    // There is no kit call here: FixedUpdate computes the acceleration from the fields on each
    // step and sends it then.
    if (value != m_ExternalAcceleration)
    {
        m_ExternalAcceleration = value;
        m_ParametersChanged = true;
    }
}

void Cloth::SetRandomAcceleration(const Vector3f& value)
{
    if (value != m_RandomAcceleration)
    {
        m_RandomAcceleration = value;
        m_ParametersChanged = true;
    }
}

// ---- Mesh data ----

bool Cloth::SetupMeshData(bool worldSpace, bool skinned, int capacityFactor)
{
    // Fails without a mesh or when no collision data can be extracted. On success the three arrays
    // hold the welded vertices, their triangles and, for each mesh vertex, the simulation vertex
    // it was welded onto.
    Mesh* mesh = m_Mesh;
    if (mesh == nullptr || !ExtractCollisionData(*mesh, m_SimulationVertices, m_SimulationIndices, m_RenderToSimulation))
        return false;
    const UInt32 n = UInt32(m_SimulationVertices.size());
    const UInt32 meshVertices = mesh->GetVertexCount();
    // The counts in use are recorded before the arrays are padded below. From then on a vector's
    // size means capacity, not content.
    m_SimulationVertexCount = n;
    m_IndexCursor = UInt32(m_SimulationIndices.size());
    const UInt32 channels = mesh->GetAvailableChannels();
    // Tests one bit of the channel mask: channel 3 tests 1 << 3, which is 8. As the reads in this
    // method show, 1 is normals, 2 colours, 3 and 4 the two uv sets and 5 tangents.
    auto has = [channels](int channel) { return (channels & (1u << channel)) != 0; };

    std::vector<Vector2f> uv, uv2;
    std::vector<ColorRGBA32> colors;
    if (has(3))
    {
        uv.resize(meshVertices);
        mesh->GetUv(0, uv.data());
    }
    if (has(4))
    {
        uv2.resize(meshVertices);
        mesh->GetUv(1, uv2.data());
    }
    if (has(2))
    {
        colors.resize(meshVertices);
        mesh->GetColors32(colors.data());
    }

    // Split render vertices when a welded-away vertex differs from the one it was welded onto in
    // anything drawn.
    bool split = skinned;
    // Mesh vertices from n on are compared with their simulation vertex, and the first difference
    // ends the search. A skinned cloth starts with split set, so it keeps the map without any
    // comparison.
    for (UInt32 i = n; !split && i < meshVertices && i < m_RenderToSimulation.size(); ++i)
    {
        const UInt32 j = m_RenderToSimulation[i];
        if (!uv.empty() && (uv[i].x != uv[j].x || uv[i].y != uv[j].y))
            split = true;
        else if (!uv2.empty() && (uv2[i].x != uv2[j].x || uv2[i].y != uv2[j].y))
            split = true;
        else if (!colors.empty() && std::memcmp(&colors[i], &colors[j], sizeof(ColorRGBA32)) != 0)
            split = true;
    }
    // An empty map is how UpdateRenderData knows that render and simulation vertices are the same.
    if (!split)
        m_RenderToSimulation.clear();

    const UInt32 factor = UInt32(capacityFactor);
    // With 100 welded vertices, factor 1 gives 100 slots and factor 2 gives 200, where the upper
    // 100 are room for torn vertices. A larger count still held in the vertex word also keeps its
    // room.
    const UInt32 capacity = std::max({n, m_VertexCountWord, factor * n});
    m_SimulationVertices.resize(capacity);
    m_SimulationNormals.resize(capacity);
    m_SimulationIndices.resize(std::max<size_t>(m_SimulationIndices.size(), size_t(factor) * m_IndexCursor), 0);
    // Parents matter only where tears can add vertices. Left empty, the array makes FillMeshData
    // offer the kit no parent buffer.
    if (factor == 2)
        m_ParentIndices.assign(capacity, 0);
    else
        m_ParentIndices.clear();

    UInt32 renderCapacity = capacity;
    // Without a split the simulation arrays are drawn directly. A skinned cloth takes this branch
    // too, although it keeps its map, so the map alone does not prove that render arrays exist;
    // UsesSplitRenderVertices compares the pointers instead.
    if (!split || skinned)
    {
        m_RenderIndices.clear();
        m_RenderVertices.clear();
        m_RenderNormals.clear();
        m_CurrentVertices = &m_SimulationVertices;
        m_CurrentNormals = &m_SimulationNormals;
        m_CurrentIndices = &m_SimulationIndices;
        m_RenderVertexCount = n;
        m_RenderIndexCount = m_IndexCursor;
    }
    else
    {
        std::vector<UInt32> triangles;
        mesh->GetTriangles(triangles);
        m_RenderIndices.assign(triangles.size() + size_t(factor - 1) * m_IndexCursor, 0);
        for (size_t k = 0; k < triangles.size(); ++k)
            m_RenderIndices[k] = UInt16(triangles[k]);
        // Each tear adds one render vertex as well as one simulation vertex. With 120 mesh
        // vertices, 100 welded ones and factor 2 this gives 120 + 100 = 220 slots.
        renderCapacity = meshVertices + (factor - 1) * n;
        m_RenderVertices.assign(renderCapacity, Vector3f(0.0f, 0.0f, 0.0f));
        m_RenderNormals.assign(renderCapacity, Vector3f(0.0f, 0.0f, 0.0f));
        m_CurrentVertices = &m_RenderVertices;
        m_CurrentNormals = &m_RenderNormals;
        m_CurrentIndices = &m_RenderIndices;
        m_RenderVertexCount = meshVertices;
        m_RenderIndexCount = UInt32(triangles.size());
    }

    if (has(1))
    {
        std::vector<Vector3f> normals(meshVertices);
        mesh->GetNormals(normals.data());
        if (split)
        {
            // Several mesh vertices can share one simulation vertex; the last of them in mesh
            // order decides its normal.
            for (UInt32 i = 0; i < meshVertices && i < m_RenderToSimulation.size(); ++i)
                m_SimulationNormals[m_RenderToSimulation[i]] = normals[i];
        }
        else
            std::copy(normals.begin(), normals.begin() + std::min(n, meshVertices), m_SimulationNormals.begin());
    }
    else
    {
        WarningString("Cloth simulation requires normals!");
        std::fill(m_SimulationNormals.begin(), m_SimulationNormals.end(), Vector3f(0.0f, 0.0f, 0.0f));
    }

    if (!skinned)
    {
        const UInt32 count = std::min(m_RenderVertexCount, meshVertices);
        // Copies a channel into an array as long as the current vertex array, spare slots
        // included. ClothRenderer takes a channel as present only when these sizes match, so an
        // absent one is cleared rather than filled with zeros.
        auto take = [&](auto& array, const auto& source, bool present) {
            if (!present)
            {
                array.clear();
                return;
            }
            array.resize(renderCapacity);
            std::copy(source.begin(), source.begin() + count, array.begin());
        };
        take(m_UV, uv, has(3));
        take(m_UV2, uv2, has(4));
        take(m_Colors, colors, has(2));
        std::vector<Vector4f> tangents;
        if (has(5))
        {
            tangents.resize(meshVertices);
            mesh->GetTangents(tangents.data());
        }
        take(m_Tangents, tangents, has(5));
    }

    GameObject* owner = GetGameObject();
    Transform* transformPtr = owner ? static_cast<Transform*>(owner->GetTransformComponent()) : nullptr;
    if (worldSpace && transformPtr != nullptr)
    {
        // Positions take the full matrix, scale included. Normals take the one without scale, so
        // that scaling the object does not change their length.
        Transform& transform = *transformPtr;
        Matrix4x4f matrix, rotation;
        transform.GetLocalToWorldMatrix(matrix);
        transform.GetLocalToWorldMatrixNoScale(rotation);
        for (UInt32 i = 0; i < n; ++i)
        {
            m_SimulationVertices[i] = matrix.MultiplyPoint3(m_SimulationVertices[i]);
            m_SimulationNormals[i] = rotation.MultiplyVector3(m_SimulationNormals[i]);
        }
        if (has(5))
            for (UInt32 i = 0; i < n && i < m_Tangents.size(); ++i)
            {
                Vector3f t = rotation.MultiplyVector3(Vector3f(m_Tangents[i].x, m_Tangents[i].y, m_Tangents[i].z));
                const float length = Magnitude(t);
                // A tangent too short to normalise becomes zero instead of being divided by almost
                // nothing. The w component is carried over untouched.
                t = length > 1e-5f ? t / length : Vector3f(0.0f, 0.0f, 0.0f);
                m_Tangents[i] = Vector4f(t.x, t.y, t.z, m_Tangents[i].w);
            }
        // Makes the new vertices look like a fresh delivery from the kit, so ClothRenderer copies
        // and uploads them on its next draw even before the first physics step.
        m_VertexCountWord = n;
    }
    return true;
}

void Cloth::FillMeshData(KitClothReceiveBuffers& buffers)
{
    // The kit receives raw pointers into the vectors and into the count members. Resizing these
    // arrays while a kit cloth still uses them would leave it writing to freed memory, so release
    // the cloth before running SetupMeshData again.
    buffers.positions = m_SimulationVertices.data();
    buffers.positionStrideBytes = sizeof(Vector3f);
    buffers.normals = m_SimulationNormals.empty() ? nullptr : m_SimulationNormals.data();
    buffers.normalStrideBytes = sizeof(Vector3f);
    buffers.maxVertices = UInt32(m_SimulationVertices.size());
    buffers.numVertices = &m_VertexCountWord;
    buffers.indices = m_SimulationIndices.data();
    buffers.indexStrideBytes = sizeof(UInt16);
    buffers.maxIndices = UInt32(m_SimulationIndices.size());
    buffers.numIndices = &m_IndexCountWord;
    buffers.flags = 1;
    if (!m_ParentIndices.empty())
    {
        buffers.parentIndices = m_ParentIndices.data();
        buffers.parentIndexStrideBytes = sizeof(UInt16);
        buffers.maxParentIndices = UInt32(m_ParentIndices.size());
        buffers.numParentIndices = &m_ParentIndexCountWord;
    }
}

KitClothMesh Cloth::CookClothMesh(bool tearable)
{
    KitClothMeshDesc desc;
    desc.numVertices = m_SimulationVertexCount;
    // Counts come from the recorded values because the arrays may be padded for tears: 600 indices
    // in use give 200 triangles, even if the array holds 1200. The strides below are three floats
    // and three 16-bit indices.
    desc.numTriangles = m_IndexCursor / 3;
    desc.pointStrideBytes = 12;
    desc.triangleStrideBytes = 6;
    desc.points = m_SimulationVertices.data();
    desc.triangles = m_SimulationIndices.data();
    desc.flags = kKitClothMesh16BitIndices | (tearable ? kKitClothMeshTearable : 0u);
    MemoryStream stream(nullptr, 0);
    PhysicsKit* kit = Kit();
    if (kit == nullptr || !KitCookClothMesh(desc, stream))
    {
        ErrorString("Failed cooking cloth");
        return {};
    }
    // Cooking left its output in the stream; reading has to begin at its first byte.
    stream.SetReadPosition(0);
    return kit->CreateClothMesh(stream);
}

void Cloth::FillClothDesc(KitClothDesc& desc, bool tearable)
{
    // Expects SetupMeshData to have succeeded, since both the buffers and the cooked mesh are
    // taken from its arrays. The cloth mesh is a null handle when cooking failed, so the caller
    // has to check it before creating a cloth.
    FillMeshData(desc.meshData);
    GameObject* gameObject = GetGameObject();
    desc.collisionGroup = UInt16(gameObject ? gameObject->GetLayer() : 0);
    desc.clothMesh = CookClothMesh(tearable);
    desc.bendingStiffness = m_BendingStiffness;
    desc.stretchingStiffness = m_StretchingStiffness;
    desc.dampingCoefficient = m_Damping;
    desc.thickness = m_Thickness;
    desc.selfCollisionThickness = m_Thickness;
    desc.userData = this;
    auto flag = [&desc](UInt32 bit, bool on) { desc.flags = on ? desc.flags | bit : desc.flags & ~bit; };
    // The same rule as in the setters: a coefficient of 0 switches its effect off by flag.
    flag(kClothBending, m_BendingStiffness > 0.0f);
    flag(kClothDamping, m_Damping > 0.0f);
    flag(kClothGravity, m_UseGravity);
    flag(kClothSelfCollision, m_SelfCollision);
}

void Cloth::ReleaseSimulation()
{
    PhysicsKit* kit = Kit();
    if (!m_KitCloth.IsNull() && kit != nullptr)
    {
        // Asked for before the release, because the cloth handle cannot be used afterwards. The
        // mesh goes last, once the cloth built on it is gone.
        const KitClothMesh mesh = kit->GetClothMesh(m_KitCloth);
        kit->ReleaseCloth(m_Scene, m_KitCloth);
        if (!mesh.IsNull())
            kit->ReleaseClothMesh(mesh);
    }
    m_KitCloth = KitCloth();
    // With both vertex counts at 0, ClothRenderer draws nothing. The arrays keep their contents
    // until the next SetupMeshData.
    m_SimulationVertexCount = m_VertexCountWord = m_RenderVertexCount = 0;
    m_IndexCursor = m_IndexCountWord = m_RenderIndexCount = 0;
}

// ---- Life cycle ----

void Cloth::CompleteLoad(int mode)
{
    // An existing cloth gets the loaded fields through the setters, which also clamp them.
    if (!m_KitCloth.IsNull())
    {
        SetThickness(m_Thickness);
        SetBendingStiffness(m_BendingStiffness);
        SetStretchingStiffness(m_StretchingStiffness);
        SetDamping(m_Damping);
        SetExternalAcceleration(m_ExternalAcceleration);
        SetRandomAcceleration(m_RandomAcceleration);
        SetUseGravity(m_UseGravity);
        SetSelfCollision(m_SelfCollision);
    }
    Super::CompleteLoad(mode);
    GameObject* gameObject = GetGameObject();
    // An inactive object keeps no kit cloth. An active one keeps the cloth it has, and the mark
    // makes the next FixedUpdate wake it; only when there is none is a new one created.
    if (gameObject == nullptr || !gameObject->IsActive())
        ReleaseSimulation();
    else if (!m_KitCloth.IsNull())
        m_ParametersChanged = true;
    else
        CreateSimulation();
    // Counting starts afresh, and a disabled component puts in its own request, which SetEnabled
    // takes back later.
    m_PauseCount = 0;
    if (!GetEnabled())
        AdjustPauseCount(true);
}

void Cloth::AdjustPauseCount(bool pause)
{
    // Each source adds one and later takes one away. Disabled and out of view gives 2; coming back
    // into view gives 1 and the cloth stays asleep; enabling gives 0 and it resumes. The count is
    // kept up even while no kit cloth exists.
    m_PauseCount += pause ? 1 : -1;
    if (m_KitCloth.IsNull())
        return;
    if (m_PauseCount != 0)
        PauseSimulation();
    else
        ResumeSimulation();
}

void Cloth::PauseSimulation()
{
    PhysicsKit* kit = Kit();
    // A cloth that already sleeps is left alone and not marked, so ResumeSimulation will not wake
    // one that had come to rest by itself.
    if (kit == nullptr || m_KitCloth.IsNull() || kit->IsSleeping(m_KitCloth))
        return;
    m_PausedAsleep = true;
    kit->PutToSleep(m_KitCloth);
}

void Cloth::ResumeSimulation()
{
    if (!m_PausedAsleep)
        return;
    m_PausedAsleep = false;
    if (PhysicsKit* kit = Kit(); kit && !m_KitCloth.IsNull())
        kit->WakeUp(m_KitCloth, kClothWakeCounter);
}

void Cloth::SetEnabled(bool enabled)
{
    // Only a real change may reach the counter; a repeated call would add a request that nothing
    // takes back.
    if (enabled == GetEnabled())
        return;
    Super::SetEnabled(enabled);
    AdjustPauseCount(!enabled);
}

void Cloth::Deactivate(int mode)
{
    Super::Deactivate(mode);
    ReleaseSimulation();
}

void Cloth::EnterUpdateList() { GetFixedBehaviourManager().AddBehaviour(m_UpdateNode, kClothExecutionOrder); }

void Cloth::LeaveUpdateList() { GetFixedBehaviourManager().RemoveBehaviour(m_UpdateNode); }

void Cloth::FixedUpdate()
{
    PhysicsKit* kit = Kit();
    if (kit != nullptr && !m_KitCloth.IsNull())
    {
        // Three numbers are drawn on each step with a live cloth, even when the random
        // acceleration is zero. Changing their number or order shifts the sequence for later users
        // of the same generator.
        LevelRandomState& random = GetLevelRandomGenerator(0);
        const float ux = DrawLevelRandomUnit(random);
        const float uy = DrawLevelRandomUnit(random);
        const float uz = DrawLevelRandomUnit(random);
        const Vector3f& e = m_ExternalAcceleration;
        const Vector3f& r = m_RandomAcceleration;
        // Each axis comes to e + r * (1 - 2u). With e = 1, r = 2 and u = 0.25 that is 1 + 1.5 -
        // 0.5 = 2.
        const KitVec3 acceleration{e.x + r.x * (1.0f - ux) - r.x * ux, e.y + r.y * (1.0f - uy) - r.y * uy, e.z + r.z * (1.0f - uz) - r.z * uz};
        kit->SetExternalAcceleration(m_KitCloth, acceleration);
        // A paused cloth must stay asleep whatever was changed; ResumeSimulation wakes it later.
        if (m_ParametersChanged && !m_PausedAsleep)
            kit->WakeUp(m_KitCloth, kClothWakeCounter);
    }
    m_ParametersChanged = false;
}

// ---- Render data ----

void Cloth::UpdateRenderData()
{
    const UInt32 n = m_SimulationVertexCount;
    const UInt32 v = m_VertexCountWord;
    const bool mapped = !m_RenderToSimulation.empty();
    // The kit's count exceeds the known one only after tears. A count of 0 means there is no new
    // delivery, and one beyond the array is ignored.
    if (v > n && v <= m_SimulationVertices.size())
    {
        const UInt32 added = v - n;
        // New render vertices go to the end of the map, or directly after the simulation vertices
        // when there is no map.
        const UInt32 first = mapped ? UInt32(m_RenderToSimulation.size()) : n;
        if (mapped)
            for (UInt32 i = 0; i < added; ++i)
                m_RenderToSimulation.push_back(UInt16(n + i));
        for (UInt32 i = 0; i < added; ++i)
        {
            // Parent indices come from the kit: one outside the arrays leaves the attributes as they are.
            const UInt32 parent = n + i < m_ParentIndices.size() ? m_ParentIndices[n + i] : UInt32(-1);
            const UInt32 to = first + i;
            // A torn vertex takes uv, colour and tangent from the vertex it was split from.
            // Cleared channels are skipped, and the -1 used for a missing parent fails the size
            // test.
            auto inherit = [&](auto& array) {
                if (!array.empty() && to < array.size() && parent < array.size())
                    array[to] = array[parent];
            };
            inherit(m_UV);
            inherit(m_UV2);
            inherit(m_Colors);
            inherit(m_Tangents);
        }
        m_SimulationVertexCount = v;
        m_RenderVertexCount += added;
        if (mapped)
        {
            // The kit keeps the triangle count and rewrites torn corners in place, so triangle k of
            // the simulation is triangle k of the render mesh. Torn vertices sit at the map's tail in
            // order: simulation vertex s >= the first torn one has render vertex size - (v - s).
            const size_t corners = std::min<size_t>({m_RenderIndexCount, m_RenderIndices.size(), m_SimulationIndices.size()});
            const UInt32 mapSize = UInt32(m_RenderToSimulation.size());
            for (size_t k = 0; k < corners; ++k)
            {
                const UInt16 render = m_RenderIndices[k];
                const UInt16 simulation = m_SimulationIndices[k];
                if ((render < mapSize && m_RenderToSimulation[render] == simulation) || simulation >= v || v - simulation > mapSize)
                    continue;
                // Say 4 simulation and 6 mesh vertices, then one tear: v is 5, the map grows to 7
                // and its entry 6 holds 4. A corner that now names simulation vertex 4 gives 7 -
                // (5 - 4) = 6, the new render vertex. The check below rejects a result that does
                // not map back.
                const UInt32 torn = mapSize - (v - simulation);
                if (m_RenderToSimulation[torn] == simulation)
                    m_RenderIndices[k] = UInt16(torn);
            }
        }
    }
    if (mapped)
    {
        // Mesh vertices welded together receive the same position and normal, so seams stay
        // closed. For a skinned cloth the render array is empty and nothing is copied.
        const size_t count = std::min(m_RenderToSimulation.size(), m_RenderVertices.size());
        for (size_t i = 0; i < count; ++i)
        {
            const UInt16 s = m_RenderToSimulation[i];
            if (s >= m_SimulationVertices.size())
                continue;
            m_RenderVertices[i] = m_SimulationVertices[s];
            m_RenderNormals[i] = m_SimulationNormals[s];
        }
        if (m_IndexCountWord > m_IndexCursor)
            m_IndexCursor = m_IndexCountWord;
    }
    else if (m_IndexCountWord > m_IndexCursor)
    {
        // Without a map the simulation indices are the ones drawn, so both counts follow the kit.
        // They only grow here; ReleaseSimulation sets them back to 0.
        m_IndexCursor = m_RenderIndexCount = m_IndexCountWord;
    }
}
