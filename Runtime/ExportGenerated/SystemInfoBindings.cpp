/*
 * Answers the managed SystemInfo queries from three sources: device query functions, the global
 * graphics capabilities and a few fixed values for this player. The getters take no self and
 * change nothing here. Several capabilities count only when the device can render into textures,
 * so those getters combine HasRenderTextures with their own test instead of passing a single flag
 * on. The table at the end binds each function to its managed name.
 */
#include "Runtime/ExportGenerated/SystemInfoBindings.h"

#include "Platform/DeviceQueries/DeviceQueries.h"
#include "Platform/DeviceQueries/PlatformInfo.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Input/TouchInput.h"
#include "Runtime/Mono/ScriptingUtility.h"

namespace
{
namespace SystemInfoBindings
{
// The device type of this player: a handheld.
const int kDeviceTypeHandheld = 1;
// The render-texture format of depth surfaces, which shadows need.
const int kDepthRenderTextureFormat = 1;

// The device renders into textures.
bool HasRenderTextures()
{
    // The base condition for shadows, image effects, render-texture formats and the render target
    // count. Changing it changes all of those answers together.
    return gGraphicsCaps.hasRenderToTexture;
}

bool SupportsFormat(int format)
{
    // The range is tested before the table is indexed, because the format can come straight from
    // script. A format of -1 or of kRTFormatCount gives false and reads nothing outside the array.
    return format >= 0 && format < kRTFormatCount && gGraphicsCaps.supportsRenderTextureFormat[format];
}

ScriptingStringPtr SystemInfo_Get_Custom_PropOperatingSystem()
{
    // The device query's text is turned into a new managed string on each call.
    return CreateManagedStringFromStdString(GetOperatingSystem());
}

ScriptingStringPtr SystemInfo_Get_Custom_PropProcessorType()
{
    return CreateManagedStringFromStdString(GetProcessorType());
}

int SystemInfo_Get_Custom_PropProcessorCount()
{
    return GetProcessorCount();
}

int SystemInfo_Get_Custom_PropSystemMemorySize()
{
    return GetPhysicalMemoryMB();
}

int SystemInfo_Get_Custom_PropGraphicsMemorySize()
{
    // Converted explicitly, because the managed property returns an int.
    return int(gGraphicsCaps.videoMemoryMB);
}

ScriptingStringPtr SystemInfo_Get_Custom_PropGraphicsDeviceName()
{
    // The device name, vendor and version are the strings held in the graphics capabilities,
    // passed on as they are, without parsing or shortening.
    return CreateManagedStringFromStdString(gGraphicsCaps.rendererString);
}

ScriptingStringPtr SystemInfo_Get_Custom_PropGraphicsDeviceVendor()
{
    return CreateManagedStringFromStdString(gGraphicsCaps.vendorString);
}

int SystemInfo_Get_Custom_PropGraphicsDeviceID()
{
    // A plain number from the capabilities, separate from the name string; the vendor has the same
    // pair.
    return gGraphicsCaps.rendererID;
}

int SystemInfo_Get_Custom_PropGraphicsDeviceVendorID()
{
    return gGraphicsCaps.vendorID;
}

ScriptingStringPtr SystemInfo_Get_Custom_PropGraphicsDeviceVersion()
{
    return CreateManagedStringFromStdString(gGraphicsCaps.versionString);
}

int SystemInfo_Get_Custom_PropGraphicsShaderLevel()
{
    // Passed on as stored; no mapping to another scale happens here.
    return gGraphicsCaps.shaderLevel;
}

// Not known.
int SystemInfo_Get_Custom_PropGraphicsPixelFillrate()
{
    return -1;
}

ManagedBoolResult SystemInfo_Get_Custom_PropSupportsShadows()
{
    // All three must hold: rendering into textures, the shadow capability itself and a usable
    // depth format. A device that has hasShadows set but lacks the depth format answers false.
    return ToManagedBool(HasRenderTextures() && gGraphicsCaps.hasShadows && SupportsFormat(kDepthRenderTextureFormat));
}

ManagedBoolResult SystemInfo_Get_Custom_PropSupportsRenderTextures()
{
    return ToManagedBool(HasRenderTextures());
}

ManagedBoolResult SystemInfo_Get_Custom_PropSupportsImageEffects()
{
    // Render textures alone are not enough: the device must also have some support for render
    // textures whose sides are not powers of two. A level of 0 gives false, and 1 or more gives
    // true.
    return ToManagedBool(HasRenderTextures() && gGraphicsCaps.npotRenderTextureLevel > 0);
}

ManagedBoolResult SystemInfo_Get_Custom_PropSupports3DTextures()
{
    // Needs no render-texture test, since this flag stands on its own; compute shaders, instancing
    // and vertex programs are answered in the same way.
    return ToManagedBool(gGraphicsCaps.has3DTextures);
}

ManagedBoolResult SystemInfo_Get_Custom_PropSupportsComputeShaders()
{
    return ToManagedBool(gGraphicsCaps.hasComputeShaders);
}

ManagedBoolResult SystemInfo_Get_Custom_PropSupportsInstancing()
{
    return ToManagedBool(gGraphicsCaps.hasInstancing);
}

int SystemInfo_Get_Custom_PropSupportedRenderTargetCount()
{
    // Without render textures the answer is 0, whatever maxMRTs says, so it cannot contradict
    // supportsRenderTextures.
    return HasRenderTextures() ? gGraphicsCaps.maxMRTs : 0;
}

ManagedBoolResult SystemInfo_Get_Custom_PropSupportsVertexPrograms()
{
    return ToManagedBool(gGraphicsCaps.hasVertexPrograms);
}

ManagedBoolResult SystemInfo_CUSTOM_SupportsRenderTextureFormat(int format)
{
    // SupportsFormat does the range check, so script may pass a number outside the known formats
    // and gets false, not an exception.
    return ToManagedBool(HasRenderTextures() && SupportsFormat(format));
}

int SystemInfo_Get_Custom_PropNpotSupport()
{
    // Describes ordinary textures. The level for render textures is a different field,
    // npotRenderTextureLevel, which supportsImageEffects uses.
    return gGraphicsCaps.npotLevel;
}

ScriptingStringPtr SystemInfo_Get_Custom_PropDeviceUniqueIdentifier()
{
    // Uses CreateManagedString, as the device name and model do, while the operating system and
    // processor texts go through the std::string form.
    return CreateManagedString(GetDeviceIdentifier());
}

ScriptingStringPtr SystemInfo_Get_Custom_PropDeviceName()
{
    return CreateManagedString(GetDeviceName());
}

ScriptingStringPtr SystemInfo_Get_Custom_PropDeviceModel()
{
    return CreateManagedString(GetHardwareModel());
}

ManagedBoolResult SystemInfo_Get_Custom_PropSupportsAccelerometer()
{
    // A fixed answer for this player; the device is not asked. The location service is answered in
    // the same way.
    return ToManagedBool(true);
}

ManagedBoolResult SystemInfo_Get_Custom_PropSupportsGyroscope()
{
    // Asked of the input code on each call, unlike the accelerometer, because not every device has
    // a gyroscope.
    return ToManagedBool(IsGyroAvailable());
}

ManagedBoolResult SystemInfo_Get_Custom_PropSupportsLocationService()
{
    return ToManagedBool(true);
}

ManagedBoolResult SystemInfo_Get_Custom_PropSupportsVibration()
{
    return ToManagedBool(SupportsVibration());
}

int SystemInfo_Get_Custom_PropDeviceType()
{
    // Fixed, not derived from the screen or the hardware model.
    return kDeviceTypeHandheld;
}

int SystemInfo_Get_Custom_PropMaxTextureSize()
{
    // The largest texture side the graphics capabilities hold, not a memory limit.
    return gGraphicsCaps.maxTextureSize;
}

// Adjacent string literals join at compile time, so "get_deviceType" becomes
// "IlvarEngine.SystemInfo::get_deviceType". NAME must therefore be a literal and not a variable.
// The macro is undefined after the table.
#define ILVAR_SYSTEM_INFO_CALL(NAME, FUNCTION) {"IlvarEngine.SystemInfo::" NAME, InternalCallEntry<&FUNCTION>()}

// The entries keep the managed declaration order. A new property needs its function above and a
// line here with the exact managed name.
const InternalCall kSystemInfoBindings[] = {
    ILVAR_SYSTEM_INFO_CALL("get_operatingSystem", SystemInfo_Get_Custom_PropOperatingSystem),
    ILVAR_SYSTEM_INFO_CALL("get_processorType", SystemInfo_Get_Custom_PropProcessorType),
    ILVAR_SYSTEM_INFO_CALL("get_processorCount", SystemInfo_Get_Custom_PropProcessorCount),
    ILVAR_SYSTEM_INFO_CALL("get_systemMemorySize", SystemInfo_Get_Custom_PropSystemMemorySize),
    ILVAR_SYSTEM_INFO_CALL("get_graphicsMemorySize", SystemInfo_Get_Custom_PropGraphicsMemorySize),
    ILVAR_SYSTEM_INFO_CALL("get_graphicsDeviceName", SystemInfo_Get_Custom_PropGraphicsDeviceName),
    ILVAR_SYSTEM_INFO_CALL("get_graphicsDeviceVendor", SystemInfo_Get_Custom_PropGraphicsDeviceVendor),
    ILVAR_SYSTEM_INFO_CALL("get_graphicsDeviceID", SystemInfo_Get_Custom_PropGraphicsDeviceID),
    ILVAR_SYSTEM_INFO_CALL("get_graphicsDeviceVendorID", SystemInfo_Get_Custom_PropGraphicsDeviceVendorID),
    ILVAR_SYSTEM_INFO_CALL("get_graphicsDeviceVersion", SystemInfo_Get_Custom_PropGraphicsDeviceVersion),
    ILVAR_SYSTEM_INFO_CALL("get_graphicsShaderLevel", SystemInfo_Get_Custom_PropGraphicsShaderLevel),
    ILVAR_SYSTEM_INFO_CALL("get_graphicsPixelFillrate", SystemInfo_Get_Custom_PropGraphicsPixelFillrate),
    ILVAR_SYSTEM_INFO_CALL("get_supportsShadows", SystemInfo_Get_Custom_PropSupportsShadows),
    ILVAR_SYSTEM_INFO_CALL("get_supportsRenderTextures", SystemInfo_Get_Custom_PropSupportsRenderTextures),
    ILVAR_SYSTEM_INFO_CALL("get_supportsImageEffects", SystemInfo_Get_Custom_PropSupportsImageEffects),
    ILVAR_SYSTEM_INFO_CALL("get_supports3DTextures", SystemInfo_Get_Custom_PropSupports3DTextures),
    ILVAR_SYSTEM_INFO_CALL("get_supportsComputeShaders", SystemInfo_Get_Custom_PropSupportsComputeShaders),
    ILVAR_SYSTEM_INFO_CALL("get_supportsInstancing", SystemInfo_Get_Custom_PropSupportsInstancing),
    ILVAR_SYSTEM_INFO_CALL("get_supportedRenderTargetCount", SystemInfo_Get_Custom_PropSupportedRenderTargetCount),
    ILVAR_SYSTEM_INFO_CALL("get_supportsVertexPrograms", SystemInfo_Get_Custom_PropSupportsVertexPrograms),
    ILVAR_SYSTEM_INFO_CALL("SupportsRenderTextureFormat", SystemInfo_CUSTOM_SupportsRenderTextureFormat),
    ILVAR_SYSTEM_INFO_CALL("get_npotSupport", SystemInfo_Get_Custom_PropNpotSupport),
    ILVAR_SYSTEM_INFO_CALL("get_deviceUniqueIdentifier", SystemInfo_Get_Custom_PropDeviceUniqueIdentifier),
    ILVAR_SYSTEM_INFO_CALL("get_deviceName", SystemInfo_Get_Custom_PropDeviceName),
    ILVAR_SYSTEM_INFO_CALL("get_deviceModel", SystemInfo_Get_Custom_PropDeviceModel),
    ILVAR_SYSTEM_INFO_CALL("get_supportsAccelerometer", SystemInfo_Get_Custom_PropSupportsAccelerometer),
    ILVAR_SYSTEM_INFO_CALL("get_supportsGyroscope", SystemInfo_Get_Custom_PropSupportsGyroscope),
    ILVAR_SYSTEM_INFO_CALL("get_supportsLocationService", SystemInfo_Get_Custom_PropSupportsLocationService),
    ILVAR_SYSTEM_INFO_CALL("get_supportsVibration", SystemInfo_Get_Custom_PropSupportsVibration),
    ILVAR_SYSTEM_INFO_CALL("get_deviceType", SystemInfo_Get_Custom_PropDeviceType),
    ILVAR_SYSTEM_INFO_CALL("get_maxTextureSize", SystemInfo_Get_Custom_PropMaxTextureSize),
};

#undef ILVAR_SYSTEM_INFO_CALL
} // namespace SystemInfoBindings
} // namespace

InternalCallTable GetSystemInfoBindings()
{
    return InternalCallTable(SystemInfoBindings::kSystemInfoBindings);
}
