#pragma once
// The platform under the host shell: screens, the GL layers of views, GL contexts and presenting.
//
// With a display (and unless asked to stay headless) the main screen is an SDL2 window with an
// OpenGL ES context; headless it is an offscreen drawable with contexts on EGL's surfaceless
// platform (Platform/GLContext). Either way a view's drawable is a renderbuffer of the layer's
// size (bounds in points times the content scale); presenting copies it into the window (and
// swaps) or, offscreen, submits the frame. Secondary screens are simulated (tests, the scripts'
// display list) and always offscreen. Main thread only.

#include <string>
#include <vector>

struct ShellGLContext;

struct ShellPlatformOptions
{
    // Stay offscreen even when a display exists.
    bool headless = false;
    // Offscreen, open without waiting for the graphics driver: it is loaded on a thread of its own
    // meanwhile, and a platform without GL fails at the first context made instead.
    bool loadGLInBackground = false;
    // With loadGLInBackground: the load waits for StartShellGLLoad instead of starting at once.
    bool startGLLoadLater = false;
    // Main screen bounds in points: the simulated device held upright (its portrait shape); and
    // pixels per point offscreen (a window reports its own).
    int width = 320;
    int height = 480;
    float scale = 1.0f;
    // The window's size in points; 0 for the device's shape scaled by WindowScale within the
    // display's usable area.
    int windowWidth = 0;
    int windowHeight = 0;
    const char* title = "ilvar-player";
};

// A screen: bounds in points and its scale. Screens are owned by the platform; a disconnected
// screen is freed after the disconnection notification.
struct ShellScreen
{
    int identifier = 0;
    float width = 0.0f;
    float height = 0.0f;
    float scale = 1.0f;
    bool windowed = false;
    // Frames presented to this screen.
    int presentCount = 0;
};

// The GL layer of a view: where its drawable comes from and what it is like.
struct ShellLayer
{
    ShellScreen* screen = nullptr;
    // Bounds in points.
    float width = 0.0f;
    float height = 0.0f;
    float contentScale = 1.0f;
    bool opaque = false;
    bool retainedBacking = false;
    // Drawable colour: 8-bit RGBA, else RGB565.
    bool colorRGBA8 = true;
};

// The share of the display's usable area a window opened at the device's shape may take, and the
// steps its scale goes in.
constexpr double kShellWindowDisplayShare = 0.85;
constexpr double kShellWindowScaleStep = 0.25;
// The largest multiple of kShellWindowScaleStep by which width × height fits within
// kShellWindowDisplayShare of usableWidth × usableHeight; on a display too small for one step,
// the scale that fits the shape into that share exactly. 1 when the usable area is unknown.
double WindowScale(int width, int height, int usableWidth, int usableHeight);
// A window size asked for (width × height), made to fit the display's usable area: kept when it
// fits or the area is unknown, else the largest of its shape within the area (at least 1 × 1).
void FitWindowSize(int& width, int& height, int usableWidth, int usableHeight);

// A rectangle in pixels with the origin at the top left.
struct ShellPictureRect
{
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};
// The largest rectangle of the frame's aspect ratio within the window, centred; the rest are the
// bands. Empty when either size is not positive.
ShellPictureRect FitPicture(int frameWidth, int frameHeight, int windowWidth, int windowHeight);

// True when the player should stay offscreen: asked to, or no display to open a window on.
bool ShouldRunHeadless(bool headlessRequested);
// The SDL video drivers a window may open on for the displays named (X11's DISPLAY, Wayland's
// WAYLAND_DISPLAY), as SDL's driver hint lists them; empty when SDL_VIDEODRIVER chooses, or
// neither is named.
std::string WindowVideoDrivers(const char* x11Display, const char* waylandDisplay);
// False for SDL's drivers that show no window (offscreen, dummy, the console's evdev).
bool IsVisibleVideoDriver(const char* driver);

