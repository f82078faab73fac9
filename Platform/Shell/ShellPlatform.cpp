#include "Platform/Shell/ShellPlatform.h"

#include "Platform/GLContext/GLContext.h"
#include "Platform/Shell/ShellEvents.h"
#include "Platform/Shell/ShellGLFunctions.h"
#include "Platform/Shell/ShellNotifications.h"
#include "Platform/Shell/ShellPlatformInternal.h"
#include "Platform/Shell/ShellSDL.h"
#include "Runtime/Utilities/DynamicLibrary.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <pthread.h>
#include <sstream>
#include <system_error>
#include <thread>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#include <X11/Xlib.h>

struct wl_display;

struct ShellGLContext
{
    GLContext* offscreen = nullptr;
    SDL_GLContext windowed = nullptr;
    int apiLevel = 0;
};

namespace
{
struct PlatformState
{
    bool open = false;
    SDL_Window* window = nullptr;
    std::vector<std::unique_ptr<ShellScreen>> screens;
    int nextScreenIdentifier = 0;
    ShellGLContext* current = nullptr;
    // The graphics driver is being loaded on a thread of its own.
    bool loadingGL = false;
    // ... and that load has started (StartShellGLLoad).
    bool glLoadStarted = false;
    // The simulated device's upright shape, points.
    int deviceWidth = 320;
    int deviceHeight = 480;
    // The window shows the device turned a quarter.
    bool turned = false;
    // Made hidden, shown at its first present (by then it has the shape the game asks).
    bool shown = false;
    // The window's size is the device's shape at the display's scale (no size was asked for), and
    // the display's usable area in points.
    bool automaticSize = false;
    int usableWidth = 0;
    int usableHeight = 0;
    // The device's picture in the window, in drawable pixels, and pixels per window point.
    ShellPictureRect picture;
    float pixelsPerPoint = 1.0f;
    // Where the last present put the frame (drawable pixels): a frame of another shape than the
    // device's (a script's resolution) is placed by its own aspect ratio. Empty until a present
    // after the last change of the window's size.
    ShellPictureRect presented;    // Full screen made by moving the window over the display (no window manager to ask), and
    // where the window was before.
    bool coveredByHand = false;
    int windowedX = 0;
    int windowedY = 0;
    int windowedWidth = 0;
    int windowedHeight = 0;
};

PlatformState gPlatform;

// SDL's table, once a window exists (it was made through it).
const ShellSDLFunctions& WindowSDL()
{
    return *ShellSDL();
}

// The main screen is the device's picture in the window: the device's shape (turned with the
// window) fitted into the drawable, in upright points. A window of no size (minimised) keeps the
// last one.
void UpdateWindowScreenSize()
{
    if (gPlatform.window == nullptr || gPlatform.screens.empty())
        return;
    int width = 0, height = 0, pixelsWide = 0, pixelsHigh = 0;
    WindowSDL().GetWindowSize(gPlatform.window, &width, &height);
    WindowSDL().GL_GetDrawableSize(gPlatform.window, &pixelsWide, &pixelsHigh);
    const bool turned = gPlatform.turned;
    ShellPictureRect picture = FitPicture(turned ? gPlatform.deviceHeight : gPlatform.deviceWidth,
                                          turned ? gPlatform.deviceWidth : gPlatform.deviceHeight, pixelsWide, pixelsHigh);
    if (picture.width <= 0 || picture.height <= 0 || width <= 0)
        return;
    const float scale = static_cast<float>(pixelsWide) / static_cast<float>(width);
    gPlatform.picture = picture;
    gPlatform.pixelsPerPoint = scale;
    gPlatform.presented = ShellPictureRect();
    ShellScreen& screen = *gPlatform.screens.front();
    const float pictureWidth = static_cast<float>(picture.width) / scale;
    const float pictureHeight = static_cast<float>(picture.height) / scale;
    screen.width = turned ? pictureHeight : pictureWidth;
    screen.height = turned ? pictureWidth : pictureHeight;
    screen.scale = scale;
}

// What the player keeps when its display goes (set by the application).
std::atomic<void (*)()> gDisplayLostHandler{nullptr};
// The process that watches its connection: a child forked with the handler (SDL's message box
// opens a connection of its own there) only ends.
std::atomic<pid_t> gDisplayWatcher{0};

// Xlib's answer to a connection that broke (the X server ended or was killed) is to print a line
// on the terminal and exit from under every thread. Instead the log says what happened, the
// application keeps what it can (its preferences), and the process ends at once: nothing may talk
// to the display again, and the exit's clean-up would run beside threads still drawing into it.
int DisplayConnectionLost(Display*)
{
    if (getpid() != gDisplayWatcher.load())
        _exit(kShellDisplayLostExitStatus);
    ErrorString("The display's connection was lost (its X server ended): the player stops");
    if (void (*handler)() = gDisplayLostHandler.load())
        handler();
    _exit(kShellDisplayLostExitStatus);
}

// Only where SDL drives X11, whose library it has loaded.
void WatchDisplayConnection(const char* driver)
{
    if (driver == nullptr || std::string(driver) != "x11")
        return;
    static DynamicLibrary library;
    static bool opened = library.Open("libX11.so.6");
    XIOErrorHandler (*setHandler)(XIOErrorHandler) = nullptr;
    if (!opened || !library.Find("XSetIOErrorHandler", setHandler))
    {
        WarningString(Format("No watch on the display's connection (%s): a lost X server ends the player unlogged", library.Error().c_str()));
        return;
    }
    gDisplayWatcher.store(getpid());
    setHandler(&DisplayConnectionLost);
}

// SDL places a message box over its parent window at the parent's position within the window
// above it plus the parent's position on the root: right where a window manager frames the window
// (the first is the frame's border), but twice the window's offset where the window sits on the
// root itself (no window manager, as on a bare X server): there the box lands off the window,
// towards the screen's corner. Such a window's box is given no parent, and SDL centres it on the
// display, as the window itself opens. True when the window is the box's parent.
bool BoxOverWindow(SDL_Window* window)
{
    if (window == nullptr)
        return false;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (WindowSDL().GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11)
        return true;
    static DynamicLibrary library;
    static bool opened = library.Open("libX11.so.6");
    Status (*queryTree)(Display*, Window, Window*, Window*, Window**, unsigned int*) = nullptr;
    int (*release)(void*) = nullptr;
    if (!opened || !library.Find("XQueryTree", queryTree) || !library.Find("XFree", release))
        return true;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (queryTree(info.info.x11.display, info.info.x11.window, &root, &parent, &children, &count) == 0)
        return true;
    if (children != nullptr)
        release(children);
    return parent != root;
}

// Whether a window manager of the desktop conventions runs on the window's X display (it names its
// check window on the root); true where that cannot be told (another video driver, no Xlib).
bool DisplayHasWindowManager(SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window == nullptr || WindowSDL().GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11)
        return true;
    static DynamicLibrary library;
    static bool opened = library.Open("libX11.so.6");
    Atom (*internAtom)(Display*, const char*, Bool) = nullptr;
    Window (*rootWindow)(Display*) = nullptr;
    int (*getProperty)(Display*, Window, Atom, long, long, Bool, Atom, Atom*, int*, unsigned long*, unsigned long*, unsigned char**) = nullptr;
    int (*release)(void*) = nullptr;
    if (!opened || !library.Find("XInternAtom", internAtom) || !library.Find("XDefaultRootWindow", rootWindow) ||
        !library.Find("XGetWindowProperty", getProperty) || !library.Find("XFree", release))
        return true;
    Display* display = info.info.x11.display;
    const Atom check = internAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None)
        return false;
    const Atom windowType = 33; // XA_WINDOW
    Atom type = None;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    const bool named = getProperty(display, rootWindow(display), check, 0, 1, False, windowType, &type, &format, &count, &left, &data) == Success &&
                       type == windowType && count == 1;
    if (data != nullptr)
        release(data);
    return named;
}

