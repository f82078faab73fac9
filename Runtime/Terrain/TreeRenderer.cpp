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
constexpr float kDegreesToRadians = 3.14159265358979f / 180.0f;

// Horizontal squared distance from the point to the box (0 inside its x and z range).
float HorizontalDistanceSqr(const AABB& box, const Vector3f& point)
{
    const Vector3f d = point - box.GetCenter();
    const float x = std::max(std::fabs(d.x) - box.GetExtent().x, 0.0f);
    const float z = std::max(std::fabs(d.z) - box.GetExtent().z, 0.0f);
    return x * x + z * z;
}
float HorizontalDistanceSqr(const Vector3f& a, const Vector3f& b)
{
    return (a.x - b.x) * (a.x - b.x) + (a.z - b.z) * (a.z - b.z);
}
bool FartherFirst(const TreeInstance& a, const TreeInstance& b)
{
    return a.temporaryDistance > b.temporaryDistance;
}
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
    ScriptMapper* mapper = GetScriptMapperPtr();
    Shader* shader = mapper != nullptr ? mapper->FindShader("Hidden/TerrainEngine/BillboardTree") : nullptr;
    if (shader == nullptr)
        LogString("Unable to find Hidden/TerrainEngine/BillboardTree shader");
    else
        m_BillboardMaterial = Material::CreateMaterial(*shader, kTreeHideFlags);
    if (database.HasTreeInstances() && !database.GetTreePrototypes().empty())
        m_Root = TreeBinaryTree::Build(database.GetInstances(), Placement());
}

TreeRenderer::~TreeRenderer()
{
    m_Root.reset();
    if (m_BillboardMaterial != nullptr)
        DestroySingleObject(m_BillboardMaterial);
}

TreePlacement TreeRenderer::Placement() const
{
    TreePlacement placement;
    placement.terrainPosition = m_TerrainPosition;
    placement.terrainSize = m_TerrainSize;
    placement.prototypes = m_Database != nullptr ? &m_Database->GetPrototypes() : nullptr;
    return placement;
}

void TreeRenderer::ReloadTrees()
{
    if (m_Database == nullptr)
        return;
    m_Root = m_Database->HasTreeInstances() ? TreeBinaryTree::Build(m_Database->GetInstances(), Placement()) : nullptr;
}

void TreeRenderer::InjectTree(const TreeInstance& tree)
{
    if (m_Database == nullptr)
        return;
    if (m_Root == nullptr || !m_Root->Insert(tree, Placement()))
        ReloadTrees();
}

void TreeRenderer::Cull(TreeBinaryTree& node, const Vector3f& cameraPosition, const Plane* planes)
{
    if (HorizontalDistanceSqr(node.bounds, cameraPosition) > m_TreeDistanceSqr || !TestPlanesAABB6(planes, node.bounds))
        return;
    if (!node.IsLeaf())
    {
        const int far = Dot(node.planeNormal, cameraPosition) + node.planeDistance > 0.0f ? 1 : 0;
        Cull(*node.children[far], cameraPosition, planes);
        Cull(*node.children[1 - far], cameraPosition, planes);
        return;
    }
    const TreePlacement placement = Placement();
    for (TreeInstance tree : node.instances)
    {
        if (!TestPlanesAABB6(planes, placement.WorldBounds(tree)))
            continue;
        const float d2 = HorizontalDistanceSqr(placement.WorldPosition(tree), cameraPosition);
        tree.temporaryDistance = d2;
        if (d2 < m_CrossFadeEndSqr)
            m_MeshTrees.push_back(tree);
        else if (d2 < m_TreeDistanceSqr)
            m_Billboards.push_back(tree);
    }
}

