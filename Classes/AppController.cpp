#include "Classes/AppController.h"

#include "Classes/Ilvar/DisplayManager.h"
#include "Classes/Services/AdBindings.h"
#include "Classes/Services/MoviePlayback.h"
#include "Classes/UI/ModalScreens.h"
#include "Platform/Services/LocalGameKit.h"
#include "Platform/Services/LocalNotifications.h"
#include "Runtime/Input/LocationInput.h"
#include "Classes/ShellGlue.h"
#include "Classes/TerminationWatch.h"
#include "Classes/UI/Keyboard.h"
#include "Classes/UI/ViewControllers.h"
#include "Platform/DeviceQueries/DeviceQueries.h"
#include "Platform/Shell/RenderingSurface.h"
#include "Platform/Shell/ShellEvents.h"
#include "Platform/Shell/ShellPlatform.h"
#include "Platform/URLLoading/URLConnection.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/TouchInput.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/LogAssert.h"

#include <cmath>
#include <csignal>
#include <vector>

namespace
{
// The Escape key's code, as scripts name it (KeyCode.Escape).
const int kEscapeKeyCode = 27;
} // namespace

AppController::AppController()
{
    SetShellDisplayLink(&m_DisplayLink);
}

AppController::~AppController()
{
    SetShellDisplayLink(nullptr);
    ReleaseMotionSensors();
    ReleaseShellViews();
}

bool AppController::applicationDidFinishLaunchingWithOptions(const LaunchOptions& options)
{
    ConsolePrintf("-> applicationDidFinishLaunching()\n");
    if (!options.localNotification.empty())
    {
        LocalNotificationRecord notification;
        notification.hasAlertBody = true;
        notification.alertBody = options.localNotification;
        OnLocalNotificationPayloadReceived(notification);
    }
    if (!options.remoteNotification.empty())
        OnRemoteNotificationPayloadReceived(options.remoteNotification);

    DisplayManager::Initialize();
    DisplayConnection* main = DisplayManager::Instance()->mainDisplay();
    if (main != nullptr)
        main->createView(true, false);
    KeyboardDelegate::Initialize();
    CreateShellViews();
    // startIlvar runs on the next run-loop turn.
    return false;
}

void AppController::startIlvar()
{
    if (!InitPlayerApplication(m_BundlePath, m_DataFolder))
        return;
    // Notifications that came due while the player was not running are received before the first
    // scene's scripts start: those may cancel the schedule at once.
    for (const LocalNotificationRecord& notification : TakeDueLocalNotifications(CurrentReferenceDate()))
        didReceiveLocalNotification(notification);
    DisplayManager::Instance()->updateDisplayListInIlvar();
    prepareRunLoop();
}

void AppController::prepareRunLoop()
{
    SyncOrientationFromSplash();
    ShellState& state = GetShellState();
    state.mainScreenScale = GetMainScreenContentScale();
    SetMainScreenScale(state.mainScreenScale);
    StartFirstScene();
    if (IsProcessExitRequested())
        return;

    QueryGLExtensions();
    state.discardSupported = HasDiscardFramebuffer();
    state.multisampleSupported = HasMultisample();
    state.runLoopReady = true;
    AttachShellViews();

    m_DisplayLink.SetFrameInterval(FrameIntervalAtStart());
    m_DisplayLink.Resume();
    m_DisplayLinkCreated = true;

    Repaint();
    Repaint();
}

void AppController::RepaintDisplayLink()
{
    // The display link stays paused while the run loop drains, so no tick re-enters Repaint.
    m_DisplayLink.Pause();
    m_DisplayLink.Resume();
    ++m_TickCount;
    Repaint();
}

