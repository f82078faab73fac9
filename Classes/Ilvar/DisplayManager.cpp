/*
 * Keeps one connection per attached screen, each holding that screen's window, view and rendering
 * surface, and turns the shell between orientations. Views and surfaces are built on demand: a
 * connection starts with just a size, and the queries that need buffers create the rest. Size
 * changes for secondary screens are recorded first and carried out after a frame has been
 * presented. The launch sequence is to create the main view, then CreateShellViews, then
 * AttachShellViews, with ReleaseShellViews at the end. Orientation changes come from the splash
 * screen, the root controller, the device or the engine's request, and meet in one recorded shell
 * orientation.
 */
#include "Classes/Ilvar/DisplayManager.h"

#include "Classes/ShellGlue.h"
#include "Classes/UI/Keyboard.h"
#include "Classes/UI/ViewControllers.h"
#include "Platform/Shell/ShellNotifications.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace
{
// Created by Initialize or by the first call of Instance. The free functions below test this
// pointer instead of calling Instance, so a mere query never brings the manager into being.
DisplayManager* gDisplayManager = nullptr;

// Owned here: CreateShellViews replaces it and ReleaseShellViews deletes it. The main window is
// also handed this pointer in AttachShellViews.
IlvarViewController* gRootViewController = nullptr;
// 0 until the shell first records one, so that the first portrait report is recorded. Written on
// the main thread; the sensor thread reads it to turn each accelerometer sample.
std::atomic<int> gShellOrientation{0};
// Raised by RequestAutorotationCheck and lowered by UpdateOrientation once the check has been
// made.
bool gAutorotationCheckPending = false;
// An orientation to apply at the next UpdateOrientation, or 0 for none.
int gVideoOrientationOverride = 0;
bool gViewAnimationsEnabled = false;
int gDeviceOrientation = 1;

void OnScreenConnected(void* observer, const char*, void* object, const void*)
{
    // The observer is the manager pointer that the constructor registered, and the object is the
    // screen concerned.
    static_cast<DisplayManager*>(observer)->screenDidConnect(static_cast<ShellScreen*>(object));
}

void OnScreenDisconnected(void* observer, const char*, void* object, const void*)
{
    static_cast<DisplayManager*>(observer)->screenDidDisconnect(static_cast<ShellScreen*>(object));
}

float RoundedTimesScale(float points, float scale)
{
    // Rounds the points before scaling, so the result is a whole number of points in pixels: 100.4
    // points at scale 2 gives 200, where scaling first would give 200.8.
    return static_cast<float>(std::lround(points)) * scale;
}

DisplayConnection* ConnectionOf(const ShellScreen* screen)
{
    // Null both for a screen without a connection and while no manager exists; callers have to
    // handle either.
    return gDisplayManager != nullptr ? gDisplayManager->display(screen) : nullptr;
}
} // namespace

DisplayConnection::DisplayConnection(ShellScreen* screen_) : screen(screen_)
{
    if (screen != nullptr)
    {
        // A first size in pixels, taken from the screen itself; createView and recreateSurface
        // replace it with the size of the view and then of the surface.
        screenSize[0] = screen->width * screen->scale;
        screenSize[1] = screen->height * screen->scale;
    }
}

DisplayConnection::~DisplayConnection()
{
    // The surface goes first because it was built on the view's layer, which has to outlive it.
    DestroyRenderingSurface(&surface);
    delete view;
    delete window;
}

