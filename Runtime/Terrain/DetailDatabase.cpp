/*
 * Stores how many grass or mesh details stand in each cell of a terrain and turns one patch of
 * cells at a time into a renderable mesh. Each patch keeps a list of layer numbers and, in the
 * same order, one square block of byte counts per layer, so the two arrays must grow and shrink
 * together. Prototypes are first expanded into vertices, UVs and colours, their textures are
 * packed into one shared atlas and their UVs are moved into it; the patch mesh builder then copies
 * that geometry per instance. The atlas may be packed early on the loading thread, in which case
 * it has no instance ID until the main thread refreshes the prototypes.
 */
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/PersistentManagerBackend.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Filters/Renderer/MeshFilter.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Graphics/TexturePacking.h"
#include "Runtime/Math/PerlinNoise.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainDatabases.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace
{
const int kClampWrap = 1;
// Upper size limit given to PackTextures by both the preload path and the main-thread path.
const int kMaxAtlasSize = 2048;

// The 8 x 8 ordered-dither matrix, [column mod 8][row mod 8].
const int kDither[8][8] = {
    {1, 49, 13, 61, 4, 52, 16, 64}, {33, 17, 45, 29, 36, 20, 48, 32}, {9, 57, 5, 53, 12, 60, 8, 56},
    {41, 25, 37, 21, 44, 28, 40, 24}, {3, 51, 15, 63, 2, 50, 14, 62}, {35, 19, 47, 31, 34, 18, 46, 30},
    {11, 59, 7, 55, 10, 58, 6, 54}, {43, 27, 39, 23, 42, 26, 38, 22},
};

// The matrix holds 1 to 64, so the result runs from 0.5/64 (about 0.008) to 63.5/64 (about 0.992).
// Added before truncating to int, it rounds a fractional count up in a matching share of cells:
// 2.5 becomes 2 in half of an 8 x 8 block and 3 in the other half. A whole number stays as it is
// because the bias is below 1.
float DitherBias(int cx, int cy)
{
    return (float(kDither[cx & 7][cy & 7]) - 0.5f) * 0.015625f;
}

UInt8 ToByte(float value)
{
    return UInt8(std::clamp(value, 0.0f, 1.0f) * 255.0f + 0.5f);
}

// Multiplies two colours per channel without a division. Adding 1 to the instance value makes 255
// neutral: 160 * 256 >> 8 is 160 again, while 160 * 128 >> 8 is 80 for an instance value of 127. A
// prototype value of 255 returns the instance value exactly.
ColorRGBA32 Modulate(const ColorRGBA32& prototype, const ColorRGBA32& instance)
{
    ColorRGBA32 out;
    out.r = UInt8((UInt32(prototype.r) * (UInt32(instance.r) + 1)) >> 8);
    out.g = UInt8((UInt32(prototype.g) * (UInt32(instance.g) + 1)) >> 8);
    out.b = UInt8((UInt32(prototype.b) * (UInt32(instance.b) + 1)) >> 8);
    out.a = UInt8((UInt32(prototype.a) * (UInt32(instance.a) + 1)) >> 8);
    return out;
}

ColorRGBA32 Bytes(UInt8 r, UInt8 g, UInt8 b, UInt8 a)
{
    ColorRGBA32 color;
    color.r = r;
    color.g = g;
    color.b = b;
    color.a = a;
    return color;
}

// A registered texture may already be gone with everything else (a whole unload).
void DestroyTexture(Texture2D*& texture, SInt32& instanceID)
{
    // Takes both arguments by reference and clears them, so a second call does nothing.
    if (texture == nullptr)
        return;
    // An ID of 0 marks an atlas made on the loading thread and not yet registered; it cannot be
    // found by ID and has to be deleted directly. For a registered one the pointer is compared
    // with the registry before use, because it may dangle.
    if (instanceID == 0)
        Object::DeleteUnregisteredObject(texture);
    else if (Object::IDToPointer(instanceID) == texture)
        DestroySingleObject(texture);
    texture = nullptr;
    instanceID = 0;
}
} // namespace

DetailDatabase::DetailDatabase(TerrainData* owner, TreeDatabase* trees) : m_TerrainData(owner), m_TreeDatabase(trees)
{
}

Texture2D* DetailDatabase::GetAtlas() const
{
    // Returns null while a preloaded atlas is still unregistered, and also when the registered
    // object has been destroyed elsewhere. Callers therefore get an atlas only after
    // RefreshPrototypes has run.
    return m_AtlasID != 0 && Object::IDToPointer(m_AtlasID) == m_Atlas ? m_Atlas : nullptr;
}

DetailDatabase::~DetailDatabase()
{
    DestroyTexture(m_Atlas, m_AtlasID);
}

SInt32 DetailDatabase::ContextID() const
{
    // Gives log messages the terrain data as their context object, or 0 when there is no owner.
    return m_TerrainData != nullptr ? m_TerrainData->GetInstanceID() : 0;
}

