/*
 * Draws a light's shadow map for one camera and softens the screen-space shadows collected from
 * such maps. RenderShadowMap picks cascades, size and format, borrows a target from the temporary
 * texture pool, collects casters through the renderer scene, then draws them once per cube face,
 * cascade tile or spot cone with RenderShadowCasters. It leaves split distances and spheres in the
 * ShadowCullData and world-to-map matrices in the caller's array, and SetShadowCascadeShaderValues
 * later hands both to the shaders. Shader keywords, the terrain caster hook and the blur materials
 * are global state. A returned texture still belongs to the pool, so the caller has to release it
 * there.
 */
#include "Runtime/Camera/Shadows.h"

#include "Runtime/Allocator/GpuAllocationRegistry.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/LightmapSetup.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderQuality.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TempRenderTexturePool.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Shaders/BuiltinShaderParamNames.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/QuorselGlobals.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
// The shadow keywords' indices are those of the built-in keyword table.
enum
{
    // Depth through native must stay consecutive, because SetNoShadowKeywords clears them by
    // counting from the first to the last.
    kKeywordShadowsOff = 5,
    kKeywordShadowsDepth = 6,
    kKeywordShadowsScreen = 7,
    kKeywordShadowsCube = 8,
    kKeywordShadowsSoft = 9,
    kKeywordShadowsSplitSpheres = 10,
    kKeywordShadowsNative = 11,
};

void SetKeyword(int keyword, bool on)
{
    if (on)
        gShaderKeywords.Enable(keyword);
    else
        gShaderKeywords.Disable(keyword);
}
} // namespace

// Exactly one of the screen, cube and depth keywords is on after this call. The choice goes by
// screen first and light type second, so a light of any type with screen set uses the screen
// variant.
void SetShadowKeywords(int lightType, int shadowType, bool screen, bool softAllowed)
{
    // Off and native are cleared up front. The point light branch never touches native, so without
    // this a value left by an earlier light would survive into its shaders.
    SetKeyword(kKeywordShadowsOff, false);
    SetKeyword(kKeywordShadowsNative, false);
    SetKeyword(kKeywordShadowsSoft, shadowType == kShadowSoft && softAllowed);
    // Split spheres belong to the stable fit (shadowProjection 1) of directional lights, the case
    // in which RenderShadowMap fills in cullData.splitSpheres.
    SetKeyword(kKeywordShadowsSplitSpheres,
               shadowType != 0 && lightType == kLightDirectional && GetRenderQuality().shadowProjection == 1);
    const bool hasCollectionPass = gGraphicsCaps.hasShadowCollectorPass;
    if (screen)
    {
        SetKeyword(kKeywordShadowsScreen, true);
        SetKeyword(kKeywordShadowsDepth, false);
        SetKeyword(kKeywordShadowsCube, false);
        // On devices with a collector pass the screen texture already holds the finished result,
        // so native comparison is asked for only where that pass is absent.
        SetKeyword(kKeywordShadowsNative, gGraphicsCaps.hasNativeShadowMap && !hasCollectionPass);
    }
    else if (lightType == kLightPoint)
    {
        SetKeyword(kKeywordShadowsCube, true);
        SetKeyword(kKeywordShadowsDepth, false);
        SetKeyword(kKeywordShadowsScreen, false);
    }
    else
    {
        SetKeyword(kKeywordShadowsDepth, true);
        SetKeyword(kKeywordShadowsScreen, false);
        SetKeyword(kKeywordShadowsCube, false);
        SetKeyword(kKeywordShadowsNative, gGraphicsCaps.hasNativeShadowMap);
    }
}

// Turns the off keyword on and clears all the other shadow keywords, undoing whatever
// SetShadowKeywords chose for an earlier light.
void SetNoShadowKeywords()
{
    SetKeyword(kKeywordShadowsOff, true);
    for (int keyword = kKeywordShadowsDepth; keyword <= kKeywordShadowsNative; ++keyword)
        SetKeyword(keyword, false);
}

// All conditions must hold together, whatever the light type: a device without cube textures gets
// no shadows at all, not merely none from point lights.
bool IsShadowRenderingSupported()
{
    const GraphicsCaps& caps = gGraphicsCaps;
    return caps.hasRenderToTexture && caps.shaderLevel >= 20 && caps.supportsRenderTextureFormat[kRTFormatDepth] &&
           caps.hasCubeTextures && caps.npotRenderTextureLevel > 0;
}

bool DeviceRestrictsSoftShadows()
{
    // The check for a device comes first, so the question can be asked before one exists; the
    // answer is then false. RenderShadowMap also uses this answer to hold directional lights to a
    // single cascade.
    return IsGfxDevice() && GetGfxDevice().GetRenderer() == kGfxRendererOpenGLES20Mobile;
}

namespace
{
// Optional hook, null until set. RenderShadowMap calls it for a light after noting the length of
// the camera's intermediate renderer list, so that renderers added for that light can be dropped
// again.
TerrainShadowCasterCullFunction gTerrainShadowCasterCull = nullptr;

const float kTextureBias[16] = {0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 0.5f, 0, 0.5f, 0.5f, 0.5f, 1.0f};

// Rows of each cube face's world-to-view rotation: right, up and the negated face direction.
const float kCubeFaceRows[6][3][3] = {
    {{0, 0, -1}, {0, -1, 0}, {-1, 0, 0}}, {{0, 0, 1}, {0, -1, 0}, {1, 0, 0}},  {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}},
    {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}},   {{1, 0, 0}, {0, -1, 0}, {0, 0, -1}}, {{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}},
};

// The index starts at -1, so a lookup that leaves it alone yields -1, which SetBuiltinVector
// skips. Callers can therefore keep the result in a static without checking it.
int BuiltinVector(const char* name)
{
    int index = -1;
    IsVectorBuiltinParam(name, &index);
    return index;
}

int BuiltinMatrix(const char* name)
{
    int index = -1;
    IsMatrixBuiltinParam(name, &index);
    return index;
}

void SetBuiltinVector(int index, const Vector4f& value)
{
    if (index >= 0)
        GetGfxDevice().GetBuiltinParamValues().SetVectorParam(index, value);
}

void SetBuiltinMatrix(int index, const Matrix4x4f& value)
{
    if (index >= 0)
        GetGfxDevice().GetBuiltinParamValues().SetMatrixParam(index, value);
}

void SetGlobalVector(const char* name, const Vector4f& value)
{
    // Without a global property sheet the value is dropped silently.
    if (Quorsel::PropertySheet* globals = GetGlobalProperties())
        globals->SetVectorValues(FastPropertyName(name), value.x, value.y, value.z, value.w);
}

// Near goes into y and far into z; x and w stay zero. Each pass has to call this with the planes
// of its own projection.
void SetShadowProjectionParams(float nearPlane, float farPlane)
{
    const FastPropertyName name("_ShadowProjectionParams");
    if (Quorsel::PropertySheet* globals = GetGlobalProperties())
        globals->SetVectorValues(name, 0.0f, nearPlane, farPlane, 0.0f);
}

