/*
 * Keeps one pending screenshot request and carries it out later, when CaptureScreenshotNow is
 * called. The capture reads pixels through the graphics device on the calling thread, either in
 * one pass or as several shifted passes woven into a larger image. The finished image then goes to
 * a single writer thread, which converts it and stores it as PNG. The request lives in file-level
 * variables without a lock, and the writer gets its own copy of the path, so it does not touch
 * them.
 */
#include "Runtime/Misc/Screenshot.h"

#include "Platform/Folders/HostFolders.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/ImageDecoding.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/PathNameUtility.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
const int kMaxSuperSize = 16;

std::string gPendingPath;
bool gPending = false;
int gSuperSize = 0;
ScreenshotRenderHooks gHooks;

// Everything the writer needs, with the image owned by the job. It crosses to the thread as a raw
// pointer, and WriteScreenshotJob takes ownership there.
struct ScreenshotJob
{
    std::string path;
    std::unique_ptr<Image> image;
};

// One thread object is reused for all screenshots and is constructed on the first call, so each
// new run must first wait for the previous one.
Thread& WriterThread()
{
    static Thread thread;
    return thread;
}

void LogScreenshotError(const char* message)
{
    LogMessage(message, 0, "", 0, kError, 0, 0);
}

// Looks at whole components between slashes: "a/../b" is caught, while "a..b" is an ordinary name.
// A missing slash gives npos, which min turns into the end of the name, so the last component is
// checked too.
bool HasParentComponent(const std::string& name)
{
    size_t start = 0;
    while (start <= name.size())
    {
        const size_t end = std::min(name.find('/', start), name.size());
        if (name.compare(start, end - start, "..") == 0 && end - start == 2)
            return true;
        start = end + 1;
    }
    return false;
}

// The hook, when set, decides the rectangle alone. Otherwise it is the full screen from the
// origin, or 0 by 0 without a screen manager, which ImageFits then refuses.
void WindowRect(int& x, int& y, int& width, int& height)
{
    if (gHooks.getWindowRect != nullptr)
    {
        gHooks.getWindowRect(x, y, width, height);
        return;
    }
    x = y = 0;
    ScreenManager* screen = GetScreenManagerPtr();
    width = screen != nullptr ? screen->GetWidth() : 0;
    height = screen != nullptr ? screen->GetHeight() : 0;
}

// Converts to RGB24 (alpha dropped), encodes and writes; on the writer thread.
int32_t WriteScreenshotJob(void* userData)
{
    // Takes ownership first, so the job and its image are freed on every way out.
    std::unique_ptr<ScreenshotJob> job(static_cast<ScreenshotJob*>(userData));
    Image rgb(job->image->GetWidth(), job->image->GetHeight(), kTexFormatRGB24);
    rgb.BlitImage(*job->image);
    // The documents folder is made on first use.
    const std::string folder = DeleteLastPathNameComponent(job->path);
    if (!folder.empty() && !IsDirectoryCreated(folder))
        CreateDirectoryRecursive(folder);
    if (!rgb.IsValidImage() || !WriteImageToPNGFile(rgb, job->path))
        LogScreenshotError("Failed to store screen shot");
    return 0;
}

// Four bytes per pixel plus 16 must stay within the allocation limit; 1920 x 1080 needs 8,294,416
// bytes. The signs are tested first because the casts would turn a negative size into a huge one.
bool ImageFits(int width, int height)
{
    return width > 0 && height > 0 && uint64_t(width) * uint64_t(height) * 4 + 16 <= kMaxAllocationSize;
}

