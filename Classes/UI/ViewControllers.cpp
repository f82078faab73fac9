/*
 * Carries the view side of the shell: how the game's and the video's controllers rotate, when the
 * game view's surface is rebuilt, and what the splash screen and the activity indicator show. The
 * game and video controllers follow the orientation requested from the ScreenManager, the splash
 * follows the declared launch orientations. Layout and rotation meet in a file-level flag: the
 * view raises it when its size changes, and the end of a rotation rebuilds the surface and lowers
 * it. The splash, its controller and the indicator are heap objects owned by globals here, made by
 * the Show functions and freed by the Hide functions.
 */
#include "Classes/UI/ViewControllers.h"

#include "Classes/AppController.h"
#include "Classes/Ilvar/DisplayManager.h"
#include "Classes/ShellGlue.h"
#include "Classes/UI/ScreenPictures.h"
#include "Platform/Folders/HostFolders.h"
#include "Platform/Media/MovieDecoder.h"
#include "Platform/Shell/ShellNotifications.h"
#include "Platform/Shell/ShellTouches.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Utilities/Format.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace
{
const float kPi = 3.1415927f;
const float kHalfPi = 1.5707964f;

// The size the main view was last laid out at, kept to tell a real change from a repeated layout.
float gGLViewWidth = 0.0f;
float gGLViewHeight = 0.0f;
bool gGLViewLayoutChanged = false;

LaunchOrientations gLaunchOrientations;
bool gIdiomPad = false;

SplashScreen* gSplash = nullptr;
SplashScreenController* gSplashController = nullptr;

struct ActivityIndicator
{
    ShellView* view = nullptr;
    int style = 0;
    // When it started animating (the steady clock, seconds).
    double started = 0.0;
};

double IndicatorClock()
{
    // The steady clock does not jump when the system time is set, but its values mean something
    // only as differences.
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
ActivityIndicator* gIndicator = nullptr;

// The platform mask of the engine's autorotation bits: 1, 2, 4, 8 to 2, 4, 8, 16.
int PlatformMaskOfAllowedAutorotation(const ScreenManager& screen)
{
    // Each platform bit is 1 shifted by the orientation's number, the same form the controllers
    // use for a fixed orientation. Engine bits 1 and 8 together give 2 | 16, so 18.
    int mask = 0;
    if (screen.GetAllowedAutorotation(1))
        mask |= 2;
    if (screen.GetAllowedAutorotation(2))
        mask |= 4;
    if (screen.GetAllowedAutorotation(4))
        mask |= 8;
    if (screen.GetAllowedAutorotation(8))
        mask |= 16;
    return mask;
}

int RequestedOrientation()
{
    // Without a ScreenManager the answer is 0, which is neither a fixed orientation nor
    // autorotation, so the callers take their fallbacks.
    ScreenManager* screen = GetScreenManagerPtr();
    return screen != nullptr ? screen->GetRequestedOrientation() : 0;
}
} // namespace

int MapInterfaceOrientation(int orientation, int* bit)
{
    // Only 2, 3 and 4 pass through; everything else, 0 and 5 included, becomes 1.
    int mapped = (orientation == 3 || orientation == 4 || orientation == 2) ? orientation : 1;
    if (bit != nullptr)
    {
        // Indexed by the mapped value, which is 1 to 4, so slot 0 is just padding. Orientation 3
        // gives bit 4, orientation 4 gives bit 8.
        static const int kBits[] = {0, 1, 2, 4, 8};
        *bit = kBits[mapped];
    }
    return mapped;
}

int SanitizeOrientation(int orientation)
{
    // Gives the same number as MapInterfaceOrientation for any input, without the engine bit.
    return orientation >= 1 && orientation <= 4 ? orientation : 1;
}

float OrientationTransform(int orientation)
{
    switch (orientation)
    {
    case 2: return kPi;
    case 3: return kHalfPi;
    case 4: return -kHalfPi;
    default: return 0.0f;
    }
}

ShellRect OrientationBounds(int orientation)
{
    // A copy, so swapping the sides does not touch the screen's own record. A 320 by 480 screen
    // gives 480 by 320 for orientations 3 and 4.
    ShellRect bounds = ScreenBounds(GetMainShellScreen());
    if (orientation == 3 || orientation == 4)
    {
        std::swap(bounds.x, bounds.y);
        std::swap(bounds.width, bounds.height);
    }
    return bounds;
}

void ApplyOrientationToView(ShellView* view, int orientation)
{
    if (view == nullptr)
        return;
    // Angle and bounds must come from the same orientation: the swapped sides cover the screen
    // only together with the quarter turn.
    view->SetTransformAngle(OrientationTransform(orientation));
    view->SetBounds(OrientationBounds(orientation));
}

void IlvarViewController::willRotateToInterfaceOrientation(int orientation, float)
{
    // Mapped once, so the shell and the ScreenManager store the same value, and posted last, so
    // that observers already find the new orientation in both.
    int mapped = MapInterfaceOrientation(orientation);
    SetShellOrientation(mapped);
    if (ScreenManager* screen = GetScreenManagerPtr())
        screen->SetScreenOrientation(mapped);
    PostShellNotification("kIlvarViewWillRotate", this);
}

void IlvarViewController::didRotateFromInterfaceOrientation(int)
{
    PostShellNotification("kIlvarViewDidRotate", this);
    DisplayConnection* main = DisplayManager::Instance()->mainDisplay();
    // The surface is rebuilt only when the size really changed and this controller's view is the
    // main display's game view. Otherwise the flag stays raised for whoever handles it next.
    if (gGLViewLayoutChanged && main != nullptr && main->view == m_View && dynamic_cast<MainGLView*>(m_View) != nullptr)
    {
        // The order matters: the surface takes the new size first, then the flag is lowered, and
        // only then does the player loop run against it.
        RecreateMainSurface();
        gGLViewLayoutChanged = false;
        RunPlayerLoop();
    }
}

bool IlvarViewController::shouldAutorotate() const
{
    // 5 is the request that leaves the choice to the allowed autorotation bits; a fixed
    // orientation does not turn by itself.
    return RequestedOrientation() == 5;
}

int IlvarViewController::supportedInterfaceOrientations() const
{
    int requested = RequestedOrientation();
    if (requested == 5)
        return GetScreenManagerPtr() != nullptr ? PlatformMaskOfAllowedAutorotation(*GetScreenManagerPtr()) : 0;
    // A fixed request allows just itself: 3 gives 1 << 3, so 8. Anything unknown falls to 2,
    // upright portrait only.
    if (requested >= 1 && requested <= 4)
        return 1 << requested;
    return 2;
}

bool IlvarViewController::shouldAutorotateToInterfaceOrientation(int orientation) const
{
    int bit = 0;
    int mapped = MapInterfaceOrientation(orientation, &bit);
    int requested = RequestedOrientation();
    // Autorotation asks with the engine's bit, a fixed request compares the mapped number. An
    // unknown orientation was mapped to 1 and so counts as portrait.
    if (requested == 5)
        return GetScreenManagerPtr() != nullptr && GetScreenManagerPtr()->GetAllowedAutorotation(bit);
    return mapped == requested;
}

namespace
{
bool gVideoControllerInitialized = false;
IlvarVideoViewController* gPresentedVideoController = nullptr;
} // namespace

void IlvarVideoViewController::Initialize()
{
    gVideoControllerInitialized = true;
}

bool IlvarVideoViewController::IsInitialized()
{
    return gVideoControllerInitialized;
}

IlvarVideoViewController::IlvarVideoViewController(const std::string& contentURL, std::string& error) : m_ContentURL(contentURL)
{
    auto player = std::make_unique<MovieDecoder>();
    // The decoder is kept only when it opens. On failure it is freed when the constructor ends,
    // and the caller has to look at the error text, since the controller exists either way.
    if (player->Open(contentURL, error))
    {
        m_OwnedPlayer = std::move(player);
        m_MoviePlayer = m_OwnedPlayer.get();
    }
    // A snapshot of the root controller's orientation at creation, which the end of a later
    // rotation hands to the video override.
    if (IlvarViewController* root = GetRootViewController())
        m_InterfaceOrientation = root->GetInterfaceOrientation();
}

// Borrows the decoder instead of owning it, so the caller must keep it alive for as long as this
// controller uses it.
IlvarVideoViewController::IlvarVideoViewController(const std::string& contentURL, MovieDecoder* player)
    : m_ContentURL(contentURL), m_MoviePlayer(player)
{
    if (IlvarViewController* root = GetRootViewController())
        m_InterfaceOrientation = root->GetInterfaceOrientation();
}

IlvarVideoViewController::~IlvarVideoViewController()
{
    // Keeps the global from pointing at a destroyed controller; one that is not presented leaves
    // it alone.
    if (gPresentedVideoController == this)
        gPresentedVideoController = nullptr;
}

void IlvarVideoViewController::didRotateFromInterfaceOrientation(int)
{
    SetVideoOrientationOverride(MapInterfaceOrientation(m_InterfaceOrientation));
}

bool IlvarVideoViewController::shouldAutorotateToInterfaceOrientation(int orientation) const
{
    // The same rule as the game's controller, written out a second time; the two copies have to be
    // changed together.
    int bit = 0;
    const int mapped = MapInterfaceOrientation(orientation, &bit);
    const int requested = RequestedOrientation();
    if (requested == 5)
        return GetScreenManagerPtr() != nullptr && GetScreenManagerPtr()->GetAllowedAutorotation(bit);
    return mapped == requested;
}

int IlvarVideoViewController::supportedInterfaceOrientations() const
{
    const int requested = RequestedOrientation();
    if (requested == 5)
        return GetScreenManagerPtr() != nullptr ? PlatformMaskOfAllowedAutorotation(*GetScreenManagerPtr()) : 0;
    if (requested >= 1 && requested <= 4)
        return 1 << requested;
    return 2;
}

void SetPresentedVideoViewController(IlvarVideoViewController* controller)
{
    // Stores the bare pointer without taking ownership; null means no video is presented.
    gPresentedVideoController = controller;
}

IlvarVideoViewController* GetPresentedVideoViewController()
{
    return gPresentedVideoController;
}

MainGLView::MainGLView(const ShellRect& frame, ShellScreen* screen) : GLView(frame, screen)
{
    multipleTouchEnabled = true;
    exclusiveTouch = true;
    // Recorded here so that a first layout at the same size is not taken for a change.
    gGLViewWidth = frame.width;
    gGLViewHeight = frame.height;
}

void MainGLView::LayoutSubviews()
{
    GLView::LayoutSubviews();
    // An exact comparison, so even a fraction of a point counts as a new size.
    if (m_Bounds.width != gGLViewWidth || m_Bounds.height != gGLViewHeight)
    {
        gGLViewWidth = m_Bounds.width;
        gGLViewHeight = m_Bounds.height;
        // Only noted here. The surface itself is left alone until the rotation ends or another
        // caller reads the flag.
        gGLViewLayoutChanged = true;
    }
}

void MainGLView::ForwardTouches(const ShellTouchEvent& event)
{
    ForwardTouchEvent(event, this);
}

bool IsGLViewLayoutChanged()
{
    return gGLViewLayoutChanged;
}

void ClearGLViewLayoutChanged()
{
    gGLViewLayoutChanged = false;
}

void SetLaunchOrientations(const LaunchOrientations& orientations)
{
    // The splash picks its image and its allowed orientations from this copy, so it has to be set
    // before ShowSplashScreen.
    gLaunchOrientations = orientations;
}

const LaunchOrientations& GetLaunchOrientations()
{
    return gLaunchOrientations;
}

void SetUserInterfaceIdiomPad(bool pad)
{
    gIdiomPad = pad;
}

bool IsUserInterfaceIdiomPad()
{
    return gIdiomPad;
}

std::string LaunchImageName(bool pad, const LaunchOrientations& declared, int orientation, float scale, float screenHeight)
{
    const char* suffix = "";
    if (pad)
    {
        bool portrait = declared.portrait || declared.portraitUpsideDown;
        bool landscape = declared.landscapeRight || declared.landscapeLeft;
        bool landscapeHeld = orientation == 3 || orientation == 4;
        // Landscape is named when the device is held that way and a landscape orientation is
        // declared, or when no portrait one is. Held in landscape with only portrait declared, the
        // name is still "-Portrait".
        suffix = portrait && (!landscapeHeld || !landscape) ? "-Portrait" : "-Landscape";
    }
    else if (screenHeight == 568.0f)
        suffix = "-568h";
    // A phone 568 points high at scale 2 gives "Default-568h@2x". Any scale above 1 gets the same
    // "@2x".
    return Format("Default%s%s", suffix, scale > 1.0f ? "@2x" : "");
}

void SplashScreen::unloadImage()
{
    m_ImageLoaded = false;
    m_ImageName.clear();
    m_Image = ShellImage();
}

void SplashScreen::updateOrientation(int orientation)
{
    const ShellScreen* main = GetMainShellScreen();
    float scale = main != nullptr ? main->scale : 1.0f;
    float height = main != nullptr ? main->height : 0.0f;
    std::string name = LaunchImageName(gIdiomPad, gLaunchOrientations, orientation, scale, height);
    // The old picture goes first, so a failed load leaves the splash marked as not loaded instead
    // of showing the wrong image.
    unloadImage();
    m_ImageName = name;
    m_ImageLoaded = LoadShellImagePNG(GetApplicationBundlePath() + "/" + name + ".png", m_Image);
    m_SplashImageOrient = orientation;
}

bool SplashScreen::display()
{
    DisplayConnection* main = DisplayManager::Instance()->mainDisplay();
    const ShellScreen* screen = GetMainShellScreen();
    // A missing image file ends here as well, since the failed load left m_ImageLoaded false.
    if (!m_ImageLoaded || hidden || main == nullptr || screen == nullptr)
        return false;
    ShellImagePlacement placement;
    placement.width = m_Bounds.width;
    placement.height = m_Bounds.height;
    // The view's size and angle were set together by ApplyOrientationToView, while the screen size
    // below stays unrotated.
    placement.angle = m_TransformAngle;
    placement.screenWidth = screen->width;
    placement.screenHeight = screen->height;
    if (!PresentShellImage(&main->surface, m_Image, placement))
        return false;
    // The drawing went around the graphics device's record of the GL state.
    if (IsGfxDevice())
        GetGfxDevice().InvalidateState();
    return true;
}

void SplashScreenController::create(ShellWindow* window)
{
    // Without a window the splash is made for the main screen and is attached to no view tree.
    ShellScreen* screen = window != nullptr ? window->GetScreen() : GetMainShellScreen();
    m_Splash = new SplashScreen(ScreenBounds(screen));
    ApplyContentScale(m_Splash);
    if (window != nullptr)
    {
        window->GetContentView().AddSubview(m_Splash);
        window->SetRootViewController(this);
        window->GetContentView().BringSubviewToFront(m_Splash);
    }
    int orientation = MapInterfaceOrientation(m_InterfaceOrientation);
    m_Splash->updateOrientation(orientation);
    // A phone's image name does not depend on the orientation, so its view is kept upright; on a
    // pad the view turns to match the image just chosen.
    ApplyOrientationToView(m_Splash, gIdiomPad ? orientation : 1);
}

void SplashScreenController::willRotateToInterfaceOrientation(int orientation, float)
{
    // Only a pad has separate portrait and landscape images to choose between.
    if (gIdiomPad && m_Splash != nullptr)
        m_Splash->updateOrientation(MapInterfaceOrientation(orientation));
}

void SplashScreenController::didRotateFromInterfaceOrientation(int)
{
    // Puts a phone's splash back upright after the turn; ApplyOrientationToView copes with a
    // missing splash.
    if (!gIdiomPad)
        ApplyOrientationToView(m_Splash, 1);
}

bool SplashScreenController::shouldAutorotate() const
{
    const LaunchOrientations& d = gLaunchOrientations;
    return (int(d.portrait) + int(d.portraitUpsideDown) + int(d.landscapeRight) + int(d.landscapeLeft)) > 1;
}

int SplashScreenController::supportedInterfaceOrientations() const
{
    const LaunchOrientations& d = gLaunchOrientations;
    // The same platform mask as the game's: portrait and landscape left give 2 | 16, so 18. With
    // nothing declared it is 0.
    return (d.portrait ? 2 : 0) | (d.portraitUpsideDown ? 4 : 0) | (d.landscapeRight ? 8 : 0) | (d.landscapeLeft ? 16 : 0);
}

bool SplashScreenController::shouldAutorotateToInterfaceOrientation(int orientation) const
{
    const LaunchOrientations& d = gLaunchOrientations;
    // The ScreenManager is not asked here, and a value outside 1 to 4 is refused, not mapped to
    // portrait.
    switch (orientation)
    {
    case 1: return d.portrait;
    case 2: return d.portraitUpsideDown;
    case 3: return d.landscapeRight;
    case 4: return d.landscapeLeft;
    default: return false;
    }
}

void ShowSplashScreen(ShellWindow* window)
{
    // Frees an earlier splash first; otherwise the pointers to it would be overwritten and the
    // objects leaked.
    HideSplashScreen();
    gSplashController = new SplashScreenController();
    gSplashController->create(window);
    // A second pointer to the view the controller made; it is the one HideSplashScreen deletes
    // through.
    gSplash = gSplashController->GetSplash();
}

void HideSplashScreen()
{
    if (gSplash != nullptr)
    {
        // Taken out of its parent before the delete, so the view tree keeps no pointer to a freed
        // view.
        gSplash->RemoveFromSuperview();
        gSplash->unloadImage();
        delete gSplash;
        gSplash = nullptr;
    }
    delete gSplashController;
    gSplashController = nullptr;
}

void DisplaySplashScreen()
{
    if (gSplash != nullptr)
        gSplash->display();
}

SplashScreen* GetSplashScreen()
{
    return gSplash;
}

SplashScreenController* GetSplashScreenController()
{
    return gSplashController;
}

void ShowActivityIndicator(ShellView* view, int style)
{
    // A second call while one is shown changes nothing, not even view, style or start time. A
    // negative style means no indicator at all.
    if (gIndicator != nullptr || style < 0)
        return;
    gIndicator = new ActivityIndicator();
    // Borrowed: the view must outlive the indicator, because each drawing reads its bounds.
    gIndicator->view = view;
    gIndicator->style = style;
    gIndicator->started = IndicatorClock();
}

ShellImage PaintActivityIndicator(int style, double seconds)
{
    // Style 0: large and white (37 points), 1: white, 2: gray (20 points); twelve spokes, the
    // brightest turning once a second.
    const int side = style == 0 ? 37 : 20;
    const PictureColor ink = style == 2 ? PictureColor{128, 128, 128, 255} : PictureColor{255, 255, 255, 255};
    ScreenPicture picture(side, side, PictureColor{0, 0, 0, 0});
    // The leading spoke moves twelve steps a second: 0.5 seconds gives 6, the spoke pointing
    // straight down.
    const int lead = static_cast<int>(std::floor(seconds * 12.0)) % 12;
    const float centre = side * 0.5f;
    // 37 / 9 gives dots of 4 pixels for the large style, 20 / 9 gives 2 for the small ones.
    const int dot = std::max(side / 9, 2);
    for (int spoke = 0; spoke < 12; ++spoke)
    {
        const float angle = float(spoke) * 3.1415927f / 6.0f;
        // Steps since this spoke led; adding 12 keeps it from going negative. Lead 2 and spoke 5
        // give 9, so an alpha of 255 - 162, which is 93. The oldest, at 11, still has 57.
        const int age = (lead - spoke + 12) % 12;
        PictureColor color = ink;
        color.a = static_cast<uint8_t>(255 - age * 18);
        // Each spoke is a row of dots from 22 to 46 percent of the side, which leaves the middle
        // open and keeps the ends inside the picture.
        for (float r = side * 0.22f; r < side * 0.46f; r += 1.0f)
        {
            // Sine for x and minus cosine for y put spoke 0 at the top and count clockwise, as y
            // grows downwards.
            const int x = static_cast<int>(centre + std::sin(angle) * r) - dot / 2;
            const int y = static_cast<int>(centre - std::cos(angle) * r) - dot / 2;
            picture.FillRect(x, y, dot, dot, color);
        }
    }
    return picture.TakeImage();
}

bool DrawActivityIndicator(IlvarRenderingSurface* surface)
{
    if (gIndicator == nullptr || gIndicator->view == nullptr)
        return false;
    const ShellRect& bounds = gIndicator->view->GetBounds();
    // Painted afresh on each call from the elapsed time, so the speed does not depend on how often
    // frames are drawn.
    const ShellImage spinner = PaintActivityIndicator(gIndicator->style, IndicatorClock() - gIndicator->started);
    ShellImagePlacement placement;
    placement.screenWidth = bounds.width;
    placement.screenHeight = bounds.height;
    // The spinner keeps its own size within the view's bounds and is not stretched over them.
    placement.width = float(spinner.width);
    placement.height = float(spinner.height);
    return DrawShellImage(surface, spinner, placement);
}

void ShowLoadingIndicator(ShellView* view)
{
    // A negative style in the settings therefore shows nothing.
    ShowActivityIndicator(view, GetShellPlayerSettings().activityIndicatorStyle);
}

void HideActivityIndicator()
{
    // Deleting null does nothing, so hiding is fine when no indicator is up. The view it was shown
    // over is left untouched.
    delete gIndicator;
    gIndicator = nullptr;
}

bool IsActivityIndicatorShown()
{
    return gIndicator != nullptr;
}
