/*
 * Turns a terrain's heightmap and trees into physics shapes and keeps them current. Calls come
 * from the heightmap through the link's callbacks, from the terrain-changed message and from the
 * collider overrides. CreateShape starts with Cleanup, links to the heightmap, builds the height
 * field and then, while the world runs, the tree capsules. m_TreeShapes and m_TreeShapeInstances
 * run in parallel and must change together.
 */
#include "Runtime/Terrain/TerrainCollider.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Dynamics/CapsuleCollider.h"
#include "Runtime/Dynamics/PhysicMaterial.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/PhysicsUtility.h"
#include "Runtime/Dynamics/RaycastHit.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cmath>

namespace
{
// While set, RefreshTreeCollidersIn takes each actor creation as failed without calling the kit.
bool gFailTreeActors = false;

// The smallest capsule radius and cylinder height a tree collider gets.
constexpr float kMinTreeDimension = 0.00001f;

// The cast relies on the constructor, which sets owner to the TerrainCollider itself. The same
// holds for the two callbacks below.
void RebuildFromHeightmap(HeightmapColliderLink& link)
{
    static_cast<TerrainCollider*>(link.owner)->CreateShape(nullptr);
}

void ReleaseForHeightmap(HeightmapColliderLink& link)
{
    static_cast<TerrainCollider*>(link.owner)->Cleanup();
}

void RefreshTreesForHeightmap(HeightmapColliderLink& link, int xBase, int yBase, int width, int height)
{
    static_cast<TerrainCollider*>(link.owner)->RefreshTreeCollidersIn(xBase, yBase, width, height);
}

void OnTerrainChangedMessage(Object* receiver, int, MessageData& data)
{
    static_cast<TerrainCollider*>(receiver)->OnTerrainChanged(data.GetInt());
}

// The hit point relative to the terrain's position, in fractions of the terrain's size along x
// and z.
bool TerrainTexCoord(const Collider& collider, const Vector3f& point, Vector2f& texCoord)
{
    const TerrainCollider* terrain = dynamic_cast<const TerrainCollider*>(&collider);
    if (terrain == nullptr)
        return false;
    Transform* transform = terrain->GetTransformPtr();
    const Vector3f origin = transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
    const Vector3f& inverse = terrain->GetReciprocalTerrainSize();
    // For a terrain at x = 100 and 500 wide the reciprocal is 0.002, so a hit at x = 350 gives 250
    // * 0.002 = 0.5.
    texCoord = Vector2f((point.x - origin.x) * inverse.x, (point.z - origin.z) * inverse.z);
    return true;
}
} // namespace

void SetTreeColliderCreationFailureForTesting(bool fail)
{
    gFailTreeActors = fail;
}

// The reciprocal size starts at 1 per axis, so it is a finite number even before the first shape
// build.
TerrainCollider::TerrainCollider(MemLabelIdentifier label, ObjectCreationMode mode)
    : Collider(label, mode), m_ReciprocalTerrainSize(1.0f, 1.0f, 1.0f)
{
    m_HeightmapLink.owner = this;
    m_HeightmapLink.rebuild = &RebuildFromHeightmap;
    m_HeightmapLink.release = &ReleaseForHeightmap;
    m_HeightmapLink.refreshTrees = &RefreshTreesForHeightmap;
}

TerrainCollider::~TerrainCollider()
{
    ReleaseTreeColliders();
    // The link is a member of this object, so it has to leave the heightmap's list before the
    // memory goes.
    m_HeightmapLink.Unlink();
}

template<class TransferFunction>
void TerrainCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Align();
    transfer.Transfer(m_TerrainData, "m_TerrainData");
    transfer.Transfer(m_CreateTreeColliders, "m_CreateTreeColliders");
}

void TerrainCollider::InitializeClass()
{
    GameObject::RegisterMessageHandler(ClassID(TerrainCollider), kOnTerrainChanged, &OnTerrainChangedMessage, kMessageParameterInt);
    // Lets raycast code get terrain texture coordinates through a function pointer;
    // TerrainTexCoord returns false for other colliders.
    SetTerrainRaycastTexCoordFunction(&TerrainTexCoord);
}

IMPLEMENT_CLASS_WITH_INIT(TerrainCollider, &TerrainCollider::InitializeClass, nullptr, nullptr)
IMPLEMENT_OBJECT_SERIALIZE(TerrainCollider)

TerrainData* TerrainCollider::GetTerrainData() const
{
    return m_TerrainData.Deref();
}

void TerrainCollider::SetTerrainData(PPtr<TerrainData> terrainData)
{
    if (terrainData == m_TerrainData)
        return;
    m_TerrainData = terrainData;
    // With a null asset this amounts to a Cleanup: the old shape goes and no new one is made.
    CreateShape(nullptr);
}

