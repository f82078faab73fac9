/*
 * Answers the managed side's internal calls for Renderer, LineRenderer, Projector, LensFlare,
 * Skybox and TextMesh by forwarding them to the native objects behind the managed ones. A call
 * first converts its receiver with a conversion that throws on failure, then converts or checks
 * its arguments, and only then reaches the engine method. Results go back as plain values, managed
 * wrappers, managed arrays or through a pointer from the caller. The functions hold no state of
 * their own, but Renderer_CUSTOM_Render reads the record left by the last Material.SetPass, so
 * that call has to come first. kRendererBindings pairs the functions with their managed names, and
 * GetRendererBindings hands the table out.
 */
#include "Runtime/ExportGenerated/RendererBindings.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Flare.h"
#include "Runtime/Camera/LightmapSetup.h"
#include "Runtime/Camera/Projector.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Camera/Skybox.h"
#include "Runtime/ExportGenerated/FiniteArguments.h"
#include "Runtime/ExportGenerated/GraphicsBindingConversions.h"
#include "Runtime/ExportGenerated/MaterialBindings.h"
#include "Runtime/Filters/Misc/Font.h"
#include "Runtime/Filters/Misc/LineRenderer.h"
#include "Runtime/Filters/Misc/TextMesh.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Format.h"

#include <type_traits>

// Renderer_Get_Custom_PropBounds returns an AABB by value across the managed boundary, where it
// has to pass as plain bytes. A copy constructor or destructor added to AABB stops the build here
// instead of breaking that call at run time.
static_assert(std::is_trivially_copyable_v<AABB>, "bounds leave an internal call by value");

