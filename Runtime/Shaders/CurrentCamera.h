#pragma once
// What the shader runtime reads of the camera being rendered. The camera code makes its camera the
// current one while it renders (null outside rendering). Main thread only.

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"

class RenderCamera
{
public:
    virtual ~RenderCamera() = default;
    // Pixels, with the window origin.
    virtual Rectf GetPixelRect() const = 0;
    // (0, 0, texture size) when rendering into a target texture, else the pixel rectangle without
    // the window origin.
    virtual Rectf GetScreenViewportRect() const = 0;
    virtual Matrix4x4f GetProjectionMatrix() const = 0;
    // The view matrix.
    virtual Matrix4x4f GetWorldToCameraMatrix() const = 0;
    virtual bool IsHDR() const = 0;
};

RenderCamera* GetCurrentCamera();
void SetCurrentCamera(RenderCamera* camera);
