/*
 * Draws a terrain's trees for one camera, near ones as meshes and far ones as billboards taken
 * from an imposter atlas. Render turns the distances into squared limits, and Cull walks the
 * partition under m_Root with them, sorting what it finds into mesh trees, single billboards and
 * leaves drawn whole. The lists are then ordered far to near, capped, and queued on the camera as
 * intermediate renderers. RenderShadowCasters makes its own walk and relies on the tree distance
 * left by the last Render. The leaf list holds bare pointers into the partition, so it has to be
 * emptied before m_Root is replaced. One property block serves the different draws and is refilled
 * for each kind.
 */
#include "Runtime/Terrain/TreeRenderer.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/ShadowCulling.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Geometry/Plane.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Math/PerlinNoise.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Particles/WindZone.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/QuorselGlobals.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int kTreeHideFlags = 13;
constexpr int kBillboardMeshHideFlags = 4;
// Four vertices per tree in a mesh of 16-bit indices.
constexpr size_t kMaxBillboardsPerMesh = 65535 / 4;
constexpr float kDegreesToRadians = 3.14159265358979f / 180.0f;

// Horizontal squared distance from the point to the box (0 inside its x and z range).
float HorizontalDistanceSqr(const AABB& box, const Vector3f& point)
{
    // On each axis the distance is what remains of the centre offset after the extent. With a
    // centre at x = 10, an extent of 3 and a point at x = 15, it is 5 - 3 = 2; a point at x = 12
    // gives 0.
    const Vector3f d = point - box.GetCenter();
    const float x = std::max(std::fabs(d.x) - box.GetExtent().x, 0.0f);
    const float z = std::max(std::fabs(d.z) - box.GetExtent().z, 0.0f);
    return x * x + z * z;
}
float HorizontalDistanceSqr(const Vector3f& a, const Vector3f& b)
{
    return (a.x - b.x) * (a.x - b.x) + (a.z - b.z) * (a.z - b.z);
}
// Needs temporaryDistance to be filled in first. Besides giving back-to-front drawing, this order
// puts the farthest trees at the front of a list, which is where the caps in Render and
// RenderShadowCasters cut.
bool FartherFirst(const TreeInstance& a, const TreeInstance& b)
{
    return a.temporaryDistance > b.temporaryDistance;
}
// Without a time manager the wind noise is sampled at time 0, so trees hold still instead of
// failing.
float CurrentTime()
{
    TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? float(time->GetTimeSinceLevelLoad()) : 0.0f;
}
void AddVector(MaterialPropertyBlock& block, const char* name, float x, float y, float z, float w)
{
    const FastPropertyName property(name);
    const float value[4] = {x, y, z, w};
    block.AddVector(property, value);
}
} // namespace

// With no material on any prototype the constructor returns before it sets m_Database, the atlas
// or the partition. Methods reached from outside test these pointers and do nothing then.
TreeRenderer::TreeRenderer(TerrainData& terrain, const Vector3f& position, int lightmapIndex) : m_LightmapIndex(lightmapIndex)
{
    TreeDatabase& database = terrain.GetTreeDatabase();
    bool anyMaterial = false;
    for (const TreeDatabase::Prototype& prototype : database.GetPrototypes())
        anyMaterial = anyMaterial || !prototype.materials.empty();
    if (!anyMaterial)
        return;
    m_Database = &database;
    m_TerrainSize = terrain.GetHeightmap().GetSize();
    m_TerrainPosition = position;
    m_Imposters = std::make_unique<ImposterRenderTexture>(database);
    ScriptMapper* mapper = GetScriptMapperPtr();
    Shader* shader = mapper != nullptr ? mapper->FindShader("Hidden/TerrainEngine/BillboardTree") : nullptr;
    if (shader == nullptr)
        LogString("Unable to find Hidden/TerrainEngine/BillboardTree shader");
    // Both branches may leave m_BillboardMaterial null, which is why its uses test it first;
    // DrawBillboardMesh then queues nothing.
    if (shader != nullptr)
        m_BillboardMaterial = Material::CreateMaterial(*shader, kTreeHideFlags);
    else if ((m_BillboardMaterial = dynamic_cast<Material*>(Object::CreateByClassID(ClassID(Material)))) != nullptr)
    {
        // No shader of its own: it draws with the error shader.
        m_BillboardMaterial->Reset();
        m_BillboardMaterial->CompleteLoad(4);
        m_BillboardMaterial->SetHideFlags(kTreeHideFlags);
    }
    // The fallback material may not have this property, so it is asked for before the atlas
    // texture is set.
    if (m_BillboardMaterial != nullptr && m_BillboardMaterial->HasProperty(FastPropertyName("_MainTex")))
        m_BillboardMaterial->SetTexture(FastPropertyName("_MainTex"), m_Imposters->GetTexture());
    // Placement() reads m_Database, m_TerrainPosition and m_TerrainSize, so this must come after
    // they are set. m_Root can still be null afterwards, as Build returns null when no tree names
    // a prototype.
    if (database.HasTreeInstances() && !database.GetTreePrototypes().empty())
        m_Root = TreeBinaryTree::Build(database.GetInstances(), Placement());
}

// Users go before what they use: the leaf pointers before the partition they point into, and the
// billboard material before the atlas whose texture it was given.
TreeRenderer::~TreeRenderer()
{
    m_BillboardLeaves.clear();
    if (m_CrossFadeBillboardMesh != nullptr)
        DestroySingleObject(m_CrossFadeBillboardMesh);
    for (Mesh* extra : m_ExtraBillboardMeshes)
        DestroySingleObject(extra);
    m_ExtraBillboardMeshes.clear();
    if (m_BillboardMaterial != nullptr)
        DestroySingleObject(m_BillboardMaterial);
    m_Imposters.reset();
    m_Root.reset();
}

