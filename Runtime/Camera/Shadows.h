#pragma once
// The shadow-map side of the render loops: the shadow keywords, the device test and the shadow map
// of one light. Main thread only.

#include "Runtime/Math/Matrix4x4.h"

class Light;
class MinMaxAABB;
class RenderTexture;
struct ShadowCullData;

// "SHADOWS_OFF" off and the others by light type, shadow type and path.
void SetShadowKeywords(int lightType, int shadowType, bool screen, bool softAllowed);
// "SHADOWS_OFF" on, the six others off.
void SetNoShadowKeywords();
// The device renders to depth and cube textures of any size at shader level 20 or above.
bool IsShadowRenderingSupported();
// Null: shadow maps are not rendered yet, and callers then draw without shadows.
RenderTexture* RenderShadowMap(ShadowCullData& cullData, const MinMaxAABB& receiverBounds, bool excludeLightmapped, Light& light,
                               Matrix4x4f outShadowMatrices[4]);
