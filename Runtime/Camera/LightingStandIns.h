#pragma once
// What the render loops use of lights, the light manager, shadows and the render settings, in their
// names, until those land: no light is ever found, so a block holds only the ambient term and shadows
// are never rendered.

#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Serialize/SerializeTypes.h"

#include <vector>

class Camera;
class Light;
struct VisibleItem;

// The per-object lights of the forward loop; the light references follow the header in the buffer.
struct ForwardLightsBlock
{
    float sh[27];
    const Light* mainLight;
    int addLightCount;
    int vertexLightCount;
    float lastAddLightBlend;
    float lastVertexLightBlend;

    const Light* const* GetLights() const { return reinterpret_cast<const Light* const*>(this + 1); }
};

struct ShadowCullData
{
    Matrix4x4f viewToWorld = Matrix4x4f::identity;
    Vector3f viewPos;
    Vector3f viewDir;
    float shadowDistance = 0.0f;
    bool useSphereCulling = false;
};

void SetupShadowCullData(Camera& camera, const Vector3f& position, ShadowCullData& data);
bool IsWithinShadowRange(const ShadowCullData& data, const AABB& bounds);
bool IsShadowRenderingSupported();
void SetNoShadowKeywords();

class LightManager
{
public:
    void BeginCulling(const ShadowCullData& data);
    void EndCulling();
    void BuildForwardLightsBlock(const VisibleItem& node, bool lightmapped, bool dualLightmaps, bool vertexOnly, int pixelLightQuota,
                                 bool noPixelLights, const ColorRGBAf& ambient, std::vector<UInt8>& out, std::vector<UInt8>& scratch);
};
LightManager& GetLightManager();

void SetSHConstants(const float sh[27]);
void SetupForwardBaseLights(const ForwardLightsBlock& block);
void SetupForwardAddLight(const Light* light, float fade);
void SetupVertexLights(int count, const Light* const* lights);

// The scene's ambient colour (gamma) and its device set-up.
ColorRGBAf GetRenderSettingsAmbient();
void SetupRenderSettingsAmbient();
