/*
 * Keeps the screen's size, orientation and pending requests, and applies the requests when Update
 * runs. The Request methods only store values, with -1 as the mark for nothing pending; Update
 * takes them out and passes them to the virtual SetResolution or to ApplyFullscreenRequest. The
 * base class refuses a new resolution, while the handheld class orders the two sides for the
 * orientation and reports the result through the window rectangle hook. One instance sits behind a
 * file-wide pointer; the hooks are stored apart from it and outlast it.
 */
#include "Runtime/Graphics/ScreenManager.h"

#include "Platform/DeviceQueries/DeviceQueries.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>

namespace
{
ScreenManagerIPhone* gScreenManager = nullptr;
ScreenManagerHooks gHooks;

// The refresh rate the handheld screen reports, frames per second.
const int kScreenRefreshRate = 60;
// The sleep time-out scripts read while the screen may darken, seconds.
const int kScreenDarkenTimeout = 15;

void SetWindowRect(int width, int height)
{
    if (gHooks.setWindowRect != nullptr)
        gHooks.setWindowRect(0, 0, width, height);
}
} // namespace

void ScreenManager::Update()
{
    // Both sides must be set: a request with -1 for either one is left pending.
    if (m_RequestedWidth != -1 && m_RequestedHeight != -1)
    {
        int width = m_RequestedWidth;
        int height = m_RequestedHeight;
        // Cleared first: a refused request is still consumed.
        m_RequestedWidth = -1;
        m_RequestedHeight = -1;
        SetResolution(width, height, m_RequestedFullScreenFlag, m_RequestedRefreshRate);
    }
    // Three states: -1 for nothing pending, 0 for windowed, 1 for full screen. Handled after the
    // resolution, so that the switch starts from the new size.
    if (m_RequestedFullScreen != -1)
    {
        bool fullScreen = m_RequestedFullScreen != 0;
        m_RequestedFullScreen = -1;
        ApplyFullscreenRequest(fullScreen);
    }
}

bool ScreenManager::SetResolution(int, int, bool, int)
{
    return false;
}

Resolution ScreenManager::GetCurrentResolution() const
{
    Resolution resolution;
    resolution.width = GetWidth();
    resolution.height = GetHeight();
    resolution.refreshRate = 0;
    return resolution;
}

void ScreenManager::SetCursorInsideWindow(bool inside)
{
    m_CursorInsideWindow = inside;
    // Sets the present visibility again, which gives an override the chance to react to the
    // cursor's new place; in the base the call does nothing.
    SetShowCursor(GetShowCursor());
}

void ScreenManager::SetWindowSize(int width, int height)
{
    m_Width = width;
    m_Height = height;
}

void ScreenManager::RequestResolution(int width, int height, bool fullScreen, int refreshRate)
{
    m_RequestedWidth = width;
    m_RequestedHeight = height;
    m_RequestedFullScreenFlag = fullScreen;
    m_RequestedRefreshRate = refreshRate;
}

void ScreenManager::RequestCurrentResolution()
{
    const int width = m_RequestedWidth != -1 ? m_RequestedWidth : GetWidth();
    const int height = m_RequestedHeight != -1 ? m_RequestedHeight : GetHeight();
    // The stored flag counts only while a width is pending, since Update leaves an old one behind.
    const bool fullScreen = m_RequestedWidth != -1 ? m_RequestedFullScreenFlag : IsFullScreen();
    // Update does not reset the rate either, so the last one asked for is used again; 60 stands in
    // only while it is -1.
    const int refreshRate = m_RequestedRefreshRate != -1 ? m_RequestedRefreshRate : kScreenRefreshRate;
    RequestResolution(width, height, fullScreen, refreshRate);
}

void ScreenManager::RequestSetFullscreen(bool fullScreen)
{
    m_RequestedFullScreen = fullScreen ? 1 : 0;
}

void ScreenManager::SetAllowCursorLock(bool allow)
{
    m_AllowCursorLock = allow;
    if (!allow)
        SetLockCursor(false);
}