// The clip planes of the view and projection drawn with, as the camera's world clip planes.
void SetCameraWorldClipPlanes(const Matrix4x4f& worldToClip)
{
    // Looked up once, on the first call, since this runs for each face and cascade.
    static const int indices[kPlaneFrustumNum] = {
        BuiltinVector("ilvar_CameraWorldClipPlanes0"), BuiltinVector("ilvar_CameraWorldClipPlanes1"),
        BuiltinVector("ilvar_CameraWorldClipPlanes2"), BuiltinVector("ilvar_CameraWorldClipPlanes3"),
        BuiltinVector("ilvar_CameraWorldClipPlanes4"), BuiltinVector("ilvar_CameraWorldClipPlanes5"),
    };
    Plane planes[kPlaneFrustumNum];
    ExtractProjectionPlanes(worldToClip, planes);
    for (int i = 0; i < kPlaneFrustumNum; ++i)
        SetBuiltinVector(indices[i], Vector4f(planes[i].normal.x, planes[i].normal.y, planes[i].normal.z, planes[i].distance));
}

// Sets view and projection together and derives the clip planes from their product, so the planes
// come out in world space and always match what is being drawn. Setting one matrix directly on the
// device would leave the planes stale.
void SetMatrices(const Matrix4x4f& projection, const Matrix4x4f& view)
{
    GfxDevice& device = GetGfxDevice();
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(view);
    SetCameraWorldClipPlanes(projection * view);
}

Matrix4x4f MakeMatrix(const float values[16])
{
    Matrix4x4f m;
    std::memcpy(m.GetPtr(), values, sizeof(float) * 16);
    return m;
}

// A view looking along forward from position, with the given right and up axes.
Matrix4x4f LookAlong(const Vector3f& position, const Vector3f& right, const Vector3f& up, const Vector3f& forward)
{
    // The third row is -forward because a view looks down its negative z axis: a point one unit
    // ahead ends at z = -1. Each translation is minus the position's projection on that row, which
    // puts the position itself at the origin. The axes must be unit length and perpendicular for
    // this to be a rigid view.
    Matrix4x4f view = Matrix4x4f::identity;
    const Vector3f rows[3] = {right, up, -forward};
    for (int r = 0; r < 3; ++r)
    {
        view.Get(r, 0) = rows[r].x;
        view.Get(r, 1) = rows[r].y;
        view.Get(r, 2) = rows[r].z;
        view.Get(r, 3) = -Dot(rows[r], position);
    }
    return view;
}

// Smallest power of two not below the value: 1000 gives 1024, 1024 stays, and zero or negative
// input gives 1. The stop at 1 << 30 keeps the shift from overflowing an int.
int NextPowerOfTwo(int value)
{
    int result = 1;
    while (result < value && result < (1 << 30))
        result <<= 1;
    return result;
}

// KB of one mip of the map in this format and dimension, as the pool's textures count it.
int EstimateShadowMapKB(int colorFormat, bool cube, int width, int height)
{
    // With a native depth format the map has no separate colour storage, so only the depth part
    // below is counted.
    const bool nativeDepth = (colorFormat == kRTFormatShadowMap && gGraphicsCaps.hasNativeShadowMap) ||
                             (colorFormat == kRTFormatDepth && gGraphicsCaps.hasNativeDepthTexture);
    // Computed in 64 bits, because width times height times bytes can pass the int range before
    // the division by 1024.
    long long colorBytes = nativeDepth ? 0 : static_cast<long long>(GetRenderTextureColorBytesPerPixel(colorFormat)) * width * height;
    if (cube)
        colorBytes *= 6;
    // Two bytes a pixel for the 16-bit depth buffer RenderShadowMap asks for. A cube counts its
    // colour six times but this buffer once.
    const long long depthBytes = static_cast<long long>(width) * height * 2;
    return static_cast<int>((colorBytes + depthBytes) / 1024);
}

// Clips a convex polygon to the positive side of a plane; answers the count.
int ClipPolygon(const Vector3f* in, int count, const Plane& plane, Vector3f* out, int capacity)
{
    // Walks the edges a to b, keeping each inside point and adding the crossing where an edge
    // changes side. An empty polygon returns 0 without reaching the modulo, and points beyond the
    // capacity are dropped.
    int written = 0;
    for (int i = 0; i < count; ++i)
    {
        const Vector3f& a = in[i];
        const Vector3f& b = in[(i + 1) % count];
        const float da = plane.GetDistanceToPoint(a);
        const float db = plane.GetDistanceToPoint(b);
        if (da >= 0.0f && written < capacity)
            out[written++] = a;
        // The two distances differ in sign here, so the divisor is never zero. With da = 1 and db
        // = -3 the crossing lies at 1 / 4 of the way from a to b.
        if ((da >= 0.0f) != (db >= 0.0f) && written < capacity)
            out[written++] = a + (b - a) * (da / (da - db));
    }
    return written;
}

// The points of the slice (corners 0-3 near, 4-7 far, in ring order) that lie within the receiver
// box as seen along the light: the slice's faces clipped by the box's side planes in light space.
int ClipSliceToReceivers(const Vector3f slice[8], const MinMaxAABB& receivers, const Vector3f& right, const Vector3f& up,
                         Vector3f* outPoints, int capacity)
{
    float minRight = std::numeric_limits<float>::infinity(), maxRight = -minRight;
    float minUp = minRight, maxUp = -minRight;
    for (int i = 0; i < 8; ++i)
    {
        // The bits of i choose minimum or maximum per axis, so 0 to 7 visit all eight corners of
        // the box.
        const Vector3f corner((i & 1) ? receivers.m_Max.x : receivers.m_Min.x, (i & 2) ? receivers.m_Max.y : receivers.m_Min.y,
                              (i & 4) ? receivers.m_Max.z : receivers.m_Min.z);
        minRight = std::min(minRight, Dot(corner, right));
        maxRight = std::max(maxRight, Dot(corner, right));
        minUp = std::min(minUp, Dot(corner, up));
        maxUp = std::max(maxUp, Dot(corner, up));
    }
    // Inward-facing planes: with the box spanning -2..5 along right, the first two give x + 2 and
    // 5 - x, both non-negative only inside. There is no plane along the light, since depth is
    // fitted separately.
    const Plane sides[4] = {Plane(right, -minRight), Plane(-right, maxRight), Plane(up, -minUp), Plane(-up, maxUp)};
    static const int kFaces[6][4] = {{0, 1, 2, 3}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
    int count = 0;
    for (const auto& face : kFaces)
    {
        // A quad cut by four planes gains at most one corner per cut, so 8 points at most and 12
        // is room enough. Six faces of 8 give the 48 points the caller provides for.
        Vector3f a[12], b[12];
        int n = 4;
        for (int k = 0; k < 4; ++k)
            a[k] = slice[face[k]];
        for (const Plane& side : sides)
        {
            n = ClipPolygon(a, n, side, b, 12);
            std::copy(b, b + n, a);
        }
        for (int k = 0; k < n && count < capacity; ++k)
            outPoints[count++] = a[k];
    }
    return count;
}

// A tight sphere around a frustum slice: its centre on the line through the centres of the two
// rings of corners.
void SliceBoundingSphere(const Vector3f slice[8], Vector3f& center, float& radius)
{
    // Relies on corners 0-3 being the near ring and 4-7 the far one. The ring centres are plain
    // averages, which suits the symmetric rings of a view frustum.
    Vector3f nearCenter = (slice[0] + slice[1] + slice[2] + slice[3]) * 0.25f;
    Vector3f farCenter = (slice[4] + slice[5] + slice[6] + slice[7]) * 0.25f;
    float a2 = 0.0f, b2 = 0.0f;
    for (int i = 0; i < 4; ++i)
    {
        a2 = std::max(a2, SqrMagnitude(slice[i] - nearCenter));
        b2 = std::max(b2, SqrMagnitude(slice[i + 4] - farCenter));
    }
    const Vector3f axis = farCenter - nearCenter;
    const float length2 = SqrMagnitude(axis);
    float t = 0.5f;
    if (length2 > 1e-12f)
        t = std::clamp((b2 - a2 + length2) / (2.0f * length2), 0.0f, 1.0f);
    center = nearCenter + axis * t;
    // The radius is measured from the final centre, so the sphere still encloses all corners when
    // t was clamped or the slice is flat.
    float r2 = 0.0f;
    for (int i = 0; i < 8; ++i)
        r2 = std::max(r2, SqrMagnitude(slice[i] - center));
    radius = std::sqrt(r2);
}

// Result of fitting one cascade. All cascades are fitted first and drawn in a later loop, because
// the caster masks between the two need every sphere and split. While drawn is false the tile is
// skipped and keeps its cleared contents.
struct CascadeSetup
{
    Matrix4x4f projection;
    Matrix4x4f view;
    float nearPlane = 0.1f;
    float farPlane = 10.0f;
    bool drawn = false;
};

// White colour and depth 1 both stand for the farthest value, so a texel no caster covers shadows
// nothing. It acts on the active target, so that has to be set first.
void ClearShadowTarget()
{
    GetGfxDevice().Clear(kGfxClearAll, ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f), 1.0f, 0);
}
} // namespace

