#pragma once
// One display connection per screen: its window, drawing view and GL surface; the manager that
// follows screen connection and disconnection and presents every screen; the accessors the
// engine and the scripts' Display class use; and the application delegate's helpers for the
// shell's views and the interface orientation. Main thread only.

#include "Classes/UI/Views.h"
#include "Platform/Shell/RenderingSurface.h"

#include <vector>

class IlvarViewController;

// Draws the shell's own views (banners, a presented screen) over the main display's frame, after
// its finishing steps and before its present; null: none.
void SetMainDisplayOverlay(void (*draw)(IlvarRenderingSurface* surface));

class DisplayConnection
{
public:
    explicit DisplayConnection(ShellScreen* screen);
    // Releases the surface's GL objects, its context, the view and the window.
    ~DisplayConnection();
    DisplayConnection(const DisplayConnection&) = delete;
    DisplayConnection& operator=(const DisplayConnection&) = delete;

    // Nothing when the view exists. A main GL view on the main screen, else a GL view when
    // useGLView, else a plain view; shown in the window when `show`.
    DisplayConnection* createView(bool useGLView, bool show = true);
    // RebuildRenderingSurface on this connection's surface (render size -1: the drawable's).
    bool recreateSurface(bool use32bitColor, bool use24bitDepth = false, int msaaSampleCount = 0, int renderW = -1, int renderH = -1);
    // Finishes and presents the surface; then applies a requested rendering resolution.
    void present();
    // Applied after the next present.
    void requestRenderingResolution(float width, float height);

    ShellScreen* screen = nullptr;
    ShellWindow* window = nullptr;
    ShellView* view = nullptr;
    // Drawable size in pixels.
    float screenSize[2] = {0.0f, 0.0f};
    IlvarRenderingSurface surface;
    bool needRecreateSurface = false;
    float requestedRenderingSize[2] = {-1.0f, -1.0f};
};

class DisplayManager
{
public:
    // Creates the shared manager; a second call is an assertion failure and keeps the first.
    static void Initialize();
    // Creates it on first use.
    static DisplayManager* Instance();
    // Tears the shared manager down with every connection (process end, tests).
    static void Release();

    int displayCount() const { return static_cast<int>(m_Connections.size()); }
    DisplayConnection* mainDisplay() const { return m_MainDisplay; }
    DisplayConnection* display(const ShellScreen* screen) const;
    bool displayAvailable(const ShellScreen* screen) const { return display(screen) != nullptr; }
    // Connections in screen order.
    const std::vector<DisplayConnection*>& connections() const { return m_Connections; }

    void updateDisplayListInIlvar();
    void presentAll();
    void presentAllButMain();

    void screenDidConnect(ShellScreen* screen);
    void screenDidDisconnect(ShellScreen* screen);

private:
    DisplayManager();
    ~DisplayManager();

    std::vector<DisplayConnection*> m_Connections;
    DisplayConnection* m_MainDisplay = nullptr;
};

// Accessors for the engine and the scripts' Display class; a screen without a connection gives
// no effect and zero results.
bool IsDisplayAvailable(const ShellScreen* screen);
void EnsureDisplaySurface(DisplayConnection* connection);
void GetDisplaySystemSize(const ShellScreen* screen, int* width, int* height);
void GetDisplayRenderBuffers(const ShellScreen* screen, void** colorBuffer, void** depthBuffer);
void SetDisplayRenderingResolution(const ShellScreen* screen, int width, int height);

// The application delegate's helpers.
void CreateShellViews();
void AttachShellViews();
void ReleaseShellViews();
void SyncOrientationFromSplash();
void SyncOrientationFromController(IlvarViewController* controller);
ShellWindow* GetMainWindow();
IlvarViewController* GetRootViewController();
ShellView* GetMainGLView();
// Any thread (the sensor thread turns samples by it); set on the main thread.
int GetShellOrientation();
void SetShellOrientation(int orientation);
void StartLoadingIndicator();
void StopLoadingIndicator();
float GetMainScreenContentScale();
void ApplyContentScale(ShellView* view);
void RequestAutorotationCheck();
bool IsAutorotationCheckPending();
void SetVideoOrientationOverride(int orientation);
// Follows the engine's requested orientation; once per frame.
void UpdateOrientation();
// Rotates the shell to o: keyboard input views, screen manager, main view, shell orientation.
void ApplyOrientation(int orientation);

// The platform's autorotation, driven by a simulated device orientation: when the root view
// controller allows it, the controller rotates (will-rotate, the main view's bounds, did-rotate).
void SetDeviceOrientation(int orientation);
int GetDeviceOrientation();
// Checks the current device orientation against the root controller's answers again.
void AttemptRotationToDeviceOrientation();
