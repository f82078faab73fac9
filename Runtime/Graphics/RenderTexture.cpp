/*
 * Keeps a texture whose pixels live in a colour and a depth render surface, and switches the
 * device between such textures and the screen. Setters and loading fill in plain fields; Create
 * checks them against the device's limits, makes the surfaces and books their memory, and Release
 * undoes that. SetActive creates on demand and passes the surfaces to SetRenderTargets, which also
 * sets the viewport. The booked size is recomputed from the fields, so these must not change while
 * surfaces exist. A shared list of loaded objects lets ReleaseAll reach them when render textures
 * are switched off.
 */
#include "Runtime/Graphics/RenderTexture.h"

#include "Runtime/Allocator/GpuAllocationRegistry.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceHost.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/ColorSpace.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Shaders/CurrentCamera.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/QuorselGlobals.h"
#include "Runtime/Shaders/TexEnv.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cmath>

namespace
{
bool gRenderTexturesEnabled = true;

// The head is a function static made into a list on the first call, so it is ready whenever the
// first texture joins.
ListElement& GetRenderTextureList()
{
    static ListElement head;
    if (!head.IsInList())
        head.MakeListHead();
    return head;
}

// Indexed by colour format number, so the entries must stay in the order of the format
// enumeration.
const int kColorBytesPerPixel[kRTFormatCount] = {4, 4, 8, 4, 2, 2, 2, 4, 4, 8, 8, 16, 8, 4, 4, 2, 1, 16, 8, 4};
const int kDepthBytesPerPixel[3] = {0, 2, 4};

// A power of two has a single bit set: 8 & 7 is 0, while 12 & 11 is 8. Zero and negative values
// are refused first.
bool IsPowerOfTwo(int value)
{
    return value > 0 && (value & (value - 1)) == 0;
}

// The capability flags render texture creation reads: cube-map targets, mip-mapped targets,
// sampling a target's depth buffer as a texture and the restriction against it.
bool CanRenderToCubemap()
{
    return gGraphicsCaps.renderTextureFlagB;
}
bool CanMipMapRenderTextures()
{
    return gGraphicsCaps.renderTextureFlagA;
}
bool CanSampleRenderTargetDepth()
{
    return gGraphicsCaps.renderTextureFlagC && !gGraphicsCaps.renderTextureFlagD;
}
// No device of this engine renders into volume textures.
bool CanRenderToVolume()
{
    return false;
}

// Without a screen manager the host surface's size stands in, so the viewport still gets a size.
int ScreenWidth()
{
    return GetScreenManagerPtr() != nullptr ? GetScreenManager().GetWidth() : GetHostSurfaceWidth();
}

int ScreenHeight()
{
    return GetScreenManagerPtr() != nullptr ? GetScreenManager().GetHeight() : GetHostSurfaceHeight();
}
} // namespace

// A format number outside the table counts as 0 bytes instead of reading past its end.
int GetRenderTextureColorBytesPerPixel(int format)
{
    return format >= 0 && format < kRTFormatCount ? kColorBytesPerPixel[format] : 0;
}

// The order of the fields is the stored layout. Dimension, volume depth and random write are not
// stored here, so they keep whatever the object already holds. The alignment after the two flags
// puts the sampling settings back on an aligned position.
template<class TransferFunction>
void RenderTexture::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Width, "m_Width");
    transfer.Transfer(m_Height, "m_Height");
    transfer.Transfer(m_DepthFormat, "m_DepthFormat");
    transfer.Transfer(m_ColorFormat, "m_ColorFormat");
    transfer.Transfer(m_MipMap, "m_MipMap");
    transfer.Transfer(m_SRGB, "m_SRGB");
    transfer.Align();
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");
}

IMPLEMENT_CLASS(RenderTexture)
IMPLEMENT_OBJECT_SERIALIZE(RenderTexture)

RenderTexture::RenderTexture(MemLabelIdentifier label, ObjectCreationMode mode) : Texture(label, mode)
{
    m_TextureSettings.m_WrapMode = kTexWrapClamp;
    m_ListNode.owner = this;
    // The second ID is reserved up front and stays unused until Create decides that the depth
    // surface needs a texture of its own.
    if (IsGfxDevice())
        m_SecondaryTexID = GetUncheckedGfxDevice().CreateTextureID();
}