void TreeRenderer::InvalidateImposters()
{
    if (m_Imposters != nullptr)
        m_Imposters->Invalidate();
}

// Assigning the new atlas destroys the old one, so the material must be given the new texture at
// once or it would keep referring to the old. m_Database must not be null here; Render tests it
// before calling.
void TreeRenderer::CreateImposters()
{
    m_Imposters = std::make_unique<ImposterRenderTexture>(*m_Database);
    if (m_BillboardMaterial != nullptr && m_BillboardMaterial->HasProperty(FastPropertyName("_MainTex")))
        m_BillboardMaterial->SetTexture(FastPropertyName("_MainTex"), m_Imposters->GetTexture());
}

// Hands out a pointer to the database's own prototype list, not a copy, so a placement is built
// where it is needed and not kept.
TreePlacement TreeRenderer::Placement() const
{
    TreePlacement placement;
    placement.terrainPosition = m_TerrainPosition;
    placement.terrainSize = m_TerrainSize;
    placement.prototypes = m_Database != nullptr ? &m_Database->GetPrototypes() : nullptr;
    return placement;
}

// The leaf list is cleared first because its pointers lead into the partition about to be freed.
// With no instances m_Root becomes null and Render draws nothing.
void TreeRenderer::ReloadTrees()
{
    if (m_Database == nullptr)
        return;
    m_BillboardLeaves.clear();
    m_Root = m_Database->HasTreeInstances() ? TreeBinaryTree::Build(m_Database->GetInstances(), Placement()) : nullptr;
}

// Insertion is the cheap path. A missing partition, a full leaf (1000 trees at the default limit)
// or a tree without a prototype leads to a complete rebuild from the database, so the tree
// survives that only if the database already holds it.
void TreeRenderer::InjectTree(const TreeInstance& tree)
{
    if (m_Database == nullptr)
        return;
    if (m_Root == nullptr || !m_Root->Insert(tree, Placement()))
        ReloadTrees();
}

// Fills m_MeshTrees, m_Billboards and m_BillboardLeaves, using the squared limits that Render set
// just before. A node is dropped with its whole subtree when its box is horizontally beyond the
// tree distance or outside the six planes.
void TreeRenderer::Cull(TreeBinaryTree& node, const Vector3f& cameraPosition, const Plane* planes)
{
    if (HorizontalDistanceSqr(node.bounds, cameraPosition) > m_TreeDistanceSqr || !TestPlanesAABB6(planes, node.bounds))
        return;
    if (!node.IsLeaf())
    {
        // A camera on the positive side of the split plane makes child 1 the far one. Visiting the
        // far child first puts m_BillboardLeaves in far-to-near order, and Render draws the leaves
        // in that order without sorting them.
        const int far = Dot(node.planeNormal, cameraPosition) + node.planeDistance > 0.0f ? 1 : 0;
        Cull(*node.children[far], cameraPosition, planes);
        Cull(*node.children[1 - far], cameraPosition, planes);
        return;
    }
    if (HorizontalDistanceSqr(node.bounds, cameraPosition) > m_CrossFadeEndSqr)
    {
        // Wholly beyond the band: the leaf is one cached billboard mesh.
        const Vector3f lo = node.bounds.GetMin();
        const Vector3f hi = node.bounds.GetMax();
        // The sector numbers a 3 × 3 grid around the box as seen from above: columns 0 to 2 by x,
        // plus 0, 3 or 6 as z is past the high side, within, or below. A camera past the high x
        // side and within the z range gets 2 + 3 = 5.
        const int column = cameraPosition.x > hi.x ? 2 : cameraPosition.x > lo.x ? 1 : 0;
        node.cameraSector = cameraPosition.z > hi.z ? column : cameraPosition.z > lo.z ? column + 3 : column + 6;
        // billboardMeshUsed is 0 when a mesh has to be made, 1 when the leaf is drawn in this pass
        // and -1 while Render waits to see whether last pass's mesh is wanted again. Both 1 and -1
        // reuse the mesh.
        if (node.billboardMeshUsed == 0)
        {
            Mesh* mesh = dynamic_cast<Mesh*>(Object::CreateByClassID(ClassID(Mesh)));
            // The leaf is left out of this pass, and since billboardMeshUsed stays 0 the next pass
            // tries again.
            if (mesh == nullptr)
                return;
            mesh->SetHideFlags(kBillboardMeshHideFlags);
            mesh->Reset();
            mesh->CompleteLoad(4);
            mesh->SetName("tree billboard");
            GenerateBillboardMesh(*mesh, node.instances, false);
            node.billboardMesh = mesh;
            // The mesh was generated without indices. As cameraSector lies between 0 and 8, a
            // sector of -1 makes the comparison below fail to match, so the first index list is
            // built.
            node.billboardSector = -1;
        }
        node.billboardMeshUsed = 1;
        m_BillboardLeaves.push_back(&node);
        // Trees of one spot past what one mesh holds are drawn one by one with the others.
        if (node.instances.size() > kMaxBillboardsPerMesh)
        {
            const TreePlacement overflow = Placement();
            // One mesh takes 65535 / 4 = 16383 trees, numbers 0 to 16382, and this loop takes up
            // from there.
            for (size_t k = kMaxBillboardsPerMesh; k < node.instances.size(); ++k)
            {
                TreeInstance tree = node.instances[k];
                tree.temporaryDistance = HorizontalDistanceSqr(overflow.WorldPosition(tree), cameraPosition);
                if (tree.temporaryDistance < m_TreeDistanceSqr)
                    m_Billboards.push_back(tree);
            }
        }
        // Only the drawing order depends on the camera, and only through its sector, so the
        // indices are redone when the sector changes while the vertices stay as they are.
        if (node.cameraSector != node.billboardSector)
        {
            node.billboardSector = node.cameraSector;
            SetSectorIndices(*node.billboardMesh, node.instances, node.cameraSector);
        }
        return;
    }
    const TreePlacement placement = Placement();
    // The tree is taken by value: its distance for this camera is written to the copy and the
    // leaf's own instance stays unchanged.
    for (TreeInstance tree : node.instances)
    {
        if (!TestPlanesAABB6(planes, placement.WorldBounds(tree)))
            continue;
        const float d2 = HorizontalDistanceSqr(placement.WorldPosition(tree), cameraPosition);
        tree.temporaryDistance = d2;
        // With a band from 50 to 55 and a tree distance of 200, a tree at 52 has 2704 < 3025 and
        // is drawn as a mesh, one at 60 becomes a billboard and one at 210 is dropped. A tree
        // within the band is thus a mesh only, flattened by DrawMeshTree as it nears the far edge.
        if (d2 < m_CrossFadeEndSqr)
            m_MeshTrees.push_back(tree);
        else if (d2 < m_TreeDistanceSqr)
            m_Billboards.push_back(tree);
    }
}

