/*
 * Builds the list of cameras and turns one of them into a stream of BGRA frames. The list comes
 * from a test override when one is set, otherwise from probed V4L2 nodes followed by the movie
 * files in the settings. A LoopedFileCamera owns a thread that idles until Start, then opens a
 * MovieDecoder, paces and converts its frames, and publishes the newest one. The mutex guards the
 * flags, the published frame and the error, while the decoder and working buffers stay local to
 * the thread.
 */
#include "Platform/Media/CameraSources.h"

#include "Platform/Media/MovieDecoder.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Platform/Services/ServiceFiles.h"
#include "Platform/Services/ServiceSettings.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace
{
// Borrowed, not copied: the list must outlive its use here, and null brings back the real sources.
const std::vector<CameraSource>* gTestSources = nullptr;

const CapturePreset kPresets[] = {{192, 144}, {480, 360}, {640, 480}, {1280, 720}};
} // namespace

std::vector<CameraSource> ListV4L2Devices(const std::string& folder)
{
    std::vector<std::pair<int, std::string>> candidates;
    if (DIR* directory = opendir(folder.c_str()))
    {
        while (dirent* entry = readdir(directory))
        {
            const char* name = entry->d_name;
            if (std::strncmp(name, "video", 5) != 0 || name[5] == '\0')
                continue;
            char* end = nullptr;
            const long number = std::strtol(name + 5, &end, 10);
            // Only a whole decimal suffix passes: "video10" gives 10, while "video2a" stops at the
            // "a" and is dropped.
            if (end != nullptr && *end == '\0' && number >= 0 && number < 4096)
                candidates.emplace_back(int(number), folder + "/" + name);
        }
        closedir(directory);
    }
    // Sorting on the number first puts video2 before video10, which plain path order would not.
    std::sort(candidates.begin(), candidates.end());
    std::vector<CameraSource> devices;
    for (const auto& [number, path] : candidates)
    {
        const int fd = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        v4l2_capability capability;
        std::memset(&capability, 0, sizeof(capability));
        const bool answered = ioctl(fd, VIDIOC_QUERYCAP, &capability) == 0;
        close(fd);
        if (!answered)
            continue;
        // A driver that sets V4L2_CAP_DEVICE_CAPS reports the whole hardware in capabilities and
        // this node alone in device_caps, so a camera's metadata node is not listed as a capture
        // device.
        const uint32_t caps = (capability.capabilities & V4L2_CAP_DEVICE_CAPS) != 0 ? capability.device_caps : capability.capabilities;
        if ((caps & V4L2_CAP_VIDEO_CAPTURE) == 0)
            continue;
        CameraSource source;
        // The card's name is a fixed-size field, not always terminated.
        const char* card = reinterpret_cast<const char*>(capability.card);
        source.name = std::string(card, strnlen(card, sizeof(capability.card)));
        if (source.name.empty())
            source.name = "Camera";
        source.device = path;
        devices.push_back(source);
    }
    return devices;
}

std::vector<CameraSource> GetCameraSources()
{
    if (gTestSources != nullptr)
        return *gTestSources;
    const nlohmann::json settings = ReadServiceSettingsObject("media");
    const ServiceFields fields(settings, GetServiceSettingsFile(), "media");
    std::vector<CameraSource> sources;
    if (fields.Bool("v4l2", true))
        sources = ListV4L2Devices();
    const nlohmann::json& cameras = fields.Array("cameras");
    for (size_t i = 0; i < cameras.size(); ++i)
    {
        const ServiceFields entry = fields.Element(cameras[i], "cameras", i);
        CameraSource source;
        source.file = entry.Text("file");
        if (source.file.empty())
            continue;
        source.name = entry.Text("name", "Camera");
        source.front = entry.Bool("front", false);
        sources.push_back(source);
    }
    return sources;
}

void SetCameraSourcesForTests(const std::vector<CameraSource>* sources)
{
    gTestSources = sources;
}

// For a request of 560, 192 is taken first, 480 replaces it at distance 80, and 640, also at 80,
// fails the strict comparison, so 480 x 360 stays.
CapturePreset ChooseCapturePreset(int requestedWidth)
{
    const CapturePreset* chosen = nullptr;
    for (const CapturePreset& preset : kPresets)
    {
        if (chosen == nullptr || std::abs(preset.width - requestedWidth) < std::abs(chosen->width - requestedWidth))
            chosen = &preset;
    }
    return *chosen;
}

LoopedFileCamera::LoopedFileCamera(const CameraSource& source, int width, int height, float fps)
    : m_Source(source), m_RequestedWidth(width), m_RequestedHeight(height), m_FPS(fps)
{
    // Started in the body, once every member exists, because Run uses the mutex, condition and
    // flags at once; it then waits for Start.
    m_Thread = std::thread([this] { Run(); });
}