RenderTexture::~RenderTexture()
{
    // Surfaces go first, while both texture IDs still exist: the memory record is keyed by the
    // main ID, which the base class still holds at this point.
    Release();
    m_ListNode.RemoveFromList();
    if (m_SecondaryTexID.m_ID != 0 && IsGfxDevice())
        GetGfxDevice().FreeTextureID(m_SecondaryTexID);
}

// Brings loaded values into the range the rest of the class expects: sides and depth of at least
// 1, no mipmaps for depth formats, square cube faces, and wrap and filter modes that suit the size
// and format.
void RenderTexture::CompleteLoad(int mode)
{
    Super::CompleteLoad(mode);
    m_Width = std::max(m_Width, 1);
    m_Height = std::max(m_Height, 1);
    m_VolumeDepth = std::max(m_VolumeDepth, 1);
    if (IsDepthRTFormat(m_ColorFormat))
        m_MipMap = false;
    if (m_Dimension == kTexDimCUBE)
        m_Height = m_Width;
    // Repeat is given up when either side is not a power of two: 256 x 200 becomes clamped, 256 x
    // 128 keeps repeat.
    if ((!IsPowerOfTwo(m_Width) || !IsPowerOfTwo(m_Height)) && m_TextureSettings.m_WrapMode == kTexWrapRepeat)
        m_TextureSettings.m_WrapMode = kTexWrapClamp;
    if (IsDepthRTFormat(m_ColorFormat))
        m_TextureSettings.m_WrapMode = kTexWrapClamp;
    if (IsPointFilteredRTFormat(m_ColorFormat) && !gGraphicsCaps.hasHalfFloatLinearFilter)
        m_TextureSettings.m_FilterMode = kTexFilterNearest;
    // Joining happens here and not in the constructor, so ReleaseAll sees objects that have been
    // through this call. The test keeps a second call from inserting the node twice.
    if (!m_ListNode.IsInList())
        m_ListNode.InsertBefore(&GetRenderTextureList());
    UpdateTexelSize();
}

// Texel size is one over each side, so 256 pixels give 0.00390625. Both values come out positive
// again, which undoes an earlier flip by CorrectVerticalTexelSize. A zero side leaves the old
// texel size, avoiding a division by zero.
void RenderTexture::UpdateTexelSize()
{
    SetUVScale(1.0f, 1.0f);
    NotifyUVScaleChanged();
    if (m_Width != 0 && m_Height != 0)
        SetTexelSize(1.0f / static_cast<float>(m_Width), 1.0f / static_cast<float>(m_Height));
}

// When this holds, the depth surface itself is what shaders sample: Create gives it the main
// texture ID, and the colour surface counts no memory.
bool RenderTexture::IsDepthSampledNatively() const
{
    return (m_ColorFormat == kRTFormatShadowMap && gGraphicsCaps.hasNativeShadowMap) ||
           (m_ColorFormat == kRTFormatDepth && gGraphicsCaps.hasNativeDepthTexture);
}

// Estimates the bytes from the current fields; Create adds the result to the statistics and
// Release subtracts it. For 256 x 256 with 4 colour bytes, mipmaps and 4 depth bytes: 262144 +
// 87381 + 262144 = 611669. The sum is built in 64 bits and capped at the largest int.
int RenderTexture::GetSurfaceMemorySize() const
{
    const int colorBytesPerPixel = IsDepthSampledNatively() ? 0 : GetRenderTextureColorBytesPerPixel(m_ColorFormat);
    long long colorBytes = static_cast<long long>(colorBytesPerPixel) * m_Width * m_Height;
    if (m_Dimension == kTexDimCUBE)
        colorBytes *= 6;
    else if (m_Dimension == kTexDim3D)
        colorBytes *= m_VolumeDepth;
    // A full mip chain adds about a third: 1/4 + 1/16 + 1/64 and so on.
    if (m_MipMap && CanMipMapRenderTextures())
        colorBytes += colorBytes / 3;
    const int depthFormat = std::clamp(m_DepthFormat, 0, 2);
    const long long depthBytes = static_cast<long long>(m_Width) * m_Height * kDepthBytesPerPixel[depthFormat];
    return static_cast<int>(std::min<long long>(colorBytes + depthBytes, 0x7FFFFFFF));
}