void TerrainCollider::OnTerrainChanged(int flags)
{
    // An exact comparison, not a bit test: kDataDestroyed combined with another flag would not
    // match. The TerrainData destructor sends it alone.
    if (flags == TerrainData::kDataDestroyed)
        Cleanup();
}

void TerrainCollider::CreateShape(Rigidbody* ignoreRigidbody)
{
    // Drops the old shape, the tree capsules and the old link first, so a rebuild can't leave two
    // of them.
    Cleanup();
    TerrainData* terrainData = GetTerrainData();
    if (terrainData == nullptr)
        return;
    Heightmap& heightmap = terrainData->GetHeightmap();
    // Linked whatever this build makes of it: a later size, resolution or height change that the
    // kit accepts builds the shape again.
    heightmap.AttachCollider(m_HeightmapLink);
    // The height field belongs to the heightmap and is made only if it is missing. If that fails,
    // the collider stays linked but has no shape.
    if (heightmap.GetHeightField().IsNull())
        heightmap.CreateHeightField();
    if (heightmap.GetHeightField().IsNull())
        return;
    const Vector3f& scale = heightmap.GetScale();
    KitShapeDesc desc;
    desc.type = KitShapeType::HeightField;
    desc.heightField = heightmap.GetHeightField();
    // Converts integer samples to world units: with a vertical scale of 600, a sample at half of
    // kMaxSample stands 300 high.
    desc.heightScale = scale.y / float(Heightmap::kMaxSample);
    desc.rowScale = scale.x;
    desc.columnScale = scale.z;
    // The samples carry the low seven bits of the material index.
    const PhysicMaterial* material = heightmap.GetDefaultPhysicMaterial().Deref();
    const int materialIndex = material != nullptr ? material->GetMaterialIndex() : 0;
    // An index of 300 splits into 256 here and 44 in the samples. No material, or an index of 0 or
    // less, gives 0.
    desc.materialIndexHighBits = UInt16(materialIndex > 0 ? materialIndex & ~0x7F : 0);
    desc.holeMaterial = 1;
    desc.meshFlags = 1;
    const Vector3f size = heightmap.GetSize();
    m_ReciprocalTerrainSize = Vector3f(1.0f / size.x, 1.0f / size.y, 1.0f / size.z);
    FinalizeCreate(desc, true, ignoreRigidbody);
    // The flag is read here and in RefreshTreeCollidersIn, so switching it leaves capsules that
    // already stand as they are.
    if (m_CreateTreeColliders && IsWorldRunning())
        CreateTreeColliders();
}

// Once unlinked, the collider hears no more height edits until CreateShape links it again.
void TerrainCollider::Cleanup()
{
    Super::Cleanup();
    ReleaseTreeColliders();
    m_HeightmapLink.Unlink();
}

void TerrainCollider::TransformChanged(int mask)
{
    Super::TransformChanged(mask);
    if (!GetShape().IsNull())
        UpdateShapePose();
}

bool TerrainCollider::ComputeLocalPose(Transform& own, Transform& body, ColliderPose& pose)
{
    // Axis-aligned at the terrain's position, whatever the rotations.
    return ComputeLocalPoseOfWorldPose(body, ColliderPose{Quaternionf::identity, own.GetPosition()}, pose);
}

// Writes the world pose directly with an identity rotation, so a rotated transform never tilts the
// height field.
void TerrainCollider::UpdateShapePose()
{
    PhysicsKit* kit = GetPhysicsSDK();
    Transform* transform = GetTransformPtr();
    if (kit == nullptr || transform == nullptr || GetShape().IsNull())
        return;
    kit->SetGlobalPose(GetShape(), ToKitPose(transform->GetPosition(), Quaternionf::identity));
}

// Each capsule has an actor of its own, so the actor found through the shape is what gets
// released. Without a kit just the lists are emptied.
void TerrainCollider::ReleaseTreeColliders()
{
    PhysicsKit* kit = GetPhysicsSDK();
    if (kit != nullptr)
        for (KitShape shape : m_TreeShapes)
            kit->ReleaseActor(kit->GetActor(shape));
    m_TreeShapes.clear();
    m_TreeShapeInstances.clear();
}

void TerrainCollider::CreateTreeColliders()
{
    RefreshTreeCollidersIn(0, 0, -1, -1);
}

