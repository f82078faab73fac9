/*
 * Lets managed scripts read and change a light, through a table of method names and native
 * functions. The templates Get and Set wrap the light's own accessors and cover the plain int and
 * float properties. Hand-written functions serve values that need converting on the way: colours
 * passed by pointer, cookie and flare objects, and the unsigned culling mask. Two services need no
 * light object: the pixel light count belongs to the current quality level, and the search for
 * lights asks the light manager. Both cope with their manager being absent.
 */
#include "Runtime/ExportGenerated/LightBindings.h"

#include "Runtime/Camera/Flare.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/LightManager.h"
#include "Runtime/ExportGenerated/FiniteArguments.h"
#include <type_traits>
#include "Runtime/ExportGenerated/GraphicsBindingConversions.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Misc/QualitySettings.h"

#include <vector>

namespace
{
namespace LightBindings
{
ILVAR_GRAPHICS_CONVERSION(Light)
ILVAR_GRAPHICS_CONVERSION(Texture)
ILVAR_GRAPHICS_CONVERSION(Flare)

Light& Self(ScriptingObjectPtr self)
{
    return ManagedObjectToLightOrThrow(self);
}

// V is spelled out at each use and must match the accessor's signature exactly, because a member
// function pointer used as a template argument is not converted: GetType needs Get<int, ...>,
// GetRange needs Get<float, ...>.
template<class V, V (Light::*Getter)() const>
V Get(ScriptingObjectPtr self)
{
    return (Self(self).*Getter)();
}
template<class V, void (Light::*Setter)(V)>
void Set(ScriptingObjectPtr self, V value)
{
    Light& light = Self(self);
    // Integers cannot be NaN or infinite, so the check is compiled in just for floating-point
    // properties. A refused value returns before the setter runs.
    if constexpr (std::is_floating_point_v<V>)
    {
        if (!AcceptFiniteScriptValues("Light", {value}, light.GetInstanceID()))
            return;
    }
    (light.*Setter)(value);
}
// Shadow values are read directly from the settings struct, but the table pairs these getters with
// setters on Light, so a write still goes through the light.
template<float ShadowSettings::*Field>
float GetShadowValue(ScriptingObjectPtr self)
{
    return Self(self).GetShadowSettings().*Field;
}

void Light_CUSTOM_INTERNAL_get_color(ScriptingObjectPtr self, ColorRGBAf* value)
{
    *value = Self(self).GetColor();
}
void Light_CUSTOM_INTERNAL_set_color(ScriptingObjectPtr self, const ColorRGBAf* value)
{
    Light& light = Self(self);
    // Alpha is checked along with the colour channels, and one bad channel keeps the whole old
    // colour.
    if (AcceptFiniteScriptValues("Light.color", {value->r, value->g, value->b, value->a}, light.GetInstanceID()))
        light.SetColor(*value);
}

ScriptingObjectPtr Light_Get_Custom_PropCookie(ScriptingObjectPtr self)
{
    return GetManagedWrapper(Self(self).GetCookie());
}
void Light_Set_Custom_PropCookie(ScriptingObjectPtr self, ScriptingObjectPtr value)
{
    Light& light = Self(self);
    // The light itself is resolved by the throwing conversion, the texture by the plain one, so
    // this line raises no exception of its own over the value.
    light.SetCookie(ManagedObjectToTexture(value));
}
ScriptingObjectPtr Light_Get_Custom_PropFlare(ScriptingObjectPtr self)
{
    return GetManagedWrapper(Self(self).GetFlare());
}
void Light_Set_Custom_PropFlare(ScriptingObjectPtr self, ScriptingObjectPtr value)
{
    Light& light = Self(self);
    light.SetFlare(ManagedObjectToFlare(value));
}

int Light_Get_Custom_PropCullingMask(ScriptingObjectPtr self)
{
    // Scripts see the 32-bit mask as a signed int. The casts keep the bits: a script's -1 is
    // stored as 0xFFFFFFFF and reads back as -1.
    return static_cast<int>(Self(self).GetCullingMask());
}
void Light_Set_Custom_PropCullingMask(ScriptingObjectPtr self, int value)
{
    Self(self).SetCullingMask(static_cast<UInt32>(value));
}

// The current quality level's count, written as given.
int Light_Get_Custom_PropPixelLightCount()
{
    QualitySettings* settings = GetQualitySettingsIfLoaded();
    // Reads as 0 while no quality settings are loaded.
    return settings != nullptr ? settings->GetCurrentLevelSettings().pixelLightCount : 0;
}
void Light_Set_Custom_PropPixelLightCount(int value)
{
    QualitySettings* settings = GetQualitySettingsIfLoaded();
    // The level index is tested before it is used on the array. With 3 levels, index 2 is written,
    // while -1 or 3 drops the value silently, as does having no settings.
    if (settings != nullptr && settings->m_CurrentQuality >= 0 && settings->m_CurrentQuality < settings->GetLevelCount())
        settings->m_QualitySettings[size_t(settings->m_CurrentQuality)].pixelLightCount = value;
}

// Only the low byte of the layer counts; layers 32 and above match nothing.
ScriptingArrayPtr Light_CUSTOM_GetLights(int type, int layer)
{
    std::vector<Light*> lights;
    // Without a manager the list stays empty and the script still gets an array. The mask turns
    // layer 261 into 5 and -1 into 255.
    if (const LightManager* manager = GetLightManagerPtr())
        lights = manager->GetLights(type, layer & 0xFF);
    // An array of Light pointers cannot be passed as an array of Object pointers, so each pointer
    // is converted to the base class in a second vector.
    const std::vector<Object*> objects(lights.begin(), lights.end());
    return ObjectsToManagedArray(objects.data(), objects.size(), ClassID(Light));
}

// Uses of Get and Set are wrapped in parentheses in the table, because the comma between their
// template arguments would otherwise split them into two macro arguments.
#define ILVAR_LIGHT_CALL(NAME, FUNCTION) {"IlvarEngine.Light::" NAME, InternalCallEntry<&FUNCTION>()}

const InternalCall kLightBindings[] = {
    ILVAR_LIGHT_CALL("get_type", (Get<int, &Light::GetType>)),
    ILVAR_LIGHT_CALL("set_type", (Set<int, &Light::SetType>)),
    ILVAR_LIGHT_CALL("INTERNAL_get_color", Light_CUSTOM_INTERNAL_get_color),
    ILVAR_LIGHT_CALL("INTERNAL_set_color", Light_CUSTOM_INTERNAL_set_color),
    ILVAR_LIGHT_CALL("get_intensity", (Get<float, &Light::GetIntensity>)),
    ILVAR_LIGHT_CALL("set_intensity", (Set<float, &Light::SetIntensity>)),
    ILVAR_LIGHT_CALL("get_shadows", (Get<int, &Light::GetShadows>)),
    ILVAR_LIGHT_CALL("set_shadows", (Set<int, &Light::SetShadows>)),
    ILVAR_LIGHT_CALL("get_shadowStrength", GetShadowValue<&ShadowSettings::m_Strength>),
    ILVAR_LIGHT_CALL("set_shadowStrength", (Set<float, &Light::SetShadowStrength>)),
    ILVAR_LIGHT_CALL("get_shadowBias", GetShadowValue<&ShadowSettings::m_Bias>),
    ILVAR_LIGHT_CALL("set_shadowBias", (Set<float, &Light::SetShadowBias>)),
    ILVAR_LIGHT_CALL("get_shadowSoftness", GetShadowValue<&ShadowSettings::m_Softness>),
    ILVAR_LIGHT_CALL("set_shadowSoftness", (Set<float, &Light::SetShadowSoftness>)),
    ILVAR_LIGHT_CALL("get_shadowSoftnessFade", GetShadowValue<&ShadowSettings::m_SoftnessFade>),
    ILVAR_LIGHT_CALL("set_shadowSoftnessFade", (Set<float, &Light::SetShadowSoftnessFade>)),
    ILVAR_LIGHT_CALL("get_range", (Get<float, &Light::GetRange>)),
    ILVAR_LIGHT_CALL("set_range", (Set<float, &Light::SetRange>)),
    ILVAR_LIGHT_CALL("get_spotAngle", (Get<float, &Light::GetSpotAngle>)),
    ILVAR_LIGHT_CALL("set_spotAngle", (Set<float, &Light::SetSpotAngle>)),
    ILVAR_LIGHT_CALL("get_cookie", Light_Get_Custom_PropCookie),
    ILVAR_LIGHT_CALL("set_cookie", Light_Set_Custom_PropCookie),
    ILVAR_LIGHT_CALL("get_flare", Light_Get_Custom_PropFlare),
    ILVAR_LIGHT_CALL("set_flare", Light_Set_Custom_PropFlare),
    ILVAR_LIGHT_CALL("get_renderMode", (Get<int, &Light::GetRenderMode>)),
    ILVAR_LIGHT_CALL("set_renderMode", (Set<int, &Light::SetRenderMode>)),
    ILVAR_LIGHT_CALL("get_cullingMask", Light_Get_Custom_PropCullingMask),
    ILVAR_LIGHT_CALL("set_cullingMask", Light_Set_Custom_PropCullingMask),
    ILVAR_LIGHT_CALL("get_pixelLightCount", Light_Get_Custom_PropPixelLightCount),
    ILVAR_LIGHT_CALL("set_pixelLightCount", Light_Set_Custom_PropPixelLightCount),
    ILVAR_LIGHT_CALL("GetLights", Light_CUSTOM_GetLights),
};

#undef ILVAR_LIGHT_CALL
} // namespace LightBindings
} // namespace

InternalCallTable GetLightBindings()
{
    return InternalCallTable(LightBindings::kLightBindings);
}