int RenderTexture::GetRuntimeMemorySize() const
{
    return Super::GetRuntimeMemorySize() + GetSurfaceMemorySize();
}

// Refused while surfaces exist, as in the setters below: the surfaces would keep the old size, and
// Release would subtract a different byte count from the one Create added.
void RenderTexture::SetWidth(int width)
{
    if (IsCreated())
    {
        ErrorStringObject("Resizing of render texture that is loaded not supported!", GetInstanceID());
        return;
    }
    m_Width = width;
    UpdateTexelSize();
}

void RenderTexture::SetHeight(int height)
{
    if (IsCreated())
    {
        ErrorStringObject("Resizing of render texture that is loaded not supported!", GetInstanceID());
        return;
    }
    m_Height = height;
    UpdateTexelSize();
}

void RenderTexture::SetDepthFormat(int format)
{
    if (IsCreated())
    {
        ErrorStringObject("Setting depth of render texture that is loaded not supported!", GetInstanceID());
        return;
    }
    m_DepthFormat = format;
}

void RenderTexture::SetColorFormat(int format)
{
    if (IsCreated())
    {
        ErrorStringObject("Changing format of render texture that is loaded not supported!", GetInstanceID());
        return;
    }
    // The two default formats are replaced by the device's own at once. Without a device they are
    // kept as they are, and Create replaces them later.
    if (format == kRTFormatDefault && IsGfxDevice())
        format = GetGfxDevice().GetDefaultRTFormat();
    else if (format == kRTFormatDefaultHDR && IsGfxDevice())
        format = GetGfxDevice().GetDefaultHDRRTFormat();
    m_ColorFormat = format;
    if (IsDepthRTFormat(format))
        m_TextureSettings.m_Aniso = 0;
}

// The request sticks only in linear colour space and for a format other than the device's default
// HDR one. The current colour format is consulted, so set the format before calling this.
void RenderTexture::SetSRGB(bool sRGB)
{
    if (IsCreated())
    {
        ErrorStringObject("Changing srgb mode of render texture that is loaded not supported!", GetInstanceID());
        return;
    }
    const int defaultHDR = IsGfxDevice() ? GetGfxDevice().GetDefaultHDRRTFormat() : kRTFormatARGBHalf;
    m_SRGB = sRGB && GetActiveColorSpace() == kLinearColorSpace && m_ColorFormat != defaultHDR;
}

void RenderTexture::SetDimension(int dimension)
{
    // Setting the value already in force returns before the created check, so it raises no error
    // on a live texture.
    if (m_Dimension == dimension)
        return;
    if (IsCreated())
    {
        ErrorStringObject("Setting dimension of already created render texture is not supported!", GetInstanceID());
        return;
    }
    m_Dimension = dimension;
}

void RenderTexture::SetVolumeDepth(int depth)
{
    if (m_VolumeDepth == depth)
        return;
    if (IsCreated())
    {
        ErrorStringObject("Setting volume depth of already created render texture is not supported!", GetInstanceID());
        return;
    }
    m_VolumeDepth = depth;
}

void RenderTexture::SetMipMap(bool mipMap)
{
    if (m_MipMap == mipMap)
        return;
    if (IsCreated())
    {
        ErrorStringObject("Setting mipmap mode of render texture that is loaded not supported!", GetInstanceID());
        return;
    }
    // On a device without mip-mapped targets the flag is stored as false, whatever was asked.
    m_MipMap = mipMap && CanMipMapRenderTextures();
}

void RenderTexture::SetEnableRandomWrite(bool enable)
{
    if (m_RandomWrite == enable)
        return;
    if (IsCreated())
    {
        ErrorStringObject("Can't change random write mode of already created render texture!", GetInstanceID());
        return;
    }
    m_RandomWrite = enable;
}

