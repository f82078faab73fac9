/*
 * Works out which renderers can cast shadows into a camera's view and gathers their shadow passes.
 * SetupShadowCullData first fills the per-camera data: matrices, shadow range, frustum planes and
 * layer distances. From its planes, CalculateShadowCasterPlanes builds a light's caster volume,
 * and the three Cull callbacks test each node against the data and the light before
 * AddShadowCaster appends casters and parts to the lists in the shared context. Separate helpers
 * give a light's screen rectangle and the fade values, which use the same shadow distance and
 * sphere as the culling.
 */
#include "Runtime/Camera/ShadowCulling.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/RenderQuality.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Shaders/IntShader.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// At most the seven corners a quadrilateral clipped by one plane can have, with room to spare.
const int kMaxPolygonPoints = 8;

Vector3f ClipToWorldPoint(const Matrix4x4f& clipToWorld, const Vector3f& ndc)
{
    Vector3f result;
    // Falls back to the plain affine product when the perspective multiply reports failure, so
    // callers get a point in either case.
    if (!clipToWorld.PerspectiveMultiplyPoint3(ndc, result))
        return clipToWorld.MultiplyPoint3(ndc);
    return result;
}

// Whether the view volume's edges meet at the view position the way a plain perspective's do.
bool IsPlainPerspective(const Matrix4x4f& clipToWorld, const Vector3f& viewPosition, float nearPlane, float farPlane)
{
    if (nearPlane <= 0.0f)
        return false;
    // In a plain perspective, scaling a near corner away from the eye by far / near lands on the
    // far corner. With near 0.5 and far 100 the factor is 200.
    const float push = farPlane / nearPlane;
    for (int i = 0; i < 4; ++i)
    {
        const float x = (i & 1) ? 1.0f : -1.0f;
        const float y = (i & 2) ? 1.0f : -1.0f;
        const Vector3f nearCorner = ClipToWorldPoint(clipToWorld, Vector3f(x, y, -1.0f));
        const Vector3f farCorner = ClipToWorldPoint(clipToWorld, Vector3f(x, y, 1.0f));
        const Vector3f pushed = viewPosition + (nearCorner - viewPosition) * push;
        // Both sides are squared, so 0.01 allows a miss of a tenth of the length of the edge from
        // near to far corner.
        if (SqrMagnitude(pushed - farCorner) > 0.01f * SqrMagnitude(farCorner - nearCorner))
            return false;
    }
    return true;
}

// Clips a convex polygon to the positive side of a plane (Sutherland-Hodgman); answers the count.
int ClipPolygon(const Vector3f* in, int count, const Plane& plane, Vector3f* out)
{
    int written = 0;
    for (int i = 0; i < count; ++i)
    {
        const Vector3f& a = in[i];
        const Vector3f& b = in[(i + 1) % count];
        const float da = Dot(plane.normal, a) + plane.distance;
        const float db = Dot(plane.normal, b) + plane.distance;
        if (da >= 0.0f && written < kMaxPolygonPoints)
            out[written++] = a;
        // The edge crosses the plane, so da and db differ in sign and the divisor cannot be zero.
        // With da 3 and db -1 the new point lies 3 / 4 of the way from a to b.
        if ((da >= 0.0f) != (db >= 0.0f) && written < kMaxPolygonPoints)
            out[written++] = a + (b - a) * (da / (da - db));
    }
    return written;
}

// Starts inside out, so the first point sets all four sides. If no point is added it stays that
// way.
struct ScreenBounds
{
    float minX = std::numeric_limits<float>::infinity();
    float minY = std::numeric_limits<float>::infinity();
    float maxX = -std::numeric_limits<float>::infinity();
    float maxY = -std::numeric_limits<float>::infinity();
};