// How long a display named is given to answer the window's connection, seconds: a local server
// answers within milliseconds, a forwarded one within a round trip or two.
constexpr double kDisplayAnswerSeconds = 5.0;

// False when the display SDL's video driver `driver` ("x11", "wayland") connects to took the
// connection and has not answered it within `seconds`; true when it answered, refused it (SDL then
// says why) or cannot be asked (its library is missing, or another driver).
bool DisplayAnswers(const char* driver, double seconds)
{
    // The display is asked the way SDL's driver will ask it (the same library's connection, with its
    // reading of the environment, its sockets and its authentication), on a thread of its own: a
    // thread left waiting for an answer that never comes ends with the process, and closes its
    // connection should the answer come after all.
    const std::string name = driver != nullptr ? driver : "";
    std::function<void()> ask;
    if (name == "x11")
    {
        static DynamicLibrary library;
        static const bool opened = library.Open("libX11.so.6");
        Display* (*openDisplay)(const char*) = nullptr;
        int (*closeDisplay)(Display*) = nullptr;
        if (!opened || !library.Find("XOpenDisplay", openDisplay) || !library.Find("XCloseDisplay", closeDisplay))
            return true;
        ask = [openDisplay, closeDisplay] {
            if (Display* display = openDisplay(nullptr))
                closeDisplay(display);
        };
    }
    else if (name == "wayland")
    {
        static DynamicLibrary library;
        static const bool opened = library.Open("libwayland-client.so.0");
        wl_display* (*connectDisplay)(const char*) = nullptr;
        int (*roundTrip)(wl_display*) = nullptr;
        void (*disconnectDisplay)(wl_display*) = nullptr;
        if (!opened || !library.Find("wl_display_connect", connectDisplay) || !library.Find("wl_display_roundtrip", roundTrip) ||
            !library.Find("wl_display_disconnect", disconnectDisplay))
            return true;
        ask = [connectDisplay, roundTrip, disconnectDisplay] {
            if (wl_display* display = connectDisplay(nullptr))
            {
                roundTrip(display);
                disconnectDisplay(display);
            }
        };
    }
    else
        return true;
    struct Question
    {
        std::mutex mutex;
        std::condition_variable answered;
        bool done = false;
    };
    auto question = std::make_shared<Question>();
    try
    {
        std::thread([question, ask] {
            pthread_setname_np(pthread_self(), "IlvarDisplayAsk");
            ask();
            std::lock_guard<std::mutex> lock(question->mutex);
            question->done = true;
            question->answered.notify_all();
        }).detach();
    }
    catch (const std::system_error&)
    {
        // No thread to be had: SDL asks as it always did.
        return true;
    }
    std::unique_lock<std::mutex> lock(question->mutex);
    return question->answered.wait_for(lock, std::chrono::duration<double>(seconds), [&question] { return question->done; });
}

