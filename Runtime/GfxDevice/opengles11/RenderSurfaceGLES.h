#pragma once
// The OpenGL ES 1.1 render surface record behind a RenderSurfaceHandle: a colour or a depth
// surface, backed by a GL texture (its name is the texture ID) or by a renderbuffer. Render
// targets attach to the device's one framebuffer object through the OES entry points. Made and
// freed by the device's surface operations, or by the host wrappers below for the host view's own
// buffers (whose GL objects the host owns). Main thread only.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

struct RenderSurfaceGLES : RenderSurfaceBase
{
    TextureID textureID;       // 0: renderbuffer only
    int width = 0;
    int height = 0;
    bool isColor = false;
    unsigned renderbuffer = 0;
    int format = 0;            // colour: render texture format code; depth: 0 none, 1 16-bit, 2 24-bit
    int dimension = kTexDim2D; // colour surfaces
    UInt32 flags = 0;          // colour: bit 1 (2) mip maps
    bool hostOwned = false;    // wraps one of the host's buffers: destroying it frees the record only
};

inline RenderSurfaceGLES* ToSurfaceGLES(RenderSurfaceHandle handle)
{
    return static_cast<RenderSurfaceGLES*>(handle.object);
}

// Host wrappers over the main view's own renderbuffers. Colour: format 0 for a 32-bit view, else 4,
// null when the device cannot render into that format. Depth: format 2 when 24-bit, else 1. With
// `previous` the record is filled in place.
RenderSurfaceGLES* CreateHostColorSurfaceGLES(RenderSurfaceGLES* previous, unsigned renderbuffer, int width, int height, bool use32bitColor);
RenderSurfaceGLES* CreateHostDepthSurfaceGLES(RenderSurfaceGLES* previous, unsigned renderbuffer, int width, int height, bool use24bitDepth);
// Frees a wrapper record (null is ignored) without touching GL.
void DestroyHostSurfaceGLES(RenderSurfaceGLES* surface);