// Clips before projecting, because a point at or behind the eye would divide by a zero or negative
// w and land on the wrong side of the screen.
void AddFace(const Vector3f* face, int count, const Plane& nearPlane, const Matrix4x4f& worldToClip, ScreenBounds& bounds)
{
    Vector3f clipped[kMaxPolygonPoints];
    const int n = ClipPolygon(face, count, nearPlane, clipped);
    for (int i = 0; i < n; ++i)
    {
        const Vector3f& p = clipped[i];
        const float x = worldToClip.Get(0, 0) * p.x + worldToClip.Get(0, 1) * p.y + worldToClip.Get(0, 2) * p.z + worldToClip.Get(0, 3);
        const float y = worldToClip.Get(1, 0) * p.x + worldToClip.Get(1, 1) * p.y + worldToClip.Get(1, 2) * p.z + worldToClip.Get(1, 3);
        const float w = worldToClip.Get(3, 0) * p.x + worldToClip.Get(3, 1) * p.y + worldToClip.Get(3, 2) * p.z + worldToClip.Get(3, 3);
        if (w <= 0.0f)
            continue;
        bounds.minX = std::min(bounds.minX, x / w);
        bounds.minY = std::min(bounds.minY, y / w);
        bounds.maxX = std::max(bounds.maxX, x / w);
        bounds.maxY = std::max(bounds.maxY, y / w);
    }
}
} // namespace

float GetShadowDistance(const Camera& camera)
{
    return std::min(camera.GetFar(), GetRenderQuality().shadowDistance);
}

// Narrower views push the sphere further forward: 90 degrees gives 0.4 * 0.5 = 0.2, and 180
// degrees or more gives 0. The result stays within 0 to 0.4, so the sphere's radius keeps at least
// 0.6 of the shadow distance.
float GetShadowSphereForwardFactor(const Camera& camera)
{
    return 0.4f * std::clamp(1.0f - camera.GetFov() / 180.0f, 0.0f, 1.0f);
}

// Returns false and leaves center and radius untouched when the quality's shadow projection is 0;
// callers rely on this and set their own defaults first.
bool CalculateShadowCullSphere(const Camera& camera, Vector3f& center, float& radius)
{
    if (GetRenderQuality().shadowProjection == 0)
        return false;
    const float distance = GetShadowDistance(camera);
    const float factor = GetShadowSphereForwardFactor(camera);
    const Matrix4x4f cameraToWorld = camera.GetCameraToWorldMatrix();
    Vector3f forward = -cameraToWorld.GetAxisZ();
    const float length = Magnitude(forward);
    forward = length > 1e-5f ? forward / length : Vector3f::zero;
    // Offset and radius add up to the shadow distance. With distance 100 and factor 0.2 the centre
    // sits 20 ahead with radius 80, so the sphere reaches 100 ahead and 60 behind the camera.
    center = camera.GetPosition() + forward * (factor * distance);
    radius = (1.0f - factor) * distance;
    return true;
}

void SetupShadowCullData(const Camera& camera, const Vector3f& viewPosition, ShadowCullData& cullData)
{
    cullData.camera = &camera;
    cullData.worldToClip = camera.GetWorldToClipMatrix();
    Matrix4x4f::InvertGeneral(cullData.worldToClip, cullData.clipToWorld);
    cullData.viewPosition = viewPosition;
    const Matrix4x4f cameraToWorld = camera.GetCameraToWorldMatrix();
    const Vector3f forward = -cameraToWorld.GetAxisZ();
    const float length = Magnitude(forward);
    // A degenerate camera axis gives a zero direction instead of a division by nearly zero.
    cullData.viewDirection = length > 1e-5f ? forward / length : Vector3f::zero;
    const Rectf pixels = camera.GetPixelRect(true);
    cullData.pixelWidth = pixels.width;
    cullData.pixelHeight = pixels.height;
    cullData.shadowDistance = GetShadowDistance(camera);
    cullData.projectionNear = camera.GetNear();
    cullData.projectionFar = camera.GetFar();
    cullData.farPlaneScale = cullData.projectionFar > 0.0f ? cullData.shadowDistance / cullData.projectionFar : 0.0f;
    cullData.reserved = 0;

    // An oblique or otherwise custom projection: culling uses the camera's plain one instead.
    if (!camera.GetOrthographic() &&
        !IsPlainPerspective(cullData.clipToWorld, viewPosition, cullData.projectionNear, cullData.projectionFar))
    {
        cullData.worldToClip =
            camera.CalculateProjectionMatrix(cullData.projectionNear, cullData.projectionFar) * camera.GetWorldToCameraMatrix();
        Matrix4x4f::InvertGeneral(cullData.worldToClip, cullData.clipToWorld);
    }

    // Must follow the projection replacement above, since the side planes come from the final
    // worldToClip. Near and far are then overwritten with planes square to the view direction.
    Plane planes[kPlaneFrustumNum];
    ExtractProjectionPlanes(cullData.worldToClip, planes);
    const Vector3f& dir = cullData.viewDirection;
    const Vector3f cameraPosition = camera.GetPosition();
    // The near plane is measured from the camera's position, while the far planes are measured
    // from viewPosition, which the caller may choose differently.
    planes[kPlaneFrustumNear] = Plane(dir, -Dot(dir, cameraPosition) - cullData.projectionNear);
    cullData.viewPlaneOffset = Dot(dir, viewPosition);
    // The normal points back at the viewer, so points up to the shadow distance are on the
    // positive side. With a view offset of 5 and a distance of 50, points up to 55 along the
    // direction pass.
    planes[kPlaneFrustumFar] = Plane(-dir, cullData.viewPlaneOffset + cullData.shadowDistance);
    std::copy(planes, planes + kPlaneFrustumNum, cullData.shadowCullPlanes);
    std::copy(planes, planes + kPlaneFrustumNum, cullData.cameraCullPlanes);
    // The two plane sets differ only here: the shadow set ends at the shadow distance, the camera
    // set at the projection's far plane.
    cullData.cameraCullPlanes[kPlaneFrustumFar].distance = cullData.viewPlaneOffset + cullData.projectionFar;

    // Defaults for when no sphere is used; they must be set before the call, which then leaves
    // them alone. The radius is huge, yet its square, 1e30, still fits a float.
    cullData.shadowCullCenter = Vector3f::zero;
    cullData.shadowCullRadius = 1e15f;
    cullData.useSphereCulling = CalculateShadowCullSphere(camera, cullData.shadowCullCenter, cullData.shadowCullRadius) ? 1 : 0;
    cullData.shadowCullSquareRadius = cullData.shadowCullRadius * cullData.shadowCullRadius;

    std::copy(camera.GetLayerCullDistances(), camera.GetLayerCullDistances() + kNumLayers, cullData.layerCullDistances);
    cullData.layerCullSpherical = camera.GetLayerCullSpherical() ? 1 : 0;
}

