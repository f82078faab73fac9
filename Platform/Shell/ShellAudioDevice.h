#pragma once
// The host's sound output device: interleaved 32-bit float frames pulled by the device's own
// thread through a callback. Main thread: Open, Close and the driver count.

#include <cstddef>
#include <memory>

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
