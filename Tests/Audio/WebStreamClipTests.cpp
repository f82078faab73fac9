// Web clips over a download that arrives in pieces: the kit's file callbacks over the download,
// a decoded clip that waits for the whole download, a streamed one that plays while it arrives.
#include "Platform/URLLoading/URLConnection.h"
#include "Runtime/Audio/AudioWebStream.h"
#include "Runtime/Utilities/File.h"
#include "Tests/Audio/AudioComponentFixture.h"
#include "Tests/Common/WaitFor.h"
#include "Tests/URLLoading/TestHTTPServer.h"

#include <lame/lame.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <mutex>
#include <thread>

namespace
{
// A download whose bytes and progress the test sets; its partial data is guarded by its lock.
class TrickleDownload : public WWW
{
public:
    TrickleDownload(std::string url, std::vector<unsigned char> bytes) : WWW(false, 0, 0), m_Url(std::move(url)), m_All(std::move(bytes)) {}
    void Arrive(size_t count, bool reportTotal = true)
    {
        std::lock_guard<std::recursive_mutex> guard(m_Lock);
        m_Received = std::min(count, m_All.size());
        m_ReportTotal = reportTotal;
    }
    const uint8_t* GetData() override { return m_All.data(); }
    const uint8_t* GetPartialData() const override { return m_All.data(); }
    int GetSize() override { return int(m_All.size()); }
    int GetPartialSize() const override
    {
        std::lock_guard<std::recursive_mutex> guard(m_Lock);
        return int(m_Received);
    }
    double GetETA() const override { return 1.0; }
    void LockPartialData() override { m_Lock.lock(); }
    void UnlockPartialData() override { m_Lock.unlock(); }
    void Cancel() override {}
    float GetProgress() const override
    {
        std::lock_guard<std::recursive_mutex> guard(m_Lock);
        return m_ReportTotal ? float(double(m_Received) / double(m_All.size())) : 0.0f;
    }
    float GetUploadProgress() const override { return 1.0f; }
    const char* GetError() override { return nullptr; }
    const char* GetUrl() const override { return m_Url.c_str(); }
    bool IsDataReady() const override { return GetProgress() == 1.0f; }
    int GetType() const override { return 1; }
    bool IsDownloadFinished() const override { return IsDataReady(); }

private:
    std::string m_Url;
    std::vector<unsigned char> m_All;
    size_t m_Received = 0;
    bool m_ReportTotal = true;
    mutable std::recursive_mutex m_Lock;
};

std::vector<unsigned char> ToneWav(size_t frames)
{
    std::vector<float> tone(frames);
    for (size_t i = 0; i < frames; ++i)
        tone[i] = 0.5f * float(std::sin(2.0 * M_PI * 440.0 * double(i) / kRate));
    return Wav16(tone);
}

std::vector<unsigned char> ToneMp3(size_t frames)
{
    std::vector<float> tone(frames);
    for (size_t i = 0; i < frames; ++i)
        tone[i] = 0.5f * float(std::sin(2.0 * M_PI * 440.0 * double(i) / kRate));
    lame_t lame = lame_init();
    lame_set_in_samplerate(lame, kRate);
    lame_set_out_samplerate(lame, kRate);
    lame_set_num_channels(lame, 1);
    lame_set_mode(lame, MONO);
    lame_set_brate(lame, 128);
    lame_init_params(lame);
    std::vector<unsigned char> out(frames * 2 + 7200 + 16384);
    int size = lame_encode_buffer_ieee_float(lame, tone.data(), tone.data(), int(frames), out.data(), int(out.size()));
    size += lame_encode_flush(lame, out.data() + size, int(out.size()) - size);
    // The tag frame at the start carries the encoder delay and padding: the decode is gapless.
    unsigned char tag[2880];
    const size_t tagSize = lame_get_lametag_frame(lame, tag, sizeof(tag));
    if (tagSize <= size_t(std::max(size, 0)))
        std::copy_n(tag, tagSize, out.begin());
    lame_close(lame);
    out.resize(size_t(std::max(size, 0)));
    return out;
}

// The loopback server trickling a file's bytes: `chunk` bytes every `delay` seconds.
struct TrickleServer
{
    TrickleServer(const std::string& name, const std::vector<unsigned char>& bytes, int chunk, double delay)
        : file("/tmp/ilvar_webclip_" + std::to_string(getpid()) + "_" + name),
          server((WriteBytesToFile(bytes.data(), bytes.size(), file),
                  nlohmann::json{{"/" + name, {{"body_file", file}, {"chunk", chunk}, {"delay", delay}}}}))
    {
    }
    ~TrickleServer() { DeleteFileOrDirectory(file); }
    std::string file;
    TestHTTPServer server;
};

// Pumps the downloads (the host's run loop does it in the player) until the condition holds.
template<class Condition>
bool PumpUntil(Condition condition, double seconds = 20.0)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        PumpURLConnections();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
} // namespace

