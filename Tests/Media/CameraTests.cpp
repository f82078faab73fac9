// The local cameras behind WebCamTexture: names made unique as the list is built, the capture
// preset nearest the requested width, the picture's rotation, and frames of a looped movie read
// whole while the "cameraQueue" thread decodes the next ones.

#include "Classes/Services/CameraBackend.h"
#include "Platform/Media/CameraSources.h"
#include "Runtime/Graphics/WebCamTexture.h"
#include "Tests/Common/ConsoleCapture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <unistd.h>

namespace
{
TEST(Cameras, RepeatedNamesGrowUntilTheyAreNew)
{
    const std::vector<CameraSource> sources = {{"Cam", "", false, ""}, {"Cam", "", true, ""}, {"Cam", "", false, ""}, {"Other", "", false, ""}};
    SetCameraSourcesForTests(&sources);
    CameraCapture::SetBackend(&GetLocalCameraBackend());
    const std::vector<CameraDeviceInfo> devices = CameraCapture::GetDevices();
    ASSERT_EQ(devices.size(), 4u);
    EXPECT_EQ(devices[0].name, "Cam");
    EXPECT_EQ(devices[1].name, "Cam 1");
    // The third camera finds "Cam" taken, then "Cam 1" as well, and the next number is added to
    // that longer name instead of replacing its suffix.
    EXPECT_EQ(devices[2].name, "Cam 1 2");
    EXPECT_EQ(devices[3].name, "Other");
    EXPECT_EQ(devices[1].flags, 1) << "front-facing";
    // Both overrides outlast the test body, so they are taken back before the local source list
    // goes out of scope.
    CameraCapture::SetBackend(nullptr);
    SetCameraSourcesForTests(nullptr);
}

TEST(Cameras, PresetsAndRotation)
{
    // Nearest means the smallest difference in width: 420 is 60 from 480 but 228 from 192, and
    // 1000 is 280 from 1280 but 360 from 640. A width of 0 lands on the smallest preset.
    const std::pair<int, CapturePreset> presets[] = {{600, {640, 480}}, {300, {192, 144}}, {0, {192, 144}}, {1000, {1280, 720}}, {420, {480, 360}}};
    for (const auto& [width, preset] : presets)
    {
        EXPECT_EQ(ChooseCapturePreset(width).width, preset.width) << width;
        EXPECT_EQ(ChooseCapturePreset(width).height, preset.height) << width;
    }
    // Orientations 3 and 4 appear for both camera sides, and their answers of 0 and 180 swap
    // between front and back. Orientation 0 gives no rotation.
    const struct
    {
        int orientation;
        bool front;
        int angle;
    } rotations[] = {{1, false, 90}, {2, true, 270}, {3, true, 180}, {3, false, 0}, {4, true, 0}, {4, false, 180}, {0, true, 0}};
    for (const auto& r : rotations)
        EXPECT_EQ(CameraRotationAngle(r.orientation, r.front), r.angle) << r.orientation << " " << r.front;
}

TEST(Cameras, ALoopedMovieDeliversWholeFrames)
{
    // Frames alternate red and blue; each is one colour.
    const std::string file = "/tmp/ilvar-camera-" + std::to_string(getpid()) + ".ts";
    // N is the frame number, so even frames are blue and odd ones red. With -g 1 each frame is
    // coded on its own, which keeps one colour from bleeding into the next. Half a second at 30
    // frames a second makes 15 frames.
    const std::string command = std::string(ILVAR_FFMPEG_TOOL) + " -loglevel error -y -f lavfi -i \"color=c=black:s=32x24:r=30:d=0.5," +
                                "geq=r='255*mod(N,2)':g=0:b='255*(1-mod(N,2))'\" -c:v mpeg2video -g 1 -q:v 2 -f mpegts " + file;
    ASSERT_EQ(std::system(command.c_str()), 0);
    // The size asked for is 640 x 480, but the checks below expect the movie's own 32 x 24: a file
    // is not scaled to the request.
    LoopedFileCamera camera(CameraSource{"Cam", file, false, ""}, 640, 480, 0.0f);
    camera.Start();
    int whole = 0;
    int red = 0;
    int blue = 0;
    std::vector<uint8_t> frame;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (whole < 40 && std::chrono::steady_clock::now() < end)
    {
        int width = 0;
        int height = 0;
        // False means no frame is ready yet, which is normal while the other thread decodes, so
        // the loop waits briefly and asks again until the deadline.
        if (!camera.ReadFrame(width, height, frame))
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            continue;
        }
        ASSERT_EQ(width, 32);
        ASSERT_EQ(height, 24);
        ASSERT_EQ(frame.size(), size_t(32 * 24 * 4));
        // BGRA: blue is byte 0, red byte 2.
        const bool isRed = frame[2] > 128;
        // The first pixel names the frame's colour and the rest must agree. A buffer overwritten
        // during the read would mix two neighbouring frames, and so red and blue. The threshold of
        // 128 leaves room for the loss of MPEG-2 coding.
        for (size_t i = 0; i < frame.size(); i += 4)
        {
            const bool pixelRed = frame[i + 2] > 128 && frame[i] < 128;
            const bool pixelBlue = frame[i] > 128 && frame[i + 2] < 128;
            ASSERT_TRUE(isRed ? pixelRed : pixelBlue) << "pixel " << i / 4 << " of read " << whole << " is of another frame";
        }
        (isRed ? red : blue) += 1;
        ++whole;
    }
    // One pass of the movie has 15 frames, so 20 reads go past its end.
    EXPECT_GE(whole, 20) << "frames keep coming, the movie looping";
    EXPECT_GT(red, 0);
    EXPECT_GT(blue, 0);
    camera.Pause();
    std::remove(file.c_str());
}
} // namespace