DisplayConnection* DisplayConnection::createView(bool useGLView, bool show)
{
    // A second call changes nothing, so the arguments of the first call decide the kind of view
    // and whether it is shown.
    if (view != nullptr)
        return this;
    window = new ShellWindow(screen);
    ShellRect bounds = ScreenBounds(screen);
    // The main screen gets a MainGLView whatever useGLView says; the flag only chooses between the
    // two kinds for other screens.
    if (screen == GetMainShellScreen())
        view = new MainGLView(bounds, screen);
    else if (useGLView)
        view = new GLView(bounds, screen);
    else
        view = new ShellView(bounds);
    view->SetContentScaleFactor(screen != nullptr ? screen->scale : 1.0f);
    // With show off, the view exists but belongs to no window yet. The main view is launched this
    // way and joins its window in AttachShellViews, after the splash screen is hidden.
    if (show)
    {
        window->GetContentView().AddSubview(view);
        window->MakeKeyAndVisible();
    }
    screenSize[0] = RoundedTimesScale(view->GetBounds().width, view->GetContentScaleFactor());
    screenSize[1] = RoundedTimesScale(view->GetBounds().height, view->GetContentScaleFactor());
    return this;
}

bool DisplayConnection::recreateSurface(bool use32bitColor, bool use24bitDepth, int msaaSampleCount, int renderW, int renderH)
{
    ShellLayer* layer = view != nullptr ? view->GetGLLayer() : nullptr;
    DisplayConnection* main = gDisplayManager != nullptr ? gDisplayManager->mainDisplay() : nullptr;
    // A secondary surface shares the main surface's context. The main one gets null here, since it
    // has nothing to share with but itself.
    ShellGLContext* share = main != nullptr && main != this ? main->surface.context : nullptr;
    // With neither an existing context nor a layer there is nothing to build on, so screenSize
    // keeps its old value.
    if (surface.context == nullptr && layer == nullptr)
        return false;
    bool rebuilt = RebuildRenderingSurface(&surface, layer, share, use32bitColor, use24bitDepth, msaaSampleCount, renderW, renderH);
    // Read back from the surface whether or not a rebuild took place, so screenSize matches what
    // the surface reports.
    screenSize[0] = static_cast<float>(surface.systemW);
    screenSize[1] = static_cast<float>(surface.systemH);
    return rebuilt;
}

namespace
{
void (*gMainDisplayOverlay)(IlvarRenderingSurface*) = nullptr;
}

void SetMainDisplayOverlay(void (*draw)(IlvarRenderingSurface* surface))
{
    // There is a single slot: a new function replaces the previous one, and null turns the overlay
    // off.
    gMainDisplayOverlay = draw;
}

void DisplayConnection::present()
{
    // A connection whose surface was never built is skipped, which lets presentAll walk over every
    // connection.
    if (surface.context == nullptr)
        return;
    DisplayConnection* main = gDisplayManager != nullptr ? gDisplayManager->mainDisplay() : nullptr;
    FinishSurfaceFrame(&surface, main != nullptr ? main->surface.context : nullptr);
    // Drawn after the frame is finished and before it is shown, so the overlay lies on top of the
    // picture. Other displays never get it.
    if (main == this && gMainDisplayOverlay != nullptr)
        gMainDisplayOverlay(&surface);
    PresentRenderingSurface(&surface);
    // A requested resolution waits until the current frame has been presented, so a surface is not
    // replaced halfway through being drawn.
    if (needRecreateSurface)
    {
        recreateSurface(surface.use32bitColor, surface.use24bitDepth, surface.msaaSamples, static_cast<int>(requestedRenderingSize[0]),
                        static_cast<int>(requestedRenderingSize[1]));
        needRecreateSurface = false;
        // Replaces the requested size with the one the surface really got, which may differ from
        // what was asked for.
        requestedRenderingSize[0] = static_cast<float>(surface.targetW);
        requestedRenderingSize[1] = static_cast<float>(surface.targetH);
    }
}

void DisplayConnection::requestRenderingResolution(float width, float height)
{
    // Only records the wish. If several requests arrive before the next present, the last one
    // wins.
    requestedRenderingSize[0] = width;
    requestedRenderingSize[1] = height;
    needRecreateSurface = true;
}

