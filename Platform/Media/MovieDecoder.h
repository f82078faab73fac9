#pragma once
// One movie opened from a file or an http(s) URL, its video decoded frame by frame into RGBA
// pixels (top row first). Its sound track (the best one, when there is one the decoder reads) is
// decoded as the frames are read, into float stereo at the track's rate, kept for ReadAudio.
// One thread at a time, but for ReadAudio (any thread).

#include <cstdint>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

class MovieDecoder
{
public:
    MovieDecoder();
    ~MovieDecoder();
    MovieDecoder(const MovieDecoder&) = delete;
    MovieDecoder& operator=(const MovieDecoder&) = delete;

    // Asked by every blocking step of the opening and the reading (FFmpeg's interrupt callback,
    // from the thread in Open or NextFrame): nonzero gives the step up, which then fails. Set before
    // Open.
    void SetInterrupt(int (*interrupt)(void* opaque), void* opaque);
    // False, with the reason, when the source cannot be opened or has no video the decoder reads.
    // Only files and http(s) sources open (FFmpeg's other protocols are refused).
    bool Open(const std::string& url, std::string& error);
    // A V4L2 capture device ("/dev/video0") through the capture device library, asking for that
    // size and rate (0: the device's own). Frames then come as the device gives them.
    bool OpenCaptureDevice(const std::string& device, int width, int height, int fps, std::string& error);
    int GetWidth() const;
    int GetHeight() const;
    // Seconds; 0 when the source does not say (a live stream).
    double GetDuration() const;
    // The next frame, its size and its time in seconds from the start; false at the end or on an
    // error. A stream may change its picture size part way (a web stream changing its quality,
    // joined clips): each frame has its own, which GetWidth and GetHeight need not give.
    bool NextFrame(std::vector<uint8_t>& rgba, int& width, int& height, double& time);

    bool HasAudio() const;
    // Frames per second of the sound; 0 without sound.
    int GetAudioSampleRate() const;
    // Takes up to `frames` interleaved stereo frames of the decoded sound, oldest first; answers
    // how many it wrote (fewer when the decoding is behind). Any thread.
    size_t ReadAudio(float* out, size_t frames);
    // Decoded frames waiting; at most kMaxBufferedAudioSeconds of sound are kept (more is dropped
    // and reported once).
    size_t GetBufferedAudioFrames() const;
    static constexpr int kMaxBufferedAudioSeconds = 10;

    // The decoder's FFmpeg state (MovieDecoder.cpp's).
    struct State;

private:
    bool OpenInput(const std::string& url, const struct AVInputFormat* inputFormat, struct AVDictionary* options, std::string& error);
    std::unique_ptr<State> m_State;
    int (*m_Interrupt)(void*) = nullptr;
    void* m_InterruptOpaque = nullptr;
};
