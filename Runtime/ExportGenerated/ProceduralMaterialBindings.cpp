/*
 * Lets scripts read, change and rebuild procedural materials and inspect the textures they
 * generate. A typical call resolves the managed receiver to its engine object, converts names and
 * bools to native form, forwards to one engine method and converts the answer back. Two calls do
 * more: the property descriptions are copied under the input lock before managed records are built
 * from them, and the pixel read sanitises its block size before allocating. The calls without a
 * receiver act on state shared by all materials. One table at the end serves both managed classes.
 */
#include "Runtime/ExportGenerated/ProceduralMaterialBindings.h"

#include "Runtime/ExportGenerated/GraphicsBindingConversions.h"
#include "Runtime/ExportGenerated/ProceduralPropertyConversion.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingObjectLink.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Substance/ProceduralMaterial.h"
#include "Runtime/Substance/ProceduralTexture.h"
#include "Runtime/Threads/Mutex.h"

#include <algorithm>

namespace
{
namespace ProceduralMaterialBindings
{
// These expansions supply the managed-to-native conversions used below, such as
// ManagedObjectToTexture2D and the OrThrow forms for receivers.
ILVAR_GRAPHICS_CONVERSION(ProceduralMaterial)
ILVAR_GRAPHICS_CONVERSION(ProceduralTexture)
ILVAR_GRAPHICS_CONVERSION(Texture2D)

ProceduralMaterial& Self(ScriptingObjectPtr self)
{
    // The OrThrow form means that a caller can use the returned reference without a null check.
    return ManagedObjectToProceduralMaterialOrThrow(self);
}

std::string Name(ScriptingStringPtr name)
{
    return ManagedStringToString(name);
}

// Works in two stages: native copies of the inputs are collected first, then the conversion code
// turns them into a managed array in the same order.
ScriptingArrayPtr PM_GetProceduralPropertyDescriptions(ScriptingObjectPtr self)
{
    ProceduralMaterial& material = Self(self);
    std::vector<ProceduralInputDescription> descriptions;
    {
        // The lock comes from the class and not from this material, so it is shared between
        // materials. It is held only while the inputs are copied; the managed allocation, which
        // may start a garbage collection, happens after the scope has ended.
        Mutex::AutoLock lock(ProceduralMaterial::GetInputLock());
        for (const SubstanceInput& input : material.GetInputs())
        {
            ProceduralInputDescription d;
            d.name = input.name;
            d.label = input.label;
            d.group = input.group;
            d.type = input.type;
            d.flags = input.flags;
            d.minimum = input.minimum;
            d.maximum = input.maximum;
            d.step = input.step;
            // Value and text are both copied here, though the managed record later takes only the
            // texts.
            for (const SubstanceEnumItem& item : input.enumValues)
                d.enumValues.push_back({item.value, item.text});
            descriptions.push_back(d);
        }
    }
    // Works on the copies alone, so a change to the inputs after the lock is released cannot
    // disturb it.
    return CreateProceduralPropertyDescriptions(descriptions);
}
ManagedBoolResult PM_HasProceduralProperty(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    return ToManagedBool(Self(self).HasProceduralProperty(Name(name)));
}
ManagedBoolResult PM_GetProceduralBoolean(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    return ToManagedBool(Self(self).GetProceduralBoolean(Name(name)));
}
void PM_SetProceduralBoolean(ScriptingObjectPtr self, ScriptingStringPtr name, ManagedBoolArgument value)
{
    Self(self).SetProceduralBoolean(Name(name), IsManagedTrue(value));
}
float PM_GetProceduralFloat(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    return Self(self).GetProceduralFloat(Name(name));
}
void PM_SetProceduralFloat(ScriptingObjectPtr self, ScriptingStringPtr name, float value)
{
    Self(self).SetProceduralFloat(Name(name), value);
}
Vector4f PM_GetProceduralVector(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    return Self(self).GetProceduralVector(Name(name));
}
// The vector arrives as the address of the caller's struct and is read at once, so the address
// must be valid. The getter returns its struct by value instead.
void PM_INTERNAL_CALL_SetProceduralVector(ScriptingObjectPtr self, ScriptingStringPtr name, const Vector4f* value)
{
    Self(self).SetProceduralVector(Name(name), *value);
}
ColorRGBAf PM_GetProceduralColor(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    return Self(self).GetProceduralColor(Name(name));
}
// Takes the colour by address, in the same way as the vector setter.
void PM_INTERNAL_CALL_SetProceduralColor(ScriptingObjectPtr self, ScriptingStringPtr name, const ColorRGBAf* value)
{
    Self(self).SetProceduralColor(Name(name), *value);
}
int PM_GetProceduralEnum(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    return Self(self).GetProceduralEnum(Name(name));
}
void PM_SetProceduralEnum(ScriptingObjectPtr self, ScriptingStringPtr name, int index)
{
    Self(self).SetProceduralEnum(Name(name), index);
}
// The engine texture is turned into its managed wrapper before it goes back to the script.
ScriptingObjectPtr PM_GetProceduralTexture(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    return GetManagedWrapper(Self(self).GetProceduralTexture(Name(name)));
}
void PM_SetProceduralTexture(ScriptingObjectPtr self, ScriptingStringPtr name, ScriptingObjectPtr texture)
{
    // The receiver is resolved in a statement of its own, so a missing material raises before the
    // name or the texture is converted. The texture argument uses the form without OrThrow, unlike
    // the receiver.
    ProceduralMaterial& material = Self(self);
    material.SetProceduralTexture(Name(name), ManagedObjectToTexture2D(texture));
}
ManagedBoolResult PM_IsProceduralPropertyCached(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    return ToManagedBool(Self(self).IsProceduralPropertyCached(Name(name)));
}
void PM_CacheProceduralProperty(ScriptingObjectPtr self, ScriptingStringPtr name, ManagedBoolArgument value)
{
    Self(self).CacheProceduralProperty(Name(name), IsManagedTrue(value));
}
void PM_ClearCache(ScriptingObjectPtr self)
{
    Self(self).ClearCache();
}
int PM_get_cacheSize(ScriptingObjectPtr self)
{
    return Self(self).GetCacheSize();
}
void PM_set_cacheSize(ScriptingObjectPtr self, int level)
{
    Self(self).SetCacheSize(level);
}
int PM_get_animationUpdateRate(ScriptingObjectPtr self)
{
    return Self(self).GetAnimationUpdateRate();
}
void PM_set_animationUpdateRate(ScriptingObjectPtr self, int rate)
{
    Self(self).SetAnimationUpdateRate(rate);
}
void PM_RebuildTextures(ScriptingObjectPtr self)
{
    Self(self).RebuildTextures();
}
void PM_RebuildTexturesImmediately(ScriptingObjectPtr self)
{
    Self(self).RebuildTexturesImmediately();
}
ManagedBoolResult PM_get_isProcessing(ScriptingObjectPtr self)
{
    return ToManagedBool(Self(self).IsProcessing());
}
// Has no receiver: the request goes to the class and is not tied to one material.
void PM_StopRebuilds()
{
    ProceduralMaterial::StopRebuilds();
}
ManagedBoolResult PM_get_isLoadTimeGenerated(ScriptingObjectPtr self)
{
    ProceduralMaterial& material = Self(self);
    // Either condition is enough. With the animated flag set the answer is true even at loading
    // behaviour 0; without the flag, behaviour 0 gives false and any other value, such as 2, gives
    // true.
    return ToManagedBool((material.GetFlags() & kProceduralAnimated) != 0 || material.GetLoadingBehavior() != 0);
}
void PM_set_isLoadTimeGenerated(ScriptingObjectPtr self, ManagedBoolArgument value)
{
    // Only 0 or 1 is ever stored here, so a material at behaviour 2 that is set to true ends up at
    // 1. The animated flag, which the getter also looks at, is not touched.
    Self(self).SetLoadingBehavior(IsManagedTrue(value) ? 1 : 0);
}
int PM_get_loadingBehavior(ScriptingObjectPtr self)
{
    return Self(self).GetLoadingBehavior();
}
ManagedBoolResult PM_get_isSupported()
{
    return ToManagedBool(ProceduralMaterial::IsSupported());
}
int PM_get_substanceProcessorUsage()
{
    return ProceduralMaterial::GetSubstanceProcessorUsage();
}
void PM_set_substanceProcessorUsage(int usage)
{
    ProceduralMaterial::SetSubstanceProcessorUsage(usage);
}
// The preset crosses as one text in both directions; the setter hands the script's text to the
// material as it stands.
ScriptingStringPtr PM_get_preset(ScriptingObjectPtr self)
{
    return CreateManagedStringFromStdString(Self(self).GetPresetText());
}
void PM_set_preset(ScriptingObjectPtr self, ScriptingStringPtr text)
{
    Self(self).SetPresetText(ManagedStringToString(text));
}
ScriptingArrayPtr PM_GetGeneratedTextures(ScriptingObjectPtr self)
{
    std::vector<ProceduralTexture*>& textures = Self(self).GetResolvedTextures();
    // A vector of ProceduralTexture pointers cannot be passed as an array of Object pointers, so
    // each pointer is converted into a second vector. The resolved list itself is left unchanged.
    std::vector<Object*> objects(textures.begin(), textures.end());
    // The class given for the array is the base Texture, not ProceduralTexture.
    return ObjectsToManagedArray(objects.data(), objects.size(), ClassID(Texture));
}
ScriptingObjectPtr PM_GetGeneratedTexture(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    return GetManagedWrapper(Self(self).GetGeneratedTexture(Name(name)));
}
ManagedBoolResult PM_get_isReadable(ScriptingObjectPtr self)
{
    // The flags are masked and compared with zero, so the result depends on this one bit and not
    // on its position or on the other flags.
    return ToManagedBool((Self(self).GetFlags() & kProceduralReadable) != 0);
}
void PM_set_isReadable(ScriptingObjectPtr self, ManagedBoolArgument value)
{
    // Passes just the readable bit to be added or cleared, rather than writing a whole new set of
    // flags, so the animated flag and the others need not be known here.
    ProceduralMaterial& material = Self(self);
    if (IsManagedTrue(value))
        material.AddFlags(kProceduralReadable);
    else
        material.ClearFlags(kProceduralReadable);
}

// From here on the receiver is a ProceduralTexture, so Self, which resolves materials, must not be
// used.
int PT_GetProceduralOutputType(ScriptingObjectPtr self)
{
    return ManagedObjectToProceduralTextureOrThrow(self).GetType();
}
ScriptingObjectPtr PT_GetProceduralMaterial(ScriptingObjectPtr self)
{
    return GetManagedWrapper(ManagedObjectToProceduralTextureOrThrow(self).GetMaterial());
}
ManagedBoolResult PT_HasBeenGenerated(ScriptingObjectPtr self)
{
    return ToManagedBool(ManagedObjectToProceduralTextureOrThrow(self).HasBeenGenerated());
}
// Returns an array in every case, and fills it only when the requested block has acceptable sides.
// A request of 0 x 4 yields 1 x 4 = 4 elements and 20000 x 2 yields 16384 x 2 = 32768 elements,
// both without a pixel read.
ScriptingArrayPtr PT_GetPixels32(ScriptingObjectPtr self, int x, int y, int blockWidth, int blockHeight)
{
    ProceduralTexture& texture = ManagedObjectToProceduralTextureOrThrow(self);
    // Sides from a script: at least 1, and a product that cannot overflow an array length.
    const size_t width = size_t(std::clamp(blockWidth, 1, 16384));
    // With both sides at the upper limit the product is 16384 x 16384 = 268435456, which still
    // fits a signed 32-bit length.
    const size_t height = size_t(std::clamp(blockHeight, 1, 16384));
    ScriptingArrayPtr array = CreateManagedArray(GetScriptingManager().GetCommonClass(kCommonColor32), width * height);
    // Pixels are read only if clamping changed neither side. The array was sized from the clamped
    // values while the read uses the requested ones, so dropping this test would let a larger
    // block write past the end of the array.
    if (blockWidth >= 1 && blockHeight >= 1 && size_t(blockWidth) == width && size_t(blockHeight) == height)
        texture.GetPixels32(x, y, blockWidth, blockHeight, static_cast<ColorRGBA32*>(GetScriptingArrayStart(array, sizeof(ColorRGBA32))));
    return array;
}

// NAME has to be a string literal, since it is joined to the literals before it. For example, the
// ClearCache row becomes "IlvarEngine.ProceduralMaterial::ClearCache" paired with the entry for
// PM_ClearCache.
#define ILVAR_CALL(CLASS, NAME, FUNCTION) {"IlvarEngine." #CLASS "::" NAME, InternalCallEntry<&FUNCTION>()}

// A new managed method needs a row here as well as a function above. The managed signature and the
// function's parameters must agree, because a row carries only a name and an entry.
const InternalCall kProceduralMaterialBindings[] = {
    ILVAR_CALL(ProceduralMaterial, "GetProceduralPropertyDescriptions", PM_GetProceduralPropertyDescriptions),
    ILVAR_CALL(ProceduralMaterial, "HasProceduralProperty", PM_HasProceduralProperty),
    ILVAR_CALL(ProceduralMaterial, "GetProceduralBoolean", PM_GetProceduralBoolean),
    ILVAR_CALL(ProceduralMaterial, "SetProceduralBoolean", PM_SetProceduralBoolean),
    ILVAR_CALL(ProceduralMaterial, "GetProceduralFloat", PM_GetProceduralFloat),
    ILVAR_CALL(ProceduralMaterial, "SetProceduralFloat", PM_SetProceduralFloat),
    ILVAR_CALL(ProceduralMaterial, "GetProceduralVector", PM_GetProceduralVector),
    ILVAR_CALL(ProceduralMaterial, "INTERNAL_CALL_SetProceduralVector", PM_INTERNAL_CALL_SetProceduralVector),
    ILVAR_CALL(ProceduralMaterial, "GetProceduralColor", PM_GetProceduralColor),
    ILVAR_CALL(ProceduralMaterial, "INTERNAL_CALL_SetProceduralColor", PM_INTERNAL_CALL_SetProceduralColor),
    ILVAR_CALL(ProceduralMaterial, "GetProceduralEnum", PM_GetProceduralEnum),
    ILVAR_CALL(ProceduralMaterial, "SetProceduralEnum", PM_SetProceduralEnum),
    ILVAR_CALL(ProceduralMaterial, "GetProceduralTexture", PM_GetProceduralTexture),
    ILVAR_CALL(ProceduralMaterial, "SetProceduralTexture", PM_SetProceduralTexture),
    ILVAR_CALL(ProceduralMaterial, "IsProceduralPropertyCached", PM_IsProceduralPropertyCached),
    ILVAR_CALL(ProceduralMaterial, "CacheProceduralProperty", PM_CacheProceduralProperty),
    ILVAR_CALL(ProceduralMaterial, "ClearCache", PM_ClearCache),
    ILVAR_CALL(ProceduralMaterial, "get_cacheSize", PM_get_cacheSize),
    ILVAR_CALL(ProceduralMaterial, "set_cacheSize", PM_set_cacheSize),
    ILVAR_CALL(ProceduralMaterial, "get_animationUpdateRate", PM_get_animationUpdateRate),
    ILVAR_CALL(ProceduralMaterial, "set_animationUpdateRate", PM_set_animationUpdateRate),
    ILVAR_CALL(ProceduralMaterial, "RebuildTextures", PM_RebuildTextures),
    ILVAR_CALL(ProceduralMaterial, "RebuildTexturesImmediately", PM_RebuildTexturesImmediately),
    ILVAR_CALL(ProceduralMaterial, "get_isProcessing", PM_get_isProcessing),
    ILVAR_CALL(ProceduralMaterial, "StopRebuilds", PM_StopRebuilds),
    ILVAR_CALL(ProceduralMaterial, "get_isLoadTimeGenerated", PM_get_isLoadTimeGenerated),
    ILVAR_CALL(ProceduralMaterial, "set_isLoadTimeGenerated", PM_set_isLoadTimeGenerated),
    ILVAR_CALL(ProceduralMaterial, "get_loadingBehavior", PM_get_loadingBehavior),
    ILVAR_CALL(ProceduralMaterial, "get_isSupported", PM_get_isSupported),
    ILVAR_CALL(ProceduralMaterial, "get_substanceProcessorUsage", PM_get_substanceProcessorUsage),
    ILVAR_CALL(ProceduralMaterial, "set_substanceProcessorUsage", PM_set_substanceProcessorUsage),
    ILVAR_CALL(ProceduralMaterial, "get_preset", PM_get_preset),
    ILVAR_CALL(ProceduralMaterial, "set_preset", PM_set_preset),
    ILVAR_CALL(ProceduralMaterial, "GetGeneratedTextures", PM_GetGeneratedTextures),
    ILVAR_CALL(ProceduralMaterial, "GetGeneratedTexture", PM_GetGeneratedTexture),
    ILVAR_CALL(ProceduralMaterial, "get_isReadable", PM_get_isReadable),
    ILVAR_CALL(ProceduralMaterial, "set_isReadable", PM_set_isReadable),

    ILVAR_CALL(ProceduralTexture, "GetProceduralOutputType", PT_GetProceduralOutputType),
    ILVAR_CALL(ProceduralTexture, "GetProceduralMaterial", PT_GetProceduralMaterial),
    ILVAR_CALL(ProceduralTexture, "HasBeenGenerated", PT_HasBeenGenerated),
    ILVAR_CALL(ProceduralTexture, "GetPixels32", PT_GetPixels32),
};

#undef ILVAR_CALL
} // namespace ProceduralMaterialBindings
} // namespace

InternalCallTable GetProceduralMaterialBindings()
{
    // The array has static storage, so it outlives every table made from it.
    return InternalCallTable(ProceduralMaterialBindings::kProceduralMaterialBindings);
}