// Makes the surfaces from the fields, replacing existing ones. The old surfaces go before the
// checks, so a failed re-creation does not keep them. On the way the size may shrink and a default
// format may be replaced, and both changes stay in the fields.
bool RenderTexture::Create()
{
    if (!IsEnabled())
        return false;
    GfxDevice& device = GetGfxDevice();
    GfxDeviceStats::MemoryStats& memory = device.GetFrameStats().GetMemoryStats();
    if (IsCreated())
    {
        // Must come before the size loop and the format replacement below, which change the fields
        // that this byte count is worked out from.
        memory.renderTextureBytes -= GetSurfaceMemorySize();
        UntrackGpuAllocation(static_cast<uint32_t>(m_TexID.m_ID), __FILE__, __LINE__);
        device.DestroyRenderSurface(m_ColorHandle);
        device.DestroyRenderSurface(m_DepthHandle);
    }
    if (m_Width < 1 || m_Height < 1)
    {
        ErrorStringObject("RenderTexture.Create failed: width & height must be larger than 0", GetInstanceID());
        return false;
    }
    const bool cube = m_Dimension == kTexDimCUBE;
    if (cube && (!IsPowerOfTwo(m_Width) || !IsPowerOfTwo(m_Height) || m_Width != m_Height))
    {
        ErrorStringObject("RenderTexture.Create failed: cube maps must be power of two and width must match height", GetInstanceID());
        return false;
    }
    // Halves both sides until the device accepts them: a refused 4096 x 1024 becomes 2048 x 512.
    // Sizes that are not powers of two fail instead. No side goes below 4, so a device limit of 3
    // or less has to end the loop, which would otherwise never finish.
    while (!device.IsRenderTargetSizeSupported(m_Width, m_Height))
    {
        if (!IsPowerOfTwo(m_Width) || !IsPowerOfTwo(m_Height))
        {
            ErrorStringObject("RenderTexture.Create failed: requested size is too large.", GetInstanceID());
            return false;
        }
        if (gGraphicsCaps.maxRenderTextureSize <= 3)
        {
            ErrorStringObject("RenderTexture.Create failed: maxRenderTextureSize is too small", GetInstanceID());
            return false;
        }
        m_Width = std::max(m_Width / 2, 4);
        m_Height = std::max(m_Height / 2, 4);
    }
    // The two default formats stand for the device's own (a loaded texture may still name one): its
    // surface is made in a format the device draws into.
    if (m_ColorFormat == kRTFormatDefault)
        m_ColorFormat = device.GetDefaultRTFormat();
    else if (m_ColorFormat == kRTFormatDefaultHDR)
        m_ColorFormat = device.GetDefaultHDRRTFormat();
    // The range test comes first because the format number indexes the capability array.
    if (m_ColorFormat < 0 || m_ColorFormat >= kRTFormatCount || !gGraphicsCaps.supportsRenderTextureFormat[m_ColorFormat])
    {
        ErrorStringObject("RenderTexture.Create failed: format unsupported.", GetInstanceID());
        return false;
    }
    const bool powerOfTwo = IsPowerOfTwo(m_Width) && IsPowerOfTwo(m_Height);
    if (!powerOfTwo && gGraphicsCaps.npotRenderTextureLevel == 0)
    {
        ErrorStringObject("RenderTexture.Create failed: non-power-of-two sizes not supported.", GetInstanceID());
        return false;
    }
    if (cube && (!CanRenderToCubemap() || !gGraphicsCaps.hasCubeTextures || IsDepthRTFormat(m_ColorFormat)))
    {
        ErrorStringObject("RenderTexture.Create failed: cubemap not supported.", GetInstanceID());
        return false;
    }
    if (m_Dimension == kTexDim3D && (!gGraphicsCaps.has3DTextures || !CanRenderToVolume()))
    {
        ErrorStringObject("RenderTexture.Create failed: volume texture not supported.", GetInstanceID());
        return false;
    }

    // Decides which surface is backed by which texture ID; an ID left at its default marks a
    // surface that gets none of this object's textures. The main ID goes to the surface that
    // shaders sample as this texture.
    TextureID colorID;
    TextureID depthID;
    m_SecondaryTextureIDUsed = false;
    if (IsDepthSampledNatively())
    {
        depthID = m_TexID;
    }
    else
    {
        colorID = m_TexID;
        // The depth buffer of an ordinary 2D target becomes a texture as well when the device can
        // sample it. ApplySettings reads the flag set here to give that texture its sampling
        // settings.
        if (m_Dimension == kTexDim2D && m_DepthFormat != kDepthFormatNone && CanSampleRenderTargetDepth())
        {
            depthID = m_SecondaryTexID;
            m_SecondaryTextureIDUsed = true;
        }
    }

    UInt32 colorFlags = 0;
    // Mipmaps are requested from the device for power-of-two sizes only; otherwise the surface is
    // made without them and no error is raised.
    if (m_MipMap && CanMipMapRenderTextures() && powerOfTwo)
        colorFlags |= 2;
    if (m_SRGB)
        colorFlags |= 4;
    if (m_RandomWrite)
        colorFlags |= kRandomWriteSurfaceFlag;
    UInt32 depthFlags = 0;
    if (m_ColorFormat == kRTFormatShadowMap)
        depthFlags |= 8;
    if (m_DepthHint)
        depthFlags |= kDepthHintSurfaceFlag;
    const TextureDimension dimension = static_cast<TextureDimension>(m_Dimension);
    m_ColorHandle = device.CreateRenderColorSurface(colorID, m_Width, m_Height, m_VolumeDepth, dimension, m_ColorFormat, colorFlags);
    m_DepthHandle = device.CreateRenderDepthSurface(depthID, m_Width, m_Height, dimension, m_DepthFormat, depthFlags);
    // One valid surface is enough, since a depth-only texture is a legitimate result.
    if (!m_ColorHandle.IsValid() && !m_DepthHandle.IsValid())
    {
        ErrorStringObject("RenderTexture.Create failed", GetInstanceID());
        return false;
    }

    // Counted after the size and format are final, so Release works out the same number from the
    // same fields.
    memory.renderTextureBytes += GetSurfaceMemorySize();
    // Graphics memory is recorded under the main texture ID, whatever surfaces hold it.
    UntrackGpuAllocation(static_cast<uint32_t>(m_TexID.m_ID), __FILE__, __LINE__);
    TrackGpuAllocation(static_cast<uint32_t>(m_TexID.m_ID), static_cast<size_t>(GetSurfaceMemorySize()),
                       static_cast<uint32_t>(m_TexID.m_ID), __FILE__, __LINE__);
    if (m_ScriptOwned)
    {
        // The contents hint: scripts usually overwrite their targets whole.
        device.ExtensionSlotB(m_ColorHandle);
        device.ExtensionSlotB(m_DepthHandle);
    }
    SetStoredColorSpaceNoApply(m_SRGB ? 1 : 0);
    ApplySettings();
    UpdateTexelSize();
    return true;
}

