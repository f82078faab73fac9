#pragma once
// The application delegate: the shell side of start-up, the frame road (one frame-timer tick is
// one Repaint is one engine frame), and the reaction to the platform's life-cycle events.
// RunApplication stands where the platform's application loop stands. Main thread only.

#include "Platform/Services/LocalNotifications.h"
#include "Platform/Shell/FrameTimer.h"

#include <string>

struct ShellEvent;

struct LaunchOptions
{
    // Notifications the application was launched with (empty: none): a local one's alert text, a
    // push payload's JSON text.
    std::string localNotification;
    std::string remoteNotification;
};

class AppController
{
public:
    AppController();
    // Releases the motion sensors, then the shell's views.
    ~AppController();
    AppController(const AppController&) = delete;
    AppController& operator=(const AppController&) = delete;

    // Launch: the display list, the main view, the keyboard and the shell's views; the engine
    // start follows on the next run-loop turn.
    bool applicationDidFinishLaunchingWithOptions(const LaunchOptions& options);
    // The engine start from the bundle folder, then the display list and run-loop preparation.
    void startIlvar();
    // The first scene, extensions, the frame interval, and two frames before the first tick.
    void prepareRunLoop();
    // One tick of the frame timer.
    void RepaintDisplayLink();
    // One frame. While resigned active the game stands still: only a window shown again or resized
    // since the last tick gets the standing frame drawn anew (at its new size).
    void Repaint();

    void applicationWillResignActive();
    void applicationDidBecomeActive();
    void applicationDidEnterBackground();
    void applicationWillEnterForeground();
    void applicationDidReceiveMemoryWarning();
    void applicationWillTerminate();
    void didReceiveLocalNotification(const LocalNotificationRecord& notification);
    void didReceiveRemoteNotification(const RemoteNotificationRecord& notification);
    void didRegisterForRemoteNotificationsWithDeviceToken(const std::vector<uint8_t>& token);
    void didFailToRegisterForRemoteNotificationsWithError(const std::string& error);
    // Every interface orientation (the mask of all four).
    int supportedInterfaceOrientationsForWindow() const { return 30; }

    // Hands one platform event to the matching handler.
    void HandleEvent(const ShellEvent& event);

    ShellFrameTimer& GetDisplayLink() { return m_DisplayLink; }
    bool IsDisplayLinkCreated() const { return m_DisplayLinkCreated; }
    // Ticks delivered to Repaint so far.
    int GetTickCount() const { return m_TickCount; }

    void SetBundlePath(const std::string& path) { m_BundlePath = path; }
    const std::string& GetBundlePath() const { return m_BundlePath; }
    // A data folder elsewhere than the bundle's "Data" (the player's --data).
    void SetDataFolder(const std::string& path) { m_DataFolder = path; }

private:
    ShellFrameTimer m_DisplayLink;
    bool m_DisplayLinkCreated = false;
    int m_TickCount = 0;
    // The window needs its picture again while the game stands still.
    bool m_RedrawWhileInactive = false;
    std::string m_BundlePath;
    std::string m_DataFolder;
};

struct ApplicationOptions
{
    // Display-link ticks before the application ends itself (terminate, status 0); -1 none.
    int maxFrames = -1;
    // Sleep between ticks to follow the frame rate, as the player always does (off: ticks back to
    // back, for tests of the shell that drive no game time).
    bool paced = true;
    LaunchOptions launch;
};

// The application loop: launch, the engine start on the next turn, then platform events and
// ticks until the application terminates or a start-up failure or quit ends it. SIGTERM
// terminates it. Answers the process exit status.
int RunApplication(AppController& controller, const ApplicationOptions& options);