void TreeRenderer::Render(Camera& camera, Light* const* lights, int lightCount, float billboardDistance, float treeDistance, float crossFadeLength,
                          int maxMeshTrees, int layer)
{
    if (m_Root == nullptr || m_Database == nullptr)
        return;
    // Where the device could draw imposters, meshes fade out across the band in front of the
    // billboard range; elsewhere the billboard range collapses into the mesh range.
    if (gGraphicsCaps.hasRenderToTexture && gGraphicsCaps.hasVertexPrograms)
    {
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
        m_TreeDistanceSqr = m_BillboardStartSqr = m_CrossFadeEndSqr = billboardDistance * billboardDistance;
        m_BillboardStart = billboardDistance;
        m_CrossFadeLength = 0.0f;
    }

    const Vector3f cameraPosition = camera.GetPosition();
    const Vector3f forward = -camera.GetCameraToWorldMatrix().GetAxisZ();
    Plane planes[6];
    ExtractProjectionPlanes(camera.GetWorldToClipMatrix(), planes);
    m_MeshTrees.clear();
    m_Billboards.clear();
    Cull(*m_Root, cameraPosition, planes);
    std::stable_sort(m_MeshTrees.begin(), m_MeshTrees.end(), FartherFirst);
    const size_t limit = size_t(std::max(maxMeshTrees, 0));
    if (m_MeshTrees.size() > limit)
    {
        const size_t excess = m_MeshTrees.size() - limit;
        m_Billboards.insert(m_Billboards.end(), m_MeshTrees.begin(), m_MeshTrees.begin() + std::ptrdiff_t(excess));
        m_MeshTrees.erase(m_MeshTrees.begin(), m_MeshTrees.begin() + std::ptrdiff_t(excess));
    }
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
            if (i >= lightCount)
            {
                globals->SetVectorValues(FastPropertyName(kDirections[i]), 0.0f, 0.0f, 0.0f, 0.0f);
                continue;
            }
            if (light == nullptr)
                continue;
            Transform* transform = light->GetGameObject() != nullptr ? light->GetGameObject()->QueryComponent<Transform>() : nullptr;
            const Vector3f toLight = transform != nullptr ? -transform->TransformDirection(Vector3f(0.0f, 0.0f, 1.0f)) : Vector3f(0.0f, 0.0f, -1.0f);
            globals->SetVectorValues(FastPropertyName(kDirections[i]), toLight.x, toLight.y, toLight.z, 0.0f);
            const ColorRGBAf& c = light->GetColor();
            const float intensity = light->GetIntensity();
            globals->SetVectorValues(FastPropertyName(kColors[i]), c.r * intensity, c.g * intensity, c.b * intensity, c.a * intensity);
        }
    }

    const float time = CurrentTime();
    for (const TreeInstance& tree : m_MeshTrees)
        DrawMeshTree(camera, tree, forward, time, layer);
}

Matrix4x4f TreeRenderer::TreeBend(const AABB& box, float bend, float time, Vector4f& wind)
{
    wind = WindManager::GetInstance().ComputeWindForce(box);
    const float m = std::sqrt(wind.x * wind.x + wind.z * wind.z);
    const Vector3f axis = m > 1e-5f ? Vector3f(wind.z / m, 0.0f, -wind.x / m) : Vector3f(0.0f, 0.0f, 1.0f);
    const float half = bend * 7.0f * kDegreesToRadians * m * 0.5f;
    const Quaternionf q1(axis.x * std::sin(half), axis.y * std::sin(half), axis.z * std::sin(half), std::cos(half));
    const Vector3f& c = box.GetCenter();
    const float noiseX = PerlinNoise::Noise(c.x * 0.22f - 4.7f * time, c.x * 9.005f);
    const float noiseZ = PerlinNoise::Noise(c.z * 0.22f - 4.3f * time, c.z * 9.005f);
    const float swayX = 0.7f * (noiseX + 0.69f) / 1.483f * bend * wind.w;
    const float swayZ = 0.5f * (noiseZ + 0.69f) / 1.483f * bend * wind.w;
    const Quaternionf q2 = EulerToQuaternion(Vector3f(swayX * kDegreesToRadians, 0.0f, swayZ * kDegreesToRadians));
    Matrix4x4f matrix;
    QuaternionToMatrix(q1 * q2, matrix);
    return matrix;
}