void SetTerrainShadowCasterCullFunction(TerrainShadowCasterCullFunction function)
{
    gTerrainShadowCasterCull = function;
}

// Cascades double in width: the four-way fractions are steps of 1, 2, 4 and 8 fifteenths. Near 1
// and shadow distance 31 give 1, 3, 7, 15 and 31. A count other than 2 or 4 is treated as one
// cascade, covering the whole range.
void CalculateShadowSplitDistances(float nearPlane, float shadowDistance, int cascadeCount, float outDistances[5], float outFractions[5])
{
    static const float kTwo[] = {0.0f, 1.0f / 3.0f, 1.0f};
    static const float kFour[] = {0.0f, 1.0f / 15.0f, 3.0f / 15.0f, 7.0f / 15.0f, 1.0f};
    const int count = cascadeCount == 4 ? 4 : (cascadeCount == 2 ? 2 : 1);
    for (int i = 0; i <= count; ++i)
    {
        const float fraction = count == 4 ? kFour[i] : (count == 2 ? kTwo[i] : float(i));
        outFractions[i] = fraction;
        outDistances[i] = nearPlane + (shadowDistance - nearPlane) * fraction;
    }
    // Unused entries continue past the last real split, each 1.1 times the one before, so that
    // they hold defined, growing values. With one cascade the fractions run 0, 1, 1.1, 1.21,
    // 1.331.
    for (int i = count + 1; i < 5; ++i)
    {
        outFractions[i] = outFractions[i - 1] * 1.1f;
        outDistances[i] = outDistances[i - 1] * 1.1f;
    }
}

void CalculateShadowMapSize(int lightType, float pixelWidth, float pixelHeight, const Rectf& lightRect, float videoMemoryMB,
                            int resolutionShift, int cascadeCount, int& outWidth, int& outHeight)
{
    // The memory size doubles the upper limit for each light type; the wanted size itself does not
    // depend on it.
    const bool large = videoMemoryMB >= 480.0f;
    float value = 128.0f;
    int upper = 1 << 30;
    int lower = 1;
    switch (lightType)
    {
        case kLightSpot:
            // A spot light gets twice its larger on-screen extent: a rectangle of 0.25 x 0.5 on a
            // 1920 x 1080 view wants 2 x 540 = 1080 texels, which rounds up to 2048 before shift
            // and limits.
            value = 2.0f * std::max(lightRect.width * pixelWidth, lightRect.height * pixelHeight);
            upper = std::min(large ? 2048 : 1024, gGraphicsCaps.maxRenderTextureSize);
            lower = 16;
            break;
        case kLightDirectional:
            // The screen rectangle plays no part for directional lights. A 1920 pixel wide view
            // gives 7296, rounded up to 8192; with large memory and shift 0 the limit brings it to
            // 4096.
            value = 3.8f * std::floor(std::max(pixelWidth, pixelHeight));
            upper = std::min(large ? 4096 : 2048, gGraphicsCaps.maxRenderTextureSize);
            lower = 32;
            break;
        case kLightPoint:
            value = std::max(lightRect.width * pixelWidth, lightRect.height * pixelHeight);
            upper = std::min(large ? 1024 : 512, gGraphicsCaps.maxCubeMapSize);
            lower = 16;
            break;
        default: break;
    }
    // A rectangle of a light behind the camera is not finite: such a light takes the smallest map.
    const int truncated = std::isfinite(value) && value > 0.0f ? static_cast<int>(std::min(value, 1.0e9f)) : 0;
    // The shift comes before the upper limit, so a lower resolution need not shrink the map: 8192
    // shifted by 1 is 4096, the same as the limited full size. A negative shift counts as 0.
    int size = NextPowerOfTwo(truncated) >> std::clamp(resolutionShift, 0, 30);
    if (size < lower)
        size = lower;
    else
        size = std::min(size, upper);
    outWidth = size;
    // Two cascades lie side by side, so half the height keeps their tiles square: 4096 x 2048
    // holds two tiles of 2048 x 2048.
    outHeight = cascadeCount == 2 ? size / 2 : size;
}

// Halves both sides until the map takes less than 30 percent of the video memory still free. With
// 256 MB of which 56 are used the budget is 61440 KB: a 4096 square with 4 colour bytes needs
// 98304, so it drops to 2048 and 24576. Width and height are changed even when the answer is
// false.
bool FitShadowMapToMemoryBudget(int colorFormat, bool cube, float videoMemoryMB, size_t usedBytes, int& width, int& height)
{
    const int budgetKB = static_cast<int>(0.3 * (double(videoMemoryMB) * 1024.0 - double(usedBytes) / 1024.0));
    while (EstimateShadowMapKB(colorFormat, cube, width, height) >= budgetKB)
    {
        // Tested before halving, so the loop ends after one more step once a side is below 10.
        // With no budget left a 16 texel map goes to 8 and then 4, where the loop stops and the
        // size is refused.
        const bool small = width < 10 || height < 10;
        width /= 2;
        height /= 2;
        if (small || width == 0 || height == 0)
            break;
    }
    return width >= 5 && height >= 5;
}