// Discards all painted details and starts with an empty square grid. The division drops the
// remainder: 1024 cells with 16 per patch give 64 patches per side, 1000 give 62.
void DetailDatabase::SetDetailResolution(int resolution, int resolutionPerPatch)
{
    // A per-patch resolution of 0 or less gives no patches rather than a division by zero.
    m_PatchCount = resolutionPerPatch > 0 ? std::clamp(resolution / resolutionPerPatch, 0, kMaxPatchCount) : 0;
    m_PatchSamples = std::clamp(resolutionPerPatch, 8, 1000);
    // Clearing before the resize makes every patch a fresh one; resizing alone would keep old
    // counts whose block size no longer fits.
    m_Patches.clear();
    // The clamp still allows grids far beyond what one allocation may hold (10000² patches are
    // gigabytes): those are refused rather than ending the player.
    const size_t patches = size_t(m_PatchCount) * size_t(m_PatchCount);
    if (patches > kMaxAllocationSize / sizeof(DetailPatch))
    {
        ErrorStringObject(Format("Detail resolution %d with %d per patch needs %d x %d patches, more than can be allocated; the terrain gets no details.",
                                 resolution, resolutionPerPatch, m_PatchCount, m_PatchCount),
                          ContextID());
        // The count goes back to 0 together with the empty vector, so that the bounds tests on
        // patch coordinates reject everything.
        m_PatchCount = 0;
        return;
    }
    m_Patches.resize(patches);
}

// Brings deserialised data back to the invariants the other methods index by, from the outside in:
// grid range, then number of patches, then the counts inside each patch. The later checks depend
// on values the earlier ones have accepted.
void DetailDatabase::ValidateLoadedData()
{
    const std::string name = m_TerrainData != nullptr ? m_TerrainData->GetName() : std::string();
    if (m_PatchCount < 0 || m_PatchCount > kMaxPatchCount || m_PatchSamples < 8 || m_PatchSamples > 1000)
    {
        ErrorStringObject(Format("Terrain data '%s' has an invalid detail patch grid (%d patches of %d cells); its details are dropped.",
                                 name.c_str(), m_PatchCount, m_PatchSamples),
                          ContextID());
        m_PatchCount = 0;
        m_Patches.clear();
        return;
    }
    const long long expected = (long long)(m_PatchCount) * m_PatchCount;
    if ((long long)(m_Patches.size()) != expected)
    {
        ErrorStringObject(Format("Terrain data '%s' holds %lld detail patches instead of %lld; its details are dropped.", name.c_str(),
                                 (long long)(m_Patches.size()), expected),
                          ContextID());
        // Cleared first so that no loaded patch survives the resize; the grid size is kept and
        // each patch starts empty, so the check per patch below is not needed.
        m_Patches.clear();
        m_Patches.resize(size_t(expected));
        return;
    }
    const long long block = (long long)(m_PatchSamples) * m_PatchSamples;
    for (DetailPatch& patch : m_Patches)
    {
        // Each layer of a patch owns one block of samples squared: 16 cells per side and 3 layers
        // need 768 counts. A mismatch would let a block pointer run past the end, so only the
        // affected patch is emptied.
        if ((long long)(patch.numberOfObjects.size()) == block * (long long)(patch.layerIndices.size()))
            continue;
        ErrorStringObject(Format("Terrain data '%s' has a detail patch whose counts do not match its layers; the patch is emptied.", name.c_str()),
                          ContextID());
        patch.layerIndices.clear();
        patch.numberOfObjects.clear();
    }
}

// Splits a rectangle of cells into its parts per patch and passes the visitor the patch position
// and local ranges whose upper ends are exclusive. With 16 cells per patch, xBase 10 and width 10,
// patch 0 gets 10 to 16 and patch 1 gets 0 to 4. Callers check that there is at least one patch,
// because the clamps need an upper limit of 0 or more.
template<class Visit>
void DetailDatabase::ForEachPatchInRect(int xBase, int yBase, int width, int height, Visit visit)
{
    const int s = m_PatchSamples;
    const int p = m_PatchCount;
    // A rectangle starting past the far edge touches nothing (clamping would map it onto the last
    // cell and index the caller's array before its start).
    if (xBase >= p * s || yBase >= p * s || width <= 0 || height <= 0)
        return;
    const int px0 = std::clamp(xBase / s, 0, p - 1);
    // This end is inclusive and may name one patch too many: cells 0 to 15 with 16 per patch give
    // patch 1 as the last. Its local range is then empty and the test in the loop skips it.
    const int px1 = std::clamp((xBase + width) / s, 0, p - 1);
    const int py0 = std::clamp(yBase / s, 0, p - 1);
    const int py1 = std::clamp((yBase + height) / s, 0, p - 1);
    for (int py = py0; py <= py1; ++py)
    {
        // A rectangle that starts before this patch gives a negative value, clamped to the patch's
        // first cell; the exclusive end below may reach s, one past the last cell.
        const int ly0 = std::clamp(yBase - py * s, 0, s - 1);
        const int ly1 = std::clamp(yBase + height - py * s, 0, s);
        if (ly0 >= ly1)
            continue;
        for (int px = px0; px <= px1; ++px)
        {
            const int lx0 = std::clamp(xBase - px * s, 0, s - 1);
            const int lx1 = std::clamp(xBase + width - px * s, 0, s);
            if (lx0 >= lx1)
                continue;
            visit(px, py, lx0, lx1, ly0, ly1);
        }
    }
}

