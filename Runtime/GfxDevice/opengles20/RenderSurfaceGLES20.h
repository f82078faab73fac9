#pragma once
// The OpenGL ES 2.0 render surface record behind a RenderSurfaceHandle: a colour or a depth
// surface, backed by a GL texture (its name is the texture ID) that shaders can sample later, or by
// a renderbuffer when nothing samples it. Made and freed by the device's surface operations, or by
// the host wrappers below for the host view's own buffers (whose GL objects the host owns).
// Main thread only.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

// Colour creation flags.
enum
{
    kSurfaceCreateMipmap = 2,
    kSurfaceCreateSRGB = 4,
    // Depth creation flag: a shadow map, sampled with depth compare.
    kSurfaceCreateShadowMap = 8,
};

struct RenderSurfaceGLES20 : RenderSurfaceBase
{
    TextureID textureID;     // 0: renderbuffer only
    int width = 0;
    int height = 0;
    int flags = 0;           // from the creator; only the bits above are read here
    int format = 0;          // colour: render texture format code; depth: 0 none, 1 16-bit, 2 24-bit
    int dimension = kTexDim2D; // colour surfaces: 2 or 4 (cube)
    unsigned renderbuffer = 0;
    bool isColor = false;
    bool discardPending = false;
    // Wraps one of the host's buffers: destroying it frees the record only.
    bool hostOwned = false;
};

inline RenderSurfaceGLES20* ToSurfaceGLES20(RenderSurfaceHandle handle)
{
    return static_cast<RenderSurfaceGLES20*>(handle.object);
}

// Host wrappers over the main view's own buffers. A colour buffer is a renderbuffer, or the
// texture of the host's lower-resolution target (isTexture); its format is 0 for a 32-bit view,
// else 4 (RGB 5/6/5). A depth renderbuffer gets depth format 2 when 24-bit, else 1. With `previous`
// the record is updated in place. The record is the handle the host stores.
RenderSurfaceGLES20* CreateHostColorSurfaceGLES20(RenderSurfaceGLES20* previous, unsigned name, bool isTexture, int width,
                                                  int height, bool use32bitColor);
RenderSurfaceGLES20* CreateHostDepthSurfaceGLES20(RenderSurfaceGLES20* previous, unsigned renderbuffer, int width, int height,
                                                  bool use24bitDepth);
// Frees a wrapper record (null is ignored); the GL objects stay the host's.
void DestroyHostSurfaceGLES20(RenderSurfaceGLES20* surface);
