/*
 * Selects and draws one terrain's patches in three steps per camera. RenderStep1 walks the
 * quadtree from the root and marks nodes split, drawn or hidden by weighing height error against
 * distance; RenderStep2 splits further where drawn neighbours lie more than one level apart;
 * RenderStep3 turns the marks into meshes and queues the draws. A node's state is the cut being
 * made and previousState the cut of the last RenderStep3; the difference between the two decides
 * which meshes are created, kept or destroyed. RenderStep2 may also change the nodes of
 * neighbouring renderers.
 */
#include "Runtime/Terrain/TerrainRenderer.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Transform/Transform.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// Patch meshes: not saved (hide flags 4), owned by the renderer.
const int kPatchMeshHideFlags = 4;

// A camera without a game object or transform counts as standing at the world origin.
Vector3f CameraWorldPosition(Camera& camera)
{
    GameObject* owner = camera.GetGameObject();
    Transform* transform = owner != nullptr ? static_cast<Transform*>(owner->GetTransformComponent()) : nullptr;
    return transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
}
} // namespace

TerrainRenderer::TerrainRenderer(SInt32, PPtr<TerrainData> terrainData, const Vector3f& position, int lightmapIndex)
    : m_Position(position), m_TerrainData(terrainData), m_LightmapIndex(lightmapIndex)
{
    // Without terrain data the tree is a single root node at level 0, and RenderStep3 draws
    // nothing.
    TerrainData* terrain = m_TerrainData.Deref();
    m_Scale = terrain != nullptr ? terrain->GetHeightmap().GetScale() : Vector3f(1.0f, 1.0f, 1.0f);
    m_Levels = terrain != nullptr ? terrain->GetHeightmap().GetLevels() : 0;
    m_SplatMaterials = new SplatMaterials(m_TerrainData);
    BuildQuadTree();
}

TerrainRenderer::~TerrainRenderer()
{
    delete m_SplatMaterials;
    for (QuadTreeNode& node : m_Nodes)
        DestroyMesh(node);
}

void TerrainRenderer::Cleanup()
{
    ResetNodes();
    if (m_SplatMaterials != nullptr)
        m_SplatMaterials->Cleanup();
}

// The terrain is only moved, not rotated or scaled, so the extent stays as it is.
AABB TerrainRenderer::WorldBounds(const AABB& local) const
{
    return AABB(local.GetCenter() + m_Position, local.GetExtent());
}

// Levels lie one after another, finest first, each row by row. With m_Levels 2 there are 16 + 4 +
// 1 nodes: (1, 0) at level 1 is 16 + 1 = 17 and the root is 20, the last element, which Root()
// relies on.
int TerrainRenderer::NodeIndex(int x, int y, int level) const
{
    int index = 0;
    for (int l = 0; l < level; ++l)
        index += 1 << (2 * (m_Levels - l));
    return index + x + y * (1 << (m_Levels - level));
}

// Sizes the node array for m_Levels and refills each node's place, error and bounds. States and
// meshes of nodes that stay in the array are left alone, so ReloadAll resets them first: after a
// change of m_Levels the same index means another patch.
void TerrainRenderer::BuildQuadTree()
{
    TerrainData* terrain = m_TerrainData.Deref();
    int total = 0;
    for (int l = 0; l <= m_Levels; ++l)
        total += 1 << (2 * (m_Levels - l));
    // A node does not free its mesh when it goes, so the nodes about to be cut off give theirs up
    // here.
    for (size_t i = size_t(total); i < m_Nodes.size(); ++i)
        DestroyMesh(m_Nodes[i]);
    m_Nodes.resize(size_t(total));
    for (int l = 0; l <= m_Levels; ++l)
    {
        const int side = 1 << (m_Levels - l);
        for (int y = 0; y < side; ++y)
        {
            for (int x = 0; x < side; ++x)
            {
                QuadTreeNode& node = m_Nodes[size_t(NodeIndex(x, y, l))];
                node.x = x;
                node.y = y;
                node.level = l;
                if (terrain != nullptr)
                {
                    node.lodError = terrain->GetHeightmap().GetMaximumHeightError(x, y, l);
                    node.bounds = WorldBounds(terrain->GetHeightmap().GetPatchBounds(x, y, l));
                }
            }
        }
    }
}