void AppController::Repaint()
{
    ShellState& state = GetShellState();
    if (IsProcessExitRequested())
        return;
    DisplayConnection* main = DisplayManager::Instance()->mainDisplay();
    IlvarRenderingSurface* surface = main != nullptr ? &main->surface : nullptr;
    if (state.didResignActive)
    {
        // The window's own picture is gone once it was unmapped, covered or resized: the frame is
        // drawn again as it stands, without a step of the game.
        if (m_RedrawWhileInactive && state.runLoopReady)
        {
            m_RedrawWhileInactive = false;
            BindRenderFramebuffer(surface);
            if (MainSurfaceNeedsRecreation())
            {
                RecreateMainSurface();
                state.forceSurfaceRecreation = false;
            }
            state.redrawingWhileInactive = true;
            RedrawPlayerFrame();
            state.redrawingWhileInactive = false;
            BindRenderFramebuffer(surface);
        }
        return;
    }
    m_RedrawWhileInactive = false;
    BindRenderFramebuffer(surface);
    UpdateOrientation();
    if (MainSurfaceNeedsRecreation())
    {
        RecreateMainSurface();
        state.forceSurfaceRecreation = false;
    }
    if (IsProcessExitRequested())
        return;
    UpdateSensorsAndTouchesForFrame();
    RunPlayerLoop();
    if (IsProcessExitRequested())
        return;
    // A movie plays over the paused player; a screen shown over a paused player presents itself
    // (nothing else does while paused), one over a running player is drawn into its frames.
    if (IsMoviePlaying())
        PresentMovieFrame();
    else if (GetApplicationPauseState() != 0 && GetPresentedModalScreen() != nullptr)
        PresentModalScreenFrame();
    DisplayManager::Instance()->presentAllButMain();
    BindRenderFramebuffer(surface);
}

void AppController::applicationWillResignActive()
{
    ConsolePrintf("-> applicationWillResignActive()\n");
    SetApplicationPaused(true);
    GetShellState().didResignActive = true;
}

void AppController::applicationDidBecomeActive()
{
    ConsolePrintf("-> applicationDidBecomeActive()\n");
    ShellState& state = GetShellState();
    if (state.didResignActive)
        SetApplicationPaused(false);
    state.didResignActive = false;
}

void AppController::applicationDidEnterBackground()
{
    ConsolePrintf("-> applicationDidEnterBackground()\n");
}

void AppController::applicationWillEnterForeground()
{
    ConsolePrintf("-> applicationWillEnterForeground()\n");
}

void AppController::applicationDidReceiveMemoryWarning()
{
    ConsolePrintf("WARNING -> applicationDidReceiveMemoryWarning()\n");
}

void AppController::applicationWillTerminate()
{
    ConsolePrintf("-> applicationWillTerminate()\n");
    NoteTerminationBegun();
    // Before the sound system goes: a playing movie's reader stops at once (its source is
    // interrupted) and its sound is released.
    StopMovie();
    TerminatePlayerApplication();
}

void AppController::didReceiveLocalNotification(const LocalNotificationRecord& notification)
{
    OnLocalNotificationPayloadReceived(notification);
}

void AppController::didReceiveRemoteNotification(const RemoteNotificationRecord& notification)
{
    OnRemoteNotificationReceived(notification);
}

void AppController::didRegisterForRemoteNotificationsWithDeviceToken(const std::vector<uint8_t>& token)
{
    OnDeviceTokenReceived(token);
}

void AppController::didFailToRegisterForRemoteNotificationsWithError(const std::string& error)
{
    OnRegistrationFailed(error);
}