void TreeRenderer::DrawMeshTree(Camera& camera, const TreeInstance& tree, const Vector3f& forward, float time, int layer)
{
    const TreeDatabase::Prototype& prototype = m_Database->GetPrototypes()[size_t(tree.index)];
    Mesh* mesh = prototype.mesh.Deref();
    if (mesh == nullptr)
        return;
    float fade = 1.0f;
    if (std::fabs(m_CrossFadeLength) >= 1e-6f)
    {
        const float t = std::clamp(((m_BillboardStart + m_CrossFadeLength) - std::sqrt(tree.temporaryDistance)) / m_CrossFadeLength, 0.0f, 1.0f);
        fade = 3.0f * t * t - 2.0f * t * t * t;
    }
    const float ws = tree.widthScale;
    const float hs = tree.heightScale;
    const Vector3f position = Placement().WorldPosition(tree);
    const Vector3f& e = prototype.bounds.GetExtent();
    const AABB windBox(position, Vector3f(e.x * ws, e.y * hs, e.z * ws));
    Vector4f wind;
    const Matrix4x4f bendMatrix = TreeBend(windBox, prototype.bendFactor * fade, time, wind);
    Matrix4x4f matrix;
    matrix.SetTranslate(position);
    auto channel = [](UInt8 color, UInt8 light) { return float((int(color) * (int(light) + 1)) / 256) / 255.0f; };
    const float k[4] = {channel(tree.color.r, tree.lightmapColor.r), channel(tree.color.g, tree.lightmapColor.g),
                        channel(tree.color.b, tree.lightmapColor.b), channel(tree.color.a, tree.lightmapColor.a)};
    const AABB& meshBounds = mesh->GetBounds();
    const Vector3f& mc = meshBounds.GetCenter();
    const Vector3f& me = meshBounds.GetExtent();
    const AABB local(Vector3f(mc.x, mc.y + me.y * (hs - 1.0f), mc.z), Vector3f(me.x * ws, me.y * hs, me.z * ws));
    const bool shadows = fade >= 1.0f;
    const size_t count = std::min(size_t(mesh->GetSubMeshCount()), prototype.materials.size());
    static const FastPropertyName kBend("_TerrainEngineBendTree");
    for (size_t i = 0; i < count; ++i)
    {
        m_PropertyBlock.Clear();
        m_PropertyBlock.AddMatrix(kBend, bendMatrix.GetPtr());
        const ColorRGBAf& original = prototype.originalMaterialColors[i];
        AddVector(m_PropertyBlock, "_Color", original.r * k[0], original.g * k[1], original.b * k[2], original.a * k[3]);
        m_PropertyBlock.AddFloat(FastPropertyName("_Cutoff"), 0.5f / prototype.halfOverCutoff[i]);
        AddVector(m_PropertyBlock, "_Scale", ws, hs, ws, 1.0f);
        AddVector(m_PropertyBlock, "_SquashPlaneNormal", forward.x, forward.y, forward.z, prototype.treeWidth * ws * 0.5f);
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

void TreeRenderer::RenderShadowCasters(Light& light, Camera& camera, float distance, int maxCasters, int layer)
{
    if (m_Root == nullptr || m_Database == nullptr)
        return;
    m_BillboardStartSqr = distance * distance;
    const Vector3f cameraPosition = camera.GetPosition();
    Plane cameraPlanes[6];
    ExtractProjectionPlanes(camera.GetWorldToClipMatrix(), cameraPlanes);
    Transform* transform = light.GetGameObject() != nullptr ? light.GetGameObject()->QueryComponent<Transform>() : nullptr;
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
            if (d2 < m_BillboardStartSqr && TestPlanesAABB(casterPlanes, casterPlaneCount, bounds) && !TestPlanesAABB6(cameraPlanes, bounds))
            {
                tree.temporaryDistance = d2;
                casters.push_back(tree);
            }
        }
    }
    std::stable_sort(casters.begin(), casters.end(), FartherFirst);
    const size_t limit = size_t(std::max(maxCasters, 0));
    if (casters.size() > limit)
        casters.erase(casters.begin(), casters.begin() + std::ptrdiff_t(casters.size() - limit));
    const float time = CurrentTime();
    static const FastPropertyName kBend("_TerrainEngineBendTree");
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
