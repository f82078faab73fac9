#pragma once
// The texture that shows a device camera's picture (class 158): the requested device, size and
// frame rate, and the capture the host opens for it on the first Play. Frames reach the video
// buffer of the base at each update; scripts read their pixels. The host's capture is reached
// through CameraCapture: without an installed back end there is no camera. Main thread only.

#include "Runtime/Graphics/BaseVideoTexture.h"
#include "Runtime/Math/Color.h"

#include <memory>
#include <string>
#include <vector>

// One camera the host lists; flags bit 1 = front-facing.
struct CameraDeviceInfo
{
    std::string name;
    int flags = 0;
};

// An open camera of the host.
class CameraCaptureSession
{
public:
    virtual ~CameraCaptureSession() = default;
    virtual void Start() = 0;
    virtual void Pause() = 0;
    // The newest frame when one arrived since the last call: its size and ARGB32 pixels, bottom row
    // first, width x height of them.
    virtual bool ReadFrame(int& width, int& height, std::vector<uint32_t>& pixels) = 0;
    // Degrees the picture must be turned clockwise for the screen's orientation.
    virtual int GetRotationAngle() const { return 0; }
    // True once the camera failed for good (its reason logged): the texture stops playing.
    virtual bool HasFailed() { return false; }
};

// The host's cameras.
class CameraCaptureBackend
{
public:
    virtual ~CameraCaptureBackend() = default;
    virtual std::vector<CameraDeviceInfo> ListDevices() = 0;
    // Null when the device cannot be opened (the reason logged).
    virtual std::unique_ptr<CameraCaptureSession> Open(const CameraDeviceInfo& device, int width, int height, float fps) = 0;
};

namespace CameraCapture
{
// Not owned; null removes it.
void SetBackend(CameraCaptureBackend* backend);
CameraCaptureBackend* GetBackend();
// The host's cameras in its order; a name already listed gets " 1", " 2", ... appended until new.
std::vector<CameraDeviceInfo> GetDevices();
} // namespace CameraCapture

class WebCamTexture : public BaseVideoTexture
{
    REGISTER_DERIVED_CLASS(WebCamTexture, BaseVideoTexture)
public:
    WebCamTexture(MemLabelIdentifier label, ObjectCreationMode mode);
    ~WebCamTexture() override;

    void Update() override;
    // Opens the capture on first use (the device of the requested name, or the first one).
    void Play() override;
    void Pause() override;
    // Ends and frees the capture; the next Play chooses the device again.
    void Stop() override;
    int GetVideoRotationAngle() const override;

    bool IsCaptureRunning() const { return m_Session != nullptr; }

    const std::string& GetRequestedDeviceName() const { return m_DeviceName; }
    void SetRequestedDeviceName(const std::string& name) { m_DeviceName = name; }
    int GetRequestedWidth() const { return m_RequestedWidth; }
    void SetRequestedWidth(int width) { m_RequestedWidth = width; }
    int GetRequestedHeight() const { return m_RequestedHeight; }
    void SetRequestedHeight(int height) { m_RequestedHeight = height; }
    float GetRequestedFPS() const { return m_RequestedFPS; }
    void SetRequestedFPS(float fps) { m_RequestedFPS = fps; }

    // The latest frame's pixel, coordinates outside clamped or wrapped as the wrap mode says.
    ColorRGBAf GetPixel(int x, int y) const;
    // A rectangle of the latest frame, row by row from row y up; false (logged) when it does not
    // lie inside the frame.
    bool GetPixels(int x, int y, int blockWidth, int blockHeight, ColorRGBAf* colors) const;
    // The frame as RGBA32 into byteCount bytes of width x height pixels; false (logged) when they
    // do not hold it.
    bool GetImageRGBA32(ColorRGBA32* pixels, size_t byteCount) const;

private:
    std::string m_DeviceName;
    int m_RequestedWidth = 0;
    int m_RequestedHeight = 0;
    float m_RequestedFPS = 0.0f;
    std::unique_ptr<CameraCaptureSession> m_Session;
    std::vector<uint32_t> m_Frame;
};

int RegisterClass_WebCamTexture();
