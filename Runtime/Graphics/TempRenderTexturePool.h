#pragma once
// Temporary render textures handed out for a frame (grab passes, image effects). Each request makes
// a render texture and each release destroys it; textures are not yet kept for reuse across frames.
// Main thread only.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class RenderTexture;

namespace TempRenderTexturePool
{
// Flags: bit 0 cube map (refused here), bit 1 script-owned, bit 2 depth hint. Read-write mode: 0
// default, 1 linear, 2 sRGB. Null when render textures are not usable or the size is not positive.
RenderTexture* GetTempBuffer(int width, int height, int depthFormat, int colorFormat, UInt32 flags, int readWrite);
// Null does nothing; a texture not handed out here is reported and left alone.
void ReleaseTempBuffer(RenderTexture* texture);
// Textures handed out and not given back.
int GetUsedCount();
} // namespace TempRenderTexturePool