LoopedFileCamera::~LoopedFileCamera()
{
    {
        // Changed under the lock so the thread cannot miss it between testing its condition and
        // going to sleep.
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Quit = true;
    }
    m_Changed.notify_all();
    // Run uses the members, so it has to end before they are destroyed; a paced sleep in progress
    // is waited out.
    m_Thread.join();
}

void LoopedFileCamera::Start()
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Running = true;
    }
    m_Changed.notify_all();
}

// No notification is needed: Run looks at the flag before its next decode, so a frame already
// under way is still published.
void LoopedFileCamera::Pause()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Running = false;
}

bool LoopedFileCamera::ReadFrame(int& width, int& height, std::vector<uint8_t>& bgra)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (!m_Fresh)
        return false;
    // Each published frame is handed out at most once; until the next, calls return false and
    // leave the arguments untouched.
    m_Fresh = false;
    width = m_Width;
    height = m_Height;
    bgra = m_Frame;
    return true;
}

bool LoopedFileCamera::HasFailed(std::string& reason)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    reason = m_Error;
    return m_Failed;
}

int LoopedFileCamera::GetFrameCount()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_FrameCount;
}

void LoopedFileCamera::Run()
{
    pthread_setname_np(pthread_self(), "cameraQueue");
    std::unique_ptr<MovieDecoder> decoder;
    std::vector<uint8_t> rgba;
    std::vector<uint8_t> bgra;
    auto clock = std::chrono::steady_clock::now;
    auto loopStart = clock();
    // A rate of 0 or below sets no frame duration: frames come at the file's own times.
    const double frameDuration = m_FPS > 0.0f ? 1.0 / double(m_FPS) : 0.0;
    auto lastFrame = clock();
    for (;;)
    {
        {
            std::unique_lock<std::mutex> lock(m_Mutex);
            m_Changed.wait(lock, [this] { return m_Quit || m_Running; });
            if (m_Quit)
                return;
        }
        if (!decoder)
        {
            decoder = std::make_unique<MovieDecoder>();
            std::string error;
            const bool opened = m_Source.device.empty()
                                    ? decoder->Open(m_Source.file, error)
                                    : decoder->OpenCaptureDevice(m_Source.device, m_RequestedWidth, m_RequestedHeight, int(m_FPS), error);
            if (!opened)
            {
                // Not tried again: the camera fails, with its reason, until it is stopped.
                decoder.reset();
                ErrorString("The camera " + m_Source.name + " cannot be opened: " + error);
                std::unique_lock<std::mutex> lock(m_Mutex);
                m_Failed = true;
                m_Error = error;
                m_Changed.wait(lock, [this] { return m_Quit; });
                return;
            }
            // File times are measured from here, so each new pass of the movie is paced from its
            // own opening.
            loopStart = clock();
        }
        double time = 0.0;
        int width = 0, height = 0;
        if (!decoder->NextFrame(rgba, width, height, time))
        {
            decoder.reset(); // the loop starts again
            continue;
        }
        // Pace: the file's time (a device gives its frames live), and at least the frame duration
        // since the last frame.
        auto due = m_Source.device.empty() ? loopStart + std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(time))
                                           : clock();
        // Frames are delayed, not dropped: at 10 fps a file frame stamped 0.04 s waits until 0.1 s
        // after the previous one, so a faster file plays slowly.
        auto earliest = lastFrame + std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(frameDuration));
        std::this_thread::sleep_until(std::max(due, earliest));
        lastFrame = clock();
        bgra.resize(rgba.size());
        // RGBA top row first into BGRA bottom row first.
        const size_t row = size_t(width) * 4;
        // With height 3, output row 0 reads source row 2, row 1 reads row 1 and row 2 reads row 0.
        for (int y = 0; y < height; ++y)
        {
            const uint8_t* from = rgba.data() + size_t(height - 1 - y) * row;
            uint8_t* to = bgra.data() + size_t(y) * row;
            for (int x = 0; x < width; ++x)
            {
                to[x * 4 + 0] = from[x * 4 + 2];
                to[x * 4 + 1] = from[x * 4 + 1];
                to[x * 4 + 2] = from[x * 4 + 0];
                to[x * 4 + 3] = from[x * 4 + 3];
            }
        }
        // Conversion is finished before locking, so a reader waits only for this short step. The
        // swap also hands the old buffer back for reuse in the next turn, and a frame nobody read
        // is replaced.
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Frame.swap(bgra);
        m_Width = width;
        m_Height = height;
        m_Fresh = true;
        ++m_FrameCount;
    }
}
