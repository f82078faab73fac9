#pragma once
// The serialized parts of a terrain asset besides its heightmap: the splat database (textures,
// alphamaps, base map size), the detail database (patches, prototypes, waving grass) and the tree
// database (prototypes and instances, whose arrays are written inside the detail block). What the
// splat and detail databases build from these (materials, base map, meshes, atlas) runs through the
// completion recorder below until their renderers exist. Main thread unless noted.

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rand.h"
#include "Runtime/Math/Rect.h"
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
void RecordTerrainStep(TerrainData* terrain, const char* step);

struct SplatPrototype
{
    DECLARE_SERIALIZED_TYPE(SplatPrototype)
    PPtr<Texture2D> texture;
    PPtr<Texture2D> normalMap;
    Vector2f tileSize{15.0f, 15.0f};
    Vector2f tileOffset{0.0f, 0.0f};
};

// Splat textures and the alphamaps weighting them (four layers per ARGB32 alpha texture, "SplatAlpha
// %u"), and the base map: one RGBA32 texture pre-blending every splat for the far terrain, owned
// here and destroyed with the database. Main thread, except RecalculateBasemap without upload (the
// loading thread), which touches only the base map's pixels.
class SplatDatabase
{
public:
    DECLARE_SERIALIZED_TYPE(SplatDatabase)
    explicit SplatDatabase(TerrainData* owner) : m_TerrainData(owner) {}
    ~SplatDatabase();
    SplatDatabase(const SplatDatabase&) = delete;
    SplatDatabase& operator=(const SplatDatabase&) = delete;

    // Allocates the alpha textures that are missing or do not resolve (layer 0 full in the first),
    // then marks the base map dirty; nothing for a read on the loading thread (bit 2).
    void CompleteLoad(int awakeMode);
    // Pixels only when upload is false (the loading thread).
    void RecalculateBasemap(bool upload);
    // True when it recalculated.
    bool RecalculateBasemapIfDirty();
    void UploadBasemap();

    // Weights of the block of alphamap pixels (x .. x + width, y .. y + height), which the caller
    // keeps inside the alphamap: out[(j * width + i) * layers + layer].
    void GetAlphamaps(int x, int y, int width, int height, float* out);
    // The inverse; marks the base map dirty without recalculating it.
    void SetAlphamaps(int x, int y, int width, int height, const float* in);
    // Clamped to 16 .. 2048; every weight goes back to layer 0.
    void SetAlphamapResolution(int resolution);
    void SetBaseMapResolution(int resolution);
    // Adds or destroys alpha textures to ceil(count / 4); the channels of removed layers in the last
    // texture are zeroed so they weigh nothing.
    void SetSplatPrototypes(const std::vector<SplatPrototype>& splats);

    Texture2D* GetAlphaTexture(int index);
    // Null before the first recalculation, or once destroyed with everything else.
    Texture2D* GetBasemap() const;
    void SetBasemapDirty(bool dirty) { m_BasemapDirty = dirty; }
    bool IsBasemapDirty() const { return m_BasemapDirty; }
    int GetDepth() const { return int(m_Splats.size()); }
    int GetAlphaTextureCount() const { return int(m_AlphaTextures.size()); }

    std::vector<SplatPrototype>& GetSplatPrototypes() { return m_Splats; }
    const std::vector<SplatPrototype>& GetSplatPrototypes() const { return m_Splats; }
    std::vector<PPtr<Texture2D>>& GetAlphaTextures() { return m_AlphaTextures; }
    int GetAlphamapResolution() const { return m_AlphamapResolution; }
    void SetAlphamapResolutionField(int resolution) { m_AlphamapResolution = resolution; }
    int GetBaseMapResolution() const { return m_BaseMapResolution; }
    void SetBaseMapResolutionField(int resolution) { m_BaseMapResolution = resolution; }

private:
    Texture2D* AllocateAlphamap(const ColorRGBAf& color);
    void InitAlphamapWithColor(Texture2D& texture, const ColorRGBAf& color);
    // layers bytes per alphamap pixel (row-major, alphamap resolution square).
    void GetAlphamapBytes(std::vector<UInt8>& bytes, bool mainThread);
    Texture2D* ResolveTexture(PPtr<Texture2D> texture, bool mainThread) const;
    SInt32 ContextID() const;

    TerrainData* m_TerrainData;
    std::vector<SplatPrototype> m_Splats;
    std::vector<PPtr<Texture2D>> m_AlphaTextures;
    Texture2D* m_BaseMap = nullptr;
    // 0 until the base map is registered (its first upload).
    SInt32 m_BaseMapID = 0;
    int m_AlphamapResolution = 512;
    int m_BaseMapResolution = 512;
    bool m_BasemapDirty = true;
};

struct DetailPatch
{
    DECLARE_SERIALIZED_TYPE(DetailPatch)
    AABB bounds;
    std::vector<UInt8> layerIndices;
    // patchSamples² counts per local layer, row (terrain z) then column (terrain x).
    std::vector<UInt8> numberOfObjects;
    // Run time: a cell changed since the last reset.
    bool dirty = false;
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

