#pragma once
// What a view hands to the renderer scene's cull: planes, layers, layer distances and the inputs
// of level-of-detail selection.

#include "Runtime/BaseClasses/LayerCount.h"
#include "Runtime/Geometry/Plane.h"
#include "Runtime/Serialize/SerializeTypes.h"
#include "Runtime/Math/Matrix4x4.h"

const int kMaxCullingPlanes = 10;

enum LayerCullMode
{
    kLayerCullNone = 0,
    kLayerCullPlanar = 1,
    kLayerCullSpherical = 2,
};

struct CullingSetup
{
    Vector3f lodPosition;
    float lodFieldOfView = 60.0f; // degrees
    float lodOrthoSize = 0.0f;
    float lodPixelHeight = 0.0f;
    Plane planes[kMaxCullingPlanes];
    int planeCount = 0; // 6 for a camera: left, right, bottom, top, near, far
    UInt32 cullingMask = 0;
    float layerCullDistances[kNumLayers] = {};
    int layerCullMode = kLayerCullNone;
    UInt8 isOrthographic = 0;
    UInt8 useOcclusion = 0;
    const UInt8* lodMasks = nullptr; // per LOD group, set for the duration of a cull
    void* occlusionBuffer = nullptr;
    Matrix4x4f worldToClip;
    Vector3f position;
};

// One node of the renderer scene.
class BaseRenderer;
struct RendererSceneNode
{
    BaseRenderer* renderer = nullptr;
    int layer = 0;
    int staticIndex = -1;
    int lodGroupIndex = 0;
    UInt32 lodMask = 0;
    UInt8 isIntermediate = 0;
    UInt8 wantsWillRender = 0;
    UInt8 dirty = 0;
    UInt8 pendingRemoval = 0;
};