// Collects the layers of every patch the rectangle touches and writes them in ascending order
// without duplicates. The test is per patch, so a layer can be listed although its counts inside
// the rectangle are all 0. A null out returns just the number, which lets a caller size its array
// first.
int DetailDatabase::GetSupportedLayers(int xBase, int yBase, int width, int height, int* out)
{
    if (m_PatchCount < 1)
    {
        ErrorStringObject("Terrain has zero detail resolution", ContextID());
        return 0;
    }
    // Layer numbers are stored as bytes, so 256 flags cover every possible value.
    bool present[256] = {};
    ForEachPatchInRect(xBase, yBase, width, height, [&](int px, int py, int, int, int, int) {
        for (UInt8 layer : m_Patches[size_t(px + py * m_PatchCount)].layerIndices)
            present[layer] = true;
    });
    int count = 0;
    for (int layer = 0; layer < 256; ++layer)
    {
        if (!present[layer])
            continue;
        if (out != nullptr)
            out[count] = layer;
        ++count;
    }
    return count;
}

// Copies the counts of one layer into a row-major array of width * height. Only cells in patches
// that hold the layer are written; the rest of out, and all of it on an error, stays as the caller
// left it, so the caller has to zero it beforehand.
void DetailDatabase::GetLayer(int xBase, int yBase, int width, int height, int layer, int* out)
{
    if (m_PatchCount < 1)
    {
        ErrorStringObject("Terrain has zero detail resolution", ContextID());
        return;
    }
    const int s = m_PatchSamples;
    ForEachPatchInRect(xBase, yBase, width, height, [&](int px, int py, int lx0, int lx1, int ly0, int ly1) {
        const DetailPatch& patch = m_Patches[size_t(px + py * m_PatchCount)];
        for (size_t local = 0; local < patch.layerIndices.size(); ++local)
        {
            if (patch.layerIndices[local] != layer)
                continue;
            const UInt8* block = &patch.numberOfObjects[local * size_t(s) * size_t(s)];
            for (int ly = ly0; ly < ly1; ++ly)
                for (int lx = lx0; lx < lx1; ++lx)
                    out[(px * s + lx - xBase) + (py * s + ly - yBase) * width] = block[ly * s + lx];
        }
    });
}

// Writes the counts of one layer from a row-major array of width * height, adding the layer to
// patches that lack it and removing it from patches where nothing is left.
void DetailDatabase::SetLayer(int xBase, int yBase, int width, int height, int layer, const int* values)
{
    if (layer < 0 || size_t(layer) >= m_DetailPrototypes.size())
    {
        ErrorStringObject("Detail index out of bounds in DetailDatabase.SetLayers", ContextID());
        return;
    }
    if (m_PatchCount < 1)
    {
        ErrorStringObject("Terrain has zero detail resolution", ContextID());
        return;
    }
    const int s = m_PatchSamples;
    const size_t blockSize = size_t(s) * size_t(s);
    ForEachPatchInRect(xBase, yBase, width, height, [&](int px, int py, int lx0, int lx1, int ly0, int ly1) {
        DetailPatch& patch = m_Patches[size_t(px + py * m_PatchCount)];
        size_t local = 0;
        while (local < patch.layerIndices.size() && patch.layerIndices[local] != layer)
            ++local;
        if (local == patch.layerIndices.size())
        {
            // The number and its zeroed block are appended together, even if the values turn out
            // to be all 0; the test after the copy then takes them out again.
            patch.layerIndices.push_back(UInt8(layer));
            patch.numberOfObjects.resize(patch.numberOfObjects.size() + blockSize, 0);
        }
        // Taken after the resize above, which may move the array.
        UInt8* block = &patch.numberOfObjects[local * blockSize];
        for (int ly = ly0; ly < ly1; ++ly)
        {
            for (int lx = lx0; lx < lx1; ++lx)
            {
                // Counts are bytes, so 300 is stored as 255 and -1 as 0.
                const UInt8 value = UInt8(std::clamp(values[(px * s + lx - xBase) + (py * s + ly - yBase) * width], 0, 255));
                // Only a real change marks the patch, so writing back identical values leaves it
                // clean.
                if (block[ly * s + lx] != value)
                {
                    block[ly * s + lx] = value;
                    patch.dirty = true;
                }
            }
        }
        // Looks at the whole block, not just the written cells, as the rest of the patch may still
        // hold details. Removing empty layers keeps IsPatchEmpty true to the content; both arrays
        // lose the entry at the same position.
        if (std::all_of(block, block + blockSize, [](UInt8 v) { return v == 0; }))
        {
            patch.layerIndices.erase(patch.layerIndices.begin() + std::ptrdiff_t(local));
            patch.numberOfObjects.erase(patch.numberOfObjects.begin() + std::ptrdiff_t(local * blockSize),
                                        patch.numberOfObjects.begin() + std::ptrdiff_t((local + 1) * blockSize));
        }
    });
    // The dirty flags are cleared after this call and not before, so that code reached through it
    // can still ask IsPatchDirty which patches changed.
    if (m_TerrainData != nullptr)
        m_TerrainData->UpdateUsers(TerrainData::kDetailsChanged);
    ResetDirtyDetails();
}

