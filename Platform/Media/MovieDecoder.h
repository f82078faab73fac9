#pragma once
// One movie opened from a file or an http(s) URL, its video decoded frame by frame into RGBA
// pixels (top row first). The sound track is not decoded. One thread at a time.

#include <cstdint>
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

    // False, with the reason, when the source cannot be opened or has no video the decoder reads.
    bool Open(const std::string& url, std::string& error);
    int GetWidth() const;
    int GetHeight() const;
    // Seconds; 0 when the source does not say (a live stream).
    double GetDuration() const;
    // The next frame and its time in seconds from the start; false at the end or on an error.
    bool NextFrame(std::vector<uint8_t>& rgba, double& time);

private:
    struct State;
    std::unique_ptr<State> m_State;
};
