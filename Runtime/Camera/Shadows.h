#pragma once
// The shadow-map side of the render loops: the shadow keywords, the device test, the shadow map of
// one light for one camera (a spot map, a point-light cube map or directional cascades tiled in one
// map), the casters drawn into it, and the screen-space blur. Main thread only.

#include "Runtime/Camera/ShadowCulling.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"

#include <vector>

class Light;
class Material;
class MinMaxAABB;
class RenderTexture;
class Shader;

// "SHADOWS_OFF" off and the others by light type, shadow type and path.
void SetShadowKeywords(int lightType, int shadowType, bool screen, bool softAllowed);
// "SHADOWS_OFF" on, the six others off.
void SetNoShadowKeywords();
// The device renders to depth and cube textures of any size at shader level 20 or above.
bool IsShadowRenderingSupported();
// Soft shadows are never drawn on the OpenGL ES 2.0 device.
bool DeviceRestrictsSoftShadows();

// Split distances from the camera (entry 0 the near plane) and fractions of the shadow range for 1,
// 2 or 4 cascades; entries past the count keep growing by 1.1 each.
void CalculateShadowSplitDistances(float nearPlane, float shadowDistance, int cascadeCount, float outDistances[5],
                                   float outFractions[5]);
// The map's side before the memory budget: from the light type, the camera's pixel size, the
// light's screen rectangle, the video memory estimate (MB) and the resolution shift. The height
// is half the width with two cascades.
void CalculateShadowMapSize(int lightType, float pixelWidth, float pixelHeight, const Rectf& lightRect, float videoMemoryMB,
                            int resolutionShift, int cascadeCount, int& outWidth, int& outHeight);
// Halves the map while its estimated size reaches 30 % of the free video memory; false when a side
// ends below 5.
bool FitShadowMapToMemoryBudget(int colorFormat, bool cube, float videoMemoryMB, size_t usedBytes, int& width, int& height);

// The terrains' shadow casters (the scripting host's managed cull); null until one is installed.
typedef void (*TerrainShadowCasterCullFunction)(Light& light);
void SetTerrainShadowCasterCullFunction(TerrainShadowCasterCullFunction function);

// The light's shadow map for the cull data's camera, taken from the temporary render-texture pool,
// with the world-to-shadow matrices of its cascades (absent ones zero, empty ones identity) and the
// cascade record of the cull data filled; null when there is no shadow this frame.
RenderTexture* RenderShadowMap(ShadowCullData& cullData, const MinMaxAABB& receiverBounds, bool excludeLightmapped, Light& light,
                               Matrix4x4f outShadowMatrices[4]);
// Draws the casters whose mask has the bit of the index with their shadow-caster passes.
void RenderShadowCasters(int index, const std::vector<ShadowCasterData>& casters, const std::vector<ShadowCasterPartData>& parts);
// Cascade matrices 1-3, split distances and split spheres into the built-in values.
void SetShadowCascadeShaderValues(const ShadowCullData& cullData, const Matrix4x4f shadowMatrices[4]);
// The screen-space shadow softened into a new temporary texture; the source goes back to the pool.
// Without a usable blur shader the source is answered as it is (and kept).
RenderTexture* BlurScreenShadowMap(RenderTexture* screenShadow, float farDistance, float softness, float softnessFade);
// The blur's shaders in place of "Hidden/Shadow-ScreenBlur" and "Hidden/Shadow-ScreenBlurRotated" of
// the shader name map; both null: looked up by name again at the next blur.
void SetScreenShadowBlurShaders(Shader* plain, Shader* rotated);
// The blur's material of the plain or rotated shader; null until made (or without that shader).
Material* GetScreenShadowBlurMaterial(bool rotated);
