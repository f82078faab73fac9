#pragma once
// The atlas the terrain's billboards read: every tree prototype rendered, unbent and unscaled, into
// its own cell of one render texture 256 texels high, seen from the viewing camera's angle. A private
// orthographic camera (disabled, culling nothing) renders it again only when the viewing camera has
// turned by 0.1 degrees or more, or after Invalidate. Without render textures or vertex programs
// nothing is created and no billboards are drawn. Main thread only.

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Serialize/SerializeTypes.h"

#include <vector>

class Camera;
class RenderTexture;
class TreeDatabase;

class ImposterRenderTexture
{
public:
    static constexpr int kCellHeight = 256;
    static constexpr int kMaxWidth = 2048;

    explicit ImposterRenderTexture(const TreeDatabase& database);
    ~ImposterRenderTexture();
    ImposterRenderTexture(const ImposterRenderTexture&) = delete;
    ImposterRenderTexture& operator=(const ImposterRenderTexture&) = delete;

    // Render textures usable and vertex programs supported on this device.
    static bool IsSupportedByDevice();
    // The atlas width for prototypes of these aspect ratios (width / height): their cells side by
    // side, rounded to the nearer power of two, at most kMaxWidth.
    static int AtlasWidth(const std::vector<float>& aspects, std::vector<Rectf>* cells = nullptr);

    // Renders the atlas again when the viewing camera turned enough since the last time, or the
    // texture lost its surfaces. The current camera is made current again afterwards.
    void UpdateImposters(const Camera& viewer);
    // The next update renders, whatever the viewing angles.
    void Invalidate();
    // From the stored pitch: (1 - cos pitch, the weight of the camera's up in the billboards' up).
    void GetBillboardParams(float& pitchWeight, float& upWeight) const;

    bool IsSupported() const { return m_Supported; }
    // Null when not supported, or once destroyed elsewhere (the scene torn down first).
    RenderTexture* GetTexture() const;
    Camera* GetCamera() const;
    const std::vector<Rectf>& GetRects() const { return m_Rects; }
    const Matrix4x4f& GetCameraToWorld() const { return m_CameraToWorld; }
    // Radians; +infinity before the first rendering and after Invalidate.
    float GetCameraPitch() const { return m_CameraPitch; }
    float GetCameraYaw() const { return m_CameraYaw; }
    // How often the atlas was rendered (for tests).
    int GetRenderCount() const { return m_RenderCount; }

private:
    void Render();

    const TreeDatabase& m_Database;
    std::vector<Rectf> m_Rects;
    SInt32 m_CameraHolderID = 0;
    SInt32 m_CameraID = 0;
    SInt32 m_TextureID = 0;
    bool m_Supported = false;
    float m_CameraPitch;
    float m_CameraYaw;
    Matrix4x4f m_CameraToWorld = Matrix4x4f::identity;
    int m_RenderCount = 0;
};