// The order of steps matters: the limits must be set before Cull reads them, the lists sorted
// before the cap cuts them, and the atlas updated before its axes and weights are read. The
// billboards come before the mesh trees because DrawMeshTree overwrites the shared property block.
void TreeRenderer::Render(Camera& camera, Light* const* lights, int lightCount, float billboardDistance, float treeDistance, float crossFadeLength,
                          int maxMeshTrees, int layer)
{
    m_LastLightCount = lightCount;
    if (m_Root == nullptr || m_Database == nullptr)
        return;
    // The device may have gained or lost render textures since the atlas was made.
    const bool imposters = ImposterRenderTexture::IsSupportedByDevice();
    if (m_Imposters == nullptr || imposters != m_Imposters->IsSupported())
        CreateImposters();
    m_ImpostersThisFrame = imposters;
    // Where the device draws imposters, meshes fade out across the band in front of the billboard
    // range; elsewhere the billboard range collapses into the mesh range.
    if (imposters)
    {
        // The band never reaches past the tree distance. For a billboard distance of 50, a tree
        // distance of 52 and a fade length of 5, the start is 50 and the fade is cut to 2; with a
        // tree distance of 40 the start is 40 and the fade is 0.
        const float start = std::min(billboardDistance, treeDistance);
        const float fade = std::clamp(crossFadeLength, 0.0f, std::max(treeDistance - start, 0.0f));
        m_TreeDistanceSqr = treeDistance * treeDistance;
        m_BillboardStart = start;
        m_BillboardStartSqr = start * start;
        m_CrossFadeLength = fade;
        m_CrossFadeEndSqr = (start + fade) * (start + fade);
    }
    else
    {
        // With the three limits equal, Cull finds neither whole leaves nor single billboards: what
        // is not near enough for a mesh is already past the tree distance.
        m_TreeDistanceSqr = m_BillboardStartSqr = m_CrossFadeEndSqr = billboardDistance * billboardDistance;
        m_BillboardStart = billboardDistance;
        m_CrossFadeLength = 0.0f;
    }

    const Vector3f cameraPosition = camera.GetPosition();
    // The camera looks along its negative z axis, hence the sign.
    const Vector3f forward = -camera.GetCameraToWorldMatrix().GetAxisZ();
    Plane planes[6];
    ExtractProjectionPlanes(camera.GetWorldToClipMatrix(), planes);
    // Marks the leaves of the last pass as candidates for release. Cull sets those it still draws
    // whole back to 1, so a leaf that stays in range keeps its mesh from frame to frame.
    for (TreeBinaryTree* leaf : m_BillboardLeaves)
        if (leaf->billboardMeshUsed == 1)
            leaf->billboardMeshUsed = -1;
    std::vector<TreeBinaryTree*> previousLeaves;
    // Cull appends to m_BillboardLeaves, so the old list is moved aside to be compared afterwards.
    previousLeaves.swap(m_BillboardLeaves);
    m_MeshTrees.clear();
    m_Billboards.clear();
    Cull(*m_Root, cameraPosition, planes);
    // Leaves no longer drawn whole give up their meshes.
    for (TreeBinaryTree* leaf : previousLeaves)
        if (leaf->billboardMeshUsed == -1)
            leaf->ForgetBillboardMesh();
    std::stable_sort(m_MeshTrees.begin(), m_MeshTrees.end(), FartherFirst);
    // A negative cap counts as 0; cast directly to size_t it would become a huge number and lift
    // the limit.
    const size_t limit = size_t(std::max(maxMeshTrees, 0));
    if (m_MeshTrees.size() > limit)
    {
        const size_t excess = m_MeshTrees.size() - limit;
        // With 70 mesh trees and a cap of 50, the first 20 of the sorted list, the farthest, are
        // moved to the billboards. Where the device has no imposters that list is not drawn, so
        // these trees are missing from the frame.
        m_Billboards.insert(m_Billboards.end(), m_MeshTrees.begin(), m_MeshTrees.begin() + std::ptrdiff_t(excess));
        m_MeshTrees.erase(m_MeshTrees.begin(), m_MeshTrees.begin() + std::ptrdiff_t(excess));
    }
    // Sorting has to wait until the surplus mesh trees are in, as they were appended behind the
    // others regardless of distance.
    std::stable_sort(m_Billboards.begin(), m_Billboards.end(), FartherFirst);

    if (Quorsel::PropertySheet* globals = GetGlobalProperties())
    {
        static const char* const kDirections[4] = {"_TerrainTreeLightDirections0", "_TerrainTreeLightDirections1", "_TerrainTreeLightDirections2",
                                                   "_TerrainTreeLightDirections3"};
        static const char* const kColors[4] = {"_TerrainTreeLightColors0", "_TerrainTreeLightColors1", "_TerrainTreeLightColors2",
                                               "_TerrainTreeLightColors3"};
        for (int i = 0; i < 4; ++i)
        {
            Light* light = i < lightCount ? lights[i] : nullptr;
            // A slot past the light count gets a zero direction and keeps its old colour. A null
            // light inside the count leaves both its direction and colour as they were.
            if (i >= lightCount)
            {
                globals->SetVectorValues(FastPropertyName(kDirections[i]), 0.0f, 0.0f, 0.0f, 0.0f);
                continue;
            }
            if (light == nullptr)
                continue;
            Transform* transform = light->GetGameObject() != nullptr ? light->GetGameObject()->QueryComponent<Transform>() : nullptr;
            // The light shines along its local z axis, and the shaders receive the opposite
            // vector, pointing to the light. Without a transform the light counts as unrotated,
            // giving (0, 0, -1).
            const Vector3f toLight = transform != nullptr ? -transform->TransformDirection(Vector3f(0.0f, 0.0f, 1.0f)) : Vector3f(0.0f, 0.0f, -1.0f);
            globals->SetVectorValues(FastPropertyName(kDirections[i]), toLight.x, toLight.y, toLight.z, 0.0f);
            const ColorRGBAf& c = light->GetColor();
            const float intensity = light->GetIntensity();
            globals->SetVectorValues(FastPropertyName(kColors[i]), c.r * intensity, c.g * intensity, c.b * intensity, c.a * intensity);
        }
    }

    if (imposters)
    {
        m_Imposters->UpdateImposters(camera);
        // Fills the property block that the billboard draws below share, so nothing may change the
        // block until the last of them is queued.
        SetBillboardProperties(cameraPosition);
        for (TreeBinaryTree* leaf : m_BillboardLeaves)
            if (leaf->billboardMesh != nullptr)
                DrawBillboardMesh(camera, *leaf->billboardMesh, layer);
        if (!m_Billboards.empty())
        {
            // The mesh is made on first need and then kept; only its contents are rebuilt, since
            // the set of single billboards changes with the camera.
            if (m_CrossFadeBillboardMesh == nullptr)
            {
                m_CrossFadeBillboardMesh = dynamic_cast<Mesh*>(Object::CreateByClassID(ClassID(Mesh)));
                if (m_CrossFadeBillboardMesh != nullptr)
                {
                    m_CrossFadeBillboardMesh->SetHideFlags(kBillboardMeshHideFlags);
                    m_CrossFadeBillboardMesh->Reset();
                    m_CrossFadeBillboardMesh->CompleteLoad(4);
                }
            }
            // A mesh holds at most kMaxBillboardsPerMesh billboards (16-bit indices): the rest go
            // to further meshes of the same kind.
            if (m_CrossFadeBillboardMesh != nullptr && m_Billboards.size() <= kMaxBillboardsPerMesh)
            {
                GenerateBillboardMesh(*m_CrossFadeBillboardMesh, m_Billboards, true);
                DrawBillboardMesh(camera, *m_CrossFadeBillboardMesh, layer);
            }
            else if (m_CrossFadeBillboardMesh != nullptr)
            {
                std::vector<TreeInstance> part;
                // Chunk 0 uses the cross-fade mesh and chunk n uses extra mesh n - 1. For 40000
                // billboards the chunks start at 0, 16383 and 32766, so two extra meshes are
                // needed.
                for (size_t start = 0, chunk = 0; start < m_Billboards.size(); start += kMaxBillboardsPerMesh, ++chunk)
                {
                    // Chunks rise by one, so at most one mesh is missing at a time. If it cannot
                    // be made the loop ends, and the trees left over are the nearest ones, as the
                    // list runs far to near.
                    if (chunk > m_ExtraBillboardMeshes.size())
                    {
                        Mesh* extra = dynamic_cast<Mesh*>(Object::CreateByClassID(ClassID(Mesh)));
                        if (extra == nullptr)
                            break;
                        extra->SetHideFlags(kBillboardMeshHideFlags);
                        extra->Reset();
                        extra->CompleteLoad(4);
                        m_ExtraBillboardMeshes.push_back(extra);
                    }
                    Mesh& mesh = chunk == 0 ? *m_CrossFadeBillboardMesh : *m_ExtraBillboardMeshes[chunk - 1];
                    const size_t end = std::min(m_Billboards.size(), start + kMaxBillboardsPerMesh);
                    part.assign(m_Billboards.begin() + std::ptrdiff_t(start), m_Billboards.begin() + std::ptrdiff_t(end));
                    GenerateBillboardMesh(mesh, part, true);
                    DrawBillboardMesh(camera, mesh, layer);
                }
            }
        }
    }

    // Read once, so that the trees of one pass sway at the same moment.
    const float time = CurrentTime();
    for (const TreeInstance& tree : m_MeshTrees)
        DrawMeshTree(camera, tree, forward, time, layer);
}

