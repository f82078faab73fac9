/*
 * Serves WebCamTexture from the local looped-file cameras. The backend lists the camera sources as
 * devices, and Open finds the asked device by name in the engine's own list, then takes the source
 * at the same place. The session it returns owns its camera, passes start and pause on to it, and
 * reorders the bytes of each frame it reads.
 */
#include "Classes/Services/CameraBackend.h"

#include "Platform/Media/CameraSources.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Graphics/WebCamTexture.h"

#include <cstring>

namespace
{
class LocalCameraSession : public CameraCaptureSession
{
public:
    LocalCameraSession(const CameraSource& source, int width, int height, float fps) : m_Camera(source, width, height, fps) {}
    void Start() override { m_Camera.Start(); }
    void Pause() override { m_Camera.Pause(); }
    bool ReadFrame(int& width, int& height, std::vector<uint32_t>& pixels) override
    {
        // With no frame to give, the caller's pixels stay as they were.
        if (!m_Camera.ReadFrame(width, height, m_BGRA))
            return false;
        // BGRA bytes into the texture's ARGB bytes.
        pixels.resize(size_t(width) * size_t(height));
        // Works byte by byte, so the result does not hang on the machine's byte order: B, G, R, A
        // of 10, 20, 30, 255 is stored as 255, 30, 20, 10.
        uint8_t* to = reinterpret_cast<uint8_t*>(pixels.data());
        for (size_t i = 0; i < pixels.size(); ++i)
        {
            to[i * 4 + 0] = m_BGRA[i * 4 + 3];
            to[i * 4 + 1] = m_BGRA[i * 4 + 2];
            to[i * 4 + 2] = m_BGRA[i * 4 + 1];
            to[i * 4 + 3] = m_BGRA[i * 4 + 0];
        }
        return true;
    }
    bool HasFailed() override
    {
        std::string reason;
        return m_Camera.HasFailed(reason);
    }
    int GetRotationAngle() const override
    {
        // Without a screen manager the orientation counts as 0, which gives an angle of 0.
        const int orientation = GetScreenManagerPtr() != nullptr ? GetScreenManager().GetScreenOrientation() : 0;
        return CameraRotationAngle(orientation, m_Camera.IsFrontFacing());
    }

private:
    LoopedFileCamera m_Camera;
    std::vector<uint8_t> m_BGRA;
};

class LocalCameraBackend : public CameraCaptureBackend
{
public:
    std::vector<CameraDeviceInfo> ListDevices() override
    {
        std::vector<CameraDeviceInfo> devices;
        for (const CameraSource& source : GetCameraSources())
            devices.push_back(CameraDeviceInfo{source.name, source.front ? 1 : 0});
        return devices;
    }
    // Devices are matched by their place in the list: the texture's names are made unique from it.
    std::unique_ptr<CameraCaptureSession> Open(const CameraDeviceInfo& device, int width, int height, float fps) override
    {
        const std::vector<CameraSource> sources = GetCameraSources();
        const std::vector<CameraDeviceInfo> listed = CameraCapture::GetDevices();
        // The two lists are fetched separately, so the index is held within both.
        for (size_t i = 0; i < listed.size() && i < sources.size(); ++i)
        {
            if (listed[i].name == device.name)
            {
                // The width alone picks the preset; the asked height has no say.
                const CapturePreset preset = ChooseCapturePreset(width);
                (void)height;
                return std::make_unique<LocalCameraSession>(sources[i], preset.width, preset.height, fps);
            }
        }
        return nullptr;
    }
};
} // namespace

CameraCaptureBackend& GetLocalCameraBackend()
{
    static LocalCameraBackend backend;
    return backend;
}

int CameraRotationAngle(int screenOrientation, bool frontFacing)
{
    switch (screenOrientation)
    {
    case 1: return 90;
    case 2: return 270;
    case 3: return frontFacing ? 180 : 0;
    case 4: return frontFacing ? 0 : 180;
    default: return 0;
    }
}
