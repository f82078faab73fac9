#pragma once
// The host's sound output device: interleaved 32-bit float frames pulled by the device's own
// thread through a callback. Main thread: Open, Close and the driver count.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

// Fills frameCount interleaved frames; called on the device thread.
typedef void (*ShellAudioPullFunction)(void* userData, float* frames, size_t frameCount);

class ShellAudioDevice
{
public:
    // Output devices the host offers; 0 when there is no sound device (or no audio driver).
    static int GetOutputDeviceCount();
    // Opens the default output device and starts pulling. Null when the device refuses the format.
    static std::unique_ptr<ShellAudioDevice> Open(int sampleRate, int channels, int blockFrames,
                                                  ShellAudioPullFunction pull, void* userData);
    ~ShellAudioDevice(); // returns once the device thread has left the callback for good
    ShellAudioDevice(const ShellAudioDevice&) = delete;
    ShellAudioDevice& operator=(const ShellAudioDevice&) = delete;

    int GetSampleRate() const { return m_SampleRate; }
    int GetChannels() const { return m_Channels; }
    int GetBlockFrames() const { return m_BlockFrames; }

private:
    ShellAudioDevice() = default;
    unsigned m_Device = 0;
    int m_SampleRate = 0, m_Channels = 0, m_BlockFrames = 0;
    ShellAudioPullFunction m_Pull = nullptr;
    void* m_User = nullptr;
    static void Callback(void* self, unsigned char* stream, int bytes);
};

// The host's sound capture devices: interleaved 16-bit frames pushed by the device's own thread.
typedef void (*ShellAudioPushFunction)(void* userData, const short* frames, size_t frameCount);

class ShellAudioCapture
{
public:
    // Names of the capture devices the host offers; empty without any (or without an audio driver).
    static std::vector<std::string> GetCaptureDeviceNames();
    // Opens a capture device by its index in that list and starts pushing. Null when refused.
    static std::unique_ptr<ShellAudioCapture> Open(int device, int sampleRate, int channels, ShellAudioPushFunction push, void* userData);
    ~ShellAudioCapture(); // returns once the device thread has left the callback for good
    ShellAudioCapture(const ShellAudioCapture&) = delete;
    ShellAudioCapture& operator=(const ShellAudioCapture&) = delete;

private:
    ShellAudioCapture() = default;
    unsigned m_Device = 0;
    int m_Channels = 0;
    ShellAudioPushFunction m_Push = nullptr;
    void* m_User = nullptr;
    static void Callback(void* self, unsigned char* stream, int bytes);
};
