/*
 * Defines the saved layout of the splat, detail and tree data and implements the tree database.
 * Trees live in three lists: the placed instances, the prototypes as saved, and records built from
 * the prefabs for drawing, where an instance's index picks the prototype. Changes to the instances
 * end in UpdateTreeInstances, which validates them and notifies the terrain's users, while new
 * prototypes rebuild all records. Each record owns hidden copies of its prefab's materials and
 * destroys them with itself.
 */
#include "Runtime/Terrain/TerrainDatabases.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Filters/Renderer/MeshFilter.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Serialize/SerializeMathTypes.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Terrain/TerrainData.h"

#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>

namespace
{
// Atomic, so a recorder can be set while another thread records a step.
std::atomic<TerrainStepRecorder> gStepRecorder{nullptr};
} // namespace

void RecordTerrainStep(TerrainData* terrain, const char* step)
{
    // Loaded once into a local, so a recorder cleared in between can't turn the call into one
    // through null.
    if (TerrainStepRecorder recorder = gStepRecorder.load(); recorder != nullptr && terrain != nullptr)
        recorder(*terrain, step);
}

void SetTerrainStepRecorder(TerrainStepRecorder recorder)
{
    gStepRecorder.store(recorder);
}

// The Transfer bodies are templates defined in this source file, so each type is instantiated here
// for the four transfer kinds; otherwise other files could not link to them.
#define ILVAR_INSTANTIATE_TRANSFERS(TYPE)              \
    template void TYPE::Transfer(StreamWriter&);        \
    template void TYPE::Transfer(StreamReader&);        \
    template void TYPE::Transfer(RemapPPtrTransfer&);   \
    template void TYPE::Transfer(TypeTreeBuilder&);

template<class TransferFunction>
void SplatPrototype::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(texture, "texture");
    transfer.Transfer(normalMap, "normalMap");
    transfer.Transfer(tileSize, "tileSize");
    transfer.Transfer(tileOffset, "tileOffset");
}
ILVAR_INSTANTIATE_TRANSFERS(SplatPrototype)

template<class TransferFunction>
void SplatDatabase::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Splats, "m_Splats");
    transfer.Transfer(m_AlphaTextures, "m_AlphaTextures");
    transfer.Transfer(m_AlphamapResolution, "m_AlphamapResolution");
    transfer.Transfer(m_BaseMapResolution, "m_BaseMapResolution");
}
ILVAR_INSTANTIATE_TRANSFERS(SplatDatabase)

template<class TransferFunction>
void DetailPatch::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(bounds, "bounds");
    transfer.Transfer(layerIndices, "layerIndices");
    // Brings the stream back to an aligned offset after the list. Reader and writer share this
    // code and so pad alike; dropping one Align would shift everything after it.
    transfer.Align();
    transfer.Transfer(numberOfObjects, "numberOfObjects");
    transfer.Align();
}
ILVAR_INSTANTIATE_TRANSFERS(DetailPatch)

template<class TransferFunction>
void DetailPrototype::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(prototype, "prototype");
    transfer.Transfer(prototypeTexture, "prototypeTexture");
    transfer.Transfer(minWidth, "minWidth");
    transfer.Transfer(maxWidth, "maxWidth");
    transfer.Transfer(minHeight, "minHeight");
    transfer.Transfer(maxHeight, "maxHeight");
    transfer.Transfer(noiseSpread, "noiseSpread");
    transfer.Transfer(bendFactor, "bendFactor");
    transfer.Transfer(healthyColor, "healthyColor");
    transfer.Transfer(dryColor, "dryColor");
    transfer.Transfer(lightmapFactor, "lightmapFactor");
    transfer.Transfer(renderMode, "renderMode");
    transfer.Transfer(usePrototypeMesh, "usePrototypeMesh");
}
ILVAR_INSTANTIATE_TRANSFERS(DetailPrototype)

template<class TransferFunction>
void TreeInstance::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(position, "position");
    transfer.Transfer(widthScale, "widthScale");
    transfer.Transfer(heightScale, "heightScale");
    transfer.Transfer(color, "color");
    transfer.Transfer(lightmapColor, "lightmapColor");
    transfer.Transfer(index, "index");
}
ILVAR_INSTANTIATE_TRANSFERS(TreeInstance)

template<class TransferFunction>
void TreePrototype::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(prefab, "prefab");
    transfer.Transfer(bendFactor, "bendFactor");
}
ILVAR_INSTANTIATE_TRANSFERS(TreePrototype)

