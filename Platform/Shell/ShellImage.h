#pragma once
// Pictures the shell shows by itself, as the platform's image views show them (the launch image):
// decoded from PNG files, then drawn stretched over a view's bounds onto a surface's drawable and
// presented. Main thread only.

#include <string>
#include <vector>

struct IlvarRenderingSurface;

struct ShellImage
{
    int width = 0;
    int height = 0;
    // 8-bit RGBA, not premultiplied, the top row first; width × height × 4 bytes.
    std::vector<unsigned char> pixels;
};

// Neither side of a file's image may exceed this (pixels): a file never sizes more memory.
const int kMaxShellImageSide = 4096;

// False, with `image` emptied, when the file is missing, is not a PNG image, or is larger than
// the limit on a side.
bool LoadShellImagePNG(const std::string& path, ShellImage& image);

// Where an image view lies: its bounds (points) centred on a screen of screenWidth ×
// screenHeight points, turned by `angle` radians (clockwise on screen, as view transforms turn).
struct ShellImagePlacement
{
    float width = 0.0f;
    float height = 0.0f;
    float angle = 0.0f;
    float screenWidth = 0.0f;
    float screenHeight = 0.0f;
    // The view's centre from the screen's centre, points (x to the right, y down).
    float centerX = 0.0f;
    float centerY = 0.0f;
    // What the drawable is cleared to first (r, g, b, a in 0 to 1).
    float clearColor[4] = {0.0f, 0.0f, 0.0f, 1.0f};
};

// Clears the surface's drawable to the placement's clear colour (opaque black by default), draws the image stretched over the placement
// (blended by its alpha) and presents the drawable. The GL state the drawing changed goes back to
// its defaults, the viewport and the render framebuffer to what they were. False, with nothing
// drawn, when the surface has no drawable or its context no OpenGL ES 2.0 programs, or the image
// is empty or beyond the context's texture size.
bool PresentShellImage(IlvarRenderingSurface* surface, const ShellImage& image, const ShellImagePlacement& placement);

// Draws the image over what the surface's next present shows (GetPresentedFramebuffer, after
// FinishSurfaceFrame), without clearing or presenting; the framebuffer binding, the viewport and
// the GL state go back as PresentShellImage leaves them. False, with nothing drawn, as there.
bool DrawShellImage(IlvarRenderingSurface* surface, const ShellImage& image, const ShellImagePlacement& placement);