// Uses the sphere when there is one, otherwise only the far plane of the shadow set; the side
// planes play no part, so a box beside the view can still be in range.
bool IsWithinShadowRange(const ShadowCullData& cullData, const AABB& box)
{
    if (cullData.useSphereCulling)
    {
        // A cheap accept for boxes centred inside the sphere; only the others need the full box
        // test.
        if (SqrMagnitude(box.GetCenter() - cullData.shadowCullCenter) < cullData.shadowCullSquareRadius)
            return true;
        return IntersectAABBSphere(box, cullData.shadowCullCenter, cullData.shadowCullRadius);
    }
    return TestPlanesAABB(&cullData.shadowCullPlanes[kPlaneFrustumFar], 1, box);
}

// Writes the apex to outPoints[0] and the base corners to 1 to 4 in order around the base, which
// CalculateLightScreenRect relies on when it joins neighbours into side faces.
void CalculateSpotLightPyramid(const Light& light, Vector3f outPoints[5])
{
    const Matrix4x4f& m = light.GetWorldToLocalMatrix();
    // Rows of the world-to-light rotation: the light's right, up and forward axes.
    const Vector3f right(m.Get(0, 0), m.Get(0, 1), m.Get(0, 2));
    const Vector3f up(m.Get(1, 0), m.Get(1, 1), m.Get(1, 2));
    const Vector3f forward(m.Get(2, 0), m.Get(2, 1), m.Get(2, 2));
    const float range = light.GetRange();
    // Dividing by the cotangent multiplies by the tangent: range 10 and cotangent 2 give a half
    // width of 5 at the base.
    const float h = range / light.GetCotanHalfSpotAngle();
    const Vector3f p = light.GetWorldPosition();
    const Vector3f center = p + forward * range;
    outPoints[0] = p;
    outPoints[1] = center - right * h - up * h;
    outPoints[2] = center + right * h - up * h;
    outPoints[3] = center + right * h + up * h;
    outPoints[4] = center - right * h + up * h;
}

