/*
 * Binds the managed terrain classes to the native terrain code. The three renderer classes hold a
 * raw native pointer in their first managed field: a create call fills it, most other calls read
 * it, and a dispose or cleanup call frees and clears it. Terrain data, wind zones, trees and
 * colliders are engine objects, resolved through the object link. Terrain data calls mostly reach
 * one of its parts: heightmap, details, splats or trees. Arrays written into a map are measured
 * against the region first, and prototypes are copied field by field through mirror structs.
 */
#include "Runtime/ExportGenerated/TerrainBindings.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/ExportGenerated/GraphicsBindingConversions.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingObjectLink.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Particles/WindZone.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Terrain/DetailRenderer.h"
#include "Runtime/Terrain/TerrainCollider.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainRenderer.h"
#include "Runtime/Terrain/Tree.h"
#include "Runtime/Terrain/TreeRenderer.h"

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
namespace TerrainBindings
{
ILVAR_GRAPHICS_CONVERSION(Camera)
ILVAR_GRAPHICS_CONVERSION(Material)
ILVAR_GRAPHICS_CONVERSION(Light)

template<auto Function>
const void* Entry()
{
    return InternalCallEntry<Function>();
}

// There are two kinds of conversion here. Those returning a pointer leave a missing object to the
// caller, while those ending in OrThrow return a reference and raise NullReferenceException. The
// second kind suits self and arguments the native call cannot do without.
TerrainData* ManagedObjectToTerrainData(ScriptingObjectPtr object) { return ScriptingObjectToObject<TerrainData>(object); }
TerrainData& ManagedObjectToTerrainDataOrThrow(ScriptingObjectPtr object) { return ScriptingObjectToReference<TerrainData>(object); }
TerrainCollider& ManagedObjectToTerrainColliderOrThrow(ScriptingObjectPtr object) { return ScriptingObjectToReference<TerrainCollider>(object); }
WindZone& ManagedObjectToWindZoneOrThrow(ScriptingObjectPtr object) { return ScriptingObjectToReference<WindZone>(object); }
Tree& ManagedObjectToTreeOrThrow(ScriptingObjectPtr object) { return ScriptingObjectToReference<Tree>(object); }
GameObject* ManagedObjectToGameObject(ScriptingObjectPtr object) { return ScriptingObjectToObject<GameObject>(object); }

// The wrapper of a referenced object; null when the reference does not resolve.
template<class T>
ScriptingObjectPtr ReferenceToManaged(PPtr<T> reference)
{
    // The ID is tested first, so an unset reference, whose ID is 0, costs no object lookup.
    return reference.GetInstanceID() != 0 ? GetManagedWrapper(reference.operator T*()) : nullptr;
}
template<class T>
PPtr<T> ManagedToReference(ScriptingObjectPtr object)
{
    PPtr<T> reference;
    // Only the instance ID is stored; the native object is not looked up here but when the
    // reference is used.
    reference.SetInstanceID(GetInstanceIDFromManagedObject(object));
    return reference;
}

// The slot is one of the kCommon constants, naming a class the scripting manager already holds, so
// no lookup by name is needed.
ScriptingClassPtr CommonClass(int slot) { return GetScriptingManager().GetCommonClass(slot); }

// --- managed mirrors -------------------------------------------------------------------------
// The instance data of the managed classes (sequential layout, after the object header).

struct ManagedRendererFields
{
    // The native renderer, owned by the managed object and null again after disposal. The managed
    // class must keep it as its first field, because it is read straight behind the object header.
    void* native;
};
template<class Renderer>
Renderer*& NativeSlot(ScriptingObjectPtr self)
{
    // Returns a reference to the pointer itself, so that create and dispose calls can assign
    // through it. Nothing checks the type: Renderer must be the class that the matching create
    // call stored, and self must not be null.
    return *reinterpret_cast<Renderer**>(&reinterpret_cast<ManagedRendererFields*>(reinterpret_cast<char*>(self) + kManagedObjectHeaderSize)->native);
}
template<class Renderer>
Renderer& NativeRenderer(ScriptingObjectPtr self)
{
    // A null self and a renderer that was already disposed are treated alike: both end in the same
    // exception. A render call after Dispose therefore raises instead of using freed memory.
    Renderer* renderer = self != nullptr ? NativeSlot<Renderer>(self) : nullptr;
    if (renderer == nullptr)
        ThrowNullReferenceForMissingObject();
    return *renderer;
}

// Mirrors the managed class field by field. Order and types must match the managed declaration
// exactly, since Fields lays this struct over the object's memory without any check.
struct ManagedTreePrototype
{
    ScriptingObjectPtr prefab;
    float bendFactor;
};
// The two references come first, then two colours of four floats each, six floats and two ints. A
// field added or moved on the managed side must be added or moved here as well, or the ones behind
// it read the wrong bytes.
struct ManagedDetailPrototype
{
    ScriptingObjectPtr prototype;
    ScriptingObjectPtr prototypeTexture;
    ColorRGBAf healthyColor;
    ColorRGBAf dryColor;
    float minWidth;
    float maxWidth;
    float minHeight;
    float maxHeight;
    float noiseSpread;
    float bendFactor;
    int renderMode;
    // Held as an int and not as a bool, so it takes four bytes here; ManagedToDetailPrototype
    // reduces it to 0 or 1.
    int usePrototypeMesh;
};
// Tile size and offset are embedded by value as pairs of floats, not as references to other
// managed objects.
struct ManagedSplatPrototype
{
    ScriptingObjectPtr texture;
    ScriptingObjectPtr normalMap;
    Vector2f tileSize;
    Vector2f tileOffset;
};
template<class Mirror>
Mirror& Fields(ScriptingObjectPtr object)
{
    // Skips the object header and views the rest as the mirror. The caller must pass a non-null
    // object of the mirrored class: a null one would give an address just past zero.
    return *reinterpret_cast<Mirror*>(reinterpret_cast<char*>(object) + kManagedObjectHeaderSize);
}

// --- prototype conversions -----------------------------------------------------------------------

void TreePrototypeToManaged(const TreePrototype& from, ScriptingObjectPtr to)
{
    ManagedTreePrototype& fields = Fields<ManagedTreePrototype>(to);
    // Object references are written through StoreManagedReference and plain numbers by assignment.
    // Keep that split when adding a field, so the runtime sees each reference that is stored into
    // a managed object.
    StoreManagedReference(&fields.prefab, ReferenceToManaged(from.prefab));
    fields.bendFactor = from.bendFactor;
}
void ManagedToTreePrototype(ScriptingObjectPtr from, TreePrototype& to)
{
    const ManagedTreePrototype& fields = Fields<ManagedTreePrototype>(from);
    // The prefab is kept as a reference by ID, so the native prototype does not hold a pointer to
    // the managed object.
    to.prefab = ManagedToReference<GameObject>(fields.prefab);
    to.bendFactor = fields.bendFactor;
}

// The native lightmapFactor is neither read nor written.
void DetailPrototypeToManaged(const DetailPrototype& from, ScriptingObjectPtr to)
{
    ManagedDetailPrototype& fields = Fields<ManagedDetailPrototype>(to);
    // A prototype may use a game object or a texture. Both references are copied, and the one that
    // is not set comes out as null.
    StoreManagedReference(&fields.prototype, ReferenceToManaged(from.prototype));
    StoreManagedReference(&fields.prototypeTexture, ReferenceToManaged(from.prototypeTexture));
    fields.healthyColor = from.healthyColor;
    fields.dryColor = from.dryColor;
    fields.minWidth = from.minWidth;
    fields.maxWidth = from.maxWidth;
    fields.minHeight = from.minHeight;
    fields.maxHeight = from.maxHeight;
    fields.noiseSpread = from.noiseSpread;
    fields.bendFactor = from.bendFactor;
    fields.renderMode = from.renderMode;
    fields.usePrototypeMesh = from.usePrototypeMesh;
}
void ManagedToDetailPrototype(ScriptingObjectPtr from, DetailPrototype& to)
{
    const ManagedDetailPrototype& fields = Fields<ManagedDetailPrototype>(from);
    to.prototype = ManagedToReference<GameObject>(fields.prototype);
    to.prototypeTexture = ManagedToReference<Texture2D>(fields.prototypeTexture);
    to.healthyColor = fields.healthyColor;
    to.dryColor = fields.dryColor;
    to.minWidth = fields.minWidth;
    to.maxWidth = fields.maxWidth;
    to.minHeight = fields.minHeight;
    to.maxHeight = fields.maxHeight;
    to.noiseSpread = fields.noiseSpread;
    to.bendFactor = fields.bendFactor;
    to.renderMode = fields.renderMode;
    // Any non-zero value from script is stored as 1, so a 5 in the managed field reads back as 1
    // after a round trip.
    to.usePrototypeMesh = fields.usePrototypeMesh != 0 ? 1 : 0;
}

void SplatPrototypeToManaged(const SplatPrototype& from, ScriptingObjectPtr to)
{
    ManagedSplatPrototype& fields = Fields<ManagedSplatPrototype>(to);
    // The normal map is optional: an unset reference has ID 0 and becomes null on the managed
    // side.
    StoreManagedReference(&fields.texture, ReferenceToManaged(from.texture));
    StoreManagedReference(&fields.normalMap, ReferenceToManaged(from.normalMap));
    fields.tileSize = from.tileSize;
    fields.tileOffset = from.tileOffset;
}
void ManagedToSplatPrototype(ScriptingObjectPtr from, SplatPrototype& to)
{
    const ManagedSplatPrototype& fields = Fields<ManagedSplatPrototype>(from);
    to.texture = ManagedToReference<Texture2D>(fields.texture);
    to.normalMap = ManagedToReference<Texture2D>(fields.normalMap);
    to.tileSize = fields.tileSize;
    to.tileOffset = fields.tileOffset;
}

// Shared by the detail, tree and splat getters. The slot must name the managed class whose mirror
// the converter writes, because the converter casts the new object without checking it.
template<class Record>
ScriptingArrayPtr PrototypesToArray(const std::vector<Record>& records, int slot, void (*convert)(const Record&, ScriptingObjectPtr))
{
    ScriptingClassPtr klass = CommonClass(slot);
    ScriptingArrayPtr array = CreateManagedArray(klass, records.size());
    for (size_t i = 0; i < records.size(); ++i)
    {
        // Each element is a new managed object, so script gets copies. Changing one has no effect
        // on the terrain until the array is assigned back through the matching setter.
        ScriptingObjectPtr element = CreateManagedObject(klass);
        convert(records[i], element);
        SetScriptingArrayObject(array, i, element);
    }
    return array;
}

// Raises before any vector is made: a null array (unless it may stand for none) or element.
void CheckPrototypeArray(ScriptingArrayPtr array, bool nullIsEmpty)
{
    if (array == nullptr)
    {
        // Only the tree prototypes setter passes true here; the detail and splat setters raise for
        // a null array.
        if (nullIsEmpty)
            return;
        ThrowNullReference("(null)");
    }
    const size_t count = GetScriptingArrayLength(array);
    // All elements are looked at before any is converted, so an array with one null at the end
    // raises while the terrain still has its old prototypes.
    for (size_t i = 0; i < count; ++i)
        if (GetScriptingArrayObject(array, i) == nullptr)
            ThrowNullReference("(null)");
}
// Call CheckPrototypeArray first: the converters read straight through each element and do not
// expect null.
template<class Record>
std::vector<Record> ArrayToPrototypes(ScriptingArrayPtr array, const Record& defaults, void (*convert)(ScriptingObjectPtr, Record&))
{
    const size_t count = GetScriptingArrayLength(array);
    // Each record starts as a copy of the defaults, and the converter then overwrites what the
    // managed class knows. A native field without a managed counterpart, such as lightmapFactor,
    // keeps the default value and not the one the terrain had before.
    std::vector<Record> records(count, defaults);
    for (size_t i = 0; i < count; ++i)
        convert(GetScriptingArrayObject(array, i), records[i]);
    return records;
}

// --- region checks ------------------------------------------------------------------------------
// In 64 bits: the sum of a base and a size near int's limit must not wrap into range.

bool RegionInside(int xBase, int yBase, int width, int height, int limitX, int limitY)
{
    // With xBase 2147483647 and width 1 the 64-bit sum is 2147483648, above any int limit, so the
    // region is refused; in 32 bits it would overflow. An empty region at the very edge, such as
    // base 513 and width 0 on a map of 513, counts as inside.
    return xBase >= 0 && yBase >= 0 && width >= 0 && height >= 0 && int64_t(xBase) + width <= limitX && int64_t(yBase) + height <= limitY;
}

// The managed array holds at least width × height × depth elements (its dimensions came from it;
// a disagreeing caller must not make the native side read past it).
void CheckArrayHolds(ScriptingArrayPtr array, int width, int height, int depth)
{
    // A null array has no length to compare, so it is refused on its own before the size test.
    if (array == nullptr)
        ThrowNullReferenceForMissingObject();
    // A region of 4 x 3 with depth 2 needs 24 values: an array of 20 raises, and one of 30 passes
    // with the rest unread. Callers must rule out negative sizes first, because -1 x -1 turns into
    // 1 in unsigned 64-bit arithmetic and would pass.
    if (uint64_t(GetScriptingArrayLength(array)) < uint64_t(width) * uint64_t(height) * uint64_t(depth))
        ThrowArgumentException("The array holds %zu values, fewer than the %d x %d x %d region", GetScriptingArrayLength(array), width, height, depth);
}

// --- TerrainRenderer ----------------------------------------------------------------------------

void TerrainRenderer_Create(ScriptingObjectPtr self, int instanceID, ScriptingObjectPtr terrainData, const Vector3f* position, int lightmapIndex)
{
    if (self == nullptr)
        ThrowNullReferenceForMissingObject();
    // The plain conversion is used, so missing terrain data does not raise here; the renderer gets
    // a reference and not a pointer it would have to keep valid.
    const PPtr<TerrainData> data(ManagedObjectToTerrainData(terrainData));
    // From here on the managed object owns the renderer through its slot, and Dispose is the call
    // that frees it.
    NativeSlot<TerrainRenderer>(self) = new TerrainRenderer(instanceID, data, *position, lightmapIndex);
}
void TerrainRenderer_Dispose(ScriptingObjectPtr self)
{
    // A reference to the field, not a copy of the pointer, so the assignment at the end really
    // clears the managed object's field.
    TerrainRenderer*& slot = NativeSlot<TerrainRenderer>(self);
    if (slot == nullptr)
        return;
    // Cleanup has to run while the renderer still exists, so it comes before the delete.
    slot->Cleanup();
    delete slot;
    // Clearing the slot makes a second Dispose return early, and makes later calls raise in
    // NativeRenderer instead of reaching a deleted renderer.
    slot = nullptr;
}
void TerrainRenderer_ReloadPrecomputedError(ScriptingObjectPtr self) { NativeRenderer<TerrainRenderer>(self).ReloadPrecomputedError(); }
void TerrainRenderer_ReloadBounds(ScriptingObjectPtr self) { NativeRenderer<TerrainRenderer>(self).ReloadBounds(); }
void TerrainRenderer_ReloadAll(ScriptingObjectPtr self) { NativeRenderer<TerrainRenderer>(self).ReloadAll(); }
void TerrainRenderer_RenderStep1(ScriptingObjectPtr self, ScriptingObjectPtr camera, int maxLodLevel, float pixelError, float baseMapDistance)
{
    // Resolved on a line of its own, so a disposed renderer is reported before a missing camera
    // and nothing is drawn in either case.
    TerrainRenderer& renderer = NativeRenderer<TerrainRenderer>(self);
    renderer.RenderStep1(ManagedObjectToCameraOrThrow(camera), maxLodLevel, pixelError, baseMapDistance);
}
void TerrainRenderer_RenderStep2(ScriptingObjectPtr self) { NativeRenderer<TerrainRenderer>(self).RenderStep2(); }
void TerrainRenderer_RenderStep3(ScriptingObjectPtr self, ScriptingObjectPtr camera, int layer, ManagedBoolArgument castShadows, ScriptingObjectPtr templateMaterial)
{
    TerrainRenderer& renderer = NativeRenderer<TerrainRenderer>(self);
    Camera& target = ManagedObjectToCameraOrThrow(camera);
    // The camera is required, but the template material is not: it is converted to a pointer and
    // handed on even when there is none.
    renderer.RenderStep3(target, layer, IsManagedTrue(castShadows), ManagedObjectToMaterial(templateMaterial));
}
// A side without a neighbour is null. A neighbour that was already disposed also gives null,
// because its slot was cleared, so no pointer to a deleted renderer is passed on.
TerrainRenderer* NeighborOf(ScriptingObjectPtr neighbor) { return neighbor != nullptr ? NativeSlot<TerrainRenderer>(neighbor) : nullptr; }
void TerrainRenderer_SetNeighbors(ScriptingObjectPtr self, ScriptingObjectPtr left, ScriptingObjectPtr top, ScriptingObjectPtr right, ScriptingObjectPtr bottom)
{
    // The four sides are passed in the order left, top, right, bottom, the same as in the managed
    // call. They are raw pointers, not references by ID.
    NativeRenderer<TerrainRenderer>(self).SetNeighbors(NeighborOf(left), NeighborOf(top), NeighborOf(right), NeighborOf(bottom));
}
ScriptingObjectPtr TerrainRenderer_GetTerrainData(ScriptingObjectPtr self) { return ReferenceToManaged(NativeRenderer<TerrainRenderer>(self).GetTerrainData()); }
void TerrainRenderer_SetTerrainData(ScriptingObjectPtr self, ScriptingObjectPtr value)
{
    // Null is allowed here too and clears the reference, unlike a missing renderer, which raises.
    NativeRenderer<TerrainRenderer>(self).SetTerrainData(PPtr<TerrainData>(ManagedObjectToTerrainData(value)));
}
int TerrainRenderer_GetLightmapIndex(ScriptingObjectPtr self) { return NativeRenderer<TerrainRenderer>(self).GetLightmapIndex(); }
void TerrainRenderer_SetLightmapIndex(ScriptingObjectPtr self, int value) { NativeRenderer<TerrainRenderer>(self).SetLightmapIndex(value); }
// Does nothing, not even check self. The entry exists so that the managed method has a function to
// bind to.
void TerrainRenderer_SetLightmapSize(ScriptingObjectPtr, int) {}

// The managed constructor is bound under a name of its own, INTERNAL_CALL_TerrainRenderer, because
// it passes the position by pointer.
const InternalCall kTerrainRendererBindings[] = {
    {"IlvarEngine.TerrainRenderer::INTERNAL_CALL_TerrainRenderer", Entry<&TerrainRenderer_Create>()},
    {"IlvarEngine.TerrainRenderer::Dispose", Entry<&TerrainRenderer_Dispose>()},
    {"IlvarEngine.TerrainRenderer::ReloadPrecomputedError", Entry<&TerrainRenderer_ReloadPrecomputedError>()},
    {"IlvarEngine.TerrainRenderer::ReloadBounds", Entry<&TerrainRenderer_ReloadBounds>()},
    {"IlvarEngine.TerrainRenderer::ReloadAll", Entry<&TerrainRenderer_ReloadAll>()},
    {"IlvarEngine.TerrainRenderer::Internal_RenderStep1", Entry<&TerrainRenderer_RenderStep1>()},
    {"IlvarEngine.TerrainRenderer::RenderStep2", Entry<&TerrainRenderer_RenderStep2>()},
    {"IlvarEngine.TerrainRenderer::RenderStep3", Entry<&TerrainRenderer_RenderStep3>()},
    {"IlvarEngine.TerrainRenderer::SetNeighbors", Entry<&TerrainRenderer_SetNeighbors>()},
    {"IlvarEngine.TerrainRenderer::get_terrainData", Entry<&TerrainRenderer_GetTerrainData>()},
    {"IlvarEngine.TerrainRenderer::set_terrainData", Entry<&TerrainRenderer_SetTerrainData>()},
    {"IlvarEngine.TerrainRenderer::get_lightmapIndex", Entry<&TerrainRenderer_GetLightmapIndex>()},
    {"IlvarEngine.TerrainRenderer::set_lightmapIndex", Entry<&TerrainRenderer_SetLightmapIndex>()},
    {"IlvarEngine.TerrainRenderer::SetLightmapSize", Entry<&TerrainRenderer_SetLightmapSize>()},
};

// --- DetailRenderer -----------------------------------------------------------------------------

void DetailRenderer_Create(ScriptingObjectPtr self, ScriptingObjectPtr terrainData, const Vector3f* position, int lightmapIndex)
{
    if (self == nullptr)
        ThrowNullReferenceForMissingObject();
    const PPtr<TerrainData> data(ManagedObjectToTerrainData(terrainData));
    // Takes no instance ID, unlike the terrain renderer. The position is read through the pointer
    // during this call only.
    NativeSlot<DetailRenderer>(self) = new DetailRenderer(data, *position, lightmapIndex);
}
void DetailRenderer_Dispose(ScriptingObjectPtr self)
{
    DetailRenderer*& slot = NativeSlot<DetailRenderer>(self);
    // Deleting null does nothing, so disposing twice needs no test here. There is no separate
    // Cleanup step as there is for the terrain renderer.
    delete slot;
    slot = nullptr;
}
void DetailRenderer_Render(ScriptingObjectPtr self, ScriptingObjectPtr camera, float viewDistance, int layer, float density)
{
    // The renderer is resolved before the camera, as in the terrain renderer's calls.
    DetailRenderer& renderer = NativeRenderer<DetailRenderer>(self);
    renderer.Render(ManagedObjectToCameraOrThrow(camera), viewDistance, layer, density);
}
int DetailRenderer_GetLightmapIndex(ScriptingObjectPtr self) { return NativeRenderer<DetailRenderer>(self).GetLightmapIndex(); }
void DetailRenderer_SetLightmapIndex(ScriptingObjectPtr self, int value) { NativeRenderer<DetailRenderer>(self).SetLightmapIndex(value); }
void DetailRenderer_ReloadAllDetails(ScriptingObjectPtr self) { NativeRenderer<DetailRenderer>(self).ReloadAllDetails(); }
void DetailRenderer_ReloadDirtyDetails(ScriptingObjectPtr self) { NativeRenderer<DetailRenderer>(self).ReloadDirtyDetails(); }

const InternalCall kDetailRendererBindings[] = {
    {"IlvarEngine.DetailRenderer::INTERNAL_CALL_DetailRenderer", Entry<&DetailRenderer_Create>()},
    {"IlvarEngine.DetailRenderer::Dispose", Entry<&DetailRenderer_Dispose>()},
    {"IlvarEngine.DetailRenderer::Render", Entry<&DetailRenderer_Render>()},
    {"IlvarEngine.DetailRenderer::get_lightmapIndex", Entry<&DetailRenderer_GetLightmapIndex>()},
    {"IlvarEngine.DetailRenderer::set_lightmapIndex", Entry<&DetailRenderer_SetLightmapIndex>()},
    {"IlvarEngine.DetailRenderer::ReloadAllDetails", Entry<&DetailRenderer_ReloadAllDetails>()},
    {"IlvarEngine.DetailRenderer::ReloadDirtyDetails", Entry<&DetailRenderer_ReloadDirtyDetails>()},
};

// --- TerrainData --------------------------------------------------------------------------------

TerrainData& Data(ScriptingObjectPtr self) { return ManagedObjectToTerrainDataOrThrow(self); }
// This and the next three helpers give references into the terrain data itself, so what is changed
// through them changes the terrain at once. A missing self raises inside Data, before any part is
// reached.
Heightmap& HeightmapOf(ScriptingObjectPtr self) { return Data(self).GetHeightmap(); }
DetailDatabase& DetailsOf(ScriptingObjectPtr self) { return Data(self).GetDetailDatabase(); }
SplatDatabase& SplatsOf(ScriptingObjectPtr self) { return Data(self).GetSplatDatabase(); }
TreeDatabase& TreesOf(ScriptingObjectPtr self) { return Data(self).GetTreeDatabase(); }

void TerrainData_Create(ScriptingObjectPtr self)
{
    TerrainData* data = static_cast<TerrainData*>(Object::CreateByClassID(ClassID(TerrainData)));
    // If no native object could be made, the managed one stays without a counterpart, and later
    // calls on it raise.
    if (data == nullptr)
        return;
    // The order matters: default values first, then the empty heightmap, then the link to the
    // managed object, and only then the end of loading, which thus sees a fully set up object.
    data->Reset();
    data->GetHeightmap().SetResolution(0);
    if (self != nullptr)
        AttachManagedWrapper(self, data);
    data->CompleteLoad(4);
}

SInt32 UserID(ScriptingObjectPtr gameObject)
{
    GameObject* object = ManagedObjectToGameObject(gameObject);
    // The user set is searched by instance ID. A missing game object is looked up as ID 0.
    return object != nullptr ? object->GetInstanceID() : 0;
}
ManagedBoolResult TerrainData_HasUser(ScriptingObjectPtr self, ScriptingObjectPtr user)
{
    TerrainData& data = Data(self);
    return ToManagedBool(data.GetUsers().count(UserID(user)) != 0);
}
void TerrainData_AddUser(ScriptingObjectPtr self, ScriptingObjectPtr user)
{
    TerrainData& data = Data(self);
    // Data has already raised for a missing self; the user itself is passed on as a pointer that
    // may be null.
    data.AddUser(ManagedObjectToGameObject(user));
}
void TerrainData_RemoveUser(ScriptingObjectPtr self, ScriptingObjectPtr user)
{
    TerrainData& data = Data(self);
    data.RemoveUser(ManagedObjectToGameObject(user));
}

int TerrainData_GetHeightmapWidth(ScriptingObjectPtr self) { return HeightmapOf(self).GetWidth(); }
int TerrainData_GetHeightmapHeight(ScriptingObjectPtr self) { return HeightmapOf(self).GetHeight(); }
// Passes the requested number on as given. GetAdjustedSize lets script ask beforehand what a size
// is adjusted to.
void TerrainData_SetHeightmapResolution(ScriptingObjectPtr self, int resolution) { HeightmapOf(self).SetResolution(resolution); }
// Returned by value, while the terrain size and the grass tint go through a pointer. Each form has
// to match its managed declaration, so neither can be changed on one side alone.
Vector3f TerrainData_GetHeightmapScale(ScriptingObjectPtr self) { return HeightmapOf(self).GetScale(); }
void TerrainData_GetSize(ScriptingObjectPtr self, Vector3f* size)
{
    // The samples lie on the corners of the cells, so there is one cell less than samples along a
    // side. A width of 513 with a horizontal scale of 2 gives 512 x 2 = 1024. Height has no
    // samples to count, so scale.y is the full height already.
    const Heightmap& heightmap = HeightmapOf(self);
    const Vector3f& scale = heightmap.GetScale();
    *size = Vector3f(scale.x * float(heightmap.GetWidth() - 1), scale.y, scale.z * float(heightmap.GetHeight() - 1));
}
// The inverse of TerrainData_GetSize: script gives the whole extent, and the heightmap takes it
// from there.
void TerrainData_SetSize(ScriptingObjectPtr self, const Vector3f* size) { HeightmapOf(self).SetSize(*size); }
float TerrainData_GetHeight(ScriptingObjectPtr self, int x, int y) { return HeightmapOf(self).GetHeight(x, y); }
float TerrainData_GetInterpolatedHeight(ScriptingObjectPtr self, float x, float y) { return HeightmapOf(self).GetInterpolatedHeight(x, y); }
float TerrainData_GetSteepness(ScriptingObjectPtr self, float x, float y) { return HeightmapOf(self).GetSteepness(x, y); }
Vector3f TerrainData_GetInterpolatedNormal(ScriptingObjectPtr self, float x, float y) { return HeightmapOf(self).GetInterpolatedNormal(x, y); }
int TerrainData_GetAdjustedSize(ScriptingObjectPtr self, int size)
{
    // The heightmap is fetched only to raise for a missing self; the calculation is static and
    // depends on the size alone.
    HeightmapOf(self);
    return Heightmap::GetAdjustedSize(size);
}

ScriptingArrayPtr TerrainData_GetHeights(ScriptingObjectPtr self, int xBase, int yBase, int width, int height)
{
    Heightmap& heightmap = HeightmapOf(self);
    // Checked before the array is made, so a bad region neither allocates nor reads anything, and
    // negative sizes cannot reach the conversions to size_t below.
    if (!RegionInside(xBase, yBase, width, height, heightmap.GetWidth(), heightmap.GetHeight()))
        ThrowEngineException("Trying to access out-of-bounds terrain height information.");
    // Height comes first, so script indexes the result as [y, x] and each row holds width values.
    // In a region 4 wide, the value at x 1 and y 2 is number 2 x 4 + 1 = 9 of the block.
    ScriptingArrayPtr array = CreateManagedArray2D(CommonClass(kCommonSystemSingle), size_t(height), size_t(width));
    heightmap.GetHeights(xBase, yBase, width, height, static_cast<float*>(GetScriptingArrayStart(array, sizeof(float))));
    return array;
}

void CheckHeightsRegion(const Heightmap& heightmap, int xBase, int yBase, int width, int height)
{
    // The sums in the message are made in 64 bits like those of the check, so a base near the
    // limit of int is reported with its true value.
    if (!RegionInside(xBase, yBase, width, height, heightmap.GetWidth(), heightmap.GetHeight()))
        ThrowArgumentException("X or Y base out of bounds. Setting up to %lldx%lld while map size is %dx%d", static_cast<long long>(xBase) + width,
                               static_cast<long long>(yBase) + height, heightmap.GetWidth(), heightmap.GetHeight());
}
// Shared by the immediate and the delayed setter. Region and array length are both checked before
// the first height is written, so a refused call leaves the map as it was.
void SetHeights(ScriptingObjectPtr self, int xBase, int yBase, int width, int height, ScriptingArrayPtr heights, bool delayLOD)
{
    TerrainData& data = Data(self);
    Heightmap& heightmap = data.GetHeightmap();
    CheckHeightsRegion(heightmap, xBase, yBase, width, height);
    // Follows the region check, which has already ruled out negative sizes. The depth is 1, as
    // there is one height per sample.
    CheckArrayHolds(heights, width, height, 1);
    heightmap.SetHeights(xBase, yBase, width, height, static_cast<const float*>(GetScriptingArrayStart(heights, sizeof(float))), delayLOD);
    // Trees stand on the ground, so their positions and then their colliders follow the new
    // heights. A delayed call skips both; many small edits can then be finished by one
    // ComputeDelayedLod and one RecalculateTreePositions.
    if (!delayLOD)
    {
        data.GetTreeDatabase().RecalculateTreePositions();
        heightmap.RefreshTreeColliders(xBase, yBase, width, height);
    }
}
void TerrainData_SetHeights(ScriptingObjectPtr self, int xBase, int yBase, int width, int height, ScriptingArrayPtr heights)
{
    SetHeights(self, xBase, yBase, width, height, heights, false);
}
void TerrainData_SetHeightsDelayLOD(ScriptingObjectPtr self, int xBase, int yBase, int width, int height, ScriptingArrayPtr heights)
{
    SetHeights(self, xBase, yBase, width, height, heights, true);
}
ScriptingArrayPtr IntsToManagedArray(const std::vector<int>& values)
{
    ScriptingArrayPtr array = CreateManagedArray(CommonClass(kCommonSystemInt32), values.size());
    // An empty vector may have a null data pointer, so the copy is left out; the managed array of
    // length 0 is still returned.
    if (!values.empty())
        std::memcpy(GetScriptingArrayStart(array, sizeof(int)), values.data(), values.size() * sizeof(int));
    return array;
}
ScriptingArrayPtr TerrainData_ComputeDelayedLod(ScriptingObjectPtr self)
{
    std::vector<int> recomputed;
    // Completes what SetHeightsDelayLOD put off and hands back the numbers of the patches that
    // were recomputed. It does not move the trees.
    HeightmapOf(self).RecomputeInvalidPatches(recomputed);
    return IntsToManagedArray(recomputed);
}

// The waving grass settings belong to the detail database, so they are stored per terrain data and
// not per renderer.
float TerrainData_GetWavingGrassStrength(ScriptingObjectPtr self) { return DetailsOf(self).GetWavingGrassStrength(); }
void TerrainData_SetWavingGrassStrength(ScriptingObjectPtr self, float value) { DetailsOf(self).SetWavingGrassStrength(value); }
float TerrainData_GetWavingGrassAmount(ScriptingObjectPtr self) { return DetailsOf(self).GetWavingGrassAmount(); }
void TerrainData_SetWavingGrassAmount(ScriptingObjectPtr self, float value) { DetailsOf(self).SetWavingGrassAmount(value); }
float TerrainData_GetWavingGrassSpeed(ScriptingObjectPtr self) { return DetailsOf(self).GetWavingGrassSpeed(); }
void TerrainData_SetWavingGrassSpeed(ScriptingObjectPtr self, float value) { DetailsOf(self).SetWavingGrassSpeed(value); }
// The tint is too large for a simple return value and is written through the caller's pointer.
void TerrainData_GetWavingGrassTint(ScriptingObjectPtr self, ColorRGBAf* tint) { *tint = DetailsOf(self).GetWavingGrassTint(); }
void TerrainData_SetWavingGrassTint(ScriptingObjectPtr self, const ColorRGBAf* tint) { DetailsOf(self).SetWavingGrassTint(*tint); }

int TerrainData_GetDetailResolution(ScriptingObjectPtr self) { return DetailsOf(self).GetDetailResolution(); }
int TerrainData_GetDetailResolutionPerPatch(ScriptingObjectPtr self) { return DetailsOf(self).GetDetailResolutionPerPatch(); }
void TerrainData_SetDetailResolution(ScriptingObjectPtr self, int resolution, int resolutionPerPatch)
{
    // Both values are set in one call, so there is no moment at which a new resolution stands
    // beside an old patch size.
    DetailsOf(self).SetDetailResolution(resolution, resolutionPerPatch);
}
void TerrainData_ResetDirtyDetails(ScriptingObjectPtr self) { DetailsOf(self).ResetDirtyDetails(); }
void TerrainData_RefreshPrototypes(ScriptingObjectPtr self)
{
    TerrainData& data = Data(self);
    // Both databases hold prototypes that refer to other objects, so both are refreshed, the
    // details first.
    data.GetDetailDatabase().RefreshPrototypes();
    data.GetTreeDatabase().RefreshPrototypes();
}
ScriptingArrayPtr TerrainData_GetDetailPrototypes(ScriptingObjectPtr self)
{
    return PrototypesToArray(DetailsOf(self).GetDetailPrototypes(), kCommonDetailPrototype, &DetailPrototypeToManaged);
}
void TerrainData_SetDetailPrototypes(ScriptingObjectPtr self, ScriptingArrayPtr prototypes)
{
    DetailDatabase& details = DetailsOf(self);
    // The array is checked before it is converted, so a null entry raises and the old prototypes
    // stay in place.
    CheckPrototypeArray(prototypes, false);
    details.SetDetailPrototypes(ArrayToPrototypes(prototypes, DetailPrototype(), &ManagedToDetailPrototype));
}
ScriptingArrayPtr TerrainData_GetSupportedLayers(ScriptingObjectPtr self, int xBase, int yBase, int totalWidth, int totalHeight)
{
    DetailDatabase& details = DetailsOf(self);
    // The first of two passes: with a null target the call only counts. The array is then made in
    // exactly that length and the second pass, with the same region, fills it.
    const int count = details.GetSupportedLayers(xBase, yBase, totalWidth, totalHeight, nullptr);
    ScriptingArrayPtr array = CreateManagedArray(CommonClass(kCommonSystemInt32), size_t(count));
    if (count > 0)
        details.GetSupportedLayers(xBase, yBase, totalWidth, totalHeight, static_cast<int*>(GetScriptingArrayStart(array, sizeof(int))));
    return array;
}
// For calls whose position is not checked here. It has to run before sizes are converted to
// unsigned types, where -1 would become a huge number.
void CheckNonNegativeSize(int width, int height)
{
    if (width < 0 || height < 0)
        ThrowArgumentException("The region's width and height must not be negative (%d x %d)", width, height);
}
// A region of more samples than the square map of that resolution holds lies outside it wherever it
// is: refused before an array of that size is made (billions of values do not fit in memory).
void CheckRegionNoLargerThanMap(int width, int height, int resolution)
{
    CheckNonNegativeSize(width, height);
    // A negative resolution counts as 0, because squaring it would give a positive size. For a map
    // of 512 the limit is 262144 samples: 1024 x 256 just passes this test, while 1024 x 257 is
    // refused. Only the amount is judged, not where the region lies.
    const long long samples = static_cast<long long>(std::max(resolution, 0)) * std::max(resolution, 0);
    if (static_cast<long long>(width) * height > samples)
        ThrowArgumentException("The region of %d x %d is larger than the map of %d x %d", width, height, resolution, resolution);
}
ScriptingArrayPtr TerrainData_GetDetailLayer(ScriptingObjectPtr self, int xBase, int yBase, int width, int height, int layer)
{
    DetailDatabase& details = DetailsOf(self);
    CheckRegionNoLargerThanMap(width, height, details.GetDetailResolution());
    ScriptingArrayPtr array = CreateManagedArray2D(CommonClass(kCommonSystemInt32), size_t(height), size_t(width));
    int* values = static_cast<int*>(GetScriptingArrayStart(array, sizeof(int)));
    // Cleared first, so samples that GetLayer does not write read as 0 in script.
    std::memset(values, 0, size_t(width) * size_t(height) * sizeof(int));
    details.GetLayer(xBase, yBase, width, height, layer, values);
    return array;
}
void TerrainData_SetDetailLayer(ScriptingObjectPtr self, int xBase, int yBase, int totalWidth, int totalHeight, int detailIndex, ScriptingArrayPtr values)
{
    DetailDatabase& details = DetailsOf(self);
    // The two checks belong together in this order: the length check multiplies the sizes as
    // unsigned numbers and relies on their not being negative.
    CheckNonNegativeSize(totalWidth, totalHeight);
    CheckArrayHolds(values, totalWidth, totalHeight, 1);
    details.SetLayer(xBase, yBase, totalWidth, totalHeight, detailIndex, static_cast<const int*>(GetScriptingArrayStart(values, sizeof(int))));
}

ScriptingArrayPtr TerrainData_GetTreeInstances(ScriptingObjectPtr self)
{
    std::vector<TreeInstance>& instances = TreesOf(self).GetInstances();
    ScriptingArrayPtr array = CreateManagedArray(CommonClass(kCommonTreeInstance), instances.size());
    // Copied as one block, so the managed struct must have the same size and field order as the
    // native TreeInstance. The array is a copy, and changing it does not move any tree.
    if (!instances.empty())
        std::memcpy(GetScriptingArrayStart(array, sizeof(TreeInstance)), instances.data(), instances.size() * sizeof(TreeInstance));
    return array;
}
void TerrainData_SetTreeInstances(ScriptingObjectPtr self, ScriptingArrayPtr instances)
{
    TreeDatabase& trees = TreesOf(self);
    // Tested before the stored list is resized, so a null array leaves the trees as they were. An
    // empty array is valid and removes all of them.
    if (instances == nullptr)
        ThrowNullReference("(null)");
    const size_t count = GetScriptingArrayLength(instances);
    // The database's own list is changed in place, not a copy of it.
    std::vector<TreeInstance>& stored = trees.GetInstances();
    stored.resize(count);
    if (count != 0)
        std::memcpy(stored.data(), GetScriptingArrayStart(instances, sizeof(TreeInstance)), count * sizeof(TreeInstance));
    // The list was overwritten behind the database's back, so the database has to be told before
    // anything else uses the trees.
    trees.UpdateTreeInstances();
}
ScriptingArrayPtr TerrainData_GetTreePrototypes(ScriptingObjectPtr self)
{
    return PrototypesToArray(TreesOf(self).GetTreePrototypes(), kCommonTreePrototype, &TreePrototypeToManaged);
}
void TerrainData_SetTreePrototypes(ScriptingObjectPtr self, ScriptingArrayPtr prototypes)
{
    TreeDatabase& trees = TreesOf(self);
    CheckPrototypeArray(prototypes, true);
    TreePrototype defaults;
    defaults.bendFactor = 1.0f;
    trees.SetTreePrototypes(ArrayToPrototypes(prototypes, defaults, &ManagedToTreePrototype));
}
void TerrainData_RemoveTreePrototype(ScriptingObjectPtr self, int index) { TreesOf(self).RemoveTreePrototype(index); }
void TerrainData_RemoveDetailPrototype(ScriptingObjectPtr self, int index) { DetailsOf(self).RemoveDetailPrototype(index); }
void TerrainData_RecalculateTreePositions(ScriptingObjectPtr self) { TreesOf(self).RecalculateTreePositions(); }

int TerrainData_GetAlphamapLayers(ScriptingObjectPtr self) { return SplatsOf(self).GetDepth(); }
ScriptingArrayPtr TerrainData_GetAlphamaps(ScriptingObjectPtr self, int x, int y, int width, int height)
{
    SplatDatabase& splats = SplatsOf(self);
    // The resolution used is that of the alpha maps, which differs from the heightmap's and the
    // detail map's.
    CheckRegionNoLargerThanMap(width, height, splats.GetAlphamapResolution());
    const int layers = splats.GetDepth();
    // Script indexes the result as [y, x, layer]. With 3 layers, the weights of one sample lie
    // side by side, and the next sample begins 3 values later.
    ScriptingArrayPtr array = CreateManagedArray3D(CommonClass(kCommonSystemSingle), size_t(height), size_t(width), size_t(layers));
    float* values = static_cast<float*>(GetScriptingArrayStart(array, sizeof(float)));
    // Zeroed first: a rectangle the alpha textures refuse leaves the block as it is.
    std::memset(values, 0, size_t(width) * size_t(height) * size_t(layers) * sizeof(float));
    // Without splat layers the array has a last dimension of 0 and no values, so there is nothing
    // to read.
    if (layers > 0)
        splats.GetAlphamaps(x, y, width, height, values);
    return array;
}
int TerrainData_GetAlphamapResolution(ScriptingObjectPtr self) { return SplatsOf(self).GetAlphamapResolution(); }
void TerrainData_SetAlphamapResolution(ScriptingObjectPtr self, int resolution) { SplatsOf(self).SetAlphamapResolution(resolution); }
int TerrainData_GetBaseMapResolution(ScriptingObjectPtr self) { return SplatsOf(self).GetBaseMapResolution(); }
void TerrainData_SetBaseMapResolution(ScriptingObjectPtr self, int resolution) { SplatsOf(self).SetBaseMapResolution(resolution); }
void TerrainData_SetAlphamaps(ScriptingObjectPtr self, int x, int y, int width, int height, ScriptingArrayPtr map)
{
    SplatDatabase& splats = SplatsOf(self);
    CheckNonNegativeSize(width, height);
    // Each sample carries one value per layer: 64 x 64 samples with 4 layers need 16384 values.
    // The depth is the terrain's current one, so an array made before a layer was added is refused
    // as too short.
    CheckArrayHolds(map, width, height, splats.GetDepth());
    if (splats.GetDepth() > 0)
        splats.SetAlphamaps(x, y, width, height, static_cast<const float*>(GetScriptingArrayStart(map, sizeof(float))));
}
void TerrainData_RecalculateBasemapIfDirty(ScriptingObjectPtr self) { SplatsOf(self).RecalculateBasemapIfDirty(); }
// Only sets or clears the mark; the base map itself is redone by RecalculateBasemapIfDirty.
void TerrainData_SetBasemapDirty(ScriptingObjectPtr self, ManagedBoolArgument dirty) { SplatsOf(self).SetBasemapDirty(IsManagedTrue(dirty)); }
ScriptingObjectPtr TerrainData_GetAlphamapTexture(ScriptingObjectPtr self, int index)
{
    SplatDatabase& splats = SplatsOf(self);
    // An index outside the textures gives null instead of an exception. Valid ones run from 0 to
    // the texture count less one; several layers can share a texture, so this is not a layer
    // index.
    if (index < 0 || index >= splats.GetAlphaTextureCount())
        return nullptr;
    return GetManagedWrapper(splats.GetAlphaTexture(index));
}
int TerrainData_GetAlphamapTextureCount(ScriptingObjectPtr self) { return SplatsOf(self).GetAlphaTextureCount(); }
ScriptingArrayPtr TerrainData_GetSplatPrototypes(ScriptingObjectPtr self)
{
    return PrototypesToArray(SplatsOf(self).GetSplatPrototypes(), kCommonSplatPrototype, &SplatPrototypeToManaged);
}
void TerrainData_SetSplatPrototypes(ScriptingObjectPtr self, ScriptingArrayPtr prototypes)
{
    SplatDatabase& splats = SplatsOf(self);
    CheckPrototypeArray(prototypes, false);
    // Splat prototypes start from the default record, and then all fields the managed class has
    // are copied over it.
    splats.SetSplatPrototypes(ArrayToPrototypes(prototypes, SplatPrototype(), &ManagedToSplatPrototype));
}
ManagedBoolResult TerrainData_HasTreeInstances(ScriptingObjectPtr self) { return ToManagedBool(TreesOf(self).HasTreeInstances()); }
// Adds a single tree without passing the whole list through script, as the treeInstances setter
// would.
void TerrainData_AddTree(ScriptingObjectPtr self, const TreeInstance* tree) { TreesOf(self).AddTree(*tree); }
int TerrainData_RemoveTrees(ScriptingObjectPtr self, const Vector2f* position, float radius, int prototypeIndex)
{
    // Returns the number reported by the database. The renderer is not told here; it has its own
    // RemoveTrees call for that.
    return TreesOf(self).RemoveTrees(*position, radius, prototypeIndex);
}

// Several names share one function because the maps are square: the heightmap resolution is its
// width, and detail width, height and resolution are one value, as are those of the alpha map. A
// map with unequal sides would need functions of its own.
const InternalCall kTerrainDataBindings[] = {
    {"IlvarEngine.TerrainData::Internal_Create", Entry<&TerrainData_Create>()},
    {"IlvarEngine.TerrainData::HasUser", Entry<&TerrainData_HasUser>()},
    {"IlvarEngine.TerrainData::AddUser", Entry<&TerrainData_AddUser>()},
    {"IlvarEngine.TerrainData::RemoveUser", Entry<&TerrainData_RemoveUser>()},
    {"IlvarEngine.TerrainData::get_heightmapWidth", Entry<&TerrainData_GetHeightmapWidth>()},
    {"IlvarEngine.TerrainData::get_heightmapHeight", Entry<&TerrainData_GetHeightmapHeight>()},
    {"IlvarEngine.TerrainData::get_heightmapResolution", Entry<&TerrainData_GetHeightmapWidth>()},
    {"IlvarEngine.TerrainData::set_heightmapResolution", Entry<&TerrainData_SetHeightmapResolution>()},
    {"IlvarEngine.TerrainData::get_heightmapScale", Entry<&TerrainData_GetHeightmapScale>()},
    {"IlvarEngine.TerrainData::INTERNAL_get_size", Entry<&TerrainData_GetSize>()},
    {"IlvarEngine.TerrainData::INTERNAL_set_size", Entry<&TerrainData_SetSize>()},
    {"IlvarEngine.TerrainData::GetHeight", Entry<&TerrainData_GetHeight>()},
    {"IlvarEngine.TerrainData::GetInterpolatedHeight", Entry<&TerrainData_GetInterpolatedHeight>()},
    {"IlvarEngine.TerrainData::GetHeights", Entry<&TerrainData_GetHeights>()},
    {"IlvarEngine.TerrainData::Internal_SetHeights", Entry<&TerrainData_SetHeights>()},
    {"IlvarEngine.TerrainData::Internal_SetHeightsDelayLOD", Entry<&TerrainData_SetHeightsDelayLOD>()},
    {"IlvarEngine.TerrainData::ComputeDelayedLod", Entry<&TerrainData_ComputeDelayedLod>()},
    {"IlvarEngine.TerrainData::GetSteepness", Entry<&TerrainData_GetSteepness>()},
    {"IlvarEngine.TerrainData::GetInterpolatedNormal", Entry<&TerrainData_GetInterpolatedNormal>()},
    {"IlvarEngine.TerrainData::GetAdjustedSize", Entry<&TerrainData_GetAdjustedSize>()},
    {"IlvarEngine.TerrainData::get_wavingGrassStrength", Entry<&TerrainData_GetWavingGrassStrength>()},
    {"IlvarEngine.TerrainData::set_wavingGrassStrength", Entry<&TerrainData_SetWavingGrassStrength>()},
    {"IlvarEngine.TerrainData::get_wavingGrassAmount", Entry<&TerrainData_GetWavingGrassAmount>()},
    {"IlvarEngine.TerrainData::set_wavingGrassAmount", Entry<&TerrainData_SetWavingGrassAmount>()},
    {"IlvarEngine.TerrainData::get_wavingGrassSpeed", Entry<&TerrainData_GetWavingGrassSpeed>()},
    {"IlvarEngine.TerrainData::set_wavingGrassSpeed", Entry<&TerrainData_SetWavingGrassSpeed>()},
    {"IlvarEngine.TerrainData::INTERNAL_get_wavingGrassTint", Entry<&TerrainData_GetWavingGrassTint>()},
    {"IlvarEngine.TerrainData::INTERNAL_set_wavingGrassTint", Entry<&TerrainData_SetWavingGrassTint>()},
    {"IlvarEngine.TerrainData::get_detailWidth", Entry<&TerrainData_GetDetailResolution>()},
    {"IlvarEngine.TerrainData::get_detailHeight", Entry<&TerrainData_GetDetailResolution>()},
    {"IlvarEngine.TerrainData::SetDetailResolution", Entry<&TerrainData_SetDetailResolution>()},
    {"IlvarEngine.TerrainData::get_detailResolution", Entry<&TerrainData_GetDetailResolution>()},
    {"IlvarEngine.TerrainData::get_detailResolutionPerPatch", Entry<&TerrainData_GetDetailResolutionPerPatch>()},
    {"IlvarEngine.TerrainData::ResetDirtyDetails", Entry<&TerrainData_ResetDirtyDetails>()},
    {"IlvarEngine.TerrainData::RefreshPrototypes", Entry<&TerrainData_RefreshPrototypes>()},
    {"IlvarEngine.TerrainData::get_detailPrototypes", Entry<&TerrainData_GetDetailPrototypes>()},
    {"IlvarEngine.TerrainData::set_detailPrototypes", Entry<&TerrainData_SetDetailPrototypes>()},
    {"IlvarEngine.TerrainData::GetSupportedLayers", Entry<&TerrainData_GetSupportedLayers>()},
    {"IlvarEngine.TerrainData::GetDetailLayer", Entry<&TerrainData_GetDetailLayer>()},
    {"IlvarEngine.TerrainData::Internal_SetDetailLayer", Entry<&TerrainData_SetDetailLayer>()},
    {"IlvarEngine.TerrainData::get_treeInstances", Entry<&TerrainData_GetTreeInstances>()},
    {"IlvarEngine.TerrainData::set_treeInstances", Entry<&TerrainData_SetTreeInstances>()},
    {"IlvarEngine.TerrainData::get_treePrototypes", Entry<&TerrainData_GetTreePrototypes>()},
    {"IlvarEngine.TerrainData::set_treePrototypes", Entry<&TerrainData_SetTreePrototypes>()},
    {"IlvarEngine.TerrainData::RemoveTreePrototype", Entry<&TerrainData_RemoveTreePrototype>()},
    {"IlvarEngine.TerrainData::RecalculateTreePositions", Entry<&TerrainData_RecalculateTreePositions>()},
    {"IlvarEngine.TerrainData::RemoveDetailPrototype", Entry<&TerrainData_RemoveDetailPrototype>()},
    {"IlvarEngine.TerrainData::get_alphamapLayers", Entry<&TerrainData_GetAlphamapLayers>()},
    {"IlvarEngine.TerrainData::GetAlphamaps", Entry<&TerrainData_GetAlphamaps>()},
    {"IlvarEngine.TerrainData::get_alphamapResolution", Entry<&TerrainData_GetAlphamapResolution>()},
    {"IlvarEngine.TerrainData::set_alphamapResolution", Entry<&TerrainData_SetAlphamapResolution>()},
    {"IlvarEngine.TerrainData::get_alphamapWidth", Entry<&TerrainData_GetAlphamapResolution>()},
    {"IlvarEngine.TerrainData::get_alphamapHeight", Entry<&TerrainData_GetAlphamapResolution>()},
    {"IlvarEngine.TerrainData::get_baseMapResolution", Entry<&TerrainData_GetBaseMapResolution>()},
    {"IlvarEngine.TerrainData::set_baseMapResolution", Entry<&TerrainData_SetBaseMapResolution>()},
    {"IlvarEngine.TerrainData::Internal_SetAlphamaps", Entry<&TerrainData_SetAlphamaps>()},
    {"IlvarEngine.TerrainData::RecalculateBasemapIfDirty", Entry<&TerrainData_RecalculateBasemapIfDirty>()},
    {"IlvarEngine.TerrainData::SetBasemapDirty", Entry<&TerrainData_SetBasemapDirty>()},
    {"IlvarEngine.TerrainData::GetAlphamapTexture", Entry<&TerrainData_GetAlphamapTexture>()},
    {"IlvarEngine.TerrainData::get_alphamapTextureCount", Entry<&TerrainData_GetAlphamapTextureCount>()},
    {"IlvarEngine.TerrainData::get_splatPrototypes", Entry<&TerrainData_GetSplatPrototypes>()},
    {"IlvarEngine.TerrainData::set_splatPrototypes", Entry<&TerrainData_SetSplatPrototypes>()},
    {"IlvarEngine.TerrainData::HasTreeInstances", Entry<&TerrainData_HasTreeInstances>()},
    {"IlvarEngine.TerrainData::AddTree", Entry<&TerrainData_AddTree>()},
    {"IlvarEngine.TerrainData::INTERNAL_CALL_RemoveTrees", Entry<&TerrainData_RemoveTrees>()},
};

// --- TreeRenderer -------------------------------------------------------------------------------

// The draw settings TreeRenderer.Render packs, in managed field order.
struct TreeRenderSettings
{
    float billboardDistance;
    float treeDistance;
    float crossFadeLength;
    int maxMeshTrees;
    int layer;
};
// Bounds the array on the stack in TreeRenderer_Render; raising it costs stack space for one
// pointer per light.
constexpr int kMaxTreeLights = 16;

void TreeRenderer_Create(ScriptingObjectPtr self, ScriptingObjectPtr terrainData, const Vector3f* position, int lightmapIndex)
{
    if (self == nullptr)
        ThrowNullReferenceForMissingObject();
    // Unlike the other two renderers, this one is given a reference, so the terrain data must
    // exist, and a missing one raises before anything is allocated.
    TerrainData& data = ManagedObjectToTerrainDataOrThrow(terrainData);
    NativeSlot<TreeRenderer>(self) = new TreeRenderer(data, *position, lightmapIndex);
}
void TreeRenderer_ReloadTrees(ScriptingObjectPtr self) { NativeRenderer<TreeRenderer>(self).ReloadTrees(); }
void TreeRenderer_Render(ScriptingObjectPtr self, ScriptingObjectPtr camera, ScriptingArrayPtr lights, const TreeRenderSettings* settings)
{
    TreeRenderer& renderer = NativeRenderer<TreeRenderer>(self);
    Light* converted[kMaxTreeLights] = {};
    // Limits the count to the size of the local array. Of 20 lights the first 16 are used and the
    // last 4 ignored; of 3 lights only 3 are passed on.
    const int count = int(std::min<size_t>(GetScriptingArrayLength(lights), kMaxTreeLights));
    for (int i = 0; i < count; ++i)
        converted[i] = ManagedObjectToLight(GetScriptingArrayObject(lights, size_t(i)));
    // The camera is resolved before Render starts, so a missing one raises without a partly drawn
    // frame.
    Camera& target = ManagedObjectToCameraOrThrow(camera);
    renderer.Render(target, converted, count, settings->billboardDistance, settings->treeDistance, settings->crossFadeLength, settings->maxMeshTrees,
                    settings->layer);
}
void TreeRenderer_RenderShadowCasters(ScriptingObjectPtr self, ScriptingObjectPtr light, ScriptingObjectPtr camera, float distance, int maximum, int layer)
{
    TreeRenderer& renderer = NativeRenderer<TreeRenderer>(self);
    // Both the light and the camera are required here, whereas Render converts its lights without
    // raising for a missing one.
    Light& caster = ManagedObjectToLightOrThrow(light);
    Camera& target = ManagedObjectToCameraOrThrow(camera);
    renderer.RenderShadowCasters(caster, target, distance, maximum, layer);
}
void TreeRenderer_Cleanup(ScriptingObjectPtr self)
{
    // Plays the part that Dispose has for the other renderers: it frees the renderer and clears
    // the slot, so it can be called again and later calls raise.
    TreeRenderer*& slot = NativeSlot<TreeRenderer>(self);
    delete slot;
    slot = nullptr;
}
// Puts one tree into the renderer only; the database gets its copy through TerrainData.AddTree.
void TreeRenderer_InjectTree(ScriptingObjectPtr self, const TreeInstance* tree) { NativeRenderer<TreeRenderer>(self).InjectTree(*tree); }
// Rebuilds from the database; the region arguments are not needed for that.
void TreeRenderer_RemoveTrees(ScriptingObjectPtr self, const Vector3f*, float, int) { NativeRenderer<TreeRenderer>(self).ReloadTrees(); }
void TreeRenderer_InvalidateImposters(ScriptingObjectPtr self) { NativeRenderer<TreeRenderer>(self).InvalidateImposters(); }
int TreeRenderer_GetLightmapIndex(ScriptingObjectPtr self) { return NativeRenderer<TreeRenderer>(self).GetLightmapIndex(); }
void TreeRenderer_SetLightmapIndex(ScriptingObjectPtr self, int value) { NativeRenderer<TreeRenderer>(self).SetLightmapIndex(value); }

const InternalCall kTreeRendererBindings[] = {
    {"IlvarEngine.TreeRenderer::INTERNAL_CALL_TreeRenderer", Entry<&TreeRenderer_Create>()},
    {"IlvarEngine.TreeRenderer::ReloadTrees", Entry<&TreeRenderer_ReloadTrees>()},
    {"IlvarEngine.TreeRenderer::Render", Entry<&TreeRenderer_Render>()},
    {"IlvarEngine.TreeRenderer::RenderShadowCasters", Entry<&TreeRenderer_RenderShadowCasters>()},
    {"IlvarEngine.TreeRenderer::Cleanup", Entry<&TreeRenderer_Cleanup>()},
    {"IlvarEngine.TreeRenderer::InjectTree", Entry<&TreeRenderer_InjectTree>()},
    {"IlvarEngine.TreeRenderer::INTERNAL_CALL_RemoveTrees", Entry<&TreeRenderer_RemoveTrees>()},
    {"IlvarEngine.TreeRenderer::InvalidateImposters", Entry<&TreeRenderer_InvalidateImposters>()},
    {"IlvarEngine.TreeRenderer::get_lightmapIndex", Entry<&TreeRenderer_GetLightmapIndex>()},
    {"IlvarEngine.TreeRenderer::set_lightmapIndex", Entry<&TreeRenderer_SetLightmapIndex>()},
};

// --- components ---------------------------------------------------------------------------------

template<int (WindZone::*Get)() const>
int WindZoneGetInt(ScriptingObjectPtr self)
{
    // The getter is a template argument, so each property gets a plain function of its own that
    // the table can point to, without one written by hand for each. The four templates differ only
    // in value type and direction.
    return (ManagedObjectToWindZoneOrThrow(self).*Get)();
}
template<void (WindZone::*Set)(int)>
void WindZoneSetInt(ScriptingObjectPtr self, int value)
{
    (ManagedObjectToWindZoneOrThrow(self).*Set)(value);
}
template<float (WindZone::*Get)() const>
float WindZoneGet(ScriptingObjectPtr self)
{
    return (ManagedObjectToWindZoneOrThrow(self).*Get)();
}
template<void (WindZone::*Set)(float)>
void WindZoneSet(ScriptingObjectPtr self, float value)
{
    (ManagedObjectToWindZoneOrThrow(self).*Set)(value);
}

// The getter and setter in one line pair must name the same property, since the compiler accepts
// any WindZone member with a matching signature.
const InternalCall kWindZoneBindings[] = {
    {"IlvarEngine.WindZone::get_mode", Entry<&WindZoneGetInt<&WindZone::GetMode>>()},
    {"IlvarEngine.WindZone::set_mode", Entry<&WindZoneSetInt<&WindZone::SetMode>>()},
    {"IlvarEngine.WindZone::get_radius", Entry<&WindZoneGet<&WindZone::GetRadius>>()},
    {"IlvarEngine.WindZone::set_radius", Entry<&WindZoneSet<&WindZone::SetRadius>>()},
    {"IlvarEngine.WindZone::get_windMain", Entry<&WindZoneGet<&WindZone::GetWindMain>>()},
    {"IlvarEngine.WindZone::set_windMain", Entry<&WindZoneSet<&WindZone::SetWindMain>>()},
    {"IlvarEngine.WindZone::get_windTurbulence", Entry<&WindZoneGet<&WindZone::GetWindTurbulence>>()},
    {"IlvarEngine.WindZone::set_windTurbulence", Entry<&WindZoneSet<&WindZone::SetWindTurbulence>>()},
    {"IlvarEngine.WindZone::get_windPulseMagnitude", Entry<&WindZoneGet<&WindZone::GetWindPulseMagnitude>>()},
    {"IlvarEngine.WindZone::set_windPulseMagnitude", Entry<&WindZoneSet<&WindZone::SetWindPulseMagnitude>>()},
    {"IlvarEngine.WindZone::get_windPulseFrequency", Entry<&WindZoneGet<&WindZone::GetWindPulseFrequency>>()},
    {"IlvarEngine.WindZone::set_windPulseFrequency", Entry<&WindZoneSet<&WindZone::SetWindPulseFrequency>>()},
};

// The player keeps no tree data: reading gives null, writing is ignored.
ScriptingObjectPtr Tree_GetData(ScriptingObjectPtr self)
{
    // Called only so that a missing tree raises; the setter does the same and then ignores its
    // value.
    ManagedObjectToTreeOrThrow(self);
    return nullptr;
}
void Tree_SetData(ScriptingObjectPtr self, ScriptingObjectPtr) { ManagedObjectToTreeOrThrow(self); }

const InternalCall kTreeBindings[] = {
    {"IlvarEngine.Tree::get_data", Entry<&Tree_GetData>()},
    {"IlvarEngine.Tree::set_data", Entry<&Tree_SetData>()},
};

ScriptingObjectPtr TerrainCollider_GetTerrainData(ScriptingObjectPtr self)
{
    // The collider hands back its terrain data directly, so no reference by ID has to be resolved
    // here as for the terrain renderer.
    return GetManagedWrapper(ManagedObjectToTerrainColliderOrThrow(self).GetTerrainData());
}
void TerrainCollider_SetTerrainData(ScriptingObjectPtr self, ScriptingObjectPtr value)
{
    TerrainCollider& collider = ManagedObjectToTerrainColliderOrThrow(self);
    // Null is accepted and takes the terrain data away from the collider; only a missing collider
    // raises.
    collider.SetTerrainData(PPtr<TerrainData>(ManagedObjectToTerrainData(value)));
}

const InternalCall kTerrainColliderBindings[] = {
    {"IlvarEngine.TerrainCollider::get_terrainData", Entry<&TerrainCollider_GetTerrainData>()},
    {"IlvarEngine.TerrainCollider::set_terrainData", Entry<&TerrainCollider_SetTerrainData>()},
};
} // namespace TerrainBindings
} // namespace

std::vector<InternalCallTable> GetTerrainBindings()
{
    using namespace TerrainBindings;
    // One table per managed class, returned together because this code covers seven classes. A
    // table that is not listed here is never handed to the caller, and its managed methods would
    // stay unbound.
    return {InternalCallTable(kTerrainRendererBindings), InternalCallTable(kDetailRendererBindings), InternalCallTable(kTerrainDataBindings),
            InternalCallTable(kTreeRendererBindings),    InternalCallTable(kWindZoneBindings),        InternalCallTable(kTreeBindings),           InternalCallTable(kTerrainColliderBindings)};
}