// Takes the axes from the atlas's matrix, not from the camera being drawn, and packs the two
// weights into the w components of the up and position vectors. The distance passed on is squared.
// The z axis is handed over as it stands, without the sign change Render uses for its forward
// vector.
void TreeRenderer::SetBillboardProperties(const Vector3f& cameraPosition)
{
    float pitchWeight = 0.0f;
    float upWeight = 1.0f;
    m_Imposters->GetBillboardParams(pitchWeight, upWeight);
    const Matrix4x4f& toWorld = m_Imposters->GetCameraToWorld();
    const Vector3f right = toWorld.GetAxisX();
    const Vector3f up = toWorld.GetAxisY();
    const Vector3f back = toWorld.GetAxisZ();
    m_PropertyBlock.Clear();
    AddVector(m_PropertyBlock, "_TreeBillboardCameraRight", right.x, right.y, right.z, 0.0f);
    AddVector(m_PropertyBlock, "_TreeBillboardCameraUp", up.x, up.y, up.z, upWeight);
    AddVector(m_PropertyBlock, "_TreeBillboardCameraFront", back.x, back.y, back.z, 0.0f);
    AddVector(m_PropertyBlock, "_TreeBillboardCameraPos", cameraPosition.x, cameraPosition.y, cameraPosition.z, pitchWeight);
    AddVector(m_PropertyBlock, "_TreeBillboardDistances", m_TreeDistanceSqr, 0.0f, 0.0f, 0.0f);
}

