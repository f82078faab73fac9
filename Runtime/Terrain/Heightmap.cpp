/*
 * Stores terrain heights as 16-bit samples and keeps two things derived from them in step: a
 * quadtree of patch errors and height bounds, and a physics height field that attached colliders
 * build shapes on. Edits enter through SetHeights, SetSize or SetResolution, which change the
 * samples or scale, refresh the patch data and the physics copy, and finish by telling the terrain
 * data's users. A delayed edit only marks patch errors invalid, and RecomputeInvalidPatches
 * settles them later. Loading ends in AwakeFromLoad, which checks the arrays before anything is
 * built on them. The remaining code reads the samples to answer height, normal and steepness
 * queries and to fill patch meshes.
 */
#include "Runtime/Terrain/Heightmap.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/Terrain/TerrainIndexGenerator.h"
#include "Runtime/Terrain/TerrainRenderer.h"

#include "Runtime/Dynamics/PhysicMaterial.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Serialize/SerializeMathTypes.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace
{
// Marks a patch whose error is still to be computed after a delayed edit. Errors computed from
// finite heights are finite, so the marker cannot be mistaken for a result.
constexpr float kInvalidError = std::numeric_limits<float>::infinity();
constexpr float kRadToDeg = 57.29577951308232f;

Vector3f LerpVector(const Vector3f& a, const Vector3f& b, float t)
{
    return a + (b - a) * t;
}

// Sums the patches of each level, from 4^levels at the finest to one root. For levels = 2 that is
// 16 + 4 + 1 = 21, and the formula gives (64 - 1) / 3 = 21.
int PatchCountForLevels(int levels)
{
    // (4^(levels + 1) - 1) / 3.
    return int(((1LL << (2 * (levels + 1))) - 1) / 3);
}

// floor(log2) of the smallest power of two >= size / 17; -1 for none.
int LevelsForSize(int size)
{
    // The integer division makes each valid size land on its own level: 513 / 17 = 30, the next
    // power of two is 32, so level 5, and 16 * 32 + 1 = 513 again. A size of 100 gives 5, then 8,
    // so level 3 and a grid of 129.
    const int quotient = size / 17;
    if (quotient <= 0)
        return -1;
    int level = 0;
    while ((1LL << level) < quotient)
        ++level;
    return level;
}
} // namespace

// Takes the node out of whichever list it is in. A node without a predecessor is the front, so the
// list head itself must move on. Clearing all three pointers makes a second call do nothing, which
// the destructor and AttachCollider rely on.
void HeightmapColliderLink::Unlink()
{
    if (head == nullptr)
        return;
    if (previous != nullptr)
        previous->next = next;
    else
        *head = next;
    if (next != nullptr)
        next->previous = previous;
    previous = next = nullptr;
    head = nullptr;
}

Heightmap::Heightmap(TerrainData* owner) : m_TerrainData(owner), m_Scale(1.0f, 1.0f, 1.0f) {}

Heightmap::~Heightmap()
{
    // Colliders that did not hear the asset go (their game object is no user) drop their shapes
    // here, so that none outlives the height field.
    while (m_Colliders != nullptr)
    {
        // The link is used again after its release callback, so the callback must leave the node
        // itself alive. Unlinking here as well guarantees that the loop advances when there is no
        // callback or it left the node in the list.
        HeightmapColliderLink* link = m_Colliders;
        if (link->release != nullptr)
            link->release(*link);
        link->Unlink();
    }
    ReleaseHeightField();
}

int Heightmap::GetDefaultMaterialIndex() const
{
    const PhysicMaterial* material = m_DefaultPhysicMaterial.Deref();
    const int index = material != nullptr ? material->GetMaterialIndex() : 0;
    // Only seven bits are left for the material, because KitSample uses the eighth bit of the
    // first material byte as a flag. Index 130 therefore becomes 2, and a negative index becomes
    // 0.
    return index > 0 ? index & 0x7F : 0;
}

// Packs one grid sample into 32 bits. Height 100 with material 3 gives 0x03830064: 0x0064 below,
// 0x83 for the first triangle, 0x03 for the second. The cast through UInt16 keeps a negative
// height from spreading its sign into the material bytes.
UInt32 Heightmap::KitSample(SInt16 height, UInt32 material)
{
    // Height, then the first triangle's material with the tessellation bit, then the second's.
    return UInt32(UInt16(height)) | ((material | 0x80u) << 16) | (material << 24);
}

std::vector<UInt32> Heightmap::BuildKitSamples() const
{
    std::vector<UInt32> samples(m_Heights.size());
    const UInt32 material = UInt32(GetDefaultMaterialIndex());
    for (size_t i = 0; i < m_Heights.size(); ++i)
        samples[i] = KitSample(m_Heights[i], material);
    return samples;
}

