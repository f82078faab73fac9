#pragma once
// Screenshots. A request (file name, super-size factor) is remembered; at the end of the next
// presented frame of the main surface, while its render framebuffer still holds the frame, the
// pixels are read (for a factor of 2 or more the frame is rendered n x n times with sub-pixel camera
// offsets into an image n times larger), and the writer thread converts them and writes a PNG file
// into the documents folder.
//
// Main thread only; the writer thread owns its job (path and image) and frees it.

#include <string>

// What the capture asks of the render manager and its cameras. Null entries: the window rectangle
// is (0, 0) and the screen manager's size, and super-size passes render nothing new.
struct ScreenshotRenderHooks
{
    void (*getWindowRect)(int& x, int& y, int& width, int& height) = nullptr;
    // Every camera remembers its viewport rectangle and computes its projection again.
    void (*beginSuperSize)() = nullptr;
    // Renders every camera with its projection shifted by (offsetX, offsetY) pixels (j / n - 0.5 and
    // i / n - 0.5 of the pass), then the immediate-mode GUI's repaint.
    void (*renderShifted)(float offsetX, float offsetY) = nullptr;
    // Restores every camera's viewport rectangle and computed projection.
    void (*endSuperSize)() = nullptr;
};
// Copied; null restores the defaults.
void SetScreenshotRenderHooks(const ScreenshotRenderHooks* hooks);

// Replaces any pending request: the documents folder joined with the file name, the factor clamped
// to 0..16. A name with a ".." component is refused (logged), as it would leave the folder.
void RequestScreenshot(const std::string& fileName, int superSize);
bool IsScreenshotPending();
// Empty and 0 while nothing is pending.
const std::string& GetPendingScreenshotPath();
int GetPendingScreenshotSuperSize();
// Drops a pending request without capturing.
void ClearScreenshotRequest();
// Captures the bound framebuffer now and hands the image to the writer; clears the request.
void CaptureScreenshotNow();
// Blocks until the writer thread has ended (engine shutdown).
void WaitForScreenshotWriter();