// Gives up the surfaces but keeps the texture IDs and the fields, so a later Create or SetActive
// can build them again. Without a device there is nothing to destroy and the handles are simply
// forgotten.
void RenderTexture::Release()
{
    if (!IsGfxDevice())
    {
        m_ColorHandle = RenderSurfaceHandle();
        m_DepthHandle = RenderSurfaceHandle();
        return;
    }
    GfxDevice& device = GetGfxDevice();
    // The device must not keep pointing at a texture whose surfaces are about to go, so it is
    // detached after the error is reported.
    if (device.GetActiveRenderTexture() == this)
    {
        ErrorStringObject("Releasing render texture that is set to be RenderTexture.active!", GetInstanceID());
        device.SetActiveRenderTexture(nullptr);
    }
    if (!IsCreated())
        return;
    device.GetFrameStats().GetMemoryStats().renderTextureBytes -= GetSurfaceMemorySize();
    UntrackGpuAllocation(static_cast<uint32_t>(m_TexID.m_ID), __FILE__, __LINE__);
    device.DestroyRenderSurface(m_ColorHandle);
    device.DestroyRenderSurface(m_DepthHandle);
}

void RenderTexture::ApplySettings()
{
    if (IsDepthRTFormat(m_ColorFormat) || m_SecondaryTextureIDUsed)
        m_TextureSettings.m_Aniso = 0;
    Texture::ApplySettings();
    if (m_SecondaryTextureIDUsed)
    {
        // The depth surface's texture samples with the same settings.
        const TextureID mainID = m_TexID;
        // The base class applies settings to whatever m_TexID names, so the second ID is swapped
        // in for one call. The main ID must be put back, as sampling and memory tracking depend on
        // it.
        m_TexID = m_SecondaryTexID;
        Texture::ApplySettings();
        m_TexID = mainID;
    }
}