using AudioWebClips = Audio;

TEST_F(AudioWebClips, WebStreamCallbacksAnswerAsTheDownloadStands)
{
    TrickleDownload* download = new TrickleDownload("http://host/a.wav", std::vector<unsigned char>(10000, 7));
    unsigned size = 0;
    void* handle = nullptr;
    void* cursor = nullptr;
    EXPECT_EQ(AudioWebStreamOpen(nullptr, &size, &handle, &cursor), kAudioKitInvalidParameter);
    EXPECT_EQ(AudioWebStreamOpen(download, &size, &handle, &cursor), kAudioKitNotReady);
    download->Arrive(3000, false);
    ASSERT_EQ(AudioWebStreamOpen(download, &size, &handle, &cursor), kAudioKitOK);
    EXPECT_EQ(size, UINT32_MAX); // no total reported yet
    AudioWebStreamClose(handle, cursor);

    download->Arrive(5000);
    ASSERT_EQ(AudioWebStreamOpen(download, &size, &handle, &cursor), kAudioKitOK);
    EXPECT_EQ(size, 10000u);
    std::vector<unsigned char> buffer(4096);
    unsigned read = 0;
    EXPECT_EQ(AudioWebStreamSeek(handle, 4000, cursor), kAudioKitOK);
    EXPECT_EQ(AudioWebStreamRead(handle, buffer.data(), 4096, &read, cursor), kAudioKitFileEOF);
    EXPECT_EQ(read, 1000u);
    // Past the bytes received: not ready, nothing copied.
    EXPECT_EQ(AudioWebStreamSeek(handle, 6000, cursor), kAudioKitOK);
    read = 77;
    EXPECT_EQ(AudioWebStreamRead(handle, buffer.data(), 4096, &read, cursor), kAudioKitNotReady);
    EXPECT_EQ(read, 77u);
    EXPECT_EQ(AudioWebStreamSeek(handle, 10000, cursor), kAudioKitOK);
    EXPECT_EQ(AudioWebStreamSeek(handle, 10001, cursor), kAudioKitFileCouldNotSeek);
    AudioWebStreamClose(handle, cursor);
    EXPECT_EQ(AudioWebStreamClose(nullptr, nullptr), kAudioKitInvalidParameter);

    // A streamed clip's download cannot seek.
    StartManager();
    AudioClip* clip = static_cast<AudioClip*>(Object::CreateByClassID(ClassID(AudioClip)));
    m_Objects.push_back(clip->GetInstanceID());
    ASSERT_TRUE(clip->SetFromWebStream(download, true, 0));
    ASSERT_EQ(AudioWebStreamOpen(download, &size, &handle, &cursor), kAudioKitOK);
    EXPECT_EQ(AudioWebStreamSeek(handle, 0, cursor), kAudioKitFileCouldNotSeek);
    AudioWebStreamClose(handle, cursor);
    DestroySingleObject(clip);
    m_Objects.clear();
    download->Release();
}