template<class TransferFunction>
void DetailDatabase::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Patches, "m_Patches");
    transfer.Transfer(m_DetailPrototypes, "m_DetailPrototypes");
    transfer.Transfer(m_PatchCount, "m_PatchCount");
    transfer.Transfer(m_PatchSamples, "m_PatchSamples");
    transfer.Transfer(m_RandomRotations, "m_RandomRotations");
    // Saved without the "m_" its neighbours have. The name is part of the saved format and has to
    // stay.
    transfer.Transfer(m_WavingGrassTint, "WavingGrassTint");
    transfer.Transfer(m_WavingGrassStrength, "m_WavingGrassStrength");
    transfer.Transfer(m_WavingGrassAmount, "m_WavingGrassAmount");
    transfer.Transfer(m_WavingGrassSpeed, "m_WavingGrassSpeed");
    // Trees are saved as part of the detail data, so m_TreeDatabase must be set before any
    // transfer.
    transfer.Transfer(m_TreeDatabase->GetInstances(), "m_TreeInstances");
    transfer.Transfer(m_TreeDatabase->GetTreePrototypes(), "m_TreePrototypes");
    transfer.Transfer(m_PreloadTextureAtlasData, "m_PreloadTextureAtlasData");
}
ILVAR_INSTANTIATE_TRANSFERS(DetailDatabase)

void TreeDatabase::SetTreePrototypes(const std::vector<TreePrototype>& prototypes)
{
    // Instances are checked against the new list before the records are rebuilt, because the
    // rebuild notifies users, who may read both.
    m_TreePrototypes = prototypes;
    ValidateTrees();
    RefreshPrototypes();
}

void TreeDatabase::UpdateTreeInstances()
{
    ValidateTrees();
    if (m_TerrainData != nullptr)
        m_TerrainData->UpdateUsers(TerrainData::kTreesChanged);
}

void TreeDatabase::ValidateTrees()
{
    const int count = int(m_TreePrototypes.size());
    for (TreeInstance& tree : m_Instances)
    {
        for (int axis = 0; axis < 3; ++axis)
            tree.position[axis] = std::clamp(tree.position[axis], 0.0f, 1.0f);
        // With 3 prototypes an index of 5 becomes 2 and -4 becomes 0. With none, an index of 0 or
        // more becomes -1, which RefreshTreeCollidersIn rejects as a missing prototype.
        tree.index = tree.index < 0 ? 0 : std::min(tree.index, count - 1);
    }
}

namespace
{
// The ground's height as a fraction of the vertical scale, the form tree positions use: ground at
// 150 with a scale of 600 gives 0.25. Without a terrain the tree keeps its height, and a zero
// scale gives 0 instead of a division by zero.
float GroundHeight(TerrainData* terrain, const TreeInstance& tree)
{
    if (terrain == nullptr)
        return tree.position.y;
    const Heightmap& heightmap = terrain->GetHeightmap();
    const float scale = heightmap.GetScale().y;
    return scale != 0.0f ? heightmap.GetInterpolatedHeight(tree.position.x, tree.position.z) / scale : 0.0f;
}
} // namespace

void TreeDatabase::AddTree(const TreeInstance& tree)
{
    m_Instances.push_back(tree);
    // Replaces whatever height the caller passed in, as long as there is a terrain.
    m_Instances.back().position.y = GroundHeight(m_TerrainData, m_Instances.back());
    UpdateTreeInstances();
}

// Position and radius are in the normalized units of tree positions, with position.y compared to
// the tree's z. A prototype of -1 matches every tree.
int TreeDatabase::RemoveTrees(const Vector2f& position, float radius, int prototype)
{
    std::vector<TreeInstance> kept;
    kept.reserve(m_Instances.size());
    for (const TreeInstance& tree : m_Instances)
    {
        const float dx = tree.position.x - position.x;
        const float dz = tree.position.z - position.y;
        // Compares squares to avoid a root: for a radius of 0.1, a tree off by 0.03 and 0.04 gives
        // 0.0025 against 0.01 and is removed. A tree exactly on the edge goes too.
        if ((prototype != -1 && tree.index != prototype) || radius * radius < dx * dx + dz * dz)
            kept.push_back(tree);
    }
    const int removed = int(m_Instances.size() - kept.size());
    // Nothing changed, so users aren't notified.
    if (removed == 0)
        return 0;
    m_Instances.swap(kept);
    UpdateTreeInstances();
    return removed;
}

