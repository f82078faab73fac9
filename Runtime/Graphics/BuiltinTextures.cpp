/*
 * Makes small lookup and fallback textures in code by running a fill callback over each texel,
 * then shows them to shaders through the device's built-in parameter values.
 * InitializeBuiltinTextures drives it all: a creation helper makes the object through NewBuiltin,
 * which records it in gMade, then fills and uploads it, and AssignBuiltin binds it by name. The
 * named handles and the table of default IDs serve lookups; destruction works from gMade.
 * CleanupBuiltinTextures unbinds before it destroys, then clears gInitialized so that another
 * initialisation can run.
 */
#include "Runtime/Graphics/BuiltinTextures.h"

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/Texture3D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Shaders/BuiltinShaderParamNames.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace
{
// Not saved, not shown, not unloaded with scenes.
const int kBuiltinHideFlags = 13;

TextureID gDefaultTextureIDs[kTexDimAny + 1];
bool gInitialized = false;
// Every texture made here, for the clean-up.
std::vector<PPtr<Texture>> gMade;
PPtr<Texture2D> gWhite;
PPtr<Texture2D> gBlack;
PPtr<Texture2D> gAttenuation;
PPtr<Texture2D> gHalo;

// A generator private to the random rotation texture, seeded the same on every start so that the
// texture is the same on every run.
struct XorShift128
{
    UInt32 x = 0, y = 1, z = 0x6c078966, w = 0x714acb3f;
    UInt32 Next()
    {
        const UInt32 t = x ^ (x << 11);
        x = y;
        y = z;
        z = w;
        w = w ^ (w >> 19) ^ t ^ (t >> 8);
        return w;
    }
    // 0 <= value < 1 from the low 23 bits.
    float NextFloat() { return static_cast<float>(Next() & 0x7fffff) * (1.0f / 8388608.0f); }
};
XorShift128 gRotationRandom;

UInt8 ToByte(float value)
{
    // Clamping first keeps the cast in range, and adding 0.5 rounds to the nearest: 0.5 gives
    // 127.5 + 0.5 = 128.
    return static_cast<UInt8>(std::clamp(value, 0.0f, 1.0f) * 255.0f + 0.5f);
}

void Fill(UInt8* texel, UInt8 r, UInt8 g, UInt8 b, UInt8 a)
{
    texel[0] = r;
    texel[1] = g;
    texel[2] = b;
    texel[3] = a;
}

template<class Made>
Made* NewBuiltin()
{
    Made* texture = static_cast<Made*>(Object::CreateByClassID(Made::GetClassIDStatic()));
    texture->Reset();
    texture->SetHideFlags(kBuiltinHideFlags);
    // Registered before any pixels exist, so a texture whose initialisation later fails is still
    // destroyed by the clean-up.
    gMade.push_back(PPtr<Texture>(texture));
    return texture;
}

// fill (texel address, x, y, width, height) runs once per texel, row by row from the first row.
template<class FillFunction>
Texture2D* CreateDefaultTexture2D(int width, int height, int format, FillFunction fill, bool mipMaps = false)
{
    Texture2D* texture = NewBuiltin<Texture2D>();
    // On failure the caller still gets the object, unfilled, so the calls that follow need no null
    // check.
    if (!texture->InitTexture(width, height, format, mipMaps ? Texture2D::kMipmapMask : 0, 1))
        return texture;
    texture->SetAnisoLevel(0);
    const int bytes = GetBytesFromTextureFormat(format);
    UInt8* data = texture->GetRawImageData();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            fill(data + (size_t(y) * width + x) * bytes, x, y, width, height);
    if (mipMaps)
        texture->UpdateImageData();
    else
        texture->UpdateImageDataDontTouchMipmap();
    return texture;
}

// The direction of texel (i, j) of a cube face of side n: its U and V axes span -1..1 over the face,
// its W axis is the face's own.
Vector3f CubeFaceDirection(int face, int i, int j, int n)
{
    struct Axes
    {
        int u, v, w;
        float su, sv, sw;
    };
    // Each entry gives the component index of U, V and W and then their signs: face 0 runs U along
    // -z and V along -y with x fixed at +1.
    static const Axes kFaces[6] = {{2, 1, 0, -1, -1, 1}, {2, 1, 0, 1, -1, -1}, {0, 2, 1, 1, 1, 1},
                                   {0, 2, 1, 1, -1, -1}, {0, 1, 2, 1, -1, 1}, {0, 1, 2, -1, -1, -1}};
    const Axes& axes = kFaces[face];
    float direction[3];
    // Texels are taken at their first edge: with n = 4, i from 0 to 3 gives -1, -0.5, 0 and 0.5
    // before the sign. The vector is not normalised.
    direction[axes.u] = axes.su * (2.0f * i / n - 1.0f);
    direction[axes.v] = axes.sv * (2.0f * j / n - 1.0f);
    direction[axes.w] = axes.sw;
    return Vector3f(direction[0], direction[1], direction[2]);
}

// fill (texel address, direction) runs once per texel of each face.
template<class FillFunction>
Cubemap* CreateDefaultCubemap(int size, int format, FillFunction fill)
{
    Cubemap* cube = NewBuiltin<Cubemap>();
    if (!cube->InitTexture(size, size, format, 0, 6))
        return cube;
    cube->SetWrapMode(kTexWrapClamp);
    const int bytes = GetBytesFromTextureFormat(format);
    for (int face = 0; face < 6; ++face)
    {
        UInt8* image = cube->GetRawImageData() + size_t(face) * cube->GetCompleteImageSize();
        for (int j = 0; j < size; ++j)
            for (int i = 0; i < size; ++i)
                fill(image + (size_t(j) * size + i) * bytes, CubeFaceDirection(face, i, j, size));
    }
    cube->UpdateImageDataDontTouchMipmap();
    return cube;
}

// fill (texel address, x, y, z) for every texel of level 0, slice by slice.
template<class FillFunction>
Texture3D* CreateDefaultTexture3D(int width, int height, int depth, int format, FillFunction fill)
{
    Texture3D* volume = NewBuiltin<Texture3D>();
    if (!volume->Init(width, height, depth, format, false))
        return volume;
    const int bytes = GetBytesFromTextureFormat(format);
    UInt8* data = volume->GetImageData();
    for (int z = 0; z < depth; ++z)
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                fill(data + ((size_t(z) * height + y) * width + x) * bytes, x, y, z);
    volume->UploadTexture(true);
    return volume;
}

// Shows the texture under a built-in texture property and writes its "_TexelSize" vector.
void AssignBuiltin(const char* name, Texture* texture)
{
    int texEnv = -1;
    // Without a device, or for a name that is not a built-in texture property, the texture is
    // simply not bound.
    if (!IsGfxDevice() || !IsTexEnvBuiltinParam(name, &texEnv))
        return;
    int texelSize = -1;
    if (!IsVectorBuiltinParam((std::string(name) + "_TexelSize").c_str(), &texelSize))
        texelSize = -1;
    GetGfxDevice().GetBuiltinParamValues().GetWritableTexEnvParam(texEnv).SetFromTexture(texture, nullptr, texelSize);
}

// A dither pattern per slice: slice i (0-7) sets the texels whose threshold is below i, slice 15 - i
// the others, so the 16 slices fade in and out.
UInt8 DitherMaskTexel(int x, int y, int slice)
{
    // The eight 9s lie above every limit and form a checkerboard, so those texels are set only in
    // slices 8 to 15. The other eight hold 0 to 7 once each, so the count climbs slice by slice:
    // slice 3 sets 3 texels, slice 7 sets 7, slice 8 sets 9 and slice 15 all 16.
    static const int kThreshold[16] = {0, 9, 3, 9, 9, 4, 9, 7, 2, 9, 1, 9, 9, 6, 9, 5};
    const bool below = kThreshold[y * 4 + x] < (slice < 8 ? slice : 15 - slice);
    return (below == (slice < 8)) ? 255 : 0;
}
} // namespace

