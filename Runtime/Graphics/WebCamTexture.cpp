/*
 * Shows a camera's frames in the base class's video buffer and reads pixels back out of that
 * buffer. Play picks a device and opens a session through the installed back end; Update takes the
 * newest frame into m_Frame, copies it into the buffer and uploads it. A null m_Session is the
 * stopped state: Stop drops the session, while Pause keeps it for the next Play. Without a back
 * end the device list is empty, so one must be set before a Play that is to find a camera.
 */
#include "Runtime/Graphics/WebCamTexture.h"

#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cstring>
#include <set>

namespace
{
CameraCaptureBackend* gBackend = nullptr;

// Repeat or clamp a coordinate into 0 ... size - 1.
int WrapCoordinate(int value, int size, bool clamp)
{
    if (clamp)
        return std::clamp(value, 0, size - 1);
    // In C++ the remainder takes the sign of the value, so a negative one is moved up by one size:
    // with size 4, -1 stays -1 and becomes 3, while -4 gives 0.
    const int wrapped = value % size;
    return wrapped < 0 ? wrapped + size : wrapped;
}

// ARGB32 bytes (alpha first in memory) to a colour.
ColorRGBAf ARGBToColor(uint32_t pixel)
{
    uint8_t bytes[4];
    std::memcpy(bytes, &pixel, 4);
    return ColorRGBAf(bytes[1] / 255.0f, bytes[2] / 255.0f, bytes[3] / 255.0f, bytes[0] / 255.0f);
}
} // namespace

namespace CameraCapture
{
void SetBackend(CameraCaptureBackend* backend)
{
    gBackend = backend;
}

CameraCaptureBackend* GetBackend()
{
    return gBackend;
}

std::vector<CameraDeviceInfo> GetDevices()
{
    std::vector<CameraDeviceInfo> devices = gBackend != nullptr ? gBackend->ListDevices() : std::vector<CameraDeviceInfo>();
    // A name already listed gets " 1", then " 2" and so on appended until it is new: the appended
    // parts add up ("Cam", "Cam 1", "Cam 1 2").
    std::set<std::string> seen;
    for (CameraDeviceInfo& device : devices)
    {
        // Play finds a device by its name alone, so equal names would hide all but the first
        // camera.
        for (int number = 1; seen.count(device.name) != 0; ++number)
            device.name += " " + std::to_string(number);
        seen.insert(device.name);
    }
    return devices;
}
} // namespace CameraCapture

WebCamTexture::WebCamTexture(MemLabelIdentifier label, ObjectCreationMode mode) : BaseVideoTexture(label, mode)
{
}

WebCamTexture::~WebCamTexture() = default;

void WebCamTexture::Play()
{
    // An open session is kept, so a changed device name, size or rate has no effect until Stop has
    // dropped it.
    if (m_Session == nullptr)
    {
        const std::vector<CameraDeviceInfo> devices = CameraCapture::GetDevices();
        const CameraDeviceInfo* chosen = nullptr;
        for (const CameraDeviceInfo& device : devices)
        {
            if (m_DeviceName.empty() || device.name == m_DeviceName)
            {
                // This points into the local list, so it is used only inside this block. A device
                // can be found only if a back end listed it, so gBackend is set when Open is
                // called.
                chosen = &device;
                break;
            }
        }
        // Without a device the texture still plays; no frames arrive.
        if (chosen == nullptr)
            ErrorStringObject(m_DeviceName.empty() ? std::string("No available webcams are found. Either there is no webcam connected, or they "
                                                                 "are all in use by other applications (like Skype).")
                                                   : "Cannot find webcam device " + m_DeviceName + ".",
                              GetInstanceID());
        else
            m_Session = gBackend->Open(*chosen, m_RequestedWidth, m_RequestedHeight, m_RequestedFPS);
    }
    if (m_Session != nullptr)
        m_Session->Start();
    BaseVideoTexture::Play();
}