void TerrainRenderer::ResetNodes()
{
    for (QuadTreeNode& node : m_Nodes)
    {
        // Both states count: the mesh belongs to the previous cut, while state may already hold a
        // newer one from RenderStep1.
        if (node.state == QuadTreeNode::kDrawn || node.previousState == QuadTreeNode::kDrawn)
            DestroyMesh(node);
        node.state = QuadTreeNode::kHidden;
        node.previousState = QuadTreeNode::kHidden;
    }
}

// The new errors take effect at the next RenderStep1; the present cut and its meshes stay.
void TerrainRenderer::ReloadPrecomputedError()
{
    TerrainData* terrain = m_TerrainData.Deref();
    if (terrain == nullptr)
        return;
    for (QuadTreeNode& node : m_Nodes)
        node.lodError = terrain->GetHeightmap().GetMaximumHeightError(node.x, node.y, node.level);
}

void TerrainRenderer::ReloadBounds()
{
    TerrainData* terrain = m_TerrainData.Deref();
    if (terrain == nullptr)
        return;
    for (QuadTreeNode& node : m_Nodes)
    {
        node.bounds = WorldBounds(terrain->GetHeightmap().GetPatchBounds(node.x, node.y, node.level));
    }
}

void TerrainRenderer::ReloadAll()
{
    // Must come before BuildQuadTree, while the nodes still match their meshes.
    ResetNodes();
    if (m_SplatMaterials != nullptr)
        m_SplatMaterials->Cleanup();
    TerrainData* terrain = m_TerrainData.Deref();
    m_Scale = terrain != nullptr ? terrain->GetHeightmap().GetScale() : Vector3f(1.0f, 1.0f, 1.0f);
    m_Levels = terrain != nullptr ? terrain->GetHeightmap().GetLevels() : 0;
    delete m_SplatMaterials;
    m_SplatMaterials = new SplatMaterials(m_TerrainData);
    // These pointers came from the deleted SplatMaterials; RenderStep3 fetches new ones.
    m_PassMaterials = nullptr;
    m_PassMaterialCount = 0;
    m_BaseMapMaterial = nullptr;
    BuildQuadTree();
}

void TerrainRenderer::SetNeighbors(TerrainRenderer* left, TerrainRenderer* top, TerrainRenderer* right, TerrainRenderer* bottom)
{
    m_Left = left;
    m_Top = top;
    m_Right = right;
    m_Bottom = bottom;
}

void TerrainRenderer::RenderStep1(Camera& camera, int maxLod, float pixelError, float baseMapDistance)
{
    m_Camera = &camera;
    // Level 0 is the finest, so this is the finest level SelectLOD may reach. Keeping it between 0
    // and m_Levels makes sure the walk down from the root meets it.
    m_MaxLodLevel = maxLod < 0 ? 0 : std::min(maxLod, m_Levels);
    // Half the field of view, from degrees to radians.
    const double half = std::tan(double(camera.GetFov()) * 0.5 / 360.0 * 2.0 * 3.14159265358979323846);
    const double nearPlane = double(camera.GetNear());
    const double pixelHeight = double(camera.GetPixelRect().height);
    const double projection = nearPlane / std::fabs(nearPlane * half);
    // Turns a height error into the distance beyond which it stays within pixelError pixels. With
    // a 90 degree view, 1000 pixels of height and a tolerance of 5, the factor is 1 / (10 / 1000)
    // = 100, so a patch with an error of 0.5 is good enough beyond 50 units.
    m_LodFactor = float(projection / (2.0 * double(pixelError) / pixelHeight));
    m_CameraPosition = CameraWorldPosition(camera);
    m_BaseMapDistanceSqr = baseMapDistance * baseMapDistance;
    if (!m_Nodes.empty())
        SelectLOD(Root());
}

bool TerrainRenderer::WithinBaseMapDistance(const AABB& bounds) const
{
    return SqrDistance(m_CameraPosition, bounds) < m_BaseMapDistanceSqr;
}

// Bit 0 of k picks the X half and bit 1 the Y half: child 3 of (1, 0) at level 1 is (3, 1) at
// level 0. Null at level 0, which has no children.
QuadTreeNode* TerrainRenderer::Child(const QuadTreeNode& node, int k)
{
    if (node.level <= 0)
        return nullptr;
    return &m_Nodes[size_t(NodeIndex(2 * node.x + (k & 1), 2 * node.y + (k >> 1), node.level - 1))];
}

