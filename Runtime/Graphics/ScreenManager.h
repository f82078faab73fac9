#pragma once
// The engine's one source for the screen's resolution, orientation, autorotation choices, cursor
// state and sleep timeout. Scripts queue requests; the frame loop applies them once per frame
// (Update, after rendering) and the shell follows the resulting size and orientation before the
// next frame it renders. ScreenManagerIPhone is the handheld screen the player runs as: its size
// is the main surface's render size, ordered for the current orientation. Main thread only.
//
// Orientation numbers: 1 portrait, 2 portrait upside down, 3 landscape left, 4 landscape right,
// 5 autorotation (follow the device). Autorotation mask bits: 1 portrait, 2 portrait upside down,
// 4 landscape left, 8 landscape right.

#include <vector>

struct Resolution
{
    int width = 0;
    int height = 0;
    int refreshRate = 0;
};

class ScreenManager
{
public:
    ScreenManager() = default;
    virtual ~ScreenManager() = default;
    ScreenManager(const ScreenManager&) = delete;
    ScreenManager& operator=(const ScreenManager&) = delete;

    // Applies the pending resolution request, then the pending full-screen request.
    virtual void Update();
    // The base refuses (false, nothing changes).
    virtual bool SetResolution(int width, int height, bool fullScreen, int refreshRate);
    virtual std::vector<Resolution> GetResolutions() const { return std::vector<Resolution>(); }
    virtual Resolution GetCurrentResolution() const;
    virtual bool GetShowCursor() const { return true; }
    virtual void SetShowCursor(bool) {}
    virtual bool GetLockCursor() const { return false; }
    virtual void SetLockCursor(bool) {}
    // Two switches no platform here acts on.
    virtual bool GetAllowsBackgroundRun() const { return true; }
    virtual void SetAllowsBackgroundRun(int) {}
    virtual int GetScreenTimeout() const { return -1; }
    virtual void SetScreenTimeout(int) {}
    virtual bool GetAllowsResizing() const { return true; }
    virtual void SetAllowsResizing(int) {}
    virtual bool GetCursorInsideWindow() const { return m_CursorInsideWindow; }
    virtual void SetCursorInsideWindow(bool inside);
    virtual int GetWidth() const { return m_Width; }
    virtual int GetHeight() const { return m_Height; }
    virtual int GetRequestedWidth() const { return m_RequestedWidth; }
    virtual int GetRequestedHeight() const { return m_RequestedHeight; }
    virtual float GetDPI() const { return 0.0f; }
    virtual bool IsFullScreen() const { return m_FullScreen; }
    virtual int GetScreenOrientation() const { return m_Orientation; }
    virtual void SetScreenOrientation(int orientation) { m_Orientation = orientation; }
    virtual void SetWindowSize(int width, int height);

    // Queued for the next Update.
    void RequestResolution(int width, int height, bool fullScreen, int refreshRate);
    // Queues the size asked for last (else the current one) again, so the next Update rebuilds the
    // surface with new anti-aliasing or vertical sync.
    void RequestCurrentResolution();
    void RequestSetFullscreen(bool fullScreen);
    void SetAllowCursorLock(bool allow);
    bool GetAllowCursorLock() const { return m_AllowCursorLock; }
    // Asks the shell to check the autorotation again, then sets (enabled 1) or clears the bit.
    void SetAllowedAutorotation(int bit, int enabled);
    bool GetAllowedAutorotation(int bit) const { return (m_AutorotationMask & bit) != 0; }
    int GetAutorotationMask() const { return m_AutorotationMask; }
    // What scripts asked for; the shell follows it each frame.
    int GetRequestedOrientation() const { return m_RequestedOrientation; }
    void SetRequestedOrientation(int orientation) { m_RequestedOrientation = orientation; }

protected:
    void ApplyFullscreenRequest(bool fullScreen);

    int m_RequestedWidth = -1;
    int m_RequestedHeight = -1;
    int m_RequestedFullScreen = -1;
    int m_RequestedRefreshRate = -1;
    bool m_RequestedFullScreenFlag = false;
    bool m_AllowCursorLock = true;
    bool m_CursorInsideWindow = false;
    bool m_FullScreen = false;
    int m_Width = 0;
    int m_Height = 0;
    int m_AutorotationMask = 0;
    int m_Orientation = 1;
    int m_RequestedOrientation = 0;
};

class ScreenManagerIPhone : public ScreenManager
{
public:
    bool SetResolution(int width, int height, bool fullScreen, int refreshRate) override;
    Resolution GetCurrentResolution() const override;
    // 15 while the idle timer may darken the screen, -1 while it is disabled.
    int GetScreenTimeout() const override;
    // -1 disables the idle timer; any other value enables it.
    void SetScreenTimeout(int timeout) override;
    float GetDPI() const override;
    // Orientations above 5 and the current one change nothing; otherwise the size is re-ordered
    // for the new orientation.
    void SetScreenOrientation(int orientation) override;

    // The main surface's render size chosen at start-up; also the current size.
    void SetPhysicalSize(int width, int height);
    int GetPhysicalWidth() const { return m_PhysicalWidth; }
    int GetPhysicalHeight() const { return m_PhysicalHeight; }

private:
    int m_PhysicalWidth = 0;
    int m_PhysicalHeight = 0;
};

// What the screen manager asks of its neighbours. Null entries do nothing.
struct ScreenManagerHooks
{
    // The shell checks the device orientation against the autorotation choices again.
    void (*requestAutorotationCheck)() = nullptr;
    // The render manager's window rectangle (every camera recomputes its viewport).
    void (*setWindowRect)(int x, int y, int width, int height) = nullptr;
    // A desktop window covers the display or goes back to its size (Screen.fullScreen); true when
    // it did.
    bool (*setFullScreen)(bool fullScreen) = nullptr;
};
void SetScreenManagerHooks(const ScreenManagerHooks* hooks);

void CreateScreenManager();
void ReleaseScreenManager();
// The singleton; GetScreenManagerPtr answers null while none exists.
ScreenManagerIPhone& GetScreenManager();
ScreenManagerIPhone* GetScreenManagerPtr();