// Draws the casters whose mask has bit index set, with the view, projection, target and viewport
// the caller has already put on the device. Index is a cascade number, or 0 for spot lights and
// cube faces. World and view matrices are put back afterwards.
void RenderShadowCasters(int index, const std::vector<ShadowCasterData>& casters, const std::vector<ShadowCasterPartData>& parts)
{
    const UInt32 bit = 1u << index;
    // Indices of the casters of this map, on the stack while small.
    const size_t kStackCount = 2000 / sizeof(int) - 1;
    // Up to 499 casters (with 4-byte ints) need no heap allocation; larger lists switch to the
    // vector, which must outlive the pointer into it.
    int stackIndices[kStackCount];
    std::vector<int> heapIndices;
    int* indices = stackIndices;
    if (casters.size() > kStackCount)
    {
        heapIndices.resize(casters.size());
        indices = heapIndices.data();
    }
    int count = 0;
    for (size_t i = 0; i < casters.size(); ++i)
        if ((casters[i].mask & bit) != 0)
            indices[count++] = static_cast<int>(i);

    GfxDevice& device = GetGfxDevice();
    Matrix4x4f savedView, savedWorld;
    // The saved view is the light's own, set just before by SetMatrices; drawing may replace it,
    // and it has to be back in place when this returns.
    std::memcpy(savedView.GetPtr(), device.GetViewMatrix(), sizeof(float) * 16);
    std::memcpy(savedWorld.GetPtr(), device.GetWorldMatrix(), sizeof(float) * 16);
    device.SetInverseScale(1.0f);
    device.GetFrameStats().GetDrawStats().subsystemCounters[GfxDeviceStats::kShadowCasterCounter] += count;

    for (int k = 0; k < count; ++k)
    {
        const ShadowCasterData& caster = casters[size_t(indices[k])];
        BaseRenderer& renderer = *caster.node->renderer;
        // The transform has to be refreshed before its matrix and type are read, or a renderer
        // moved this frame would cast from its old place.
        renderer.RefreshTransformInfoIfDirty();
        SetWorldMatrixAndType(renderer.GetWorldMatrix(), renderer.GetTransformType());
        for (int p = caster.firstPart; p < caster.endPart; ++p)
        {
            const ShadowCasterPartData& part = parts[size_t(p)];
            renderer.ApplyCustomProperties(*part.material, part.shader, part.subShaderIndex);
            // Null means the pass could not be set up, and the part is then left out of the map.
            const ChannelAssigns* channels = part.material->SetShadowCasterPass(part.shader, part.subShaderIndex);
            if (channels != nullptr)
                renderer.Render(part.subsetIndex, *channels);
        }
    }
    device.SetViewMatrix(savedView);
    device.SetWorldMatrix(savedWorld);
}

void SetShadowCascadeShaderValues(const ShadowCullData& cullData, const Matrix4x4f shadowMatrices[4])
{
    // Covers cascades 1 to 3 only; the matrix of cascade 0 is not set here and remains up to the
    // caller.
    static const int matrices[3] = {BuiltinMatrix("_World2Shadow1"), BuiltinMatrix("_World2Shadow2"), BuiltinMatrix("_World2Shadow3")};
    for (int i = 0; i < 3; ++i)
        SetBuiltinMatrix(matrices[i], shadowMatrices[i + 1]);
    const float* d = cullData.splitDistances;
    // Near and far are the same five distances shifted by one entry, so cascade i spans d[i] to
    // d[i + 1].
    SetBuiltinVector(BuiltinVector("_LightSplitsNear"), Vector4f(d[0], d[1], d[2], d[3]));
    SetBuiltinVector(BuiltinVector("_LightSplitsFar"), Vector4f(d[1], d[2], d[3], d[4]));
    static const int spheres[4] = {BuiltinVector("ilvar_ShadowSplitSpheres0"), BuiltinVector("ilvar_ShadowSplitSpheres1"),
                                   BuiltinVector("ilvar_ShadowSplitSpheres2"), BuiltinVector("ilvar_ShadowSplitSpheres3")};
    const Vector4f* s = cullData.splitSpheres;
    for (int i = 0; i < 4; ++i)
        SetBuiltinVector(spheres[i], s[i]);
    // The squared radii again, packed into one vector so that four squared distances can be
    // compared at once. Unused entries are -infinity, which no squared distance falls below, so
    // those spheres contain no point.
    SetBuiltinVector(BuiltinVector("ilvar_ShadowSplitSqRadii"), Vector4f(s[0].w, s[1].w, s[2].w, s[3].w));
}