// Hides all that was marked below a node that is now drawn itself. previousState is kept, because
// RenderNode still needs it to find the meshes to free.
void TerrainRenderer::HideSubtree(QuadTreeNode& node)
{
    for (int k = 0; k < 4; ++k)
    {
        QuadTreeNode* child = Child(node, k);
        // Nothing below a hidden node is marked, so the walk can stop here.
        if (child == nullptr || child->state == QuadTreeNode::kHidden)
            continue;
        child->state = QuadTreeNode::kHidden;
        HideSubtree(*child);
    }
}

// Draws the node if its error is small enough at this distance, else splits it and asks its four
// children. Squares are compared to spare the root.
void TerrainRenderer::SelectLOD(QuadTreeNode& node)
{
    const float distanceSqr = SqrDistance(m_CameraPosition, node.bounds);
    const float error = node.lodError * m_LodFactor;
    // An error of +infinity never passes: the edited area is drawn at the finest allowed level.
    if (distanceSqr > error * error || node.level == m_MaxLodLevel)
    {
        node.state = QuadTreeNode::kDrawn;
        node.useSplatMaterials = distanceSqr < m_BaseMapDistanceSqr;
        HideSubtree(node);
        return;
    }
    node.state = QuadTreeNode::kSplit;
    // Child is not null here: a node at level 0 has reached m_MaxLodLevel at the latest and
    // returned above.
    for (int k = 0; k < 4; ++k)
        SelectLOD(*Child(node, k));
}

QuadTreeNode* TerrainRenderer::FindNode(int x, int y, int level)
{
    TerrainRenderer* renderer = this;
    // Each step crosses one border (a corner takes two); anything further out ends in null.
    for (int steps = 0; steps < 4; ++steps)
    {
        // Tested anew after each crossing, as every renderer has its own number of levels.
        if (level < 0 || level > renderer->m_Levels)
            return nullptr;
        const int side = 1 << (renderer->m_Levels - level);
        if (x >= 0 && y >= 0 && x < side && y < side)
            return &renderer->m_Nodes[size_t(renderer->NodeIndex(x, y, level))];
        TerrainRenderer* next = nullptr;
        // X is crossed before Y. With a side of 4, (-1, 4) becomes (3, 4) in the left terrain and
        // then (3, 0) in the terrain above that one.
        if (x == -1)
        {
            next = renderer->m_Left;
            x = side - 1;
        }
        else if (x == side)
        {
            next = renderer->m_Right;
            x = 0;
        }
        else if (y == side)
        {
            next = renderer->m_Top;
            y = 0;
        }
        else if (y == -1)
        {
            next = renderer->m_Bottom;
            y = side - 1;
        }
        if (next == nullptr)
            return nullptr;
        renderer = next;
    }
    return nullptr;
}

QuadTreeNode* TerrainRenderer::FindNeighbor(const QuadTreeNode& node, int direction, TerrainRenderer** owner)
{
    // In the order of the edge mask's bits, so that ComputeEdgeMask can shift by the direction.
    static const int kOffsets[4][2] = {{-1, 0}, {1, 0}, {0, 1}, {0, -1}};
    const int x = node.x + kOffsets[direction][0];
    const int y = node.y + kOffsets[direction][1];
    const int side = 1 << (m_Levels - node.level);
    // The holder is returned as well because a node can be split only through the renderer whose
    // array it is in. Just one coordinate changes, so at most one border is crossed.
    TerrainRenderer* holder = this;
    if (x == -1)
        holder = m_Left;
    else if (x == side)
        holder = m_Right;
    else if (y == side)
        holder = m_Top;
    else if (y == -1)
        holder = m_Bottom;
    if (owner != nullptr)
        *owner = holder;
    return FindNode(x, y, node.level);
}

void TerrainRenderer::RenderStep2()
{
    if (!m_Nodes.empty())
        EnforceNeighborLevels(Root());
}