// The identity matrix is right because the vertices already hold world positions.
// SetBillboardProperties must have filled m_PropertyBlock beforehand.
void TreeRenderer::DrawBillboardMesh(Camera& camera, Mesh& mesh, int layer)
{
    if (m_BillboardMaterial == nullptr)
        return;
    IntermediateRenderer* renderer =
        IntermediateRenderer::Create(Matrix4x4f::identity, &mesh, mesh.GetBounds(), m_BillboardMaterial, layer, true, true, 0);
    if (renderer == nullptr)
        return;
    renderer->SetPropertyBlock(m_PropertyBlock);
    AddIntermediateRenderer(renderer, &camera.GetIntermediateRenderers());
}

// Writes four vertices per tree, all at the tree's foot; the offsets that spread them into a quad
// travel in the two texture coordinate sets. Trees past the mesh limit are ignored here and
// handled by the callers. The tree index is used unchecked, which holds because the partition
// leaves out trees without a prototype. Without rebuildIndices the caller must supply the indices
// through SetSectorIndices.
void TreeRenderer::GenerateBillboardMesh(Mesh& mesh, const std::vector<TreeInstance>& trees, bool rebuildIndices) const
{
    const size_t count = std::min(trees.size(), kMaxBillboardsPerMesh);
    std::vector<Vector3f> positions;
    std::vector<ColorRGBA32> colors;
    std::vector<Vector2f> uv;
    std::vector<Vector2f> uv2;
    positions.reserve(count * 4);
    colors.reserve(count * 4);
    uv.reserve(count * 4);
    uv2.reserve(count * 4);
    const TreePlacement placement = Placement();
    const std::vector<Rectf>* rects = m_Imposters != nullptr ? &m_Imposters->GetRects() : nullptr;
    MinMaxAABB bounds;
    for (size_t k = 0; k < count; ++k)
    {
        const TreeInstance& tree = trees[k];
        const TreeDatabase::Prototype& prototype = m_Database->GetPrototypes()[size_t(tree.index)];
        const Vector3f position = placement.WorldPosition(tree);
        const float h = prototype.treeHeight;
        const float t = prototype.treeVisibleHeight;
        const float w = prototype.treeWidth;
        const float s = std::max(h, w);
        const float ws = tree.widthScale;
        const float hs = tree.heightScale;
        const Rectf cell = rects != nullptr && size_t(tree.index) < rects->size() ? (*rects)[size_t(tree.index)] : Rectf();
        // Multiplies the two bytes as fractions and rounds: 128 and 128 give about 0.252, stored
        // as 64.
        auto channel = [](UInt8 color, UInt8 light) {
            const float value = std::clamp((float(color) / 255.0f) * (float(light) / 255.0f), 0.0f, 1.0f);
            return UInt8(std::lround(value * 255.0f));
        };
        const ColorRGBA32 c(channel(tree.color.r, tree.lightmapColor.r), channel(tree.color.g, tree.lightmapColor.g),
                            channel(tree.color.b, tree.lightmapColor.b), channel(tree.color.a, tree.lightmapColor.a));
        // The quad is a square of side s = max(h, w) before scaling, with the tree centred in it.
        // For h = 10, t = 9 and w = 6 it runs from -1 to 9 around the foot; for w = 14 the square
        // is 14 high, adds 2 at each end and runs from -3 to 11.
        const float bottom = -((h - t) + (s - h) * 0.5f) * hs;
        const float top = (t + (s - h) * 0.5f) * hs;
        const float half = s * ws * 0.5f;
        const float side = w * ws * 0.5f;
        for (int corner = 0; corner < 4; ++corner)
        {
            // Bit 0 of the corner chooses right and bit 1 chooses up, so the corners run bottom
            // left, bottom right, top left, top right. The index pattern 0, 1, 2, 2, 1, 3 used for
            // the triangles depends on this order.
            const bool right = (corner & 1) != 0;
            const bool up = (corner & 2) != 0;
            positions.push_back(position);
            colors.push_back(c);
            uv.push_back(Vector2f(right ? cell.x + cell.width : cell.x, up ? half : -half));
            uv2.push_back(Vector2f(right ? side : -side, up ? top : bottom));
        }
        // The box follows the tree's own height: with h = 10 and t = 9 the centre is 4 above the
        // foot and the extent 5, giving -1 to 9. The vertices alone would give a box with no size
        // around a single tree.
        const Vector3f centre(position.x, position.y + (t - h * 0.5f) * hs, position.z);
        const Vector3f extent(w * ws * 0.5f, h * hs * 0.5f, w * ws * 0.5f);
        bounds.Encapsulate(centre - extent);
        bounds.Encapsulate(centre + extent);
    }
    // The old indices go first, because they could point past the end of a vertex list that is now
    // shorter.
    if (rebuildIndices)
        mesh.SetSubMeshCount(0);
    mesh.SetVertices(positions.data(), UInt32(positions.size()));
    mesh.SetColors32(colors.data(), UInt32(colors.size()));
    mesh.SetUv(0, uv.data(), UInt32(uv.size()));
    mesh.SetUv(1, uv2.data(), UInt32(uv2.size()));
    // Without trees nothing was added to the box, so the mesh keeps the bounds it had.
    if (count > 0)
        mesh.SetBounds(AABB(bounds));
    if (!rebuildIndices)
        return;
    std::vector<UInt16> indices;
    indices.reserve(count * 6);
    for (size_t k = 0; k < count; ++k)
    {
        // The last tree a mesh can hold starts at 4 × 16382 = 65528 and ends at vertex 65531,
        // which still fits in 16 bits. Quads follow the order of the given list, so the caller's
        // far-to-near sort is the drawing order.
        const UInt16 v = UInt16(4 * k);
        for (UInt16 offset : {0, 1, 2, 2, 1, 3})
            indices.push_back(UInt16(v + offset));
    }
    mesh.SetSubMeshCount(1);
    mesh.SetSubMeshIndices(indices.data(), UInt32(indices.size()), 0, 0, kSubMeshIndices16Bit | kSubMeshWholeMesh);
}