TEST_F(AudioWebClips, ADecodedWebClipIsReadyOnlyOnceTheDownloadIsComplete)
{
    StartManager();
    const std::vector<unsigned char> wav = ToneWav(22050);
    TrickleDownload* download = new TrickleDownload("http://host/tone.wav", wav);
    AudioClip* clip = static_cast<AudioClip*>(Object::CreateByClassID(ClassID(AudioClip)));
    m_Objects.push_back(clip->GetInstanceID());
    download->Arrive(wav.size() / 2);
    ASSERT_TRUE(clip->SetFromWebStream(download, false, 0));
    EXPECT_FALSE(clip->ReadyToPlay());
    download->Arrive(wav.size() - 1);
    EXPECT_FALSE(clip->ReadyToPlay());
    download->Arrive(wav.size());
    EXPECT_TRUE(clip->ReadyToPlay());
    EXPECT_EQ(clip->GetSampleCount(), 22050);
    EXPECT_EQ(clip->GetFrequency(), kRate);
    download->Release();
}

// A download the kit cannot play, or one that ends before the sound's header, stayed silent without
// a word, however often a script asked.
TEST_F(AudioWebClips, AWebClipTheKitRefusesIsLoggedOnceNamingItsURL)
{
    StartManager();
    std::vector<unsigned char> wav = ToneWav(2205);
    const uint32_t rate = 1000000000; // 1 GHz
    for (int i = 0; i < 4; ++i)
        wav[size_t(24 + i)] = static_cast<unsigned char>(rate >> (8 * i));
    for (bool stream : {false, true})
    {
        TrickleDownload* download = new TrickleDownload("http://ann:secret@host/fast.wav", wav);
        AudioClip* clip = static_cast<AudioClip*>(Object::CreateByClassID(ClassID(AudioClip)));
        m_Objects.push_back(clip->GetInstanceID());
        ConsoleCapture console;
        if (stream)
        {
            download->Arrive(20); // the header still to come is no failure
            ASSERT_TRUE(clip->SetFromWebStream(download, stream, 0));
            EXPECT_FALSE(clip->ReadyToPlay());
            EXPECT_EQ(console.EntryCount(), 0) << console.Text();
        }
        download->Arrive(wav.size());
        if (!stream)
        {
            ASSERT_TRUE(clip->SetFromWebStream(download, stream, 0));
        }
        EXPECT_FALSE(clip->ReadyToPlay()) << stream;
        EXPECT_FALSE(clip->ReadyToPlay()) << stream;
        EXPECT_EQ(console.EntryCount(), 1) << stream << ": " << console.Text();
        EXPECT_NE(console.Text().find("The AudioClip from 'http://host/fast.wav' could not be loaded and stays silent: "
                                      "Unsupported file or audio format."),
                  std::string::npos)
            << stream << ": " << console.Text();
        download->Release();
    }
    // A streamed download that ends inside the header.
    TrickleDownload* download = new TrickleDownload("http://host/cut.wav", std::vector<unsigned char>(wav.begin(), wav.begin() + 30));
    download->Arrive(30);
    AudioClip* clip = static_cast<AudioClip*>(Object::CreateByClassID(ClassID(AudioClip)));
    m_Objects.push_back(clip->GetInstanceID());
    ConsoleCapture console;
    ASSERT_TRUE(clip->SetFromWebStream(download, true, 0));
    EXPECT_FALSE(clip->ReadyToPlay());
    EXPECT_EQ(console.EntryCount(), 1) << console.Text();
    EXPECT_NE(console.Text().find("The AudioClip from 'http://host/cut.wav' could not be loaded and stays silent: the download ended "
                                  "before the sound's header"),
              std::string::npos)
        << console.Text();
    download->Release();
}