// The display SDL's video driver `driver` connects to, as the log names it.
std::string DriverDisplayDescription(const std::string& driver)
{
    const char* named = getenv(driver == "wayland" ? "WAYLAND_DISPLAY" : "DISPLAY");
    return Format(driver == "wayland" ? "the Wayland display \"%s\"" : "the display \"%s\"", named != nullptr ? named : "");
}

// The display the window was asked of, as the log names it.
std::string DisplayDescription()
{
    const char* x11 = getenv("DISPLAY");
    const char* wayland = getenv("WAYLAND_DISPLAY");
    if (x11 != nullptr && x11[0] != '\0')
        return Format("the display \"%s\"", x11);
    if (wayland != nullptr && wayland[0] != '\0')
        return Format("the Wayland display \"%s\"", wayland);
    return "no display";
}

bool OpenWindow(const ShellPlatformOptions& options)
{
    const ShellSDLFunctions* sdl = ShellSDL();
    if (sdl == nullptr)
    {
        WarningString(Format("Could not open a window (%s): running offscreen", ShellSDLLoadError()));
        return false;
    }
    // A window's contexts are SDL's own (GLX on X11 where it offers OpenGL ES contexts, else EGL):
    // GLX's software swap hands the frame to the X server through shared memory, where EGL's
    // sends it through the socket, a copy that costs more than the frame's rendering on llvmpipe.
    // Offscreen contexts never live beside a window's. The mouse and touches are told apart here
    // rather than synthesised from each other.
    sdl->SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    sdl->SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    // Only a display's own drivers: where the display named cannot be reached, SDL would go on to
    // its invisible offscreen driver, and the game would play in a window nobody sees. SDL's own
    // variable, when set, still chooses.
    // A display that took the connection and never answers it (a stopped X server, a forwarded
    // display whose far end hangs) would hold SDL's start, and the player with it, for ever, past
    // Ctrl+C and SIGTERM (SDL's own handlers only queue a quit): one that has not answered in time
    // is left out.
    std::vector<std::string> named;
    std::istringstream list(WindowVideoDrivers(getenv("DISPLAY"), getenv("WAYLAND_DISPLAY")));
    for (std::string driver; std::getline(list, driver, ',');)
        named.push_back(driver);
    // SDL tries its drivers in the order listed and stays with the first that starts: those after
    // the first display that answers are kept as they are.
    std::string drivers;
    for (const std::string& driver : named)
    {
        if (!drivers.empty() || DisplayAnswers(driver.c_str(), kDisplayAnswerSeconds))
            drivers += drivers.empty() ? driver : "," + driver;
        else if (named.size() > 1)
            WarningString(Format("No window opens on %s: it did not answer within %g s", DriverDisplayDescription(driver).c_str(),
                                 kDisplayAnswerSeconds));
    }
    if (!named.empty() && drivers.empty())
    {
        WarningString(Format("Could not open a window on %s (%s within %g s): running offscreen", DisplayDescription().c_str(),
                             named.size() > 1 ? "neither answered" : "it did not answer", kDisplayAnswerSeconds));
        return false;
    }
    if (!drivers.empty())
        sdl->SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
    if (sdl->InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
    {
        WarningString(Format("Could not open a window on %s (%s): running offscreen", DisplayDescription().c_str(), sdl->GetError()));
        return false;
    }
    const char* driver = sdl->GetCurrentVideoDriver();
    if (!IsVisibleVideoDriver(driver))
    {
        WarningString(Format("Could not open a window on %s (SDL's video driver \"%s\" shows none): running offscreen",
                             DisplayDescription().c_str(), driver != nullptr ? driver : ""));
        sdl->QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        return false;
    }
    WatchDisplayConnection(driver);
    sdl->GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    sdl->GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    sdl->GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    sdl->GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    sdl->GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    sdl->GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    // The engine draws into the window's own framebuffer when its frame fills the window, else
    // into framebuffer objects that the present copies into it.
    sdl->GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    sdl->GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    int width = options.windowWidth;
    int height = options.windowHeight;
    gPlatform.automaticSize = width <= 0 || height <= 0;
    SDL_Rect usable = {};
    if (sdl->GetDisplayUsableBounds(0, &usable) == 0)
    {
        gPlatform.usableWidth = usable.w;
        gPlatform.usableHeight = usable.h;
    }
    if (gPlatform.automaticSize)
    {
        const double scale = WindowScale(options.width, options.height, gPlatform.usableWidth, gPlatform.usableHeight);
        width = std::max(1, static_cast<int>(std::lround(options.width * scale)));
        height = std::max(1, static_cast<int>(std::lround(options.height * scale)));
    }
    else
    {
        // A window larger than the display would hold part of the game where nobody can reach it.
        const int askedWidth = width, askedHeight = height;
        FitWindowSize(width, height, gPlatform.usableWidth, gPlatform.usableHeight);
        if (width != askedWidth || height != askedHeight)
            WarningString(Format("The window of %d x %d asked for is larger than the display's usable %d x %d: it opens at %d x %d",
                                 askedWidth, askedHeight, gPlatform.usableWidth, gPlatform.usableHeight, width, height));
    }
    gPlatform.window = sdl->CreateWindow(options.title != nullptr ? options.title : "", SDL_WINDOWPOS_UNDEFINED,
                                         SDL_WINDOWPOS_UNDEFINED, width, height,
                                         SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN);
    if (gPlatform.window == nullptr)
    {
        WarningString(Format("Could not open a window (%s): running offscreen", sdl->GetError()));
        sdl->QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        return false;
    }
    return true;
}

ShellScreen* AddScreen(float width, float height, float scale, bool windowed)
{
    auto screen = std::make_unique<ShellScreen>();
    screen->identifier = gPlatform.nextScreenIdentifier++;
    screen->width = width;
    screen->height = height;
    screen->scale = scale > 0.0f ? scale : 1.0f;
    screen->windowed = windowed;
    gPlatform.screens.push_back(std::move(screen));
    return gPlatform.screens.back().get();
}

// SDL shows an X11 message box from a child process it forks and then waits for. The child
// inherits the termination handler, which there only sets a flag nobody reads, and the waiting
// parent reads its own flag only once the box is answered: a SIGTERM while a box is up would wait
// for the user. So the box's child takes back SIGTERM's default action and leaves its process id
// in a page both processes share, and the parent's handler sends the signal on to it; a child
// forked after the signal came ends at once. SDL then answers no button.
struct MessageBoxChild
{
    std::atomic<pid_t> pid{0};
    std::atomic<int> terminating{0};
};
static_assert(std::atomic<pid_t>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "the signal handler may only touch lock-free atomics");
std::atomic<MessageBoxChild*> gBoxChild{nullptr}; // the shared page; null until made, or when it cannot be
std::atomic<bool> gBoxOpen{false};
pthread_t gBoxThread;

// In every child forked: only the box's (forked by the thread showing it) is changed, with
// async-signal-safe calls only, as the parent's other threads are gone.
void MessageBoxForked()
{
    MessageBoxChild* child = gBoxChild.load();
    if (child == nullptr || !gBoxOpen.load() || !pthread_equal(pthread_self(), gBoxThread))
        return;
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    child->pid.store(getpid());
    if (child->terminating.load() != 0)
        _exit(1);
}

MessageBoxChild* MessageBoxChildPage()
{
    static std::once_flag once;
    std::call_once(once, [] {
        void* page = mmap(nullptr, sizeof(MessageBoxChild), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (page == MAP_FAILED)
        {
            WarningString("No shared page for the message box: a SIGTERM waits for its answer");
            return;
        }
        if (pthread_atfork(nullptr, nullptr, &MessageBoxForked) != 0)
        {
            munmap(page, sizeof(MessageBoxChild));
            WarningString("No fork handler for the message box: a SIGTERM waits for its answer");
            return;
        }
        gBoxChild.store(new (page) MessageBoxChild());
    });
    return gBoxChild.load();
}
} // namespace

void SetShellDisplayLostHandler(void (*handler)())
{
    gDisplayLostHandler.store(handler);
}

void EndShellMessageBoxOnTermination()
{
    MessageBoxChild* child = gBoxChild.load();
    if (child == nullptr || !gBoxOpen.load())
        return;
    child->terminating.store(1);
    const pid_t pid = child->pid.load();
    if (pid > 0)
        kill(pid, SIGTERM);
}

double WindowScale(int width, int height, int usableWidth, int usableHeight)
{
    if (width <= 0 || height <= 0)
        return 1.0;
    const double wide = kShellWindowDisplayShare * usableWidth / width;
    const double high = kShellWindowDisplayShare * usableHeight / height;
    // A hair over the step's multiple counts as that multiple (85 % of 1280 is 1088 to within
    // rounding).
    if (usableWidth <= 0 || usableHeight <= 0)
        return 1.0;
    const double steps = std::floor(std::min(wide, high) / kShellWindowScaleStep + 1e-9);
    if (steps >= 1.0)
        return steps * kShellWindowScaleStep;
    return std::min(wide, high);
}

void FitWindowSize(int& width, int& height, int usableWidth, int usableHeight)
{
    if (usableWidth <= 0 || usableHeight <= 0 || width <= 0 || height <= 0 || (width <= usableWidth && height <= usableHeight))
        return;
    const ShellPictureRect fitted = FitPicture(width, height, usableWidth, usableHeight);
    width = fitted.width;
    height = fitted.height;
}

ShellPictureRect FitPicture(int frameWidth, int frameHeight, int windowWidth, int windowHeight)
{
    ShellPictureRect rect;
    if (frameWidth <= 0 || frameHeight <= 0 || windowWidth <= 0 || windowHeight <= 0)
        return rect;
    // Compared as products: the window is wider than the frame when w·fh > h·fw.
    const long long wide = static_cast<long long>(windowWidth) * frameHeight;
    const long long high = static_cast<long long>(windowHeight) * frameWidth;
    if (wide > high)
    {
        rect.height = windowHeight;
        rect.width = static_cast<int>((high + frameHeight / 2) / frameHeight);
    }
    else
    {
        rect.width = windowWidth;
        rect.height = static_cast<int>((wide + frameWidth / 2) / frameWidth);
    }
    rect.width = std::clamp(rect.width, 1, windowWidth);
    rect.height = std::clamp(rect.height, 1, windowHeight);
    rect.x = (windowWidth - rect.width) / 2;
    rect.y = (windowHeight - rect.height) / 2;
    return rect;
}

std::string WindowVideoDrivers(const char* x11Display, const char* waylandDisplay)
{
    const char* chosen = getenv("SDL_VIDEODRIVER");
    if (chosen != nullptr && chosen[0] != '\0')
        return "";
    std::string drivers;
    if (x11Display != nullptr && x11Display[0] != '\0')
        drivers = "x11";
    if (waylandDisplay != nullptr && waylandDisplay[0] != '\0')
        drivers += drivers.empty() ? "wayland" : ",wayland";
    return drivers;
}

bool IsVisibleVideoDriver(const char* driver)
{
    if (driver == nullptr || driver[0] == '\0')
        return false;
    const std::string name = driver;
    return name != "offscreen" && name != "dummy" && name != "evdev";
}

bool ShouldRunHeadless(bool headlessRequested)
{
    if (headlessRequested)
        return true;
    const char* x11 = getenv("DISPLAY");
    const char* wayland = getenv("WAYLAND_DISPLAY");
    return (x11 == nullptr || x11[0] == '\0') && (wayland == nullptr || wayland[0] == '\0');
}

bool OpenShellPlatform(const ShellPlatformOptions& options)
{
    CloseShellPlatform();
    if (options.width <= 0 || options.height <= 0)
        return false;
    bool windowed = !options.headless && OpenWindow(options);
    if (!windowed && !options.loadGLInBackground && !IsGLContextSupported())
        return false;
    gPlatform.open = true;
    gPlatform.loadingGL = !windowed && options.loadGLInBackground;
    if (gPlatform.loadingGL && !options.startGLLoadLater)
        StartShellGLLoad();
    gPlatform.deviceWidth = options.width;
    gPlatform.deviceHeight = options.height;
    AddScreen(static_cast<float>(options.width), static_cast<float>(options.height), options.scale, windowed);
    if (windowed)
    {
        WindowSDL().GL_SetSwapInterval(0);
        UpdateWindowScreenSize();
    }
    return true;
}

void StartShellGLLoad()
{
    if (!gPlatform.open || !gPlatform.loadingGL || gPlatform.glLoadStarted)
        return;
    gPlatform.glLoadStarted = true;
    PrepareGLContextSupport();
}

void CloseShellPlatform()
{
    if (!gPlatform.open)
        return;
    MakeShellGLContextCurrent(nullptr);
    // A run that ended before its first context still lets the driver finish loading, rather than
    // unloading it from under its own start-up at exit; one whose load never started has none.
    if (gPlatform.glLoadStarted)
        IsGLContextSupported();
    gPlatform.screens.clear();
    if (gPlatform.window != nullptr)
    {
        WindowSDL().DestroyWindow(gPlatform.window);
        gPlatform.window = nullptr;
        WindowSDL().QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    }
    gPlatform = PlatformState();
}

bool IsShellPlatformOpen()
{
    return gPlatform.open;
}

bool IsShellWindowed()
{
    return gPlatform.window != nullptr;
}

int ShowShellMessageBox(const std::string& title, const std::string& message, const std::vector<std::string>& buttons, int cancelButton)
{
    if (gPlatform.window == nullptr || buttons.empty())
        return -1;
    const size_t cancel = cancelButton >= 0 && size_t(cancelButton) < buttons.size() ? size_t(cancelButton) : buttons.size() - 1;
    std::vector<SDL_MessageBoxButtonData> data(buttons.size());
    for (size_t i = 0; i < buttons.size(); ++i)
    {
        // Both keys on the one button (SDL draws the return key's with a heavier border).
        data[i].flags = i == cancel ? SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT : 0;
        data[i].buttonid = static_cast<int>(i);
        data[i].text = buttons[i].c_str();
    }
    SDL_MessageBoxData box = {};
    box.flags = SDL_MESSAGEBOX_INFORMATION;
    // Over the window once it shows (it is hidden until its first present): a box cannot sit on
    // an unmapped parent.
    box.window = gPlatform.shown && BoxOverWindow(gPlatform.window) ? gPlatform.window : nullptr;
    box.title = title.c_str();
    box.message = message.c_str();
    box.numbuttons = static_cast<int>(data.size());
    box.buttons = data.data();
    // A stop asked for before the box is open (the handler sets the request before it looks for a
    // box) shows none; one asked for while it is up ends it.
    MessageBoxChild* child = MessageBoxChildPage();
    if (child != nullptr)
    {
        child->pid.store(0);
        child->terminating.store(0);
    }
    gBoxThread = pthread_self();
    gBoxOpen.store(true);
    int chosen = -1;
    const int shown = IsTerminationRequested() ? -1 : WindowSDL().ShowMessageBox(&box, &chosen);
    gBoxOpen.store(false);
    if (child != nullptr)
        child->pid.store(0);
    if (IsTerminationRequested())
    {
        LogString(Format("The message box \"%s\" is closed unanswered: the player is stopping", title.c_str()));
        return -1;
    }
    if (shown != 0)
    {
        WarningString(Format("Could not show a message box (%s)", WindowSDL().GetError()));
        return -1;
    }
    return chosen >= 0 && chosen < static_cast<int>(buttons.size()) ? chosen : -1;
}

ShellScreen* GetMainShellScreen()
{
    return gPlatform.screens.empty() ? nullptr : gPlatform.screens.front().get();
}

int GetShellScreenCount()
{
    return static_cast<int>(gPlatform.screens.size());
}

ShellScreen* GetShellScreen(int index)
{
    if (index < 0 || index >= GetShellScreenCount())
        return nullptr;
    return gPlatform.screens[static_cast<size_t>(index)].get();
}

ShellScreen* ConnectSimulatedScreen(int width, int height, float scale)
{
    if (!gPlatform.open || width <= 0 || height <= 0)
        return nullptr;
    ShellScreen* screen = AddScreen(static_cast<float>(width), static_cast<float>(height), scale, false);
    PostShellNotification(kShellScreenDidConnectNotification, screen);
    return screen;
}

void DisconnectSimulatedScreen(ShellScreen* screen)
{
    if (screen == nullptr || screen == GetMainShellScreen())
        return;
    auto found = std::find_if(gPlatform.screens.begin(), gPlatform.screens.end(),
                              [screen](const std::unique_ptr<ShellScreen>& entry) { return entry.get() == screen; });
    if (found == gPlatform.screens.end())
        return;
    PostShellNotification(kShellScreenDidDisconnectNotification, screen);
    // The handlers may have changed the list: look the screen up again.
    found = std::find_if(gPlatform.screens.begin(), gPlatform.screens.end(),
                         [screen](const std::unique_ptr<ShellScreen>& entry) { return entry.get() == screen; });
    if (found != gPlatform.screens.end())
        gPlatform.screens.erase(found);
}

void SetShellScreenSize(ShellScreen* screen, float width, float height, float scale)
{
    if (screen == nullptr || width <= 0.0f || height <= 0.0f)
        return;
    screen->width = width;
    screen->height = height;
    screen->scale = scale > 0.0f ? scale : 1.0f;
}

void UpdateShellWindowScreenSize()
{
    UpdateWindowScreenSize();
}

void GetShellWindowSize(int& width, int& height)
{
    width = height = 0;
    if (gPlatform.window != nullptr)
        WindowSDL().GetWindowSize(gPlatform.window, &width, &height);
}

void GetShellWindowDrawableSize(int& width, int& height)
{
    width = height = 0;
    if (gPlatform.window != nullptr)
        WindowSDL().GL_GetDrawableSize(gPlatform.window, &width, &height);
}

void TurnShellWindow(bool landscape)
{
    if (gPlatform.window == nullptr || gPlatform.turned == landscape)
        return;
    gPlatform.turned = landscape;
    int width = 0, height = 0;
    WindowSDL().GetWindowSize(gPlatform.window, &width, &height);
    if (!gPlatform.shown)
    {
        // Not shown yet: the window opens at the size asked for, or at the turned shape's own scale.
        if (gPlatform.automaticSize)
        {
            const int shapeWidth = landscape ? gPlatform.deviceHeight : gPlatform.deviceWidth;
            const int shapeHeight = landscape ? gPlatform.deviceWidth : gPlatform.deviceHeight;
            const double scale = WindowScale(shapeWidth, shapeHeight, gPlatform.usableWidth, gPlatform.usableHeight);
            WindowSDL().SetWindowSize(gPlatform.window, static_cast<int>(std::lround(shapeWidth * scale)),
                                      static_cast<int>(std::lround(shapeHeight * scale)));
        }
    }
    // A window the user already gave that shape keeps its size.
    else if (width != height && (width > height) != landscape)
        WindowSDL().SetWindowSize(gPlatform.window, height, width);
    UpdateWindowScreenSize();
}

bool MapShellWindowPoint(float x, float y, float& pictureX, float& pictureY)
{
    const ShellPictureRect device = gPlatform.picture;
    const ShellPictureRect shown = gPlatform.presented.width > 0 ? gPlatform.presented : device;
    const float scale = gPlatform.pixelsPerPoint;
    if (gPlatform.window == nullptr || shown.width <= 0 || shown.height <= 0)
    {
        pictureX = x;
        pictureY = y;
        return gPlatform.window == nullptr;
    }
    // Where in the shown frame, 0..1, then in the device picture's points (the main view's).
    const float u = (x * scale - static_cast<float>(shown.x)) / static_cast<float>(shown.width);
    const float v = (y * scale - static_cast<float>(shown.y)) / static_cast<float>(shown.height);
    const bool inside = u >= 0.0f && u < 1.0f && v >= 0.0f && v < 1.0f;
    pictureX = std::clamp(u, 0.0f, 1.0f) * static_cast<float>(device.width) / scale;
    pictureY = std::clamp(v, 0.0f, 1.0f) * static_cast<float>(device.height) / scale;
    return inside;
}

void FocusShellWindowOnPress()
{
    if (gPlatform.window == nullptr || !gPlatform.shown)
        return;
    const Uint32 flags = WindowSDL().GetWindowFlags(gPlatform.window);
    if ((flags & SDL_WINDOW_INPUT_FOCUS) != 0 || (flags & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED)) != 0)
        return;
    WindowSDL().RaiseWindow(gPlatform.window);
    WindowSDL().SetWindowInputFocus(gPlatform.window);
}