float LightAttenuationCurve(float x)
{
    if (x > 1.0f)
        return 0.0f;
    // x must not be negative, as the divisor reaches 0 at -0.04. Halfway through the fade, at
    // 0.82, the result is 1 / 21.5 * 0.5, about 0.023.
    float value = 1.0f / (1.0f + 25.0f * x);
    // The fade starts at the float just above 0.64.
    if (x >= 0.64000005f)
        value *= 1.0f - (x - 0.64f) / 0.36f;
    return value;
}

void InitializeBuiltinTextures()
{
    if (gInitialized)
        return;
    // Set before the work, so a texture that fails to initialise is not tried again until the
    // clean-up has run.
    gInitialized = true;
    // Restarting the generator gives the same rotations after a clean-up and a second
    // initialisation.
    gRotationRandom = XorShift128();

    // A normal pointing straight out: mapped from 0..255 to -1..1, 127 is about -0.004 and 255 is
    // 1. Alpha repeats the 127 of red.
    AssignBuiltin("bump", CreateDefaultTexture2D(4, 4, kTexFormatRGBA32, [](UInt8* t, int, int, int, int) { Fill(t, 127, 127, 255, 127); }));
    gWhite = CreateDefaultTexture2D(4, 4, kTexFormatRGBA32, [](UInt8* t, int, int, int, int) { Fill(t, 255, 255, 255, 255); });
    AssignBuiltin("white", gWhite);
    gBlack = CreateDefaultTexture2D(4, 4, kTexFormatRGBA32, [](UInt8* t, int, int, int, int) { Fill(t, 0, 0, 0, 0); });
    for (const char* name : {"black", "lightmap", "ilvar_Lightmap", "ilvar_LightmapInd", "ilvar_LightmapThird"})
        AssignBuiltin(name, gBlack);
    AssignBuiltin("ilvar_RandomRotation16", CreateDefaultTexture2D(16, 16, kTexFormatRGBA32, [](UInt8* t, int, int, int, int) {
                      const float angle = gRotationRandom.NextFloat() * 6.28318530718f;
                      const float c = std::cos(angle);
                      const float s = std::sin(angle);
                      // The four channels hold the rotation matrix (c, -s, s, c) moved from -1..1
                      // to 0..1: angle 0 gives 255, 128, 128, 255.
                      Fill(t, ToByte(c * 0.5f + 0.5f), ToByte(-s * 0.5f + 0.5f), ToByte(s * 0.5f + 0.5f), ToByte(c * 0.5f + 0.5f));
                  }));
    AssignBuiltin("red", CreateDefaultTexture2D(4, 4, kTexFormatRGBA32, [](UInt8* t, int, int, int, int) { Fill(t, 255, 0, 0, 0); }, true));
    Texture2D* gray = CreateDefaultTexture2D(4, 4, kTexFormatRGBA32, [](UInt8* t, int, int, int, int) { Fill(t, 127, 127, 127, 127); });
    AssignBuiltin("gray", gray);
    AssignBuiltin("grey", gray);
    Texture2D* ramp = CreateDefaultTexture2D(256, 2, kTexFormatRGBA32, [](UInt8* t, int x, int, int, int) {
        const UInt8 v = static_cast<UInt8>(x);
        Fill(t, v, v, v, v);
    });
    ramp->SetWrapMode(kTexWrapClamp);
    ramp->ApplySettings();
    AssignBuiltin("grayscaleRamp", ramp);
    AssignBuiltin("greyscaleRamp", ramp);

    // 1 at the centre falling with the squared distance to 0 at the edge (r in half-sizes).
    gHalo = CreateDefaultTexture2D(64, 64, kTexFormatAlpha8, [](UInt8* t, int x, int y, int width, int height) {
        // Column 32 is the centre, where dx is 0. On row 32, column 48 has dx 0.5 and stores 191,
        // column 0 stores 0 and column 63 stores 16.
        const float dx = (x - width * 0.5f) / (width * 0.5f);
        const float dy = (y - height * 0.5f) / (height * 0.5f);
        *t = static_cast<UInt8>(255.0f * (1.0f - std::min(dx * dx + dy * dy, 1.0f)) + 0.5f);
    });
    gHalo->SetWrapMode(kTexWrapClamp);
    // Sixteen bits give the dim tail finer steps: texel 512 holds 1 / 13.5, stored as 4854 of
    // 65535 here and as 19 of 255 in the fallback.
    if (gGraphicsCaps.supportsTextureFormat[kTexFormatAlpha16])
        gAttenuation = CreateDefaultTexture2D(1024, 1, kTexFormatAlpha16, [](UInt8* t, int x, int, int, int) {
            const UInt16 value = static_cast<UInt16>(LightAttenuationCurve(x / 1024.0f) * 65535.0f + 0.5f);
            std::copy_n(reinterpret_cast<const UInt8*>(&value), sizeof(value), t);
        });
    else
        gAttenuation = CreateDefaultTexture2D(1024, 1, kTexFormatAlpha8, [](UInt8* t, int x, int, int, int) {
            *t = static_cast<UInt8>(LightAttenuationCurve(x / 1024.0f) * 255.0f + 0.5f);
        });
    // A lookup past the light's range then stays at the dim last texel instead of wrapping to the
    // full brightness of texel 0.
    gAttenuation->SetWrapMode(kTexWrapClamp);

    // The parameter pack lets one lambda serve the 2D, volume and cube helpers, which pass
    // different arguments after the texel address.
    const auto middleGray = [](UInt8* t, auto...) { Fill(t, 128, 128, 128, 128); };
    gDefaultTextureIDs[kTexDim2D] = CreateDefaultTexture2D(16, 16, kTexFormatRGBA32, middleGray)->GetTextureID();
    if (gGraphicsCaps.has3DTextures)
        gDefaultTextureIDs[kTexDim3D] = CreateDefaultTexture3D(1, 1, 1, kTexFormatRGBA32, middleGray)->GetTextureID();
    if (gGraphicsCaps.hasCubeTextures)
        gDefaultTextureIDs[kTexDimCUBE] = CreateDefaultCubemap(1, kTexFormatRGBA32, middleGray)->GetTextureID();
    if (gGraphicsCaps.has3DTextures)
    {
        Texture3D* dither = CreateDefaultTexture3D(4, 4, 16, kTexFormatAlpha8, [](UInt8* t, int x, int y, int z) { *t = DitherMaskTexel(x, y, z); });
        // Point sampling returns the stored 0 or 255; filtering would blend neighbouring texels
        // and slices into greys.
        dither->SetFilterMode(kTexFilterNearest);
        dither->SetAnisoLevel(0);
        AssignBuiltin("_DitherMaskLOD", dither);
    }
    // Copied as an ID, so a later SetDefaultTextureID for 2D leaves this entry as it is.
    gDefaultTextureIDs[kTexDimAny] = gDefaultTextureIDs[kTexDim2D];
}

