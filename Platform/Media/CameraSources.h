#pragma once
// The local cameras: the machine's V4L2 capture devices ("/dev/video*" that answer as video
// capture devices, named by their card; "media" setting "v4l2": false leaves them out), then movie
// files played in a loop, listed in the "media" section of the services settings
// ({"cameras": [{"name": "Cam", "file": "<movie>", "front": false}]}). An open camera decodes on
// its own thread named "cameraQueue" and keeps the newest whole frame; the reader takes it under
// the frame's lock, so a read never mixes two frames.

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct CameraSource
{
    std::string name;
    // A movie file played in a loop, or (device set) none.
    std::string file;
    bool front = false;
    // A V4L2 capture device ("/dev/video0"); empty for a file.
    std::string device;
};

// The capture devices among the folder's "video<n>" entries, in number order: each opened and
// asked for its capabilities (a device that is not a video capture device, or cannot be opened,
// is left out), named by its card.
std::vector<CameraSource> ListV4L2Devices(const std::string& folder = "/dev");

// From the settings unless set (tests); an empty list set means none.
std::vector<CameraSource> GetCameraSources();
void SetCameraSourcesForTests(const std::vector<CameraSource>* sources);

struct CapturePreset
{
    int width;
    int height;
};
// The preset whose width is closest to the requested one: 192 x 144, 480 x 360, 640 x 480 or
// 1280 x 720 (the first of equals).
CapturePreset ChooseCapturePreset(int requestedWidth);

class LoopedFileCamera
{
public:
    // fps <= 0: the file's own frame times (a device's own rate). A device is asked for the size.
    LoopedFileCamera(const CameraSource& source, int width, int height, float fps);
    ~LoopedFileCamera();
    LoopedFileCamera(const LoopedFileCamera&) = delete;
    LoopedFileCamera& operator=(const LoopedFileCamera&) = delete;

    void Start();
    void Pause();
    // The newest frame since the last read: BGRA bytes, bottom row first, width x height x 4.
    bool ReadFrame(int& width, int& height, std::vector<uint8_t>& bgra);
    bool IsFrontFacing() const { return m_Source.front; }
    // Frames decoded so far (tests).
    int GetFrameCount();
    // True, with the reason (logged once), once the source could not be opened: no frame will come.
    bool HasFailed(std::string& reason);

private:
    void Run();

    CameraSource m_Source;
    int m_RequestedWidth;
    int m_RequestedHeight;
    float m_FPS;
    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    bool m_Running = false;
    bool m_Quit = false;
    bool m_Fresh = false;
    int m_Width = 0;
    int m_Height = 0;
    int m_FrameCount = 0;
    bool m_Failed = false;
    std::string m_Error;
    std::vector<uint8_t> m_Frame;
    std::thread m_Thread;
};
