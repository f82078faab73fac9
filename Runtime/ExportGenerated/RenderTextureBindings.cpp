/*
 * Connects the managed RenderTexture and Screen classes to the engine. RenderTexture calls mostly
 * resolve the receiver, raising an exception if its engine object is gone, then forward to it;
 * temporary textures come from and return to a shared pool, and the active texture and the enabled
 * switch are global. Screen calls have no receiver: they look up the screen manager each time and
 * fall back to zero, false, an empty value or no action while there is none. Sizes asked for by a
 * script are checked before they reach the screen manager. One table covers both classes.
 */
#include "Runtime/ExportGenerated/RenderTextureBindings.h"

#include "Runtime/ExportGenerated/GraphicsBindingConversions.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Graphics/TempRenderTexturePool.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Utilities/Format.h"

#include <algorithm>
#include <cstring>

namespace
{
namespace RenderTextureBindings
{
ILVAR_GRAPHICS_CONVERSION(RenderTexture)

RenderTexture& Self(ScriptingObjectPtr self)
{
    return ManagedObjectToRenderTextureOrThrow(self);
}

// Scripts speak of depth buffers in bits.
int DepthFormatFromBits(int bits)
{
    // Requests are rounded up to a supported depth and capped at the largest: 0 or less gives
    // none, 1 to 16 give the 16-bit format, and 17 or more give the 24-bit one. A script that asks
    // for 32 therefore reads back 24.
    return bits <= 0 ? kDepthFormatNone : bits <= 16 ? kDepthFormat16 : kDepthFormat24;
}

bool IsPowerOfTwoSide(int side)
{
    // A power of two has a single bit set, so removing its lowest set bit leaves nothing: 256 &
    // 255 is 0, while 384 & 383 is 256. The first test is needed because 0 would pass the second.
    return side > 0 && (side & (side - 1)) == 0;
}

// ---- RenderTexture ----

void RenderTexture_CUSTOM_Internal_CreateRenderTexture(ScriptingObjectPtr self)
{
    // The managed object already exists when this runs, so the new texture is attached to it
    // instead of getting a wrapper of its own. Ownership and the reset come before the attachment,
    // which means the script object is never linked to a texture that has not been reset;
    // completing the load comes last.
    RenderTexture* texture = static_cast<RenderTexture*>(Object::CreateByClassID(ClassID(RenderTexture)));
    texture->SetScriptOwned(true);
    texture->Reset();
    AttachManagedWrapper(self, texture);
    texture->CompleteLoad(4);
}

// Borrows a texture from the pool, marked as owned by a script. Only the depth argument is
// translated, from bits to a format; the size, format and read-write mode are passed as given.
// Without a pool the script receives null.
ScriptingObjectPtr RenderTexture_CUSTOM_GetTemporary(int width, int height, int depthBuffer, int format, int readWrite)
{
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    if (pool == nullptr)
        return nullptr;
    RenderTexture* texture =
        pool->GetTempBuffer(width, height, DepthFormatFromBits(depthBuffer), format, TempRenderTexturePool::kScriptOwned, readWrite);
    return GetManagedWrapper(texture);
}
void RenderTexture_CUSTOM_ReleaseTemporary(ScriptingObjectPtr temp)
{
    // Without a pool there is nothing to give the texture back to and the call does nothing. The
    // argument is resolved with the form that lacks OrThrow, because it is an argument and not a
    // receiver.
    if (TempRenderTexturePool* pool = GetTempRenderTexturePool())
        pool->ReleaseTempBuffer(ManagedObjectToRenderTexture(temp));
}

int RenderTexture_CUSTOM_Internal_GetWidth(ScriptingObjectPtr self)
{
    // Reads the data width, whereas the setter changes the width setting; the height pair is split
    // in the same way.
    return Self(self).GetDataWidth();
}
void RenderTexture_CUSTOM_Internal_SetWidth(ScriptingObjectPtr self, int width)
{
    Self(self).SetWidth(width);
}
int RenderTexture_CUSTOM_Internal_GetHeight(ScriptingObjectPtr self)
{
    return Self(self).GetDataHeight();
}
void RenderTexture_CUSTOM_Internal_SetHeight(ScriptingObjectPtr self, int height)
{
    Self(self).SetHeight(height);
}
void RenderTexture_CUSTOM_Internal_SetSRGBReadWrite(ScriptingObjectPtr self, ManagedBoolArgument sRGB)
{
    Self(self).SetSRGB(IsManagedTrue(sRGB));
}
int RenderTexture_Get_Custom_PropDepth(ScriptingObjectPtr self)
{
    // Indexed by depth format, so the entries must stay in the order none, 16, 24 to mirror
    // DepthFormatFromBits.
    static const int kBits[] = {0, 16, 24};
    const int format = Self(self).GetDepthFormat();
    // The range test guards the array index; a format outside 0 to 2 is reported as 0 bits.
    return format >= 0 && format <= 2 ? kBits[format] : 0;
}
void RenderTexture_Set_Custom_PropDepth(ScriptingObjectPtr self, int bits)
{
    Self(self).SetDepthFormat(DepthFormatFromBits(bits));
}
ManagedBoolResult RenderTexture_Get_Custom_PropIsPowerOfTwo(ScriptingObjectPtr self)
{
    const RenderTexture& texture = Self(self);
    // Both sides must qualify: 512 x 256 is true, 512 x 300 is false.
    return ToManagedBool(IsPowerOfTwoSide(texture.GetDataWidth()) && IsPowerOfTwoSide(texture.GetDataHeight()));
}
// The power-of-two state follows the size alone.
void RenderTexture_Set_Custom_PropIsPowerOfTwo(ScriptingObjectPtr self, ManagedBoolArgument)
{
    // The value is ignored, but the receiver is still resolved, so a missing object raises here
    // just as it does in the getter.
    Self(self);
}
ManagedBoolResult RenderTexture_Get_Custom_PropSRGB(ScriptingObjectPtr self)
{
    return ToManagedBool(Self(self).GetSRGB());
}
int RenderTexture_Get_Custom_PropFormat(ScriptingObjectPtr self)
{
    return Self(self).GetColorFormat();
}
void RenderTexture_Set_Custom_PropFormat(ScriptingObjectPtr self, int format)
{
    Self(self).SetColorFormat(format);
}
ManagedBoolResult RenderTexture_Get_Custom_PropUseMipMap(ScriptingObjectPtr self)
{
    return ToManagedBool(Self(self).HasMipMap());
}
void RenderTexture_Set_Custom_PropUseMipMap(ScriptingObjectPtr self, ManagedBoolArgument value)
{
    Self(self).SetMipMap(IsManagedTrue(value));
}
// The dimension is a template argument, so the cubemap and volume properties share one body while
// each still gets a distinct function address for the table.
template<int Dimension>
ManagedBoolResult GetIsDimension(ScriptingObjectPtr self)
{
    return ToManagedBool(Self(self).GetDimension() == Dimension);
}
// Turning the property off selects the 2D dimension whatever the current one is. Setting isCubemap
// to false on a volume texture therefore makes it 2D as well, and setting either property to true
// replaces the other.
template<int Dimension>
void SetIsDimension(ScriptingObjectPtr self, ManagedBoolArgument value)
{
    Self(self).SetDimension(IsManagedTrue(value) ? Dimension : kTexDim2D);
}
int RenderTexture_Get_Custom_PropVolumeDepth(ScriptingObjectPtr self)
{
    return Self(self).GetVolumeDepth();
}
void RenderTexture_Set_Custom_PropVolumeDepth(ScriptingObjectPtr self, int depth)
{
    Self(self).SetVolumeDepth(depth);
}
ManagedBoolResult RenderTexture_Get_Custom_PropEnableRandomWrite(ScriptingObjectPtr self)
{
    return ToManagedBool(Self(self).GetEnableRandomWrite());
}
void RenderTexture_Set_Custom_PropEnableRandomWrite(ScriptingObjectPtr self, ManagedBoolArgument value)
{
    Self(self).SetEnableRandomWrite(IsManagedTrue(value));
}
ManagedBoolResult RenderTexture_CUSTOM_INTERNAL_CALL_Create(ScriptingObjectPtr self)
{
    return ToManagedBool(Self(self).Create());
}
void RenderTexture_CUSTOM_INTERNAL_CALL_Release(ScriptingObjectPtr self)
{
    Self(self).Release();
}
ManagedBoolResult RenderTexture_CUSTOM_INTERNAL_CALL_IsCreated(ScriptingObjectPtr self)
{
    return ToManagedBool(Self(self).IsCreated());
}
void RenderTexture_CUSTOM_INTERNAL_CALL_DiscardContents(ScriptingObjectPtr self)
{
    Self(self).DiscardContents();
}
// The result is written through the caller's pointer. The final argument picks the buffer, false
// for colour and true for depth. The receiver is not resolved through Self here, so this call does
// not raise by itself when the texture is missing.
void RenderTexture_CUSTOM_GetColorBuffer(ScriptingObjectPtr self, ManagedRenderBuffer* buffer)
{
    *buffer = MakeManagedRenderBuffer(ManagedObjectToRenderTexture(self), false);
}
void RenderTexture_CUSTOM_GetDepthBuffer(ScriptingObjectPtr self, ManagedRenderBuffer* buffer)
{
    *buffer = MakeManagedRenderBuffer(ManagedObjectToRenderTexture(self), true);
}
void RenderTexture_CUSTOM_SetGlobalShaderProperty(ScriptingObjectPtr self, ScriptingStringPtr propertyName)
{
    // Resolved before the name is converted, so a missing texture raises before any property name
    // is looked up.
    RenderTexture& texture = Self(self);
    FastPropertyName name;
    name.index = ManagedStringToPropertyName(&propertyName);
    texture.SetGlobalShaderProperty(name);
}
ScriptingObjectPtr RenderTexture_Get_Custom_PropActive()
{
    return GetManagedWrapper(RenderTexture::GetActive());
}
void RenderTexture_Set_Custom_PropActive(ScriptingObjectPtr value)
{
    // Not the OrThrow form, since a script may assign null to the active texture; that null is
    // then passed to both calls below.
    RenderTexture* texture = ManagedObjectToRenderTexture(value);
    RenderTexture::SetActive(texture, -1, 0);
    // Uses the same texture as the activation, so that the sRGB write state goes with the target
    // just made active. Leaving it out would keep the state of the previous target.
    RenderTexture::SetSRGBWrite(texture);
}
ManagedBoolResult RenderTexture_Get_Custom_PropEnabled()
{
    return ToManagedBool(RenderTexture::IsEnabled());
}
void RenderTexture_Set_Custom_PropEnabled(ManagedBoolArgument value)
{
    RenderTexture::SetEnabled(IsManagedTrue(value));
}
void RenderTexture_CUSTOM_Internal_GetTexelOffset(ScriptingObjectPtr self, Vector2f* offset)
{
    const RenderTexture& texture = Self(self);
    // The device may only be queried once it exists, so the order of the two tests matters. If the
    // texel size is 1/256 = 0.00390625, the offset is half of that, 0.001953125; on devices
    // without the half-texel shift it is zero.
    if (IsGfxDevice() && GetGfxDevice().UsesHalfTexelOffset())
        *offset = Vector2f(texture.GetTexelSizeX() * 0.5f, texture.GetTexelSizeY() * 0.5f);
    else
        *offset = Vector2f(0.0f, 0.0f);
}
// Accepted for the border colour of other platforms; nothing to do here.
void RenderTexture_CUSTOM_INTERNAL_CALL_SetBorderColor(ScriptingObjectPtr self, const ColorRGBAf*)
{
    // Resolves the receiver only for its check, so a missing object still raises.
    Self(self);
}

// ---- Screen ----

ScreenManagerIPhone* Screen()
{
    // May be null, which is why the callers below test it before use. It is fetched anew on each
    // call and not cached.
    return GetScreenManagerPtr();
}
ScriptingArrayPtr Screen_Get_Custom_PropResolutions()
{
    // Without a screen manager the list is empty, so scripts get an array of length 0 and not
    // null.
    const std::vector<Resolution> list = Screen() != nullptr ? Screen()->GetResolutions() : std::vector<Resolution>();
    ScriptingArrayPtr array = CreateManagedArray(GetScriptingManager().GetCommonClass(kCommonResolution), list.size());
    // The elements are copied as raw bytes, so the native Resolution must have the same layout as
    // the managed struct. An empty list skips the copy, as its data pointer may be null.
    if (!list.empty())
        std::memcpy(GetScriptingArrayStart(array, sizeof(Resolution)), list.data(), list.size() * sizeof(Resolution));
    return array;
}
Resolution Screen_Get_Custom_PropCurrentResolution()
{
    // With no manager, a default-constructed Resolution is returned.
    return Screen() != nullptr ? Screen()->GetCurrentResolution() : Resolution();
}
// Applied at the screen manager's next update.
void Screen_CUSTOM_SetResolution(int width, int height, ManagedBoolArgument fullScreen, int preferredRefreshRate)
{
    // The screen would report the size and every camera would divide its viewport by it.
    if (width < 1 || height < 1)
    {
        // The request is dropped after the error, so the screen keeps the size it has.
        ScriptError(Format("Screen.SetResolution: %d x %d is not a size a screen can have", width, height));
        return;
    }
    // The frame is drawn into a texture and a depth buffer of that size: past the device's largest
    // the graphics driver was handed the size all the same and failed inside itself (llvmpipe
    // aborted the player at 1073741824 x 3).
    if (IsGfxDevice())
    {
        // The smaller of the two limits counts, because the frame needs a size that both allow.
        // With limits of 16384 and 8192 a side of 8192 passes and 8193 is refused. Without a
        // graphics device this check is skipped and only the test for positive sides applies.
        const int largest = std::min(gGraphicsCaps.maxTextureSize, gGraphicsCaps.maxRenderTextureSize);
        if (width > largest || height > largest)
        {
            ScriptError(Format("Screen.SetResolution: %d x %d is larger than the graphics device draws (%d at most on a side)", width, height,
                               largest));
            return;
        }
    }
    if (Screen() != nullptr)
        Screen()->RequestResolution(width, height, IsManagedTrue(fullScreen), preferredRefreshRate);
}
ManagedBoolResult Screen_Get_Custom_PropShowCursor()
{
    // The null test comes first and stops the evaluation, so a missing manager reads as false.
    return ToManagedBool(Screen() != nullptr && Screen()->GetShowCursor());
}
void Screen_Set_Custom_PropShowCursor(ManagedBoolArgument value)
{
    if (Screen() != nullptr)
        Screen()->SetShowCursor(IsManagedTrue(value));
}
ManagedBoolResult Screen_Get_Custom_PropLockCursor()
{
    return ToManagedBool(Screen() != nullptr && Screen()->GetLockCursor());
}
void Screen_Set_Custom_PropLockCursor(ManagedBoolArgument value)
{
    if (Screen() != nullptr)
        Screen()->SetLockCursor(IsManagedTrue(value));
}
int Screen_Get_Custom_PropWidth()
{
    return Screen() != nullptr ? Screen()->GetWidth() : 0;
}
int Screen_Get_Custom_PropHeight()
{
    return Screen() != nullptr ? Screen()->GetHeight() : 0;
}
float Screen_Get_Custom_PropDpi()
{
    return Screen() != nullptr ? Screen()->GetDPI() : 0.0f;
}
ManagedBoolResult Screen_Get_Custom_PropFullScreen()
{
    return ToManagedBool(Screen() != nullptr && Screen()->IsFullScreen());
}
void Screen_Set_Custom_PropFullScreen(ManagedBoolArgument value)
{
    // A request is made only when the wanted state differs from the current one, so assigning the
    // same value repeatedly causes no mode change.
    if (Screen() != nullptr && Screen()->IsFullScreen() != IsManagedTrue(value))
        Screen()->RequestSetFullscreen(IsManagedTrue(value));
}
// Each orientation is one bit, fixed by the table rows: 1 for portrait, 2 for upside-down
// portrait, 4 for landscape left and 8 for landscape right.
template<int Bit>
ManagedBoolResult GetAutorotation()
{
    return ToManagedBool(Screen() != nullptr && Screen()->GetAllowedAutorotation(Bit));
}
template<int Bit>
void SetAutorotation(ManagedBoolArgument value)
{
    // Passes the single bit together with 1 or 0, so one orientation is changed per call and no
    // combined mask has to be built here.
    if (Screen() != nullptr)
        Screen()->SetAllowedAutorotation(Bit, IsManagedTrue(value) ? 1 : 0);
}
int Screen_Get_Custom_PropOrientation()
{
    return Screen() != nullptr ? Screen()->GetScreenOrientation() : 0;
}
void Screen_Set_Custom_PropOrientation(int value)
{
    // The value goes in as a requested orientation, while the getter asks for the screen's
    // orientation, so the two need not agree right after a set.
    if (Screen() != nullptr)
        Screen()->SetRequestedOrientation(value);
}
int Screen_Get_Custom_PropSleepTimeout()
{
    return Screen() != nullptr ? Screen()->GetScreenTimeout() : 0;
}
void Screen_Set_Custom_PropSleepTimeout(int value)
{
    // The number is handed over without a range check or conversion.
    if (Screen() != nullptr)
        Screen()->SetScreenTimeout(value);
}

// Joins the class and method into the full managed name, so the set_width style of text must be
// given as a literal. The macro is undefined after the table, which leaves the name free for
// another source compiled in the same unit.
#define ILVAR_CALL(CLASS, NAME, FUNCTION) {"IlvarEngine." #CLASS "::" NAME, InternalCallEntry<&FUNCTION>()}

// The template rows must pair each name with the right argument: a getter and its setter need the
// same dimension or the same bit, or a script would read back a different property from the one it
// wrote. The sRGB setter is bound as Internal_SetSRGBReadWrite, so there is no set_sRGB row.
const InternalCall kRenderTextureBindings[] = {
    ILVAR_CALL(RenderTexture, "Internal_CreateRenderTexture", RenderTexture_CUSTOM_Internal_CreateRenderTexture),
    ILVAR_CALL(RenderTexture, "GetTemporary", RenderTexture_CUSTOM_GetTemporary),
    ILVAR_CALL(RenderTexture, "ReleaseTemporary", RenderTexture_CUSTOM_ReleaseTemporary),
    ILVAR_CALL(RenderTexture, "Internal_GetWidth", RenderTexture_CUSTOM_Internal_GetWidth),
    ILVAR_CALL(RenderTexture, "Internal_SetWidth", RenderTexture_CUSTOM_Internal_SetWidth),
    ILVAR_CALL(RenderTexture, "Internal_GetHeight", RenderTexture_CUSTOM_Internal_GetHeight),
    ILVAR_CALL(RenderTexture, "Internal_SetHeight", RenderTexture_CUSTOM_Internal_SetHeight),
    ILVAR_CALL(RenderTexture, "Internal_SetSRGBReadWrite", RenderTexture_CUSTOM_Internal_SetSRGBReadWrite),
    ILVAR_CALL(RenderTexture, "get_depth", RenderTexture_Get_Custom_PropDepth),
    ILVAR_CALL(RenderTexture, "set_depth", RenderTexture_Set_Custom_PropDepth),
    ILVAR_CALL(RenderTexture, "get_isPowerOfTwo", RenderTexture_Get_Custom_PropIsPowerOfTwo),
    ILVAR_CALL(RenderTexture, "set_isPowerOfTwo", RenderTexture_Set_Custom_PropIsPowerOfTwo),
    ILVAR_CALL(RenderTexture, "get_sRGB", RenderTexture_Get_Custom_PropSRGB),
    ILVAR_CALL(RenderTexture, "get_format", RenderTexture_Get_Custom_PropFormat),
    ILVAR_CALL(RenderTexture, "set_format", RenderTexture_Set_Custom_PropFormat),
    ILVAR_CALL(RenderTexture, "get_useMipMap", RenderTexture_Get_Custom_PropUseMipMap),
    ILVAR_CALL(RenderTexture, "set_useMipMap", RenderTexture_Set_Custom_PropUseMipMap),
    ILVAR_CALL(RenderTexture, "get_isCubemap", GetIsDimension<kTexDimCUBE>),
    ILVAR_CALL(RenderTexture, "set_isCubemap", SetIsDimension<kTexDimCUBE>),
    ILVAR_CALL(RenderTexture, "get_isVolume", GetIsDimension<kTexDim3D>),
    ILVAR_CALL(RenderTexture, "set_isVolume", SetIsDimension<kTexDim3D>),
    ILVAR_CALL(RenderTexture, "get_volumeDepth", RenderTexture_Get_Custom_PropVolumeDepth),
    ILVAR_CALL(RenderTexture, "set_volumeDepth", RenderTexture_Set_Custom_PropVolumeDepth),
    ILVAR_CALL(RenderTexture, "get_enableRandomWrite", RenderTexture_Get_Custom_PropEnableRandomWrite),
    ILVAR_CALL(RenderTexture, "set_enableRandomWrite", RenderTexture_Set_Custom_PropEnableRandomWrite),
    ILVAR_CALL(RenderTexture, "INTERNAL_CALL_Create", RenderTexture_CUSTOM_INTERNAL_CALL_Create),
    ILVAR_CALL(RenderTexture, "INTERNAL_CALL_Release", RenderTexture_CUSTOM_INTERNAL_CALL_Release),
    ILVAR_CALL(RenderTexture, "INTERNAL_CALL_IsCreated", RenderTexture_CUSTOM_INTERNAL_CALL_IsCreated),
    ILVAR_CALL(RenderTexture, "INTERNAL_CALL_DiscardContents", RenderTexture_CUSTOM_INTERNAL_CALL_DiscardContents),
    ILVAR_CALL(RenderTexture, "GetColorBuffer", RenderTexture_CUSTOM_GetColorBuffer),
    ILVAR_CALL(RenderTexture, "GetDepthBuffer", RenderTexture_CUSTOM_GetDepthBuffer),
    ILVAR_CALL(RenderTexture, "SetGlobalShaderProperty", RenderTexture_CUSTOM_SetGlobalShaderProperty),
    ILVAR_CALL(RenderTexture, "get_active", RenderTexture_Get_Custom_PropActive),
    ILVAR_CALL(RenderTexture, "set_active", RenderTexture_Set_Custom_PropActive),
    ILVAR_CALL(RenderTexture, "get_enabled", RenderTexture_Get_Custom_PropEnabled),
    ILVAR_CALL(RenderTexture, "set_enabled", RenderTexture_Set_Custom_PropEnabled),
    ILVAR_CALL(RenderTexture, "Internal_GetTexelOffset", RenderTexture_CUSTOM_Internal_GetTexelOffset),
    ILVAR_CALL(RenderTexture, "INTERNAL_CALL_SetBorderColor", RenderTexture_CUSTOM_INTERNAL_CALL_SetBorderColor),

    ILVAR_CALL(Screen, "get_resolutions", Screen_Get_Custom_PropResolutions),
    ILVAR_CALL(Screen, "get_currentResolution", Screen_Get_Custom_PropCurrentResolution),
    ILVAR_CALL(Screen, "SetResolution", Screen_CUSTOM_SetResolution),
    ILVAR_CALL(Screen, "get_showCursor", Screen_Get_Custom_PropShowCursor),
    ILVAR_CALL(Screen, "set_showCursor", Screen_Set_Custom_PropShowCursor),
    ILVAR_CALL(Screen, "get_lockCursor", Screen_Get_Custom_PropLockCursor),
    ILVAR_CALL(Screen, "set_lockCursor", Screen_Set_Custom_PropLockCursor),
    ILVAR_CALL(Screen, "get_width", Screen_Get_Custom_PropWidth),
    ILVAR_CALL(Screen, "get_height", Screen_Get_Custom_PropHeight),
    ILVAR_CALL(Screen, "get_dpi", Screen_Get_Custom_PropDpi),
    ILVAR_CALL(Screen, "get_fullScreen", Screen_Get_Custom_PropFullScreen),
    ILVAR_CALL(Screen, "set_fullScreen", Screen_Set_Custom_PropFullScreen),
    ILVAR_CALL(Screen, "get_autorotateToPortrait", GetAutorotation<1>),
    ILVAR_CALL(Screen, "set_autorotateToPortrait", SetAutorotation<1>),
    ILVAR_CALL(Screen, "get_autorotateToPortraitUpsideDown", GetAutorotation<2>),
    ILVAR_CALL(Screen, "set_autorotateToPortraitUpsideDown", SetAutorotation<2>),
    ILVAR_CALL(Screen, "get_autorotateToLandscapeLeft", GetAutorotation<4>),
    ILVAR_CALL(Screen, "set_autorotateToLandscapeLeft", SetAutorotation<4>),
    ILVAR_CALL(Screen, "get_autorotateToLandscapeRight", GetAutorotation<8>),
    ILVAR_CALL(Screen, "set_autorotateToLandscapeRight", SetAutorotation<8>),
    ILVAR_CALL(Screen, "get_orientation", Screen_Get_Custom_PropOrientation),
    ILVAR_CALL(Screen, "set_orientation", Screen_Set_Custom_PropOrientation),
    ILVAR_CALL(Screen, "get_sleepTimeout", Screen_Get_Custom_PropSleepTimeout),
    ILVAR_CALL(Screen, "set_sleepTimeout", Screen_Set_Custom_PropSleepTimeout),
};

#undef ILVAR_CALL
} // namespace RenderTextureBindings
} // namespace

InternalCallTable GetRenderTextureBindings()
{
    // Makes a table over the static array; the rows themselves are constant and are not changed at
    // run time.
    return InternalCallTable(RenderTextureBindings::kRenderTextureBindings);
}