void RenderTexture::DiscardContents()
{
    if (!IsCreated())
        return;
    GfxDevice& device = GetGfxDevice();
    if (m_ColorHandle.IsValid())
        device.DiscardContents(m_ColorHandle);
    if (m_DepthHandle.IsValid())
        device.DiscardContents(m_DepthHandle);
}

// Copies a rectangle of the current target into this texture, creating the surfaces first if
// needed. A texture with a depth surface alone is left untouched.
void RenderTexture::GrabPixels(int left, int bottom, int width, int height)
{
    if (!m_ColorHandle.IsValid())
    {
        if (m_DepthHandle.IsValid())
            return;
        Create();
        if (!m_ColorHandle.IsValid())
            return;
    }
    // The part left of the source's edge is cut off: left -10 with width 100 becomes left 0 with
    // width 90. The bottom edge is treated the same way.
    if (left < 0)
    {
        width += left;
        left = 0;
    }
    if (bottom < 0)
    {
        height += bottom;
        bottom = 0;
    }
    width = std::min(width, m_Width);
    height = std::min(height, m_Height);
    GfxDevice& device = GetGfxDevice();
    device.GrabIntoRenderTexture(m_ColorHandle, m_DepthHandle, left, bottom, width, height);
    ++device.GetFrameStats().GetDrawStats().subsystemCounters[GfxDeviceStats::kGrabCounter];
}

// Gives the vertical texel size the requested sign on devices whose origin is not at the bottom
// left: with a height of 256, false turns 0.00390625 into -0.00390625. A value that already has
// that sign stays.
void RenderTexture::CorrectVerticalTexelSize(bool positive)
{
    if (IsGfxDevice() && GetGfxDevice().UsesBottomLeftOrigin())
        return;
    if ((positive && m_TexelSizeY < 0.0f) || (!positive && m_TexelSizeY > 0.0f))
        m_TexelSizeY = -m_TexelSizeY;
}

void RenderTexture::SetGlobalShaderProperty(FastPropertyName name)
{
    Quorsel::PropertySheet* global = GetGlobalProperties();
    if (global == nullptr)
        return;
    global->SetTexture(name, this);
    if (TexEnv* texEnv = global->GetTexEnv(name))
        texEnv->ResetMatrix();
}

// Creates the texture's surfaces on first use. If that fails, or render textures are disabled, the
// screen becomes the target, which is what the empty handles stand for.
void RenderTexture::SetActive(RenderTexture* texture, int mipLevel, int faceFlags)
{
    if (texture != nullptr && IsEnabled() && !texture->IsCreated())
        texture->Create();
    if (texture != nullptr && (!IsEnabled() || !texture->IsCreated()))
        texture = nullptr;
    RenderSurfaceHandle color;
    RenderSurfaceHandle depth;
    int width = 0;
    int height = 0;
    if (texture != nullptr)
    {
        color = texture->m_ColorHandle;
        depth = texture->m_DepthHandle;
        width = texture->m_Width;
        height = texture->m_Height;
    }
    SetRenderTargets(1, &color, depth, texture, width, height, mipLevel, static_cast<UInt32>(faceFlags));
}

