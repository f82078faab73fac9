/*
 * Gives managed scripts access to LOD groups, gradients, light probes and the current scene's
 * lightmap settings, through one table of names and functions. The first and third kinds resolve
 * self with a throwing conversion, a gradient is reached by a native pointer stored inside its
 * managed object, and lightmap settings come from a global and take no self. Array input is
 * checked before the native object is changed, but failures differ: some raise a managed
 * exception, others log an error and return. Several structs and arrays are read or copied as raw
 * memory, so their native layouts must agree with the managed ones.
 */
#include "Runtime/ExportGenerated/LightingBindings.h"

#include "Runtime/Camera/LODGroup.h"
#include "Runtime/Camera/LightProbes.h"
#include "Runtime/Camera/LightmapSettings.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/ExportGenerated/GraphicsBindingConversions.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Utilities/Format.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
namespace LightingBindings
{
ILVAR_GRAPHICS_CONVERSION(LODGroup)
ILVAR_GRAPHICS_CONVERSION(Renderer)
ILVAR_GRAPHICS_CONVERSION(LightProbes)
ILVAR_GRAPHICS_CONVERSION(Texture2D)

ScriptingClassPtr Common(int slot)
{
    return GetScriptingManager().GetCommonClass(slot);
}

// ---- LODGroup ----

LODGroup& Group(ScriptingObjectPtr self)
{
    return ManagedObjectToLODGroupOrThrow(self);
}

void LODGroup_CUSTOM_INTERNAL_get_localReferencePoint(ScriptingObjectPtr self, Vector3f* value)
{
    *value = Group(self).GetLocalReferencePoint();
}
void LODGroup_CUSTOM_INTERNAL_set_localReferencePoint(ScriptingObjectPtr self, const Vector3f* value)
{
    Group(self).SetLocalReferencePoint(*value);
}
float LODGroup_Get_Custom_PropSize(ScriptingObjectPtr self)
{
    return Group(self).GetSize();
}
void LODGroup_Set_Custom_PropSize(ScriptingObjectPtr self, float value)
{
    Group(self).SetSize(value);
}
int LODGroup_Get_Custom_PropLodCount(ScriptingObjectPtr self)
{
    return Group(self).GetLODCount();
}
ManagedBoolResult LODGroup_Get_Custom_PropEnabled(ScriptingObjectPtr self)
{
    return ToManagedBool(Group(self).GetEnabled());
}
void LODGroup_Set_Custom_PropEnabled(ScriptingObjectPtr self, ManagedBoolArgument value)
{
    Group(self).SetEnabled(IsManagedTrue(value));
}
void LODGroup_CUSTOM_RecalculateBounds(ScriptingObjectPtr self)
{
    Group(self).RecalculateBounds();
}

// The managed LOD: the height, then the renderer array (amd64 layout: 16 bytes).
struct ManagedLOD
{
    // A 4-byte float followed by 4 bytes of padding, which puts the pointer on its 8-byte
    // boundary.
    float screenRelativeHeight;
    ScriptingArrayPtr renderers;
};
// SetLODS walks the managed array as an array of this struct, so a wrong size would misread
// elements from the second one on. A layout change stops the build instead.
static_assert(offsetof(ManagedLOD, renderers) == 8 && sizeof(ManagedLOD) == 16, "the runtime's LOD layout");

const int kMaxLODLevels = 8;

void LODGroup_CUSTOM_SetLODS(ScriptingObjectPtr self, ScriptingArrayPtr lods)
{
    LODGroup& group = Group(self);
    // A null array counts as zero levels. It is not an error: the group is then given an empty
    // list.
    size_t count = lods != nullptr ? GetScriptingArrayLength(lods) : 0;
    if (count > size_t(kMaxLODLevels))
    {
        ScriptWarning(Format("SetLODs: Attempting to set more then the maximum number of LODS (%i) clamping", kMaxLODLevels), group.GetInstanceID());
        // Surplus levels are cut off, not refused: of 10 levels the first 8 are used. This must
        // happen before the vector below is sized from count.
        count = kMaxLODLevels;
    }
    const ManagedLOD* source = count != 0 ? static_cast<const ManagedLOD*>(GetScriptingArrayStart(lods, sizeof(ManagedLOD))) : nullptr;
    std::vector<LODGroup::LOD> levels(count);
    for (size_t i = 0; i < count; ++i)
    {
        // Clamped before the comparison, so the order is judged on the values that will be stored:
        // 1.5 followed by 1.2 becomes 1 and 1, and is refused.
        const float height = std::min(std::max(source[i].screenRelativeHeight, 0.0f), 1.0f);
        // Heights must fall strictly: 0.6, 0.3, 0.1 passes, while 0.6, 0.6 fails at the second
        // level. The negated less-than also rejects a NaN here, because comparing with NaN is
        // false; writing it as >= would let one through.
        if (i >= 1 && !(height < levels[i - 1].screenRelativeHeight))
        {
            ScriptError("SetLODs: Attempting to set LOD where the screen relative size is greater then or equal to a higher detail LOD level.",
                        group.GetInstanceID());
            // The levels built so far are local, so the group keeps its previous levels and
            // bounds.
            return;
        }
        levels[i].screenRelativeHeight = height;
        // A level with a null renderer array is accepted as a level with no renderers.
        const size_t rendererCount = source[i].renderers != nullptr ? GetScriptingArrayLength(source[i].renderers) : 0;
        levels[i].renderers.resize(rendererCount);
        for (size_t r = 0; r < rendererCount; ++r)
            levels[i].renderers[r].renderer = PPtr<Renderer>(ManagedObjectToRenderer(GetScriptingArrayObject(source[i].renderers, r)));
    }
    // The whole set is handed over at once, and the bounds are recalculated afterwards so that
    // they reflect the new levels, not the old ones.
    group.SetLODs(levels);
    group.RecalculateBounds();
}
void LODGroup_CUSTOM_ForceLOD(ScriptingObjectPtr self, int index)
{
    Group(self).ForceLOD(index);
}

// ---- Gradient ----

Gradient* GradientOf(ScriptingObjectPtr self)
{
    // The managed gradient keeps its native pointer as the first field, directly behind the object
    // header, and it is read from there as raw memory. This holds only while that field stays
    // first.
    return self != nullptr ? *reinterpret_cast<Gradient**>(reinterpret_cast<char*>(self) + kManagedObjectHeaderSize) : nullptr;
}
Gradient& GradientOrThrow(ScriptingObjectPtr self)
{
    Gradient* gradient = GradientOf(self);
    // Covers two cases: a null managed object, and a managed object whose native pointer is null.
    if (gradient == nullptr)
        ThrowNullReference("%s", "");
    return *gradient;
}

ColorRGBAf Gradient_CUSTOM_Evaluate(ScriptingObjectPtr self, float time)
{
    Gradient& gradient = GradientOrThrow(self);
    // Time is limited to the range 0 to 1, so -0.5 gives the colour at the start and 2 the colour
    // at the end.
    const ColorRGBA32 color = gradient.Evaluate(std::min(std::max(time, 0.0f), 1.0f));
    // The gradient evaluates to 8-bit channels, so the result has steps of 1/255: a channel of 128
    // returns as about 0.502.
    return ColorRGBAf(color.r / 255.0f, color.g / 255.0f, color.b / 255.0f, color.a / 255.0f);
}
void Gradient_CUSTOM_SetKeys(ScriptingObjectPtr self, ScriptingArrayPtr colorKeys, ScriptingArrayPtr alphaKeys)
{
    const int kMaxKeys = 8;
    // Bad key arrays are logged and ignored, not thrown, and the gradient keeps its present keys.
    if (colorKeys == nullptr)
    {
        ScriptError("SetKeys: Invalid input ColorKey array");
        return;
    }
    const size_t colorCount = GetScriptingArrayLength(colorKeys);
    // Exactly 8 keys are allowed and 9 are refused outright; unlike SetLODS, nothing is cut down
    // to fit.
    if (colorCount > size_t(kMaxKeys))
    {
        ScriptError(Format("Max number of color keys is %d (given %d)", kMaxKeys, int(colorCount)));
        return;
    }
    if (alphaKeys == nullptr)
    {
        ScriptError("SetKeys: Invalid input AlphaKey array");
        return;
    }
    const size_t alphaCount = GetScriptingArrayLength(alphaKeys);
    if (alphaCount > size_t(kMaxKeys))
    {
        ScriptError(Format("Max number of alpha keys is %d (given %d)", kMaxKeys, int(alphaCount)));
        return;
    }
    // The gradient is resolved only after both arrays have passed, so with a null gradient and a
    // bad array the script gets the logged error and no exception.
    Gradient& gradient = GradientOrThrow(self);
    // Keys are handed over in place, without conversion, so the managed key structs must match the
    // native ones. An empty array is passed as a null pointer with a count of 0.
    const GradientColorKey* colors = colorCount != 0 ? static_cast<const GradientColorKey*>(GetScriptingArrayStart(colorKeys, sizeof(GradientColorKey))) : nullptr;
    const GradientAlphaKey* alphas = alphaCount != 0 ? static_cast<const GradientAlphaKey*>(GetScriptingArrayStart(alphaKeys, sizeof(GradientAlphaKey))) : nullptr;
    gradient.SetKeys(colors, int(colorCount), alphas, int(alphaCount));
}

// ---- LightProbes ----

void LightProbes_CUSTOM_INTERNAL_CALL_GetInterpolatedLightProbe(ScriptingObjectPtr self, const Vector3f* position, ScriptingObjectPtr renderer,
                                                                ScriptingArrayPtr coefficients)
{
    LightProbes& probes = ManagedObjectToLightProbesOrThrow(self);
    // The exact length matters, because the copy at the end writes all 27 floats, 108 bytes,
    // whatever the array holds. Null is tested first, since its length cannot be asked for.
    if (coefficients == nullptr || GetScriptingArrayLength(coefficients) != 27)
        ThrowArgumentException("Coefficients array must have 9*3 elements");
    // The result is built in local storage and reaches the script's array in one copy. The cell,
    // weights and ray parameter are demanded by the call but are not returned to the script.
    float values[27] = {};
    float weights[4] = {};
    float rayParameter = 0.0f;
    int cell = -1;
    probes.GetInterpolatedLightProbe(*position, ManagedObjectToRenderer(renderer), values, cell, weights, rayParameter);
    std::memcpy(GetScriptingArrayStart(coefficients, sizeof(float)), values, sizeof(values));
}
ScriptingArrayPtr LightProbes_Get_Custom_PropPositions(ScriptingObjectPtr self)
{
    const std::vector<Vector3f>& positions = ManagedObjectToLightProbesOrThrow(self).GetPositions();
    // Without probes the script gets an empty array, not null. Otherwise the positions are copied
    // as raw bytes, so Vector3f must match the managed vector.
    ScriptingArrayPtr array = CreateManagedArray(Common(kCommonVector3), positions.size());
    if (!positions.empty())
        std::memcpy(GetScriptingArrayStart(array, sizeof(Vector3f)), positions.data(), positions.size() * sizeof(Vector3f));
    return array;
}
ScriptingArrayPtr LightProbes_Get_Custom_PropCoefficients(ScriptingObjectPtr self)
{
    const std::vector<LightProbeCoefficients>& coefficients = ManagedObjectToLightProbesOrThrow(self).GetCoefficients();
    // Flattened to 27 floats per probe, so 4 probes give 108 floats. The copy is measured in
    // LightProbeCoefficients, which therefore has to be exactly 27 floats with no padding;
    // otherwise the byte count would not match the array.
    ScriptingArrayPtr array = CreateManagedArray(Common(kCommonSystemSingle), coefficients.size() * 27);
    if (!coefficients.empty())
        std::memcpy(GetScriptingArrayStart(array, sizeof(float)), coefficients.data(), coefficients.size() * sizeof(LightProbeCoefficients));
    return array;
}
void LightProbes_Set_Custom_PropCoefficients(ScriptingObjectPtr self, ScriptingArrayPtr values)
{
    LightProbes& probes = ManagedObjectToLightProbesOrThrow(self);
    const size_t length = values != nullptr ? GetScriptingArrayLength(values) : 0;
    // The number of probes cannot be changed this way: with 4 probes just 108 values are accepted.
    // Null throws even when there are no probes, whereas an empty array then passes.
    if (values == nullptr || length != size_t(probes.GetProbeCount()) * 27)
        ThrowArgumentException("Coefficients array must have probeCount*9*3 elements");
    probes.SetBakedCoefficients(length != 0 ? static_cast<const float*>(GetScriptingArrayStart(values, sizeof(float))) : nullptr, int(length));
}
int LightProbes_Get_Custom_PropCount(ScriptingObjectPtr self)
{
    return ManagedObjectToLightProbesOrThrow(self).GetProbeCount();
}
int LightProbes_Get_Custom_PropCellCount(ScriptingObjectPtr self)
{
    return ManagedObjectToLightProbesOrThrow(self).GetTetrahedraCount();
}

// ---- LightmapSettings (the current scene's) ----

LightmapSettings& Settings()
{
    // Fetched anew at each call and not kept, since the settings belong to the current scene.
    // Callers get a reference and need no null test.
    LightmapSettings* settings = GetLightmapSettingsPtr();
    if (settings == nullptr)
        ThrowNullReference("%s", "");
    return *settings;
}

// The managed LightmapData: its two texture fields.
struct ManagedLightmapData
{
    // Laid over the memory behind the object header, so these must stay the first two fields of
    // the managed class, in this order.
    ScriptingObjectPtr lightmap;
    ScriptingObjectPtr indirectLightmap;
};

ManagedLightmapData& LightmapFields(ScriptingObjectPtr data)
{
    // Returns a reference into the managed object itself, so the getter fills a new object through
    // it and the setter reads a script's object through it.
    return *reinterpret_cast<ManagedLightmapData*>(reinterpret_cast<char*>(data) + kManagedObjectHeaderSize);
}

ScriptingArrayPtr LightmapSettings_Get_Custom_PropLightmaps()
{
    const std::vector<LightmapData>& lightmaps = Settings().GetLightmaps();
    // Looked up by name at each call and used both for the array and for its elements.
    ScriptingClassPtr klass = GetScriptingManager().GetScriptingTypeRegistry().GetType("IlvarEngine", "LightmapData");
    ScriptingArrayPtr array = CreateManagedArray(klass, lightmaps.size());
    for (size_t i = 0; i < lightmaps.size(); ++i)
    {
        // A new object is made for each entry, so a script that edits one changes nothing in the
        // scene until it assigns the array back.
        ScriptingObjectPtr data = CreateManagedObject(klass);
        ManagedLightmapData& fields = LightmapFields(data);
        // References inside a managed object are stored through this helper, not by plain
        // assignment, so that the runtime can keep track of them for garbage collection.
        StoreManagedReference(&fields.lightmap, GetManagedWrapper(lightmaps[i].lightmap));
        StoreManagedReference(&fields.indirectLightmap, GetManagedWrapper(lightmaps[i].indirectLightmap));
        SetScriptingArrayObject(array, i, data);
    }
    return array;
}
void LightmapSettings_Set_Custom_PropLightmaps(ScriptingArrayPtr values)
{
    LightmapSettings& settings = Settings();
    // Null is taken as an empty array, and either one replaces the scene's lightmaps with an empty
    // list.
    const size_t count = values != nullptr ? GetScriptingArrayLength(values) : 0;
    // Checked before anything is built: the exception leaves without running destructors.
    for (size_t i = 0; i < count; ++i)
        if (GetScriptingArrayObject(values, i) == nullptr)
            ThrowNullReference("(null)");
    std::vector<LightmapData> lightmaps(count);
    for (size_t i = 0; i < count; ++i)
    {
        // Relies on the loop above having ruled out null elements; the fields would otherwise be
        // read from an address near zero.
        const ManagedLightmapData& fields = LightmapFields(GetScriptingArrayObject(values, i));
        lightmaps[i].lightmap = PPtr<Texture2D>(ManagedObjectToTexture2D(fields.lightmap));
        lightmaps[i].indirectLightmap = PPtr<Texture2D>(ManagedObjectToTexture2D(fields.indirectLightmap));
    }
    settings.SetLightmaps(lightmaps);
}
int LightmapSettings_Get_Custom_PropLightmapsMode()
{
    return Settings().GetLightmapsMode();
}
void LightmapSettings_Set_Custom_PropLightmapsMode(int mode)
{
    Settings().SetLightmapsMode(mode);
}
int LightmapSettings_Get_Custom_PropBakedColorSpace()
{
    return Settings().GetBakedColorSpace();
}
void LightmapSettings_Set_Custom_PropBakedColorSpace(int)
{
}
// A scene built without lighting settings has no probes: null, as for settings holding none.
ScriptingObjectPtr LightmapSettings_Get_Custom_PropLightProbes()
{
    LightmapSettings* settings = GetLightmapSettingsPtr();
    return settings != nullptr ? GetManagedWrapper(settings->GetLightProbes()) : nullptr;
}
void LightmapSettings_Set_Custom_PropLightProbes(ScriptingObjectPtr value)
{
    // Unlike the getter, this throws when the scene has no lightmap settings, because there is
    // nothing to store the probes in.
    LightmapSettings& settings = Settings();
    settings.SetLightProbes(ManagedObjectToLightProbes(value));
}

// Joins class and method into one literal, for example "IlvarEngine.LODGroup::get_size", and pairs
// it with the function's entry.
#define ILVAR_CALL(CLASS, NAME, FUNCTION) {"IlvarEngine." #CLASS "::" NAME, InternalCallEntry<&FUNCTION>()}

const InternalCall kLightingBindings[] = {
    ILVAR_CALL(LODGroup, "INTERNAL_get_localReferencePoint", LODGroup_CUSTOM_INTERNAL_get_localReferencePoint),
    ILVAR_CALL(LODGroup, "INTERNAL_set_localReferencePoint", LODGroup_CUSTOM_INTERNAL_set_localReferencePoint),
    ILVAR_CALL(LODGroup, "get_size", LODGroup_Get_Custom_PropSize),
    ILVAR_CALL(LODGroup, "set_size", LODGroup_Set_Custom_PropSize),
    ILVAR_CALL(LODGroup, "get_lodCount", LODGroup_Get_Custom_PropLodCount),
    ILVAR_CALL(LODGroup, "get_enabled", LODGroup_Get_Custom_PropEnabled),
    ILVAR_CALL(LODGroup, "set_enabled", LODGroup_Set_Custom_PropEnabled),
    ILVAR_CALL(LODGroup, "RecalculateBounds", LODGroup_CUSTOM_RecalculateBounds),
    ILVAR_CALL(LODGroup, "SetLODS", LODGroup_CUSTOM_SetLODS),
    ILVAR_CALL(LODGroup, "ForceLOD", LODGroup_CUSTOM_ForceLOD),

    ILVAR_CALL(Gradient, "Evaluate", Gradient_CUSTOM_Evaluate),
    ILVAR_CALL(Gradient, "SetKeys", Gradient_CUSTOM_SetKeys),

    ILVAR_CALL(LightProbes, "INTERNAL_CALL_GetInterpolatedLightProbe", LightProbes_CUSTOM_INTERNAL_CALL_GetInterpolatedLightProbe),
    ILVAR_CALL(LightProbes, "get_positions", LightProbes_Get_Custom_PropPositions),
    ILVAR_CALL(LightProbes, "get_coefficients", LightProbes_Get_Custom_PropCoefficients),
    ILVAR_CALL(LightProbes, "set_coefficients", LightProbes_Set_Custom_PropCoefficients),
    ILVAR_CALL(LightProbes, "get_count", LightProbes_Get_Custom_PropCount),
    ILVAR_CALL(LightProbes, "get_cellCount", LightProbes_Get_Custom_PropCellCount),

    ILVAR_CALL(LightmapSettings, "get_lightmaps", LightmapSettings_Get_Custom_PropLightmaps),
    ILVAR_CALL(LightmapSettings, "set_lightmaps", LightmapSettings_Set_Custom_PropLightmaps),
    ILVAR_CALL(LightmapSettings, "get_lightmapsMode", LightmapSettings_Get_Custom_PropLightmapsMode),
    ILVAR_CALL(LightmapSettings, "set_lightmapsMode", LightmapSettings_Set_Custom_PropLightmapsMode),
    ILVAR_CALL(LightmapSettings, "get_bakedColorSpace", LightmapSettings_Get_Custom_PropBakedColorSpace),
    ILVAR_CALL(LightmapSettings, "set_bakedColorSpace", LightmapSettings_Set_Custom_PropBakedColorSpace),
    ILVAR_CALL(LightmapSettings, "get_lightProbes", LightmapSettings_Get_Custom_PropLightProbes),
    ILVAR_CALL(LightmapSettings, "set_lightProbes", LightmapSettings_Set_Custom_PropLightProbes),
};

#undef ILVAR_CALL
} // namespace LightingBindings
} // namespace

InternalCallTable GetLightingBindings()
{
    return InternalCallTable(LightingBindings::kLightingBindings);
}