    // Run time: one instance's geometry, from RefreshPrototypes; uvs already in the atlas. Empty
    // when the prototype failed validation.
    std::vector<Vector3f> vertices;
    std::vector<Vector3f> normals;
    std::vector<Vector2f> uvs;
    std::vector<ColorRGBA32> colors;
    std::vector<UInt16> triangles;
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

// Grass and detail meshes: instance counts per detail cell and prototype in a grid of patches, the
// prototypes' geometry and their textures packed in one atlas, and the per-patch meshes built from
// them with every instance placed deterministically (the generator is seeded per cell). Main
// thread, except BuildPreloadAtlas (the loading thread).
class DetailDatabase
{
public:
    DECLARE_SERIALIZED_TYPE(DetailDatabase)
    enum
    {
        kBillboard = 0,
        kVertexLitMesh = 1,
        kWavingMesh = 2,
    };
    static constexpr int kMaxPatchCount = 10000;
    static constexpr int kMaxPatchVertices = 50000;

    DetailDatabase(TerrainData* owner, TreeDatabase* trees);
    ~DetailDatabase();
    DetailDatabase(const DetailDatabase&) = delete;
    DetailDatabase& operator=(const DetailDatabase&) = delete;

    // An empty grid of resolution / perPatch patches a side (0 .. 10000; 0 for perPatch <= 0) of
    // perPatch cells (8 .. 1000). Users are not told.
    void SetDetailResolution(int resolution, int resolutionPerPatch);
    int GetDetailResolution() const { return m_PatchCount * m_PatchSamples; }
    int GetDetailResolutionPerPatch() const { return m_PatchSamples; }

    // Cells of a rectangle; arrays are width x height, row-major (element (gx - xBase) + (gy -
    // yBase) * width). The prototypes listed in the rectangle's patches, ascending, written to out
    // when given; their count.
    int GetSupportedLayers(int xBase, int yBase, int width, int height, int* out);
    // Counts of one prototype into out, which the caller zeroed.
    void GetLayer(int xBase, int yBase, int width, int height, int layer, int* out);
    // Writes counts (clamped to 0 .. 255), then tells the users (16) and clears the dirty flags.
    void SetLayer(int xBase, int yBase, int width, int height, int layer, const int* values);
    bool IsPatchEmpty(int x, int y) const;
    bool IsPatchDirty(int x, int y) const;
    void ResetDirtyDetails();

    std::vector<DetailPrototype>& GetDetailPrototypes() { return m_DetailPrototypes; }
    // Replaces the prototypes, refreshes them, then tells the users (8).
    void SetDetailPrototypes(const std::vector<DetailPrototype>& prototypes);
    // Refused in the player.
    void RemoveDetailPrototype(int index);
    void SetPrototypesDirty() { m_PrototypesDirty = true; }
    void SetDetailPrototypesDirty() { m_PrototypesDirty = true; }
    bool IsPrototypesDirty() const { return m_PrototypesDirty; }
    void RefreshPrototypes();
    void RefreshPrototypesIfDirty();
    // Loading thread: packs the preloaded textures when all of them resolve.
    void BuildPreloadAtlas();
    void SetupPreloadTextureAtlasData() { BuildPreloadAtlas(); }
    // After a read: patch grids and blocks that do not hold together are repaired (logged).
    void ValidateLoadedData();

    Texture2D* GetAtlas() const;
    const ColorRGBAf& GetWavingGrassTint() const { return m_WavingGrassTint; }
    void SetWavingGrassTint(const ColorRGBAf& tint) { m_WavingGrassTint = tint; }
    float GetWavingGrassStrength() const { return m_WavingGrassStrength; }
    void SetWavingGrassStrength(float value) { m_WavingGrassStrength = value; }
    float GetWavingGrassAmount() const { return m_WavingGrassAmount; }
    void SetWavingGrassAmount(float value) { m_WavingGrassAmount = value; }
    float GetWavingGrassSpeed() const { return m_WavingGrassSpeed; }
    void SetWavingGrassSpeed(float value) { m_WavingGrassSpeed = value; }

    // A new mesh (hide flags 13, the caller owns it) with every instance of the patch's layers of
    // that render mode, or null when there are none. Density is clamped to 0 .. 1 by the caller.
    Mesh* BuildPatchMesh(int x, int y, const Vector3f& terrainSize, int renderMode, float density);

    std::vector<DetailPatch>& GetPatches() { return m_Patches; }
    int GetPatchCount() const { return m_PatchCount; }
    int GetPatchSamples() const { return m_PatchSamples; }
    std::vector<Vector3f>& GetRandomRotations() { return m_RandomRotations; }
    std::vector<PPtr<Texture2D>>& GetPreloadTextureAtlasData() { return m_PreloadTextureAtlasData; }

private:
    template<class Visit>
    void ForEachPatchInRect(int xBase, int yBase, int width, int height, Visit visit);
    void SetupPrototype(DetailPrototype& prototype, Texture2D*& texture);
    SInt32 ContextID() const;

private:
    TerrainData* m_TerrainData;
    TreeDatabase* m_TreeDatabase;
    std::vector<DetailPatch> m_Patches;
    std::vector<DetailPrototype> m_DetailPrototypes;
    int m_PatchCount = 0;
    int m_PatchSamples = 8;
    std::vector<Vector3f> m_RandomRotations;
    ColorRGBAf m_WavingGrassTint{0.7f, 0.6f, 0.5f, 0.0f};
    float m_WavingGrassStrength = 0.5f;
    float m_WavingGrassAmount = 0.5f;
    float m_WavingGrassSpeed = 0.5f;
    std::vector<PPtr<Texture2D>> m_PreloadTextureAtlasData;
    bool m_PrototypesDirty = true;
    Texture2D* m_Atlas = nullptr;
    // 0 while the atlas is unregistered (packed on the loading thread).
    SInt32 m_AtlasID = 0;
    std::vector<Rectf> m_PreloadAtlasRects;
    Rand m_Rand{0};
};