// Returns true when the active target was updated, false without a device or when the same valid
// surfaces were already bound. Bit 0 of flags leaves the viewport alone and bits 1 to 3 hold the
// cube face: flags 10 gives (5 & 3) | 4 = 5.
bool SetRenderTargets(int count, RenderSurfaceHandle* colorSurfaces, RenderSurfaceHandle depthSurface, RenderTexture* texture,
                      int width, int height, int mipLevel, UInt32 flags)
{
    if (!IsGfxDevice())
        return false;
    GfxDevice& device = GetGfxDevice();
    RenderSurfaceHandle screen[1];
    // With render textures disabled, the caller's surfaces are replaced by one empty colour
    // handle, so drawing goes to the screen.
    if (!RenderTexture::IsEnabled())
    {
        colorSurfaces = screen;
        count = 1;
        depthSurface = RenderSurfaceHandle();
        texture = nullptr;
    }
    // Read before the switch, because afterwards the device would report the new surfaces.
    const RenderSurfaceHandle previousColor = device.GetActiveRenderColorSurface(0);
    const RenderSurfaceHandle previousDepth = device.GetActiveRenderDepthSurface();
    const int face = static_cast<int>(((flags >> 1) & 3) | ((flags & 8) != 0 ? 4 : 0));
    device.SetRenderTargets(count, colorSurfaces, depthSurface, mipLevel, face);
    // The device call above still ran, so a new mip level or face takes effect, but the viewport
    // is not touched. An empty colour handle does not count as unchanged, so going to the screen
    // sets the viewport each time unless bit 0 is set.
    if (colorSurfaces[0].object == previousColor.object && depthSurface.object == previousDepth.object && colorSurfaces[0].IsValid())
        return false;
    device.SetActiveRenderTexture(texture);
    const bool target = colorSurfaces[0].IsValid() || depthSurface.IsValid();
    if ((flags & 1) == 0)
    {
        if (target)
        {
            device.SetViewport(0, 0, width, height);
        }
        else if (const RenderCamera* camera = GetCurrentCamera())
        {
            // With the origin at the bottom left, device coordinates are the pixel rectangle's.
            const Rectf rect = camera->GetPixelRect();
            // Rounds to whole pixels: an x of 10.6 becomes 11. The floor matters for negative
            // origins, where a plain cast would round toward zero: -0.7 + 0.5 gives -1 and not 0.
            device.SetViewport(static_cast<int>(std::floor(rect.x + 0.5f)), static_cast<int>(std::floor(rect.y + 0.5f)),
                               static_cast<int>(rect.width + 0.5f), static_cast<int>(rect.height + 0.5f));
        }
        else
        {
            device.SetViewport(0, 0, ScreenWidth(), ScreenHeight());
        }
    }
    device.SetAuxiliaryFlag(target && !device.UsesBottomLeftOrigin());
    return true;
}

// A null texture means the screen, which gets sRGB writes whenever the colour space is linear; a
// render texture also needs its own flag.
void RenderTexture::SetSRGBWrite(RenderTexture* texture)
{
    if (!IsGfxDevice())
        return;
    const bool linear = GetActiveColorSpace() == kLinearColorSpace;
    GetGfxDevice().SetSRGBWrite(linear && (texture == nullptr || texture->m_SRGB));
}

RenderTexture* RenderTexture::GetActive()
{
    return IsGfxDevice() ? GetGfxDevice().GetActiveRenderTexture() : nullptr;
}

bool RenderTexture::IsEnabled()
{
    return gGraphicsCaps.hasRenderToTexture && gRenderTexturesEnabled && IsGfxDevice();
}

// Disabling releases the surfaces but keeps the objects. Create refuses while the flag is off;
// after enabling, textures come back when they are next created or made active.
void RenderTexture::SetEnabled(bool enabled)
{
    if (!enabled)
    {
        SetActive(nullptr);
        ReleaseAll();
    }
    gRenderTexturesEnabled = enabled;
}

void RenderTexture::ReleaseAll()
{
    // Detaching the active texture first keeps Release from reporting it as still in use.
    SetActive(nullptr);
    ListElement& list = GetRenderTextureList();
    // Release leaves the node in the list, so stepping on from it afterwards is valid and the
    // objects can be released again later.
    for (ListElement* node = list.GetNext(); node != &list; node = node->GetNext())
        static_cast<ListNode*>(node)->owner->Release();
}
