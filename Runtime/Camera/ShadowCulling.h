#pragma once
// What one camera's real-time shadows and light culling share: the per-camera ShadowCullData
// (matrices and planes limited to the shadow distance, the stable-fit cull sphere), the test whether
// a box is close enough to receive shadows, the spot-light pyramid and a light's screen rectangle.
// Main thread only.

#include "Runtime/Camera/CullingParameters.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Geometry/Plane.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector4.h"

#include <vector>

class Camera;
class Light;
class Material;
class Shader;

struct ShadowCullData
{
    const Camera* camera = nullptr;
    Matrix4x4f clipToWorld = Matrix4x4f::identity;
    Matrix4x4f worldToClip = Matrix4x4f::identity;
    Vector3f viewPosition;
    // The camera's forward axis; zero when degenerate.
    Vector3f viewDirection;
    float pixelWidth = 0.0f;
    float pixelHeight = 0.0f;
    float layerCullDistances[kNumLayers] = {};
    UInt8 layerCullSpherical = 0;
    // Distance term of the plane through the view position facing along the view direction.
    float viewPlaneOffset = 0.0f;
    // Left, right, bottom, top, near, far; the far plane at the camera's far distance ...
    Plane cameraCullPlanes[6];
    // ... and here at the shadow distance.
    Plane shadowCullPlanes[6];
    Vector3f shadowCullCenter;
    float shadowCullRadius = 1e15f;
    float shadowCullSquareRadius = 1e30f;
    UInt8 useSphereCulling = 0;
    float shadowDistance = 0.0f;
    float projectionNear = 0.0f;
    float projectionFar = 0.0f;
    float farPlaneScale = 0.0f; // shadow distance / far
    SInt32 reserved = 0;

    // What RenderShadowMap leaves for the receivers of the last map it drew.
    int shadowCascadeCount = 1;
    // Distance of each split from the camera (entry 0: the near plane), and as fractions of the
    // shadow range.
    float splitDistances[5] = {};
    float splitFractions[5] = {};
    // Stable-fit cascade spheres: centre and squared radius; (0, 0, 0, -infinity) when unused.
    Vector4f splitSpheres[4];
    int resolutionShift = 0;
};

// One renderer taking part in a shadow map, and its material parts.
struct ShadowCasterData
{
    const RendererSceneNode* node = nullptr;
    const AABB* worldAABB = nullptr;
    int firstPart = 0;
    int endPart = 0;
    // Bit i: drawn into cascade i (directional) or into the current cube face (bit 0).
    UInt32 mask = 0;
};

struct ShadowCasterPartData
{
    int subsetIndex = 0;
    int subShaderIndex = 0;
    Shader* shader = nullptr;
    Material* material = nullptr;
};

// What the caster callbacks collect into and test against.
struct ShadowCasterCullContext
{
    const ShadowCullData* cullData = nullptr;
    std::vector<ShadowCasterData>* casters = nullptr;
    std::vector<ShadowCasterPartData>* parts = nullptr;
    MinMaxAABB casterBounds;
    bool excludeLightmapped = false;
    // The camera's culling mask AND the light's.
    UInt32 cullingMask = 0;
    // Spot lights: the light's view-projection and its planes.
    Matrix4x4f lightViewProjection = Matrix4x4f::identity;
    Plane lightPlanes[6];
    // Point lights.
    Vector3f lightPosition;
    float lightRange = 0.0f;
    // The camera's replacement shader (null for none) and its tag (-1 for none).
    Shader* replacementShader = nullptr;
    int replacementTagID = -1;
};

void SetupShadowCullData(const Camera& camera, const Vector3f& viewPosition, ShadowCullData& cullData);
// min(camera far, the quality level's shadow distance).
float GetShadowDistance(const Camera& camera);
// 0.4 x clamp(1 - fieldOfView / 180, 0, 1).
float GetShadowSphereForwardFactor(const Camera& camera);
// False (outputs untouched) with close-fit shadow projection.
bool CalculateShadowCullSphere(const Camera& camera, Vector3f& center, float& radius);
bool IsWithinShadowRange(const ShadowCullData& cullData, const AABB& box);
// shadowData = (1 - strength, far / D, fade scale, fade bias) with the fade running from 0 at
// R - 0.2 D to 1 at R; fadeCenterAndType = (centre, 1 with the cull sphere else 0). Answers whether
// the sphere is used.
bool CalculateShadowFadeParameters(const Camera& camera, float shadowStrength, Vector4f& shadowData, Vector4f& fadeCenterAndType);

// Planes of a view volume (left, right, bottom, top, near, far) that enclose every caster able to
// shadow it from the light: the planes facing the light and the silhouette edges between facing
// and non-facing ones. lightVector is the light's forward axis for directional lights, else its
// position; bit i of skipFlags leaves plane i out. Answers the count (at most kMaxCullingPlanes).
int CalculateShadowCasterPlanes(const Plane frustumPlanes[6], int lightType, const Vector3f& lightVector, UInt32 skipFlags,
                                Plane outPlanes[kMaxCullingPlanes]);
// The caster planes of the cull data's shadow volume for the light.
int CalculateLightShadowCasterPlanes(const ShadowCullData& cullData, const Light& light, Plane outPlanes[kMaxCullingPlanes]);

// Renderer scene callbacks (userData: a ShadowCasterCullContext); 1 when the node was taken.
int CullSpotLightShadowCaster(void* context, const RendererSceneNode& node, const AABB& box);
int CullDirectionalLightShadowCaster(void* context, const RendererSceneNode& node, const AABB& box);
int CullPointLightShadowCaster(void* context, const RendererSceneNode& node, const AABB& box);
// Casts, lightmap exclusion, culling mask and layer distance.
bool PassesShadowCasterTests(const ShadowCasterCullContext& context, const RendererSceneNode& node, const AABB& box);
// The renderer's materials with a shadow-caster pass become parts; with at least one the renderer
// becomes a caster (mask 1), its box growing the caster bounds when asked. True when added.
bool AddShadowCaster(const RendererSceneNode& node, const AABB& box, ShadowCasterCullContext& context, bool growBounds);

// The apex (the light position) and the four far corners of a spot light's cone, world space.
void CalculateSpotLightPyramid(const Light& light, Vector3f outPoints[5]);
// The part of the viewport (0..1 units: x, y, width, height) the light's volume covers; directional
// lights cover all of it. A volume wholly behind the near plane gives an empty rectangle (minimum
// +infinity, width and height -infinity).
Rectf CalculateLightScreenRect(const Light& light, const Matrix4x4f& worldToClip);
