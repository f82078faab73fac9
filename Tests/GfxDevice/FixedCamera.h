/*
 * Answers each camera query from values stored at construction, so a test decides exactly which
 * rectangles and matrices the code under test reads. The fields are public and the getters return
 * copies, so a changed field shows up at the next query.
 */
#pragma once
// A current camera for tests (SetCurrentCamera): fixed rectangles in pixels and fixed matrices.

#include "Runtime/Shaders/CurrentCamera.h"

class FixedCamera : public RenderCamera
{
public:
    FixedCamera(const Rectf& pixelRect, const Rectf& viewport, const Matrix4x4f& view = Matrix4x4f::identity,
                const Matrix4x4f& projection = Matrix4x4f::identity)
        : pixelRect(pixelRect), viewport(viewport), view(view), projection(projection)
    {
    }
    Rectf GetPixelRect() const override { return pixelRect; }
    Rectf GetScreenViewportRect() const override { return viewport; }
    Matrix4x4f GetProjectionMatrix() const override { return projection; }
    Matrix4x4f GetWorldToCameraMatrix() const override { return view; }
    bool IsHDR() const override { return false; }

    Rectf pixelRect;
    Rectf viewport;
    Matrix4x4f view;
    Matrix4x4f projection;
};