bool DetailDatabase::IsPatchEmpty(int x, int y) const
{
    // Positions outside the grid count as empty here and as not dirty in IsPatchDirty, so callers
    // may ask about neighbours beyond the edge.
    if (x < 0 || y < 0 || x >= m_PatchCount || y >= m_PatchCount)
        return true;
    return m_Patches[size_t(x + y * m_PatchCount)].layerIndices.empty();
}

bool DetailDatabase::IsPatchDirty(int x, int y) const
{
    if (x < 0 || y < 0 || x >= m_PatchCount || y >= m_PatchCount)
        return false;
    return m_Patches[size_t(x + y * m_PatchCount)].dirty;
}

void DetailDatabase::ResetDirtyDetails()
{
    for (DetailPatch& patch : m_Patches)
        patch.dirty = false;
}

void DetailDatabase::SetDetailPrototypes(const std::vector<DetailPrototype>& prototypes)
{
    // The refresh follows at once because the copied list still needs its geometry and atlas UVs.
    // Users are told last: patch meshes already built contain copies of the old UVs and colours.
    m_DetailPrototypes = prototypes;
    RefreshPrototypes();
    if (m_TerrainData != nullptr)
        m_TerrainData->UpdateUsers(TerrainData::kReleaseAllRenderers);
}

void DetailDatabase::RemoveDetailPrototype(int)
{
    // Logs an error and leaves the prototype list unchanged.
    ErrorStringObject("only implemented in editor", ContextID());
}

void DetailDatabase::RefreshPrototypesIfDirty()
{
    if (m_PrototypesDirty)
        RefreshPrototypes();
}

// Expands one prototype into plain arrays, from a mesh object or as a grass quad, and hands back
// the texture to pack. On failure the arrays stay empty and texture stays null; BuildPatchMesh
// skips a prototype without vertices.
void DetailDatabase::SetupPrototype(DetailPrototype& prototype, Texture2D*& texture)
{
    // Everything is rebuilt from the source on each call. RefreshPrototypes moves the UVs into the
    // atlas in place, so keeping the old ones would map them twice.
    prototype.vertices.clear();
    prototype.normals.clear();
    prototype.uvs.clear();
    prototype.colors.clear();
    prototype.triangles.clear();
    texture = nullptr;

    GameObject* gameObject = prototype.prototype.Deref();
    // The validation texts are composed for diagnostics but not shown.
    std::string failure;
    if (prototype.usePrototypeMesh != 0 && gameObject != nullptr)
    {
        const std::string name = gameObject->GetName();
        Renderer* renderer = static_cast<Renderer*>(gameObject->FindComponentDerivedFrom(ClassID(Renderer)));
        MeshFilter* filter = static_cast<MeshFilter*>(gameObject->FindComponentDerivedFrom(ClassID(MeshFilter)));
        Material* material = renderer != nullptr && renderer->GetMaterialCount() == 1 ? renderer->GetMaterial(0).Deref() : nullptr;
        Mesh* mesh = filter != nullptr ? filter->GetSharedMesh().Deref() : nullptr;
        // The order matters: each test relies on the pointers checked before it, and the mesh is
        // touched only once it is known to exist.
        if (renderer == nullptr)
            failure = "Missing renderer " + name;
        else if (renderer->GetMaterialCount() != 1)
            failure = name + " must have exactly one material.";
        else if (material == nullptr)
            failure = "Missing material " + name;
        else if (filter == nullptr)
            failure = "Missing mesh filter " + name;
        else if (mesh == nullptr)
            failure = "Missing mesh " + name;
        else if (mesh->GetVertexCount() == 0)
            failure = "No vertices available " + name;
        else if (!mesh->GetVertexData().HasChannel(kShaderChannelTexCoord0))
            failure = "No uvs available " + name;
        if (!failure.empty())
            return;
        const size_t count = mesh->GetVertexCount();
        std::vector<UInt32> triangles;
        for (UInt32 sub = 0; sub < mesh->GetSubMeshCount(); ++sub)
            mesh->AppendSubMeshTriangles(sub, triangles);
        if (triangles.empty())
            return; // "No triangles available "
        // The data is read into local arrays and swapped in at the end, so an early return does
        // not leave a half-filled prototype.
        std::vector<Vector3f> vertices(count), normals(count);
        std::vector<Vector2f> uvs(count);
        std::vector<ColorRGBA32> colors(count);
        if (!mesh->GetVertices(vertices.data()) || !mesh->GetUv(0, uvs.data()))
            return;
        // Without normals the vertices point straight up; without colours they are white, which
        // passes the instance tint through Modulate unchanged.
        if (!mesh->GetNormals(normals.data()))
            std::fill(normals.begin(), normals.end(), Vector3f(0.0f, 1.0f, 0.0f));
        if (!mesh->GetColors32(colors.data()))
            std::fill(colors.begin(), colors.end(), Bytes(255, 255, 255, 255));
        prototype.vertices.swap(vertices);
        prototype.normals.swap(normals);
        prototype.uvs.swap(uvs);
        prototype.colors.swap(colors);
        prototype.triangles.assign(triangles.begin(), triangles.end());
        const FastPropertyName kMainTex("_MainTex");
        // Stays null if the material has no main texture or one that is not a Texture2D; the
        // geometry is kept all the same.
        texture = dynamic_cast<Texture2D*>(material->GetTexture(kMainTex));
        return;
    }
    // A prototype that asks for a mesh but has lost its object does not fall back to grass.
    Texture2D* grass = prototype.usePrototypeMesh == 0 ? prototype.prototypeTexture.Deref() : nullptr;
    if (grass == nullptr)
        return; // "Missing prototype"
    // A quad one unit wide and high, centred on its base. The vertex order (bottom left, top left,
    // top right, bottom right) must match the corner table in BuildPatchMesh. The colours darken
    // the bottom edge and give it alpha 0. Normals are left empty, and the mesh builder
    // substitutes the up direction.
    prototype.vertices = {Vector3f(-0.5f, 0.0f, 0.0f), Vector3f(-0.5f, 1.0f, 0.0f), Vector3f(0.5f, 1.0f, 0.0f), Vector3f(0.5f, 0.0f, 0.0f)};
    prototype.uvs = {Vector2f(0.0f, 0.0f), Vector2f(0.0f, 1.0f), Vector2f(1.0f, 1.0f), Vector2f(1.0f, 0.0f)};
    prototype.colors = {Bytes(160, 160, 160, 0), Bytes(255, 255, 255, 255), Bytes(255, 255, 255, 255), Bytes(160, 160, 160, 0)};
    prototype.triangles = {0, 1, 2, 2, 3, 0};
    texture = grass;
}