void DisplayManager::Initialize()
{
    if (gDisplayManager != nullptr)
    {
        // A repeated call is reported and leaves the existing manager, with its connections, in
        // place.
        LogMessage("[DisplayManager Initialize] called after creating handler", 0, "Classes/Ilvar/DisplayManager", 318, kAssert, 0, 0);
        return;
    }
    gDisplayManager = new DisplayManager();
}

DisplayManager* DisplayManager::Instance()
{
    if (gDisplayManager == nullptr)
        gDisplayManager = new DisplayManager();
    return gDisplayManager;
}

void DisplayManager::Release()
{
    // Takes all connections with it, including their windows and views, so pointers obtained from
    // the manager are dead afterwards. A later Instance call would build a new manager.
    delete gDisplayManager;
    gDisplayManager = nullptr;
}

DisplayManager::DisplayManager()
{
    // Screens attached later arrive through these observers; those already present are collected
    // in the loop below.
    AddShellObserver(this, kShellScreenDidConnectNotification, OnScreenConnected);
    AddShellObserver(this, kShellScreenDidDisconnectNotification, OnScreenDisconnected);
    for (int i = 0; i < GetShellScreenCount(); ++i)
        m_Connections.push_back(new DisplayConnection(GetShellScreen(i)));
    // Stays null when there is no main screen, and callers of mainDisplay check for that.
    m_MainDisplay = display(GetMainShellScreen());
    if (m_MainDisplay != nullptr)
        SetMainRenderingSurface(&m_MainDisplay->surface);
}

DisplayManager::~DisplayManager()
{
    // Unregistered before anything is deleted, so no screen notification can reach a
    // half-destroyed manager.
    RemoveShellObserver(this);
    // Secondary surfaces share the main context's objects: release them first.
    for (size_t i = m_Connections.size(); i-- > 0;)
    {
        if (m_Connections[i] != m_MainDisplay)
            delete m_Connections[i];
    }
    delete m_MainDisplay;
}

DisplayConnection* DisplayManager::display(const ShellScreen* screen) const
{
    if (screen == nullptr)
        return nullptr;
    for (DisplayConnection* connection : m_Connections)
    {
        // Screens are matched by address, so the same ShellScreen object must be passed for as
        // long as it is connected.
        if (connection->screen == screen)
            return connection;
    }
    return nullptr;
}

void DisplayManager::updateDisplayListInIlvar()
{
    RecreateScriptDisplays();
}

void DisplayManager::presentAll()
{
    for (DisplayConnection* connection : m_Connections)
        connection->present();
}

void DisplayManager::presentAllButMain()
{
    for (DisplayConnection* connection : m_Connections)
    {
        // The main display is left out here; Repaint calls this after the player loop has run.
        if (connection != m_MainDisplay)
            connection->present();
    }
}

void DisplayManager::screenDidConnect(ShellScreen* screen)
{
    // A screen that already has a connection is ignored, which keeps one connection per screen.
    if (screen == nullptr || display(screen) != nullptr)
        return;
    // No window or surface is made yet; EnsureDisplaySurface does that when the display is first
    // used.
    m_Connections.push_back(new DisplayConnection(screen));
    updateDisplayListInIlvar();
}

void DisplayManager::screenDidDisconnect(ShellScreen* screen)
{
    DisplayConnection* connection = display(screen);
    // The main connection is never removed this way, so m_MainDisplay stays valid for the
    // manager's lifetime.
    if (connection == nullptr || connection == m_MainDisplay)
        return;
    // A zero systemFB means no surface was built, so there are no buffers to report. Otherwise
    // this has to run while the connection still holds them.
    if (connection->surface.systemFB != 0)
        OnDisplayDisconnected(connection->surface.ilvarColorBuffer, connection->surface.ilvarDepthBuffer);
    // Taken out of the list before it is deleted and before the script displays are rebuilt, so
    // neither step can find a dead connection.
    m_Connections.erase(std::remove(m_Connections.begin(), m_Connections.end(), connection), m_Connections.end());
    delete connection;
    updateDisplayListInIlvar();
}