// Reorders the quads of an existing mesh far to near for a camera in the given sector, touching
// only the indices. The trees must be the same list in the same order as the mesh was generated
// from, since quad k is taken to be vertices 4k to 4k + 3.
void TreeRenderer::SetSectorIndices(Mesh& mesh, const std::vector<TreeInstance>& trees, int sector)
{
    static const Vector3f kDirections[9] = {Vector3f(-1, 0, 1), Vector3f(0, 0, 1),  Vector3f(1, 0, 1),  Vector3f(-1, 0, 0), Vector3f(0, 0, 0),
                                            Vector3f(1, 0, 0),  Vector3f(-1, 0, -1), Vector3f(0, 0, -1), Vector3f(1, 0, -1)};
    const size_t count = std::min(trees.size(), kMaxBillboardsPerMesh);
    std::vector<size_t> order(count);
    for (size_t k = 0; k < count; ++k)
        order[k] = k;
    // Sector 4 has no direction to sort by, and it keeps the list's order, as do numbers outside
    // the table.
    if (sector != 4 && sector >= 0 && sector < 9)
    {
        const Vector3f s = kDirections[sector];
        // The direction points from the leaf to the camera, so a smaller dot product means farther
        // away. In sector 5 it is (1, 0, 0), and a tree at x = 0.2 is drawn before one at x = 0.8.
        std::stable_sort(order.begin(), order.end(),
                         [&](size_t a, size_t b) { return Dot(s, trees[a].position) < Dot(s, trees[b].position); });
    }
    std::vector<UInt16> indices;
    indices.reserve(count * 6);
    for (size_t k : order)
    {
        const UInt16 v = UInt16(4 * k);
        for (UInt16 offset : {0, 1, 2, 2, 1, 3})
            indices.push_back(UInt16(v + offset));
    }
    mesh.SetSubMeshCount(1);
    mesh.SetSubMeshIndices(indices.data(), UInt32(indices.size()), 0, 0, kSubMeshIndices16Bit | kSubMeshWholeMesh);
}

// Combines a steady lean along the wind with a noisy sway and returns it as a rotation; the wind
// found for the box is handed back through the last parameter. A bend of 0 gives no rotation at
// all.
Matrix4x4f TreeRenderer::TreeBend(const AABB& box, float bend, float time, Vector4f& wind)
{
    wind = WindManager::GetInstance().ComputeWindForce(box);
    const float m = std::sqrt(wind.x * wind.x + wind.z * wind.z);
    // The axis is horizontal and at right angles to the wind: wind along x gives (0, 0, -1), about
    // which a positive turn tips the top towards x. In near calm a fixed axis avoids dividing by
    // zero.
    const Vector3f axis = m > 1e-5f ? Vector3f(wind.z / m, 0.0f, -wind.x / m) : Vector3f(0.0f, 0.0f, 1.0f);
    // The lean is 7 degrees for a bend and horizontal wind of 1 each; a quaternion takes half the
    // angle.
    const float half = bend * 7.0f * kDegreesToRadians * m * 0.5f;
    const Quaternionf q1(axis.x * std::sin(half), axis.y * std::sin(half), axis.z * std::sin(half), std::cos(half));
    const Vector3f& c = box.GetCenter();
    const float noiseX = PerlinNoise::Noise(c.x * 0.22f - 4.7f * time, c.x * 9.005f);
    const float noiseZ = PerlinNoise::Noise(c.z * 0.22f - 4.3f * time, c.z * 9.005f);
    // The noise is shifted and scaled so that -0.69 gives 0 and 0.793 gives 1, which makes the
    // sway 0.7 × bend × wind.w degrees about x at that point, and 0.5 about z. The two samples
    // scroll at different speeds, so the axes do not move in step.
    const float swayX = 0.7f * (noiseX + 0.69f) / 1.483f * bend * wind.w;
    const float swayZ = 0.5f * (noiseZ + 0.69f) / 1.483f * bend * wind.w;
    const Quaternionf q2 = EulerToQuaternion(Vector3f(swayX * kDegreesToRadians, 0.0f, swayZ * kDegreesToRadians));
    Matrix4x4f matrix;
    QuaternionToMatrix(q1 * q2, matrix);
    return matrix;
}