// Rebuilds all prototype geometry, then either adopts the atlas packed on the loading thread or
// packs one here. Both ways end with UVs in atlas space and the dirty flag cleared.
void DetailDatabase::RefreshPrototypes()
{
    RecordTerrainStep(m_TerrainData, "RefreshDetailPrototypes");
    // One entry per prototype, null included, so that the index of a rectangle is also the index
    // of its prototype.
    std::vector<Texture2D*> textures(m_DetailPrototypes.size(), nullptr);
    for (size_t i = 0; i < m_DetailPrototypes.size(); ++i)
        SetupPrototype(m_DetailPrototypes[i], textures[i]);

    // Scales and shifts each UV into its rectangle: with x 0.5 and width 0.25, a u of 0.5 becomes
    // 0.625.
    auto mapUvs = [this](const std::vector<Rectf>& rects) {
        for (size_t i = 0; i < m_DetailPrototypes.size() && i < rects.size(); ++i)
            for (Vector2f& uv : m_DetailPrototypes[i].uvs)
                uv = Vector2f(rects[i].x + uv.x * rects[i].width, rects[i].y + uv.y * rects[i].height);
    };

    // The registered atlas was destroyed elsewhere, so the pointer is dropped without being
    // followed and a new atlas is made below.
    if (m_Atlas != nullptr && m_AtlasID != 0 && Object::IDToPointer(m_AtlasID) != m_Atlas)
    {
        m_Atlas = nullptr;
        m_AtlasID = 0;
    }
    // ID 0 means the atlas came from BuildPreloadAtlas. Its rectangles are usable only if there is
    // one for each current prototype.
    if (m_Atlas != nullptr && m_AtlasID == 0 && m_PreloadAtlasRects.size() == m_DetailPrototypes.size())
    {
        // Packed on the loading thread: registered and uploaded here.
        Object::AssignNewInstanceID(m_Atlas);
        m_AtlasID = m_Atlas->GetInstanceID();
        m_Atlas->SetHideFlags(kTerrainHideFlags);
        m_Atlas->SetWrapMode(kClampWrap);
        mapUvs(m_PreloadAtlasRects);
        m_Atlas->CompleteLoad(0);
        m_PrototypesDirty = false;
        return;
    }
    // A preloaded atlas that does not fit the list is deleted, not reused, since it was never
    // registered. A registered atlas is kept and repacked, so its instance ID does not change.
    if (m_Atlas != nullptr && m_AtlasID == 0)
        DestroyTexture(m_Atlas, m_AtlasID);
    if (m_Atlas == nullptr)
    {
        m_Atlas = dynamic_cast<Texture2D*>(Object::CreateByClassID(ClassID(Texture2D)));
        if (m_Atlas != nullptr)
        {
            m_AtlasID = m_Atlas->GetInstanceID();
            m_Atlas->Reset();
            m_Atlas->CompleteLoad(4);
            m_Atlas->SetHideFlags(kTerrainHideFlags);
            m_Atlas->InitTexture(2, 2, kTexFormatARGB32, Texture2D::kMipmapMask, 1);
            m_Atlas->SetWrapMode(kClampWrap);
        }
    }
    // Zero rectangles are the starting state; if no atlas can be created, all UVs collapse to (0,
    // 0).
    std::vector<Rectf> rects(textures.size(), Rectf(0.0f, 0.0f, 0.0f, 0.0f));
    if (m_Atlas != nullptr && !textures.empty())
        PackTextures(*m_Atlas, kMaxAtlasSize, int(textures.size()), textures.data(), rects.data(), 0, true, false);
    mapUvs(rects);
    m_PrototypesDirty = false;
}