bool IsDisplayAvailable(const ShellScreen* screen)
{
    return gDisplayManager != nullptr && gDisplayManager->displayAvailable(screen);
}

void EnsureDisplaySurface(DisplayConnection* connection)
{
    if (connection == nullptr)
        return;
    // The view comes first because recreateSurface takes its layer from it.
    if (connection->view == nullptr)
        connection->createView(true);
    if (connection->surface.systemFB == 0)
    {
        const ShellPlayerSettings& settings = GetShellPlayerSettings();
        connection->recreateSurface(settings.use32BitDisplayBuffer, settings.use24BitDepthBuffer);
    }
}

void GetDisplaySystemSize(const ShellScreen* screen, int* width, int* height)
{
    DisplayConnection* connection = ConnectionOf(screen);
    // Asking for the size is enough to create the view and surface of a display not used so far.
    // An unknown screen yields 0 by 0.
    EnsureDisplaySurface(connection);
    if (width != nullptr)
        *width = connection != nullptr ? static_cast<int>(connection->surface.systemW) : 0;
    if (height != nullptr)
        *height = connection != nullptr ? static_cast<int>(connection->surface.systemH) : 0;
}

void GetDisplayRenderBuffers(const ShellScreen* screen, void** colorBuffer, void** depthBuffer)
{
    DisplayConnection* connection = ConnectionOf(screen);
    // Builds the surface if needed, so the buffers of a display can be fetched before anything was
    // drawn to it. An unknown screen yields null for both.
    EnsureDisplaySurface(connection);
    if (colorBuffer != nullptr)
        *colorBuffer = connection != nullptr ? connection->surface.ilvarColorBuffer : nullptr;
    if (depthBuffer != nullptr)
        *depthBuffer = connection != nullptr ? connection->surface.ilvarDepthBuffer : nullptr;
}

void SetDisplayRenderingResolution(const ShellScreen* screen, int width, int height)
{
    DisplayConnection* connection = ConnectionOf(screen);
    if (connection == nullptr)
        return;
    EnsureDisplaySurface(connection);
    // The main display's size goes through the engine's own resolution request, while another
    // display is rebuilt by its next present. The manager cannot be null here, because a
    // connection was found through it.
    if (connection == gDisplayManager->mainDisplay())
        RequestResolution(width, height);
    else
        connection->requestRenderingResolution(static_cast<float>(width), static_cast<float>(height));
}

void CreateShellViews()
{
    DisplayConnection* main = DisplayManager::Instance()->mainDisplay();
    // Needs createView to have run for the main display; without a window no controller or splash
    // screen is made.
    if (main == nullptr || main->window == nullptr)
        return;
    main->window->MakeKeyAndVisible();
    delete gRootViewController;
    gRootViewController = new IlvarViewController(main->view);
    gViewAnimationsEnabled = false;
    ShowSplashScreen(main->window);
    ShowActivityIndicator(GetSplashScreen(), GetShellPlayerSettings().launchActivityIndicatorStyle);
}

void AttachShellViews()
{
    // The launch indicator was placed on the splash screen, so it is removed before it.
    HideActivityIndicator();
    HideSplashScreen();
    DisplayConnection* main = DisplayManager::Instance()->mainDisplay();
    if (main == nullptr || main->window == nullptr)
        return;
    main->window->GetContentView().AddSubview(main->view);
    main->window->SetRootViewController(gRootViewController);
    main->window->GetContentView().BringSubviewToFront(main->view);
    // The controller's orientation may differ from the one taken from the splash screen earlier,
    // so it is synchronised again.
    SyncOrientationFromController(gRootViewController);
    gViewAnimationsEnabled = GetShellPlayerSettings().useOSAutorotation;
}

void ReleaseShellViews()
{
    HideActivityIndicator();
    HideSplashScreen();
    delete gRootViewController;
    gRootViewController = nullptr;
    // Back to the unrecorded state, so a later start records its first orientation again, even
    // portrait.
    gShellOrientation = 0;
    gAutorotationCheckPending = false;
    gVideoOrientationOverride = 0;
}