// Queues one renderer per sub-mesh that has a material. The tree must carry the squared distance
// Cull gave it, as the fade is worked out from it.
void TreeRenderer::DrawMeshTree(Camera& camera, const TreeInstance& tree, const Vector3f& forward, float time, int layer)
{
    const TreeDatabase::Prototype& prototype = m_Database->GetPrototypes()[size_t(tree.index)];
    Mesh* mesh = prototype.mesh.Deref();
    if (mesh == nullptr)
        return;
    float fade = 1.0f;
    // A band of no length would divide by zero, so the tree then stays at full fade.
    if (std::fabs(m_CrossFadeLength) >= 1e-6f)
    {
        const float t = std::clamp(((m_BillboardStart + m_CrossFadeLength) - std::sqrt(tree.temporaryDistance)) / m_CrossFadeLength, 0.0f, 1.0f);
        // Eases the fade at both ends. With a band from 50 to 55, a tree at 52 has t = 3 / 5 = 0.6
        // and a fade of 1.08 - 0.432 = 0.648; it is 1 up to 50 and 0 from 55 on.
        fade = 3.0f * t * t - 2.0f * t * t * t;
    }
    const float ws = tree.widthScale;
    const float hs = tree.heightScale;
    const Vector3f position = Placement().WorldPosition(tree);
    const Vector3f& e = prototype.bounds.GetExtent();
    const AABB windBox(position, Vector3f(e.x * ws, e.y * hs, e.z * ws));
    Vector4f wind;
    // Scaling the bend by the fade brings the tree to rest by the end of the band, where the
    // billboard takes over.
    const Matrix4x4f bendMatrix = TreeBend(windBox, prototype.bendFactor * fade, time, wind);
    // The matrix only moves the tree; its size goes to the shader in _Scale, and so the local box
    // below has to be scaled by hand.
    Matrix4x4f matrix;
    matrix.SetTranslate(position);
    // Adding 1 to the light lets full light keep the colour: 255 × 256 / 256 = 255. The division
    // is on integers and drops the fraction.
    auto channel = [](UInt8 color, UInt8 light) { return float((int(color) * (int(light) + 1)) / 256) / 255.0f; };
    const float k[4] = {channel(tree.color.r, tree.lightmapColor.r), channel(tree.color.g, tree.lightmapColor.g),
                        channel(tree.color.b, tree.lightmapColor.b), channel(tree.color.a, tree.lightmapColor.a)};
    const AABB& meshBounds = mesh->GetBounds();
    const Vector3f& mc = meshBounds.GetCenter();
    const Vector3f& me = meshBounds.GetExtent();
    // Scales the box while its bottom stays in place. With a centre and extent of 5 in y and a
    // height scale of 2, the centre becomes 10 and the extent 10, so 0 to 10 turns into 0 to 20.
    const AABB local(Vector3f(mc.x, mc.y + me.y * (hs - 1.0f), mc.z), Vector3f(me.x * ws, me.y * hs, me.z * ws));
    const bool shadows = fade >= 1.0f;
    float pitchWeight = 0.0f;
    float upWeight = 1.0f;
    if (m_ImpostersThisFrame && m_Imposters != nullptr)
        m_Imposters->GetBillboardParams(pitchWeight, upWeight);
    // The smaller count keeps i valid for both the sub-meshes and the materials. The original
    // colours and cutoff values are indexed by it too, so they must be at least as long as the
    // material list.
    const size_t count = std::min(size_t(mesh->GetSubMeshCount()), prototype.materials.size());
    const FastPropertyName kBend("_TerrainEngineBendTree");
    for (size_t i = 0; i < count; ++i)
    {
        m_PropertyBlock.Clear();
        m_PropertyBlock.AddMatrix(kBend, bendMatrix.GetPtr());
        const ColorRGBAf& original = prototype.originalMaterialColors[i];
        AddVector(m_PropertyBlock, "_Color", original.r * k[0], original.g * k[1], original.b * k[2], original.a * k[3]);
        // Turns the stored quotient back into a cutoff: 1.25 gives 0.5 / 1.25 = 0.4. The stored
        // value must not be 0.
        m_PropertyBlock.AddFloat(FastPropertyName("_Cutoff"), 0.5f / prototype.halfOverCutoff[i]);
        AddVector(m_PropertyBlock, "_Scale", ws, hs, ws, 1.0f);
        AddVector(m_PropertyBlock, "_SquashPlaneNormal", forward.x, forward.y, forward.z, prototype.treeWidth * ws * 0.5f * upWeight);
        // Runs from 1 for an unfaded tree down to 0.04 at the end of the band, so the mesh is
        // nearly flat along the view direction but keeps some depth.
        m_PropertyBlock.AddFloat(FastPropertyName("_SquashAmount"), fade + (1.0f - fade) * 0.04f);
        AddVector(m_PropertyBlock, "_Wind", wind.x, wind.y, wind.z, wind.w);
        IntermediateRenderer* renderer = IntermediateRenderer::Create(matrix, mesh, local, prototype.materials[i], layer, shadows, shadows, int(i));
        if (renderer == nullptr)
            continue;
        renderer->SetPropertyBlock(m_PropertyBlock);
        renderer->SetLightmapIndex(m_LightmapIndex != -1 ? 254 : -1);
        AddIntermediateRenderer(renderer, &camera.GetIntermediateRenderers());
    }
}