// Bounds the light's volume in viewport units, where 0 to 1 spans the screen. The result is not
// clamped, so a light partly off screen gives values outside that span. Directional lights reach
// everywhere and take the whole screen.
Rectf CalculateLightScreenRect(const Light& light, const Matrix4x4f& worldToClip)
{
    if (light.GetType() == kLightDirectional)
        return Rectf(0.0f, 0.0f, 1.0f, 1.0f);

    // The near plane: clip z + w >= 0, normalised and moved a little forward.
    Plane nearPlane(worldToClip.Get(2, 0) + worldToClip.Get(3, 0), worldToClip.Get(2, 1) + worldToClip.Get(3, 1),
                    worldToClip.Get(2, 2) + worldToClip.Get(3, 2), worldToClip.Get(2, 3) + worldToClip.Get(3, 3));
    // Normalising makes the distance a world length, so that the small shift below does not depend
    // on the matrix's scale.
    const float length = Magnitude(nearPlane.normal);
    if (length > 0.0f)
    {
        nearPlane.normal = nearPlane.normal / length;
        nearPlane.distance /= length;
    }
    nearPlane.distance -= 1e-4f * std::fabs(nearPlane.distance);

    ScreenBounds bounds;
    if (light.GetType() == kLightSpot)
    {
        Vector3f p[5];
        CalculateSpotLightPyramid(light, p);
        const Vector3f base[4] = {p[1], p[2], p[3], p[4]};
        AddFace(base, 4, nearPlane, worldToClip, bounds);
        // Side i joins the apex to base corners i and i + 1, wrapping from the last corner to the
        // first.
        for (int i = 0; i < 4; ++i)
        {
            const Vector3f side[3] = {p[0], base[i], base[(i + 1) % 4]};
            AddFace(side, 3, nearPlane, worldToClip, bounds);
        }
    }
    else
    {
        // Other light types are bounded by the cube around their range, which is looser than the
        // sphere but has flat faces to clip.
        const Vector3f c = light.GetWorldPosition();
        const float r = light.GetRange();
        Vector3f corners[8];
        // Bits 0, 1 and 2 of the index pick the positive side in x, y and z; corner 5 is (+r, -r,
        // +r).
        for (int i = 0; i < 8; ++i)
            corners[i] = c + Vector3f((i & 1) ? r : -r, (i & 2) ? r : -r, (i & 4) ? r : -r);
        // Each row walks around one face, as ClipPolygon needs: 0, 1, 3, 2 circles the -z side,
        // while 0, 1, 2, 3 would cross itself.
        static const int kFaces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
        for (const auto& face : kFaces)
        {
            const Vector3f quad[4] = {corners[face[0]], corners[face[1]], corners[face[2]], corners[face[3]]};
            AddFace(quad, 4, nearPlane, worldToClip, bounds);
        }
    }
    // Maps -1..1 to 0..1: minX -0.5 and maxX 0.5 give x 0.25 and width 0.5.
    return Rectf((bounds.minX + 1.0f) * 0.5f, (bounds.minY + 1.0f) * 0.5f, (bounds.maxX - bounds.minX) * 0.5f, (bounds.maxY - bounds.minY) * 0.5f);
}

// Packs the fade for a shader: the third and fourth values are a scale and offset that turn a
// distance into 0 at the band's start and 1 at the radius. The returned flag, repeated in the
// centre's w, tells whether distances are meant from the sphere's centre.
bool CalculateShadowFadeParameters(const Camera& camera, float shadowStrength, Vector4f& shadowData, Vector4f& fadeCenterAndType)
{
    const float distance = GetShadowDistance(camera);
    Vector3f center = camera.GetPosition();
    float radius = distance;
    // Without a sphere, center and radius keep the camera position and shadow distance set above.
    const bool sphere = CalculateShadowCullSphere(camera, center, radius);
    const float far = camera.GetFar();
    if (radius > 0.0f)
    {
        // The band is a fifth of the shadow distance even when the sphere's radius is smaller. For
        // distance and radius 100 it is 20, giving scale 0.05 and offset -4: 80 maps to 0 and 100
        // to 1.
        const float band = 0.2f * distance;
        shadowData = Vector4f(1.0f - shadowStrength, far / distance, 1.0f / band, -(radius - band) / band);
    }
    else
        shadowData = Vector4f(1.0f - shadowStrength, std::numeric_limits<float>::infinity(), 0.0f, 1.0f);
    fadeCenterAndType = Vector4f(center.x, center.y, center.z, sphere ? 1.0f : 0.0f);
    return sphere;
}