namespace
{
void SyncOrientationTo(int interfaceOrientation)
{
    int orientation = MapInterfaceOrientation(interfaceOrientation);
    // On a fresh start the recorded value is 0, so a first report of 1 passes this test and is
    // stored, yet skips ApplyOrientation below. A first report of 3 is stored and also turns the
    // window and view.
    if (orientation == gShellOrientation)
        return;
    gShellOrientation = orientation;
    if (ScreenManager* screen = GetScreenManagerPtr())
        screen->SetScreenOrientation(orientation);
    if (orientation != 1)
        ApplyOrientation(orientation);
}
} // namespace

void SyncOrientationFromSplash()
{
    if (SplashScreenController* splash = GetSplashScreenController())
        SyncOrientationTo(splash->GetInterfaceOrientation());
}

void SyncOrientationFromController(IlvarViewController* controller)
{
    if (controller != nullptr)
        SyncOrientationTo(controller->GetInterfaceOrientation());
}

ShellWindow* GetMainWindow()
{
    DisplayConnection* main = gDisplayManager != nullptr ? gDisplayManager->mainDisplay() : nullptr;
    return main != nullptr ? main->window : nullptr;
}

IlvarViewController* GetRootViewController()
{
    return gRootViewController;
}

ShellView* GetMainGLView()
{
    DisplayConnection* main = gDisplayManager != nullptr ? gDisplayManager->mainDisplay() : nullptr;
    return main != nullptr ? main->view : nullptr;
}

int GetShellOrientation()
{
    return gShellOrientation;
}

void SetShellOrientation(int orientation)
{
    // Only records the value; no view, window or keyboard is turned. ApplyOrientation does the
    // full change.
    gShellOrientation = orientation;
}

void StartLoadingIndicator()
{
    ShowLoadingIndicator(GetMainGLView());
}

void StopLoadingIndicator()
{
    HideActivityIndicator();
}

float GetMainScreenContentScale()
{
    const ShellScreen* main = GetMainShellScreen();
    return main != nullptr ? main->scale : 1.0f;
}

void ApplyContentScale(ShellView* view)
{
    if (view != nullptr)
        view->SetContentScaleFactor(GetMainScreenContentScale());
}

void RequestAutorotationCheck()
{
    gAutorotationCheckPending = true;
}

bool IsAutorotationCheckPending()
{
    return gAutorotationCheckPending;
}

void SetVideoOrientationOverride(int orientation)
{
    gVideoOrientationOverride = orientation;
}

void ApplyOrientation(int orientation)
{
    // Graphics work in progress is completed before the view changes shape, but only once there is
    // an engine to do it.
    if (IsEngineStarted())
        FinishGraphicsWork();
    KeyboardDelegate* keyboard = KeyboardDelegate::InstanceIfCreated();
    // The keyboard is told before and after the turn, so the two calls must stay as a pair around
    // it.
    if (keyboard != nullptr)
        keyboard->StartReorientation();
    if (ScreenManager* screen = GetScreenManagerPtr())
        screen->SetScreenOrientation(orientation);
    // A window takes the turned device's shape, showing the picture upright.
    TurnShellWindow(orientation == 3 || orientation == 4);
    ApplyOrientationToView(GetMainGLView(), orientation);
    if (keyboard != nullptr)
        keyboard->FinishReorientation();
    // UpdateOrientation compares against this value, so recording it keeps the same orientation
    // from being applied again on the next frame.
    gShellOrientation = orientation;
}