// Looks for drawn nodes beside an area drawn two or more levels coarser, which an edge mask cannot
// stitch, and splits that area. Nodes made by such a split need no second pass, as ForceSplit
// checks them itself.
void TerrainRenderer::EnforceNeighborLevels(QuadTreeNode& node)
{
    if (node.state == QuadTreeNode::kSplit)
    {
        for (int k = 0; k < 4; ++k)
            EnforceNeighborLevels(*Child(node, k));
        return;
    }
    if (node.state != QuadTreeNode::kDrawn)
        return;
    for (int direction = 0; direction < 4; ++direction)
    {
        TerrainRenderer* owner = nullptr;
        QuadTreeNode* neighbor = FindNeighbor(node, direction, &owner);
        // A neighbour that is drawn or split is no coarser than this node, and a hidden root has
        // no parent to look at.
        if (neighbor == nullptr || owner == nullptr || neighbor->state != QuadTreeNode::kHidden || neighbor->level >= owner->m_Levels)
            continue;
        // A hidden neighbour under a drawn parent is one level coarser, which is allowed. If the
        // parent is hidden too, the gap is larger: beside a node drawn at level 0, an area drawn
        // at level 2 is split so that its level 1 nodes are drawn.
        QuadTreeNode* parent = owner->FindNode(neighbor->x / 2, neighbor->y / 2, neighbor->level + 1);
        if (parent != nullptr && parent->state == QuadTreeNode::kHidden)
            owner->ForceSplit(*parent);
    }
}

// Gets a hidden node drawn by splitting its parent, which draws the three siblings too. If the
// parent is hidden as well, it is first made drawn in the same way, up to the drawn ancestor.
void TerrainRenderer::ForceSplit(QuadTreeNode& node)
{
    if (node.level >= m_Levels)
        return;
    QuadTreeNode& parent = m_Nodes[size_t(NodeIndex(node.x / 2, node.y / 2, node.level + 1))];
    if (parent.state == QuadTreeNode::kHidden)
        ForceSplit(parent);
    // Only a drawn parent can be split; one already split has its children marked.
    if (parent.state != QuadTreeNode::kDrawn)
        return;
    for (int k = 0; k < 4; ++k)
    {
        QuadTreeNode& child = *Child(parent, k);
        child.state = QuadTreeNode::kDrawn;
        child.useSplatMaterials = WithinBaseMapDistance(child.bounds);
        HideSubtree(child);
    }
    // The parent is marked split only after its children checked their own neighbours, so the
    // cascade sees the area as drawn at the children's level.
    for (int k = 0; k < 4; ++k)
        EnforceNeighborLevels(*Child(parent, k));
    parent.state = QuadTreeNode::kSplit;
}

// Sets a bit where the border keeps its full vertices: at the end of the terrain, or beside a
// patch of the same or a finer level, the finer one doing the stitching. A hidden neighbour means
// a coarser patch there and clears the bit; if that is so only at +X, the mask is 15 - 2 = 13.
int TerrainRenderer::ComputeEdgeMask(TerrainRenderer& renderer, const QuadTreeNode& node)
{
    int mask = 0;
    for (int direction = 0; direction < 4; ++direction)
    {
        QuadTreeNode* neighbor = renderer.FindNeighbor(node, direction, nullptr);
        if (neighbor == nullptr || neighbor->state != QuadTreeNode::kHidden)
            mask |= 1 << direction;
    }
    return mask;
}

// Edge masks read the neighbours' states, and a neighbour's RenderStep2 can still split nodes
// here, so the masks are final only when RenderStep2 has run for all connected terrains.
void TerrainRenderer::RenderStep3(Camera& camera, int layer, bool castShadows, Material* templateMaterial)
{
    m_Camera = &camera;
    m_Layer = layer;
    m_CastShadows = castShadows;
    m_PassMaterials = m_SplatMaterials->GetMaterials(templateMaterial, m_PassMaterialCount);
    m_BaseMapMaterial = m_SplatMaterials->GetSplatBaseMaterial(templateMaterial);
    if (m_TerrainData.Deref() == nullptr || m_Nodes.empty())
        return;
    RenderNode(Root());
}