namespace
{
// The point three planes share; false when two of them are (nearly) parallel.
bool IntersectThreePlanes(const Plane& a, const Plane& b, const Plane& c, Vector3f& point)
{
    const Vector3f bc = Cross(b.normal, c.normal);
    const float denominator = Dot(a.normal, bc);
    if (std::fabs(denominator) < 1e-12f)
        return false;
    point = (bc * -a.distance - Cross(c.normal, a.normal) * b.distance - Cross(a.normal, b.normal) * c.distance) / denominator;
    return true;
}

// Collects planes into the caller's array. The light type, light vector and interior point must be
// set before the first silhouette edge is added.
struct CasterPlaneBuilder
{
    Plane* out;
    int count = 0;
    int lightType;
    Vector3f lightVector;
    Vector3f interior;

    void Add(const Plane& plane)
    {
        // Planes beyond the limit are dropped. Fewer planes only make the volume larger, so
        // casters are kept needlessly rather than lost.
        if (count < kMaxCullingPlanes)
            out[count++] = plane;
    }
    // The plane through the edge p0-p1 and the light, with the view volume on its positive side.
    void AddSilhouetteEdgePlane(const Vector3f& p0, const Vector3f& p1)
    {
        if (count >= kMaxCullingPlanes)
            return;
        // A directional light has one direction for all edges; other lights need the vector from
        // the edge to their position. Its sign does not matter, as the plane is turned towards the
        // interior below.
        const Vector3f toLight = lightType == kLightDirectional ? lightVector : lightVector - p0;
        Vector3f normal = Cross(p1 - p0, toLight);
        const float length = Magnitude(normal);
        // The edge runs along the light's direction or has no length, so it defines no plane.
        if (length < 1e-6f)
            return;
        normal = normal / length;
        Plane plane(normal, -Dot(normal, p0));
        if (plane.GetDistanceToPoint(interior) < 0.0f)
            plane = Plane(-plane.normal, -plane.distance);
        Add(plane);
    }
};
} // namespace

// Builds the convex volume holding whatever can cast a shadow into the frustum: the frustum
// stretched towards the light. It keeps the planes light leaves through and joins their outline to
// the light with silhouette planes. Frustum normals must point inward, and lightVector is a travel
// direction for directional lights and a position for others. Planes flagged in skipFlags are not
// output themselves. Returns the number of planes written.
int CalculateShadowCasterPlanes(const Plane frustumPlanes[6], int lightType, const Vector3f& lightVector, UInt32 skipFlags,
                                Plane outPlanes[kMaxCullingPlanes])
{
    CasterPlaneBuilder builder;
    builder.out = outPlanes;
    builder.lightType = lightType;
    builder.lightVector = lightVector;

    // The ring of side planes in order around the volume, and the volume's corners.
    static const int kRing[4] = {kPlaneFrustumLeft, kPlaneFrustumBottom, kPlaneFrustumRight, kPlaneFrustumTop};
    Vector3f corners[2][4];
    bool cornerValid[2][4];
    Vector3f interior = Vector3f::zero;
    int interiorCount = 0;
    for (int cap = 0; cap < 2; ++cap)
    {
        const Plane& capPlane = frustumPlanes[cap == 0 ? kPlaneFrustumNear : kPlaneFrustumFar];
        for (int i = 0; i < 4; ++i)
        {
            // Corner i belongs to ring planes i and i + 1; both edge loops below depend on this
            // numbering.
            cornerValid[cap][i] = IntersectThreePlanes(capPlane, frustumPlanes[kRing[i]], frustumPlanes[kRing[(i + 1) % 4]], corners[cap][i]);
            if (cornerValid[cap][i])
            {
                interior += corners[cap][i];
                ++interiorCount;
            }
        }
    }
    // The mean of the corners found lies inside the volume and decides which way the silhouette
    // planes face.
    builder.interior = interiorCount > 0 ? interior / static_cast<float>(interiorCount) : Vector3f::zero;

    bool valid[6];
    bool facing[6];
    for (int i = 0; i < kPlaneFrustumNum; ++i)
    {
        const Plane& plane = frustumPlanes[i];
        if (lightType == kLightDirectional)
        {
            valid[i] = true;
            // Light travelling against the inward normal leaves through this plane. A caster
            // beyond it throws its shadow further away, so the plane can cull; planes the light
            // enters through must stay open.
            facing[i] = Dot(plane.normal, lightVector) < 0.0f;
            if (facing[i] && (skipFlags & (1u << i)) == 0)
                builder.Add(plane);
        }
        else
        {
            const float s = plane.GetDistanceToPoint(lightVector);
            // A light within 0.01 of a plane gives no dependable silhouette there, so the plane's
            // edges are left out.
            valid[i] = std::fabs(s) >= 0.01f;
            facing[i] = s > -0.01f;
            if (facing[i] && (skipFlags & (1u << i)) == 0)
            {
                Plane moved = plane;
                // A light just outside would be cut off by the plane, so the plane is moved out to
                // pass through it: s = -0.004 turns distance 5 into 5.004.
                if (s < 0.0f)
                    moved.distance -= s;
                builder.Add(moved);
            }
        }
    }

    // Side edges: ring neighbours a, b share the line between corner i of the near and the far cap.
    for (int i = 0; i < 4; ++i)
    {
        const int a = kRing[i];
        const int b = kRing[(i + 1) % 4];
        // Only an edge between a kept plane and an open one is on the outline seen from the light;
        // edges between two alike planes add nothing.
        if ((skipFlags & ((1u << a) | (1u << b))) != 0 || !valid[a] || !valid[b] || facing[a] == facing[b])
            continue;
        if (cornerValid[0][i] && cornerValid[1][i])
            builder.AddSilhouetteEdgePlane(corners[0][i], corners[1][i]);
    }
    // Cap edges: ring plane i meets a cap between the cap's corners i - 1 and i.
    for (int cap = 0; cap < 2; ++cap)
    {
        const int capIndex = cap == 0 ? kPlaneFrustumNear : kPlaneFrustumFar;
        if ((skipFlags & (1u << capIndex)) != 0 || !valid[capIndex])
            continue;
        for (int i = 0; i < 4; ++i)
        {
            const int ring = kRing[i];
            if (!valid[ring] || facing[ring] == facing[capIndex])
                continue;
            // Adding 3 modulo 4 steps back one corner without going negative: for i = 0 it gives
            // 3.
            const int previous = (i + 3) % 4;
            if (cornerValid[cap][previous] && cornerValid[cap][i])
                builder.AddSilhouetteEdgePlane(corners[cap][previous], corners[cap][i]);
        }
    }
    return builder.count;
}