void UpdateOrientation()
{
    ScreenManager* screen = GetScreenManagerPtr();
    int requested = screen != nullptr ? screen->GetRequestedOrientation() : 0;
    // Only a request of 5 lets the device's orientation be followed. Under any other request a
    // pending check stays pending until 5 is asked for.
    if (requested == 5)
    {
        if (gAutorotationCheckPending)
            AttemptRotationToDeviceOrientation();
        gAutorotationCheckPending = false;
    }
    if (gVideoOrientationOverride != 0)
    {
        // An override outranks the engine's request, but for one call only. With the shell and the
        // request at 1 and an override of 3, this call turns to 3 and the next one turns back to 1
        // unless the override is set again.
        if (gVideoOrientationOverride != gShellOrientation)
            ApplyOrientation(gVideoOrientationOverride);
        gVideoOrientationOverride = 0;
        return;
    }
    // Only real orientations are applied: a requested 0 (no choice) leaves the shell as it is.
    if (requested >= 1 && requested <= 4 && requested != gShellOrientation)
        ApplyOrientation(requested);
}

void SetDeviceOrientation(int orientation)
{
    gDeviceOrientation = SanitizeOrientation(orientation);
    // Tried at once, without waiting for the pending flag; the controllers can still refuse the
    // turn.
    AttemptRotationToDeviceOrientation();
}

int GetDeviceOrientation()
{
    return gDeviceOrientation;
}

void AttemptRotationToDeviceOrientation()
{
    int orientation = gDeviceOrientation;
    ShellWindow* window = GetMainWindow();
    if (window == nullptr)
        return;
    SplashScreenController* splash = GetSplashScreenController();
    // While the splash screen is the window's root controller it alone is asked and turned, and
    // the root controller below is left untouched.
    if (splash != nullptr && window->GetRootViewController() == splash)
    {
        int from = splash->GetInterfaceOrientation();
        // Supported orientations are a mask with one bit per orientation number: orientation 3
        // tests bit value 8, which is part of a mask of 30 (2 + 4 + 8 + 16).
        if (from == orientation || !splash->shouldAutorotate() || (splash->supportedInterfaceOrientations() & (1 << orientation)) == 0)
            return;
        splash->willRotateToInterfaceOrientation(orientation, 0.0f);
        splash->SetInterfaceOrientation(orientation);
        // The platform turns the controller's view, then shows it again.
        ApplyOrientationToView(splash->GetSplash(), orientation);
        // Receives the orientation being left, which is why it was saved before the controller was
        // changed.
        splash->didRotateFromInterfaceOrientation(from);
        DisplaySplashScreen();
        return;
    }
    IlvarViewController* controller = gRootViewController;
    // Between hiding the splash screen and attaching the root controller, or before either exists,
    // there is nothing to turn.
    if (controller == nullptr || window->GetRootViewController() != controller)
        return;
    int from = controller->GetInterfaceOrientation();
    if (from == orientation || !controller->shouldAutorotate() || (controller->supportedInterfaceOrientations() & (1 << orientation)) == 0)
        return;
    // A presented movie controller has its say too, and turns with the window.
    IlvarVideoViewController* movie = GetPresentedVideoViewController();
    // Checked before the first change, so a refusal by the movie controller leaves window and
    // views exactly as they were.
    if (movie != nullptr && (movie->supportedInterfaceOrientations() & (1 << orientation)) == 0)
        return;
    controller->willRotateToInterfaceOrientation(orientation, 0.0f);
    controller->SetInterfaceOrientation(orientation);
    // The platform turns the window: the controller's view takes the rotated bounds.
    TurnShellWindow(orientation == 3 || orientation == 4);
    if (ShellView* view = controller->GetView())
    {
        // The window itself has taken the new shape, so the view needs no angle of its own, just
        // the bounds for that orientation.
        view->SetTransformAngle(0.0f);
        view->SetBounds(OrientationBounds(orientation));
    }
    controller->didRotateFromInterfaceOrientation(from);
    if (movie != nullptr)
    {
        // Read from the movie controller itself, since its previous orientation need not equal the
        // root controller's.
        const int movieFrom = movie->GetInterfaceOrientation();
        movie->SetInterfaceOrientation(orientation);
        movie->didRotateFromInterfaceOrientation(movieFrom);
    }
}