// The descriptor only points into the given samples, so that vector must stay alive and unchanged
// until the kit call that takes the descriptor has returned.
KitHeightFieldDesc Heightmap::BuildHeightFieldDesc(const std::vector<UInt32>& samples) const
{
    KitHeightFieldDesc desc;
    // Kit rows are heightmap x, kit columns heightmap y: the layout of m_Heights.
    desc.rows = UInt32(m_Width);
    desc.columns = UInt32(m_Height);
    desc.format = kKitHeightFieldS16Materials;
    // Bytes from one packed sample to the next, the size of the UInt32 that KitSample returns.
    desc.sampleStride = 4;
    desc.samples = samples.data();
    desc.verticalExtent = 0.0f;
    desc.thickness = 0.0f;
    desc.convexEdgeThreshold = 4.0f;
    desc.flags = 0;
    return desc;
}

// Makes the field once; with one already there the call turns into a refresh that keeps the same
// handle. Without a kit or without samples the handle stays null, and a later call can try again.
void Heightmap::CreateHeightField()
{
    if (!m_HeightField.IsNull())
    {
        UpdateHeightField();
        return;
    }
    PhysicsKit* kit = GetPhysicsSDK();
    if (kit == nullptr || m_Heights.empty())
        return;
    const std::vector<UInt32> samples = BuildKitSamples();
    m_HeightField = kit->CreateHeightField(BuildHeightFieldDesc(samples));
}

// Reloads the whole grid into the existing handle, picking up changed dimensions and the current
// default material too. It never creates a field, so a terrain that has none pays nothing here.
void Heightmap::UpdateHeightField()
{
    PhysicsKit* kit = GetPhysicsSDK();
    if (kit == nullptr || m_HeightField.IsNull())
        return;
    const std::vector<UInt32> samples = BuildKitSamples();
    kit->LoadHeightField(m_HeightField, BuildHeightFieldDesc(samples));
}

void Heightmap::ReleaseHeightField()
{
    if (m_HeightField.IsNull())
        return;
    if (PhysicsKit* kit = GetPhysicsSDK())
        kit->ReleaseHeightField(m_HeightField);
    // The handle is cleared even when the kit is already gone, so that later calls see no field.
    m_HeightField = KitHeightField();
}

// The order of these calls is the order of the serialized data, so moving one changes the format.
// The collider list and the physics handle are runtime state and are left out; AwakeFromLoad makes
// the field again.
template<class TransferFunction>
void Heightmap::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Heights, "m_Heights");
    // A grid has an odd number of samples a side, so the 16-bit array holds an odd count (33 * 33
    // = 1089 samples, 2178 bytes) and would leave the floats that follow unaligned.
    transfer.Align();
    transfer.Transfer(m_PrecomputedError, "m_PrecomputedError");
    transfer.Transfer(m_MinMaxPatchHeights, "m_MinMaxPatchHeights");
    transfer.Transfer(m_DefaultPhysicMaterial, "m_DefaultPhysicMaterial");
    transfer.Transfer(m_Width, "m_Width");
    transfer.Transfer(m_Height, "m_Height");
    transfer.Transfer(m_Levels, "m_Levels");
    transfer.Transfer(m_Scale, "m_Scale");
}

// The template body is visible only in this source file, so each transfer type needs its own
// instantiation here; a type without one fails at link time.
template void Heightmap::Transfer(StreamWriter&);
template void Heightmap::Transfer(StreamReader&);
template void Heightmap::Transfer(RemapPPtrTransfer&);
template void Heightmap::Transfer(TypeTreeBuilder&);

// N samples span N - 1 intervals, hence the - 1 on both ground axes. The height needs no such
// factor, because scale.y is already the world height of a full sample.
Vector3f Heightmap::GetSize() const
{
    return Vector3f(m_Scale.x * float(m_Width - 1), m_Scale.y, m_Scale.z * float(m_Height - 1));
}

// isfinite turns away NaN and both infinities before the range is looked at. Zero is allowed for
// the height only, since a zero ground scale would later be divided by in the normals.
bool Heightmap::IsUsableSize(const Vector3f& size)
{
    auto within = [](float value, bool zeroAllowed) {
        return std::isfinite(value) && value <= kMaxWorldSize && (value > 0.0f || (zeroAllowed && value == 0.0f));
    };
    return within(size.x, false) && within(size.y, true) && within(size.z, false);
}

std::string Heightmap::DescribeOwner() const
{
    return "terrain data '" + std::string(m_TerrainData ? m_TerrainData->GetName() : "") + "'";
}