namespace
{
namespace RendererBindings
{
// Transform and Font have no line in this list because they occur below only as values to store,
// and StoredReference needs nothing but their instance ID.
ILVAR_GRAPHICS_CONVERSION(Renderer)
ILVAR_GRAPHICS_CONVERSION(Material)
ILVAR_GRAPHICS_CONVERSION(LineRenderer)
ILVAR_GRAPHICS_CONVERSION(Projector)
ILVAR_GRAPHICS_CONVERSION(LensFlare)
ILVAR_GRAPHICS_CONVERSION(Flare)
ILVAR_GRAPHICS_CONVERSION(Skybox)
ILVAR_GRAPHICS_CONVERSION(TextMesh)

Renderer& Self(ScriptingObjectPtr self)
{
    // The receiver check shared by the Renderer functions: callers get a reference, so they need
    // no null test of their own after this.
    return ManagedObjectToRendererOrThrow(self);
}

// Makes a typed reference from the instance ID alone, without looking the object up. T is not
// checked here, so the caller names the type the property holds; an ID whose object no longer
// exists is carried over as it is rather than being turned into null.
template<class T>
PPtr<T> StoredReference(ScriptingObjectPtr managed)
{
    PPtr<T> reference;
    reference.SetInstanceID(GetInstanceIDFromManagedObject(managed));
    return reference;
}

// ---- Renderer ----

ScriptingObjectPtr Renderer_Get_Custom_PropStaticBatchRootTransform(ScriptingObjectPtr self)
{
    return GetManagedWrapper(Self(self).GetStaticBatchRoot());
}
void Renderer_Set_Custom_PropStaticBatchRootTransform(ScriptingObjectPtr self, ScriptingObjectPtr value)
{
    // The receiver is converted before the value is read, so a bad self throws with nothing
    // changed. The other setters keep the same order.
    Renderer& renderer = Self(self);
    renderer.SetStaticBatchRoot(StoredReference<Transform>(value));
}
int Renderer_Get_Custom_PropStaticBatchIndex(ScriptingObjectPtr self)
{
    return Self(self).GetStaticBatchIndex();
}
// A negative index is refused: the subset list is indexed unchecked.
void Renderer_CUSTOM_SetSubsetIndex(ScriptingObjectPtr self, int index, int subsetIndex)
{
    // Kept in a local because the error message, the growth of the material list and the final
    // store all need the same renderer.
    Renderer& renderer = Self(self);
    if (index < 0)
    {
        // Reports against the renderer's instance ID and returns normally, so the script carries
        // on and the material list keeps its size.
        ScriptError(Format("SetSubsetIndex: material index %d is negative", index), renderer.GetInstanceID());
        return;
    }
    // Makes sure the slot exists before it is written, since the store itself does no range check.
    // With one material and index 3 the count grows to 4; with index 0 it stays at 1. The list is
    // never shortened here.
    if (renderer.GetMaterialCount() < index + 1)
        renderer.SetMaterialCount(index + 1);
    renderer.SetSubsetIndex(index, subsetIndex);
}
ManagedBoolResult Renderer_Get_Custom_PropIsPartOfStaticBatch(ScriptingObjectPtr self)
{
    // Membership is derived from the batch index and not stored separately: index 0 stands for no
    // static batch, and a value such as 2 gives true.
    return ToManagedBool(Self(self).GetStaticBatchIndex() != 0);
}
// A matrix goes out through a pointer supplied by the caller, unlike the bounds, which are
// returned by value. If the receiver conversion throws, the caller's matrix is left unwritten.
void Renderer_CUSTOM_INTERNAL_get_worldToLocalMatrix(ScriptingObjectPtr self, Matrix4x4f* value)
{
    *value = Self(self).GetWorldToLocalMatrix();
}
void Renderer_CUSTOM_INTERNAL_get_localToWorldMatrix(ScriptingObjectPtr self, Matrix4x4f* value)
{
    *value = Self(self).GetLocalToWorldMatrix();
}
// Booleans cross the boundary in types of their own, so both directions convert explicitly:
// ToManagedBool on the way out and IsManagedTrue on the way in. The other flags in these bindings
// follow the same pair.
ManagedBoolResult Renderer_Get_Custom_PropEnabled(ScriptingObjectPtr self)
{
    return ToManagedBool(Self(self).GetEnabled());
}
void Renderer_Set_Custom_PropEnabled(ScriptingObjectPtr self, ManagedBoolArgument value)
{
    Self(self).SetEnabled(IsManagedTrue(value));
}
ManagedBoolResult Renderer_Get_Custom_PropCastShadows(ScriptingObjectPtr self)
{
    return ToManagedBool(Self(self).GetCastShadows());
}
void Renderer_Set_Custom_PropCastShadows(ScriptingObjectPtr self, ManagedBoolArgument value)
{
    Self(self).SetCastShadows(IsManagedTrue(value));
}
ManagedBoolResult Renderer_Get_Custom_PropReceiveShadows(ScriptingObjectPtr self)
{
    return ToManagedBool(Self(self).GetReceiveShadows());
}
void Renderer_Set_Custom_PropReceiveShadows(ScriptingObjectPtr self, ManagedBoolArgument value)
{
    Self(self).SetReceiveShadows(IsManagedTrue(value));
}
ScriptingObjectPtr Renderer_Get_Custom_PropMaterial(ScriptingObjectPtr self)
{
    // Asks for the instantiated material of slot 0, where get_sharedMaterial reads the slot
    // through GetMaterial. This call is the whole difference between the two properties on
    // reading; on writing they share one function.
    return GetManagedWrapper(Self(self).GetInstantiatedMaterial(0));
}
// The instance ID the managed object holds, a destroyed material's included.
void Renderer_Set_Custom_PropMaterial(ScriptingObjectPtr self, ScriptingObjectPtr value)
{
    Renderer& renderer = Self(self);
    // Slot 0 has to exist before it can be assigned, so a renderer without materials first gets
    // one slot. A renderer that has three keeps all three, and only the first is replaced.
    if (renderer.GetMaterialCount() == 0)
        renderer.SetMaterialCount(1);
    renderer.SetMaterial(StoredReference<Material>(value), 0);
}
ScriptingObjectPtr Renderer_Get_Custom_PropSharedMaterial(ScriptingObjectPtr self)
{
    Renderer& renderer = Self(self);
    // With no slots there is no element 0 to read, so the script receives null instead.
    return renderer.GetMaterialCount() == 0 ? nullptr : GetManagedWrapper(renderer.GetMaterial(0));
}
ScriptingArrayPtr Renderer_Get_Custom_PropSharedMaterials(ScriptingObjectPtr self)
{
    // Passes on the stored references as a managed Material array and asks for no instances,
    // unlike the materials getter.
    return ReferencesToManagedArray(Self(self).GetMaterials(), ClassID(Material));
}
void Renderer_Set_Custom_PropSharedMaterials(ScriptingObjectPtr self, ScriptingArrayPtr values)
{
    Renderer& renderer = Self(self);
    // Tested before the material count is touched, so a null array throws and leaves the
    // renderer's materials as they were. An empty array is accepted and sets the count to 0.
    if (values == nullptr)
        ThrowNullReference("material array is null");
    const int count = int(GetScriptingArrayLength(values));
    // The list takes exactly the length of the array, longer or shorter: assigning two elements to
    // a renderer with five materials leaves two slots. It must be resized before the loop, which
    // writes slots 0 to count - 1.
    renderer.SetMaterialCount(count);
    // Each element is resolved to a Material and the reference is built from that pointer. This
    // differs from the single-material setter, which copies the instance ID without resolving it.
    for (int i = 0; i < count; ++i)
        renderer.SetMaterial(PPtr<Material>(ManagedObjectToMaterial(GetScriptingArrayObject(values, size_t(i)))), i);
}
ScriptingArrayPtr Renderer_Get_Custom_PropMaterials(ScriptingObjectPtr self)
{
    Renderer& renderer = Self(self);
    // Read once so that the vector and the loop agree on the size. A count of 0 skips the loop and
    // yields an empty managed array, not null.
    const int count = renderer.GetMaterialCount();
    std::vector<Object*> instances(size_t(count), nullptr);
    // Every slot is asked for its instantiated material, so a script that only wants to look at
    // the materials should read sharedMaterials, which goes through GetMaterials instead.
    for (int i = 0; i < count; ++i)
        instances[size_t(i)] = renderer.GetInstantiatedMaterial(i);
    return ObjectsToManagedArray(instances.data(), instances.size(), ClassID(Material));
}
AABB Renderer_Get_Custom_PropBounds(ScriptingObjectPtr self)
{
    Renderer& renderer = Self(self);
    // A zero-sized box at the origin is the answer when the renderer has no game object or no
    // bounds can be calculated. The bounds are asked of the game object, and the second assignment
    // discards whatever a failed calculation may have written.
    AABB bounds(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    if (GameObject* gameObject = renderer.GetGameObject())
        if (!CalculateWorldBounds(*gameObject, bounds))
            bounds = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    return bounds;
}
int Renderer_Get_Custom_PropLightmapIndex(ScriptingObjectPtr self)
{
    return Self(self).GetLightmapIndex();
}
void Renderer_Set_Custom_PropLightmapIndex(ScriptingObjectPtr self, int index)
{
    Self(self).SetLightmapIndex(index);
}
void Renderer_CUSTOM_INTERNAL_get_lightmapTilingOffset(ScriptingObjectPtr self, Vector4f* value)
{
    *value = Self(self).GetLightmapTilingOffset();
}
void Renderer_CUSTOM_INTERNAL_set_lightmapTilingOffset(ScriptingObjectPtr self, const Vector4f* value)
{
    Self(self).SetLightmapTilingOffset(*value);
}
ManagedBoolResult Renderer_Get_Custom_PropIsVisible(ScriptingObjectPtr self)
{
    return ToManagedBool(Self(self).IsVisibleInScene());
}
ManagedBoolResult Renderer_Get_Custom_PropUseLightProbes(ScriptingObjectPtr self)
{
    return ToManagedBool(Self(self).GetUseLightProbes());
}
void Renderer_Set_Custom_PropUseLightProbes(ScriptingObjectPtr self, ManagedBoolArgument value)
{
    Self(self).SetUseLightProbes(IsManagedTrue(value));
}
ScriptingObjectPtr Renderer_Get_Custom_PropLightProbeAnchor(ScriptingObjectPtr self)
{
    return GetManagedWrapper(Self(self).GetLightProbeAnchor());
}
void Renderer_Set_Custom_PropLightProbeAnchor(ScriptingObjectPtr self, ScriptingObjectPtr value)
{
    Renderer& renderer = Self(self);
    // The anchor is kept by instance ID, in the same way as the static batch root.
    renderer.SetLightProbeAnchor(StoredReference<Transform>(value));
}
void Renderer_CUSTOM_SetPropertyBlock(ScriptingObjectPtr self, ScriptingObjectPtr properties)
{
    Renderer& renderer = Self(self);
    // A null block means clear. It is reached in two ways: the script passed null, or it passed a
    // managed object whose native pointer is null.
    const ScriptPropertyBlock* block = nullptr;
    // Reads the native pointer straight out of the managed object, from the first field after the
    // object header. The managed class must therefore keep that pointer as its first field;
    // putting another field in front would make this line read the wrong bytes.
    if (properties != nullptr)
        block = *reinterpret_cast<ScriptPropertyBlock* const*>(reinterpret_cast<const char*>(properties) + kManagedObjectHeaderSize);
    if (block == nullptr)
        renderer.ClearPropertyBlock();
    else
        renderer.SetPropertyBlock(block->block);
}

// Draws one subset now with the pass Material.SetPass set up last, under the renderer's world
// matrix; the device's view and world matrices are put back afterwards.
void Renderer_CUSTOM_Render(ScriptingObjectPtr self, int materialIndex)
{
    Renderer& renderer = Self(self);
    // This record is the only link between Material.SetPass and this draw: it supplies the
    // shader's instance ID and the vertex channels the pass needs.
    const LastSetPassRecord& last = LastSetPass();
    PPtr<Shader> shader;
    shader.SetInstanceID(last.shaderInstanceID);
    // The shader is recorded by ID and looked up again here, so one destroyed since SetPass is
    // noticed. The tests run from left to right: no pass set, shader gone, no channels. The
    // channels are dereferenced only after all three have passed.
    if (last.shaderInstanceID == 0 || static_cast<Shader*>(shader) == nullptr || last.channels == nullptr)
    {
        ScriptError("Render requires material.SetPass before!", renderer.GetInstanceID());
        return;
    }
    // Valid indices run from 0 to the material count minus 1: with two materials, 0 and 1 draw and
    // 2 is refused. Unlike SetSubsetIndex, a draw does not grow the list, and a renderer with no
    // materials refuses every index.
    if (materialIndex < 0 || materialIndex >= renderer.GetMaterialCount())
    {
        ScriptError(Format("Render: material index %d is out of range (the renderer has %d materials)", materialIndex, renderer.GetMaterialCount()),
                    renderer.GetInstanceID());
        return;
    }
    GfxDevice& device = GetGfxDevice();
    // These are copies, taken before the world matrix is replaced below, so they still hold the
    // old values after the draw. Both refusals above return before the device is touched and have
    // nothing to restore.
    const Matrix4x4f savedView(device.GetViewMatrix());
    const Matrix4x4f savedWorld(device.GetWorldMatrix());

    Matrix4x4f world, scale;
    float uniformScale = 1.0f;
    // Splits the scale off the rendering transform. The returned kind must travel with the matrix
    // from the same call, because SetWorldMatrixAndType takes the two together; the separate scale
    // outputs are not needed for this draw.
    const TransformType kind = renderer.GetRenderingTransform().GetWorldMatrixSplitScale(world, scale, uniformScale);
    SetWorldMatrixAndType(world, int(kind));
    // The script names a material slot, while the renderer draws a mesh subset, so the slot is
    // translated first. If slot 1 maps to subset 4, Render(1) draws subset 4.
    renderer.Render(renderer.GetSubsetIndex(materialIndex), *last.channels);

    // Puts the device back for whatever is drawn next; without this, later immediate drawing would
    // inherit this renderer's world matrix.
    device.SetViewMatrix(savedView);
    device.SetWorldMatrix(savedWorld);
}

// ---- LineRenderer ----

// A width, colour or point that is not finite would reach the line's bounds (and so its culling)
// and its vertices: refused with one warning, the old value kept.
void LineRenderer_CUSTOM_INTERNAL_CALL_SetWidth(ScriptingObjectPtr self, float start, float end)
{
    LineRenderer& line = ManagedObjectToLineRendererOrThrow(self);
    // Both widths pass or fail together: SetWidth(1, NaN) changes neither end, so the line never
    // gets a new start with an old end.
    if (AcceptFiniteScriptValues("LineRenderer.SetWidth", {start, end}, line.GetInstanceID()))
        line.SetWidth(start, end);
}
void LineRenderer_CUSTOM_INTERNAL_CALL_SetColors(ScriptingObjectPtr self, const ColorRGBAf* start, const ColorRGBAf* end)
{
    LineRenderer& line = ManagedObjectToLineRendererOrThrow(self);
    // All eight channels go into one check, so a single bad channel in either colour keeps both
    // old colours and gives one warning, not one per colour.
    if (AcceptFiniteScriptValues("LineRenderer.SetColors", {start->r, start->g, start->b, start->a, end->r, end->g, end->b, end->a}, line.GetInstanceID()))
        line.SetColors(*start, *end);
}
void LineRenderer_CUSTOM_INTERNAL_CALL_SetVertexCount(ScriptingObjectPtr self, int count)
{
    // An integer cannot be NaN or infinite, so the count needs no finite check and is forwarded
    // directly.
    ManagedObjectToLineRendererOrThrow(self).SetVertexCount(count);
}
void LineRenderer_CUSTOM_INTERNAL_CALL_SetPosition(ScriptingObjectPtr self, int index, const Vector3f* position)
{
    LineRenderer& line = ManagedObjectToLineRendererOrThrow(self);
    // Only the coordinates are checked here; the index is handed to the engine as given. One bad
    // coordinate refuses the whole point, so x and y are not moved without z.
    if (AcceptFiniteScriptValues("LineRenderer.SetPosition", {position->x, position->y, position->z}, line.GetInstanceID()))
        line.SetPosition(index, *position);
}
ManagedBoolResult LineRenderer_Get_Custom_PropUseWorldSpace(ScriptingObjectPtr self)
{
    return ToManagedBool(ManagedObjectToLineRendererOrThrow(self).GetUseWorldSpace());
}
void LineRenderer_Set_Custom_PropUseWorldSpace(ScriptingObjectPtr self, ManagedBoolArgument value)
{
    ManagedObjectToLineRendererOrThrow(self).SetUseWorldSpace(IsManagedTrue(value));
}

// ---- Projector ----

template<float (Projector::*Getter)() const>
float ProjectorGet(ScriptingObjectPtr self)
{
    // The getter is a template argument and not a parameter, so each property gets a plain
    // function with the signature an internal call needs, for example
    // ProjectorGet<&Projector::GetFieldOfView>.
    return (ManagedObjectToProjectorOrThrow(self).*Getter)();
}
// Counterpart of ProjectorGet for the float properties, adding the finite check. All of them share
// this body, so the warning names only the class and not the property that was set.
template<void (Projector::*Setter)(float)>
void ProjectorSet(ScriptingObjectPtr self, float value)
{
    Projector& projector = ManagedObjectToProjectorOrThrow(self);
    if (AcceptFiniteScriptValues("Projector", {value}, projector.GetInstanceID()))
        (projector.*Setter)(value);
}
ManagedBoolResult Projector_Get_Custom_PropOrthographic(ScriptingObjectPtr self)
{
    return ToManagedBool(ManagedObjectToProjectorOrThrow(self).GetOrthographic());
}
void Projector_Set_Custom_PropOrthographic(ScriptingObjectPtr self, ManagedBoolArgument value)
{
    ManagedObjectToProjectorOrThrow(self).SetOrthographic(IsManagedTrue(value));
}
int Projector_Get_Custom_PropIgnoreLayers(ScriptingObjectPtr self)
{
    // The engine holds the layers as unsigned bits and the managed side as a signed int. The casts
    // keep the bit pattern: a script value of -1 is stored as 0xFFFFFFFF, all 32 layers, and reads
    // back as -1.
    return int(ManagedObjectToProjectorOrThrow(self).GetIgnoreLayers());
}
void Projector_Set_Custom_PropIgnoreLayers(ScriptingObjectPtr self, int value)
{
    ManagedObjectToProjectorOrThrow(self).SetIgnoreLayers(UInt32(value));
}
ScriptingObjectPtr Projector_Get_Custom_PropMaterial(ScriptingObjectPtr self)
{
    return GetManagedWrapper(ManagedObjectToProjectorOrThrow(self).GetMaterial());
}
void Projector_Set_Custom_PropMaterial(ScriptingObjectPtr self, ScriptingObjectPtr value)
{
    Projector& projector = ManagedObjectToProjectorOrThrow(self);
    // Stored by instance ID, as for Renderer.material; the Skybox setter below resolves its
    // material instead.
    projector.SetMaterial(StoredReference<Material>(value));
}

// ---- LensFlare ----

ScriptingObjectPtr LensFlare_Get_Custom_PropFlare(ScriptingObjectPtr self)
{
    return GetManagedWrapper(ManagedObjectToLensFlareOrThrow(self).GetFlare());
}
void LensFlare_Set_Custom_PropFlare(ScriptingObjectPtr self, ScriptingObjectPtr value)
{
    LensFlare& flare = ManagedObjectToLensFlareOrThrow(self);
    // The value is resolved to a Flare here instead of being stored by ID, and only the receiver
    // goes through the throwing conversion.
    flare.SetFlare(ManagedObjectToFlare(value));
}
float LensFlare_Get_Custom_PropBrightness(ScriptingObjectPtr self)
{
    return ManagedObjectToLensFlareOrThrow(self).GetBrightness();
}
void LensFlare_Set_Custom_PropBrightness(ScriptingObjectPtr self, float value)
{
    LensFlare& flare = ManagedObjectToLensFlareOrThrow(self);
    if (AcceptFiniteScriptValues("LensFlare.brightness", {value}, flare.GetInstanceID()))
        flare.SetBrightness(value);
}
void LensFlare_CUSTOM_INTERNAL_get_color(ScriptingObjectPtr self, ColorRGBAf* value)
{
    *value = ManagedObjectToLensFlareOrThrow(self).GetColor();
}
void LensFlare_CUSTOM_INTERNAL_set_color(ScriptingObjectPtr self, const ColorRGBAf* value)
{
    LensFlare& flare = ManagedObjectToLensFlareOrThrow(self);
    // The four channels are accepted or refused as one colour, so a bad alpha also leaves red,
    // green and blue unchanged.
    if (AcceptFiniteScriptValues("LensFlare.color", {value->r, value->g, value->b, value->a}, flare.GetInstanceID()))
        flare.SetColor(*value);
}

// ---- Skybox ----

ScriptingObjectPtr Skybox_Get_Custom_PropMaterial(ScriptingObjectPtr self)
{
    return GetManagedWrapper(ManagedObjectToSkyboxOrThrow(self).GetMaterial());
}
void Skybox_Set_Custom_PropMaterial(ScriptingObjectPtr self, ScriptingObjectPtr value)
{
    Skybox& skybox = ManagedObjectToSkyboxOrThrow(self);
    // Hands the engine a resolved Material, so unlike the projector's setter this one does not
    // carry over the bare instance ID.
    skybox.SetMaterial(ManagedObjectToMaterial(value));
}

// ---- TextMesh (each engine setter stores and lays out only a changed value) ----

TextMesh& Text(ScriptingObjectPtr self)
{
    // The TextMesh counterpart of Self, used by the plain functions and by the templates below.
    return ManagedObjectToTextMeshOrThrow(self);
}
ScriptingStringPtr TextMesh_Get_Custom_PropText(ScriptingObjectPtr self)
{
    return CreateManagedStringFromStdString(Text(self).GetText());
}
void TextMesh_Set_Custom_PropText(ScriptingObjectPtr self, ScriptingStringPtr value)
{
    TextMesh& text = Text(self);
    // The managed string is converted into a native one before the call, so the text mesh is not
    // handed the managed string object.
    text.SetText(ManagedStringToString(value));
}
ScriptingObjectPtr TextMesh_Get_Custom_PropFont(ScriptingObjectPtr self)
{
    return GetManagedWrapper(Text(self).GetFont());
}
void TextMesh_Set_Custom_PropFont(ScriptingObjectPtr self, ScriptingObjectPtr value)
{
    TextMesh& text = Text(self);
    text.SetFont(StoredReference<Font>(value));
}
// V comes first because the type of Getter depends on it, and neither can be deduced from the
// call, so the table spells out both.
template<class V, V (TextMesh::*Getter)() const>
V TextGet(ScriptingObjectPtr self)
{
    return (Text(self).*Getter)();
}
// A size, spacing or offset that is not finite would build the mesh at NaN (and, being unequal to
// itself, rebuild it at every set): refused with one warning, the old value kept.
template<class V, void (TextMesh::*Setter)(V)>
void TextSet(ScriptingObjectPtr self, V value)
{
    TextMesh& text = Text(self);
    if constexpr (std::is_floating_point_v<V>)
    {
        // Compiled only for floating-point properties, such as the character size. The int
        // versions, for font size and font style, go straight to the setter, since an int is
        // always finite.
        if (!AcceptFiniteScriptValues("TextMesh", {value}, text.GetInstanceID()))
            return;
    }
    (text.*Setter)(value);
}
// The managed enumeration value cut to 16 bits.
template<void (TextMesh::*Setter)(int)>
void TextSetShort(ScriptingObjectPtr self, int value)
{
    (Text(self).*Setter)(SInt16(value));
}
ManagedBoolResult TextMesh_Get_Custom_PropRichText(ScriptingObjectPtr self)
{
    return ToManagedBool(Text(self).GetRichText());
}
void TextMesh_Set_Custom_PropRichText(ScriptingObjectPtr self, ManagedBoolArgument value)
{
    Text(self).SetRichText(IsManagedTrue(value));
}

// Builds one table row. The class name is turned into a string and joined with the literals around
// it, so Renderer with "Render" becomes "IlvarEngine.Renderer::Render". The function is a template
// argument of InternalCallEntry, so its signature is known at compile time.
#define ILVAR_CALL(CLASS, NAME, FUNCTION) {"IlvarEngine." #CLASS "::" NAME, InternalCallEntry<&FUNCTION>()}

// A new binding needs a row here as well as its function. set_material and set_sharedMaterial
// share one function, as do set_materials and set_sharedMaterials. Template functions with two
// arguments stand in parentheses, because the preprocessor would otherwise split them at the
// comma. set_alignment and set_anchor go through TextSetShort, so a value of 65537 reaches the
// engine as 1.
const InternalCall kRendererBindings[] = {
    ILVAR_CALL(Renderer, "get_staticBatchRootTransform", Renderer_Get_Custom_PropStaticBatchRootTransform),
    ILVAR_CALL(Renderer, "set_staticBatchRootTransform", Renderer_Set_Custom_PropStaticBatchRootTransform),
    ILVAR_CALL(Renderer, "get_staticBatchIndex", Renderer_Get_Custom_PropStaticBatchIndex),
    ILVAR_CALL(Renderer, "SetSubsetIndex", Renderer_CUSTOM_SetSubsetIndex),
    ILVAR_CALL(Renderer, "get_isPartOfStaticBatch", Renderer_Get_Custom_PropIsPartOfStaticBatch),
    ILVAR_CALL(Renderer, "INTERNAL_get_worldToLocalMatrix", Renderer_CUSTOM_INTERNAL_get_worldToLocalMatrix),
    ILVAR_CALL(Renderer, "INTERNAL_get_localToWorldMatrix", Renderer_CUSTOM_INTERNAL_get_localToWorldMatrix),
    ILVAR_CALL(Renderer, "get_enabled", Renderer_Get_Custom_PropEnabled),
    ILVAR_CALL(Renderer, "set_enabled", Renderer_Set_Custom_PropEnabled),
    ILVAR_CALL(Renderer, "get_castShadows", Renderer_Get_Custom_PropCastShadows),
    ILVAR_CALL(Renderer, "set_castShadows", Renderer_Set_Custom_PropCastShadows),
    ILVAR_CALL(Renderer, "get_receiveShadows", Renderer_Get_Custom_PropReceiveShadows),
    ILVAR_CALL(Renderer, "set_receiveShadows", Renderer_Set_Custom_PropReceiveShadows),
    ILVAR_CALL(Renderer, "get_material", Renderer_Get_Custom_PropMaterial),
    ILVAR_CALL(Renderer, "set_material", Renderer_Set_Custom_PropMaterial),
    ILVAR_CALL(Renderer, "get_sharedMaterial", Renderer_Get_Custom_PropSharedMaterial),
    ILVAR_CALL(Renderer, "set_sharedMaterial", Renderer_Set_Custom_PropMaterial),
    ILVAR_CALL(Renderer, "get_sharedMaterials", Renderer_Get_Custom_PropSharedMaterials),
    ILVAR_CALL(Renderer, "set_sharedMaterials", Renderer_Set_Custom_PropSharedMaterials),
    ILVAR_CALL(Renderer, "get_materials", Renderer_Get_Custom_PropMaterials),
    ILVAR_CALL(Renderer, "set_materials", Renderer_Set_Custom_PropSharedMaterials),
    ILVAR_CALL(Renderer, "get_bounds", Renderer_Get_Custom_PropBounds),
    ILVAR_CALL(Renderer, "get_lightmapIndex", Renderer_Get_Custom_PropLightmapIndex),
    ILVAR_CALL(Renderer, "set_lightmapIndex", Renderer_Set_Custom_PropLightmapIndex),
    ILVAR_CALL(Renderer, "INTERNAL_get_lightmapTilingOffset", Renderer_CUSTOM_INTERNAL_get_lightmapTilingOffset),
    ILVAR_CALL(Renderer, "INTERNAL_set_lightmapTilingOffset", Renderer_CUSTOM_INTERNAL_set_lightmapTilingOffset),
    ILVAR_CALL(Renderer, "get_isVisible", Renderer_Get_Custom_PropIsVisible),
    ILVAR_CALL(Renderer, "get_useLightProbes", Renderer_Get_Custom_PropUseLightProbes),
    ILVAR_CALL(Renderer, "set_useLightProbes", Renderer_Set_Custom_PropUseLightProbes),
    ILVAR_CALL(Renderer, "get_lightProbeAnchor", Renderer_Get_Custom_PropLightProbeAnchor),
    ILVAR_CALL(Renderer, "set_lightProbeAnchor", Renderer_Set_Custom_PropLightProbeAnchor),
    ILVAR_CALL(Renderer, "SetPropertyBlock", Renderer_CUSTOM_SetPropertyBlock),
    ILVAR_CALL(Renderer, "Render", Renderer_CUSTOM_Render),

    ILVAR_CALL(LineRenderer, "INTERNAL_CALL_SetWidth", LineRenderer_CUSTOM_INTERNAL_CALL_SetWidth),
    ILVAR_CALL(LineRenderer, "INTERNAL_CALL_SetColors", LineRenderer_CUSTOM_INTERNAL_CALL_SetColors),
    ILVAR_CALL(LineRenderer, "INTERNAL_CALL_SetVertexCount", LineRenderer_CUSTOM_INTERNAL_CALL_SetVertexCount),
    ILVAR_CALL(LineRenderer, "INTERNAL_CALL_SetPosition", LineRenderer_CUSTOM_INTERNAL_CALL_SetPosition),
    ILVAR_CALL(LineRenderer, "get_useWorldSpace", LineRenderer_Get_Custom_PropUseWorldSpace),
    ILVAR_CALL(LineRenderer, "set_useWorldSpace", LineRenderer_Set_Custom_PropUseWorldSpace),

    ILVAR_CALL(Projector, "get_nearClipPlane", ProjectorGet<&Projector::GetNearClipPlane>),
    ILVAR_CALL(Projector, "set_nearClipPlane", ProjectorSet<&Projector::SetNearClipPlane>),
    ILVAR_CALL(Projector, "get_farClipPlane", ProjectorGet<&Projector::GetFarClipPlane>),
    ILVAR_CALL(Projector, "set_farClipPlane", ProjectorSet<&Projector::SetFarClipPlane>),
    ILVAR_CALL(Projector, "get_fieldOfView", ProjectorGet<&Projector::GetFieldOfView>),
    ILVAR_CALL(Projector, "set_fieldOfView", ProjectorSet<&Projector::SetFieldOfView>),
    ILVAR_CALL(Projector, "get_aspectRatio", ProjectorGet<&Projector::GetAspectRatio>),
    ILVAR_CALL(Projector, "set_aspectRatio", ProjectorSet<&Projector::SetAspectRatio>),
    ILVAR_CALL(Projector, "get_orthographic", Projector_Get_Custom_PropOrthographic),
    ILVAR_CALL(Projector, "set_orthographic", Projector_Set_Custom_PropOrthographic),
    ILVAR_CALL(Projector, "get_orthographicSize", ProjectorGet<&Projector::GetOrthographicSize>),
    ILVAR_CALL(Projector, "set_orthographicSize", ProjectorSet<&Projector::SetOrthographicSize>),
    ILVAR_CALL(Projector, "get_ignoreLayers", Projector_Get_Custom_PropIgnoreLayers),
    ILVAR_CALL(Projector, "set_ignoreLayers", Projector_Set_Custom_PropIgnoreLayers),
    ILVAR_CALL(Projector, "get_material", Projector_Get_Custom_PropMaterial),
    ILVAR_CALL(Projector, "set_material", Projector_Set_Custom_PropMaterial),

    ILVAR_CALL(LensFlare, "get_flare", LensFlare_Get_Custom_PropFlare),
    ILVAR_CALL(LensFlare, "set_flare", LensFlare_Set_Custom_PropFlare),
    ILVAR_CALL(LensFlare, "get_brightness", LensFlare_Get_Custom_PropBrightness),
    ILVAR_CALL(LensFlare, "set_brightness", LensFlare_Set_Custom_PropBrightness),
    ILVAR_CALL(LensFlare, "INTERNAL_get_color", LensFlare_CUSTOM_INTERNAL_get_color),
    ILVAR_CALL(LensFlare, "INTERNAL_set_color", LensFlare_CUSTOM_INTERNAL_set_color),

    ILVAR_CALL(Skybox, "get_material", Skybox_Get_Custom_PropMaterial),
    ILVAR_CALL(Skybox, "set_material", Skybox_Set_Custom_PropMaterial),

    ILVAR_CALL(TextMesh, "get_text", TextMesh_Get_Custom_PropText),
    ILVAR_CALL(TextMesh, "set_text", TextMesh_Set_Custom_PropText),
    ILVAR_CALL(TextMesh, "get_font", TextMesh_Get_Custom_PropFont),
    ILVAR_CALL(TextMesh, "set_font", TextMesh_Set_Custom_PropFont),
    ILVAR_CALL(TextMesh, "get_fontSize", (TextGet<int, &TextMesh::GetFontSize>)),
    ILVAR_CALL(TextMesh, "set_fontSize", (TextSet<int, &TextMesh::SetFontSize>)),
    ILVAR_CALL(TextMesh, "get_fontStyle", (TextGet<int, &TextMesh::GetFontStyle>)),
    ILVAR_CALL(TextMesh, "set_fontStyle", (TextSet<int, &TextMesh::SetFontStyle>)),
    ILVAR_CALL(TextMesh, "get_offsetZ", (TextGet<float, &TextMesh::GetOffsetZ>)),
    ILVAR_CALL(TextMesh, "set_offsetZ", (TextSet<float, &TextMesh::SetOffsetZ>)),
    ILVAR_CALL(TextMesh, "get_alignment", (TextGet<int, &TextMesh::GetAlignment>)),
    ILVAR_CALL(TextMesh, "set_alignment", TextSetShort<&TextMesh::SetAlignment>),
    ILVAR_CALL(TextMesh, "get_anchor", (TextGet<int, &TextMesh::GetAnchor>)),
    ILVAR_CALL(TextMesh, "set_anchor", TextSetShort<&TextMesh::SetAnchor>),
    ILVAR_CALL(TextMesh, "get_characterSize", (TextGet<float, &TextMesh::GetCharacterSize>)),
    ILVAR_CALL(TextMesh, "set_characterSize", (TextSet<float, &TextMesh::SetCharacterSize>)),
    ILVAR_CALL(TextMesh, "get_lineSpacing", (TextGet<float, &TextMesh::GetLineSpacing>)),
    ILVAR_CALL(TextMesh, "set_lineSpacing", (TextSet<float, &TextMesh::SetLineSpacing>)),
    ILVAR_CALL(TextMesh, "get_tabSize", (TextGet<float, &TextMesh::GetTabSize>)),
    ILVAR_CALL(TextMesh, "set_tabSize", (TextSet<float, &TextMesh::SetTabSize>)),
    ILVAR_CALL(TextMesh, "get_richText", TextMesh_Get_Custom_PropRichText),
    ILVAR_CALL(TextMesh, "set_richText", TextMesh_Set_Custom_PropRichText),
};

#undef ILVAR_CALL
} // namespace RendererBindings
} // namespace

// The only function here visible to other sources; everything above sits in an unnamed namespace
// and is reached through this table.
InternalCallTable GetRendererBindings()
{
    // The array has static storage duration, so its rows stay valid after this returns.
    return InternalCallTable(RendererBindings::kRendererBindings);
}
