// The camera's side of image filters: its filter list, whether it draws into a filter texture, and
// the render loop's step that runs a list.
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRenderLoop.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Graphics/RenderTexture.h"

namespace
{
// Neither OpenGL ES device restricts image filter textures under anti-aliasing.
const bool kDeviceRestrictsAntiAliasedFilters = false;

bool FilterTexturesRestricted()
{
    return kDeviceRestrictsAntiAliasedFilters && GetQualityAntiAliasing() > 1;
}
} // namespace

void Camera::AddImageFilter(const ImageFilter& filter)
{
    GetRenderLoop().GetImageFilters().AddImageFilter(filter);
}

void Camera::RemoveImageFilter(const ImageFilter& filter)
{
    GetRenderLoop().GetImageFilters().RemoveImageFilter(filter.behaviour, filter.callback);
}

bool Camera::UsesImageFilterTarget() const
{
    if (FilterTexturesRestricted())
        return false;
    return m_RenderLoop && m_RenderLoop->GetImageFilters().HasFilters();
}

bool Camera::RendersIntoTarget(bool usesTarget) const
{
    if (usesTarget || GetTargetTexture() != nullptr || m_TargetColorBuffer.IsValid())
        return false;
    return FilterTexturesRestricted() || (m_ClearFlags != kClearSkybox && m_ClearFlags != kClearSolidColor);
}

void CameraRenderLoop::ApplyImageFilters(RenderTexture* targetTexture, bool opaque)
{
    Camera& camera = *m_Camera;
    const bool usesTarget = camera.UsesImageFilterTarget();
    const bool hasFilters = m_ImageFilters.HasFilters();
    const bool intoTarget = hasFilters && camera.RendersIntoTarget(usesTarget);
    if (intoTarget)
    {
        RenderTexture* grab = opaque ? m_ImageFilters.GetFirstTarget() : m_ImageFilters.GetTargetTexture(usesTarget, true);
        if (grab != nullptr)
        {
            const RectInt r = RoundToRectInt(camera.GetPixelRect(true));
            grab->GrabPixels(r.x, r.y, int(r.width), int(r.height));
            grab->CorrectVerticalTexelSize(true);
        }
    }
    m_ImageFilters.DoRender(targetTexture, usesTarget, opaque, intoTarget, camera.IsHDR());
    // Without filters the camera keeps the target it has.
    if (opaque && !intoTarget && hasFilters)
        camera.SetCurrentTargetTexture(m_ImageFilters.GetTargetTexture(usesTarget, false));
}