// Packs the atlas ahead of RefreshPrototypes and leaves m_AtlasID at 0 as the sign that
// registration is still to come. Giving up at any point is harmless to the result, because
// RefreshPrototypes then packs the textures itself.
void DetailDatabase::BuildPreloadAtlas()
{
    RecordTerrainStep(m_TerrainData, "PrepareDetailAtlas");
    if (m_PreloadTextureAtlasData.empty())
        return;
    std::vector<Texture2D*> textures;
    for (PPtr<Texture2D> reference : m_PreloadTextureAtlasData)
    {
        // All textures are looked up before the atlas is created, so one that is not loaded ends
        // the work with nothing to undo.
        Texture2D* texture = dynamic_cast<Texture2D*>(InstanceIDToObjectThreadSafe(reference.GetInstanceID()));
        if (texture == nullptr)
            return;
        textures.push_back(texture);
    }
    if (m_Atlas == nullptr)
    {
        m_Atlas = static_cast<Texture2D*>(ProduceObject<Texture2D>(kMemBaseObject, kCreateObjectFromNonMainThread));
        if (m_Atlas == nullptr)
            return;
        m_Atlas->Reset();
        m_Atlas->InitTexture(2, 2, kTexFormatARGB32, Texture2D::kMipmapMask, 1);
    }
    m_PreloadAtlasRects.assign(textures.size(), Rectf(0.0f, 0.0f, 0.0f, 0.0f));
    // An empty list no longer matches the number of prototypes, which makes RefreshPrototypes
    // discard this atlas.
    if (!PackTextures(*m_Atlas, kMaxAtlasSize, int(textures.size()), textures.data(), m_PreloadAtlasRects.data(), 0, false, false))
        m_PreloadAtlasRects.clear();
}

