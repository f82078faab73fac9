#pragma once
// The height field of a terrain asset: a square grid of 16-bit samples (0 .. 32766, the normalized
// height times 32766) with a world scale, the patch quadtree the level-of-detail renderer reads
// (an error in world units and a normalized height pair per patch), and the physics height field
// its terrain colliders build their shapes on. Sample (x, y) sits at local (x * scale.x, height,
// y * scale.z) and is stored at x * height + y. Main thread only.

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Serialize/SerializeTraits.h"

#include <initializer_list>
#include <string>
#include <vector>

class Mesh;
class PhysicMaterial;
class TerrainData;
class TerrainRenderer;

// A terrain collider's membership in its heightmap's list (the node lives in the collider).
// `rebuild` runs the collider's shape creation; it re-links the node at the front.
struct HeightmapColliderLink
{
    HeightmapColliderLink* previous = nullptr;
    HeightmapColliderLink* next = nullptr;
    void* owner = nullptr;
    void (*rebuild)(HeightmapColliderLink& link) = nullptr;
    // Drops the collider's shape (and unlinks it): the heightmap is going away.
    void (*release)(HeightmapColliderLink& link) = nullptr;
    // Makes the tree capsules standing on a block of samples again.
    void (*refreshTrees)(HeightmapColliderLink& link, int xBase, int yBase, int width, int height) = nullptr;
    // The list head whose front this node may be (null when unlinked).
    HeightmapColliderLink** head = nullptr;

    bool IsLinked() const { return head != nullptr; }
    void Unlink();
};

class Heightmap
{
public:
    DECLARE_SERIALIZED_TYPE(Heightmap)

    // Samples per patch side minus one, and the deepest quadtree the 32-bit sample index allows
    // (16 * 2^11 + 1 = 32769 samples a side).
    static constexpr int kPatchSize = 16;
    static constexpr int kMaxLevels = 11;
    static constexpr int kMaxSample = 32766;

    explicit Heightmap(TerrainData* owner);
    virtual ~Heightmap();
    Heightmap(const Heightmap&) = delete;
    Heightmap& operator=(const Heightmap&) = delete;

    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    int GetLevels() const { return m_Levels; }
    const Vector3f& GetScale() const { return m_Scale; }
    // World size: (scale.x * (width - 1), scale.y, scale.z * (height - 1)).
    Vector3f GetSize() const;
    // A size is usable when every component is finite and at most kMaxWorldSize, x and z above 0
    // and y at least 0 (a height of 0 is a flat terrain). Any other is refused with one error
    // naming the asset, and the heightmap keeps its size.
    static constexpr float kMaxWorldSize = 1.0e6f;
    static bool IsUsableSize(const Vector3f& size);
    void SetSize(const Vector3f& size);

    // World height of a sample; coordinates are clamped to the grid.
    float GetHeight(int x, int y) const;
    // Normalized heights of a block the caller has checked: out[j * width + i] = sample (xBase + i,
    // yBase + j) / 32766.
    void GetHeights(int xBase, int yBase, int width, int height, float* out) const;
    // The inverse layout; values are clamped to 0 .. 1 on write. The caller guarantees the block
    // lies in the grid.
    void SetHeights(int xBase, int yBase, int width, int height, const float* in, bool delayLOD);
    // Recomputes every patch left invalid by delayed edits, finest level first, and lists them.
    void RecomputeInvalidPatches(std::vector<int>& recomputed);

    // x, y normalized over the terrain (0 .. 1).
    float GetInterpolatedHeight(float x, float y) const;
    Vector3f GetInterpolatedNormal(float x, float y) const;
    // Degrees; 0 is flat.
    float GetSteepness(float x, float y) const;
    Vector3f CalculateNormalSobel(int x, int y) const;
    // As GetHeight and CalculateNormalSobel, but a sample past a border is read from the
    // renderer's neighbour terrain there (the x neighbour first, then its y neighbour); without a
    // renderer or a neighbour, the clamped lookup.
    float GetHeightRespectingNeighbors(int x, int y, const TerrainRenderer* renderer) const;
    Vector3f CalculateNormalSobelRespectingNeighbors(int x, int y, const TerrainRenderer* renderer) const;