void AppController::HandleEvent(const ShellEvent& event)
{
    switch (event.type)
    {
    case kShellEventFocusLost: applicationWillResignActive(); break;
    case kShellEventFocusGained: applicationDidBecomeActive(); break;
    case kShellEventMinimized: applicationDidEnterBackground(); break;
    case kShellEventRestored: applicationWillEnterForeground(); break;
    case kShellEventLowMemory: applicationDidReceiveMemoryWarning(); break;
    case kShellEventClose: applicationWillTerminate(); break;
    case kShellEventExposed: m_RedrawWhileInactive = true; break;
    case kShellEventResized:
    {
        m_RedrawWhileInactive = true;
        // A window of a new size: the main view follows the screen (in the shell's orientation),
        // and the main surface is built anew at the new size before the next frame.
        ShellView* view = GetMainGLView();
        DisplayConnection* main = DisplayManager::Instance()->mainDisplay();
        const int orientation = GetShellOrientation();
        const ShellRect bounds = OrientationBounds(orientation >= 1 ? orientation : 1);
        // A size the views and the surface already have (the window reporting the shape it was
        // given before it showed) changes nothing: a script's resolution stays.
        const float scale = view != nullptr ? view->GetContentScaleFactor() : 1.0f;
        if (view != nullptr && main != nullptr && main->surface.systemW == static_cast<unsigned>(std::lround(bounds.width) * scale) &&
            main->surface.systemH == static_cast<unsigned>(std::lround(bounds.height) * scale) && bounds.width == view->GetBounds().width &&
            bounds.height == view->GetBounds().height)
            break;
        if (view != nullptr)
        {
            view->SetBounds(bounds);
            ClearGLViewLayoutChanged();
            if (ScreenManagerIPhone* screen = GetScreenManagerPtr())
                screen->SetPhysicalSize(static_cast<int>(std::lround(bounds.width) * scale), static_cast<int>(std::lround(bounds.height) * scale));
            GetShellState().forceSurfaceRecreation = true;
        }
        break;
    }
    case kShellEventTouches:
    {
        // A playing movie, then a presented screen take the touches (one closes a drawn screen).
        if (HandleMovieTouch() || HandleModalScreenTouch())
            break;
        if (auto* view = dynamic_cast<MainGLView*>(GetMainGLView()))
            view->touchesMoved(event.touches);
        break;
    }
    case kShellEventText:
        if (KeyboardDelegate* keyboard = KeyboardDelegate::InstanceIfCreated())
            keyboard->insertText(event.text);
        break;
    case kShellEventKey:
    {
        // F11 and Alt+Enter turn full screen on and off, as Screen.fullScreen does.
        if (event.keyDown && (event.key == kShellKeyF11 || (event.key == kShellKeyReturn && event.alt)))
        {
            if (ScreenManagerIPhone* screen = GetScreenManagerPtr())
                screen->RequestSetFullscreen(!screen->IsFullScreen());
            break;
        }
        KeyboardDelegate* keyboard = KeyboardDelegate::InstanceIfCreated();
        // Escape outside text input is the device's back key: the Escape key scripts read.
        if (event.key == kShellKeyEscape && (keyboard == nullptr || !keyboard->isActive()))
        {
            if (InputManager* input = GetInputManagerPtr())
                input->SetKeyState(kEscapeKeyCode, event.keyDown);
            break;
        }
        if (keyboard != nullptr && event.keyDown)
        {
            if (!keyboard->isActive())
                break;
            if (event.key == kShellKeyReturn)
            {
                if (keyboard->multiline)
                    keyboard->insertText("\n");
                else
                    keyboard->textFieldShouldReturn();
            }
            else if (event.key == kShellKeyEscape)
                keyboard->textInputCancel();
            else if (event.key == kShellKeyBackspace)
                keyboard->deleteBackward();
        }
        break;
    }
    default:
        break;
    }
}

int RunApplication(AppController& controller, const ApplicationOptions& options)
{
    InstallTerminationSignalHandler();
    StartTerminationWatch();
    // A display that goes away ends the player; what was won is on disk already, and the rest of
    // the preferences are written on the way out.
    SetShellDisplayLostHandler(&SynchronizeApplicationPreferences);
    // A load under way when SIGTERM comes is given up, so that the loop below ends the application
    // soon after however long the load would have run.
    SetLoadAbandonQuery(&IsTerminationRequested);
    controller.applicationDidFinishLaunchingWithOptions(options.launch);
    controller.startIlvar();
    controller.GetDisplayLink().SetPaced(options.paced);

    std::vector<ShellEvent> events;
    while (!IsProcessExitRequested())
    {
        events.clear();
        PumpShellEvents(events);
        PumpURLConnections();
        PumpLocalGameKit();
        PumpNotificationService(controller);
        PumpLocationUpdates();
        PumpAds();
        PumpMoviePlayback();
        PumpModalScreens();
        for (const ShellEvent& event : events)
        {
            controller.HandleEvent(event);
            if (IsProcessExitRequested())
                break;
        }
        if (IsProcessExitRequested())
            break;
        if (IsTerminationRequested())
        {
            const int signal = GetTerminationSignal();
            LogString(Format("Stopping on %s", signal == SIGINT ? "SIGINT" : signal == SIGHUP ? "SIGHUP" : "SIGTERM"));
            ClearTerminationRequest();
            controller.applicationWillTerminate();
            break;
        }
        if (options.maxFrames >= 0 && controller.GetTickCount() >= options.maxFrames)
        {
            controller.applicationWillTerminate();
            break;
        }
        ApplyFramePacing(controller.GetDisplayLink());
        if (controller.GetDisplayLink().WaitForTick())
            controller.RepaintDisplayLink();
    }
    SetLoadAbandonQuery(nullptr);
    NoteTerminationEnded();
    SetShellDisplayLostHandler(nullptr);
    return GetProcessExitStatus();
}