// Renders the frame n x n times with sub-pixel offsets and interleaves the passes: pixel (r, c) of
// pass (i, j) lands on (r n + i, c n + j).
std::unique_ptr<Image> CaptureSuperSize(int n, int x, int y, int width, int height)
{
    if (!ImageFits(width * n, height * n))
        return nullptr;
    GfxDevice& device = GetGfxDevice();
    std::unique_ptr<Image> result(new Image(width * n, height * n, kTexFormatRGBA32));
    Image pass(width, height, kTexFormatRGBA32);

    // Sharper sampling for the larger image: mip-mapped textures lower their bias by 1 + log2(n).
    struct KeptBias
    {
        SInt32 instanceID;
        float bias;
    };
    // Remembers textures by instance ID and not by pointer, since the render hooks run before the
    // restore and a texture may be gone by then.
    std::vector<KeptBias> biases;
    std::vector<Object*> textures;
    Object::FindAllDerivedObjects(ClassID(Texture), &textures, false);
    // For n = 4 this is 1 + 2 = 3.
    const float lowered = 1.0f + std::log2(float(n));
    for (Object* object : textures)
    {
        Texture& texture = *static_cast<Texture*>(object);
        // Recorded before the bias is lowered, so the restore sets the exact old value and does
        // not add back a difference.
        biases.push_back({texture.GetInstanceID(), texture.GetMipMapBias()});
        if (texture.HasMipMap())
            texture.SetMipMapBias(texture.GetMipMapBias() - lowered);
    }
    int anisoMin = 0, anisoMax = 0;
    // The limits are global, so they are kept here and put back after the last pass.
    Texture::GetGlobalAnisoLimits(anisoMin, anisoMax);
    Texture::SetGlobalAnisoLimits(16, 16);
    if (gHooks.beginSuperSize != nullptr)
        gHooks.beginSuperSize();

    // Every pass is captured into this same buffer, so it must be spread into the result before
    // the next capture overwrites it.
    const uint32_t* in = reinterpret_cast<const uint32_t*>(pass.GetImageData());
    for (int i = 0; i < n; ++i)
    {
        for (int j = 0; j < n; ++j)
        {
            if (gHooks.renderShifted != nullptr)
                gHooks.renderShifted(float(j) / float(n) - 0.5f, float(i) / float(n) - 0.5f);
            device.CaptureScreenshot(x, y, width, height, pass.GetImageData());
            for (int r = 0; r < height; ++r)
            {
                uint32_t* out = reinterpret_cast<uint32_t*>(result->GetRowPtr(r * n + i));
                // With n = 2, pixel (3, 5) of pass (1, 0) goes to row 7, column 10. Across all
                // passes each result pixel is written exactly once.
                for (int c = 0; c < width; ++c)
                    out[c * n + j] = in[size_t(r) * size_t(width) + size_t(c)];
            }
        }
    }

    Texture::SetGlobalAnisoLimits(anisoMin, anisoMax);
    for (const KeptBias& kept : biases)
    {
        // The lookup gives null for a texture that no longer exists, and it is skipped.
        if (Texture* texture = dynamic_cast<Texture*>(Object::IDToPointer(kept.instanceID)))
            texture->SetMipMapBias(kept.bias);
    }
    if (gHooks.endSuperSize != nullptr)
        gHooks.endSuperSize();
    return result;
}
} // namespace

void SetScreenshotRenderHooks(const ScreenshotRenderHooks* hooks)
{
    // Copies the hooks, so the caller's structure need not outlive the call. Null clears them all.
    gHooks = hooks != nullptr ? *hooks : ScreenshotRenderHooks();
}

// Only records the request; nothing is captured yet. A refused name leaves an earlier request as
// it was, while an accepted one replaces it.
void RequestScreenshot(const std::string& fileName, int superSize)
{
    if (HasParentComponent(fileName))
    {
        LogMessage(Format("Screenshot file name '%s' must stay inside the documents folder", fileName.c_str()), 0, "", 0, kError, 0, 0);
        return;
    }
    // A name without a file's (empty, or ending in a slash) would be the documents folder itself, or a
    // folder in it: where that folder was not made yet the picture was written as a file in its
    // place, and every later file the game keeps there failed.
    if (fileName.empty() || fileName.back() == '/')
    {
        LogMessage(Format("Screenshot file name '%s' names no file", fileName.c_str()), 0, "", 0, kError, 0, 0);
        return;
    }
    gPendingPath = AppendPathName(GetDocumentsPath(), fileName);
    // The factor ends up between 0 and 16, and values below 2 mean a plain capture.
    gSuperSize = std::clamp(superSize, 0, kMaxSuperSize);
    gPending = true;
}

bool IsScreenshotPending()
{
    return gPending;
}

const std::string& GetPendingScreenshotPath()
{
    static const std::string kNone;
    // The empty string is static because the function returns a reference.
    return gPending ? gPendingPath : kNone;
}

int GetPendingScreenshotSuperSize()
{
    return gPending ? gSuperSize : 0;
}

void ClearScreenshotRequest()
{
    gPending = false;
    gPendingPath.clear();
    gSuperSize = 0;
}

// Carries out the recorded request and ends it whether or not the capture worked, so a failure is
// logged once and not retried on the next frame.
void CaptureScreenshotNow()
{
    int x = 0, y = 0, width = 0, height = 0;
    WindowRect(x, y, width, height);
    std::unique_ptr<Image> image;
    // The device is checked before GetGfxDevice is used, and the size before any image is
    // allocated.
    if (IsGfxDevice() && ImageFits(width, height))
    {
        if (gSuperSize < 2)
        {
            image.reset(new Image(width, height, kTexFormatRGBA32));
            // A failed read drops the image, which leads to the error message below.
            if (!GetGfxDevice().CaptureScreenshot(x, y, width, height, image->GetImageData()))
                image.reset();
        }
        else
            image = CaptureSuperSize(gSuperSize, x, y, width, height);
    }
    if (image != nullptr && image->IsValidImage())
    {
        // Copies the path, so clearing the pending one below does not affect the writer.
        ScreenshotJob* job = new ScreenshotJob{gPendingPath, std::move(image)};
        Thread& writer = WriterThread();
        // Waits for the previous picture to be written, so captures in quick succession can hold
        // up the calling thread here.
        writer.WaitForExit(false);
        writer.SetName("Screenshot");
        writer.Run(&WriteScreenshotJob, job);
    }
    else
        LogScreenshotError("Failed to capture screen shot");
    gPendingPath.clear();
    gPending = false;
}

// Blocks until the writer has finished the job it was last given.
void WaitForScreenshotWriter()
{
    WriterThread().WaitForExit(false);
}
