/*
 * Supplies the places a mix can go and the sources a recording can come from, built by the factory
 * functions between and after the classes. Outputs are either pushed to through Write, as the null
 * and WAV file ones are, or pull the mix themselves by calling Render from the sound device's
 * callback. Record drivers push the other way: after Start they hand blocks of 16-bit samples to a
 * callback until Stop. Start stops an earlier run first, and destructors close or stop what is
 * still open, so callbacks and threads do not outlast their object.
 */
#include "AudioKit.h"

#include "Platform/Shell/ShellAudioDevice.h"

#include <algorithm>
#include <cmath>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
class NullOutput final : public AudioKitOutput
{
public:
    bool Open(int, int, int, AudioKitSystem&) override { return true; }
    void Write(const float*, size_t) override {}
    void Close() override {}
};

// Writes the bytes lowest first whatever the host's own order, as RIFF files need: 44100 (0xAC44)
// becomes 44 AC 00 00.
void PutU32(unsigned char* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

void PutU16(unsigned char* p, uint16_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}

// 16-bit little-endian PCM; the 44-byte header is rewritten with the real sizes on Close.
class WavFileOutput final : public AudioKitOutput
{
public:
    explicit WavFileOutput(std::string path) : m_Path(std::move(path)) {}
    ~WavFileOutput() override { Close(); }

    bool Open(int sampleRate, int channels, int, AudioKitSystem&) override
    {
        // An earlier file gets its final header before the new one is opened; opening the same
        // path truncates it.
        Close();
        // Not waiting for a reader of a named pipe: one with no reader does not open (a mix
        // piped to a program that reads it does).
        const int fd = ::open(m_Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK, 0644);
        if (fd < 0)
            return false;
        // With the pipe's reader known to be there, blocking mode comes back, so that a full pipe
        // makes a write wait instead of failing. Until fdopen succeeds the descriptor is still
        // ours to close; afterwards fclose does it.
        if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0 || (m_File = ::fdopen(fd, "wb")) == nullptr)
        {
            ::close(fd);
            return false;
        }
        // Set before WriteHeader, which builds its bytes from these fields. The sizes in this
        // first header are those of an empty file.
        m_Rate = sampleRate;
        m_Channels = channels;
        m_DataBytes = 0;
        return WriteHeader();
    }

    void Write(const float* frames, size_t frameCount) override
    {
        if (m_File == nullptr)
            return;
        m_Buffer.resize(frameCount * size_t(m_Channels) * 2);
        for (size_t i = 0; i < frameCount * size_t(m_Channels); ++i)
        {
            // A NaN or an infinity becomes silence, and values beyond full scale are clamped, so
            // the cast to 16 bits cannot overflow. The scale is symmetric: 1.0 gives 32767 and
            // -1.0 gives -32767.
            const float v = std::isfinite(frames[i]) ? std::clamp(frames[i], -1.0f, 1.0f) : 0.0f;
            PutU16(&m_Buffer[i * 2], static_cast<uint16_t>(static_cast<int16_t>(std::lrint(v * 32767.0f))));
        }
        // A RIFF file cannot hold more than 4 GiB of data; the rest is dropped.
        const size_t room = size_t(0xFFFFFFFFu - 36u) - m_DataBytes;
        // The limit leaves 36 bytes below the 32-bit maximum because the RIFF size field holds 36
        // + m_DataBytes and must not wrap.
        const size_t n = std::min(room, m_Buffer.size());
        // Counts what fwrite accepted, not what was asked for, so the sizes in the header follow a
        // short write.
        m_DataBytes += std::fwrite(m_Buffer.data(), 1, n, m_File);
    }

    void Close() override
    {
        // Makes a repeated Close harmless: Open and the destructor both call it, whether or not a
        // file is open.
        if (m_File == nullptr)
            return;
        std::fseek(m_File, 0, SEEK_SET);
        WriteHeader();
        std::fclose(m_File);
        m_File = nullptr;
    }

private:
    bool WriteHeader()
    {
        unsigned char h[44] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' '};
        // The RIFF size leaves out its own tag and size field, 8 of the 44 header bytes, hence 36
        // plus the data.
        PutU32(h + 4, uint32_t(36 + m_DataBytes));
        // The format chunk is 16 bytes long and its code 1 means integer PCM.
        PutU32(h + 16, 16);
        PutU16(h + 20, 1);
        PutU16(h + 22, uint16_t(m_Channels));
        PutU32(h + 24, uint32_t(m_Rate));
        // Bytes per second, then bytes per frame below: 48000 Hz stereo gives 48000 * 2 * 2 =
        // 192000 and 2 * 2 = 4.
        PutU32(h + 28, uint32_t(m_Rate * m_Channels * 2));
        PutU16(h + 32, uint16_t(m_Channels * 2));
        PutU16(h + 34, 16);
        h[36] = 'd', h[37] = 'a', h[38] = 't', h[39] = 'a';
        PutU32(h + 40, uint32_t(m_DataBytes));
        const bool ok = std::fwrite(h, 1, sizeof h, m_File) == sizeof h;
        // Leaves the position behind the header, or behind the samples when the header is
        // rewritten, so later writes append.
        std::fseek(m_File, 0, SEEK_END);
        return ok;
    }

    std::string m_Path;
    std::FILE* m_File = nullptr;
    int m_Rate = 0;
    int m_Channels = 0;
    size_t m_DataBytes = 0;
    std::vector<unsigned char> m_Buffer;
};
// The host's sound device, pulling the mix on its own thread.
class DeviceOutput final : public AudioKitOutput
{
public:
    ~DeviceOutput() override { Close(); }
    bool Open(int sampleRate, int channels, int blockFrames, AudioKitSystem& mixer) override
    {
        // The device keeps the mixer's bare address for Pull, so the mixer has to outlive the open
        // device.
        m_Device = ShellAudioDevice::Open(sampleRate, channels, blockFrames, &DeviceOutput::Pull, &mixer);
        return m_Device != nullptr;
    }
    // Nothing to push: PullsMix answers true and the samples travel through Pull instead.
    void Write(const float*, size_t) override {}
    void Close() override { m_Device.reset(); }
    bool PullsMix() const override { return true; }
    int GetDriverCount() const override { return ShellAudioDevice::GetOutputDeviceCount(); }

private:
    static void Pull(void* mixer, float* frames, size_t frameCount)
    {
        static_cast<AudioKitSystem*>(mixer)->Render(frames, frameCount);
    }
    std::unique_ptr<ShellAudioDevice> m_Device;
};
} // namespace