// Answers null when there is nothing to draw or no map can be had; later exits first give back
// what was taken. The split data in cullData may already have been rewritten by then. Matrices
// cover the directional cascades or, in entry 0, a spot light; for a point light entry 0 is left
// untouched. The projection and the active target stay as the last pass set them.
RenderTexture* RenderShadowMap(ShadowCullData& cullData, const MinMaxAABB& receiverBounds, bool excludeLightmapped, Light& light,
                               Matrix4x4f outShadowMatrices[4])
{
    // Bounds still at their inverted infinite start mean that no receiver was added, so no shadow
    // could be seen.
    if (receiverBounds.m_Min == Vector3f::infinityVec || receiverBounds.m_Max == -Vector3f::infinityVec)
        return nullptr;
    Camera& camera = *const_cast<Camera*>(cullData.camera);
    const QualitySetting& quality = GetRenderQuality();
    const int lightType = light.GetType();
    // Each step below resolution 3 halves the map: 3 gives shift 0, 0 gives shift 3, an eighth of
    // the width.
    cullData.resolutionShift = 3 - light.GetShadowResolution();

    // Cascades.
    const float cameraNear = camera.GetNear();
    const float cameraFar = camera.GetFar();
    int cascadeCount = 1;
    if (lightType == kLightDirectional && !camera.GetOrthographic())
    {
        cascadeCount = DeviceRestrictsSoftShadows() ? 1 : std::clamp(quality.shadowCascades, 1, 4);
        // Splits and tile layouts exist for 1, 2 and 4 cascades, so a setting of 3 falls back to
        // 2.
        if (cascadeCount == 3)
            cascadeCount = 2;
        CalculateShadowSplitDistances(cameraNear, cullData.shadowDistance, cascadeCount, cullData.splitDistances, cullData.splitFractions);
    }
    else
        CalculateShadowSplitDistances(cameraNear, cullData.shadowDistance, 1, cullData.splitDistances, cullData.splitFractions);
    cullData.shadowCascadeCount = cascadeCount;
    // Reset for each map, because cullData is reused from light to light and spheres of an earlier
    // one would otherwise still claim pixels.
    for (Vector4f& sphere : cullData.splitSpheres)
        sphere = Vector4f(0.0f, 0.0f, 0.0f, -std::numeric_limits<float>::infinity());
    // A zero matrix sends every position to the same point, so unused cascades carry nothing over
    // from another light.
    for (int i = cascadeCount; i < 4; ++i)
        outShadowMatrices[i].SetZero();

    // Size, format and memory.
    int width = 0, height = 0;
    CalculateShadowMapSize(lightType, cullData.pixelWidth, cullData.pixelHeight, light.GetScreenRect(), gGraphicsCaps.videoMemoryMB,
                           cullData.resolutionShift, cascadeCount, width, height);
    const bool cube = lightType == kLightPoint;
    int colorFormat = gGraphicsCaps.hasNativeShadowMap ? kRTFormatShadowMap : kRTFormatDepth;
    if (cube)
    {
        if (!gGraphicsCaps.hasCubeTextures || !gGraphicsCaps.hasRenderToTexture)
            return nullptr;
        colorFormat = kRTFormatARGB32;
    }
    if (!FitShadowMapToMemoryBudget(colorFormat, cube, gGraphicsCaps.videoMemoryMB, GetTrackedGpuMemorySize(), width, height))
        return nullptr;

    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    if (pool == nullptr)
        return nullptr;
    RenderTexture* map = pool->GetTempBuffer(width, height, kDepthFormat16, colorFormat, cube ? TempRenderTexturePool::kCubemap : 0, 0);
    if (map == nullptr)
        return nullptr;
    // Bilinear filtering of a native shadow map blends comparison results. In the other formats it
    // would average stored depths of unrelated surfaces, so those are read with nearest sampling.
    const bool bilinear = colorFormat == kRTFormatShadowMap && (gGraphicsCaps.hasShadowCollectorPass || light.GetShadows() == kShadowSoft);
    map->GetSettings().m_FilterMode = bilinear ? kTexFilterBilinear : kTexFilterNearest;
    if (!map->IsCreated() && !map->Create())
    {
        // The buffer came from the pool, so from here on each way out without a map has to release
        // it.
        pool->ReleaseTempBuffer(map);
        return nullptr;
    }
    map->ApplySettings();

    // Casters.
    std::vector<IntermediateRenderer*>& intermediates = camera.GetIntermediateRenderers();
    // Marks where the camera's own intermediate renderers end. Clearing from this index on both
    // later exits keeps this light's additions from showing up in the camera's view or the next
    // light's map.
    const size_t firstAdded = intermediates.size();
    if (gTerrainShadowCasterCull != nullptr)
        gTerrainShadowCasterCull(light);

    std::vector<ShadowCasterData> casters;
    std::vector<ShadowCasterPartData> parts;
    casters.reserve(64);
    parts.reserve(64);
    ShadowCasterCullContext context;
    context.cullData = &cullData;
    context.casters = &casters;
    context.parts = &parts;
    context.excludeLightmapped = excludeLightmapped;
    // A layer hidden from either the camera or the light casts nothing.
    context.cullingMask = camera.GetCullingMask() & light.GetCullingMask();
    context.replacementShader = camera.GetReplacementShader();
    context.replacementTagID = context.replacementShader != nullptr ? camera.GetReplacementTagID() : -1;
    const Matrix4x4f& worldToLight = light.GetWorldToLocalMatrix();
    Matrix4x4f flipZ;
    // Light space looks along +z and a projection expects -z. The flip turns a point 5 units ahead
    // of the light, (0, 0, 5), into (0, 0, -5).
    flipZ.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
    const float range = light.GetRange();
    // When the shadow range ends at or before the near plane, or no layer is left, the list stays
    // empty and the exit for no casters below does the cleaning up.
    if (cameraNear < cullData.shadowDistance && context.cullingMask != 0)
    {
        CullingSetup setup;
        camera.CalculateCullingSetup(setup, false);
        // The camera's planes are replaced, since an object outside the view can still throw its
        // shadow into it. Occlusion is turned off below for the same reason: a caster hidden from
        // the camera may have a visible shadow.
        setup.planeCount = CalculateLightShadowCasterPlanes(cullData, light, setup.planes);
        setup.cullingMask = context.cullingMask;
        setup.layerCullMode = kLayerCullNone;
        setup.useOcclusion = 0;
        CullNodeCallback callback = &CullDirectionalLightShadowCaster;
        if (lightType == kLightSpot)
        {
            Matrix4x4f projection;
            // The near plane sits almost at the light, so casters very close to it are still
            // collected, although the map itself is drawn from 0.04 x range on.
            projection.SetPerspectiveCotan(light.GetCotanHalfSpotAngle(), 0.0001f, range);
            context.lightViewProjection = projection * flipZ * worldToLight;
            ExtractProjectionPlanes(context.lightViewProjection, context.lightPlanes);
            callback = &CullSpotLightShadowCaster;
        }
        else if (lightType == kLightPoint)
        {
            context.lightPosition = light.GetWorldPosition();
            context.lightRange = range;
            callback = &CullPointLightShadowCaster;
        }
        CullRendererScene(setup, callback, &context, &intermediates);
    }
    if (casters.empty())
    {
        ClearIntermediateRenderers(intermediates, firstAdded);
        pool->ReleaseTempBuffer(map);
        return nullptr;
    }
    // Casters may have been added without growing the bounds; the receivers' box then stands in,
    // so that the fitting below never works with infinite values.
    const MinMaxAABB casterBounds = context.casterBounds.IsEmpty() ? receiverBounds : context.casterBounds;
    static const int biasIndex = BuiltinVector("ilvar_LightShadowBias");
    const float shadowBias = light.GetShadowSettings().m_Bias;
    GfxDevice& device = GetGfxDevice();

    if (lightType == kLightPoint)
    {
        const Vector3f position = light.GetWorldPosition();
        SetBuiltinVector(BuiltinVector("_LightPositionRange"), Vector4f(position.x, position.y, position.z, 1.0f / range));
        SetBuiltinVector(biasIndex, Vector4f(shadowBias, 0.0f, 0.0f, 0.0f));
        // Short ranges pull the near plane in with them: range 0.5 gives 0.005, anything from 1 up
        // gives 0.01. The far plane lies 1 percent beyond the range, so a caster right at its edge
        // is not clipped.
        const float nearPlane = std::min(0.01f, 0.01f * range);
        const float farPlane = 1.01f * range;
        Matrix4x4f projection;
        // Six square views of 90 degrees meet edge to edge and together cover all directions
        // around the light.
        projection.SetPerspective(90.0f, 1.0f, nearPlane, farPlane);
        Matrix4x4f translation;
        translation.SetTranslate(-position);
        for (int face = 0; face < 6; ++face)
        {
            // The flags work out to twice the face index: face 3 gives 6, face 5 gives 2 | 8 = 10.
            RenderTexture::SetActive(map, 0, ((face & 3) << 1) | ((face & 4) != 0 ? 8 : 0));
            ClearShadowTarget();
            Matrix4x4f rotation = Matrix4x4f::identity;
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c)
                    rotation.Get(r, c) = kCubeFaceRows[face][r][c];
            const Matrix4x4f view = rotation * translation;
            SetMatrices(projection, view);
            SetShadowProjectionParams(nearPlane, farPlane);
            Plane planes[kPlaneFrustumNum];
            ExtractProjectionPlanes(projection * view, planes);
            // Only the four side planes are tested. Bit 0 is reused for each face, so the masks
            // hold just until the next turn of the loop and must be drawn with at once. A caster
            // straddling an edge of the cube is drawn into several faces.
            for (ShadowCasterData& caster : casters)
                caster.mask = TestPlanesAABB(planes, 4, *caster.worldAABB) ? 1u : 0u;
            RenderShadowCasters(0, casters, parts);
        }
    }
    else if (lightType == kLightDirectional)
    {
        RenderTexture::SetActive(map);
        ClearShadowTarget();
        // One cascade fills the map, two lie side by side and four form a 2 x 2 grid filled row by
        // row.
        const int columns = cascadeCount == 1 ? 1 : 2;
        const int rows = cascadeCount == 4 ? 2 : 1;
        const int tileWidth = width / columns;
        const int tileHeight = height / rows;
        // The rows of the world-to-light matrix point along the light's axes in world space;
        // normalizing removes the scale of its transform.
        const Vector3f right = Normalize(Vector3f(worldToLight.Get(0, 0), worldToLight.Get(0, 1), worldToLight.Get(0, 2)));
        const Vector3f up = Normalize(Vector3f(worldToLight.Get(1, 0), worldToLight.Get(1, 1), worldToLight.Get(1, 2)));
        const Vector3f forward = light.GetWorldForward();
        const bool closeFit = quality.shadowProjection == 0;

        // Share of the camera's depth range that the shadows cover.
        const Matrix4x4f plainProjection = camera.CalculateProjectionMatrix(cameraNear, cameraFar);
        Matrix4x4f inverseProjection;
        Matrix4x4f::InvertGeneral(plainProjection, inverseProjection);
        float r = 1.0f;
        if (!closeFit)
        {
            Vector3f corner;
            inverseProjection.PerspectiveMultiplyPoint3(Vector3f(1.0f, 1.0f, 1.0f), corner);
            const float k = cameraFar > 0.0f ? Magnitude(corner) / cameraFar : 1.0f;
            const float c = GetShadowSphereForwardFactor(camera);
            const float k2 = k * k;
            // Finds the depth s, in shadow distances, at which the view's corner rays leave a
            // sphere centred c ahead of the camera with radius 1 - c, by solving k²s² - 2cs + c² =
            // (1 - c)². A square 90 degree view has k² = 3 and c = 0.2, which gives about 0.52, so
            // the slices end well before the shadow distance.
            r = (c + std::sqrt(std::max(0.0f, k2 * (1.0f - c) * (1.0f - c) - k2 * c * c + c * c))) / k2;
        }
        const float depthRange = cameraFar - cameraNear;
        // Where the shadows end, as a share of near to far: near 1, far 101, shadow distance 51
        // and r = 1 give 0.5. An empty depth range gives 0, which leaves all cascades undrawn.
        const float f = depthRange > 0.0f ? (cullData.shadowDistance * r - cameraNear) / depthRange : 0.0f;

        // The camera volume's corners: near ring 0-3 then far ring 4-7.
        Vector3f corners[8];
        static const float kRing[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        // The two fits work in different spaces: close fit takes the corners in world space,
        // stable fit in view space, where the slices and their spheres do not change as the camera
        // moves or turns.
        const Matrix4x4f& cornerMatrix = closeFit ? cullData.clipToWorld : inverseProjection;
        for (int i = 0; i < 8; ++i)
        {
            const Vector3f ndc(kRing[i % 4][0], kRing[i % 4][1], i < 4 ? -1.0f : 1.0f);
            if (!cornerMatrix.PerspectiveMultiplyPoint3(ndc, corners[i]))
                corners[i] = cornerMatrix.MultiplyPoint3(ndc);
        }
        // Receivers are included as well as casters, so that a receiver's depth falls inside the
        // map's range when it is looked up.
        MinMaxAABB depthBounds = casterBounds;
        depthBounds.Encapsulate(receiverBounds);
        const Matrix4x4f cameraToWorld = camera.GetCameraToWorldMatrix();

        CascadeSetup setups[4];
        for (int i = 0; i < cascadeCount; ++i)
        {
            CascadeSetup& cascade = setups[i];
            // Defaults for a cascade that ends up undrawn; its matrix is defined but not fitted to
            // anything.
            outShadowMatrices[i] = Matrix4x4f::identity;
            cascade.projection.SetOrtho(-1.0f, 1.0f, -1.0f, 1.0f, 0.1f, 10.0f);
            cascade.view = Matrix4x4f::identity;
            if (f <= 1e-5f)
                continue;
            Vector3f slice[8];
            // The edges of the volume are straight, so a share of the depth range is the same
            // share along each of them, and interpolating the far ring against the near one cuts
            // the slice exactly.
            const float t0 = cullData.splitFractions[i] * f;
            const float t1 = cullData.splitFractions[i + 1] * f;
            for (int k = 0; k < 4; ++k)
            {
                slice[k] = corners[k] + (corners[k + 4] - corners[k]) * t0;
                slice[k + 4] = corners[k] + (corners[k + 4] - corners[k]) * t1;
            }
            // Replaces the distances computed earlier, which did not know about f, so that they
            // agree with the slices actually drawn.
            cullData.splitDistances[i] = cameraNear + t0 * depthRange;
            cullData.splitDistances[i + 1] = cameraNear + t1 * depthRange;

            Vector3f center;
            float extentRight = 0.0f, extentUp = 0.0f;
            if (closeFit)
            {
                Vector3f clipped[48];
                const int count = ClipSliceToReceivers(slice, receiverBounds, right, up, clipped, 48);
                // No part of this slice lies over the receivers as seen along the light, so there
                // is nothing to fit and the tile stays cleared.
                if (count == 0)
                    continue;
                // Only the sideways position of this origin matters in the end: the depth step
                // below moves the centre to the middle of the depth range wherever it starts.
                const Vector3f origin = casterBounds.GetCenter() - forward * (1.2f * Magnitude(casterBounds.GetExtent()));
                float minR = std::numeric_limits<float>::infinity(), maxR = -minR, minU = minR, maxU = -minR;
                for (int k = 0; k < count; ++k)
                {
                    const Vector3f p = clipped[k] - origin;
                    minR = std::min(minR, Dot(p, right));
                    maxR = std::max(maxR, Dot(p, right));
                    minU = std::min(minU, Dot(p, up));
                    maxU = std::max(maxU, Dot(p, up));
                }
                center = origin + right * (0.5f * (minR + maxR)) + up * (0.5f * (minU + maxU));
                extentRight = 0.5f * (maxR - minR);
                extentUp = 0.5f * (maxU - minU);
            }
            else
            {
                float radius = 0.0f;
                SliceBoundingSphere(slice, center, radius);
                // Has to come before the centre is turned into world space, as it reads the
                // view-space depth, which is negative ahead of the camera. The next cascade writes
                // its own start into the same entry, so this reach of the sphere lasts only for
                // the final cascade.
                cullData.splitDistances[i + 1] = std::min(cullData.shadowDistance, std::fabs(center.z) + radius);
                center = cameraToWorld.MultiplyPoint3(center);
                cullData.splitSpheres[i] = Vector4f(center.x, center.y, center.z, radius * radius);
                extentRight = extentUp = radius;
            }
            // Depth over the casters and receivers, around the centre's plane along the light.
            float minDepth = std::numeric_limits<float>::infinity(), maxDepth = -minDepth;
            for (int k = 0; k < 8; ++k)
            {
                const Vector3f corner((k & 1) ? depthBounds.m_Max.x : depthBounds.m_Min.x, (k & 2) ? depthBounds.m_Max.y : depthBounds.m_Min.y,
                                      (k & 4) ? depthBounds.m_Max.z : depthBounds.m_Min.z);
                // Measured from the current centre, so half the sum of minimum and maximum is the
                // step that puts the centre midway: depths of -4 and 10 move it by 3 and give a
                // half depth of 7.
                const float depth = Dot(corner - center, forward);
                minDepth = std::min(minDepth, depth);
                maxDepth = std::max(maxDepth, depth);
            }
            center += forward * (0.5f * (minDepth + maxDepth));
            const float halfDepth = std::max(0.5f * (maxDepth - minDepth), 1e-3f);
            // Lower limits for flat or single-point fits; a zero extent would make the projection
            // singular and the texel size 0, for which fmod has no valid result.
            extentRight = std::max(extentRight, 1e-4f);
            extentUp = std::max(extentUp, 1e-4f);

            // Whole texels only, so that the map does not shimmer as the camera moves.
            const float texelRight = 2.0f * extentRight / float(tileWidth);
            const float texelUp = 2.0f * extentUp / float(tileHeight);
            center -= right * std::fmod(Dot(center, right), texelRight);
            center -= up * std::fmod(Dot(center, up), texelUp);

            // Leaves a margin of a tenth of the half depth before and behind. For a half depth of
            // 10 the view stands 11 back, the contents span 1 to 21, and the planes are at 1 and
            // 22.
            const Vector3f viewPosition = center - forward * (1.1f * halfDepth);
            cascade.view = LookAlong(viewPosition, right, up, forward);
            cascade.nearPlane = 0.1f * halfDepth;
            cascade.farPlane = 2.2f * halfDepth;
            cascade.projection.SetOrtho(-extentRight, extentRight, -extentUp, extentUp, cascade.nearPlane, cascade.farPlane);
            cascade.drawn = true;
            // Shrinks 0..1 to this cascade's tile and moves it there: cascade 3 of 4 gets scale
            // 0.5 and offset (0.5, 0.5). It has to be the leftmost factor, since it works on
            // coordinates the bias matrix has already brought to 0..1.
            Matrix4x4f tile = Matrix4x4f::identity;
            tile.Get(0, 0) = 1.0f / float(columns);
            tile.Get(1, 1) = 1.0f / float(rows);
            tile.Get(0, 3) = float(i % columns) / float(columns);
            tile.Get(1, 3) = float(i / columns) / float(rows);
            outShadowMatrices[i] = tile * MakeMatrix(kTextureBias) * cascade.projection * cascade.view;
        }

        // Which cascades each caster reaches.
        if (!closeFit || cascadeCount > 1)
        {
            const UInt32 all = (1u << cascadeCount) - 1u;
            Plane slicePlanes[4][kMaxCullingPlanes];
            int slicePlaneCounts[4] = {};
            if (cascadeCount > 1)
            {
                const Vector3f cameraPosition = camera.GetPosition();
                for (int i = 0; i < cascadeCount; ++i)
                {
                    Plane planes[kPlaneFrustumNum];
                    std::copy(cullData.cameraCullPlanes, cullData.cameraCullPlanes + kPlaneFrustumNum, planes);
                    planes[kPlaneFrustumNear] = Plane(cullData.viewDirection, -Dot(cullData.viewDirection, cameraPosition) - cullData.splitDistances[i]);
                    planes[kPlaneFrustumFar] = Plane(-cullData.viewDirection, cullData.viewPlaneOffset + cullData.splitDistances[i + 1]);
                    // Flags 0xF leave out planes 0 to 3, the sides, so that only the slice's near
                    // and far planes take part.
                    slicePlaneCounts[i] = CalculateShadowCasterPlanes(planes, kLightDirectional, forward, 0xF, slicePlanes[i]);
                }
            }
            for (ShadowCasterData& caster : casters)
            {
                caster.mask = all;
                const AABB& box = *caster.worldAABB;
                for (int i = 0; i < cascadeCount; ++i)
                {
                    if (!closeFit && setups[i].drawn)
                    {
                        const Vector3f offset = box.GetCenter() - Vector3f(cullData.splitSpheres[i].x, cullData.splitSpheres[i].y, cullData.splitSpheres[i].z);
                        // Distance is compared only across the light's direction, because a caster
                        // can shadow the sphere from anywhere along it. An offset of (3, 4) is 5
                        // away; with a sphere of radius 2 and a half diagonal of 2, 25 > 16 and
                        // the caster is left out.
                        const float alongRight = Dot(offset, right);
                        const float alongUp = Dot(offset, up);
                        const float reach = std::sqrt(std::max(0.0f, cullData.splitSpheres[i].w)) + Magnitude(box.GetExtent());
                        if (alongRight * alongRight + alongUp * alongUp > reach * reach)
                            caster.mask &= ~(1u << i);
                    }
                    if (cascadeCount > 1 && !TestPlanesAABB(slicePlanes[i], slicePlaneCounts[i], box))
                        caster.mask &= ~(1u << i);
                }
            }
        }

        for (int i = 0; i < cascadeCount; ++i)
        {
            const CascadeSetup& cascade = setups[i];
            if (!cascade.drawn)
                continue;
            SetMatrices(cascade.projection, cascade.view);
            // An orthographic projection has -2 / (far - near) here, so the negated factor turns a
            // bias in world units into clip depth. Planes at 1 and 22 with a bias of 0.05 give
            // about 0.0048. The 1 in y marks directional lights; the other types pass 0.
            SetBuiltinVector(biasIndex, Vector4f(-cascade.projection.Get(2, 2) * shadowBias, 1.0f, 0.0f, 0.0f));
            SetShadowProjectionParams(cascade.nearPlane, cascade.farPlane);
            // Leaves a border one texel wide that keeps the cleared, farthest depth. The clear
            // above ran before this call and so covered the whole map.
            if (cascadeCount == 1)
                device.SetViewport(1, 1, width - 2, height - 2);
            else
                device.SetViewport((i % columns) * tileWidth, (i / columns) * tileHeight, tileWidth, tileHeight);
            RenderShadowCasters(i, casters, parts);
        }
    }
    else
    {
        RenderTexture::SetActive(map);
        ClearShadowTarget();
        const Matrix4x4f view = flipZ * worldToLight;
        Matrix4x4f projection;
        // The near plane follows the range, which keeps the depth ratio at 25 for all spot lights:
        // range 10 gives 0.4 to 10.
        const float nearPlane = 0.04f * range;
        projection.SetPerspectiveCotan(light.GetCotanHalfSpotAngle(), nearPlane, range);
        SetMatrices(projection, view);
        SetBuiltinVector(biasIndex, Vector4f(shadowBias, 0.0f, 0.0f, 0.0f));
        outShadowMatrices[0] = MakeMatrix(kTextureBias) * projection * view;
        SetShadowProjectionParams(nearPlane, range);
        RenderShadowCasters(0, casters, parts);
    }

    ClearIntermediateRenderers(intermediates, firstAdded);
    return map;
}