// Queues trees the camera does not see but whose shadows may fall into its view. It uses
// m_TreeDistanceSqr from an earlier Render and overwrites m_BillboardStartSqr, which the next
// Render sets again; DrawMeshTree reads the unsquared m_BillboardStart and is not affected.
void TreeRenderer::RenderShadowCasters(Light& light, Camera& camera, float distance, int maxCasters, int layer)
{
    if (m_Root == nullptr || m_Database == nullptr)
        return;
    m_BillboardStartSqr = distance * distance;
    const Vector3f cameraPosition = camera.GetPosition();
    Plane cameraPlanes[6];
    ExtractProjectionPlanes(camera.GetWorldToClipMatrix(), cameraPlanes);
    Transform* transform = light.GetGameObject() != nullptr ? light.GetGameObject()->QueryComponent<Transform>() : nullptr;
    // A light of type 1 is described by its direction and other types by their position, and the
    // plane calculation is given the type to tell them apart.
    const Vector3f lightVector = transform == nullptr ? Vector3f(0.0f, 0.0f, 1.0f)
                                 : light.GetType() == 1 ? transform->TransformDirection(Vector3f(0.0f, 0.0f, 1.0f))
                                                        : transform->GetPosition();
    Plane casterPlanes[kMaxCullingPlanes];
    const int casterPlaneCount = CalculateShadowCasterPlanes(cameraPlanes, light.GetType(), lightVector, 0, casterPlanes);
    const TreePlacement placement = Placement();
    std::vector<TreeInstance> casters;
    std::vector<const TreeBinaryTree*> stack{m_Root.get()};
    while (!stack.empty())
    {
        const TreeBinaryTree& node = *stack.back();
        stack.pop_back();
        if (HorizontalDistanceSqr(node.bounds, cameraPosition) > m_BillboardStartSqr)
            continue;
        // Unlike the test above, this one counts height as well, so a camera far above the terrain
        // can rule out nodes that are horizontally close.
        const Vector3f d = Vector3f(std::max(std::fabs(cameraPosition.x - node.bounds.GetCenter().x) - node.bounds.GetExtent().x, 0.0f),
                                    std::max(std::fabs(cameraPosition.y - node.bounds.GetCenter().y) - node.bounds.GetExtent().y, 0.0f),
                                    std::max(std::fabs(cameraPosition.z - node.bounds.GetCenter().z) - node.bounds.GetExtent().z, 0.0f));
        if (Dot(d, d) > m_TreeDistanceSqr)
            continue;
        if (!node.IsLeaf())
        {
            const int far = Dot(node.planeNormal, cameraPosition) + node.planeDistance > 0.0f ? 1 : 0;
            // Popped last to first: the far child is visited first.
            stack.push_back(node.children[1 - far].get());
            stack.push_back(node.children[far].get());
            continue;
        }
        for (TreeInstance tree : node.instances)
        {
            const float d2 = HorizontalDistanceSqr(placement.WorldPosition(tree), cameraPosition);
            const AABB bounds = placement.WorldBounds(tree);
            // Trees inside the camera's planes are skipped because Render already handles them
            // with their own shadow flags; taking them here too would queue them twice.
            if (d2 < m_BillboardStartSqr && TestPlanesAABB(casterPlanes, casterPlaneCount, bounds) && !TestPlanesAABB6(cameraPlanes, bounds))
            {
                tree.temporaryDistance = d2;
                casters.push_back(tree);
            }
        }
    }
    std::stable_sort(casters.begin(), casters.end(), FartherFirst);
    const size_t limit = size_t(std::max(maxCasters, 0));
    // Cuts from the far end: with 120 casters and a cap of 100, the 20 farthest are dropped. There
    // is no billboard to replace them, so they cast nothing.
    if (casters.size() > limit)
        casters.erase(casters.begin(), casters.begin() + std::ptrdiff_t(casters.size() - limit));
    const float time = CurrentTime();
    const FastPropertyName kBend("_TerrainEngineBendTree");
    for (const TreeInstance& tree : casters)
    {
        const TreeDatabase::Prototype& prototype = m_Database->GetPrototypes()[size_t(tree.index)];
        Mesh* mesh = prototype.mesh.Deref();
        if (mesh == nullptr)
            continue;
        const float ws = tree.widthScale;
        const float hs = tree.heightScale;
        const Vector3f position = placement.WorldPosition(tree);
        const Vector3f& e = prototype.bounds.GetExtent();
        Vector4f wind;
        const Matrix4x4f bendMatrix = TreeBend(AABB(position, Vector3f(e.x * ws, e.y * hs, e.z * ws)), prototype.bendFactor, time, wind);
        Matrix4x4f matrix;
        matrix.SetTranslate(position);
        const Vector3f& mc = mesh->GetBounds().GetCenter();
        const Vector3f& me = mesh->GetBounds().GetExtent();
        const AABB local(Vector3f(mc.x, mc.y + me.y * (hs - 1.0f), mc.z), Vector3f(me.x * ws, me.y * hs, me.z * ws));
        const size_t count = std::min(size_t(mesh->GetSubMeshCount()), prototype.materials.size());
        for (size_t i = 0; i < count; ++i)
        {
            m_PropertyBlock.Clear();
            m_PropertyBlock.AddMatrix(kBend, bendMatrix.GetPtr());
            m_PropertyBlock.AddFloat(FastPropertyName("_Cutoff"), 0.525f);
            AddVector(m_PropertyBlock, "_Scale", ws, hs, ws, 1.0f);
            AddVector(m_PropertyBlock, "_SquashPlaneNormal", 0.0f, 0.0f, 0.0f, 0.0f);
            // This is the value DrawMeshTree reaches at a fade of 1, so casters are not flattened;
            // the bend is likewise taken at full strength.
            m_PropertyBlock.AddFloat(FastPropertyName("_SquashAmount"), 1.0f);
            AddVector(m_PropertyBlock, "_Wind", wind.x, wind.y, wind.z, wind.w);
            IntermediateRenderer* renderer = IntermediateRenderer::Create(matrix, mesh, local, prototype.materials[i], layer, true, true, int(i));
            if (renderer == nullptr)
                continue;
            renderer->SetPropertyBlock(m_PropertyBlock);
            renderer->SetLightmapIndex(m_LightmapIndex != -1 ? 254 : -1);
            AddIntermediateRenderer(renderer, &camera.GetIntermediateRenderers());
        }
    }
}
