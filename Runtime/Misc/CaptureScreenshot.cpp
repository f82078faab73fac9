/*
 * Holds one screenshot request in a function-local static: a request overwrites it, the getters
 * read it and clearing resets it to defaults. A non-empty path is what marks a request as pending,
 * so the factor alone says nothing.
 */
#include "Runtime/Misc/CaptureScreenshot.h"

#include "Platform/DeviceQueries/PlatformInfo.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/PathNameUtility.h"

#include <algorithm>

namespace
{
// The largest super-size factor: the frame is rendered factor × factor times.
const int kMaximumSuperSize = 16;

struct PendingScreenshot
{
    std::string path;
    int superSize = 0;
};

PendingScreenshot& Pending()
{
    static PendingScreenshot pending;
    return pending;
}

// Compares whole components split at either slash: "a/../b" is refused, while "..a" passes because
// the component is longer than the two dots.
bool HasParentComponent(const std::string& name)
{
    size_t start = 0;
    while (start <= name.size())
    {
        size_t end = name.find_first_of("/\\", start);
        if (end == std::string::npos)
            end = name.size();
        if (name.compare(start, end - start, "..") == 0)
            return true;
        start = end + 1;
    }
    return false;
}
} // namespace

bool RequestScreenshot(const std::string& fileName, int superSize)
{
    if (HasParentComponent(fileName))
    {
        ErrorString(Format("Screenshot file name '%s' may not leave the documents folder", fileName.c_str()));
        return false;
    }
    PendingScreenshot& pending = Pending();
    pending.path = AppendPathName(GetDocumentsFolder(), fileName);
    // A factor of 20 is stored as 16 and -3 as 0.
    pending.superSize = std::clamp(superSize, 0, kMaximumSuperSize);
    return true;
}

bool IsScreenshotPending()
{
    return !Pending().path.empty();
}

const std::string& GetPendingScreenshotPath()
{
    // The reference is to the shared record, so a later request or clear changes the text behind
    // it.
    return Pending().path;
}

int GetPendingScreenshotSuperSize()
{
    return Pending().superSize;
}

void ClearScreenshotRequest()
{
    Pending() = PendingScreenshot();
}
