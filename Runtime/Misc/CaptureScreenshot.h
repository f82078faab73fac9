#pragma once
// The one pending screenshot request of scripts: a full path in the application's documents folder
// and a super-size factor. The frame's end serves it (the capture itself comes with the textures).
// Main thread.

#include <string>

// The path is the documents folder joined with the file name; the factor is clamped to 0..16. It
// replaces an earlier pending request. A name with a ".." component would leave the documents
// folder: refused with a logged error, nothing pending changes. False when refused.
bool RequestScreenshot(const std::string& fileName, int superSize);
bool IsScreenshotPending();
// Empty and 0 while nothing is pending.
const std::string& GetPendingScreenshotPath();
int GetPendingScreenshotSuperSize();
void ClearScreenshotRequest();
