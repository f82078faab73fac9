/*
 * Backs the script-side Texture, Texture2D, Cubemap and Texture3D classes with native functions
 * and lists them in one name-to-function table, which GetTextureBindings hands out. A typical call
 * turns the managed object into its engine texture, checks what the engine takes unchecked, and
 * then forwards the arguments; calls that return pixels first size a managed array and let the
 * engine fill it in place. Creation runs the other way round: the engine object is built first and
 * tied to the managed one only once it is initialised. The one piece of shared state is the flag
 * that decides whether scripts may read the screen.
 */
#include "Runtime/ExportGenerated/TextureBindings.h"

#include "Runtime/ExportGenerated/FiniteArguments.h"
#include "Runtime/ExportGenerated/GraphicsBindingConversions.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/ImageDecoding.h"
#include "Runtime/Graphics/TexturePacking.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/Texture3D.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Utilities/LogAssert.h"

#include <climits>
#include <type_traits>
#include <vector>

namespace
{
namespace TextureBindings
{
ILVAR_GRAPHICS_CONVERSION(Texture)
ILVAR_GRAPHICS_CONVERSION(Texture2D)
ILVAR_GRAPHICS_CONVERSION(Cubemap)
ILVAR_GRAPHICS_CONVERSION(Texture3D)

bool gScreenReadAllowed = true;

// Pixel access needs the readable CPU copy.
template<class T>
T& Readable(ScriptingObjectPtr self)
{
    // Going through here is what enforces the readable rule. Functions that call the
    // ManagedObjectTo...OrThrow conversions directly, such as LoadImage, Resize, Compress and the
    // Texture3D ones, make no such test in this layer.
    T& texture = ScriptingObjectToReference<T>(self);
    if (!texture.IsReadable())
        ThrowEngineException("Texture '%s' is not readable, the texture memory can not be accessed from scripts. You can make the texture "
                             "readable in the Texture Import Settings.",
                             texture.GetName());
    return texture;
}

// One side at a mip level: the low byte of the level shifts, at least 1.
long long SideAtLevel(int side, int mipLevel)
{
    // A side of 256 at level 3 gives 32, and a side of 4 at level 5 shifts down to 0 and is raised
    // to 1. Because of the mask a level of -1 becomes 255, so the result is 1 and not an undefined
    // negative shift; a level of 256 becomes 0 and gives the full side.
    const int shift = mipLevel & 0xFF;
    // Shifts of 32 and more are answered without shifting: an int side has no bits left by then,
    // and shifting a 64-bit value by 64 or more is undefined.
    return shift >= 32 ? 1 : std::max(1LL, static_cast<long long>(side) >> shift);
}

// The element count of an array made from script sizes, refused before allocating when a side is
// negative or no array holds that many.
size_t ScriptArrayCount(long long count, long long a, long long b, long long c = 1)
{
    // The sides are tested as well as the product, since two negative sides multiply to a positive
    // count: -2 x -3 would pass as 6. A zero side is accepted and gives an empty array. The caller
    // multiplies in 64 bits, so a product beyond INT_MAX arrives here intact instead of wrapped.
    if (a < 0 || b < 0 || c < 0 || count > INT_MAX)
        ThrowArgumentException("Invalid array size %lld x %lld x %lld", a, b, c);
    // The cast can't wrap, because a count made of sides that are not negative is not negative
    // either.
    return static_cast<size_t>(count);
}

// The managed element class has to agree with the type later given to Elements: arrays made here
// are read and written as ColorRGBAf, those of NewColor32Array as ColorRGBA32.
ScriptingArrayPtr NewColorArray(size_t count)
{
    return CreateManagedArray(GetScriptingManager().GetCommonClass(kCommonColor), count);
}
ScriptingArrayPtr NewColor32Array(size_t count)
{
    return CreateManagedArray(GetScriptingManager().GetCommonClass(kCommonColor32), count);
}
template<class T>
T* Elements(ScriptingArrayPtr array)
{
    // An empty array has no first element to point at, so it yields null. Callers pass the length
    // separately or have sized the array themselves. The pointer leads into the managed array
    // itself, so what the engine writes there is what the script sees.
    return GetScriptingArrayLength(array) != 0 ? static_cast<T*>(GetScriptingArrayStart(array, sizeof(T))) : nullptr;
}

// ---- Texture ----

int Texture_Get_Custom_PropMasterTextureLimit()
{
    return Texture::GetMasterTextureLimit();
}
void Texture_Set_Custom_PropMasterTextureLimit(int value)
{
    Texture::SetMasterTextureLimit(value, true);
}
int Texture_Get_Custom_PropAnisotropicFiltering()
{
    return Texture::GetGlobalAnisoMode();
}
void Texture_Set_Custom_PropAnisotropicFiltering(int value)
{
    Texture::SetGlobalAnisoMode(value, false);
}
void Texture_CUSTOM_SetGlobalAnisotropicFilteringLimits(int forcedMinimum, int globalMaximum)
{
    Texture::SetGlobalAnisoLimits(forcedMinimum, globalMaximum);
}
int Texture_CUSTOM_Internal_GetWidth(ScriptingObjectPtr self)
{
    return ManagedObjectToTextureOrThrow(self).GetDataWidth();
}
int Texture_CUSTOM_Internal_GetHeight(ScriptingObjectPtr self)
{
    return ManagedObjectToTextureOrThrow(self).GetDataHeight();
}
// The getter is a template argument, not a runtime one, so each property becomes a plain function
// of its own whose address can go into the binding table.
template<class V, V (Texture::*Getter)() const>
V TextureGet(ScriptingObjectPtr self)
{
    return (ManagedObjectToTextureOrThrow(self).*Getter)();
}
template<class V, void (Texture::*Setter)(V)>
void TextureSet(ScriptingObjectPtr self, V value)
{
    Texture& texture = ManagedObjectToTextureOrThrow(self);
    // The mip map bias goes to the sampler as it is: not a finite one.
    if constexpr (std::is_floating_point_v<V>)
    {
        // Compiled only for floating point properties; the int ones go straight to the setter. A
        // refused value returns early, so the texture keeps its former setting.
        if (!AcceptFiniteScriptValues("Texture", {value}, texture.GetInstanceID()))
            return;
    }
    (texture.*Setter)(value);
}
// The result goes out through a pointer supplied by the caller, so the function itself returns
// nothing.
void Texture_CUSTOM_Internal_GetTexelSize(ScriptingObjectPtr self, Vector2f* value)
{
    const Texture& texture = ManagedObjectToTextureOrThrow(self);
    *value = Vector2f(texture.GetTexelSizeX(), texture.GetTexelSizeY());
}
void* Texture_CUSTOM_GetNativeTexturePtr(ScriptingObjectPtr self)
{
    ManagedObjectToTextureOrThrow(self);
    return nullptr;
}
int Texture_CUSTOM_GetNativeTextureID(ScriptingObjectPtr self)
{
    return ManagedObjectToTextureOrThrow(self).GetTextureID().m_ID;
}

// ---- Creation ----

// The new engine texture is destroyed again when its initialisation fails.
template<class T, class Init>
void CreateTexture(ScriptingObjectPtr self, Init init)
{
    // The order matters here. The object is created and reset, then initialised, and only a
    // texture that initialised well is attached to the managed object and completed. On failure
    // the managed object has therefore never been tied to the texture that is destroyed.
    T* texture = static_cast<T*>(Object::CreateByClassID(T::GetClassIDStatic()));
    texture->Reset();
    if (!init(*texture))
    {
        // Destroyed before the throw, since nothing else holds the new texture yet and it would
        // leak.
        DestroySingleObject(texture);
        ThrowEngineException("Failed to create texture because of invalid parameters.");
    }
    AttachManagedWrapper(self, texture);
    texture->CompleteLoad(4);
}

void Texture2D_CUSTOM_Internal_Create(ScriptingObjectPtr self, int width, int height, int format, ManagedBoolArgument mipmap,
                                      ManagedBoolArgument linear)
{
    // The lambda returns whether initialisation worked, which is how CreateTexture decides between
    // attaching the texture and destroying it. It captures by reference, which is fine because
    // CreateTexture runs it before returning.
    CreateTexture<Texture2D>(self, [&](Texture2D& texture) {
        if (!texture.InitTexture(width, height, format, IsManagedTrue(mipmap) ? Texture2D::kMipmapMask : 0, 1))
            return false;
        // A linear texture stores colour space 0, any other 1. It is set only after InitTexture
        // has succeeded.
        texture.SetStoredColorSpace(IsManagedTrue(linear) ? 0 : 1);
        return true;
    });
}

void Cubemap_CUSTOM_Internal_Create(ScriptingObjectPtr self, int size, int format, ManagedBoolArgument mipmap)
{
    CreateTexture<Cubemap>(self, [&](Cubemap& texture) {
        // One size serves as both width and height, so the faces are square. The last argument is
        // the image count: 6 here, against 1 for a Texture2D.
        return texture.InitTexture(size, size, format, IsManagedTrue(mipmap) ? Texture2D::kMipmapMask : 0, 6);
    });
}

void Texture3D_CUSTOM_Internal_Create(ScriptingObjectPtr self, int width, int height, int depth, int format, ManagedBoolArgument mipmap)
{
    CreateTexture<Texture3D>(self, [&](Texture3D& texture) { return texture.Init(width, height, depth, format, IsManagedTrue(mipmap)); });
}

// ---- Texture2D ----

int Texture2D_Get_Custom_PropMipmapCount(ScriptingObjectPtr self)
{
    return ManagedObjectToTexture2DOrThrow(self).GetMipmapCount();
}
int Texture2D_Get_Custom_PropFormat(ScriptingObjectPtr self)
{
    return ManagedObjectToTexture2DOrThrow(self).GetTextureFormat();
}
void Texture2D_CUSTOM_INTERNAL_CALL_SetPixel(ScriptingObjectPtr self, int x, int y, const ColorRGBAf* color)
{
    // The first argument is the image index, which is 0 for a plain 2D texture; the cubemap
    // versions pass the face in the same place. No mip level is taken.
    Readable<Texture2D>(self).SetPixel(0, x, y, *color);
}
ColorRGBAf Texture2D_CUSTOM_GetPixel(ScriptingObjectPtr self, int x, int y)
{
    return Readable<Texture2D>(self).GetPixel(0, x, y);
}
ColorRGBAf Texture2D_CUSTOM_GetPixelBilinear(ScriptingObjectPtr self, float u, float v)
{
    return Readable<Texture2D>(self).GetPixelBilinear(0, u, v);
}
void Texture2D_CUSTOM_SetPixels(ScriptingObjectPtr self, int x, int y, int blockWidth, int blockHeight, ScriptingArrayPtr colors, int mipLevel)
{
    Texture2D& texture = Readable<Texture2D>(self);
    // The array length travels with the pointer, so the engine is told both the block size and how
    // many colours there really are.
    texture.SetPixels(x, y, blockWidth, blockHeight, int(GetScriptingArrayLength(colors)), Elements<ColorRGBAf>(colors), mipLevel, 0);
}

// Whole-level operations take the level unchecked, so it is checked here.
bool ValidMipLevel(const Texture2D& texture, int mipLevel)
{
    // With 9 levels, 0 to 8 are accepted. A bad level is reported as a script error and not
    // thrown, so the caller has to test the result and skip its work.
    if (mipLevel >= 0 && mipLevel < texture.GetMipmapCount())
        return true;
    ScriptError("Invalid mip level", texture.GetInstanceID());
    return false;
}

void Texture2D_CUSTOM_SetPixels32(ScriptingObjectPtr self, ScriptingArrayPtr colors, int mipLevel)
{
    Texture2D& texture = Readable<Texture2D>(self);
    // A bad level leaves the texture untouched; the script sees the logged error but no exception.
    if (ValidMipLevel(texture, mipLevel))
        texture.SetPixels32(mipLevel, Elements<ColorRGBA32>(colors), int(GetScriptingArrayLength(colors)));
}

ManagedBoolResult Texture2D_CUSTOM_LoadImage(ScriptingObjectPtr self, ScriptingArrayPtr data)
{
    Texture2D& texture = ManagedObjectToTexture2DOrThrow(self);
    // The format is read before the load, so it is the texture's format at the time of the call
    // that decides on compression: 10 to 12 ask for it, and all others do not.
    const int format = texture.GetTextureFormat();
    const bool compress = format >= 10 && format <= 12;
    const size_t size = GetScriptingArrayLength(data);
    return ToManagedBool(LoadMemoryBufferIntoTexture(texture, Elements<uint8_t>(data), size, compress ? 1 : 0, false));
}

ScriptingArrayPtr Texture2D_CUSTOM_GetPixels(ScriptingObjectPtr self, int x, int y, int blockWidth, int blockHeight, int mipLevel)
{
    Texture2D& texture = Readable<Texture2D>(self);
    // A block of more pixels than the texture has is out of bounds wherever it lies: refused before
    // an array of that size is made (two billion colours do not fit in memory).
    const long long count = static_cast<long long>(blockWidth) * blockHeight;
    // The limit is the size of the full texture, whatever mipLevel is. Both products are made in
    // 64 bits, as a 65536 x 65536 block would overflow an int.
    const long long pixels = static_cast<long long>(texture.GetDataWidth()) * texture.GetDataHeight();
    // An oversized block is turned into LLONG_MAX so that ScriptArrayCount refuses it by its
    // ordinary limit. On a 64 x 64 texture (4096 pixels) a block of 100 x 50 asks for 5000 and
    // throws, while 64 x 64 passes. Negative sides are refused there too.
    ScriptingArrayPtr array = NewColorArray(ScriptArrayCount(count > pixels ? LLONG_MAX : count, blockWidth, blockHeight));
    texture.GetPixels(x, y, blockWidth, blockHeight, mipLevel, 0, Elements<ColorRGBAf>(array));
    return array;
}

ScriptingArrayPtr Texture2D_CUSTOM_GetPixels32(ScriptingObjectPtr self, int mipLevel)
{
    Texture2D& texture = Readable<Texture2D>(self);
    // Each side is at least 1 after SideAtLevel, so only the product needs checking and the sides
    // are passed as 1. A 256 x 64 texture at level 7 gives 2 x 1, so 2 elements.
    const size_t count = ScriptArrayCount(SideAtLevel(texture.GetDataWidth(), mipLevel) * SideAtLevel(texture.GetDataHeight(), mipLevel), 1, 1);
    ScriptingArrayPtr array = NewColor32Array(count);
    // The array is made before the level is checked, so a bad level still returns an array, one
    // that was never filled from the texture. Level -1, for example, logs the error and returns a
    // single element.
    if (ValidMipLevel(texture, mipLevel))
        texture.GetPixels32(mipLevel, Elements<ColorRGBA32>(array));
    return array;
}

void Texture2D_CUSTOM_Apply(ScriptingObjectPtr self, ManagedBoolArgument updateMipmaps, ManagedBoolArgument makeNoLongerReadable)
{
    Readable<Texture2D>(self).Apply(IsManagedTrue(updateMipmaps), IsManagedTrue(makeNoLongerReadable));
}
ManagedBoolResult Texture2D_CUSTOM_Internal_ResizeWH(ScriptingObjectPtr self, int width, int height)
{
    Texture2D& texture = Readable<Texture2D>(self);
    // Only the size changes: the format and the presence of mip maps are taken from the texture as
    // it is now. Resize below lets the script choose both.
    return ToManagedBool(texture.Resize(width, height, texture.GetTextureFormat(), texture.HasMipMap()));
}
ManagedBoolResult Texture2D_CUSTOM_Resize(ScriptingObjectPtr self, int width, int height, int format, ManagedBoolArgument hasMipMap)
{
    return ToManagedBool(ManagedObjectToTexture2DOrThrow(self).Resize(width, height, format, IsManagedTrue(hasMipMap)));
}
void Texture2D_CUSTOM_INTERNAL_CALL_Compress(ScriptingObjectPtr self, ManagedBoolArgument highQuality)
{
    ManagedObjectToTexture2DOrThrow(self).Compress(IsManagedTrue(highQuality));
}

ScriptingArrayPtr Texture2D_CUSTOM_PackTextures(ScriptingObjectPtr self, ScriptingArrayPtr textures, int padding, int maximumAtlasSize,
                                                ManagedBoolArgument makeNoLongerReadable)
{
    // A negative padding would split the packing tree's cells for ever: refused, as a failed pack.
    if (padding < 0)
    {
        ScriptError("Texture2D.PackTextures: the padding can't be negative");
        return nullptr;
    }
    const size_t count = GetScriptingArrayLength(textures);
    // Each source keeps the index it has in the script's array. Entries without a texture, or with
    // an unreadable one, stay as null instead of being dropped, so that the rectangle at index i
    // belongs to texture i.
    std::vector<Texture2D*> sources(count, nullptr);
    for (size_t i = 0; i < count; ++i)
    {
        Texture2D* source = ManagedObjectToTexture2D(GetScriptingArrayObject(textures, i));
        if (source != nullptr && !source->IsReadable())
        {
            // An unreadable source is reported but does not stop the pack; the loop goes on with
            // the remaining textures.
            ScriptError("Texture atlas needs textures to have Readable flag set!");
            source = nullptr;
        }
        sources[i] = source;
    }
    // The managed array holds one rectangle per source, and the packer writes straight into it. It
    // is made before the outcome is known and is simply not returned when packing fails.
    ScriptingArrayPtr rects = CreateManagedArray(GetScriptingManager().GetCommonClass(kCommonRect), count);
    Texture2D& atlas = ManagedObjectToTexture2DOrThrow(self);
    const bool packed = PackTextures(atlas, maximumAtlasSize, int(count), sources.data(), Elements<Rectf>(rects), padding, true,
                                     IsManagedTrue(makeNoLongerReadable));
    // Scripts get null for a failed pack, the same answer as for a negative padding.
    return packed ? rects : nullptr;
}

void Texture2D_CUSTOM_INTERNAL_CALL_ReadPixels(ScriptingObjectPtr self, const Rectf* source, int destX, int destY, ManagedBoolArgument recalculateMipMaps)
{
    Texture2D& texture = Readable<Texture2D>(self);
    // Tested on each call, so clearing the flag takes effect from the next read on. The readable
    // test comes first, so an unreadable texture reports that error even when screen reading is
    // barred.
    if (!gScreenReadAllowed)
        ThrowSecurityException("Reading from the screen is not allowed when you have used a downloaded texture without proper crossdomain.xml authorization");
    // Rows come back bottom row first on the OpenGL ES devices.
    const bool upsideDown = false;
    // The rectangle is in floats and each field is cut towards zero on its own: an x of 10.9 reads
    // from column 10, and a width of 5.9 reads 5 columns.
    texture.ReadPixels(0, int(source->x), int(source->y), int(source->width), int(source->height), destX, destY, upsideDown,
                       IsManagedTrue(recalculateMipMaps));
}

ScriptingArrayPtr Texture2D_CUSTOM_EncodeToPNG(ScriptingObjectPtr self)
{
    Texture2D& texture = Readable<Texture2D>(self);
    // The encoder fills a native buffer first and the managed array is made from it afterwards, as
    // the encoded size is not known beforehand. A failed encode gives the script null, not an
    // empty array.
    std::vector<UInt8> bytes;
    if (!texture.EncodeToPNG(bytes))
        return nullptr;
    return CreateManagedByteArray(bytes.data(), bytes.size());
}

// ---- Cubemap ----

// The engine's block pixel operations take the image index unchecked.
bool ValidFace(const Cubemap& cubemap, int face)
{
    // Faces run from 0 to 5, matching the six images made in Internal_Create. Like ValidMipLevel
    // it logs and returns false, so callers must skip the engine call themselves.
    if (face >= 0 && face < 6)
        return true;
    ScriptError("Invalid cubemap face", cubemap.GetInstanceID());
    return false;
}

void Cubemap_CUSTOM_INTERNAL_CALL_SetPixel(ScriptingObjectPtr self, int face, int x, int y, const ColorRGBAf* color)
{
    Readable<Cubemap>(self).SetPixel(face, x, y, *color);
}
ColorRGBAf Cubemap_CUSTOM_GetPixel(ScriptingObjectPtr self, int face, int x, int y)
{
    return Readable<Cubemap>(self).GetPixel(face, x, y);
}
ScriptingArrayPtr Cubemap_CUSTOM_GetPixels(ScriptingObjectPtr self, int face, int mipLevel)
{
    Cubemap& cubemap = Readable<Cubemap>(self);
    // The width alone gives the size of a face, since cubemaps are created square. A 128 cubemap
    // at level 2 gives a side of 32 and an array of 1024 colours.
    const long long side = SideAtLevel(cubemap.GetDataWidth(), mipLevel);
    ScriptingArrayPtr array = NewColorArray(ScriptArrayCount(side * side, side, side));
    // A bad face logs an error, and the array is still returned at the size of the level, without
    // pixels from the cubemap.
    if (ValidFace(cubemap, face))
        cubemap.GetPixels(0, 0, int(side), int(side), mipLevel, face, Elements<ColorRGBAf>(array));
    return array;
}
void Cubemap_CUSTOM_SetPixels(ScriptingObjectPtr self, ScriptingArrayPtr colors, int face, int mipLevel)
{
    Cubemap& cubemap = Readable<Cubemap>(self);
    const int side = int(SideAtLevel(cubemap.GetDataWidth(), mipLevel));
    // The block is always a whole face at the given level, starting at 0, 0. With a bad face
    // nothing is written.
    if (ValidFace(cubemap, face))
        cubemap.SetPixels(0, 0, side, side, int(GetScriptingArrayLength(colors)), Elements<ColorRGBAf>(colors), mipLevel, face);
}

// Unlike Texture2D's Apply, compressed formats are not exempted from the mip rebuild.
void Cubemap_CUSTOM_Apply(ScriptingObjectPtr self, ManagedBoolArgument updateMipmaps, ManagedBoolArgument makeNoLongerReadable)
{
    // The readable test is done before the flag is cleared below, so a call that gives up
    // readability still goes on to its own update.
    Cubemap& cubemap = Readable<Cubemap>(self);
    if (IsManagedTrue(makeNoLongerReadable))
        cubemap.SetIsReadable(false);
    if (IsManagedTrue(updateMipmaps))
        cubemap.UpdateImageData();
    else
        cubemap.UpdateImageDataDontTouchMipmap();
}
int Cubemap_Get_Custom_PropFormat(ScriptingObjectPtr self)
{
    return ManagedObjectToCubemapOrThrow(self).GetTextureFormat();
}
void Cubemap_CUSTOM_SmoothEdges(ScriptingObjectPtr self, int width)
{
    ManagedObjectToCubemapOrThrow(self).SmoothEdges(width);
}

// ---- Texture3D ----

int Texture3D_Get_Custom_PropDepth(ScriptingObjectPtr self)
{
    return ManagedObjectToTexture3DOrThrow(self).GetDepth();
}
int Texture3D_Get_Custom_PropFormat(ScriptingObjectPtr self)
{
    return ManagedObjectToTexture3DOrThrow(self).GetFormat();
}
ScriptingArrayPtr Texture3D_CUSTOM_GetPixels(ScriptingObjectPtr self, int mipLevel)
{
    const Texture3D& texture = ManagedObjectToTexture3DOrThrow(self);
    // Depth shrinks with the level just as width and height do, each side on its own and never
    // below 1. A 64 x 32 x 8 texture at level 4 gives 4 x 2 x 1, so 8 colours.
    const long long w = SideAtLevel(texture.GetDataWidth(), mipLevel);
    const long long h = SideAtLevel(texture.GetDataHeight(), mipLevel);
    const long long d = SideAtLevel(texture.GetDepth(), mipLevel);
    ScriptingArrayPtr array = NewColorArray(ScriptArrayCount(w * h * d, w, h, d));
    texture.GetPixels(Elements<ColorRGBAf>(array), mipLevel);
    return array;
}
void Texture3D_CUSTOM_SetPixels(ScriptingObjectPtr self, ScriptingArrayPtr colors, int mipLevel)
{
    ManagedObjectToTexture3DOrThrow(self).SetPixels(int(GetScriptingArrayLength(colors)), Elements<ColorRGBAf>(colors), mipLevel);
}
void Texture3D_CUSTOM_Apply(ScriptingObjectPtr self, ManagedBoolArgument updateMipmaps)
{
    ManagedObjectToTexture3DOrThrow(self).Apply(IsManagedTrue(updateMipmaps));
}

// CLASS is turned into text and joined with NAME, so (Texture, "get_wrapMode", ...) gives
// "IlvarEngine.Texture::get_wrapMode". FUNCTION becomes a template argument and must be known at
// compile time. Template instances have to be wrapped in parentheses in the table, or the
// preprocessor would split them at their commas.
#define ILVAR_CALL(CLASS, NAME, FUNCTION) {"IlvarEngine." #CLASS "::" NAME, InternalCallEntry<&FUNCTION>()}

// Each string has to spell the managed class and method exactly, because the name is all that
// links an entry to the script side; the compiler can't notice a typing error here. A new binding
// needs its function above and a line in this table.
const InternalCall kTextureBindings[] = {
    ILVAR_CALL(Texture, "get_masterTextureLimit", Texture_Get_Custom_PropMasterTextureLimit),
    ILVAR_CALL(Texture, "set_masterTextureLimit", Texture_Set_Custom_PropMasterTextureLimit),
    ILVAR_CALL(Texture, "get_anisotropicFiltering", Texture_Get_Custom_PropAnisotropicFiltering),
    ILVAR_CALL(Texture, "set_anisotropicFiltering", Texture_Set_Custom_PropAnisotropicFiltering),
    ILVAR_CALL(Texture, "SetGlobalAnisotropicFilteringLimits", Texture_CUSTOM_SetGlobalAnisotropicFilteringLimits),
    ILVAR_CALL(Texture, "Internal_GetWidth", Texture_CUSTOM_Internal_GetWidth),
    ILVAR_CALL(Texture, "Internal_GetHeight", Texture_CUSTOM_Internal_GetHeight),
    ILVAR_CALL(Texture, "get_filterMode", (TextureGet<int, &Texture::GetFilterMode>)),
    ILVAR_CALL(Texture, "set_filterMode", (TextureSet<int, &Texture::SetFilterMode>)),
    ILVAR_CALL(Texture, "get_anisoLevel", (TextureGet<int, &Texture::GetAnisoLevel>)),
    ILVAR_CALL(Texture, "set_anisoLevel", (TextureSet<int, &Texture::SetAnisoLevel>)),
    ILVAR_CALL(Texture, "get_wrapMode", (TextureGet<int, &Texture::GetWrapMode>)),
    ILVAR_CALL(Texture, "set_wrapMode", (TextureSet<int, &Texture::SetWrapMode>)),
    ILVAR_CALL(Texture, "get_mipMapBias", (TextureGet<float, &Texture::GetMipMapBias>)),
    ILVAR_CALL(Texture, "set_mipMapBias", (TextureSet<float, &Texture::SetMipMapBias>)),
    ILVAR_CALL(Texture, "Internal_GetTexelSize", Texture_CUSTOM_Internal_GetTexelSize),
    ILVAR_CALL(Texture, "GetNativeTexturePtr", Texture_CUSTOM_GetNativeTexturePtr),
    ILVAR_CALL(Texture, "GetNativeTextureID", Texture_CUSTOM_GetNativeTextureID),

    ILVAR_CALL(Texture2D, "get_mipmapCount", Texture2D_Get_Custom_PropMipmapCount),
    ILVAR_CALL(Texture2D, "Internal_Create", Texture2D_CUSTOM_Internal_Create),
    ILVAR_CALL(Texture2D, "get_format", Texture2D_Get_Custom_PropFormat),
    ILVAR_CALL(Texture2D, "INTERNAL_CALL_SetPixel", Texture2D_CUSTOM_INTERNAL_CALL_SetPixel),
    ILVAR_CALL(Texture2D, "GetPixel", Texture2D_CUSTOM_GetPixel),
    ILVAR_CALL(Texture2D, "GetPixelBilinear", Texture2D_CUSTOM_GetPixelBilinear),
    ILVAR_CALL(Texture2D, "SetPixels", Texture2D_CUSTOM_SetPixels),
    ILVAR_CALL(Texture2D, "SetPixels32", Texture2D_CUSTOM_SetPixels32),
    ILVAR_CALL(Texture2D, "LoadImage", Texture2D_CUSTOM_LoadImage),
    ILVAR_CALL(Texture2D, "GetPixels", Texture2D_CUSTOM_GetPixels),
    ILVAR_CALL(Texture2D, "GetPixels32", Texture2D_CUSTOM_GetPixels32),
    ILVAR_CALL(Texture2D, "Apply", Texture2D_CUSTOM_Apply),
    ILVAR_CALL(Texture2D, "Internal_ResizeWH", Texture2D_CUSTOM_Internal_ResizeWH),
    ILVAR_CALL(Texture2D, "Resize", Texture2D_CUSTOM_Resize),
    ILVAR_CALL(Texture2D, "INTERNAL_CALL_Compress", Texture2D_CUSTOM_INTERNAL_CALL_Compress),
    ILVAR_CALL(Texture2D, "PackTextures", Texture2D_CUSTOM_PackTextures),
    ILVAR_CALL(Texture2D, "INTERNAL_CALL_ReadPixels", Texture2D_CUSTOM_INTERNAL_CALL_ReadPixels),
    ILVAR_CALL(Texture2D, "EncodeToPNG", Texture2D_CUSTOM_EncodeToPNG),

    ILVAR_CALL(Cubemap, "INTERNAL_CALL_SetPixel", Cubemap_CUSTOM_INTERNAL_CALL_SetPixel),
    ILVAR_CALL(Cubemap, "GetPixel", Cubemap_CUSTOM_GetPixel),
    ILVAR_CALL(Cubemap, "GetPixels", Cubemap_CUSTOM_GetPixels),
    ILVAR_CALL(Cubemap, "SetPixels", Cubemap_CUSTOM_SetPixels),
    ILVAR_CALL(Cubemap, "Apply", Cubemap_CUSTOM_Apply),
    ILVAR_CALL(Cubemap, "get_format", Cubemap_Get_Custom_PropFormat),
    ILVAR_CALL(Cubemap, "Internal_Create", Cubemap_CUSTOM_Internal_Create),
    ILVAR_CALL(Cubemap, "SmoothEdges", Cubemap_CUSTOM_SmoothEdges),

    ILVAR_CALL(Texture3D, "get_depth", Texture3D_Get_Custom_PropDepth),
    ILVAR_CALL(Texture3D, "get_format", Texture3D_Get_Custom_PropFormat),
    ILVAR_CALL(Texture3D, "GetPixels", Texture3D_CUSTOM_GetPixels),
    ILVAR_CALL(Texture3D, "SetPixels", Texture3D_CUSTOM_SetPixels),
    ILVAR_CALL(Texture3D, "Apply", Texture3D_CUSTOM_Apply),
    ILVAR_CALL(Texture3D, "Internal_Create", Texture3D_CUSTOM_Internal_Create),
};

#undef ILVAR_CALL
} // namespace TextureBindings
} // namespace

InternalCallTable GetTextureBindings()
{
    // The array has static storage, so it outlives any table made from it.
    return InternalCallTable(TextureBindings::kTextureBindings);
}

// Reports the same flag that ReadPixels tests, so that other code can apply the same rule.
bool IsScreenReadAllowed()
{
    return TextureBindings::gScreenReadAllowed;
}

// Works one way: once cleared, the flag stays cleared for the rest of the process, as only the
// test reset below sets it again. Calling it twice does no harm.
void ClearScreenReadAllowed()
{
    TextureBindings::gScreenReadAllowed = false;
}

// The flag is global to the process, so a test that clears it would otherwise make ReadPixels
// throw in the tests that run after it.
void ResetScreenReadAllowedForTests()
{
    TextureBindings::gScreenReadAllowed = true;
}
