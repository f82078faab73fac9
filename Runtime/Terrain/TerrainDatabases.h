#pragma once
// The serialized parts of a terrain asset besides its heightmap: the splat database (textures,
// alphamaps, base map size), the detail database (patches, prototypes, waving grass) and the tree
// database (prototypes and instances, whose arrays are written inside the detail block). What the
// splat and detail databases build from these (materials, base map, meshes, atlas) runs through the
// completion recorder below until their renderers exist. Main thread unless noted.

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Serialize/SerializeTraits.h"

#include <vector>

class GameObject;
class Material;
class Mesh;
class TerrainData;
class Texture2D;

// Receives the name of each completion step the splat and detail databases take ("SplatCompleteLoad",
// "RefreshDetailPrototypes", "UploadBasemap", "RecalculateBasemapIfDirty", "RecalculateBasemap",
// "PrepareDetailAtlas") and of the tree database's record rebuild ("RefreshTreePrototypes"), with the
// asset. Null: nothing recorded. The base map and atlas steps may run
// on the loading thread.
using TerrainStepRecorder = void (*)(TerrainData& terrain, const char* step);
void SetTerrainStepRecorder(TerrainStepRecorder recorder);

struct SplatPrototype
{
    DECLARE_SERIALIZED_TYPE(SplatPrototype)
    PPtr<Texture2D> texture;
    PPtr<Texture2D> normalMap;
    Vector2f tileSize{15.0f, 15.0f};
    Vector2f tileOffset{0.0f, 0.0f};
};

class SplatDatabase
{
public:
    DECLARE_SERIALIZED_TYPE(SplatDatabase)
    explicit SplatDatabase(TerrainData* owner) : m_TerrainData(owner) {}

    void CompleteLoad(int awakeMode);
    // Pixels only when upload is false (the loading thread).
    void RecalculateBasemap(bool upload);
    void RecalculateBasemapIfDirty();
    void UploadBasemap();

    std::vector<SplatPrototype>& GetSplatPrototypes() { return m_Splats; }
    std::vector<PPtr<Texture2D>>& GetAlphaTextures() { return m_AlphaTextures; }
    int GetAlphamapResolution() const { return m_AlphamapResolution; }
    void SetAlphamapResolutionField(int resolution) { m_AlphamapResolution = resolution; }
    int GetBaseMapResolution() const { return m_BaseMapResolution; }
    void SetBaseMapResolutionField(int resolution) { m_BaseMapResolution = resolution; }

private:
    TerrainData* m_TerrainData;
    std::vector<SplatPrototype> m_Splats;
    std::vector<PPtr<Texture2D>> m_AlphaTextures;
    int m_AlphamapResolution = 512;
    int m_BaseMapResolution = 512;
    bool m_BasemapDirty = true;
};

struct DetailPatch
{
    DECLARE_SERIALIZED_TYPE(DetailPatch)
    AABB bounds;
    std::vector<UInt8> layerIndices;
    std::vector<UInt8> numberOfObjects;
};

struct DetailPrototype
{
    DECLARE_SERIALIZED_TYPE(DetailPrototype)
    PPtr<GameObject> prototype;
    PPtr<Texture2D> prototypeTexture;
    float minWidth = 1.0f;
    float maxWidth = 2.0f;
    float minHeight = 1.0f;
    float maxHeight = 2.0f;
    float noiseSpread = 10.0f;
    float bendFactor = 1.0f;
    ColorRGBAf healthyColor{0.26f, 0.976f, 0.165f, 1.0f};
    ColorRGBAf dryColor{0.804f, 0.737f, 0.102f, 1.0f};
    float lightmapFactor = 1.0f;
    int renderMode = 2;
    int usePrototypeMesh = 0;
};

// 36 bytes at run time: the layout scripts copy in bulk.
struct TreeInstance
{
    DECLARE_SERIALIZED_TYPE(TreeInstance)
    Vector3f position;
    float widthScale = 1.0f;
    float heightScale = 1.0f;
    ColorRGBA32 color{255, 255, 255, 255};
    ColorRGBA32 lightmapColor{255, 255, 255, 255};
    int index = 0;
    // Run time only: squared distance to the camera, for sorting.
    float temporaryDistance = 0.0f;
};
static_assert(sizeof(TreeInstance) == 36, "TreeInstance is copied in bulk as 36 bytes");

struct TreePrototype
{
    DECLARE_SERIALIZED_TYPE(TreePrototype)
    PPtr<GameObject> prefab;
    float bendFactor = 1.0f;
};

class TreeDatabase
{
public:
    // What the tree renderer and tree colliders take from one prototype's prefab: its mesh, copies
    // of its renderer's materials (hide flags 13, owned and destroyed with the record) for mesh trees
    // and for billboards, and its proportions. The copies are held by reference: one destroyed
    // elsewhere first (everything unloaded at once) is skipped, not destroyed twice. A default record (no valid prefab) has no mesh, no
    // materials, sizes 1, zero bounds and bend factor 0.
    class Prototype
    {
    public:
        Prototype() = default;
        ~Prototype();
        Prototype(Prototype&& other) noexcept;
        Prototype& operator=(Prototype&& other) noexcept;
        Prototype(const Prototype&) = delete;
        Prototype& operator=(const Prototype&) = delete;