int CalculateLightShadowCasterPlanes(const ShadowCullData& cullData, const Light& light, Plane outPlanes[kMaxCullingPlanes])
{
    // Matches what CalculateShadowCasterPlanes expects: direction of travel for directional
    // lights, position otherwise. The planes used end at the shadow distance, so casters are
    // sought only for the shadowed part of the view.
    const Vector3f lightVector = light.GetType() == kLightDirectional ? light.GetWorldForward() : light.GetWorldPosition();
    return CalculateShadowCasterPlanes(cullData.shadowCullPlanes, light.GetType(), lightVector, 0, outPlanes);
}

// Checks shared by the three callbacks that do not depend on the light's shape. They run first,
// and they also guarantee a non-null renderer to AddShadowCaster, which dereferences it unchecked.
bool PassesShadowCasterTests(const ShadowCasterCullContext& context, const RendererSceneNode& node, const AABB& box)
{
    const BaseRenderer* renderer = node.renderer;
    if (renderer == nullptr || !renderer->GetCastShadows())
        return false;
    // Index 255 marks a renderer without a lightmap; others are left out when the context asks for
    // it.
    if (context.excludeLightmapped && renderer->GetLightmapIndexByte() != 255)
        return false;
    const int layer = node.layer;
    if ((context.cullingMask & (1u << layer)) == 0)
        return false;
    const ShadowCullData& cull = *context.cullData;
    const float distance = layer >= 0 && layer < kNumLayers ? cull.layerCullDistances[layer] : 0.0f;
    // Zero means the layer has no cull distance of its own.
    if (distance != 0.0f)
    {
        // The spherical test looks at the box's centre only, whereas the plane test keeps a box
        // that is partly within the distance.
        if (cull.layerCullSpherical)
            return SqrMagnitude(box.GetCenter() - cull.viewPosition) <= distance * distance;
        const Plane farPlane(-cull.viewDirection, cull.viewPlaneOffset + distance);
        return TestPlanesAABB(&farPlane, 1, box);
    }
    return true;
}