namespace
{
// The blur materials (plain, rotated), made from the shaders of those names once they are looked up.
Material* gScreenBlurMaterials[2] = {};
// Separate from the pointers, so that a lookup that found no shader is not repeated on each blur.
bool gScreenBlurLookedUp = false;

// Destroys the previous pair first, so it can be called repeatedly without leaking materials. A
// null shader leaves its slot null.
void MakeScreenBlurMaterials(Shader* plain, Shader* rotated)
{
    for (Material*& material : gScreenBlurMaterials)
    {
        if (material != nullptr)
            DestroySingleObject(material);
        material = nullptr;
    }
    if (plain != nullptr)
        gScreenBlurMaterials[0] = Material::CreateMaterial(*plain, 13);
    if (rotated != nullptr)
        gScreenBlurMaterials[1] = Material::CreateMaterial(*rotated, 13);
}

bool IsUsableBlur(Material* material)
{
    return material != nullptr && material->GetShader() != nullptr && material->GetShader()->IsSupported();
}
} // namespace

// Passing two null shaders clears the flag as well, which makes the next blur look the built-in
// shaders up by name again.
void SetScreenShadowBlurShaders(Shader* plain, Shader* rotated)
{
    MakeScreenBlurMaterials(plain, rotated);
    gScreenBlurLookedUp = plain != nullptr || rotated != nullptr;
}