void SetShellSwapInterval(int interval)
{
    if (gPlatform.window != nullptr)
        WindowSDL().GL_SetSwapInterval(interval);
}

bool SetShellWindowFullScreen(bool fullScreen)
{
    if (gPlatform.window == nullptr)
        return false;
    const ShellSDLFunctions& sdl = WindowSDL();
    // Without a window manager SDL's request to cover the display goes unanswered, while SDL takes
    // the window for the display's size from then on: the picture was laid out for the display in a
    // window that kept its size, cut off, and stayed so after leaving full screen. There the window
    // itself is moved over the display, and put back where it was.
    if (gPlatform.coveredByHand || (fullScreen && !DisplayHasWindowManager(gPlatform.window)))
    {
        if (fullScreen == gPlatform.coveredByHand)
            return true;
        if (fullScreen)
        {
            SDL_Rect bounds;
            const int display = sdl.GetWindowDisplayIndex(gPlatform.window);
            if (display < 0 || sdl.GetDisplayBounds(display, &bounds) != 0)
            {
                WarningString(Format("Could not go full screen (%s)", sdl.GetError()));
                return false;
            }
            sdl.GetWindowPosition(gPlatform.window, &gPlatform.windowedX, &gPlatform.windowedY);
            sdl.GetWindowSize(gPlatform.window, &gPlatform.windowedWidth, &gPlatform.windowedHeight);
            sdl.SetWindowPosition(gPlatform.window, bounds.x, bounds.y);
            sdl.SetWindowSize(gPlatform.window, bounds.w, bounds.h);
        }
        else
        {
            sdl.SetWindowSize(gPlatform.window, gPlatform.windowedWidth, gPlatform.windowedHeight);
            sdl.SetWindowPosition(gPlatform.window, gPlatform.windowedX, gPlatform.windowedY);
        }
        gPlatform.coveredByHand = fullScreen;
        return true;
    }
    if (sdl.SetWindowFullscreen(gPlatform.window, fullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0)
    {
        WarningString(Format("Could not %s full screen (%s)", fullScreen ? "go" : "leave", sdl.GetError()));
        return false;
    }
    return true;
}

ShellGLContext* CreateShellGLContext(int apiLevel, ShellGLContext* share)
{
    if (!gPlatform.open || (apiLevel != 1 && apiLevel != 2))
        return nullptr;
    auto context = std::make_unique<ShellGLContext>();
    context->apiLevel = apiLevel;
    if (gPlatform.window != nullptr)
    {
        ShellGLContext* previous = gPlatform.current;
        const ShellSDLFunctions& sdl = WindowSDL();
        sdl.GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, apiLevel);
        sdl.GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, share != nullptr ? 1 : 0);
        if (share != nullptr)
            MakeShellGLContextCurrent(share);
        context->windowed = sdl.GL_CreateContext(gPlatform.window);
        sdl.GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
        // Creation made the new context current; leave the current one as it was.
        gPlatform.current = nullptr;
        MakeShellGLContextCurrent(previous);
        if (context->windowed == nullptr)
            return nullptr;
    }
    else
    {
        context->offscreen = CreateGLContext(apiLevel, share != nullptr ? share->offscreen : nullptr);
        if (context->offscreen == nullptr)
            return nullptr;
    }
    return context.release();
}