void Heightmap::SetSize(const Vector3f& size)
{
    if (!IsUsableSize(size))
    {
        const std::string message = "Terrain size (" + std::to_string(size.x) + ", " + std::to_string(size.y) + ", " + std::to_string(size.z) +
                                    ") refused for " + DescribeOwner() +
                                    ": x and z must be above 0, y at least 0, all finite and at most 1000000; the size stays.";
        ErrorStringObject(message.c_str(), m_TerrainData ? m_TerrainData->GetInstanceID() : 0);
        return;
    }
    // The size is spread over the intervals between samples: 1000 units over 513 samples give 1000
    // / 512 = 1.953125 a step.
    m_Scale = Vector3f(size.x / float(m_Width - 1), size.y, size.z / float(m_Height - 1));
    // Patch errors are in world units and so depend on the height scale. The normalized bounds
    // need the pass too, because they are stored as 0 while the scale is 0 and must come back when
    // it is raised.
    UpdatePatchErrors(0, 0, m_Width, m_Height, false);
    UpdateHeightField();
    // The shapes are rebuilt after the field is reloaded, so that they are made from its current
    // contents, and users are told only once everything agrees.
    RecreateShapes();
    UpdateUsers(TerrainData::kHeightsChanged);
}

float Heightmap::GetHeight(int x, int y) const
{
    // An empty grid must leave before the clamps, whose upper limit would be -1, below the lower
    // one.
    if (m_Heights.empty())
        return 0.0f;
    x = std::clamp(x, 0, m_Width - 1);
    y = std::clamp(y, 0, m_Height - 1);
    // The sample is a fraction of 32766: a stored 16383 with a height scale of 600 gives 300.
    return float(m_Heights[size_t(x) * size_t(m_Height) + size_t(y)]) * m_Scale.y / float(kMaxSample);
}

// Copies between two transposed layouts: the output runs along x fastest, while m_Heights runs
// along y fastest. Nothing is clamped here, so a block outside the grid would read past the array.
void Heightmap::GetHeights(int xBase, int yBase, int width, int height, float* out) const
{
    for (int j = 0; j < height; ++j)
        for (int i = 0; i < width; ++i)
            out[size_t(j) * size_t(width) + size_t(i)] =
                float(m_Heights[size_t(xBase + i) * size_t(m_Height) + size_t(yBase + j)]) / float(kMaxSample);
}

void Heightmap::SetHeights(int xBase, int yBase, int width, int height, const float* in, bool delayLOD)
{
    // An empty block changes nothing: no kit call, no message.
    if (width <= 0 || height <= 0)
        return;
    // Without a physics field the packed copy of the block is neither allocated nor filled.
    const bool toKit = !m_HeightField.IsNull();
    std::vector<UInt32> block(toKit ? size_t(width) * size_t(height) : 0);
    const UInt32 material = toKit ? UInt32(GetDefaultMaterialIndex()) : 0u;
    for (int i = 0; i < width; ++i)
    {
        for (int j = 0; j < height; ++j)
        {
            const float value = in[size_t(j) * size_t(width) + size_t(i)];
            // A NaN stores 0, as a negative height does.
            const float scaled = std::floor(value * float(kMaxSample) + 0.5f);
            // The upper limit is tested first, so values too large for 16 bits, infinity included,
            // never reach the cast. An input of 0.5 scales to 16383.5 after rounding is added and
            // is stored as 16383.
            const SInt16 sample = scaled >= float(kMaxSample) ? SInt16(kMaxSample) : scaled > 0.0f ? SInt16(scaled) : SInt16(0);
            m_Heights[size_t(xBase + i) * size_t(m_Height) + size_t(yBase + j)] = sample;
            // The packed block is laid out as the grid is, with y running fastest, unlike the
            // input. One x row therefore holds height samples, which is where the row stride of
            // height * 4 bytes in the call below comes from.
            if (toKit)
                block[size_t(i) * size_t(height) + size_t(j)] = KitSample(sample, material);
        }
    }
    if (toKit)
    {
        // The kit replaces the block in the height field that the colliders' shapes read in place:
        // the shapes and the tree capsules (placed by their own normalized positions, not by the
        // ground) stay as they are. Only a refused block rebuilds them from a reloaded field.
        PhysicsKit* kit = GetPhysicsSDK();
        if (kit == nullptr || !kit->ReplaceHeightFieldBlock(m_HeightField, UInt32(xBase), UInt32(yBase), UInt32(width), UInt32(height),
                                                            block.data(), UInt32(height) * 4))
        {
            UpdateHeightField();
            RecreateShapes();
        }
    }
    // Runs after the samples are written, since it reads them back. With delayLOD the touched
    // patches are only marked, and the flag sent to the users says so; RecomputeInvalidPatches
    // must follow before their errors are usable.
    UpdatePatchErrors(xBase, yBase, width, height, delayLOD);
    UpdateUsers(delayLOD ? TerrainData::kHeightsChangedDelayed : TerrainData::kHeightsChanged);
}

int Heightmap::GetPatchCount() const
{
    return PatchCountForLevels(m_Levels);
}

// Patches are stored level by level from the finest, row by row within a level. With m_Levels = 2,
// level 1 starts at 16 and has 2 patches a side, so patch (1, 1) of level 1 is 16 + 1 + 1 * 2 =
// 19. The arguments are not checked against the level's range.
int Heightmap::GetPatchIndex(int px, int py, int level) const
{
    int index = 0;
    for (int k = 0; k < level; ++k)
        index += 1 << (2 * (m_Levels - k));
    return index + px + py * (1 << (m_Levels - level));
}