    // The 17 x 17 vertices of patch (px, py) at level (vertex 17 * i + j, i along x): positions,
    // normals (read across into the renderer's neighbours) and uv; bounds the patch's.
    void FillPatchMesh(Mesh& mesh, int px, int py, int level, const TerrainRenderer* renderer) const;
    // Sub-mesh 0 becomes the shared index strip of the edge mask.
    void SetPatchMeshIndices(Mesh& mesh, int edgeMask) const;

    static int GetAdjustedSize(int size);
    // A flat grid of GetAdjustedSize(size) samples a side. Refused (one error naming the asset, the
    // old heightmap kept) when the memory manager cannot give the arrays it needs, the physics
    // height field's copies included.
    void SetResolution(int size);

    int GetPatchCount() const;
    int GetPatchIndex(int px, int py, int level) const;
    float GetMaximumHeightError(int px, int py, int level) const;
    AABB GetPatchBounds(int px, int py, int level) const;

    const std::vector<SInt16>& GetHeightSamples() const { return m_Heights; }
    const std::vector<float>& GetPrecomputedErrors() const { return m_PrecomputedError; }
    const std::vector<float>& GetMinMaxPatchHeights() const { return m_MinMaxPatchHeights; }
    PPtr<PhysicMaterial> GetDefaultPhysicMaterial() const { return m_DefaultPhysicMaterial; }
    void SetDefaultPhysicMaterial(PPtr<PhysicMaterial> material) { m_DefaultPhysicMaterial = material; }

    // Checks what a file gave (grid shape, array sizes); a heightmap that does not hold together is
    // replaced by the flat 33 x 33 grid, with an error naming the asset. Then builds or refreshes
    // the physics height field and rebuilds the attached colliders' shapes.
    void AwakeFromLoad();

    // Physics height field: made on first request (null when the kit refuses or is missing),
    // refreshed by every later change.
    KitHeightField GetHeightField() const { return m_HeightField; }
    void CreateHeightField();
    void UpdateHeightField();
    // The low seven bits of the default physic material's index (0 without one).
    int GetDefaultMaterialIndex() const;

    // The collider list: new links go to the front; RecreateShapes visits each once.
    void AttachCollider(HeightmapColliderLink& link);
    void RecreateShapes();
    // The attached colliders' tree capsules on a block, after the trees there followed the ground.
    void RefreshTreeColliders(int xBase, int yBase, int width, int height);

private:
    bool IsConsistent() const;
    float GetPatchSampleHeight(int px, int py, int level, int i, int j) const;
    float ComputeMaximumHeightError(int px, int py, int level) const;
    void UpdatePatchMinMax(int px, int py, int level);
    void UpdatePatchErrors(int xBase, int yBase, int width, int height, bool delayLOD);
    // Grid coordinate of a normalized position, clamped to [-2, size] (NaN as 0) so the integer
    // conversion is always defined.
    static float ClampGridCoordinate(float value, int size);
    void UpdateUsers(int flags);
    // Kit samples of the whole grid, sample (x, y) at x * height + y.
    std::vector<UInt32> BuildKitSamples() const;
    KitHeightFieldDesc BuildHeightFieldDesc(const std::vector<UInt32>& samples) const;
    // material: GetDefaultMaterialIndex(), taken once per batch of samples.
    static UInt32 KitSample(SInt16 height, UInt32 material);
    // Asks the memory manager, with its null-returning option, for blocks of these sizes at once
    // and gives them back: false when any is refused.
    static bool MemoryAvailable(std::initializer_list<size_t> sizes);
    std::string DescribeOwner() const;
    void ReleaseHeightField();

    TerrainData* m_TerrainData;
    std::vector<SInt16> m_Heights;
    std::vector<float> m_PrecomputedError;
    std::vector<float> m_MinMaxPatchHeights;
    HeightmapColliderLink* m_Colliders = nullptr;
    int m_Width = 0;
    int m_Height = 0;
    int m_Levels = 0;
    Vector3f m_Scale;
    PPtr<PhysicMaterial> m_DefaultPhysicMaterial;
    KitHeightField m_HeightField;
};