void ScreenManager::SetAllowedAutorotation(int bit, int enabled)
{
    if (gHooks.requestAutorotationCheck != nullptr)
        gHooks.requestAutorotationCheck();
    // Only the exact value 1 sets the bit. With mask 5, bit 4 and enabled 0 the mask becomes 1.
    if (enabled == 1)
        m_AutorotationMask |= bit;
    else
        m_AutorotationMask &= ~bit;
}

void ScreenManager::ApplyFullscreenRequest(bool fullScreen)
{
    if (fullScreen == IsFullScreen())
        return;
    // A desktop window is the screen: it covers the display, or goes back to its size.
    if (gHooks.setFullScreen != nullptr)
    {
        // The state follows only a switch that succeeded, so after a failure the same request is
        // tried again.
        if (gHooks.setFullScreen(fullScreen))
            m_FullScreen = fullScreen;
        return;
    }
    SetResolution(GetWidth(), GetHeight(), fullScreen, 0);
}

bool ScreenManagerIPhone::SetResolution(int width, int height, bool, int)
{
    // Refused before any member changes, so the old size stays in force.
    if ((width != m_PhysicalWidth || height != m_PhysicalHeight) && gGraphicsCaps.npotRenderTextureLevel == 0)
    {
        ConsolePrintf("NPOT RTs are not supported: ignoring SetResolution\n");
        return false;
    }
    // The caller's order of the sides does not matter: 1024 by 768 gives 768 by 1024 in
    // orientation 1 and 1024 by 768 in orientation 3.
    int large = std::max(width, height);
    int small = std::min(width, height);
    int orientation = GetScreenOrientation();
    if (orientation == 3 || orientation == 4)
    {
        m_Width = large;
        m_Height = small;
    }
    else if (orientation == 1 || orientation == 2)
    {
        m_Width = small;
        m_Height = large;
    }
    SetWindowRect(GetWidth(), GetHeight());
    return true;
}

Resolution ScreenManagerIPhone::GetCurrentResolution() const
{
    Resolution resolution;
    resolution.width = m_Width;
    resolution.height = m_Height;
    resolution.refreshRate = kScreenRefreshRate;
    return resolution;
}

int ScreenManagerIPhone::GetScreenTimeout() const
{
    return GetScreenCanDarken() ? kScreenDarkenTimeout : -1;
}

void ScreenManagerIPhone::SetScreenTimeout(int timeout)
{
    SetScreenCanDarken(timeout != -1);
}

float ScreenManagerIPhone::GetDPI() const
{
    return GetScreenDPI();
}

void ScreenManagerIPhone::SetScreenOrientation(int orientation)
{
    // The cast turns negative numbers into large ones, so one comparison rejects all values
    // outside 0 to 5.
    if (orientation == m_Orientation || static_cast<unsigned>(orientation) > 5u)
        return;
    // Stored first, because SetResolution reads it to order the sides.
    m_Orientation = orientation;
    int width = m_RequestedWidth != -1 ? m_RequestedWidth : GetWidth();
    int height = m_RequestedHeight != -1 ? m_RequestedHeight : GetHeight();
    SetResolution(width, height, true, kScreenRefreshRate);
}

void ScreenManagerIPhone::SetPhysicalSize(int width, int height)
{
    m_PhysicalWidth = m_Width = width;
    m_PhysicalHeight = m_Height = height;
}

void SetScreenManagerHooks(const ScreenManagerHooks* hooks)
{
    // The struct is copied, so the caller's need not outlive the call.
    gHooks = hooks != nullptr ? *hooks : ScreenManagerHooks();
}

void CreateScreenManager()
{
    if (gScreenManager == nullptr)
        gScreenManager = new ScreenManagerIPhone();
}

void ReleaseScreenManager()
{
    delete gScreenManager;
    gScreenManager = nullptr;
}

ScreenManagerIPhone& GetScreenManager()
{
    // No test for null: call this only between CreateScreenManager and ReleaseScreenManager.
    return *gScreenManager;
}

ScreenManagerIPhone* GetScreenManagerPtr()
{
    return gScreenManager;
}