std::unique_ptr<AudioKitOutput> CreateAudioKitDeviceOutput()
{
    return std::make_unique<DeviceOutput>();
}

std::unique_ptr<AudioKitOutput> CreateAudioKitNullOutput()
{
    return std::make_unique<NullOutput>();
}

std::unique_ptr<AudioKitOutput> CreateAudioKitWavFileOutput(const std::string& path)
{
    return std::make_unique<WavFileOutput>(path);
}

namespace
{
// A generated tone delivered in 10 ms blocks at the pace of real time, from its own thread.
class ToneRecordDriver final : public AudioKitRecordDriver
{
public:
    ToneRecordDriver(std::string name, float toneHz) : m_Name(std::move(name)), m_Tone(toneHz) {}
    // A std::thread destroyed while still joinable ends the program, so the thread is joined here.
    ~ToneRecordDriver() override { Stop(); }
    std::string GetName() const override { return m_Name; }
    bool Start(int frequency, Deliver deliver, void* context) override
    {
        // Joins the earlier thread before m_Thread is assigned again. With no thread left,
        // m_Running can be set below without the lock.
        Stop();
        if (frequency < 1 || deliver == nullptr)
            return false;
        m_Running = true;
        m_Thread = std::thread([this, frequency, deliver, context] {
            // A hundredth of a second of frames: 441 at 44100 Hz. Below 100 Hz the division gives
            // 0, so one frame is the least.
            const size_t block = size_t(std::max(1, frequency / 100));
            std::vector<int16_t> frames(block);
            double phase = 0.0;
            auto due = std::chrono::steady_clock::now();
            // Held whenever the loop reads m_Running, and let go around the delivery so that Stop
            // can set the flag while the callback runs.
            std::unique_lock<std::mutex> wait(m_Lock);
            while (m_Running)
            {
                for (size_t i = 0; i < block; ++i)
                {
                    frames[i] = int16_t(std::lround(16383.0 * std::sin(phase)));
                    // Wrapping at a full turn keeps the phase small and the sine exact over long
                    // runs. A 441 Hz tone at 44100 Hz repeats every 100 samples.
                    phase = std::fmod(phase + 2.0 * M_PI * double(m_Tone) / double(frequency), 2.0 * M_PI);
                }
                wait.unlock();
                deliver(context, frames.data(), block);
                wait.lock();
                // Counted from the last due time, not from now, so a slow callback does not shift
                // later blocks; the loop catches up.
                due += std::chrono::milliseconds(10);
                // Sleeps until the block is due, but Stop ends the wait at once; the condition
                // also covers spurious wake-ups.
                m_Wake.wait_until(wait, due, [this] { return !m_Running; });
            }
        });
        return true;
    }
    void Stop() override
    {
        {
            // Changing the flag under the lock keeps the wake-up from falling between the thread's
            // test and its sleep.
            std::lock_guard<std::mutex> guard(m_Lock);
            m_Running = false;
        }
        m_Wake.notify_all();
        // Joined without the lock, which the thread needs to get out of its loop. The deliver
        // callback must not call Stop, as the thread would be joining itself.
        if (m_Thread.joinable())
            m_Thread.join();
    }

private:
    std::string m_Name;
    float m_Tone;
    std::thread m_Thread;
    std::mutex m_Lock;
    std::condition_variable m_Wake;
    bool m_Running = false;
};

// A capture device of the host, through Platform/Shell.
class DeviceRecordDriver final : public AudioKitRecordDriver
{
public:
    DeviceRecordDriver(int index, std::string name) : m_Index(index), m_Name(std::move(name)) {}
    std::string GetName() const override { return m_Name; }
    bool Start(int frequency, Deliver deliver, void* context) override
    {
        // A running capture reads m_Deliver and m_Context through Push, so it is ended before they
        // change.
        Stop();
        m_Deliver = deliver;
        m_Context = context;
        // The callback's target is set above because Push may be called as soon as the capture is
        // open.
        m_Capture = ShellAudioCapture::Open(m_Index, frequency, GetChannels(), &DeviceRecordDriver::Push, this);
        return m_Capture != nullptr;
    }
    void Stop() override { m_Capture.reset(); }

private:
    static void Push(void* self, const short* frames, size_t count)
    {
        auto* driver = static_cast<DeviceRecordDriver*>(self);
        driver->m_Deliver(driver->m_Context, reinterpret_cast<const int16_t*>(frames), count);
    }
    int m_Index;
    std::string m_Name;
    Deliver m_Deliver = nullptr;
    void* m_Context = nullptr;
    std::unique_ptr<ShellAudioCapture> m_Capture;
};
} // namespace

std::unique_ptr<AudioKitRecordDriver> CreateAudioKitToneRecordDriver(const std::string& name, float toneHz)
{
    return std::make_unique<ToneRecordDriver>(name, toneHz);
}

std::vector<std::unique_ptr<AudioKitRecordDriver>> CreateAudioKitDeviceRecordDrivers()
{
    std::vector<std::unique_ptr<AudioKitRecordDriver>> drivers;
    const std::vector<std::string> names = ShellAudioCapture::GetCaptureDeviceNames();
    // The position in the name list is the index that Start later passes to
    // ShellAudioCapture::Open.
    for (size_t i = 0; i < names.size(); ++i)
        drivers.push_back(std::make_unique<DeviceRecordDriver>(int(i), names[i]));
    return drivers;
}