// Brings the meshes from the previous cut to the present one, drawing on the way. A patch drawn in
// both cuts keeps its mesh, so a steady camera creates none.
void TerrainRenderer::RenderNode(QuadTreeNode& node)
{
    TerrainData* terrain = m_TerrainData.Deref();
    switch (node.state)
    {
    case QuadTreeNode::kDrawn:
    {
        const int mask = ComputeEdgeMask(*this, node);
        if (node.previousState == QuadTreeNode::kDrawn && node.mesh != nullptr)
        {
            // The heights changed and the error is not recomputed yet, so the vertices are filled
            // again at each draw until a finite error arrives.
            if (std::isinf(node.lodError))
                terrain->GetHeightmap().FillPatchMesh(*node.mesh, node.x, node.y, node.level, this);
            // A neighbour's change of level alters only the stitching, so new indices are enough.
            if (mask != node.edgeMask)
            {
                terrain->GetHeightmap().SetPatchMeshIndices(*node.mesh, mask);
                node.edgeMask = mask;
            }
        }
        else
        {
            CreatePatchMesh(node, mask);
            node.edgeMask = mask;
        }
        DrawPatch(node);
        // The patches below were drawn last time. The walk does not go down past a drawn node, so
        // their meshes must be freed here.
        if (node.previousState == QuadTreeNode::kSplit)
            for (int k = 0; k < 4; ++k)
                ReleaseSubtree(*Child(node, k));
        break;
    }
    case QuadTreeNode::kSplit:
        // The children take over the area with meshes of their own.
        if (node.previousState == QuadTreeNode::kDrawn)
            DestroyMesh(node);
        for (int k = 0; k < 4; ++k)
            RenderNode(*Child(node, k));
        break;
    default:
        if (node.previousState == QuadTreeNode::kDrawn)
            DestroyMesh(node);
        else if (node.previousState == QuadTreeNode::kSplit)
            for (int k = 0; k < 4; ++k)
                ReleaseSubtree(*Child(node, k));
        break;
    }
    node.previousState = node.state;
}

// Follows previousState, not state, since the nodes below are already marked hidden while their
// meshes still exist. Leaving previousState hidden makes a later return create a new mesh.
void TerrainRenderer::ReleaseSubtree(QuadTreeNode& node)
{
    if (node.previousState == QuadTreeNode::kSplit)
    {
        for (int k = 0; k < 4; ++k)
            ReleaseSubtree(*Child(node, k));
    }
    else if (node.previousState == QuadTreeNode::kDrawn)
    {
        DestroyMesh(node);
    }
    node.previousState = QuadTreeNode::kHidden;
}

// The ID lookup comes first, so a mesh already destroyed elsewhere is not touched through its old
// pointer. An edge mask of -1 equals no real mask, which run from 0 to 15.
void TerrainRenderer::DestroyMesh(QuadTreeNode& node)
{
    if (node.mesh != nullptr && Object::IDToPointer(node.meshID) == node.mesh)
        DestroySingleObject(node.mesh);
    node.mesh = nullptr;
    node.meshID = 0;
    node.edgeMask = -1;
}

void TerrainRenderer::CreatePatchMesh(QuadTreeNode& node, int mask)
{
    DestroyMesh(node);
    TerrainData* terrain = m_TerrainData.Deref();
    Mesh* mesh = dynamic_cast<Mesh*>(Object::CreateByClassID(ClassID(Mesh)));
    if (mesh == nullptr || terrain == nullptr)
        return;
    mesh->SetHideFlags(kPatchMeshHideFlags);
    mesh->Reset();
    mesh->CompleteLoad(4);
    // Node bounds are in world space, while the mesh is placed by DrawPatch's translation, so the
    // terrain's position is taken off again.
    const AABB local(node.bounds.GetCenter() - m_Position, node.bounds.GetExtent());
    mesh->SetBounds(local);
    terrain->GetHeightmap().FillPatchMesh(*mesh, node.x, node.y, node.level, this);
    terrain->GetHeightmap().SetPatchMeshIndices(*mesh, mask);
    node.mesh = mesh;
    node.meshID = mesh->GetInstanceID();
    ++m_CreatedMeshCount;
}

void TerrainRenderer::DrawPatch(QuadTreeNode& node)
{
    if (node.mesh == nullptr || m_Camera == nullptr)
        return;
    Matrix4x4f matrix;
    matrix.SetTranslate(m_Position);
    const AABB local(node.bounds.GetCenter() - m_Position, node.bounds.GetExtent());
    // Queues one renderer for this camera with the given material; a near patch calls it once per
    // splat pass, all of them sharing the node's mesh.
    auto queue = [&](Material* material) {
        IntermediateRenderer* renderer = IntermediateRenderer::Create(matrix, node.mesh, local, PPtr<Material>(material), m_Layer,
                                                                      m_CastShadows, true, 0);
        if (renderer == nullptr)
            return;
        renderer->SetLightmapIndex(m_LightmapIndex);
        AddIntermediateRenderer(renderer, &m_Camera->GetIntermediateRenderers());
    };
    if (node.useSplatMaterials)
    {
        for (int i = 0; i < m_PassMaterialCount; ++i)
            queue(m_PassMaterials[i]);
    }
    else
    {
        queue(m_BaseMapMaterial);
    }
}