// Appends one part per material that has a shadow caster pass, then one caster covering them. It
// stores the addresses of node and box, so both must stay in place for as long as the caster list
// is used.
bool AddShadowCaster(const RendererSceneNode& node, const AABB& box, ShadowCasterCullContext& context, bool growBounds)
{
    BaseRenderer& renderer = *node.renderer;
    std::vector<ShadowCasterPartData>& parts = *context.parts;
    // Parts of one caster are contiguous, from firstPart up to but not including endPart: 10 parts
    // before and 3 added give 10 and 13.
    const int firstPart = static_cast<int>(parts.size());
    const int materialCount = renderer.GetMaterialCount();
    Shader* replacement = context.replacementShader;
    for (int i = 0; i < materialCount; ++i)
    {
        Material* material = renderer.GetMaterial(i);
        if (material == nullptr)
            continue;
        Shader* materialShader = material->GetShader();
        if (materialShader == nullptr)
            continue;
        Shader* shader = materialShader;
        int subShader = 0;
        if (replacement == nullptr)
            subShader = materialShader->GetActiveSubShaderIndex();
        else if (context.replacementTagID >= 0)
        {
            const Quorsel::IntShader* parsed = materialShader->GetParsedShader();
            // The replacement's subshader is chosen by the material shader's own tag value; a
            // material without the tag, or with a value the replacement lacks, casts nothing here.
            const int value = parsed != nullptr ? parsed->GetTag(context.replacementTagID, true) : -1;
            if (value < 0)
                continue;
            subShader = replacement->GetSubShaderWithTagValue(context.replacementTagID, value);
            if (subShader < 0)
                continue;
            shader = replacement;
        }
        else
            shader = replacement;
        if (!shader->HasShadowCasterPass(subShader))
            continue;
        ShadowCasterPartData& part = parts.emplace_back();
        part.subsetIndex = renderer.GetSubsetIndex(i);
        part.subShaderIndex = subShader;
        part.shader = shader;
        part.material = material;
    }
    const int endPart = static_cast<int>(parts.size());
    // No material could cast, so no caster is recorded and the callbacks report the node as not
    // kept.
    if (endPart == firstPart)
        return false;
    ShadowCasterData& caster = context.casters->emplace_back();
    caster.node = &node;
    caster.worldAABB = &box;
    caster.firstPart = firstPart;
    caster.endPart = endPart;
    caster.mask = 1;
    if (growBounds)
        context.casterBounds.Encapsulate(MinMaxAABB(box));
    return true;
}

int CullPointLightShadowCaster(void* userData, const RendererSceneNode& node, const AABB& box)
{
    ShadowCasterCullContext& context = *static_cast<ShadowCasterCullContext*>(userData);
    if (!PassesShadowCasterTests(context, node, box))
        return 0;
    if (!IntersectAABBSphere(box, context.lightPosition, context.lightRange))
        return 0;
    return AddShadowCaster(node, box, context, true) ? 1 : 0;
}

int CullSpotLightShadowCaster(void* userData, const RendererSceneNode& node, const AABB& box)
{
    ShadowCasterCullContext& context = *static_cast<ShadowCasterCullContext*>(userData);
    if (!PassesShadowCasterTests(context, node, box))
        return 0;
    // The world box is tested first because it needs no matrix work; only boxes that pass get the
    // closer test below.
    if (!TestPlanesAABB(context.lightPlanes, kPlaneFrustumNum, box))
        return 0;
    BaseRenderer& renderer = *node.renderer;
    // The world matrix and local box are read next, so a stale transform has to be refreshed
    // first.
    renderer.RefreshTransformInfoIfDirty();
    Plane localPlanes[kPlaneFrustumNum];
    // Planes taken from a matrix that starts in local space are in local space too. Testing the
    // local box there is tighter, since a rotated object's world box is larger than the object.
    ExtractProjectionPlanes(context.lightViewProjection * renderer.GetWorldMatrix(), localPlanes);
    if (!TestPlanesAABB(localPlanes, kPlaneFrustumNum, renderer.GetLocalAABB()))
        return 0;
    // Intermediate renderers still cast but do not widen casterBounds.
    return AddShadowCaster(node, box, context, !node.isIntermediate) ? 1 : 0;
}

int CullDirectionalLightShadowCaster(void* userData, const RendererSceneNode& node, const AABB& box)
{
    ShadowCasterCullContext& context = *static_cast<ShadowCasterCullContext*>(userData);
    if (!PassesShadowCasterTests(context, node, box))
        return 0;
    // Casters outside the camera's volume are still listed, as their shadows may fall into it, but
    // only those touching it grow casterBounds.
    const bool inside = TestPlanesAABB(context.cullData->cameraCullPlanes, kPlaneFrustumNum, box);
    return AddShadowCaster(node, box, context, inside) ? 1 : 0;
}