TEST_F(AudioWebClips, AStreamedWebClipPlaysWhileItsDownloadArrives)
{
    StartManager();
    MakeListener(Vector3f(0.0f, 0.0f, 0.0f));
    const std::vector<unsigned char> wav = ToneWav(44100);
    TrickleDownload* download = new TrickleDownload("http://host/tone.wav", wav);
    download->Arrive(44 + 2 * 11025);
    AudioClip* clip = static_cast<AudioClip*>(Object::CreateByClassID(ClassID(AudioClip)));
    m_Objects.push_back(clip->GetInstanceID());
    ASSERT_TRUE(clip->SetFromWebStream(download, true, 0));
    ASSERT_TRUE(clip->ReadyToPlay());
    AudioSource& source = MakeSource(clip);
    source.Play();
    // Half of the first quarter second has arrived and plays before the rest is there.
    EXPECT_TRUE(WaitFor([&] { return Rms(Mix(512)) > 0.2f; }));
    EXPECT_LT(download->GetProgress(), 0.5f);
    download->Arrive(wav.size());
    download->Release();
}

// Over the real download and the loopback server: a streamed WAV and a streamed MP3 start playing
// while their bytes still arrive; a decoded MP3 waits for the whole download and then holds the
// whole tone.
TEST_F(AudioWebClips, WebClipsOverALoopbackDownloadPlayWhileTheyArrive)
{
    StartManager();
    MakeListener(Vector3f(0.0f, 0.0f, 0.0f));
    struct Case
    {
        const char* name;
        std::vector<unsigned char> bytes;
    } cases[] = {{"tone.wav", ToneWav(2 * kRate)}, {"tone.mp3", ToneMp3(4 * kRate)}};
    for (Case& c : cases)
    {
        // About a tenth of the bytes every 0.25 s: the whole file takes some 2.5 s.
        TrickleServer trickle(c.name, c.bytes, int(c.bytes.size() / 10), 0.25);
        ASSERT_TRUE(trickle.server.IsRunning());
        WWW* download = WWW::Create(trickle.server.URL(std::string("/") + c.name).c_str(), nullptr, -1, WWW::WWWHeaders());
        ASSERT_NE(download, nullptr);
        ASSERT_TRUE(PumpUntil([&] { return download->GetPartialSize() > 4096; })) << c.name;
        AudioClip* clip = static_cast<AudioClip*>(Object::CreateByClassID(ClassID(AudioClip)));
        m_Objects.push_back(clip->GetInstanceID());
        ASSERT_TRUE(clip->SetFromWebStream(download, true, 0)) << c.name;
        ASSERT_TRUE(PumpUntil([&] { return clip->ReadyToPlay(); })) << c.name;
        AudioSource& source = MakeSource(clip);
        source.Play();
        EXPECT_TRUE(PumpUntil([&] { return Rms(Mix(512)) > 0.2f; })) << c.name;
        EXPECT_FALSE(download->IsDone()) << c.name << " was heard before its download ended";
        source.Stop(true);
        ASSERT_TRUE(PumpUntil([&] { return download->IsDone(); })) << c.name;
        download->Release();
    }

    TrickleServer trickle("decoded.mp3", ToneMp3(kRate), 4000, 0.1);
    WWW* download = WWW::Create(trickle.server.URL("/decoded.mp3").c_str(), nullptr, -1, WWW::WWWHeaders());
    ASSERT_TRUE(PumpUntil([&] { return download->GetPartialSize() > 0; }));
    AudioClip* clip = static_cast<AudioClip*>(Object::CreateByClassID(ClassID(AudioClip)));
    m_Objects.push_back(clip->GetInstanceID());
    ASSERT_TRUE(clip->SetFromWebStream(download, false, 0));
    if (!download->IsDone())
    {
        EXPECT_FALSE(clip->ReadyToPlay());
    }
    ASSERT_TRUE(PumpUntil([&] { return download->IsDone(); }));
    ASSERT_TRUE(PumpUntil([&] { return clip->ReadyToPlay(); }));
    EXPECT_EQ(clip->GetSampleCount(), kRate) << "the whole second";
    download->Release();
}