        // Fills the record from the prefab. A missing prefab logs an error naming the asset; a
        // prefab without a mesh filter, mesh and renderer, or with a missing material, logs a warning
        // naming the prefab and leaves the record partly filled; a material whose shader has no
        // billboard shader warns and the rest go on.
        void Set(PPtr<GameObject> prefab, float bendFactor, const TerrainData& terrain);
        // Copies the material into slot index (an index outside the arrays: true, nothing done).
        // False when the copy's shader has no "BillboardShader" dependency: the imposter copy then
        // keeps the material's own shader.
        bool SetMaterial(int index, Material& material);

        PPtr<GameObject> prefab;
        PPtr<Mesh> mesh;
        std::vector<float> halfOverCutoff;
        std::vector<PPtr<Material>> materials;
        std::vector<ColorRGBAf> originalMaterialColors;
        std::vector<PPtr<Material>> imposterMaterials;
        float treeHeight = 1.0f;
        float treeVisibleHeight = 1.0f;
        float treeWidth = 1.0f;
        float treeAspectRatio = 1.0f;
        AABB bounds{Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f)};
        float bendFactor = 0.0f;

    private:
        void DestroyMaterials();
    };

    explicit TreeDatabase(TerrainData* owner) : m_TerrainData(owner) {}

    std::vector<TreePrototype>& GetTreePrototypes() { return m_TreePrototypes; }
    std::vector<TreeInstance>& GetInstances() { return m_Instances; }
    // One record per prototype, as of the last RefreshPrototypes.
    const std::vector<Prototype>& GetPrototypes() const { return m_Prototypes; }
    bool HasTreeInstances() const { return !m_Instances.empty(); }
    // Rebuilds the prototype records, then tells the users (8).
    void RefreshPrototypes();
    // Replaces the prototypes, revalidates the instances and rebuilds the records.
    void SetTreePrototypes(const std::vector<TreePrototype>& prototypes);
    // After the instance array was replaced: validates and tells the users (2).
    void UpdateTreeInstances();
    // Appends the tree on the terrain's surface (its y is ignored), validates, tells the users (2).
    void AddTree(const TreeInstance& tree);
    // Removes the trees of the prototype (-1: any) within radius of the normalized (x, z)
    // position, a tree exactly on the radius included; the number removed. Nothing removed:
    // nothing changes and nobody is told.
    int RemoveTrees(const Vector2f& position, float radius, int prototype);
    // Puts every tree on the surface, validates, tells the users (2).
    void RecalculateTreePositions();
    // Refused: prototypes are only removed in the editor.
    void RemoveTreePrototype(int index);
    // Positions clamped to 0 .. 1; indices to the prototype range (-1 for non-negative ones
    // without prototypes, 0 for negative ones).
    void ValidateTrees();

private:
    TerrainData* m_TerrainData;
    std::vector<TreePrototype> m_TreePrototypes;
    std::vector<TreeInstance> m_Instances;
    std::vector<Prototype> m_Prototypes;
};

class DetailDatabase
{
public:
    DECLARE_SERIALIZED_TYPE(DetailDatabase)
    DetailDatabase(TerrainData* owner, TreeDatabase* trees) : m_TerrainData(owner), m_TreeDatabase(trees) {}

    void SetDetailPrototypesDirty() { m_PrototypesDirty = true; }
    bool IsPrototypesDirty() const { return m_PrototypesDirty; }
    void RefreshPrototypes();
    // Loading thread: builds the detail texture atlas from the preloaded textures.
    void SetupPreloadTextureAtlasData();

    std::vector<DetailPatch>& GetPatches() { return m_Patches; }
    std::vector<DetailPrototype>& GetDetailPrototypes() { return m_DetailPrototypes; }
    int GetPatchCount() const { return m_PatchCount; }
    int GetPatchSamples() const { return m_PatchSamples; }
    std::vector<Vector3f>& GetRandomRotations() { return m_RandomRotations; }
    std::vector<PPtr<Texture2D>>& GetPreloadTextureAtlasData() { return m_PreloadTextureAtlasData; }

private:
    TerrainData* m_TerrainData;
    TreeDatabase* m_TreeDatabase;
    std::vector<DetailPatch> m_Patches;
    std::vector<DetailPrototype> m_DetailPrototypes;
    int m_PatchCount = 0;
    int m_PatchSamples = 16;
    std::vector<Vector3f> m_RandomRotations;
    ColorRGBAf m_WavingGrassTint{0.7f, 0.6f, 0.5f, 0.0f};
    float m_WavingGrassStrength = 0.5f;
    float m_WavingGrassAmount = 0.5f;
    float m_WavingGrassSpeed = 0.5f;
    std::vector<PPtr<Texture2D>> m_PreloadTextureAtlasData;
    bool m_PrototypesDirty = true;
};