// Opens the main screen (a window, or offscreen when options.headless). A window that cannot be
// opened falls back to offscreen with a warning. False when not even that works.
bool OpenShellPlatform(const ShellPlatformOptions& options);
// Called once when the window's display connection breaks, before the process ends with
// kShellDisplayLostExitStatus (the log says so first): what must outlive the display is kept
// there. Any thread, async to the run loop; null for none.
void SetShellDisplayLostHandler(void (*handler)());
constexpr int kShellDisplayLostExitStatus = 1;
// Starts the background load of the graphics driver that startGLLoadLater held back; nothing
// otherwise, or once it has started. The loader's lock is held for the whole of the driver's load:
// a thread made, a library opened or a thread-local clean-up registered anywhere in the process
// meanwhile waits for it, so the load is best started after the threads the start makes early.
void StartShellGLLoad();
// Closes every screen and context; safe when not open.
void CloseShellPlatform();
bool IsShellPlatformOpen();
bool IsShellWindowed();
// In a window: a modal message box over it with the buttons in order; blocks until one is chosen.
// The escape key chooses the cancel button (the last when `cancelButton` is out of range), and so
// does the return key when there are several: a key pressed to be rid of a question never takes
// the answer that acts (a reset asked about). A box of one button takes either key. Answers the
// chosen button's index, or -1 offscreen, without buttons, or when the box cannot be shown (SDL's
// reason logged).
int ShowShellMessageBox(const std::string& title, const std::string& message, const std::vector<std::string>& buttons,
                        int cancelButton = -1);

// Screens in connection order; the main one first.
ShellScreen* GetMainShellScreen();
int GetShellScreenCount();
ShellScreen* GetShellScreen(int index);

// Simulated secondary screens: connecting posts kShellScreenDidConnectNotification, disconnecting
// posts kShellScreenDidDisconnectNotification and then frees the screen.
ShellScreen* ConnectSimulatedScreen(int width, int height, float scale);
void DisconnectSimulatedScreen(ShellScreen* screen);

// The window shows the device turned a quarter (landscape): the window's shape swaps width and
// height, and the main screen, still in the device's upright terms, is the picture turned back.
// Nothing offscreen or when the window already has that shape.
void TurnShellWindow(bool landscape);
// A window point (points, top left origin) in the picture the window shows, in the picture's
// points: false on a band or offscreen, with the point clamped to the picture's edge.
bool MapShellWindowPoint(float x, float y, float& pictureX, float& pictureY);
// A press in a window without the keyboard's focus (a click after it was restored, where no
// window manager hands the focus back) asks for it: the focus's return resumes the game.
void FocusShellWindowOnPress();
// In a window: presents wait for that many refreshes of the display (0: none). Nothing offscreen.
void SetShellSwapInterval(int interval);
// The window covers the whole display (its desktop mode) or goes back to its size; false, changing
// nothing, offscreen or when the platform refuses (its reason logged).
bool SetShellWindowFullScreen(bool fullScreen);

// The window's new size after a resize event (points and scale); offscreen screens change size
// only through this call (tests).
void SetShellScreenSize(ShellScreen* screen, float width, float height, float scale);

// Contexts of OpenGL ES API level 1 or 2 (a level 2 context may be a later version), sharing
// objects with `share` when given. Null when the level cannot be had.
ShellGLContext* CreateShellGLContext(int apiLevel, ShellGLContext* share);
void DestroyShellGLContext(ShellGLContext* context);
bool MakeShellGLContextCurrent(ShellGLContext* context);
ShellGLContext* GetCurrentShellGLContext();
// 1 or 2 (0 for null).
int GetShellGLContextAPI(const ShellGLContext* context);

// Presents the drawable of a layer, whose pixels are in `framebuffer` (width × height; 0: drawn
// into the window already), with `context` current: into the window when the layer is on the
// windowed screen (scaled to the largest size of its aspect ratio that fits the window's
// drawable, centred between black bands; the first present shows the window), else submitted.
// Counts the present on the layer's screen.
void PresentShellLayer(const ShellLayer& layer, unsigned framebuffer, int width, int height);

