/*
 * Implements native functions behind several managed graphics classes and pairs each function with
 * its managed name in constant tables. A managed call arrives with raw object, string and array
 * pointers. The function turns these into native values, does the checks that belong at this
 * boundary, forwards to the engine and converts the result back. Functions and tables sit in an
 * unnamed namespace, so the getters at the end are the only way to reach them from elsewhere.
 * Compute buffers add state of their own: a native pointer stored inside the managed object, set
 * by InitBuffer and cleared by DestroyBuffer.
 */
#include "Runtime/ExportGenerated/GraphicsUtilityBindings.h"

#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/LightmapSettings.h"
#include "Runtime/Camera/SceneSettings.h"
#include "Runtime/ExportGenerated/GraphicsBindingConversions.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Geometry/Plane.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/MainThreadReleases.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingObjectLink.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Shaders/ComputeBuffer.h"
#include "Runtime/Shaders/ComputeShader.h"

#include <algorithm>
#include <climits>

namespace
{
namespace GraphicsUtilityBindings
{
ILVAR_GRAPHICS_CONVERSION(OcclusionArea)
ILVAR_GRAPHICS_CONVERSION(OcclusionPortal)
ILVAR_GRAPHICS_CONVERSION(ComputeShader)
ILVAR_GRAPHICS_CONVERSION(Texture)

// ---- Gizmos: nothing is drawn in the player ----

void Gizmos_CUSTOM_INTERNAL_CALL_DrawLine(const Vector3f*, const Vector3f*) {}
void Gizmos_CUSTOM_INTERNAL_CALL_DrawWireSphere(const Vector3f*, float) {}
void Gizmos_CUSTOM_INTERNAL_CALL_DrawSphere(const Vector3f*, float) {}
void Gizmos_CUSTOM_INTERNAL_CALL_DrawWireCube(const Vector3f*, const Vector3f*) {}
void Gizmos_CUSTOM_INTERNAL_CALL_DrawCube(const Vector3f*, const Vector3f*) {}
void Gizmos_CUSTOM_INTERNAL_CALL_DrawIcon(const Vector3f*, ScriptingStringPtr, ManagedBoolArgument) {}
void Gizmos_CUSTOM_INTERNAL_CALL_DrawGUITexture(const Rectf*, ScriptingObjectPtr, int, int, int, int, ScriptingObjectPtr) {}
// The setter discards its argument, so this reports opaque white whatever colour a script assigned
// before.
void Gizmos_CUSTOM_INTERNAL_get_color(ColorRGBAf* value)
{
    *value = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
}
void Gizmos_CUSTOM_INTERNAL_set_color(const ColorRGBAf*) {}
// As with the colour, an assigned matrix is not kept and a read gives identity.
void Gizmos_CUSTOM_INTERNAL_get_matrix(Matrix4x4f* value)
{
    *value = Matrix4x4f::identity;
}
void Gizmos_CUSTOM_INTERNAL_set_matrix(const Matrix4x4f*) {}
void Gizmos_CUSTOM_INTERNAL_CALL_DrawFrustum(const Vector3f*, float, float, float, float) {}

// Adjacent string literals are joined at compile time, so NAME must be a literal, not a variable.
// FUNCTION goes in as a template argument, which gives each function an entry of its own.
#define ILVAR_GIZMOS_CALL(NAME, FUNCTION) {"IlvarEngine.Gizmos::" NAME, InternalCallEntry<&FUNCTION>()}

const InternalCall kGizmosBindings[] = {
    ILVAR_GIZMOS_CALL("INTERNAL_CALL_DrawLine", Gizmos_CUSTOM_INTERNAL_CALL_DrawLine),
    ILVAR_GIZMOS_CALL("INTERNAL_CALL_DrawWireSphere", Gizmos_CUSTOM_INTERNAL_CALL_DrawWireSphere),
    ILVAR_GIZMOS_CALL("INTERNAL_CALL_DrawSphere", Gizmos_CUSTOM_INTERNAL_CALL_DrawSphere),
    ILVAR_GIZMOS_CALL("INTERNAL_CALL_DrawWireCube", Gizmos_CUSTOM_INTERNAL_CALL_DrawWireCube),
    ILVAR_GIZMOS_CALL("INTERNAL_CALL_DrawCube", Gizmos_CUSTOM_INTERNAL_CALL_DrawCube),
    ILVAR_GIZMOS_CALL("INTERNAL_CALL_DrawIcon", Gizmos_CUSTOM_INTERNAL_CALL_DrawIcon),
    ILVAR_GIZMOS_CALL("INTERNAL_CALL_DrawGUITexture", Gizmos_CUSTOM_INTERNAL_CALL_DrawGUITexture),
    ILVAR_GIZMOS_CALL("INTERNAL_get_color", Gizmos_CUSTOM_INTERNAL_get_color),
    ILVAR_GIZMOS_CALL("INTERNAL_set_color", Gizmos_CUSTOM_INTERNAL_set_color),
    ILVAR_GIZMOS_CALL("INTERNAL_get_matrix", Gizmos_CUSTOM_INTERNAL_get_matrix),
    ILVAR_GIZMOS_CALL("INTERNAL_set_matrix", Gizmos_CUSTOM_INTERNAL_set_matrix),
    ILVAR_GIZMOS_CALL("INTERNAL_CALL_DrawFrustum", Gizmos_CUSTOM_INTERNAL_CALL_DrawFrustum),
};

#undef ILVAR_GIZMOS_CALL

// ---- Occlusion areas and portals ----

void OcclusionArea_CUSTOM_INTERNAL_get_center(ScriptingObjectPtr self, Vector3f* value)
{
    *value = ManagedObjectToOcclusionAreaOrThrow(self).GetCenter();
}
// Vectors cross the managed boundary by pointer: getters write through value and setters read from
// it, so it must point at a live vector for the length of the call.
void OcclusionArea_CUSTOM_INTERNAL_set_center(ScriptingObjectPtr self, const Vector3f* value)
{
    ManagedObjectToOcclusionAreaOrThrow(self).SetCenter(*value);
}
void OcclusionArea_CUSTOM_INTERNAL_get_size(ScriptingObjectPtr self, Vector3f* value)
{
    *value = ManagedObjectToOcclusionAreaOrThrow(self).GetSize();
}
void OcclusionArea_CUSTOM_INTERNAL_set_size(ScriptingObjectPtr self, const Vector3f* value)
{
    ManagedObjectToOcclusionAreaOrThrow(self).SetSize(*value);
}
ManagedBoolResult OcclusionPortal_Get_Custom_PropOpen(ScriptingObjectPtr self)
{
    // Managed booleans have their own argument and result types. ToManagedBool and IsManagedTrue
    // convert in each direction, so no plain C++ bool crosses the boundary.
    return ToManagedBool(ManagedObjectToOcclusionPortalOrThrow(self).GetOpen());
}
void OcclusionPortal_Set_Custom_PropOpen(ScriptingObjectPtr self, ManagedBoolArgument open)
{
    ManagedObjectToOcclusionPortalOrThrow(self).SetOpen(IsManagedTrue(open));
}

// The vector properties are registered under INTERNAL_ names and pass a pointer, while the open
// property passes its value directly under the plain accessor names.
const InternalCall kOcclusionBindings[] = {
    {"IlvarEngine.OcclusionArea::INTERNAL_get_center", InternalCallEntry<&OcclusionArea_CUSTOM_INTERNAL_get_center>()},
    {"IlvarEngine.OcclusionArea::INTERNAL_set_center", InternalCallEntry<&OcclusionArea_CUSTOM_INTERNAL_set_center>()},
    {"IlvarEngine.OcclusionArea::INTERNAL_get_size", InternalCallEntry<&OcclusionArea_CUSTOM_INTERNAL_get_size>()},
    {"IlvarEngine.OcclusionArea::INTERNAL_set_size", InternalCallEntry<&OcclusionArea_CUSTOM_INTERNAL_set_size>()},
    {"IlvarEngine.OcclusionPortal::get_open", InternalCallEntry<&OcclusionPortal_Get_Custom_PropOpen>()},
    {"IlvarEngine.OcclusionPortal::set_open", InternalCallEntry<&OcclusionPortal_Set_Custom_PropOpen>()},
};

// ---- Geometry ----

void GeometryUtility_CUSTOM_INTERNAL_CALL_Internal_ExtractPlanes(ScriptingArrayPtr planes, const Matrix4x4f* worldToClip)
{
    // ExtractProjectionPlanes receives a bare pointer and no length, so the array has to be
    // measured before anything is written. An array of five is refused; one of eight passes.
    if (GetScriptingArrayLength(planes) < kPlaneFrustumNum)
        ThrowArgumentException("The plane array must hold six planes");
    // The planes are written straight into the managed array's storage. Plane must therefore keep
    // the same size and field order as the managed element type.
    ExtractProjectionPlanes(*worldToClip, static_cast<Plane*>(GetScriptingArrayStart(planes, sizeof(Plane))));
}

// Every plane of the array counts, however many there are.
ManagedBoolResult GeometryUtility_CUSTOM_INTERNAL_CALL_TestPlanesAABB(ScriptingArrayPtr planes, const AABB* bounds)
{
    // TestPlanesAABB takes an int count. The clamp keeps the later cast from turning a very long
    // array's length negative.
    const size_t count = std::min<size_t>(GetScriptingArrayLength(planes), INT_MAX);
    // An empty array has no first element to point at, so it is passed on as a null pointer with a
    // count of 0.
    const Plane* first = count != 0 ? static_cast<const Plane*>(GetScriptingArrayStart(planes, sizeof(Plane))) : nullptr;
    return ToManagedBool(TestPlanesAABB(first, int(count), *bounds));
}

const InternalCall kGeometryUtilityBindings[] = {
    {"IlvarEngine.GeometryUtility::INTERNAL_CALL_Internal_ExtractPlanes", InternalCallEntry<&GeometryUtility_CUSTOM_INTERNAL_CALL_Internal_ExtractPlanes>()},
    {"IlvarEngine.GeometryUtility::INTERNAL_CALL_TestPlanesAABB", InternalCallEntry<&GeometryUtility_CUSTOM_INTERNAL_CALL_TestPlanesAABB>()},
};

// ---- Light probe groups: no positions in the player ----

ScriptingArrayPtr LightProbeGroup_Get_Custom_PropProbePositions(ScriptingObjectPtr self)
{
    // The resulting reference is dropped: the line runs for the conversion of self alone, not for
    // a value.
    ScriptingObjectToReference<LightProbeGroup>(self);
    // Scripts get a new array of length 0, not null, so they can loop over the result without a
    // null test.
    return CreateManagedArray(GetScriptingManager().GetCommonClass(kCommonVector3), 0);
}
// The array parameter is unnamed because nothing reads it. A later get still returns an empty
// array.
void LightProbeGroup_Set_Custom_PropProbePositions(ScriptingObjectPtr self, ScriptingArrayPtr)
{
    ScriptingObjectToReference<LightProbeGroup>(self);
}

const InternalCall kLightProbeGroupBindings[] = {
    {"IlvarEngine.LightProbeGroup::get_probePositions", InternalCallEntry<&LightProbeGroup_Get_Custom_PropProbePositions>()},
    {"IlvarEngine.LightProbeGroup::set_probePositions", InternalCallEntry<&LightProbeGroup_Set_Custom_PropProbePositions>()},
};

// ---- Compute shaders ----

FastPropertyName PropertyName(ScriptingStringPtr name)
{
    FastPropertyName property;
    // The index is assigned directly, and the converter wants the address of the string pointer,
    // so the by-value parameter's own address is passed.
    property.index = ManagedStringToPropertyName(&name);
    return property;
}

int ComputeShader_CUSTOM_FindKernel(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    return ManagedObjectToComputeShaderOrThrow(self).FindKernel(PropertyName(name));
}
void ComputeShader_CUSTOM_SetFloat(ScriptingObjectPtr self, ScriptingStringPtr name, float value)
{
    // SetParameter takes raw bytes and a length. A float and an int go through the same call as
    // four bytes each, and nothing in it says which type they were.
    ManagedObjectToComputeShaderOrThrow(self).SetParameter(PropertyName(name), &value, sizeof(value));
}
void ComputeShader_CUSTOM_SetInt(ScriptingObjectPtr self, ScriptingStringPtr name, int value)
{
    ManagedObjectToComputeShaderOrThrow(self).SetParameter(PropertyName(name), &value, sizeof(value));
}
void ComputeShader_CUSTOM_INTERNAL_CALL_SetVector(ScriptingObjectPtr self, ScriptingStringPtr name, const Vector4f* value)
{
    // value is a pointer here, so the size has to name the type: sizeof(value) would measure the
    // pointer, not the vector.
    ManagedObjectToComputeShaderOrThrow(self).SetParameter(PropertyName(name), value, sizeof(Vector4f));
}
// Four bytes per element, the array's own length.
void SetParameterArray(ScriptingObjectPtr self, ScriptingStringPtr name, ScriptingArrayPtr values)
{
    ComputeShader& shader = ManagedObjectToComputeShaderOrThrow(self);
    // The byte count below must fit an int. INT_MAX / 4 is 536870911, and four times that is
    // 2147483644, still in range; elements beyond that limit are left out.
    const size_t count = std::min<size_t>(GetScriptingArrayLength(values), INT_MAX / 4);
    // An empty array leaves the parameter as it was. The shader has been resolved by then, so a
    // bad self is still noticed.
    if (count == 0)
        return;
    // Three elements give a length of 12 bytes. The bytes go over as they are, with no conversion
    // between int and float.
    shader.SetParameter(PropertyName(name), GetScriptingArrayStart(values, 4), int(count * 4));
}
void ComputeShader_CUSTOM_Internal_SetFloats(ScriptingObjectPtr self, ScriptingStringPtr name, ScriptingArrayPtr values)
{
    // Floats and ints are both four bytes wide, so both setters can share one path.
    SetParameterArray(self, name, values);
}
void ComputeShader_CUSTOM_Internal_SetInts(ScriptingObjectPtr self, ScriptingStringPtr name, ScriptingArrayPtr values)
{
    SetParameterArray(self, name, values);
}
void ComputeShader_CUSTOM_SetTexture(ScriptingObjectPtr self, int kernel, ScriptingStringPtr name, ScriptingObjectPtr texture)
{
    ComputeShader& shader = ManagedObjectToComputeShaderOrThrow(self);
    // This conversion yields a pointer that is tested below, so a missing texture is no error: the
    // slot is given a default TextureID instead.
    Texture* bound = ManagedObjectToTexture(texture);
    shader.SetTexture(kernel, PropertyName(name), bound != nullptr ? bound->GetTextureID() : TextureID());
}
void ComputeShader_CUSTOM_SetBuffer(ScriptingObjectPtr self, int kernel, ScriptingStringPtr name, ScriptingObjectPtr buffer)
{
    ComputeShader& shader = ManagedObjectToComputeShaderOrThrow(self);
    // Unlike a texture, the buffer has to exist, since its ID is read from the object itself.
    shader.SetBuffer(kernel, PropertyName(name), ManagedComputeBufferOrThrow(buffer).GetBufferID());
}
void ComputeShader_CUSTOM_Dispatch(ScriptingObjectPtr self, int kernel, int x, int y, int z)
{
    ManagedObjectToComputeShaderOrThrow(self).Dispatch(kernel, x, y, z);
}

#define ILVAR_COMPUTE_CALL(NAME, FUNCTION) {"IlvarEngine.ComputeShader::" NAME, InternalCallEntry<&FUNCTION>()}

const InternalCall kComputeShaderBindings[] = {
    ILVAR_COMPUTE_CALL("FindKernel", ComputeShader_CUSTOM_FindKernel),
    ILVAR_COMPUTE_CALL("SetFloat", ComputeShader_CUSTOM_SetFloat),
    ILVAR_COMPUTE_CALL("SetInt", ComputeShader_CUSTOM_SetInt),
    ILVAR_COMPUTE_CALL("INTERNAL_CALL_SetVector", ComputeShader_CUSTOM_INTERNAL_CALL_SetVector),
    ILVAR_COMPUTE_CALL("Internal_SetFloats", ComputeShader_CUSTOM_Internal_SetFloats),
    ILVAR_COMPUTE_CALL("Internal_SetInts", ComputeShader_CUSTOM_Internal_SetInts),
    ILVAR_COMPUTE_CALL("SetTexture", ComputeShader_CUSTOM_SetTexture),
    ILVAR_COMPUTE_CALL("SetBuffer", ComputeShader_CUSTOM_SetBuffer),
    ILVAR_COMPUTE_CALL("Dispatch", ComputeShader_CUSTOM_Dispatch),
};

#undef ILVAR_COMPUTE_CALL

// ---- Compute buffers ----

ComputeBuffer*& BufferField(ScriptingObjectPtr self)
{
    // The native pointer lies directly behind the managed object's header, so it must remain the
    // first field of the managed class. Returning a reference lets callers both read and overwrite
    // the slot. The address is computed from self, so callers rule out null first.
    return *reinterpret_cast<ComputeBuffer**>(reinterpret_cast<char*>(self) + kManagedObjectHeaderSize);
}

// Takes void* to fit the callback that QueueMainThreadRelease expects. InitBuffer also calls it
// directly.
void ReleaseBuffer(void* record)
{
    delete static_cast<ComputeBuffer*>(record);
}

void ComputeBuffer_CUSTOM_InitBuffer(ScriptingObjectPtr self, int count, int stride, int type)
{
    if (self == nullptr)
        ThrowNullReferenceForMissingObject();
    ComputeBuffer*& field = BufferField(self);
    // A repeated init would otherwise leak the earlier buffer. It can be deleted on the spot
    // because this entry runs on the main thread, where DestroyBuffer has to queue.
    if (field != nullptr)
        ReleaseBuffer(field);
    field = new ComputeBuffer(count, stride, type);
}

// The finalizer runs on the collector's thread: the device hears of it on the main thread.
void ComputeBuffer_CUSTOM_DestroyBuffer(ScriptingObjectPtr self)
{
    // A null object is passed over quietly here, while InitBuffer raises for it.
    if (self == nullptr)
        return;
    ComputeBuffer*& field = BufferField(self);
    ComputeBuffer* buffer = field;
    // The slot is cleared before the release is queued. A second call, such as a finalizer after
    // an explicit release, then finds null and cannot queue the same buffer twice. From here on
    // the queue holds the last pointer to it.
    field = nullptr;
    if (buffer != nullptr)
        QueueMainThreadRelease(&ReleaseBuffer, buffer);
}

int ComputeBuffer_Get_Custom_PropCount(ScriptingObjectPtr self)
{
    return ManagedComputeBufferOrThrow(self).GetCount();
}
int ComputeBuffer_Get_Custom_PropStride(ScriptingObjectPtr self)
{
    return ManagedComputeBufferOrThrow(self).GetStride();
}

// The bytes of the array's first elementCount x elementSize, bounded by what the array holds.
size_t ArrayTransferBytes(ScriptingArrayPtr data, int elementSize)
{
    // A negative size cast to size_t would become huge, and the minimum below would then select
    // the whole array.
    if (elementSize <= 0)
        return 0;
    // For ten 4-byte elements, an elementSize of 4 gives 40 bytes, 2 gives 20, and 16 asks for 160
    // but is cut to the 40 the array holds.
    return std::min(GetScriptingArrayLength(data) * size_t(elementSize), GetScriptingArrayByteSize(data));
}
void ComputeBuffer_CUSTOM_InternalSetData(ScriptingObjectPtr self, ScriptingArrayPtr data, int elementSize)
{
    // The buffer is resolved before the size is looked at, so a missing buffer raises even when
    // there is nothing to transfer.
    ComputeBuffer& buffer = ManagedComputeBufferOrThrow(self);
    const size_t bytes = ArrayTransferBytes(data, elementSize);
    // The length is already in bytes, so the array start is requested with an element size of 1.
    if (bytes != 0)
        buffer.SetData(GetScriptingArrayStart(data, 1), bytes);
}
void ComputeBuffer_CUSTOM_InternalGetData(ScriptingObjectPtr self, ScriptingArrayPtr data, int elementSize)
{
    ComputeBuffer& buffer = ManagedComputeBufferOrThrow(self);
    const size_t bytes = ArrayTransferBytes(data, elementSize);
    // Here the native side writes into managed memory, and the bound from ArrayTransferBytes is
    // what keeps it inside the array.
    if (bytes != 0)
        buffer.GetData(GetScriptingArrayStart(data, 1), bytes);
}
void ComputeBuffer_CUSTOM_CopyCount(ScriptingObjectPtr source, ScriptingObjectPtr destination, int destinationOffset)
{
    // These conversions are the ones without OrThrow, so a missing source or destination is left
    // for ComputeBuffer::CopyCount to deal with. The offset becomes unsigned: -4 would arrive as
    // 4294967292.
    ComputeBuffer::CopyCount(ManagedComputeBuffer(source), ManagedComputeBuffer(destination), UInt32(destinationOffset));
}

#define ILVAR_BUFFER_CALL(NAME, FUNCTION) {"IlvarEngine.ComputeBuffer::" NAME, InternalCallEntry<&FUNCTION>()}

// DestroyBuffer is spelled out because the macro applies InternalCallEntry, while a call that may
// come from the finalizer thread needs the any-thread entry.
const InternalCall kComputeBufferBindings[] = {
    ILVAR_BUFFER_CALL("InitBuffer", ComputeBuffer_CUSTOM_InitBuffer),
    {"IlvarEngine.ComputeBuffer::DestroyBuffer", AnyThreadInternalCallEntry<&ComputeBuffer_CUSTOM_DestroyBuffer>()},
    ILVAR_BUFFER_CALL("get_count", ComputeBuffer_Get_Custom_PropCount),
    ILVAR_BUFFER_CALL("get_stride", ComputeBuffer_Get_Custom_PropStride),
    ILVAR_BUFFER_CALL("InternalSetData", ComputeBuffer_CUSTOM_InternalSetData),
    ILVAR_BUFFER_CALL("InternalGetData", ComputeBuffer_CUSTOM_InternalGetData),
    ILVAR_BUFFER_CALL("CopyCount", ComputeBuffer_CUSTOM_CopyCount),
};

#undef ILVAR_BUFFER_CALL
} // namespace GraphicsUtilityBindings
} // namespace

// The array has static storage, so it stays valid for the whole run, however long the returned
// table is kept.
InternalCallTable GetGizmosBindings()
{
    return InternalCallTable(GraphicsUtilityBindings::kGizmosBindings);
}

InternalCallTable GetOcclusionBindings()
{
    return InternalCallTable(GraphicsUtilityBindings::kOcclusionBindings);
}

InternalCallTable GetGeometryUtilityBindings()
{
    return InternalCallTable(GraphicsUtilityBindings::kGeometryUtilityBindings);
}

InternalCallTable GetLightProbeGroupBindings()
{
    return InternalCallTable(GraphicsUtilityBindings::kLightProbeGroupBindings);
}

InternalCallTable GetComputeShaderBindings()
{
    return InternalCallTable(GraphicsUtilityBindings::kComputeShaderBindings);
}

InternalCallTable GetComputeBufferBindings()
{
    return InternalCallTable(GraphicsUtilityBindings::kComputeBufferBindings);
}
