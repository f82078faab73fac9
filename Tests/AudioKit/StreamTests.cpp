// Streams on the kit's stream thread (PCM readers and file callbacks) and recording drivers.
#include "KitFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <chrono>
#include <mutex>
#include <thread>
#include <tuple>

#include <unistd.h>

namespace
{
template<class Predicate>
bool WaitFor(Predicate done)
{
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done())
    {
        if (std::chrono::steady_clock::now() > give_up)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// A reader giving each frame's index / 100000 on both channels.
struct Reader
{
    std::mutex lock;
    std::thread::id thread;
    unsigned next = 0; // the next frame it gives
    std::vector<unsigned> positions;
    std::atomic<int> reads{0};
};
Reader* g_Reader = nullptr;

int ReadRamp(AudioKitSound*, void* data, unsigned length)
{
    std::lock_guard<std::mutex> guard(g_Reader->lock);
    g_Reader->thread = std::this_thread::get_id();
    float* out = static_cast<float*>(data);
    for (unsigned i = 0; i < length / 8; ++i, ++g_Reader->next)
        out[2 * i] = out[2 * i + 1] = float(g_Reader->next) / 100000.0f;
    ++g_Reader->reads;
    return 0;
}

int SetRampPosition(AudioKitSound*, int, unsigned position, int unit)
{
    std::lock_guard<std::mutex> guard(g_Reader->lock);
    EXPECT_EQ(unit, kAudioKitTimePCM);
    g_Reader->positions.push_back(position);
    g_Reader->next = position;
    return 0;
}

// A download arriving in pieces, read as the engine's web-stream callbacks read it.
struct Download
{
    std::mutex lock;
    std::vector<unsigned char> bytes;
    unsigned total = 0;
};
struct Cursor
{
    Download* download;
    unsigned at = 0;
};

int OpenDownload(const void* name, unsigned* size, void** handle, void** user)
{
    Download& d = *static_cast<Download*>(const_cast<void*>(name));
    std::lock_guard<std::mutex> guard(d.lock);
    if (d.bytes.empty())
        return kAudioKitNotReady;
    *size = d.total;
    *handle = &d;
    *user = new Cursor{&d};
    return kAudioKitOK;
}

int CloseDownload(void*, void* user)
{
    delete static_cast<Cursor*>(user);
    return kAudioKitOK;
}

int ReadDownload(void*, void* buffer, unsigned size, unsigned* read, void* user)
{
    Cursor& c = *static_cast<Cursor*>(user);
    std::lock_guard<std::mutex> guard(c.download->lock);
    if (c.at > c.download->bytes.size())
        return kAudioKitNotReady;
    const unsigned n = std::min<unsigned>(size, unsigned(c.download->bytes.size()) - c.at);
    std::memcpy(buffer, c.download->bytes.data() + c.at, n);
    c.at += n;
    *read = n;
    return n < size ? kAudioKitFileEOF : kAudioKitOK;
}

std::vector<unsigned char> Wav16(const std::vector<float>& samples)
{
    std::vector<unsigned char> data;
    for (float s : samples)
        PutLE(data, uint32_t(uint16_t(int16_t(std::lround(s * 32767.0f)))), 2);
    return MakeWav(1, 1, 44100, 16, data);
}

struct Streams : public ::testing::Test
{
    void SetUp() override
    {
        system.SetSoftwareFormat(44100, 2);
        system.SetDSPBufferSize(512, 4);
        ASSERT_EQ(system.Init(8), kAudioKitOK);
        system.SetCapture(true);
    }
    std::vector<float> Mix(size_t frames)
    {
        system.TakeCapture();
        system.Step(frames);
        return system.TakeCapture();
    }
    AudioKitSystem system;
};

// A stereo float stream of 20000 frames that the reader's ramp fills.
AudioKitCreateInfo RampStreamInfo()
{
    AudioKitCreateInfo info;
    info.channels = 2;
    info.defaultFrequency = 44100;
    info.format = kAudioKitFormatPCMFloat;
    info.length = 20000 * 2 * 4;
    info.pcmReadCallback = &ReadRamp;
    return info;
}
} // namespace

TEST_F(Streams, APCMReaderFillsTheStreamOnTheStreamThreadAndHearsPositionChanges)
{
    Reader reader;
    g_Reader = &reader;
    AudioKitCreateInfo info = RampStreamInfo();
    info.pcmSetPositionCallback = &SetRampPosition;
    AudioKitSound* sound = nullptr;
    ASSERT_EQ(system.CreateSound(nullptr, kAudioKitModeOpenUser | kAudioKitModeCreateStream | kAudioKitModeLoopOff, &info, &sound), kAudioKitOK);
    unsigned frames = 0;
    system.GetSoundLength(sound, &frames, kAudioKitTimePCM);
    EXPECT_EQ(frames, 20000u);
    // A second read starts only after the first one's frames are in the ring.
    ASSERT_TRUE(WaitFor([&] { return reader.reads > 1; }));
    {
        std::lock_guard<std::mutex> guard(reader.lock);
        EXPECT_NE(reader.thread, std::this_thread::get_id());
    }
    AudioKitChannelHandle channel;
    ASSERT_EQ(system.PlaySound(sound, false, &channel), kAudioKitOK);
    std::vector<float> mix = Mix(100);
    EXPECT_FLOAT_EQ(mix[2 * 50], 50.0f / 100000.0f);

    // A position change reaches the reader on the stream thread; the mix then goes on from there.
    ASSERT_EQ(system.SetPosition(channel, 15000), kAudioKitOK);
    ASSERT_TRUE(WaitFor([&] {
        std::lock_guard<std::mutex> guard(reader.lock);
        return !reader.positions.empty() && reader.next > 15512;
    }));
    {
        std::lock_guard<std::mutex> guard(reader.lock);
        EXPECT_EQ(reader.positions, std::vector<unsigned>{15000});
    }
    // The reader has given the frames, but the stream thread may not have handed them to the
    // ring yet: until it has, the mix underruns (silence, the position holds).
    ASSERT_TRUE(WaitFor([&] { return Mix(1)[0] != 0.0f; }));
    mix = Mix(100);
    EXPECT_FLOAT_EQ(mix[2 * 9], 15010.0f / 100000.0f);

    // Not looping, the stream ends at its length. The stream thread may fall behind the mix on a
    // loaded machine (the mix then underruns and the position holds), so wait for the end rather
    // than count steps.
    bool playing = true;
    EXPECT_TRUE(WaitFor([&] {
        system.Step(256);
        return system.IsPlaying(channel, &playing) == kAudioKitInvalidHandle;
    }));
    EXPECT_EQ(system.ReleaseSound(sound), kAudioKitOK);
    g_Reader = nullptr;
}

// A stream stopped mid-wave fades out from the frames its ring holds, as a sample does, and a
// second stop of the stopped channel is refused.
TEST_F(Streams, AStoppedStreamFadesOutFromItsRing)
{
    Reader reader;
    g_Reader = &reader;
    reader.next = 40000; // a level of 0.4 and up
    AudioKitCreateInfo info = RampStreamInfo();
    AudioKitSound* sound = nullptr;
    ASSERT_EQ(system.CreateSound(nullptr, kAudioKitModeOpenUser | kAudioKitModeCreateStream | kAudioKitModeLoopOff, &info, &sound), kAudioKitOK);
    ASSERT_TRUE(WaitFor([&] { return reader.reads > 1; }));
    AudioKitChannelHandle channel;
    ASSERT_EQ(system.PlaySound(sound, false, &channel), kAudioKitOK);
    ASSERT_TRUE(WaitFor([&] { return Mix(1)[0] != 0.0f; }));
    ASSERT_EQ(system.Stop(channel), kAudioKitOK);
    EXPECT_EQ(system.Stop(channel), kAudioKitInvalidHandle);
    const std::vector<float> mix = Mix(1000);
    EXPECT_GT(mix[0], 0.39f) << "the fade starts where the stream was";
    float largest = 0.0f;
    for (size_t i = 2; i < mix.size(); ++i)
        largest = std::max(largest, std::fabs(mix[i] - mix[i - 2]));
    EXPECT_LT(largest, 0.01f) << "a click";
    EXPECT_EQ(Rms(mix, 2 * (44100 / 200)), 0.0f) << "the fade ends";
    EXPECT_EQ(system.ReleaseSound(sound), kAudioKitOK);
    g_Reader = nullptr;
}

TEST_F(Streams, AStreamOverFileCallbacksPlaysWhileItsBytesArrive)
{
    std::vector<float> tone(44100);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = 0.5f * float(std::sin(2.0 * M_PI * 440.0 * double(i) / 44100.0));
    const std::vector<unsigned char> wav = Wav16(tone);
    Download download;
    download.total = unsigned(wav.size());
    AudioKitCreateInfo info;
    info.suggestedType = kAudioKitTypeWAV;
    info.fileOpen = &OpenDownload;
    info.fileClose = &CloseDownload;
    info.fileRead = &ReadDownload;
    const uint32_t mode = kAudioKitModeCreateStream | kAudioKitMode2D | kAudioKitModeLoopOff;
    AudioKitSound* sound = nullptr;
    // Nothing received yet: not ready.
    EXPECT_EQ(system.CreateSound(&download, mode, &info, &sound), kAudioKitNotReady);
    auto arrive = [&](size_t upTo) {
        std::lock_guard<std::mutex> guard(download.lock);
        download.bytes.assign(wav.begin(), wav.begin() + std::ptrdiff_t(std::min(upTo, wav.size())));
    };
    arrive(44 + 2 * 8000);
    ASSERT_EQ(system.CreateSound(&download, mode, &info, &sound), kAudioKitOK);
    int frequency = 0, channels = 0;
    system.GetSoundFormat(sound, &frequency, &channels, nullptr);
    EXPECT_EQ(frequency, 44100);
    EXPECT_EQ(channels, 1);
    AudioKitChannelHandle channel;
    ASSERT_EQ(system.PlaySound(sound, false, &channel), kAudioKitOK);
    ASSERT_TRUE(WaitFor([&] {
        double position = 0.0;
        system.Step(64);
        system.GetPosition(channel, &position);
        return position > 0.0;
    }));
    // Past what has arrived the channel waits in silence, still playing. The stream thread hands
    // the 8000 arrived frames over at its own pace (late on a loaded machine): mix until the
    // channel holds at the last of them.
    ASSERT_TRUE(WaitFor([&] {
        double position = 0.0;
        system.Step(512);
        system.GetPosition(channel, &position);
        return position >= 7999.0;
    }));
    bool playing = false;
    EXPECT_EQ(system.IsPlaying(channel, &playing), kAudioKitOK);
    EXPECT_LT(Rms(Mix(512)), 1e-6f);
    arrive(wav.size());
    ASSERT_TRUE(WaitFor([&] { return Rms(Mix(256)) > 0.3f; }));
    // Once every byte is read and played, the channel ends.
    ASSERT_TRUE(WaitFor([&] {
        system.Step(1024);
        return system.IsPlaying(channel, &playing) == kAudioKitInvalidHandle;
    }));
}

// A stream of unknown length (a download) reports the frames it has played as its position: at a
// pitch far out of range it still moves on only through what it has decoded, so the position
// never passes the stream's frames, and what it plays stays between its own samples.
TEST_F(Streams, AStreamOfUnknownLengthAtAnAbsurdPitchStaysWithinWhatItDecoded)
{
    // A ramp of 4000 frames, each its own value in [0, 0.5).
    std::vector<float> ramp(4000);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = 0.5f * float(i) / float(ramp.size());
    const std::vector<unsigned char> wav = Wav16(ramp);
    for (float pitch : {1e38f, -1e38f, 3.0f})
    {
        SCOPED_TRACE(testing::Message() << "pitch " << pitch);
        Download download;
        download.total = unsigned(wav.size());
        download.bytes = wav;
        AudioKitCreateInfo info;
        info.suggestedType = kAudioKitTypeWAV;
        info.fileOpen = &OpenDownload;
        info.fileClose = &CloseDownload;
        info.fileRead = &ReadDownload;
        AudioKitSound* sound = nullptr;
        ASSERT_EQ(system.CreateSound(&download, kAudioKitModeCreateStream | kAudioKitMode2D | kAudioKitModeLoopOff, &info, &sound),
                  kAudioKitOK);
        AudioKitChannelHandle channel;
        ASSERT_EQ(system.PlaySound(sound, false, &channel), kAudioKitOK);
        ASSERT_EQ(system.SetPitch(channel, pitch), kAudioKitOK);
        double last = 0.0;
        bool playing = false;
        EXPECT_TRUE(WaitFor([&] {
            for (float v : Mix(256))
            {
                if (!(v >= 0.0f && v < 0.5f))
                {
                    ADD_FAILURE() << v << ": outside the ramp";
                    return true;
                }
            }
            double position = -1.0;
            if (system.GetPosition(channel, &position) != kAudioKitOK)
                return true; // ended
            EXPECT_TRUE(position >= last && position <= double(ramp.size())) << position << " after " << last;
            last = position;
            return position > double(ramp.size());
        }));
        EXPECT_EQ(system.IsPlaying(channel, &playing), kAudioKitInvalidHandle) << "ended at the stream's end";
        EXPECT_GT(last, 0.0) << "it moved on";
        EXPECT_EQ(system.ReleaseSound(sound), kAudioKitOK);
    }
}

TEST_F(Streams, ASampleOverFileCallbacksDecodesWhatHasArrived)
{
    const std::vector<unsigned char> wav = Wav16(std::vector<float>(1000, 0.25f));
    Download download;
    download.total = unsigned(wav.size());
    download.bytes = wav;
    AudioKitCreateInfo info;
    info.fileOpen = &OpenDownload;
    info.fileClose = &CloseDownload;
    info.fileRead = &ReadDownload;
    AudioKitSound* sound = nullptr;
    ASSERT_EQ(system.CreateSound(&download, kAudioKitModeCreateSample, &info, &sound), kAudioKitOK);
    size_t frames = 0;
    system.GetSoundFormat(sound, nullptr, nullptr, &frames);
    EXPECT_EQ(frames, 1000u);
}

TEST_F(Streams, UserSoundsRefuseSizesAbove2GiBAndNoChannelsOrFrequency)
{
    AudioKitCreateInfo info;
    info.channels = 1;
    info.defaultFrequency = 44100;
    info.format = kAudioKitFormatPCMFloat;
    AudioKitSound* sound = nullptr;
    for (auto [length, channels, frequency] : {std::tuple{0x80000004u, 1, 44100}, std::tuple{400u, 0, 44100}, std::tuple{400u, 1, 0}})
    {
        info.length = length;
        info.channels = channels;
        info.defaultFrequency = frequency;
        EXPECT_EQ(system.CreateSound(nullptr, kAudioKitModeOpenUser, &info, &sound), kAudioKitInvalidParameter);
        EXPECT_EQ(sound, nullptr);
    }
}

TEST_F(Streams, ARecordingDriverFillsItsSoundWhileItPlays)
{
    std::vector<std::unique_ptr<AudioKitRecordDriver>> drivers;
    drivers.push_back(CreateAudioKitToneRecordDriver("Tone"));
    system.SetRecordDrivers(std::move(drivers));
    int count = 0;
    system.GetRecordNumDrivers(&count);
    ASSERT_EQ(count, 1);
    std::string name;
    system.GetRecordDriverName(0, &name);
    EXPECT_EQ(name, "Tone");
    AudioKitCreateInfo info;
    info.channels = 1;
    info.defaultFrequency = 44100;
    info.format = kAudioKitFormatPCM16;
    info.length = 44100 * 2;
    AudioKitSound* sound = nullptr;
    ASSERT_EQ(system.CreateSound(nullptr, kAudioKitModeOpenUser | kAudioKitModeLoopNormal, &info, &sound), kAudioKitOK);
    ASSERT_EQ(system.RecordStart(0, sound, true), kAudioKitOK);
    AudioKitChannelHandle channel;
    system.PlaySound(sound, false, &channel);
    ASSERT_TRUE(WaitFor([&] {
        unsigned at = 0;
        system.GetRecordPosition(0, &at);
        return at > 4410;
    }));
    std::vector<float> recorded(4410);
    system.ReadSoundFrames(sound, 0, recorded.size(), recorded.data());
    EXPECT_NEAR(Rms(recorded), 0.5f / std::sqrt(2.0f), 0.02f);
    EXPECT_GT(Rms(Mix(4410)), 0.1f);
    EXPECT_EQ(system.RecordStop(0), kAudioKitOK);
    bool recording = true;
    system.IsRecording(0, &recording);
    EXPECT_FALSE(recording);
}

// The host's capture device, on SDL's file-backed driver: the samples of its input file reach the
// recorded sound in order through the shell's capture and the kit's device driver.
// SDL's file-backed audio driver, reading capture input from a file of 16-bit samples.
struct FileCaptureInput
{
    char path[32] = "/tmp/ilvar-capture-XXXXXX";
    explicit FileCaptureInput(const std::vector<int16_t>& samples)
    {
        const int fd = mkstemp(path);
        if (fd >= 0)
        {
            const ssize_t bytes = ssize_t(samples.size() * sizeof(int16_t));
            written = write(fd, samples.data(), size_t(bytes)) == bytes;
            close(fd);
        }
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILEIN", path, 1);
        setenv("SDL_DISKAUDIODELAY", "1", 1);
    }
    ~FileCaptureInput()
    {
        unsetenv("SDL_DISKAUDIODELAY");
        unsetenv("SDL_DISKAUDIOFILEIN");
        unsetenv("SDL_AUDIODRIVER");
        unlink(path);
    }
    bool written = false;
};

TEST_F(Streams, TheHostsCaptureDeviceRecordsItsInputIntoTheSound)
{
    std::vector<int16_t> ramp(8192);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = int16_t(int(i) * 7 - 28000);
    FileCaptureInput input(ramp);
    ASSERT_TRUE(input.written);

    system.SetRecordDrivers(CreateAudioKitDeviceRecordDrivers());
    int count = 0;
    system.GetRecordNumDrivers(&count);
    ASSERT_EQ(count, 1);
    AudioKitCreateInfo info;
    info.channels = 1;
    info.defaultFrequency = 44100;
    info.format = kAudioKitFormatPCM16;
    info.length = unsigned(ramp.size() * sizeof(int16_t)); // bytes
    AudioKitSound* sound = nullptr;
    ASSERT_EQ(system.CreateSound(nullptr, kAudioKitModeOpenUser, &info, &sound), kAudioKitOK);
    ASSERT_EQ(system.RecordStart(0, sound, false), kAudioKitOK);
    EXPECT_TRUE(WaitFor([&] {
        bool recording = true;
        system.IsRecording(0, &recording);
        return !recording; // a recording without loop ends when the sound is full
    }));
    EXPECT_EQ(system.RecordStop(0), kAudioKitOK);
    std::vector<float> recorded(ramp.size());
    ASSERT_EQ(system.ReadSoundFrames(sound, 0, recorded.size(), recorded.data()), kAudioKitOK);
    size_t differing = 0;
    for (size_t i = 0; i < ramp.size(); ++i)
        differing += recorded[i] != float(ramp[i]) / 32768.0f;
    EXPECT_EQ(differing, 0u) << recorded[0] << " " << recorded[1] << " " << recorded.back();
    system.SetRecordDrivers({});
}
