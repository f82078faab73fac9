#pragma once
// Binding one lightmap for a draw (keywords, textures, tiling and offset, the optional matrix) and
// setting the device world matrix with its transform type: small services of the render loops.
// Main thread.

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"

class LightmapSettings;

// Binds the settings' lightmap at the index (its three textures, "black" for a missing second or
// third) and switches "LIGHTMAP_ON" (and "DIRLIGHTMAP_ON" in directional mode); with withMatrix
// also "ilvar_LightmapMatrix" from the tiling and offset. True when bound; otherwise the OFF
// keywords are switched on and nothing is bound.
bool SetupLightmaps(const LightmapSettings& settings, int lightmapIndex, const Vector4f& tilingOffset, bool withMatrix);

// The device's world matrix, then its normalisation and face winding from the transform type.
void SetWorldMatrixAndType(const Matrix4x4f& matrix, int transformType);
