/*
 * Lets scripts drive native materials and per-draw property blocks. A call arrives with managed
 * pointers, turns them into native objects, strings and property indices, and forwards to Material
 * or MaterialPropertyBlock; results travel back as managed wrappers, strings or plain values.
 * Material calls go through Self, which throws when there is no native material, while block calls
 * go through Block, so InitBlock has to run before the first Add or Clear. SetPass also writes the
 * shared LastSetPass record. GetMaterialBindings hands out the table that pairs managed method
 * names with these functions.
 */
#include "Runtime/ExportGenerated/MaterialBindings.h"

#include "Runtime/Camera/ShaderWarmup.h"
#include "Runtime/ExportGenerated/FiniteArguments.h"
#include "Runtime/ExportGenerated/GraphicsBindingConversions.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Shaders/ComputeBuffer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Utilities/Format.h"

#include <algorithm>
#include <cmath>

namespace
{
namespace MaterialBindings
{
ILVAR_GRAPHICS_CONVERSION(Material)
ILVAR_GRAPHICS_CONVERSION(Shader)
ILVAR_GRAPHICS_CONVERSION(Texture)

Material& Self(ScriptingObjectPtr self)
{
    return ManagedObjectToMaterialOrThrow(self);
}

// Turns a script's property name into the index form that Material takes. The property block calls
// further down receive such an index directly and skip the string conversion.
FastPropertyName PropertyName(ScriptingStringPtr name)
{
    FastPropertyName property;
    property.index = ManagedStringToPropertyName(&name);
    return property;
}

// ---- Material ----

ScriptingObjectPtr Material_Get_Custom_PropShader(ScriptingObjectPtr self)
{
    return GetManagedWrapper(Self(self).GetShader());
}
void Material_Set_Custom_PropShader(ScriptingObjectPtr self, ScriptingObjectPtr shader)
{
    // The material is resolved before the shader, so a missing self throws first. The shader goes
    // through the conversion that does not throw and is handed to SetShader as it comes out.
    Material& material = Self(self);
    material.SetShader(ManagedObjectToShader(shader));
}
void Material_CUSTOM_INTERNAL_CALL_SetColor(ScriptingObjectPtr self, ScriptingStringPtr name, const ColorRGBAf* color)
{
    Self(self).SetColor(PropertyName(name), *color);
}
ColorRGBAf Material_CUSTOM_GetColor(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    return Self(self).GetColor(PropertyName(name));
}
void Material_CUSTOM_SetTexture(ScriptingObjectPtr self, ScriptingStringPtr name, ScriptingObjectPtr texture)
{
    Material& material = Self(self);
    material.SetTexture(PropertyName(name), ManagedObjectToTexture(texture));
}
ScriptingObjectPtr Material_CUSTOM_GetTexture(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    return GetManagedWrapper(Self(self).GetTexture(PropertyName(name)));
}
// One body serves the texture offset, scale and pivot getters. The Material member is a template
// argument, not a run-time one, so each instantiation is a separate function whose address can
// stand in the table below.
template<Vector2f (Material::*Getter)(FastPropertyName)>
void GetVector2(ScriptingObjectPtr self, ScriptingStringPtr name, Vector2f* value)
{
    *value = (Self(self).*Getter)(PropertyName(name));
}
// The setter counterpart of GetVector2, instantiated for offset and scale.
template<void (Material::*Setter)(FastPropertyName, const Vector2f&)>
void SetVector2(ScriptingObjectPtr self, ScriptingStringPtr name, const Vector2f* value)
{
    (Self(self).*Setter)(PropertyName(name), *value);
}
void Material_CUSTOM_INTERNAL_CALL_SetMatrix(ScriptingObjectPtr self, ScriptingStringPtr name, const Matrix4x4f* matrix)
{
    Self(self).SetMatrix(PropertyName(name), *matrix);
}
Matrix4x4f Material_CUSTOM_GetMatrix(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    return Self(self).GetMatrix(PropertyName(name));
}
void Material_CUSTOM_SetFloat(ScriptingObjectPtr self, ScriptingStringPtr name, float value)
{
    Self(self).SetFloat(PropertyName(name), value);
}
float Material_CUSTOM_GetFloat(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    return Self(self).GetFloat(PropertyName(name));
}
// A null or released buffer binds handle 0.
void Material_CUSTOM_SetBuffer(ScriptingObjectPtr self, ScriptingStringPtr name, ScriptingObjectPtr buffer)
{
    const ComputeBuffer* native = ManagedComputeBuffer(buffer);
    Self(self).SetBuffer(PropertyName(name), native != nullptr ? native->GetBufferID() : ComputeBufferID(0));
}
ManagedBoolResult Material_CUSTOM_HasProperty(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    return ToManagedBool(Self(self).HasProperty(PropertyName(name)));
}
ScriptingStringPtr Material_CUSTOM_GetTag(ScriptingObjectPtr self, ScriptingStringPtr tag, ManagedBoolArgument searchFallbacks,
                                          ScriptingStringPtr defaultValue)
{
    Material& material = Self(self);
    // The native flag has the opposite sense of the managed one, hence the negation: a script
    // passing searchFallbacks = true makes GetTag receive false. Dropping the "!" would swap the
    // two behaviours without a compile error.
    return CreateManagedStringFromStdString(
        material.GetTag(ManagedStringToString(tag), !IsManagedTrue(searchFallbacks), ManagedStringToString(defaultValue)));
}
void Material_CUSTOM_Lerp(ScriptingObjectPtr self, ScriptingObjectPtr start, ScriptingObjectPtr end, float t)
{
    // All three materials are resolved before t is examined, so a missing start, end or self
    // throws, in that order, even when t is NaN.
    Material& from = ManagedObjectToMaterialOrThrow(start);
    Material& to = ManagedObjectToMaterialOrThrow(end);
    Material& material = Self(self);
    // A NaN passes the clamp to [0, 1] and would set every float and vector of the material to NaN.
    if (std::isnan(t))
    {
        // The result of this call is not used. The return that follows is what keeps the
        // material's values as they were.
        AcceptFiniteScriptValues("Material.Lerp", {t}, material.GetInstanceID());
        return;
    }
    material.Lerp(from, to, t);
}
int Material_Get_Custom_PropPassCount(ScriptingObjectPtr self)
{
    return Self(self).GetPassCount();
}

// Activates one pass and tells the script whether it may draw with it. False has three sources: an
// index out of range, which also logs an error, a pass that ShouldRenderPass turns down, and a
// SetPass that yields no channels.
ManagedBoolResult Material_CUSTOM_SetPass(ScriptingObjectPtr self, int pass)
{
    Material& material = Self(self);
    const int count = material.GetPassCount();
    // Valid indices run from 0 to count - 1. With two passes, 0 and 1 go on, while -1 and 2 are
    // refused; with no passes every index is refused.
    if (pass < 0 || pass >= count)
    {
        ScriptError(Format("Trying to access pass %d, but material '%s' subshader (0) has only %d valid passes.", pass, material.GetName(), count),
                    material.GetInstanceID());
        return ToManagedBool(false);
    }
    // This exit comes before the record is touched, so LastSetPass still describes the previously
    // activated pass.
    if (!ShouldRenderPass(pass, material))
        return ToManagedBool(false);
    // Taken by reference, so the assignments change the shared record. If SetPass returns null,
    // the record holds this shader's ID with null channels, and the script gets false.
    LastSetPassRecord& last = LastSetPass();
    last.shaderInstanceID = material.GetShaderPPtr().GetInstanceID();
    last.channels = material.SetPass(pass, 0);
    return ToManagedBool(last.channels != nullptr);
}

// Reads the queue in effect, whereas the setter below stores a custom one; the two go through
// different Material members.
int Material_Get_Custom_PropRenderQueue(ScriptingObjectPtr self)
{
    return Self(self).GetActualRenderQueue();
}
void Material_Set_Custom_PropRenderQueue(ScriptingObjectPtr self, int queue)
{
    Self(self).SetCustomRenderQueue(queue);
}

// Shared last step of the three creation calls: ties the new native material to the managed object
// under construction. If creation gave null, the managed object is left without a native side.
void AttachCreated(ScriptingObjectPtr managed, Material* material)
{
    if (material != nullptr)
        AttachManagedWrapper(managed, material);
}
void Material_CUSTOM_Internal_CreateWithString(ScriptingObjectPtr managed, ScriptingStringPtr contents)
{
    AttachCreated(managed, Material::CreateMaterialFromText(ManagedStringToString(contents), 0));
}
void Material_CUSTOM_Internal_CreateWithShader(ScriptingObjectPtr managed, ScriptingObjectPtr shader)
{
    // A missing shader throws here, before a material is created, so there is nothing to clean up.
    Shader& source = ManagedObjectToShaderOrThrow(shader);
    AttachCreated(managed, Material::CreateMaterial(source, 0));
}
void Material_CUSTOM_Internal_CreateWithMaterial(ScriptingObjectPtr managed, ScriptingObjectPtr source)
{
    Material& original = ManagedObjectToMaterialOrThrow(source);
    AttachCreated(managed, Material::CreateMaterialFromMaterial(original, 0));
}
void Material_CUSTOM_CopyPropertiesFromMaterial(ScriptingObjectPtr self, ScriptingObjectPtr source)
{
    Material& material = Self(self);
    // Uses the conversion that can return null, because a null source is answered with a logged
    // error and an unchanged material. Internal_CreateWithMaterial throws in the same situation.
    Material* other = ManagedObjectToMaterial(source);
    if (other == nullptr)
    {
        ScriptError("Trying to copy properties from null material.", material.GetInstanceID());
        return;
    }
    material.CopyPropertiesFromMaterial(*other);
}
ScriptingArrayPtr Material_Get_Custom_PropShaderKeywords(ScriptingObjectPtr self)
{
    return StringVectorToManagedArray(Self(self).GetShaderKeywords());
}
void Material_Set_Custom_PropShaderKeywords(ScriptingObjectPtr self, ScriptingArrayPtr keywords)
{
    // The keywords are first copied into native strings and then set in a single call, so the
    // material never sees a half-converted list.
    Material& material = Self(self);
    std::vector<std::string> names;
    const size_t count = GetScriptingArrayLength(keywords);
    names.reserve(count);
    for (size_t i = 0; i < count; ++i)
        names.push_back(ManagedStringToString(reinterpret_cast<ScriptingStringPtr>(GetScriptingArrayObject(keywords, i))));
    material.SetShaderKeywords(names);
}

// ---- MaterialPropertyBlock ----

// The managed block's only field, right after the object header.
ScriptPropertyBlock*& BlockField(ScriptingObjectPtr self)
{
    // Returns a reference to the pointer field itself, so InitBlock and DestroyBlock can assign
    // through it. The address is computed without looking at self, which is why Block and
    // DestroyBlock test self for null first.
    return *reinterpret_cast<ScriptPropertyBlock**>(reinterpret_cast<char*>(self) + kManagedObjectHeaderSize);
}
MaterialPropertyBlock& Block(ScriptingObjectPtr self)
{
    // The order of the two tests matters: BlockField may be read only once self is known to be
    // non-null. The throwing call must not return, since the next line dereferences the field.
    if (self == nullptr || BlockField(self) == nullptr)
        ThrowNullReferenceForMissingObject();
    return BlockField(self)->block;
}

void MaterialPropertyBlock_CUSTOM_InitBlock(ScriptingObjectPtr self)
{
    // The new block starts with a reference count of 1, which stands for the managed object's own
    // hold and is given up in DestroyBlock.
    BlockField(self) = new ScriptPropertyBlock();
}
void MaterialPropertyBlock_CUSTOM_DestroyBlock(ScriptingObjectPtr self)
{
    // An object without a block is simply left alone instead of throwing as Block does. That makes
    // a second call harmless, because the first one cleared the field.
    if (self == nullptr || BlockField(self) == nullptr)
        return;
    ScriptPropertyBlock* block = BlockField(self);
    // The field is cleared before the count drops, so the managed object no longer points at a
    // block that the next step may free.
    BlockField(self) = nullptr;
    // fetch_sub returns the count before the subtraction. A result of 1 means this was the last
    // hold and the block is deleted; a result of 2 means another holder remains and will have to
    // free it.
    if (block->referenceCount.fetch_sub(1) == 1)
        delete block;
}
void MaterialPropertyBlock_CUSTOM_AddFloat(ScriptingObjectPtr self, int nameID, float value)
{
    FastPropertyName name;
    // The script has already resolved the name, so the number is stored as the index unchanged.
    name.index = nameID;
    Block(self).AddFloat(name, value);
}
void MaterialPropertyBlock_CUSTOM_INTERNAL_CALL_AddVector(ScriptingObjectPtr self, int nameID, const float* value)
{
    FastPropertyName name;
    name.index = nameID;
    Block(self).AddVector(name, value);
}
// The colour's floats as they are, unlike Material.SetColor.
void MaterialPropertyBlock_CUSTOM_INTERNAL_CALL_AddColor(ScriptingObjectPtr self, int nameID, const ColorRGBAf* value)
{
    FastPropertyName name;
    name.index = nameID;
    Block(self).AddColor(name, *value);
}
void MaterialPropertyBlock_CUSTOM_INTERNAL_CALL_AddMatrix(ScriptingObjectPtr self, int nameID, const Matrix4x4f* value)
{
    FastPropertyName name;
    name.index = nameID;
    Block(self).AddMatrix(name, value->GetPtr());
}
void MaterialPropertyBlock_CUSTOM_Clear(ScriptingObjectPtr self)
{
    // Empties the property list only. The block stays allocated with its reference count
    // unchanged, and can be filled again.
    Block(self).Clear();
}

// Builds one table row. The class name is turned into a string and joined with the neighbouring
// literals, so ILVAR_CALL(Material, "SetFloat", F) gives the name
// "IlvarEngine.Material::SetFloat".
#define ILVAR_CALL(CLASS, NAME, FUNCTION) {"IlvarEngine." #CLASS "::" NAME, InternalCallEntry<&FUNCTION>()}

// The row for DestroyBlock is written out by hand because the macro wraps functions in
// InternalCallEntry, while this one needs the any-thread entry for the finalizer thread.
const InternalCall kMaterialBindings[] = {
    ILVAR_CALL(Material, "get_shader", Material_Get_Custom_PropShader),
    ILVAR_CALL(Material, "set_shader", Material_Set_Custom_PropShader),
    ILVAR_CALL(Material, "INTERNAL_CALL_SetColor", Material_CUSTOM_INTERNAL_CALL_SetColor),
    ILVAR_CALL(Material, "GetColor", Material_CUSTOM_GetColor),
    ILVAR_CALL(Material, "SetTexture", Material_CUSTOM_SetTexture),
    ILVAR_CALL(Material, "GetTexture", Material_CUSTOM_GetTexture),
    ILVAR_CALL(Material, "Internal_GetTextureOffset", GetVector2<&Material::GetTextureOffset>),
    ILVAR_CALL(Material, "Internal_GetTextureScale", GetVector2<&Material::GetTextureScale>),
    ILVAR_CALL(Material, "Internal_GetTexturePivot", GetVector2<&Material::GetTexturePivot>),
    ILVAR_CALL(Material, "INTERNAL_CALL_SetTextureOffset", SetVector2<&Material::SetTextureOffset>),
    ILVAR_CALL(Material, "INTERNAL_CALL_SetTextureScale", SetVector2<&Material::SetTextureScale>),
    ILVAR_CALL(Material, "INTERNAL_CALL_SetMatrix", Material_CUSTOM_INTERNAL_CALL_SetMatrix),
    ILVAR_CALL(Material, "GetMatrix", Material_CUSTOM_GetMatrix),
    ILVAR_CALL(Material, "SetFloat", Material_CUSTOM_SetFloat),
    ILVAR_CALL(Material, "GetFloat", Material_CUSTOM_GetFloat),
    ILVAR_CALL(Material, "SetBuffer", Material_CUSTOM_SetBuffer),
    ILVAR_CALL(Material, "HasProperty", Material_CUSTOM_HasProperty),
    ILVAR_CALL(Material, "GetTag", Material_CUSTOM_GetTag),
    ILVAR_CALL(Material, "Lerp", Material_CUSTOM_Lerp),
    ILVAR_CALL(Material, "get_passCount", Material_Get_Custom_PropPassCount),
    ILVAR_CALL(Material, "SetPass", Material_CUSTOM_SetPass),
    ILVAR_CALL(Material, "get_renderQueue", Material_Get_Custom_PropRenderQueue),
    ILVAR_CALL(Material, "set_renderQueue", Material_Set_Custom_PropRenderQueue),
    ILVAR_CALL(Material, "Internal_CreateWithString", Material_CUSTOM_Internal_CreateWithString),
    ILVAR_CALL(Material, "Internal_CreateWithShader", Material_CUSTOM_Internal_CreateWithShader),
    ILVAR_CALL(Material, "Internal_CreateWithMaterial", Material_CUSTOM_Internal_CreateWithMaterial),
    ILVAR_CALL(Material, "CopyPropertiesFromMaterial", Material_CUSTOM_CopyPropertiesFromMaterial),
    ILVAR_CALL(Material, "get_shaderKeywords", Material_Get_Custom_PropShaderKeywords),
    ILVAR_CALL(Material, "set_shaderKeywords", Material_Set_Custom_PropShaderKeywords),

    ILVAR_CALL(MaterialPropertyBlock, "InitBlock", MaterialPropertyBlock_CUSTOM_InitBlock),
    {"IlvarEngine.MaterialPropertyBlock::DestroyBlock", AnyThreadInternalCallEntry<&MaterialPropertyBlock_CUSTOM_DestroyBlock>()},
    ILVAR_CALL(MaterialPropertyBlock, "AddFloat", MaterialPropertyBlock_CUSTOM_AddFloat),
    ILVAR_CALL(MaterialPropertyBlock, "INTERNAL_CALL_AddVector", MaterialPropertyBlock_CUSTOM_INTERNAL_CALL_AddVector),
    ILVAR_CALL(MaterialPropertyBlock, "INTERNAL_CALL_AddColor", MaterialPropertyBlock_CUSTOM_INTERNAL_CALL_AddColor),
    ILVAR_CALL(MaterialPropertyBlock, "INTERNAL_CALL_AddMatrix", MaterialPropertyBlock_CUSTOM_INTERNAL_CALL_AddMatrix),
    ILVAR_CALL(MaterialPropertyBlock, "Clear", MaterialPropertyBlock_CUSTOM_Clear),
};

#undef ILVAR_CALL
} // namespace MaterialBindings
} // namespace

InternalCallTable GetMaterialBindings()
{
    // The array has static storage, so it outlives this call and anything that refers to it.
    return InternalCallTable(MaterialBindings::kMaterialBindings);
}