// Puts each tree back on the ground; needed after the heights under the trees have changed.
void TreeDatabase::RecalculateTreePositions()
{
    for (TreeInstance& tree : m_Instances)
        tree.position.y = GroundHeight(m_TerrainData, tree);
    UpdateTreeInstances();
}

void TreeDatabase::RemoveTreePrototype(int)
{
    ErrorStringObject("only implemented in editor", m_TerrainData != nullptr ? m_TerrainData->GetInstanceID() : 0);
}

void TreeDatabase::RefreshPrototypes()
{
    RecordTerrainStep(m_TerrainData, "RefreshTreePrototypes");
    // Destroys the old records and their material copies. The new list has one record per
    // prototype even where Set fails, so instance indices still match.
    m_Prototypes.clear();
    m_Prototypes.resize(m_TreePrototypes.size());
    if (m_TerrainData != nullptr)
        for (size_t i = 0; i < m_TreePrototypes.size(); ++i)
            m_Prototypes[i].Set(m_TreePrototypes[i].prefab, m_TreePrototypes[i].bendFactor, *m_TerrainData);
    // Renderers may still refer to the materials just destroyed, so users are told to let go of
    // them.
    if (m_TerrainData != nullptr)
        m_TerrainData->UpdateUsers(TerrainData::kReleaseAllRenderers);
}

TreeDatabase::Prototype::~Prototype()
{
    DestroyMaterials();
}

// The new record's lists start out empty, so the assignment has nothing to destroy.
TreeDatabase::Prototype::Prototype(Prototype&& other) noexcept
{
    *this = std::move(other);
}

TreeDatabase::Prototype& TreeDatabase::Prototype::operator=(Prototype&& other) noexcept
{
    if (this == &other)
        return *this;
    // Has to come before the swaps. Otherwise this record's copies would pass to the other one,
    // whose clear below drops the references without destroying the materials.
    DestroyMaterials();
    prefab = other.prefab;
    mesh = other.mesh;
    halfOverCutoff.swap(other.halfOverCutoff);
    materials.swap(other.materials);
    originalMaterialColors.swap(other.originalMaterialColors);
    imposterMaterials.swap(other.imposterMaterials);
    treeHeight = other.treeHeight;
    treeVisibleHeight = other.treeVisibleHeight;
    treeWidth = other.treeWidth;
    treeAspectRatio = other.treeAspectRatio;
    bounds = other.bounds;
    bendFactor = other.bendFactor;
    // The copies now belong to this record alone.
    other.halfOverCutoff.clear();
    other.materials.clear();
    other.originalMaterialColors.clear();
    other.imposterMaterials.clear();
    return *this;
}

void TreeDatabase::Prototype::DestroyMaterials()
{
    for (std::vector<PPtr<Material>>* list : {&materials, &imposterMaterials})
    {
        // Copies already destroyed elsewhere no longer resolve and are skipped.
        for (PPtr<Material> material : *list)
            if (Object* object = Object::IDToPointer(material.GetInstanceID()))
                DestroySingleObject(object);
        list->clear();
    }
}