// Returns infinity for a patch whose error still waits after a delayed edit.
float Heightmap::GetMaximumHeightError(int px, int py, int level) const
{
    return m_PrecomputedError[size_t(GetPatchIndex(px, py, level))];
}

// The box is in the terrain's local space. A patch covers 16 << level sample steps on the ground,
// and the stored height pair is normalized, so it is scaled back to world height here.
AABB Heightmap::GetPatchBounds(int px, int py, int level) const
{
    const int index = GetPatchIndex(px, py, level);
    const float span = float(kPatchSize << level);
    const Vector3f min(float(px) * span * m_Scale.x, m_Scale.y * m_MinMaxPatchHeights[size_t(2 * index)], float(py) * span * m_Scale.z);
    const Vector3f max(float(px + 1) * span * m_Scale.x, m_Scale.y * m_MinMaxPatchHeights[size_t(2 * index + 1)],
                       float(py + 1) * span * m_Scale.z);
    return AABB((min + max) * 0.5f, (max - min) * 0.5f);
}

// A patch has 17 samples a side at every level, and its level sets the stride between them. At
// level 2, px = 1 and i = 3 read grid column (16 + 3) << 2 = 76.
float Heightmap::GetPatchSampleHeight(int px, int py, int level, int i, int j) const
{
    return GetHeight((px * kPatchSize + i) << level, (py * kPatchSize + j) << level);
}