// Builds the mesh for the layers of one patch that use the given render mode, so a patch with
// several modes needs one call for each. It first counts the instances, then fills arrays of that
// size. Returns null when there is nothing to draw; otherwise the caller receives the new mesh and
// no pointer to it is kept here. It reseeds the shared m_Rand, so calls on one database must not
// overlap.
Mesh* DetailDatabase::BuildPatchMesh(int x, int y, const Vector3f& size, int renderMode, float density)
{
    if (x < 0 || y < 0 || x >= m_PatchCount || y >= m_PatchCount || m_TerrainData == nullptr)
        return nullptr;
    const DetailPatch& patch = m_Patches[size_t(x + y * m_PatchCount)];
    const int s = m_PatchSamples;
    const size_t blockSize = size_t(s) * size_t(s);
    if (patch.numberOfObjects.size() < blockSize * patch.layerIndices.size())
        return nullptr;
    // Layers naming a prototype that is gone (a shorter prototype list) are skipped.
    auto layerPrototype = [&](size_t local) -> const DetailPrototype* {
        const size_t index = patch.layerIndices[local];
        if (index >= m_DetailPrototypes.size())
            return nullptr;
        const DetailPrototype& prototype = m_DetailPrototypes[index];
        // Both passes choose layers through this one test, which keeps the counted and the written
        // layers the same.
        return prototype.renderMode == renderMode && !prototype.vertices.empty() ? &prototype : nullptr;
    };

    long long totalVertices = 0;
    long long totalIndices = 0;
    for (size_t local = 0; local < patch.layerIndices.size(); ++local)
    {
        const DetailPrototype* prototype = layerPrototype(local);
        if (prototype == nullptr)
            continue;
        const long long vpi = (long long)(prototype->vertices.size());
        const UInt8* block = &patch.numberOfObjects[local * blockSize];
        // Sums the instances per cell after scaling by density: a count of 5 at density 0.5 gives
        // 2 or 3 depending on the dither value of the cell.
        long long sum = 0;
        for (int cy = 0; cy < s; ++cy)
            for (int cx = 0; cx < s; ++cx)
                if (const int c = block[cy * s + cx]; c > 0)
                    sum += std::max(0, int(float(c) * density + DitherBias(cx, cy)));
        // Limits the layer to the vertices still free in the patch, in whole instances. Earlier
        // layers are served first, and later ones may get none. The mesh uses 16-bit indices, so
        // kMaxPatchVertices must not exceed 65536.
        sum = std::min(sum, std::max(0LL, (kMaxPatchVertices - totalVertices) / vpi));
        totalVertices += sum * vpi;
        totalIndices += sum * (long long)(prototype->triangles.size());
    }
    // Decided before the mesh object is created, so that an empty patch leaves nothing to destroy.
    if (totalVertices == 0 || totalIndices == 0)
        return nullptr;

    Mesh* mesh = dynamic_cast<Mesh*>(Object::CreateByClassID(ClassID(Mesh)));
    if (mesh == nullptr)
        return nullptr;
    mesh->Reset();
    mesh->CompleteLoad(4);
    mesh->SetHideFlags(kTerrainHideFlags);

    const bool billboard = renderMode == kBillboard;
    std::vector<Vector3f> positions(static_cast<size_t>(totalVertices)), normals(static_cast<size_t>(totalVertices));
    std::vector<ColorRGBA32> colors(static_cast<size_t>(totalVertices));
    std::vector<Vector2f> uv0(static_cast<size_t>(totalVertices)), uv1(static_cast<size_t>(totalVertices));
    std::vector<Vector4f> tangents(billboard ? size_t(totalVertices) : 0);
    std::vector<UInt16> indices(static_cast<size_t>(totalIndices));

    const Heightmap& heightmap = m_TerrainData->GetHeightmap();
    // Number of cells along one side of the whole terrain, for example 64 patches * 16 cells =
    // 1024.
    const float R = float(m_PatchCount) * float(s);
    long long V = 0;
    long long I = 0;
    float tallest = 0.0f;
    float widest = 0.0f;
    for (size_t local = 0; local < patch.layerIndices.size(); ++local)
    {
        const DetailPrototype* prototype = layerPrototype(local);
        if (prototype == nullptr)
            continue;
        const long long vpi = (long long)(prototype->vertices.size());
        const long long ipi = (long long)(prototype->triangles.size());
        const UInt8* block = &patch.numberOfObjects[local * blockSize];
        for (int cy = 0; cy < s; ++cy)
        {
            for (int cx = 0; cx < s; ++cx)
            {
                const int c = block[cy * s + cx];
                if (c <= 0)
                    continue;
                // Reseeding for each cell makes its instances independent of the counts in other
                // cells, so a rebuild puts them back in the same places. The layer part is the
                // position within the patch, not the prototype number. With 64 patches of 16
                // cells, patch (1, 2), first layer, cx 3 and cy 1 give 66 * 1013 + 19 = 66877.
                m_Rand.SetSeed(UInt32((x * m_PatchCount + y) * 1013 + (int(local) * s + cy) * s + cx));
                const long long room = (kMaxPatchVertices - V) / vpi;
                // Uses the same dither value as the counting pass. Near the vertex limit the
                // result can be lower than counted, which is why the final sizes come from V and
                // I.
                int n = int(float(std::min<long long>(c, room)) * density + DitherBias(cx, cy));
                // Never past what was counted (the counts agree for densities up to 1).
                n = int(std::min<long long>(n, std::min((totalVertices - V) / vpi, (totalIndices - I) / std::max(1LL, ipi))));
                for (int instance = 0; instance < n; ++instance)
                {
                    // Patch origin plus cell origin plus a random part of one cell, as a fraction
                    // of the terrain. Patch 2 of 64 and cell 4 of 16 start at 2/64 + 4/1024 =
                    // 0.03516, which is about 35.2 on a terrain 1000 wide. The order of the random
                    // draws is part of the placement; changing it moves every detail.
                    const float u = (float(x) / float(m_PatchCount) + float(cx) / R) + m_Rand.GetFloat() / R;
                    const float v = (float(y) / float(m_PatchCount) + float(cy) / R) + m_Rand.GetFloat() / R;
                    const Vector3f position(u * size.x, heightmap.GetInterpolatedHeight(u, v), v * size.z);
                    // Maps noise from -0.69 to 0.793 onto 0 to 1; noise 0 gives about 0.465. The
                    // same t blends colour, width and height, so plants near the healthy colour
                    // are also near their maximum size. As it depends on position, neighbours look
                    // alike.
                    const float t =
                        (PerlinNoise::Noise(position.x * prototype->noiseSpread, position.z * prototype->noiseSpread) + 0.69f) / 1.483f;
                    const ColorRGBAf mixed = prototype->dryColor * (1.0f - t) + prototype->healthyColor * t;
                    const ColorRGBA32 color = Bytes(ToByte(mixed.r), ToByte(mixed.g), ToByte(mixed.b), ToByte(mixed.a));
                    const float width = prototype->minWidth * (1.0f - t) + prototype->maxWidth * t;
                    const float height = prototype->minHeight * (1.0f - t) + prototype->maxHeight * t;
                    const Vector3f terrainNormal = heightmap.GetInterpolatedNormal(u, v);
                    float cosAngle = 1.0f;
                    float sinAngle = 0.0f;
                    if (billboard)
                    {
                        // Remembered for the bounds at the end, since billboard positions do not
                        // contain the size of the quad. Half the width is enough because the quad
                        // is centred on its base.
                        tallest = std::max(tallest, height);
                        widest = std::max(widest, width * 0.5f);
                    }
                    else
                    {
                        // (0, sin(pi r), 0, cos(pi r)): an angle of 2 pi r about the up axis.
                        const float r = m_Rand.GetFloat();
                        // The double-angle formulas turn the half angle into the full one: r =
                        // 0.25 gives cosine 0 and sine 1, a quarter turn that takes (1, 0, 0) to
                        // (0, 0, -1).
                        const float qs = std::sin(3.14159265358979f * r);
                        const float qc = std::cos(3.14159265358979f * r);
                        cosAngle = qc * qc - qs * qs;
                        sinAngle = 2.0f * qs * qc;
                    }
                    auto rotate = [cosAngle, sinAngle](const Vector3f& p) {
                        return Vector3f(p.x * cosAngle + p.z * sinAngle, p.y, -p.x * sinAngle + p.z * cosAngle);
                    };
                    for (long long k = 0; k < vpi; ++k)
                    {
                        const size_t out = size_t(V + k);
                        uv0[out] = prototype->uvs[size_t(k)];
                        // The place on the terrain, identical for all vertices of an instance.
                        uv1[out] = Vector2f(u, v);
                        colors[out] = Modulate(prototype->colors[size_t(k)], color);
                        if (billboard)
                        {
                            // Corner offsets by vertex order, repeating every four vertices.
                            static const float kCorners[4][2] = {{-0.5f, 0.0f}, {-0.5f, 1.0f}, {0.5f, 1.0f}, {0.5f, 0.0f}};
                            const float* corner = kCorners[k & 3];
                            // All vertices of a billboard sit on the base point and the tangent
                            // carries the corner offset: width 2 and height 1 give (1, 1) for the
                            // third corner.
                            positions[out] = position;
                            tangents[out] = Vector4f(corner[0] * width, corner[1] * height, 0.0f, 0.0f);
                            normals[out] = terrainNormal;
                        }
                        else
                        {
                            const Vector3f& p = prototype->vertices[size_t(k)];
                            // Scaled first, then turned, then moved, so that width and height
                            // apply along the prototype's own axes.
                            positions[out] = position + rotate(Vector3f(p.x * width, p.y * height, p.z * width));
                            const Vector3f prototypeNormal =
                                size_t(k) < prototype->normals.size() ? prototype->normals[size_t(k)] : Vector3f(0.0f, 1.0f, 0.0f);
                            // Waving meshes take the normal of the ground beneath them; other
                            // meshes keep their own, turned with the instance.
                            normals[out] = renderMode == kWavingMesh ? terrainNormal : rotate(prototypeNormal);
                        }
                    }
                    // Prototype indices start at 0 for each instance and are shifted by the
                    // vertices already written: the second grass quad gets 4, 5, 6, 6, 7, 4.
                    for (long long k = 0; k < ipi; ++k)
                        indices[size_t(I + k)] = UInt16(prototype->triangles[size_t(k)] + V);
                    V += vpi;
                    I += ipi;
                }
            }
        }
    }

    mesh->Clear(true);
    UInt32 channels = (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal) | (1u << kShaderChannelColor) |
                      (1u << kShaderChannelTexCoord0) | (1u << kShaderChannelTexCoord1);
    if (billboard)
        channels |= 1u << kShaderChannelTangent;
    // The number actually written; the arrays may be longer if the second pass stopped short of
    // the count.
    const UInt32 count = UInt32(V);
    mesh->ResizeVertices(count, channels);
    mesh->SetVertices(positions.data(), count);
    mesh->SetNormals(normals.data(), count);
    mesh->SetColors32(colors.data(), count);
    mesh->SetUv(0, uv0.data(), count);
    mesh->SetUv(1, uv1.data(), count);
    if (billboard)
        mesh->SetTangents(tangents.data(), count);
    mesh->SetSubMeshIndices(indices.data(), UInt32(I), 0, 0, kSubMeshIndices16Bit);
    mesh->SetChannelsDirty(channels, true);
    mesh->RecalculateBounds();
    if (billboard)
    {
        // The quads open on the GPU around their base point: room for the tallest and widest one.
        const AABB& bounds = mesh->GetBounds();
        // With tallest 2 and widest 0.5 the margin is 2. The centre rises by 1 and the vertical
        // extent grows by 1, so the bottom stays where it was and the top moves up by 2, while
        // each side gains 2.
        const float m = std::max(tallest, widest);
        mesh->SetBounds(AABB(bounds.GetCenter() + Vector3f(0.0f, tallest * 0.5f, 0.0f),
                             bounds.GetExtent() + Vector3f(m, tallest * 0.5f, m)));
    }
    return mesh;
}