void WebCamTexture::Pause()
{
    if (m_Session != nullptr)
        m_Session->Pause();
    BaseVideoTexture::Pause();
}

void WebCamTexture::Stop()
{
    m_Session.reset();
    BaseVideoTexture::Stop();
}

int WebCamTexture::GetVideoRotationAngle() const
{
    return m_Session != nullptr ? m_Session->GetRotationAngle() : 0;
}

void WebCamTexture::Update()
{
    int width = 0;
    int height = 0;
    if (m_Session != nullptr && m_Session->HasFailed())
    {
        // The reason is logged where it failed; isPlaying now says so too.
        Stop();
        return;
    }
    if (m_Session == nullptr || !m_Session->ReadFrame(width, height, m_Frame))
        return;
    // The copy below reads width x height pixels, so a frame with fewer is dropped and the last
    // picture stays.
    if (width <= 0 || height <= 0 || m_Frame.size() < size_t(width) * size_t(height))
        return;
    // The buffer takes the size the camera delivers, which may differ from the requested one.
    if (GetImageBuffer() == nullptr || width != GetVideoWidth() || height != GetVideoHeight())
        InitVideoMemory(width, height);
    uint32_t* buffer = GetImageBuffer();
    if (buffer == nullptr)
        return;
    // Frame rows are packed but buffer rows are GetRowLength() pixels apart, so one copy of the
    // whole frame would skew the picture where the two differ.
    for (int row = 0; row < height; ++row)
        std::memcpy(buffer + size_t(row) * GetRowLength(), m_Frame.data() + size_t(row) * width, size_t(width) * 4);
    UploadTextureData();
    SetUpdatedThisFrame(true);
}

ColorRGBAf WebCamTexture::GetPixel(int x, int y) const
{
    const uint32_t* buffer = GetImageBuffer();
    if (buffer == nullptr)
        return ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    const bool clamp = GetWrapMode() == 1;
    const int column = WrapCoordinate(x, GetVideoWidth(), clamp);
    const int row = WrapCoordinate(y, GetVideoHeight(), clamp);
    return ARGBToColor(buffer[size_t(row) * GetRowLength() + size_t(column)]);
}

bool WebCamTexture::GetPixels(int x, int y, int blockWidth, int blockHeight, ColorRGBAf* colors) const
{
    const uint32_t* buffer = GetImageBuffer();
    if (buffer == nullptr)
        return false;
    // The sums are 64-bit because x = 2147483647 plus a width of 1 would overflow an int. An empty
    // block within the frame passes and writes nothing.
    if (x < 0 || y < 0 || blockWidth < 0 || blockHeight < 0 || int64_t(x) + blockWidth > GetVideoWidth() ||
        int64_t(y) + blockHeight > GetVideoHeight())
    {
        ErrorStringObject("Texture rectangle is out of bounds", GetInstanceID());
        return false;
    }
    for (int row = 0; row < blockHeight; ++row)
    {
        for (int column = 0; column < blockWidth; ++column)
            colors[size_t(row) * blockWidth + column] = ARGBToColor(buffer[size_t(y + row) * GetRowLength() + size_t(x + column)]);
    }
    return true;
}

bool WebCamTexture::GetImageRGBA32(ColorRGBA32* pixels, size_t byteCount) const
{
    const int width = GetDataWidth();
    const int height = GetDataHeight();
    if (byteCount < size_t(width) * 4 * size_t(height))
    {
        ErrorStringObject("Buffer is too small to get image data", GetInstanceID());
        return false;
    }
    uint32_t* buffer = GetImageBuffer();
    if (buffer == nullptr)
        return false;
    // The strides are in bytes and may differ: source rows keep the buffer's row length, target
    // rows are packed. The blit converts between the two formats.
    ImageReference source(width, height, GetRowLength() * 4, GetBufferTextureFormat(), buffer);
    ImageReference target(width, height, width * 4, kTexFormatRGBA32, pixels);
    target.BlitImage(source);
    return true;
}

IMPLEMENT_CLASS(WebCamTexture)