// May be null, before the first blur or when the shader was not found.
Material* GetScreenShadowBlurMaterial(bool rotated)
{
    return gScreenBlurMaterials[rotated ? 1 : 0];
}

// On success the input goes back to the pool and a new buffer is returned; if blurring is
// impossible the input itself comes back. The caller must therefore go on with the returned
// texture only and release that one. farDistance must not be zero, as it is a divisor.
RenderTexture* BlurScreenShadowMap(RenderTexture* screenShadow, float farDistance, float softness, float softnessFade)
{
    if (screenShadow == nullptr)
        return nullptr;
    if (!gScreenBlurLookedUp)
    {
        // Set before the search, so a failed search also counts as done.
        gScreenBlurLookedUp = true;
        ScriptMapper* mapper = GetScriptMapperPtr();
        MakeScreenBlurMaterials(mapper != nullptr ? mapper->FindShader("Hidden/Shadow-ScreenBlur") : nullptr,
                                mapper != nullptr ? mapper->FindShader("Hidden/Shadow-ScreenBlurRotated") : nullptr);
    }
    Material* material = nullptr;
    // The rotated variant is preferred and runs with its radius reduced to 80 percent; the plain
    // one serves when it is missing or unsupported.
    if (IsUsableBlur(gScreenBlurMaterials[1]))
    {
        material = gScreenBlurMaterials[1];
        softness *= 0.8f;
    }
    else if (IsUsableBlur(gScreenBlurMaterials[0]))
        material = gScreenBlurMaterials[0];
    // Nothing to blur with: the collected shadows are used as they are.
    if (material == nullptr)
        return screenShadow;

    // For a far distance of 100 and a fade of 1 this gives 0.002 and 0.04.
    SetGlobalVector("ilvar_ShadowBlurParams", Vector4f(0.2f / farDistance, 4.0f / farDistance * softnessFade, 0.0f, 0.0f));
    screenShadow->GetSettings().m_FilterMode = kTexFilterNearest;
    screenShadow->ApplySettings();
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    const int width = screenShadow->GetDataWidth();
    const int height = screenShadow->GetDataHeight();
    RenderTexture* target = pool != nullptr ? pool->GetTempBuffer(width, height, kDepthFormatNone, kRTFormatARGB32, 0, 0) : nullptr;
    // No buffer to draw into: the unblurred shadows are returned and stay in the caller's hands.
    if (target == nullptr)
        return screenShadow;
    RenderTexture::SetActive(target);

    float screenFactor = 1.0f;
    if (RenderManager* manager = GetRenderManagerPtr())
    {
        const Rectf& window = manager->GetWindowRect();
        // Widens the blur on windows larger than 640 x 480, by area and at most twofold: 800 x 600
        // gives about 1.56, 1280 x 960 would give 4 and is held at 2. Smaller windows keep factor
        // 1.
        const float product = (window.width / 640.0f) * (window.height / 480.0f);
        if (product >= 1.0f)
            screenFactor = std::min(2.0f, product);
    }
    static const float kTaps[8][2] = {{-0.957152f, -0.387798f}, {-0.799006f, 0.953368f}, {0.940856f, 0.726248f}, {0.599230f, -0.881100f},
                                      {-0.288248f, -0.855525f}, {0.038728f, 0.890072f},  {0.954100f, -0.130284f}, {-0.455428f, 0.317178f}};
    static const char* const kTapNames[8] = {"_BlurOffsets0", "_BlurOffsets1", "_BlurOffsets2", "_BlurOffsets3",
                                             "_BlurOffsets4", "_BlurOffsets5", "_BlurOffsets6", "_BlurOffsets7"};
    // Dividing by the size turns an offset in texels into texture coordinates: softness 4 at width
    // 1024 and factor 1 gives about 0.0039. The lower limit of 1 guards against division by zero.
    const float scaleX = softness * screenFactor / float(std::max(width, 1));
    const float scaleY = softness * screenFactor / float(std::max(height, 1));
    for (int i = 0; i < 8; ++i)
        material->SetColor(FastPropertyName(kTapNames[i]), ColorRGBAf(kTaps[i][0] * scaleX, kTaps[i][1] * scaleY, 0.0f, 0.0f));
    material->SetTexture(FastPropertyName("_MainTex"), screenShadow);

    GfxDevice& device = GetGfxDevice();
    // The device's matrices are copied before being replaced, so that the caller's drawing can go
    // on unchanged after the blur.
    Matrix4x4f savedWorld, savedView, savedProjection;
    std::memcpy(savedWorld.GetPtr(), device.GetWorldMatrix(), sizeof(float) * 16);
    std::memcpy(savedView.GetPtr(), device.GetViewMatrix(), sizeof(float) * 16);
    std::memcpy(savedProjection.GetPtr(), device.GetProjectionMatrix(), sizeof(float) * 16);
    Matrix4x4f ortho;
    // Maps 0..1 to the whole target, so the quad's corners serve as both positions and texture
    // coordinates. Its depth of 0.1 lies between the planes at -1 and 100.
    ortho.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 100.0f);
    device.SetProjectionMatrix(ortho);
    device.SetViewMatrix(Matrix4x4f::identity);
    device.SetWorldMatrix(Matrix4x4f::identity);
    if (material->SetPass(0) != nullptr)
    {
        device.ImmediateBegin(kPrimitiveQuads);
        static const float kCorners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (const auto& corner : kCorners)
        {
            device.ImmediateTexCoordAll(corner[0], corner[1], 0.0f);
            device.ImmediateVertex(corner[0], corner[1], 0.1f);
        }
        device.ImmediateEnd();
    }
    // Released only after the quad is drawn, because the quad samples it; once back in the pool it
    // may be handed out again.
    pool->ReleaseTempBuffer(screenShadow);
    device.SetWorldMatrix(savedWorld);
    device.SetViewMatrix(savedView);
    device.SetProjectionMatrix(savedProjection);
    return target;
}
