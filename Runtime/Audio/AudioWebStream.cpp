/*
 * Lets the audio kit read a web download as if it were a file while its bytes are still arriving.
 * Open turns the download into the file handle and allocates a cursor, read and seek move that
 * cursor, and close frees it. Open and read look at the received bytes under the download's lock.
 */
#include "Runtime/Audio/AudioWebStream.h"

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Misc/WWW.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace
{
struct StreamCursor
{
    WWW* download;
    unsigned position;
    unsigned estimatedSize;
};
} // namespace

int AudioWebStreamOpen(const void* name, unsigned* fileSize, void** handle, void** userData)
{
    WWW* download = static_cast<WWW*>(const_cast<void*>(name));
    if (download == nullptr)
        return kAudioKitInvalidParameter;
    download->LockPartialData();
    int result = kAudioKitNotReady;
    const int received = download->GetPartialSize();
    if (received > 0)
    {
        const double progress = double(download->GetProgress());
        // At progress 0.25 with 1000 bytes received this gives 4 × 1000 = 4000.
        const double estimate = progress > 0.0 ? (1.0 / progress) * double(received) : double(UINT32_MAX);
        // The self-comparison is false only for NaN. Both tests come before the cast because
        // converting an out-of-range double to unsigned is undefined.
        const unsigned size = estimate >= double(UINT32_MAX) || !(estimate == estimate) ? UINT32_MAX : unsigned(estimate);
        if (fileSize != nullptr)
            *fileSize = size;
        if (userData != nullptr)
            *userData = new StreamCursor{download, 0, size};
        if (handle != nullptr)
            *handle = download;
        result = kAudioKitOK;
    }
    download->UnlockPartialData();
    return result;
}

int AudioWebStreamClose(void* handle, void* userData)
{
    if (handle == nullptr)
        return kAudioKitInvalidParameter;
    // Frees the cursor allocated by open; the download itself is not deleted here.
    delete static_cast<StreamCursor*>(userData);
    return kAudioKitOK;
}

int AudioWebStreamRead(void* handle, void* buffer, unsigned size, unsigned* read, void* userData)
{
    if (handle == nullptr || userData == nullptr)
        return kAudioKitInvalidParameter;
    StreamCursor& cursor = *static_cast<StreamCursor*>(userData);
    WWW& download = *static_cast<WWW*>(handle);
    download.LockPartialData();
    const uint8_t* data = download.GetPartialData();
    const unsigned received = unsigned(std::max(0, download.GetPartialSize()));
    // A seek may have moved past the received bytes. Leaving here also keeps the unsigned
    // subtraction below from wrapping.
    if (cursor.position > received)
    {
        download.UnlockPartialData();
        return kAudioKitNotReady;
    }
    // With 100 bytes received, position 80 and size 50, 20 bytes are copied, the cursor moves to
    // 100 and the answer is end of file.
    const unsigned count = std::min(received - cursor.position, size);
    if (count > 0)
        std::memcpy(buffer, data + cursor.position, count);
    if (read != nullptr)
        *read = count;
    cursor.position += count;
    download.UnlockPartialData();
    return count < size ? kAudioKitFileEOF : kAudioKitOK;
}

int AudioWebStreamSeek(void* handle, unsigned position, void* userData)
{
    if (handle == nullptr || userData == nullptr)
        return kAudioKitInvalidParameter;
    StreamCursor& cursor = *static_cast<StreamCursor*>(userData);
    AudioClip* clip = static_cast<WWW*>(handle)->GetAudioClip();
    if (clip != nullptr && clip->GetStreamWhileDownloading())
        return kAudioKitFileCouldNotSeek;
    if (position > cursor.estimatedSize)
        return kAudioKitFileCouldNotSeek;
    // The target may lie beyond the bytes received so far; reads answer not ready until the
    // download reaches it.
    cursor.position = position;
    return kAudioKitOK;
}
