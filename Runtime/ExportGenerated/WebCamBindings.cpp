/*
 * Connects script calls on a managed WebCamTexture to the native texture behind it. Creation ties
 * the two together, and the later instance calls find the texture again through Self before they
 * read or change it. Requests for device, size and rate go to the texture's setters, while pixel
 * reads depend on the size of the frame it holds and, for GetPixel and GetPixels, on a running
 * capture. The table at the end pairs each script name with its function, and GetWebCamBindings
 * hands it out.
 */
#include "Runtime/ExportGenerated/WebCamBindings.h"

#include "Runtime/ExportGenerated/GraphicsBindingConversions.h"
#include "Runtime/Graphics/WebCamTexture.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Utilities/Format.h"

#include <climits>

namespace
{
namespace WebCamBindings
{
ILVAR_GRAPHICS_CONVERSION(WebCamTexture)

WebCamTexture& Self(ScriptingObjectPtr self)
{
    // The conversion gives a reference or throws, so callers use the result without a null test.
    return ManagedObjectToWebCamTextureOrThrow(self);
}

// Shared by GetPixel and GetPixels, which log it against the texture's instance ID and still
// return a value to the script.
const char kNotRunning[] = "Cannot get pixels when webcam is not running";

// Builds the native texture for a wrapper that has none yet. It does not start the capture; that
// takes a separate Play.
void WebCamTexture_CUSTOM_Internal_CreateWebCamTexture(ScriptingObjectPtr self, ScriptingStringPtr device, int width, int height, int fps)
{
    WebCamTexture* texture = static_cast<WebCamTexture*>(Object::CreateByClassID(ClassID(WebCamTexture)));
    texture->Reset();
    // Has to come before any other instance call on this object, since Self looks the texture up
    // from the wrapper.
    AttachManagedWrapper(self, texture);
    texture->CompleteLoad(4);
    // The script's values go in after Reset and CompleteLoad, so neither step can overwrite them.
    // The rate arrives as a whole number and is widened: 30 becomes 30.0.
    texture->SetRequestedFPS(float(fps));
    texture->SetRequestedWidth(width);
    texture->SetRequestedHeight(height);
    texture->SetRequestedDeviceName(ManagedStringToString(device));
}

void WebCamTexture_CUSTOM_INTERNAL_CALL_Play(ScriptingObjectPtr self)
{
    Self(self).Play();
}
void WebCamTexture_CUSTOM_INTERNAL_CALL_Pause(ScriptingObjectPtr self)
{
    Self(self).Pause();
}
void WebCamTexture_CUSTOM_INTERNAL_CALL_Stop(ScriptingObjectPtr self)
{
    Self(self).Stop();
}
ManagedBoolResult WebCamTexture_Get_Custom_PropIsPlaying(ScriptingObjectPtr self)
{
    return ToManagedBool(Self(self).IsPlaying());
}

// A requested name wins. Without one the answer is the first camera in the host's list, or a fixed
// text when the list is empty, so a script can read a name it never set. With no request and
// cameras "Back" and "Front", it gets "Back". The fallback is not stored as a request.
ScriptingStringPtr WebCamTexture_Get_Custom_PropDeviceName(ScriptingObjectPtr self)
{
    const WebCamTexture& texture = Self(self);
    if (!texture.GetRequestedDeviceName().empty())
        return CreateManagedStringFromStdString(texture.GetRequestedDeviceName());
    const std::vector<CameraDeviceInfo> devices = CameraCapture::GetDevices();
    return CreateManagedStringFromStdString(devices.empty() ? std::string("no camera available.") : devices.front().name);
}
void WebCamTexture_Set_Custom_PropDeviceName(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    Self(self).SetRequestedDeviceName(ManagedStringToString(name));
}
float WebCamTexture_Get_Custom_PropRequestedFPS(ScriptingObjectPtr self)
{
    return Self(self).GetRequestedFPS();
}
// Takes a fraction such as 12.5, which creation cannot, as its rate is an int.
void WebCamTexture_Set_Custom_PropRequestedFPS(ScriptingObjectPtr self, float fps)
{
    Self(self).SetRequestedFPS(fps);
}
int WebCamTexture_Get_Custom_PropRequestedWidth(ScriptingObjectPtr self)
{
    return Self(self).GetRequestedWidth();
}
void WebCamTexture_Set_Custom_PropRequestedWidth(ScriptingObjectPtr self, int width)
{
    Self(self).SetRequestedWidth(width);
}
int WebCamTexture_Get_Custom_PropRequestedHeight(ScriptingObjectPtr self)
{
    return Self(self).GetRequestedHeight();
}
void WebCamTexture_Set_Custom_PropRequestedHeight(ScriptingObjectPtr self, int height)
{
    Self(self).SetRequestedHeight(height);
}

// Needs no texture, as it takes no self. A host without cameras gives an array of length 0, not
// null.
ScriptingArrayPtr WebCamTexture_Get_Custom_PropDevices()
{
    const std::vector<CameraDeviceInfo> devices = CameraCapture::GetDevices();
    ScriptingArrayPtr array = CreateManagedArray(GetScriptingManager().GetCommonClass(kCommonWebCamDevice), devices.size());
    for (size_t i = 0; i < devices.size(); ++i)
    {
        // The elements are structs stored inline, 16 bytes each, so element 2 starts 32 bytes into
        // the array data.
        ManagedWebCamDevice* element = static_cast<ManagedWebCamDevice*>(GetScriptingArrayStart(array, sizeof(ManagedWebCamDevice))) + i;
        // The name is a reference held in managed memory and is written through the reference
        // helper; the flags are a plain integer and are assigned directly.
        StoreManagedReference(&element->name, reinterpret_cast<ScriptingObjectPtr>(CreateManagedStringFromStdString(devices[i].name)));
        element->flags = devices[i].flags;
    }
    return array;
}

// With the capture stopped, the script gets a logged error and a colour with all four channels 0,
// not an exception. Otherwise x and y go to the texture as given.
ColorRGBAf WebCamTexture_CUSTOM_GetPixel(ScriptingObjectPtr self, int x, int y)
{
    const WebCamTexture& texture = Self(self);
    if (!texture.IsCaptureRunning())
    {
        ScriptError(kNotRunning, texture.GetInstanceID());
        return ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f);
    }
    return texture.GetPixel(x, y);
}

// The array comes first, sized in 64 bits from the script's sides. A block of more pixels than the
// frame has is out of bounds wherever it lies: refused before an array of that size is made (two
// billion colours do not fit in memory).
ScriptingArrayPtr WebCamTexture_CUSTOM_GetPixels(ScriptingObjectPtr self, int x, int y, int blockWidth, int blockHeight)
{
    const WebCamTexture& texture = Self(self);
    // Widened before the multiplication: 50000 x 50000 is 2,500,000,000, which overflows an int
    // but is exact here.
    const long long count = static_cast<long long>(blockWidth) * blockHeight;
    const long long pixels = static_cast<long long>(texture.GetDataWidth()) * texture.GetDataHeight();
    // The sides are tested for sign one by one because two negative ones multiply to a positive
    // count: -2 x -3 gives 6. For a 640 x 480 frame of 307,200 pixels, 700 x 500 is refused with
    // 350,000. A 1000 x 10 block passes, since this compares counts and not positions.
    if (blockWidth < 0 || blockHeight < 0 || count > INT_MAX || (count > 0 && count > pixels))
        ThrowArgumentException("Invalid array size %d x %d", blockWidth, blockHeight);
    ScriptingArrayPtr array = CreateManagedArray(GetScriptingManager().GetCommonClass(kCommonColor), size_t(count));
    // An empty block returns before the running test, so it logs nothing even when the capture is
    // stopped.
    if (count == 0)
        return array;
    // The script still gets an array of the size it asked for, with its elements as they were
    // created.
    if (!texture.IsCaptureRunning())
    {
        ScriptError(kNotRunning, texture.GetInstanceID());
        return array;
    }
    texture.GetPixels(x, y, blockWidth, blockHeight, static_cast<ColorRGBAf*>(GetScriptingArrayStart(array, sizeof(ColorRGBAf))));
    return array;
}

// Fills the script's own array when one is given, which spares an allocation per call, and makes a
// new one for null. A given array must match the frame exactly: 640 x 480 needs 307,200 elements,
// and any other length logs an error and returns null.
ScriptingArrayPtr WebCamTexture_CUSTOM_GetPixels32(ScriptingObjectPtr self, ScriptingArrayPtr colors)
{
    const WebCamTexture& texture = Self(self);
    const int width = texture.GetDataWidth();
    const int height = texture.GetDataHeight();
    const size_t count = size_t(width) * size_t(height);
    if (colors != nullptr && GetScriptingArrayLength(colors) != count)
    {
        ScriptError(Format("Input color array length needs to match width * height, but %d != %d * %d", int(GetScriptingArrayLength(colors)), width,
                           height),
                    texture.GetInstanceID());
        return nullptr;
    }
    if (colors == nullptr)
        colors = CreateManagedArray(GetScriptingManager().GetCommonClass(kCommonColor32), count);
    // From here the array has exactly count elements, whichever way it came. The size passed along
    // is four bytes per pixel, so 307,200 pixels make 1,228,800. An empty frame skips the copy and
    // returns the empty array.
    if (count != 0)
        texture.GetImageRGBA32(static_cast<ColorRGBA32*>(GetScriptingArrayStart(colors, sizeof(ColorRGBA32))), count * 4);
    return colors;
}

int WebCamTexture_Get_Custom_PropVideoRotationAngle(ScriptingObjectPtr self)
{
    return Self(self).GetVideoRotationAngle();
}
ManagedBoolResult WebCamTexture_Get_Custom_PropDidUpdateThisFrame(ScriptingObjectPtr self)
{
    return ToManagedBool(Self(self).DidUpdateThisFrame());
}

// Joins the class prefix to the name at compile time: "GetPixel" becomes
// "IlvarEngine.WebCamTexture::GetPixel". The function is a template argument, so each row gets an
// entry of its own.
#define ILVAR_CALL(NAME, FUNCTION) {"IlvarEngine.WebCamTexture::" NAME, InternalCallEntry<&FUNCTION>()}

// The strings are the names under which the functions are offered to scripts, so a changed
// spelling here needs the same change in the managed declaration.
const InternalCall kWebCamBindings[] = {
    ILVAR_CALL("Internal_CreateWebCamTexture", WebCamTexture_CUSTOM_Internal_CreateWebCamTexture),
    ILVAR_CALL("INTERNAL_CALL_Play", WebCamTexture_CUSTOM_INTERNAL_CALL_Play),
    ILVAR_CALL("INTERNAL_CALL_Pause", WebCamTexture_CUSTOM_INTERNAL_CALL_Pause),
    ILVAR_CALL("INTERNAL_CALL_Stop", WebCamTexture_CUSTOM_INTERNAL_CALL_Stop),
    ILVAR_CALL("get_isPlaying", WebCamTexture_Get_Custom_PropIsPlaying),
    ILVAR_CALL("get_deviceName", WebCamTexture_Get_Custom_PropDeviceName),
    ILVAR_CALL("set_deviceName", WebCamTexture_Set_Custom_PropDeviceName),
    ILVAR_CALL("get_requestedFPS", WebCamTexture_Get_Custom_PropRequestedFPS),
    ILVAR_CALL("set_requestedFPS", WebCamTexture_Set_Custom_PropRequestedFPS),
    ILVAR_CALL("get_requestedWidth", WebCamTexture_Get_Custom_PropRequestedWidth),
    ILVAR_CALL("set_requestedWidth", WebCamTexture_Set_Custom_PropRequestedWidth),
    ILVAR_CALL("get_requestedHeight", WebCamTexture_Get_Custom_PropRequestedHeight),
    ILVAR_CALL("set_requestedHeight", WebCamTexture_Set_Custom_PropRequestedHeight),
    ILVAR_CALL("get_devices", WebCamTexture_Get_Custom_PropDevices),
    ILVAR_CALL("GetPixel", WebCamTexture_CUSTOM_GetPixel),
    ILVAR_CALL("GetPixels", WebCamTexture_CUSTOM_GetPixels),
    ILVAR_CALL("GetPixels32", WebCamTexture_CUSTOM_GetPixels32),
    ILVAR_CALL("get_videoRotationAngle", WebCamTexture_Get_Custom_PropVideoRotationAngle),
    ILVAR_CALL("get_didUpdateThisFrame", WebCamTexture_Get_Custom_PropDidUpdateThisFrame),
};

#undef ILVAR_CALL
} // namespace WebCamBindings
} // namespace

// The array behind the table has static storage, so it lasts as long as the program.
InternalCallTable GetWebCamBindings()
{
    return InternalCallTable(WebCamBindings::kWebCamBindings);
}
