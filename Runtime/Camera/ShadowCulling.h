#pragma once
// What one camera's real-time shadows and light culling share: the per-camera ShadowCullData
// (matrices and planes limited to the shadow distance, the stable-fit cull sphere), the test whether
// a box is close enough to receive shadows, the spot-light pyramid and a light's screen rectangle.
// Main thread only.

#include "Runtime/Camera/CullingParameters.h"
#include "Runtime/Geometry/Plane.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"

class AABB;
class Camera;
class Light;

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
};

void SetupShadowCullData(const Camera& camera, const Vector3f& viewPosition, ShadowCullData& cullData);
// min(camera far, the quality level's shadow distance).
float GetShadowDistance(const Camera& camera);
// 0.4 x clamp(1 - fieldOfView / 180, 0, 1).
float GetShadowSphereForwardFactor(const Camera& camera);
// False (outputs untouched) with close-fit shadow projection.
bool CalculateShadowCullSphere(const Camera& camera, Vector3f& center, float& radius);
bool IsWithinShadowRange(const ShadowCullData& cullData, const AABB& box);

// The apex (the light position) and the four far corners of a spot light's cone, world space.
void CalculateSpotLightPyramid(const Light& light, Vector3f outPoints[5]);
// The part of the viewport (0..1 units: x, y, width, height) the light's volume covers; directional
// lights cover all of it. A volume wholly behind the near plane gives an empty rectangle (minimum
// +infinity, width and height -infinity).
Rectf CalculateLightScreenRect(const Light& light, const Matrix4x4f& worldToClip);
