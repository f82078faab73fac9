/*
 * Binds the managed mesh types to native code through a table of names and functions, which
 * GetMeshBindings hands to the caller. Each binding first turns the managed object into its native
 * one, then moves data between script arrays and the mesh, renderer or combiner. Mesh channel
 * accessors and most index accessors first pass a readability check that logs an error and leaves
 * a getter with an empty array, a setter with no effect. Reads go out through CopyChannel,
 * IntArray or a direct copy, and script arrays mostly come in through ArrayData, which reduces
 * null and empty to the same case. Combining calls repack managed records into native ones before
 * the combiner runs.
 */
#include "Runtime/ExportGenerated/MeshBindings.h"

#include "Runtime/ExportGenerated/FiniteArguments.h"
#include "Runtime/ExportGenerated/GraphicsBindingConversions.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Filters/Mesh/MeshCombiner.h"
#include "Runtime/Filters/Mesh/MeshStriper.h"
#include "Runtime/Filters/Renderer/MeshFilter.h"
#include "Runtime/Filters/Renderer/SkinnedMeshRenderer.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/VBO.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Format.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
namespace MeshBindings
{
ILVAR_GRAPHICS_CONVERSION(Mesh)
ILVAR_GRAPHICS_CONVERSION(MeshFilter)
ILVAR_GRAPHICS_CONVERSION(SkinnedMeshRenderer)
ILVAR_GRAPHICS_CONVERSION(Transform)

Mesh& Self(ScriptingObjectPtr self)
{
    // Returns a reference, so callers have no null case to handle: a managed object that yields no
    // mesh ends the call inside this conversion. Bindings call it before they touch the mesh.
    return ManagedObjectToMeshOrThrow(self);
}

// Looks up the managed class that serves as element type when a result array is created.
ScriptingClassPtr Common(int slot)
{
    return GetScriptingManager().GetCommonClass(slot);
}

// A vertex-data call on a mesh that is not readable is refused with the call's message.
bool Readable(const Mesh& mesh, const char* message)
{
    // Callers must test the result, since after logging the function simply returns false and the
    // binding carries on.
    if (mesh.GetIsReadable())
        return true;
    // The message needs exactly one %s, which takes the mesh name: for a mesh called Rock the uv
    // text becomes "Not allowed to access uv on mesh 'Rock'". The instance ID ties the log entry
    // to that mesh.
    ScriptError(Format(message, mesh.GetName()), mesh.GetInstanceID());
    return false;
}

// A channel's vertices as managed elements of elementSize bytes, stepping by the channel's stride.
// Each element takes min(channel size, element size) bytes; the rest stays zero, so a channel
// stored narrower than the element is never read past its end.
ScriptingArrayPtr CopyChannel(const Mesh& mesh, int channel, int slot, size_t elementSize)
{
    // No readability test happens here; GetChannel makes it before calling.
    const VertexData& data = mesh.GetVertexData();
    // A missing channel, absent vertex memory and a mesh of no vertices all give an empty array
    // rather than null, so scripts can read its length without a check. It also keeps the channel
    // lookups below from running without data.
    if (!data.HasChannel(channel) || data.GetDataPtr() == nullptr || data.GetVertexCount() == 0)
        return CreateManagedArray(Common(slot), 0);
    const size_t count = data.GetVertexCount();
    ScriptingArrayPtr array = CreateManagedArray(Common(slot), count);
    UInt8* out = static_cast<UInt8*>(GetScriptingArrayStart(array, int(elementSize)));
    const ChannelInfo& info = data.GetChannel(channel);
    // Bytes one vertex really occupies in this channel: the size of one component times the number
    // of components.
    const size_t channelSize = size_t(GetChannelFormatSize(info.format)) * info.dimension;
    // With 8 stored bytes and a 12-byte element, 8 are copied and the last 4 stay zero. With 16
    // stored bytes and a 12-byte element, 12 are copied, so the write never runs into the next
    // element.
    const size_t copied = std::min(channelSize, elementSize);
    const UInt8* in = data.GetChannelDataPtr(channel);
    const UInt32 stride = data.GetChannelStride(channel);
    // Source and destination advance by different steps because channels may be interleaved. With
    // a stride of 32 and 12-byte elements, vertex 2 is read at byte 64 of the channel and written
    // at byte 24 of the array.
    for (size_t i = 0; i < count; ++i, in += stride, out += elementSize)
        std::memcpy(out, in, copied);
    return array;
}

// Gives typed access to a script array's own memory, without a copy, so the pointer is good only
// as long as the array is. T must have the size and layout of the managed element, as sizeof(T) is
// the element size used to find the data.
template<class T>
const T* ArrayData(ScriptingArrayPtr array, UInt32& count)
{
    // Null and empty arrays both end as count 0 with a null pointer. Callers can therefore loop up
    // to count without testing the pointer, but must test it where a callee needs a real address.
    count = array != nullptr ? UInt32(GetScriptingArrayLength(array)) : 0;
    return count != 0 ? static_cast<const T*>(GetScriptingArrayStart(array, sizeof(T))) : nullptr;
}

// Copies the bits unchanged from unsigned to the managed signed type, so values up to 2147483647
// read the same on both sides. An empty vector gives an empty array, which is how refused index
// getters answer.
ScriptingArrayPtr IntArray(const std::vector<UInt32>& values)
{
    ScriptingArrayPtr array = CreateManagedArray(Common(kCommonSystemInt32), values.size());
    if (!values.empty())
        std::memcpy(GetScriptingArrayStart(array, sizeof(int)), values.data(), values.size() * sizeof(UInt32));
    return array;
}

// Turns the instance ID stored in a managed record into a mesh pointer; the conversion from PPtr
// to Mesh* happens in the return.
Mesh* ResolveMesh(SInt32 instanceID)
{
    PPtr<Mesh> mesh;
    mesh.SetInstanceID(instanceID);
    return mesh;
}

// ---- Mesh ----

void Mesh_CUSTOM_Internal_Create(ScriptingObjectPtr managed)
{
    // Order matters: the native mesh is reset first, then tied to its managed object, and only
    // then completed, so CompleteLoad runs on a mesh that already has its wrapper.
    Mesh* mesh = static_cast<Mesh*>(Object::CreateByClassID(ClassID(Mesh)));
    mesh->Reset();
    AttachManagedWrapper(managed, mesh);
    mesh->CompleteLoad(4);
}

void Mesh_CUSTOM_Clear(ScriptingObjectPtr self, ManagedBoolArgument keepVertexLayout)
{
    Self(self).Clear(IsManagedTrue(keepVertexLayout));
}

// Registered under both get_isReadable and get_canAccess, so the two managed properties always
// agree. It is the same flag that Readable tests.
ManagedBoolResult Mesh_Get_Custom_PropIsReadable(ScriptingObjectPtr self)
{
    return ToManagedBool(Self(self).GetIsReadable());
}

// Shared body of the channel getters. The three constants belong together: Size must be the byte
// size of the elements of the managed class in Slot, or CopyChannel would step through the array
// wrongly.
template<int Channel, int Slot, size_t Size>
ScriptingArrayPtr GetChannel(ScriptingObjectPtr self, const char* message)
{
    Mesh& mesh = Self(self);
    // A refused read still returns an array of the right element type, with length 0, after the
    // error is logged.
    if (!Readable(mesh, message))
        return CreateManagedArray(Common(Slot), 0);
    return CopyChannel(mesh, Channel, Slot, Size);
}

// Hands a script array to one of the mesh's channel setters, once the mesh may be read.
template<class T, void (Mesh::*Setter)(const T*, UInt32)>
void SetChannel(ScriptingObjectPtr self, ScriptingArrayPtr values, const char* message)
{
    Mesh& mesh = Self(self);
    if (!Readable(mesh, message))
        return;
    // ArrayData fills the count, so it must run before the setter is called. A null or empty
    // script array reaches the setter as a null pointer with count 0.
    UInt32 count;
    const T* data = ArrayData<T>(values, count);
    (mesh.*Setter)(data, count);
}

// The getter and setter of a channel carry the same message, so scripts see one wording whichever
// direction was refused.
ScriptingArrayPtr Mesh_Get_Custom_PropVertices(ScriptingObjectPtr self)
{
    return GetChannel<kShaderChannelVertex, kCommonVector3, sizeof(Vector3f)>(self, "Not allowed to access vertices on mesh '%s'");
}
void Mesh_Set_Custom_PropVertices(ScriptingObjectPtr self, ScriptingArrayPtr values)
{
    SetChannel<Vector3f, &Mesh::SetVertices>(self, values, "Not allowed to access vertices on mesh '%s'");
}
ScriptingArrayPtr Mesh_Get_Custom_PropNormals(ScriptingObjectPtr self)
{
    return GetChannel<kShaderChannelNormal, kCommonVector3, sizeof(Vector3f)>(self, "Not allowed to access normals on mesh '%s'");
}
void Mesh_Set_Custom_PropNormals(ScriptingObjectPtr self, ScriptingArrayPtr values)
{
    SetChannel<Vector3f, &Mesh::SetNormals>(self, values, "Not allowed to access normals on mesh '%s'");
}
// Tangents have four components, unlike vertices and normals, so they use the Vector4 class and
// size together.
ScriptingArrayPtr Mesh_Get_Custom_PropTangents(ScriptingObjectPtr self)
{
    return GetChannel<kShaderChannelTangent, kCommonVector4, sizeof(Vector4f)>(self, "Not allowed to access tangents on mesh '%s'");
}
void Mesh_Set_Custom_PropTangents(ScriptingObjectPtr self, ScriptingArrayPtr values)
{
    SetChannel<Vector4f, &Mesh::SetTangents>(self, values, "Not allowed to access tangents on mesh '%s'");
}
ScriptingArrayPtr Mesh_Get_Custom_PropUv(ScriptingObjectPtr self)
{
    return GetChannel<kShaderChannelTexCoord0, kCommonVector2, sizeof(Vector2f)>(self, "Not allowed to access uv on mesh '%s'");
}
ScriptingArrayPtr Mesh_Get_Custom_PropUv2(ScriptingObjectPtr self)
{
    return GetChannel<kShaderChannelTexCoord1, kCommonVector2, sizeof(Vector2f)>(self, "Not allowed to access uv2 on mesh '%s'");
}
// Separate from SetChannel because Mesh::SetUv also takes the number of the set. Set is fixed at
// compile time and picks both the message and the target: 0 is uv, and the table's other instance,
// 1, is uv2.
template<int Set>
void SetUv(ScriptingObjectPtr self, ScriptingArrayPtr values)
{
    Mesh& mesh = Self(self);
    if (!Readable(mesh, Set == 0 ? "Not allowed to access uv on mesh '%s'" : "Not allowed to access uv2 on mesh '%s'"))
        return;
    UInt32 count;
    const Vector2f* data = ArrayData<Vector2f>(values, count);
    mesh.SetUv(Set, data, count);
}

void Mesh_CUSTOM_INTERNAL_get_bounds(ScriptingObjectPtr self, AABB* value)
{
    *value = Self(self).GetBounds();
}
// The bounds are what the renderers cull with: bounds that are not finite are refused.
void Mesh_CUSTOM_INTERNAL_set_bounds(ScriptingObjectPtr self, const AABB* value)
{
    // The mesh is resolved before the values are checked, because its instance ID goes into the
    // check.
    Mesh& mesh = Self(self);
    const Vector3f& center = value->GetCenter();
    const Vector3f& extent = value->GetExtent();
    // All six components are tested together: a single NaN or infinity, say in extent.y, leaves
    // the previous bounds untouched instead of storing part of the new ones.
    if (AcceptFiniteScriptValues("Mesh.bounds", {center.x, center.y, center.z, extent.x, extent.y, extent.z}, mesh.GetInstanceID()))
        mesh.SetBounds(*value);
}

// Shared by the getters and setters of colors and colors32, which are two views of the same vertex
// channel.
const char kColorsMessage[] = "Not allowed to access colors on mesh '%s'";

ScriptingArrayPtr Mesh_Get_Custom_PropColors(ScriptingObjectPtr self)
{
    Mesh& mesh = Self(self);
    // The readability test comes first, so a refused mesh is logged, while a readable mesh without
    // colors quietly gives an empty array.
    if (!Readable(mesh, kColorsMessage) || !mesh.GetVertexData().HasChannel(kShaderChannelColor))
        return CreateManagedArray(Common(kCommonColor), 0);
    ScriptingArrayPtr array = CreateManagedArray(Common(kCommonColor), mesh.GetVertexCount());
    // The mesh fills the array itself instead of going through CopyChannel: the one color channel
    // is served both as ColorRGBAf and as ColorRGBA32, so a plain byte copy could not suit both.
    // The array start is requested only when there is an element to write.
    if (mesh.GetVertexCount() != 0)
        mesh.GetColors(static_cast<ColorRGBAf*>(GetScriptingArrayStart(array, sizeof(ColorRGBAf))));
    return array;
}
void Mesh_Set_Custom_PropColors(ScriptingObjectPtr self, ScriptingArrayPtr values)
{
    SetChannel<ColorRGBAf, &Mesh::SetColors>(self, values, kColorsMessage);
}
ScriptingArrayPtr Mesh_Get_Custom_PropColors32(ScriptingObjectPtr self)
{
    Mesh& mesh = Self(self);
    if (!Readable(mesh, kColorsMessage) || !mesh.GetVertexData().HasChannel(kShaderChannelColor))
        return CreateManagedArray(Common(kCommonColor32), 0);
    // Sized by the vertex count, since GetColors32 is given only the address and no length.
    ScriptingArrayPtr array = CreateManagedArray(Common(kCommonColor32), mesh.GetVertexCount());
    if (mesh.GetVertexCount() != 0)
        mesh.GetColors32(static_cast<ColorRGBA32*>(GetScriptingArrayStart(array, sizeof(ColorRGBA32))));
    return array;
}
void Mesh_Set_Custom_PropColors32(ScriptingObjectPtr self, ScriptingArrayPtr values)
{
    SetChannel<ColorRGBA32, &Mesh::SetColors32>(self, values, kColorsMessage);
}

void Mesh_CUSTOM_RecalculateBounds(ScriptingObjectPtr self)
{
    Mesh& mesh = Self(self);
    // On a mesh that is not readable the error is logged and the bounds stay as they were.
    if (Readable(mesh, "Not allowed to call RecalculateBounds() on mesh '%s'"))
        mesh.RecalculateBounds();
}
void Mesh_CUSTOM_RecalculateNormals(ScriptingObjectPtr self)
{
    Mesh& mesh = Self(self);
    if (Readable(mesh, "Not allowed to call RecalculateNormals() on mesh '%s'"))
        mesh.RecalculateNormals();
}
// Accepts the call and does nothing; the table entry keeps the managed method bound.
void Mesh_CUSTOM_Optimize(ScriptingObjectPtr)
{
}

const char kTrianglesMessage[] = "Not allowed to access triangles on mesh '%s'";

ScriptingArrayPtr Mesh_Get_Custom_PropTriangles(ScriptingObjectPtr self)
{
    Mesh& mesh = Self(self);
    // Stays empty when access is refused, so the shared return below yields an empty array without
    // a branch of its own.
    std::vector<UInt32> triangles;
    if (Readable(mesh, kTrianglesMessage))
        mesh.GetTriangles(triangles);
    return IntArray(triangles);
}
void Mesh_Set_Custom_PropTriangles(ScriptingObjectPtr self, ScriptingArrayPtr values)
{
    Mesh& mesh = Self(self);
    if (!Readable(mesh, kTrianglesMessage))
        return;
    UInt32 count;
    const UInt32* data = ArrayData<UInt32>(values, count);
    // Gives the empty case a valid address. With count 0 there is no index to read, so the value
    // itself has no meaning.
    static const UInt32 kNone = 0;
    // Assigning the whole triangle list reduces the mesh to a single submesh, and this must come
    // before the indices are stored in submesh 0. A mesh with three submeshes has one afterwards.
    mesh.SetSubMeshCount(1);
    mesh.SetSubMeshIndices(data != nullptr ? data : &kNone, count, 0, kPrimitiveTriangles, 0);
}
ScriptingArrayPtr Mesh_CUSTOM_GetTriangles(ScriptingObjectPtr self, int subMesh)
{
    Mesh& mesh = Self(self);
    std::vector<UInt32> triangles;
    // The submesh number is passed on as unsigned, so -1 arrives at the mesh as 4294967295 rather
    // than as a negative number.
    if (Readable(mesh, "Not allowed to call GetTriangles() on mesh '%s'"))
        mesh.GetSubMeshTriangles(UInt32(subMesh), triangles);
    return IntArray(triangles);
}
// Indices of any topology into one submesh; an empty array stores an empty list.
void StoreIndices(Mesh& mesh, ScriptingArrayPtr values, int subMesh, int topology)
{
    UInt32 count;
    const UInt32* data = ArrayData<UInt32>(values, count);
    // Stands in for the null pointer that ArrayData returns for an empty array, so the mesh gets a
    // valid address together with count 0.
    static const UInt32 kNone = 0;
    mesh.SetSubMeshIndices(data != nullptr ? data : &kNone, count, UInt32(subMesh), topology, 0);
}
// Always stores a triangle list; SetIndices is the route for other topologies.
void Mesh_CUSTOM_SetTriangles(ScriptingObjectPtr self, ScriptingArrayPtr values, int subMesh)
{
    Mesh& mesh = Self(self);
    if (Readable(mesh, "Not allowed to call SetTriangles() on mesh '%s'"))
        StoreIndices(mesh, values, subMesh, kPrimitiveTriangles);
}
ScriptingArrayPtr Mesh_CUSTOM_GetIndices(ScriptingObjectPtr self, int subMesh)
{
    Mesh& mesh = Self(self);
    std::vector<UInt32> indices;
    if (Readable(mesh, "Not allowed to call GetIndices() on mesh '%s'"))
        mesh.GetIndices(UInt32(subMesh), indices);
    return IntArray(indices);
}
void Mesh_CUSTOM_SetIndices(ScriptingObjectPtr self, ScriptingArrayPtr values, int topology, int subMesh)
{
    Mesh& mesh = Self(self);
    // The managed call passes topology before submesh, while StoreIndices takes submesh before
    // topology. Both are ints, so the compiler would not notice a swap.
    if (Readable(mesh, "Not allowed to call SetIndices() on mesh '%s'"))
        StoreIndices(mesh, values, subMesh, topology);
}
int Mesh_CUSTOM_GetTopology(ScriptingObjectPtr self, int subMesh)
{
    Mesh& mesh = Self(self);
    // The unsigned cast lets one comparison catch both ends: -1 becomes 4294967295 and fails just
    // like an index equal to the submesh count.
    if (UInt32(subMesh) >= mesh.GetSubMeshCount())
    {
        ScriptError("Failed getting topology. Submesh index is out of bounds.", mesh.GetInstanceID());
        // This 0 only fills the return value; the logged error is what marks the failure.
        return 0;
    }
    return mesh.GetSubMesh(UInt32(subMesh)).topology;
}
// Counts are available even when the mesh is not readable, as no vertex data leaves the mesh.
int Mesh_Get_Custom_PropVertexCount(ScriptingObjectPtr self)
{
    return int(Self(self).GetVertexCount());
}
int Mesh_Get_Custom_PropSubMeshCount(ScriptingObjectPtr self)
{
    return int(Self(self).GetSubMeshCount());
}
void Mesh_Set_Custom_PropSubMeshCount(ScriptingObjectPtr self, int count)
{
    Mesh& mesh = Self(self);
    // Must be tested before the cast below, which would turn -1 into a request for 4294967295
    // submeshes.
    if (count < 0)
    {
        ScriptError("subMeshCount can't be set to negative value", mesh.GetInstanceID());
        return;
    }
    mesh.SetSubMeshCount(UInt32(count));
}
// Strips are not stored as such: the strip is expanded to a triangle list first. A strip of 4
// distinct indices describes two triangles, which take 6 indices, and the submesh is stored with
// triangle topology.
void Mesh_CUSTOM_SetTriangleStrip(ScriptingObjectPtr self, ScriptingArrayPtr strip, int subMesh)
{
    Mesh& mesh = Self(self);
    UInt32 count;
    const UInt32* data = ArrayData<UInt32>(strip, count);
    std::vector<UInt32> triangles;
    // A null or empty strip skips the expansion, leaving an empty list that still replaces the
    // indices of the submesh.
    if (data != nullptr)
        AppendStripAsTriangles(data, int(count), triangles);
    static const UInt32 kNone = 0;
    mesh.SetSubMeshIndices(triangles.empty() ? &kNone : triangles.data(), UInt32(triangles.size()), UInt32(subMesh), kPrimitiveTriangles, 0);
}
// Builds a strip from the submesh's triangles on each call, so the result need not equal a strip
// that was set earlier.
ScriptingArrayPtr Mesh_CUSTOM_GetTriangleStrip(ScriptingObjectPtr self, int subMesh)
{
    Mesh& mesh = Self(self);
    std::vector<UInt32> triangles;
    mesh.GetSubMeshTriangles(UInt32(subMesh), triangles);
    std::vector<UInt32> strip;
    // Clearing discards whatever a failed conversion left behind, so scripts get either a complete
    // strip or an empty array. The empty test comes first, so the striper is not called without
    // triangles.
    if (triangles.empty() || !StripifyTriangles(triangles.data(), int(triangles.size()), strip))
        strip.clear();
    return IntArray(strip);
}

// The managed CombineInstance.
struct ManagedCombineInstance
{
    // Field order and sizes must mirror the managed struct, because the array memory is read
    // directly as these records. The mesh is held as an instance ID, not a pointer.
    SInt32 meshID;
    SInt32 subMeshIndex;
    Matrix4x4f transform;
};

void Mesh_CUSTOM_CombineMeshes(ScriptingObjectPtr self, ScriptingArrayPtr combine, ManagedBoolArgument mergeSubMeshes,
                               ManagedBoolArgument useMatrices)
{
    Mesh& target = Self(self);
    UInt32 count;
    const ManagedCombineInstance* sources = ArrayData<ManagedCombineInstance>(combine, count);
    CombineInstanceRecordList records;
    // One record is made for each source, in the same order. With a null or empty array no record
    // is filled, and the combiner still runs with an empty list.
    ResizeCombineInstanceRecords(records, count);
    for (UInt32 i = 0; i < count; ++i)
    {
        records[i].mesh = ResolveMesh(sources[i].meshID);
        records[i].subMeshIndex = sources[i].subMeshIndex;
        records[i].transform = sources[i].transform;
    }
    // The two flags are converted from managed to native booleans only here, and the combined
    // result goes into the mesh the script called on.
    CombineMeshes(records, target, IsManagedTrue(mergeSubMeshes), IsManagedTrue(useMatrices));
}

// The skin records the mesh holds (at most its vertex count), padded with zero records to the
// vertex count; empty without skin.
ScriptingArrayPtr Mesh_Get_Custom_PropBoneWeights(ScriptingObjectPtr self)
{
    Mesh& mesh = Self(self);
    const std::vector<BoneInfluence>& skin = mesh.GetBoneWeights();
    // Sized by the vertices rather than by the stored records, so scripts can index the array by
    // vertex. A mesh without skin gives length 0, not an array of zero weights.
    const size_t count = skin.empty() ? 0 : mesh.GetVertexCount();
    ScriptingArrayPtr array = CreateManagedArray(Common(kCommonBoneWeight), count);
    if (count != 0)
    {
        UInt8* out = static_cast<UInt8*>(GetScriptingArrayStart(array, sizeof(BoneInfluence)));
        // With 100 vertices and 60 records, 60 are copied and the last 40 elements are zeroed. The
        // minimum also keeps the copy inside the array should there be more records than vertices.
        const size_t copied = std::min(count, skin.size());
        std::memcpy(out, skin.data(), copied * sizeof(BoneInfluence));
        std::memset(out + copied * sizeof(BoneInfluence), 0, (count - copied) * sizeof(BoneInfluence));
    }
    return array;
}
void Mesh_Set_Custom_PropBoneWeights(ScriptingObjectPtr self, ScriptingArrayPtr values)
{
    Mesh& mesh = Self(self);
    // Managed elements are only 4-byte aligned: copied into aligned records first.
    std::vector<BoneInfluence> weights(values != nullptr ? GetScriptingArrayLength(values) : 0);
    // A raw byte copy, so BoneInfluence must have the same layout as the managed element. An empty
    // array is skipped, as there is nothing to copy.
    if (!weights.empty())
        std::memcpy(static_cast<void*>(weights.data()), GetScriptingArrayStart(values, sizeof(BoneInfluence)), weights.size() * sizeof(BoneInfluence));
    // The records live in a local vector, so the pointer is valid only until this binding returns.
    mesh.SetBoneWeights(weights.empty() ? nullptr : weights.data(), UInt32(weights.size()));
}
ScriptingArrayPtr Mesh_Get_Custom_PropBindposes(ScriptingObjectPtr self)
{
    const std::vector<Matrix4x4f>& poses = Self(self).GetBindposes();
    // One matrix for each stored bind pose, in stored order; a mesh without any gives an empty
    // array.
    ScriptingArrayPtr array = CreateManagedArray(Common(kCommonMatrix4x4), poses.size());
    if (!poses.empty())
        std::memcpy(GetScriptingArrayStart(array, sizeof(Matrix4x4f)), poses.data(), poses.size() * sizeof(Matrix4x4f));
    return array;
}
void Mesh_Set_Custom_PropBindposes(ScriptingObjectPtr self, ScriptingArrayPtr values)
{
    UInt32 count;
    // A null array from the script arrives as a null pointer with count 0, the same as an empty
    // one.
    const Matrix4x4f* data = ArrayData<Matrix4x4f>(values, count);
    Self(self).SetBindposes(data, count);
}
void Mesh_CUSTOM_MarkDynamic(ScriptingObjectPtr self)
{
    Mesh& mesh = Self(self);
    // A mesh that is not readable is skipped silently, unlike in the calls that go through
    // Readable and log an error.
    if (mesh.GetIsReadable())
        mesh.MarkDynamic();
}

// ---- MeshFilter ----

ScriptingObjectPtr MeshFilter_Get_Custom_PropMesh(ScriptingObjectPtr self)
{
    // Asks for the instantiated mesh, whereas get_sharedMesh returns the shared one; the choice
    // between the two getters is made by which native method is called.
    return GetManagedWrapper(ManagedObjectToMeshFilterOrThrow(self).GetInstantiatedMesh());
}
void MeshFilter_Set_Custom_PropMesh(ScriptingObjectPtr self, ScriptingObjectPtr value)
{
    // Resolved into a local first, so the filter itself is checked before the value is converted.
    MeshFilter& filter = ManagedObjectToMeshFilterOrThrow(self);
    filter.SetSharedMesh(PPtr<Mesh>(ManagedObjectToMesh(value)));
}
ScriptingObjectPtr MeshFilter_Get_Custom_PropSharedMesh(ScriptingObjectPtr self)
{
    return GetManagedWrapper(ManagedObjectToMeshFilterOrThrow(self).GetSharedMesh());
}
void MeshFilter_Set_Custom_PropSharedMesh(ScriptingObjectPtr self, ScriptingObjectPtr value)
{
    MeshFilter& filter = ManagedObjectToMeshFilterOrThrow(self);
    PPtr<Mesh> mesh;
    // Only the instance ID is carried over, with no lookup of the native mesh here; set_mesh goes
    // through the native pointer instead. Both end in SetSharedMesh.
    mesh.SetInstanceID(GetInstanceIDFromManagedObject(value));
    filter.SetSharedMesh(mesh);
}

// ---- CombineInstance ----

ScriptingObjectPtr CombineInstance_CUSTOM_InternalGetMesh(int instanceID)
{
    // ID 0 means that the record names no mesh, so the script gets null without a lookup.
    if (instanceID == 0)
        return nullptr;
    PPtr<Mesh> mesh;
    mesh.SetInstanceID(instanceID);
    return GetManagedWrapper(mesh);
}

// ---- SkinnedMeshRenderer ----

SkinnedMeshRenderer& Skin(ScriptingObjectPtr self)
{
    // Plays the part for renderers that Self plays for meshes: it returns a usable reference or
    // ends the call in the conversion.
    return ManagedObjectToSkinnedMeshRendererOrThrow(self);
}

ScriptingArrayPtr SkinnedMeshRenderer_Get_Custom_PropBones(ScriptingObjectPtr self)
{
    return ReferencesToManagedArray(Skin(self).GetBones(), ClassID(Transform));
}
void SkinnedMeshRenderer_Set_Custom_PropBones(ScriptingObjectPtr self, ScriptingArrayPtr values)
{
    SkinnedMeshRenderer& renderer = Skin(self);
    // One reference for each array element, at the same position, so bone numbers keep their
    // meaning. A null array gives an empty list, which then replaces the old bones.
    std::vector<PPtr<Transform>> bones(values != nullptr ? GetScriptingArrayLength(values) : 0);
    for (size_t i = 0; i < bones.size(); ++i)
        bones[i].SetInstanceID(GetInstanceIDFromManagedObject(GetScriptingArrayObject(values, i)));
    renderer.SetBones(bones);
}
ScriptingObjectPtr SkinnedMeshRenderer_Get_Custom_PropRootBone(ScriptingObjectPtr self)
{
    return GetManagedWrapper(Skin(self).GetRootBone());
}
void SkinnedMeshRenderer_Set_Custom_PropRootBone(ScriptingObjectPtr self, ScriptingObjectPtr value)
{
    // The renderer is resolved before the new root bone is converted, so a bad renderer is
    // reported first.
    SkinnedMeshRenderer& renderer = Skin(self);
    renderer.SetRootBone(PPtr<Transform>(ManagedObjectToTransform(value)));
}
int SkinnedMeshRenderer_Get_Custom_PropQuality(ScriptingObjectPtr self)
{
    return Skin(self).GetQuality();
}
void SkinnedMeshRenderer_Set_Custom_PropQuality(ScriptingObjectPtr self, int value)
{
    Skin(self).SetQuality(value);
}
ScriptingObjectPtr SkinnedMeshRenderer_Get_Custom_PropSharedMesh(ScriptingObjectPtr self)
{
    return GetManagedWrapper(Skin(self).GetMesh());
}
void SkinnedMeshRenderer_Set_Custom_PropSharedMesh(ScriptingObjectPtr self, ScriptingObjectPtr value)
{
    // Same order as in the root bone setter: the renderer first, then the mesh value.
    SkinnedMeshRenderer& renderer = Skin(self);
    renderer.SetMesh(PPtr<Mesh>(ManagedObjectToMesh(value)));
}
ManagedBoolResult SkinnedMeshRenderer_Get_Custom_PropUpdateWhenOffscreen(ScriptingObjectPtr self)
{
    return ToManagedBool(Skin(self).GetUpdateWhenOffscreen());
}
void SkinnedMeshRenderer_Set_Custom_PropUpdateWhenOffscreen(ScriptingObjectPtr self, ManagedBoolArgument value)
{
    Skin(self).SetUpdateWhenOffscreen(IsManagedTrue(value));
}
void SkinnedMeshRenderer_CUSTOM_INTERNAL_get_localBounds(ScriptingObjectPtr self, AABB* value)
{
    *value = Skin(self).GetLocalBounds();
}
void SkinnedMeshRenderer_CUSTOM_INTERNAL_set_localBounds(ScriptingObjectPtr self, const AABB* value)
{
    Skin(self).SetLocalBounds(*value);
}
void SkinnedMeshRenderer_CUSTOM_BakeMesh(ScriptingObjectPtr self, ScriptingObjectPtr mesh)
{
    SkinnedMeshRenderer& renderer = Skin(self);
    // The target has to be an existing mesh, since the conversion has no null result; the shared
    // mesh setter uses the form that returns a pointer.
    renderer.BakeMesh(ManagedObjectToMeshOrThrow(mesh));
}

// ---- StaticBatchingUtility ----

// The managed mesh and submesh instances of a batch.
struct ManagedBatchMeshInstance
{
    // The array is read directly as these records, so the order and sizes of the fields must match
    // the managed struct.
    SInt32 meshID;
    Matrix4x4f transform;
    Vector4f lightmapTilingOffset;
};
struct ManagedBatchSubMeshInstance
{
    SInt32 meshID;
    SInt32 vertexOffset;
    // Not copied into the combine records, but it has to stay: without it, subMeshIndex and
    // transform would be read from the wrong bytes of each managed element.
    SInt32 gameObjectID;
    SInt32 subMeshIndex;
    Matrix4x4f transform;
};

ScriptingObjectPtr StaticBatchingUtility_CUSTOM_InternalCombineVertices(ScriptingArrayPtr meshes, ScriptingStringPtr meshName)
{
    UInt32 count;
    const ManagedBatchMeshInstance* sources = ArrayData<ManagedBatchMeshInstance>(meshes, count);
    CombineInstanceRecordList records;
    ResizeCombineInstanceRecords(records, count);
    // Only mesh, transform and lightmap placement are filled in; submesh index and vertex offset
    // keep what ResizeCombineInstanceRecords gave them, as this step deals with whole meshes.
    for (UInt32 i = 0; i < count; ++i)
    {
        records[i].mesh = ResolveMesh(sources[i].meshID);
        records[i].transform = sources[i].transform;
        records[i].lightmapTilingOffset = sources[i].lightmapTilingOffset;
    }
    // Held in a local so that the pointer from c_str() stays valid throughout the combine call.
    const std::string name = ManagedStringToString(meshName);
    return GetManagedWrapper(InternalCombineVertices(records, name.c_str()));
}
void StaticBatchingUtility_CUSTOM_InternalCombineIndices(ScriptingArrayPtr submeshes, ScriptingObjectPtr combinedMesh)
{
    // Uses the pointer form of the conversion: a missing target ends the call quietly, before any
    // record is built.
    Mesh* combined = ManagedObjectToMesh(combinedMesh);
    if (combined == nullptr)
        return;
    UInt32 count;
    const ManagedBatchSubMeshInstance* sources = ArrayData<ManagedBatchSubMeshInstance>(submeshes, count);
    CombineInstanceRecordList records;
    ResizeCombineInstanceRecords(records, count);
    // Here each record names a single submesh and also carries its vertex offset, while the
    // lightmap placement used by the vertex step is not set.
    for (UInt32 i = 0; i < count; ++i)
    {
        records[i].mesh = ResolveMesh(sources[i].meshID);
        records[i].subMeshIndex = sources[i].subMeshIndex;
        records[i].transform = sources[i].transform;
        records[i].vertexOffset = sources[i].vertexOffset;
    }
    InternalCombineIndices(records, *combined);
}

// Joins class and method into the lookup name: Mesh with "Clear" gives "IlvarEngine.Mesh::Clear".
// The function is a template argument, so each entry is built for its own signature. A function
// name containing a comma, such as a template with several arguments, would be split by the macro;
// SetUv<0> has none.
#define ILVAR_CALL(CLASS, NAME, FUNCTION) {"IlvarEngine." #CLASS "::" NAME, InternalCallEntry<&FUNCTION>()}

// A new binding takes effect only once it is listed here, and the name must match the managed
// class and method. The array has static storage, so it outlasts any table made from it.
const InternalCall kMeshBindings[] = {
    ILVAR_CALL(Mesh, "Internal_Create", Mesh_CUSTOM_Internal_Create),
    ILVAR_CALL(Mesh, "Clear", Mesh_CUSTOM_Clear),
    ILVAR_CALL(Mesh, "get_isReadable", Mesh_Get_Custom_PropIsReadable),
    ILVAR_CALL(Mesh, "get_canAccess", Mesh_Get_Custom_PropIsReadable),
    ILVAR_CALL(Mesh, "get_vertices", Mesh_Get_Custom_PropVertices),
    ILVAR_CALL(Mesh, "set_vertices", Mesh_Set_Custom_PropVertices),
    ILVAR_CALL(Mesh, "get_normals", Mesh_Get_Custom_PropNormals),
    ILVAR_CALL(Mesh, "set_normals", Mesh_Set_Custom_PropNormals),
    ILVAR_CALL(Mesh, "get_tangents", Mesh_Get_Custom_PropTangents),
    ILVAR_CALL(Mesh, "set_tangents", Mesh_Set_Custom_PropTangents),
    ILVAR_CALL(Mesh, "get_uv", Mesh_Get_Custom_PropUv),
    ILVAR_CALL(Mesh, "set_uv", SetUv<0>),
    ILVAR_CALL(Mesh, "get_uv2", Mesh_Get_Custom_PropUv2),
    ILVAR_CALL(Mesh, "set_uv2", SetUv<1>),
    ILVAR_CALL(Mesh, "INTERNAL_get_bounds", Mesh_CUSTOM_INTERNAL_get_bounds),
    ILVAR_CALL(Mesh, "INTERNAL_set_bounds", Mesh_CUSTOM_INTERNAL_set_bounds),
    ILVAR_CALL(Mesh, "get_colors", Mesh_Get_Custom_PropColors),
    ILVAR_CALL(Mesh, "set_colors", Mesh_Set_Custom_PropColors),
    ILVAR_CALL(Mesh, "get_colors32", Mesh_Get_Custom_PropColors32),
    ILVAR_CALL(Mesh, "set_colors32", Mesh_Set_Custom_PropColors32),
    ILVAR_CALL(Mesh, "RecalculateBounds", Mesh_CUSTOM_RecalculateBounds),
    ILVAR_CALL(Mesh, "RecalculateNormals", Mesh_CUSTOM_RecalculateNormals),
    ILVAR_CALL(Mesh, "Optimize", Mesh_CUSTOM_Optimize),
    ILVAR_CALL(Mesh, "get_triangles", Mesh_Get_Custom_PropTriangles),
    ILVAR_CALL(Mesh, "set_triangles", Mesh_Set_Custom_PropTriangles),
    ILVAR_CALL(Mesh, "GetTriangles", Mesh_CUSTOM_GetTriangles),
    ILVAR_CALL(Mesh, "SetTriangles", Mesh_CUSTOM_SetTriangles),
    ILVAR_CALL(Mesh, "GetIndices", Mesh_CUSTOM_GetIndices),
    ILVAR_CALL(Mesh, "SetIndices", Mesh_CUSTOM_SetIndices),
    ILVAR_CALL(Mesh, "GetTopology", Mesh_CUSTOM_GetTopology),
    ILVAR_CALL(Mesh, "get_vertexCount", Mesh_Get_Custom_PropVertexCount),
    ILVAR_CALL(Mesh, "get_subMeshCount", Mesh_Get_Custom_PropSubMeshCount),
    ILVAR_CALL(Mesh, "set_subMeshCount", Mesh_Set_Custom_PropSubMeshCount),
    ILVAR_CALL(Mesh, "SetTriangleStrip", Mesh_CUSTOM_SetTriangleStrip),
    ILVAR_CALL(Mesh, "GetTriangleStrip", Mesh_CUSTOM_GetTriangleStrip),
    ILVAR_CALL(Mesh, "CombineMeshes", Mesh_CUSTOM_CombineMeshes),
    ILVAR_CALL(Mesh, "get_boneWeights", Mesh_Get_Custom_PropBoneWeights),
    ILVAR_CALL(Mesh, "set_boneWeights", Mesh_Set_Custom_PropBoneWeights),
    ILVAR_CALL(Mesh, "get_bindposes", Mesh_Get_Custom_PropBindposes),
    ILVAR_CALL(Mesh, "set_bindposes", Mesh_Set_Custom_PropBindposes),
    ILVAR_CALL(Mesh, "MarkDynamic", Mesh_CUSTOM_MarkDynamic),

    ILVAR_CALL(CombineInstance, "InternalGetMesh", CombineInstance_CUSTOM_InternalGetMesh),

    ILVAR_CALL(MeshFilter, "get_mesh", MeshFilter_Get_Custom_PropMesh),
    ILVAR_CALL(MeshFilter, "set_mesh", MeshFilter_Set_Custom_PropMesh),
    ILVAR_CALL(MeshFilter, "get_sharedMesh", MeshFilter_Get_Custom_PropSharedMesh),
    ILVAR_CALL(MeshFilter, "set_sharedMesh", MeshFilter_Set_Custom_PropSharedMesh),

    ILVAR_CALL(SkinnedMeshRenderer, "get_bones", SkinnedMeshRenderer_Get_Custom_PropBones),
    ILVAR_CALL(SkinnedMeshRenderer, "set_bones", SkinnedMeshRenderer_Set_Custom_PropBones),
    ILVAR_CALL(SkinnedMeshRenderer, "get_rootBone", SkinnedMeshRenderer_Get_Custom_PropRootBone),
    ILVAR_CALL(SkinnedMeshRenderer, "set_rootBone", SkinnedMeshRenderer_Set_Custom_PropRootBone),
    ILVAR_CALL(SkinnedMeshRenderer, "get_quality", SkinnedMeshRenderer_Get_Custom_PropQuality),
    ILVAR_CALL(SkinnedMeshRenderer, "set_quality", SkinnedMeshRenderer_Set_Custom_PropQuality),
    ILVAR_CALL(SkinnedMeshRenderer, "get_sharedMesh", SkinnedMeshRenderer_Get_Custom_PropSharedMesh),
    ILVAR_CALL(SkinnedMeshRenderer, "set_sharedMesh", SkinnedMeshRenderer_Set_Custom_PropSharedMesh),
    ILVAR_CALL(SkinnedMeshRenderer, "get_updateWhenOffscreen", SkinnedMeshRenderer_Get_Custom_PropUpdateWhenOffscreen),
    ILVAR_CALL(SkinnedMeshRenderer, "set_updateWhenOffscreen", SkinnedMeshRenderer_Set_Custom_PropUpdateWhenOffscreen),
    ILVAR_CALL(SkinnedMeshRenderer, "INTERNAL_get_localBounds", SkinnedMeshRenderer_CUSTOM_INTERNAL_get_localBounds),
    ILVAR_CALL(SkinnedMeshRenderer, "INTERNAL_set_localBounds", SkinnedMeshRenderer_CUSTOM_INTERNAL_set_localBounds),
    ILVAR_CALL(SkinnedMeshRenderer, "BakeMesh", SkinnedMeshRenderer_CUSTOM_BakeMesh),

    ILVAR_CALL(StaticBatchingUtility, "InternalCombineVertices", StaticBatchingUtility_CUSTOM_InternalCombineVertices),
    ILVAR_CALL(StaticBatchingUtility, "InternalCombineIndices", StaticBatchingUtility_CUSTOM_InternalCombineIndices),
};

#undef ILVAR_CALL
} // namespace MeshBindings
} // namespace

// The one function here with external linkage; the bindings themselves stay in the unnamed
// namespace and are reached through the table.
InternalCallTable GetMeshBindings()
{
    return InternalCallTable(MeshBindings::kMeshBindings);
}