// Checks the prefab, mesh, renderer and every material before making the first copy, so a prefab
// that fails leaves a new record without materials. The prefab reference is stored even then.
void TreeDatabase::Prototype::Set(PPtr<GameObject> prefabReference, float bend, const TerrainData& terrain)
{
    prefab = prefabReference;
    GameObject* gameObject = prefab.Deref();
    if (gameObject == nullptr)
    {
        ErrorStringObject(std::string("A tree couldn't be loaded because the prefab is missing.\nPlease select any instance of the ") +
                              terrain.GetName() + " asset in a scene and make it reference only tree prefabs that exist.",
                          terrain.GetInstanceID());
        return;
    }
    const std::string name = gameObject->GetName();
    MeshFilter* filter = static_cast<MeshFilter*>(gameObject->FindComponentDerivedFrom(ClassID(MeshFilter)));
    Renderer* renderer = static_cast<Renderer*>(gameObject->FindComponentDerivedFrom(ClassID(Renderer)));
    Mesh* prefabMesh = filter != nullptr ? filter->GetSharedMesh().Deref() : nullptr;
    if (prefabMesh == nullptr || renderer == nullptr)
    {
        WarningStringObject("The tree " + name + " couldn't be instanced because the prefab contains no valid mesh renderer",
                            gameObject->GetInstanceID());
        return;
    }
    mesh = filter->GetSharedMesh();

    const int count = renderer->GetMaterialCount();
    std::vector<Material*> sources(size_t(std::max(count, 0)));
    for (int i = 0; i < count; ++i)
    {
        sources[size_t(i)] = renderer->GetMaterial(i).Deref();
        if (sources[size_t(i)] == nullptr)
        {
            WarningStringObject("The tree " + name + " couldn't be instanced because one of the materials is missing", gameObject->GetInstanceID());
            return;
        }
    }
    DestroyMaterials();
    // The four lists are indexed by the renderer's material slot. They must have their full size
    // before SetMaterial runs, since it ignores indices outside them.
    halfOverCutoff.assign(sources.size(), 1.0f);
    materials.assign(sources.size(), PPtr<Material>());
    originalMaterialColors.assign(sources.size(), ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f));
    imposterMaterials.assign(sources.size(), PPtr<Material>());
    for (size_t i = 0; i < sources.size(); ++i)
    {
        // A failure here just warns: the tree stays in use, and its imposter copy keeps the source
        // material's shader.
        if (!SetMaterial(int(i), *sources[i]))
            WarningStringObject("The tree " + name +
                                    " must use the Nature/Soft Occlusion shader. Otherwise billboarding/lighting will not work correctly.",
                                gameObject->GetInstanceID());
    }

    bounds = prefabMesh->GetBounds();
    const Vector3f min = bounds.GetMin();
    const Vector3f max = bounds.GetMax();
    // The extent is half the size, hence the doubling. A mesh from y = -1 to 9 has a height of 10
    // but a visible height of 9, the part above its pivot.
    treeHeight = 2.0f * bounds.GetExtent().y;
    treeVisibleHeight = max.y;
    // Based on the farthest horizontal reach from the pivot, not on the size of the bounds: x from
    // -2 to 3 and z from -1 to 1 gives 1.9 * 3 = 5.7. With a height of 10 the aspect ratio is then
    // 0.57.
    treeWidth = 1.9f * std::max(std::max(std::fabs(min.x), std::fabs(max.x)), std::max(std::fabs(min.z), std::fabs(max.z)));
    treeAspectRatio = treeWidth / treeHeight;
    bendFactor = bend;
}

// Returns false when no billboard shader can be set on the imposter copy. An index out of range
// returns true, so the caller gives no warning for it.
bool TreeDatabase::Prototype::SetMaterial(int index, Material& material)
{
    if (index < 0 || size_t(index) >= materials.size() || size_t(index) >= imposterMaterials.size() ||
        size_t(index) >= originalMaterialColors.size() || size_t(index) >= halfOverCutoff.size())
        return true;
    // Looked up per call: the shader runtime's name table can be rebuilt between uses.
    const FastPropertyName kColor("_Color");
    const FastPropertyName kCutoff("_Cutoff");
    originalMaterialColors[size_t(index)] = material.HasProperty(kColor) ? material.GetColor(kColor) : ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    // A cutoff of 0.25 gives 2 and one of 0.5 gives 1, the same value a material without a cutoff
    // gets.
    halfOverCutoff[size_t(index)] = material.HasProperty(kCutoff) ? 0.5f / material.GetFloat(kCutoff) : 1.0f;

    // Hidden, not saved, destroyed with the record.
    for (PPtr<Material>* slot : {&materials[size_t(index)], &imposterMaterials[size_t(index)]})
    {
        // An earlier copy in this slot would be left without an owner once the reference is
        // replaced, so it is destroyed first.
        if (Object* previous = Object::IDToPointer(slot->GetInstanceID()))
            DestroySingleObject(previous);
        *slot = PPtr<Material>(Material::CreateMaterialFromMaterial(material, kTerrainHideFlags));
    }
    Material* imposter = imposterMaterials[size_t(index)].Deref();
    Shader* shader = imposter != nullptr ? imposter->GetShader() : nullptr;
    Shader* billboard = shader != nullptr ? shader->GetDependency("BillboardShader") : nullptr;
    if (billboard == nullptr)
        return false;
    // Just the imposter copy switches to the billboard shader; the copy in materials keeps the
    // source's shader.
    imposter->SetShader(billboard);
    return true;
}