// Finds the largest vertical distance between the true samples and the surface the patch's 17 x 17
// samples describe, interpolated bilinearly in each cell. Level 0 uses every sample, so its error
// is 0 by definition. The result is in world units and has to be computed again when the height
// scale changes.
float Heightmap::ComputeMaximumHeightError(int px, int py, int level) const
{
    if (level == 0)
        return 0.0f;
    float patch[17 * 17];
    for (int i = 0; i <= kPatchSize; ++i)
        for (int j = 0; j <= kPatchSize; ++j)
            patch[i * 17 + j] = GetPatchSampleHeight(px, py, level, i, j);
    const int span = kPatchSize << level;
    const int step = 1 << level;
    const int x0 = px * span;
    const int y0 = py * span;
    // Where each sample of a cell sits across it (0 at the cell's first sample).
    float fractions[1 << kMaxLevels];
    for (int k = 0; k < step; ++k)
        fractions[k] = float(k) / float(step);
    // The patch lies inside the grid: samples are read straight from the array, scaled as GetHeight
    // scales them. The root patch of a large terrain reads every sample, once per edit.
    const float scale = m_Scale.y;
    float lanes[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    for (int i = 0; i <= span; ++i)
    {
        const int cellX = i / step;
        const float u = fractions[i - cellX * step];
        // On the patch's far edge cellX is already 16 and u is 0, so the cell is paired with
        // itself instead of reading beyond the 17 x 17 array.
        const int nextX = std::min(cellX + 1, kPatchSize);
        const SInt16* column = &m_Heights[size_t(x0 + i) * size_t(m_Height) + size_t(y0)];
        for (int cellY = 0; cellY <= kPatchSize; ++cellY)
        {
            const int nextY = std::min(cellY + 1, kPatchSize);
            const float h00 = patch[cellX * 17 + cellY];
            const float h10 = patch[nextX * 17 + cellY];
            const float h01 = patch[cellX * 17 + nextY];
            const float h11 = patch[nextX * 17 + nextY];
            // x is fixed for the whole column, so the interpolation along x is done once per cell.
            // What remains along y is a straight line from a to b.
            const float a = h00 + (h10 - h00) * u;
            const float b = h01 + (h11 - h01) * u;
            const float rise = b - a;
            const SInt16* samples = column + cellY * step;
            // The last cell line holds only the patch's far edge.
            const int count = cellY == kPatchSize ? 1 : step;
            // Four running maxima, four samples at a time (the order of max does not change it).
            int k = 0;
            for (; k + 4 <= count; k += 4)
            {
                for (int lane = 0; lane < 4; ++lane)
                {
                    const float interpolated = a + rise * fractions[k + lane];
                    const float height = float(samples[k + lane]) * scale / float(kMaxSample);
                    lanes[lane] = std::max(lanes[lane], std::fabs(height - interpolated));
                }
            }
            // Takes what the groups of four leave. Steps are powers of two, so this runs only for
            // the two-sample cells of level 1 and for the single samples on the far edge.
            for (; k < count; ++k)
            {
                const float interpolated = a + rise * fractions[k];
                const float height = float(samples[k]) * scale / float(kMaxSample);
                lanes[0] = std::max(lanes[0], std::fabs(height - interpolated));
            }
        }
    }
    return std::max(std::max(lanes[0], lanes[1]), std::max(lanes[2], lanes[3]));
}

// The pair covers the 17 x 17 samples the patch uses at its level, the same ones FillPatchMesh
// turns into vertices.
void Heightmap::UpdatePatchMinMax(int px, int py, int level)
{
    float lowest = std::numeric_limits<float>::infinity();
    float highest = -std::numeric_limits<float>::infinity();
    for (int i = 0; i <= kPatchSize; ++i)
    {
        for (int j = 0; j <= kPatchSize; ++j)
        {
            const float height = GetPatchSampleHeight(px, py, level, i, j);
            lowest = std::min(lowest, height);
            highest = std::max(highest, height);
        }
    }
    const size_t index = size_t(GetPatchIndex(px, py, level));
    // A zero height scale leaves every height 0.
    const float scale = m_Scale.y != 0.0f ? m_Scale.y : 1.0f;
    m_MinMaxPatchHeights[2 * index] = lowest / scale;
    m_MinMaxPatchHeights[2 * index + 1] = highest / scale;
}

// Visits every level, because a sample belongs to one or more patches on each. Neighbouring
// patches share their border samples, so an edit at sample 16 must refresh both level 0 patch 0
// (samples 0 to 16) and patch 1 (16 to 32). The test is slightly generous on both sides: it may
// refresh an untouched patch but does not miss a touched one.
void Heightmap::UpdatePatchErrors(int xBase, int yBase, int width, int height, bool delayLOD)
{
    for (int level = 0; level <= m_Levels; ++level)
    {
        const int perSide = 1 << (m_Levels - level);
        const int span = kPatchSize << level;
        // The touch test reaches one stride beyond the patch's last sample.
        const int reach = (kPatchSize + 1) << level;
        for (int py = 0; py < perSide; ++py)
        {
            const int y0 = py * span;
            if (y0 > yBase + height || yBase > y0 + reach)
                continue;
            for (int px = 0; px < perSide; ++px)
            {
                const int x0 = px * span;
                if (x0 > xBase + width || xBase > x0 + reach)
                    continue;
                // Only the costly error is put off by a delayed edit. The height bounds are
                // brought up to date at once, so GetPatchBounds already fits the edited ground.
                m_PrecomputedError[size_t(GetPatchIndex(px, py, level))] =
                    delayLOD ? kInvalidError : ComputeMaximumHeightError(px, py, level);
                UpdatePatchMinMax(px, py, level);
            }
        }
    }
}

// Scans all patches for the marker that a delayed edit left. The output list is cleared first, so
// it holds the indices handled by this call alone, in ascending order.
void Heightmap::RecomputeInvalidPatches(std::vector<int>& recomputed)
{
    recomputed.clear();
    for (int level = 0; level <= m_Levels; ++level)
    {
        const int perSide = 1 << (m_Levels - level);
        for (int py = 0; py < perSide; ++py)
        {
            for (int px = 0; px < perSide; ++px)
            {
                const int index = GetPatchIndex(px, py, level);
                if (m_PrecomputedError[size_t(index)] != kInvalidError)
                    continue;
                m_PrecomputedError[size_t(index)] = ComputeMaximumHeightError(px, py, level);
                UpdatePatchMinMax(px, py, level);
                recomputed.push_back(index);
            }
        }
    }
}

float Heightmap::ClampGridCoordinate(float value, int size)
{
    // Only NaN differs from itself. It has to be caught before the clamp, which would let it
    // through to an integer conversion with no defined result.
    if (!(value == value))
        return 0.0f;
    return std::clamp(value, -2.0f, float(size));
}

// Each cell is split along the diagonal from h00 to h11, and the height is taken on the triangle's
// plane instead of a bilinear surface. With h00 = 0, h10 = 2, h11 = 10, u = 0.75 and v = 0.25 the
// result is 0.75 * 2 + 0.25 * 8 = 3.5. Where u equals v both formulas agree, so there is no step
// across the diagonal. At x = 1 the next column is past the grid, and GetHeight clamps it.
float Heightmap::GetInterpolatedHeight(float x, float y) const
{
    const float fx = ClampGridCoordinate(x * float(m_Width - 1), m_Width);
    const float fy = ClampGridCoordinate(y * float(m_Height - 1), m_Height);
    const int ix = int(fx);
    const int iy = int(fy);
    const float u = fx - float(ix);
    const float v = fy - float(iy);
    const float h00 = GetHeight(ix, iy);
    const float h10 = GetHeight(ix + 1, iy);
    const float h01 = GetHeight(ix, iy + 1);
    const float h11 = GetHeight(ix + 1, iy + 1);
    if (u > v)
        return h00 + u * (h10 - h00) + v * (h11 - h10);
    return h00 + v * (h01 - h00) + u * (h11 - h01);
}

// Weighs the eight surrounding samples to get the slope along each axis, then divides by the
// sample spacing. At the border GetHeight repeats the edge sample, so the slope there comes from
// this terrain alone.
Vector3f Heightmap::CalculateNormalSobel(int x, int y) const
{
    auto H = [this](int a, int b) { return GetHeight(a, b); };
    const float sx = H(x + 1, y - 1) + 2.0f * H(x + 1, y) + H(x + 1, y + 1) - H(x - 1, y - 1) - 2.0f * H(x - 1, y) - H(x - 1, y + 1);
    const float sz = H(x - 1, y + 1) + 2.0f * H(x, y + 1) + H(x + 1, y + 1) - H(x - 1, y - 1) - 2.0f * H(x, y - 1) - H(x + 1, y - 1);
    // The up component is 5 rather than the kernel's 8: it weighs the slope more, which the
    // renderer's shading and the steepness queries are tuned for. Never zero length.
    const Vector3f n(-sx / m_Scale.x, 5.0f, -sz / m_Scale.z);
    return n / Magnitude(n);
}

Vector3f Heightmap::GetInterpolatedNormal(float x, float y) const
{
    const float fx = ClampGridCoordinate(x * float(m_Width - 1), m_Width);
    const float fy = ClampGridCoordinate(y * float(m_Height - 1), m_Height);
    const int ix = int(fx);
    const int iy = int(fy);
    const float u = fx - float(ix);
    const float v = fy - float(iy);
    const Vector3f a = LerpVector(CalculateNormalSobel(ix, iy), CalculateNormalSobel(ix + 1, iy), u);
    const Vector3f b = LerpVector(CalculateNormalSobel(ix, iy + 1), CalculateNormalSobel(ix + 1, iy + 1), u);
    const Vector3f n = LerpVector(a, b, v);
    const float length = Magnitude(n);
    // A blend of unit vectors that point different ways is shorter than 1, so it is brought back
    // to unit length; the test keeps a zero vector from being divided.
    return length > 0.0f ? n / length : n;
}

float Heightmap::GetSteepness(float x, float y) const
{
    // Rounding can leave the component just above 1, for which acos returns NaN. As the normal
    // uses 5 for its up part, a slope of one unit per unit along x reads as atan(8 / 5), about 58
    // degrees, not 45.
    const float up = std::clamp(GetInterpolatedNormal(x, y).y, -1.0f, 1.0f);
    return std::acos(up) * kRadToDeg;
}

// All blocks are held together before any is given back, so the answer is about their sum and not
// about each alone. Zero sizes are skipped, which lets SetResolution pass 0 for the copies it does
// not need. Nothing stays reserved when it returns true.
bool Heightmap::MemoryAvailable(std::initializer_list<size_t> sizes)
{
    std::vector<void*> blocks;
    blocks.reserve(sizes.size());
    bool available = true;
    for (size_t size : sizes)
    {
        if (size == 0)
            continue;
        void* block = size > kMaxAllocationSize ? nullptr
                                                : MallocAlignedWithLabel(size, 16, kMemTerrain, kAllocateOptionReturnNullIfOutOfMemory, "", __LINE__);
        if (block == nullptr)
        {
            available = false;
            break;
        }
        blocks.push_back(block);
    }
    for (void* block : blocks)
        FreeWithLabel(block, kMemTerrain);
    return available;
}

// Must give the same width that SetResolution would build: sizes that yield level 1 or lower, zero
// and negative ones included, become 33, and the largest result is 32769.
int Heightmap::GetAdjustedSize(int size)
{
    const int level = std::min(LevelsForSize(size), kMaxLevels);
    if (level <= 1)
        return 33;
    return (kPatchSize << level) + 1;
}

void Heightmap::SetResolution(int size)
{
    const int levels = std::max(std::min(LevelsForSize(size), kMaxLevels), 1);
    const int width = (kPatchSize << levels) + 1;
    const size_t patchCount = size_t(PatchCountForLevels(levels));
    const size_t samples = size_t(width) * size_t(width);
    // The arrays, and with a physics height field the kit's sample block and its own copy: asked
    // for through the null-returning option first, since a plain allocation that fails stops the
    // program.
    const bool field = !m_HeightField.IsNull();
    // The old arrays are still held at this point, as they are when the new ones are allocated
    // below, so the check covers the moment when both exist.
    if (!MemoryAvailable({samples * sizeof(SInt16), patchCount * sizeof(float), 2 * patchCount * sizeof(float),
                          field ? samples * sizeof(UInt32) : 0, field ? samples * sizeof(SInt16) : 0}))
    {
        const std::string message = "Not enough memory for a " + std::to_string(width) + " x " + std::to_string(width) + " heightmap in " +
                                    DescribeOwner() + "; it keeps its " + std::to_string(m_Width) + " x " + std::to_string(m_Height) +
                                    " heightmap.";
        ErrorStringObject(message.c_str(), m_TerrainData ? m_TerrainData->GetInstanceID() : 0);
        return;
    }
    std::vector<SInt16> heights(samples, 0);
    std::vector<float> errors(patchCount, 0.0f);
    std::vector<float> bounds(2 * patchCount, 0.0f);
    // Members change only after the three new arrays exist, so a refusal above leaves the old
    // heightmap whole. m_Scale is kept, so the world size follows the sample count: at scale.x =
    // 2, going from 33 to 65 samples takes the x size from 64 to 128.
    m_Levels = levels;
    m_Width = m_Height = width;
    m_Heights.swap(heights);
    m_PrecomputedError.swap(errors);
    m_MinMaxPatchHeights.swap(bounds);
    // The new grid is flat at 0, for which the zero errors and bounds are already correct, so no
    // patch pass is needed before the field and the shapes are refreshed.
    UpdateHeightField();
    RecreateShapes();
    UpdateUsers(TerrainData::kHeightsChanged);
}

bool Heightmap::IsConsistent() const
{
    // The level is checked first because the shift and the patch count below depend on it being in
    // range. For m_Levels = 1 the rest must be 33 samples a side, 1089 heights, 5 errors and 10
    // bounds.
    if (m_Levels < 0 || m_Levels > kMaxLevels)
        return false;
    const long long width = (long long)(kPatchSize) << m_Levels;
    if (m_Width != width + 1 || m_Height != m_Width)
        return false;
    const unsigned long long patches = (unsigned long long)(PatchCountForLevels(m_Levels));
    return m_Heights.size() == (unsigned long long)(m_Width) * (unsigned long long)(m_Height) &&
           m_PrecomputedError.size() == patches && m_MinMaxPatchHeights.size() == 2 * patches;
}

void Heightmap::AwakeFromLoad()
{
    if (!IsConsistent())
    {
        const std::string message = "Terrain data '" + std::string(m_TerrainData ? m_TerrainData->GetName() : "") +
                                    "' has a heightmap that does not match its size; it is reset to a flat 33 x 33 grid.";
        ErrorStringObject(message.c_str(), m_TerrainData ? m_TerrainData->GetInstanceID() : 0);
        // Everything is emptied before the reset, so if SetResolution is refused for lack of
        // memory the result is an empty heightmap, which GetHeight and CreateHeightField accept,
        // and not the mismatched arrays.
        m_Levels = 0;
        m_Width = m_Height = 0;
        m_Heights.clear();
        m_PrecomputedError.clear();
        m_MinMaxPatchHeights.clear();
        SetResolution(33);
    }
    // The field has to exist before the colliders rebuild, since their shapes are made on it.
    CreateHeightField();
    RecreateShapes();
}

// Leaving the old list first lets a collider move here from another heightmap or attach again to
// this one. It also clears the node's previous pointer, which must be null for a node at the
// front.
void Heightmap::AttachCollider(HeightmapColliderLink& link)
{
    link.Unlink();
    link.head = &m_Colliders;
    link.next = m_Colliders;
    if (m_Colliders != nullptr)
        m_Colliders->previous = &link;
    m_Colliders = &link;
}

void Heightmap::RecreateShapes()
{
    // A collider re-links itself at the front while it rebuilds: the successor is taken first so
    // that each is visited once.
    HeightmapColliderLink* link = m_Colliders;
    // The saved successor is followed after the callback returns, so a rebuild may move its own
    // node but must not unlink or destroy the next one.
    while (link != nullptr)
    {
        HeightmapColliderLink* next = link->next;
        if (link->rebuild != nullptr)
            link->rebuild(*link);
        link = next;
    }
}

void Heightmap::RefreshTreeColliders(int xBase, int yBase, int width, int height)
{
    // Unlike RecreateShapes, this reads the next pointer after the callback. A callback that moved
    // its node to the front would send the walk back over colliders already visited, so
    // refreshTrees must leave the list as it is.
    for (HeightmapColliderLink* link = m_Colliders; link != nullptr; link = link->next)
        if (link->refreshTrees != nullptr)
            link->refreshTrees(*link, xBase, yBase, width, height);
}

void Heightmap::UpdateUsers(int flags)
{
    if (m_TerrainData != nullptr)
        m_TerrainData->UpdateUsers(flags);
}

// Follows a sample that lies just past a border into the adjoining terrain, along x first and then
// along y. Where there is no neighbour or it has no terrain data, the coordinate stays outside and
// the final GetHeight clamps it.
float Heightmap::GetHeightRespectingNeighbors(int x, int y, const TerrainRenderer* renderer) const
{
    const Heightmap* heightmap = this;
    if (renderer != nullptr)
    {
        auto dataOf = [](const TerrainRenderer* r) { return r != nullptr ? r->GetTerrainData().Deref() : nullptr; };
        if (TerrainData* left = dataOf(renderer->GetLeft()); x < 0 && left != nullptr)
        {
            // Adjoining terrains share their border samples: column 0 here is the left one's last
            // column. With a left width of 33, x = -1 becomes 31, one step inside that border.
            x += left->GetHeightmap().GetWidth() - 1;
            heightmap = &left->GetHeightmap();
            renderer = renderer->GetLeft();
        }
        else if (TerrainData* right = dataOf(renderer->GetRight()); x >= heightmap->GetWidth() && right != nullptr)
        {
            // The mirror case: the last column here is column 0 of the right terrain, so with a
            // width of 33, x = 33 becomes 1.
            x += 1 - heightmap->GetWidth();
            heightmap = &right->GetHeightmap();
            renderer = renderer->GetRight();
        }
        // The renderer is now the x neighbour's if x crossed a border, so a corner sample is
        // reached through that terrain's own y neighbour.
        if (TerrainData* bottom = dataOf(renderer->GetBottom()); y < 0 && bottom != nullptr)
        {
            y += bottom->GetHeightmap().GetHeight() - 1;
            heightmap = &bottom->GetHeightmap();
        }
        else if (TerrainData* top = dataOf(renderer->GetTop()); y >= heightmap->GetHeight() && top != nullptr)
        {
            y += 1 - heightmap->GetHeight();
            heightmap = &top->GetHeightmap();
        }
    }
    return heightmap->GetHeight(x, y);
}

// Uses the same kernel and up value as CalculateNormalSobel, and the two must be changed together
// or shading and queries will disagree. Reading across the border lets the slope at an edge take
// in the ground on both sides. Neighbour samples are weighed with this terrain's ground scale.
Vector3f Heightmap::CalculateNormalSobelRespectingNeighbors(int x, int y, const TerrainRenderer* renderer) const
{
    auto H = [this, renderer](int a, int b) { return GetHeightRespectingNeighbors(a, b, renderer); };
    const float sx = H(x + 1, y - 1) + 2.0f * H(x + 1, y) + H(x + 1, y + 1) - H(x - 1, y - 1) - 2.0f * H(x - 1, y) - H(x - 1, y + 1);
    const float sz = H(x - 1, y + 1) + 2.0f * H(x, y + 1) + H(x + 1, y + 1) - H(x - 1, y - 1) - 2.0f * H(x, y - 1) - H(x + 1, y - 1);
    const Vector3f n(-sx / m_Scale.x, 5.0f, -sz / m_Scale.z);
    return n / Magnitude(n);
}

// The uv runs from 0 to 1 over the whole terrain, not over the patch, so textures continue across
// patch borders. The guards on the uv scales avoid dividing by zero for a grid one sample wide.
void Heightmap::FillPatchMesh(Mesh& mesh, int px, int py, int level, const TerrainRenderer* renderer) const
{
    const int side = kPatchSize + 1;
    Vector3f positions[side * side];
    Vector3f normals[side * side];
    Vector2f uvs[side * side];
    const float uScale = m_Width > 1 ? 1.0f / float(m_Width - 1) : 0.0f;
    const float vScale = m_Height > 1 ? 1.0f / float(m_Height - 1) : 0.0f;
    for (int i = 0; i < side; ++i)
    {
        const int sx = (px * kPatchSize + i) << level;
        for (int j = 0; j < side; ++j)
        {
            const int sy = (py * kPatchSize + j) << level;
            const int index = i * side + j;
            positions[index] = Vector3f(float(sx) * m_Scale.x, GetHeight(sx, sy), float(sy) * m_Scale.z);
            uvs[index] = Vector2f(float(sx) * uScale, float(sy) * vScale);
            normals[index] = CalculateNormalSobelRespectingNeighbors(sx, sy, renderer);
        }
    }
    const UInt32 channels = (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal) | (1u << kShaderChannelTexCoord0);
    // The vertex count and channels are set before the data is written, and channels the mesh
    // already has are kept.
    mesh.ResizeVertices(UInt32(side * side), mesh.GetAvailableChannels() | channels);
    mesh.SetVertices(positions, UInt32(side * side));
    mesh.SetNormals(normals, UInt32(side * side));
    mesh.SetUv(0, uvs, UInt32(side * side));
    mesh.SetBounds(GetPatchBounds(px, py, level));
    mesh.SetChannelsDirty(channels, false);
}

// The strip is chosen by edge mask alone and is the same for every patch, which works because
// FillPatchMesh numbers the vertices of each patch in the same order.
void Heightmap::SetPatchMeshIndices(Mesh& mesh, int edgeMask) const
{
    UInt32 count = 0;
    int topology = 1;
    const UInt16* indices = TerrainIndexGenerator::GetIndexBuffer(edgeMask, count, &topology);
    // A new mesh may have no sub-mesh yet, and the indices go to sub-mesh 0, so it is made first.
    if (mesh.GetSubMeshCount() == 0)
        mesh.SetSubMeshCount(1);
    mesh.SetSubMeshIndices(indices, count, 0, topology, kSubMeshIndices16Bit | kSubMeshWholeMesh);
}