void DestroyShellGLContext(ShellGLContext* context)
{
    if (context == nullptr)
        return;
    if (gPlatform.current == context)
        MakeShellGLContextCurrent(nullptr);
    if (context->windowed != nullptr)
        WindowSDL().GL_DeleteContext(context->windowed);
    if (context->offscreen != nullptr)
        DestroyGLContext(context->offscreen);
    delete context;
}

bool MakeShellGLContextCurrent(ShellGLContext* context)
{
    bool made;
    if (context == nullptr)
    {
        made = gPlatform.window != nullptr ? WindowSDL().GL_MakeCurrent(gPlatform.window, nullptr) == 0 : MakeGLContextCurrent(nullptr);
    }
    else if (context->windowed != nullptr)
        made = gPlatform.window != nullptr && WindowSDL().GL_MakeCurrent(gPlatform.window, context->windowed) == 0;
    else
        made = MakeGLContextCurrent(context->offscreen);
    if (made)
        gPlatform.current = context;
    return made;
}

ShellGLContext* GetCurrentShellGLContext()
{
    return gPlatform.current;
}

int GetShellGLContextAPI(const ShellGLContext* context)
{
    return context != nullptr ? context->apiLevel : 0;
}

void PresentShellLayer(const ShellLayer& layer, unsigned framebuffer, int width, int height)
{
    const ShellGLFunctions& gl = ShellGL();
    if (layer.screen != nullptr && layer.screen->windowed && gPlatform.window != nullptr && gl.complete)
    {
        int windowWidth = 0, windowHeight = 0;
        WindowSDL().GL_GetDrawableSize(gPlatform.window, &windowWidth, &windowHeight);
        const ShellPictureRect picture = FitPicture(width, height, windowWidth, windowHeight);
        if (layer.screen == GetMainShellScreen())
            gPlatform.presented = picture;
        // Framebuffer 0: the frame was drawn into the window itself.
        if (gl.BlitFramebuffer != nullptr && picture.width > 0 && framebuffer != 0)
        {
            // The one copy of the frame into the window; the engine's scissor would clip it and
            // the bands' clear, and its clear colour and mask stay as the device recorded them.
            const bool scissor = gl.IsEnabled(GL_SCISSOR_TEST) != GL_FALSE;
            if (scissor)
                gl.Disable(GL_SCISSOR_TEST);
            gl.BindFramebuffer(ILVAR_GL_READ_FRAMEBUFFER, framebuffer);
            gl.BindFramebuffer(ILVAR_GL_DRAW_FRAMEBUFFER, 0);
            if (picture.width != windowWidth || picture.height != windowHeight)
            {
                GLfloat clear[4] = {};
                GLint mask[4] = {1, 1, 1, 1};
                gl.GetFloatv(GL_COLOR_CLEAR_VALUE, clear);
                gl.GetIntegerv(GL_COLOR_WRITEMASK, mask);
                gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
                gl.ClearColor(0.0f, 0.0f, 0.0f, 1.0f);
                gl.Clear(GL_COLOR_BUFFER_BIT);
                gl.ClearColor(clear[0], clear[1], clear[2], clear[3]);
                gl.ColorMask(mask[0] != 0, mask[1] != 0, mask[2] != 0, mask[3] != 0);
            }
            // GL's rows count from the bottom; the picture is centred, so only odd band sums differ.
            const int bottom = windowHeight - picture.y - picture.height;
            const bool sameSize = picture.width == width && picture.height == height;
            gl.BlitFramebuffer(0, 0, width, height, picture.x, bottom, picture.x + picture.width, bottom + picture.height,
                               GL_COLOR_BUFFER_BIT, sameSize ? GL_NEAREST : GL_LINEAR);
            gl.BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
            if (scissor)
                gl.Enable(GL_SCISSOR_TEST);
        }
        if (!gPlatform.shown)
        {
            WindowSDL().ShowWindow(gPlatform.window);
            gPlatform.shown = true;
        }
        WindowSDL().GL_SwapWindow(gPlatform.window);
    }
    else if (gl.complete)
        gl.Flush();
    if (layer.screen != nullptr)
        ++layer.screen->presentCount;
}