void CleanupBuiltinTextures()
{
    if (IsGfxDevice())
    {
        // Unbound first, so that no built-in property still refers to a texture destroyed below.
        // The loop covers every texture property, not only those assigned here.
        BuiltinShaderParamValues& values = GetGfxDevice().GetBuiltinParamValues();
        for (int index = 0; index < kShaderTexEnvCount; ++index)
            values.GetWritableTexEnvParam(index).SetFromTexture(nullptr, nullptr, -1);
    }
    for (const PPtr<Texture>& made : gMade)
    {
        if (Texture* texture = made)
            DestroySingleObject(texture);
    }
    gMade.clear();
    gWhite = PPtr<Texture2D>();
    gBlack = PPtr<Texture2D>();
    gAttenuation = PPtr<Texture2D>();
    gHalo = PPtr<Texture2D>();
    std::fill(std::begin(gDefaultTextureIDs), std::end(gDefaultTextureIDs), TextureID());
    gInitialized = false;
}

Texture2D* GetWhiteTexture()
{
    return gWhite;
}

Texture2D* GetAttenuationTexture()
{
    return gAttenuation;
}

Texture2D* GetHaloTexture()
{
    return gHalo;
}

Texture2D* GetBlackTexture()
{
    return gBlack;
}

TextureID GetBlackTextureID()
{
    Texture2D* black = gBlack;
    return black != nullptr ? black->GetTextureID() : TextureID();
}

TextureID GetDefaultTextureID(int dimension)
{
    if (dimension < 0 || dimension > kTexDimAny)
        return TextureID();
    return gDefaultTextureIDs[dimension];
}

void SetDefaultTextureID(int dimension, TextureID id)
{
    // A code outside the table is ignored. The table does not own the texture behind the ID.
    if (dimension >= 0 && dimension <= kTexDimAny)
        gDefaultTextureIDs[dimension] = id;
}