// Releases the affected capsules, then creates them anew from the tree instances. In a block edit
// both passes use the same onBlock test; if they differed, trees would end up with two capsules or
// none.
void TerrainCollider::RefreshTreeCollidersIn(int xBase, int yBase, int width, int height)
{
    PhysicsKit* kit = GetPhysicsSDK();
    TerrainData* terrainData = GetTerrainData();
    GameObject* gameObject = GetGameObject();
    Transform* transform = GetTransformPtr();
    if (kit == nullptr || terrainData == nullptr || gameObject == nullptr || transform == nullptr)
        return;
    if (!m_CreateTreeColliders || !IsWorldRunning())
        return;
    KitShapeDesc capsule;
    capsule.type = KitShapeType::Capsule;
    capsule.userData = this;
    capsule.materialIndex = GetMaterialIndex();
    const UInt32 mask = gameObject->GetSupportedMessages();
    KitActorDesc actor;
    // The lowest bit outranks the next: a mask of 3 gives group 2, a mask of 2 gives group 1, and
    // neither bit gives 0.
    actor.group = UInt16((mask & 1) != 0 ? 2 : ((mask & 2) != 0 ? 1 : 0));

    const Heightmap& heightmap = terrainData->GetHeightmap();
    const Vector3f origin = transform->GetPosition();
    const Vector3f size = heightmap.GetSize();
    TreeDatabase& trees = terrainData->GetTreeDatabase();
    const std::vector<TreePrototype>& prototypes = trees.GetTreePrototypes();
    const std::vector<TreeInstance>& instances = trees.GetInstances();
    // A whole rebuild (width < 0) makes every capsule; a block edit only those of the trees on it
    // (sample coordinates of the tree's normalized position, one sample of margin).
    const bool whole = width < 0;
    auto onBlock = [&](const TreeInstance& tree) {
        // On a heightmap 513 samples wide, x = 0.5 falls on sample 256. A block with xBase 250 and
        // width 6 covers 249 to 256, so that tree is on it.
        const float x = tree.position.x * float(heightmap.GetWidth() - 1);
        const float y = tree.position.z * float(heightmap.GetHeight() - 1);
        return x >= float(xBase - 1) && x <= float(xBase + width) && y >= float(yBase - 1) && y <= float(yBase + height);
    };
    if (whole)
        ReleaseTreeColliders();
    else
    {
        for (size_t i = 0; i < m_TreeShapes.size();)
        {
            const int index = m_TreeShapeInstances[i];
            // A shape whose instance index lies past the end of the list has lost its tree and is
            // released as well.
            if (index >= 0 && size_t(index) < instances.size() && !onBlock(instances[size_t(index)]))
            {
                ++i;
                continue;
            }
            kit->ReleaseActor(kit->GetActor(m_TreeShapes[i]));
            // i stays put after an erase, because the next entry has moved into its place.
            m_TreeShapes.erase(m_TreeShapes.begin() + std::ptrdiff_t(i));
            m_TreeShapeInstances.erase(m_TreeShapeInstances.begin() + std::ptrdiff_t(i));
        }
    }
    for (size_t i = 0; i < instances.size(); ++i)
    {
        const TreeInstance& tree = instances[i];
        if (!whole && !onBlock(tree))
            continue;
        if (tree.index < 0 || tree.index >= int(prototypes.size()))
        {
            // Block edits skip such trees silently, so repeated height edits don't repeat the
            // error.
            if (whole)
                ErrorStringObject("Prototype for tree missing.", GetInstanceID());
            continue;
        }
        GameObject* prefab = prototypes[size_t(tree.index)].prefab.Deref();
        CapsuleCollider* source = prefab != nullptr ? prefab->QueryComponent<CapsuleCollider>() : nullptr;
        if (source == nullptr)
            continue;
        const float w = tree.widthScale;
        const float s = tree.heightScale;
        const float radius = std::fabs(w) * source->GetRadius();
        capsule.radius = std::max(kMinTreeDimension, radius);
        // The kit wants the height of the cylinder without its caps. A source of height 5 and
        // radius 0.5 at scale 2 has radius 1 and total height 10, so the cylinder is 8. When the
        // caps use up the whole height, the minimum keeps it above zero.
        capsule.height = std::max(kMinTreeDimension, std::max(kMinTreeDimension, std::fabs(source->GetHeight() * s)) - 2.0f * radius);
        capsule.group = UInt16(prefab->GetLayer());
        const Vector3f& c = source->GetCenter();
        // Tree positions are fractions of the terrain's size: 0.2 on a terrain 500 wide is 100
        // from the origin. The capsule's centre offset scales with the tree, by width in x and z
        // and by height in y.
        const Vector3f position(origin.x + tree.position.x * size.x + c.x * w, origin.y + tree.position.y * size.y + c.y * s,
                                origin.z + tree.position.z * size.z + c.z * w);
        actor.globalPose = ToKitPose(position, Quaternionf::identity);
        actor.shapes.assign(1, capsule);
        const KitActor created = gFailTreeActors ? KitActor() : kit->CreateActor(GetMainScene(), actor);
        if (created.IsNull())
        {
            ErrorStringObject("Could not create tree colliders. Maybe there are more Trees then PhysX can handle?", GetInstanceID());
            // One failure drops every tree capsule, including those a block edit had kept, so no
            // partial set remains.
            ReleaseTreeColliders();
            return;
        }
        m_TreeShapes.push_back(kit->GetShape(created, 0));
        m_TreeShapeInstances.push_back(int(i));
    }
}