TEST(Cameras, OnlyEntriesThatAnswerAsCaptureDevicesAreListed)
{
    char folder[] = "/tmp/ilvar-v4l2-XXXXXX";
    // mkdtemp writes the unique name over the X's, so the template has to be a writable array and
    // not a string literal.
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string dir = folder;
    // Regular files and names without a number are not devices.
    for (const char* name : {"/video0", "/video", "/videoX", "/video12"})
        std::system(("touch " + dir + name).c_str());
    EXPECT_TRUE(ListV4L2Devices(dir).empty());
    // A folder that does not exist gives an empty list, the same answer as one without devices.
    EXPECT_TRUE(ListV4L2Devices(dir + "/missing").empty());
    std::system(("rm -rf " + dir).c_str());
}

TEST(Cameras, AV4L2DeviceDeliversFramesOfItsSize)
{
    const std::vector<CameraSource> devices = ListV4L2Devices();
    if (devices.empty())
        GTEST_SKIP() << "no V4L2 capture device on this machine (no /dev/video* answers as one)";
    EXPECT_FALSE(devices[0].name.empty());
    LoopedFileCamera camera(devices[0], 640, 480, 30.0f);
    camera.Start();
    int width = 0, height = 0;
    std::vector<uint8_t> bgra;
    bool got = false;
    // 500 tries 10 ms apart give the device about five seconds to start up and deliver.
    for (int i = 0; i < 500 && !got; ++i)
    {
        got = camera.ReadFrame(width, height, bgra);
        if (!got)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(got) << "a frame within five seconds from " << devices[0].device;
    EXPECT_GT(width, 0);
    // A device may choose another size than the one requested, so the buffer is measured against
    // the size reported with the frame: four bytes a pixel without padding between rows, 1228800
    // for 640 x 480.
    EXPECT_EQ(bgra.size(), size_t(width) * size_t(height) * 4);
}

TEST(Cameras, AFileThatCannotBeOpenedFailsOnceWithItsReason)
{
    // Set up before the camera starts, so that the failure cannot be logged ahead of the capture.
    ConsoleCapture console;
    LoopedFileCamera camera(CameraSource{"Cam", "/tmp/ilvar-no-such-camera.ts", false, ""}, 640, 480, 0.0f);
    camera.Start();
    std::string reason;
    // Start does not report the failure itself; it is polled for up to about a second, and
    // HasFailed fills in the reason.
    for (int i = 0; i < 200 && !camera.HasFailed(reason); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(camera.HasFailed(reason));
    EXPECT_NE(reason.find("ilvar-no-such-camera.ts"), std::string::npos) << reason;
    // Leaves time for a second attempt to show up as another console entry before they are
    // counted.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    EXPECT_EQ(console.EntryCount(), 1) << "logged once, not tried again: " << console.Text();
}
