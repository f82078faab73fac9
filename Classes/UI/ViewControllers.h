#pragma once
// The views and controllers around the engine's GL surface: the root view controller that
// reports rotations, the main GL view that receives touches and notices size changes, the launch
// image shown until the first scene is ready with its controller, and the loading indicator.
// Main thread only.
//
// Orientation numbers here are the platform's interface orientations: 1 portrait, 2 portrait
// upside down, 3 and 4 the two landscape ones (the screen manager uses the same numbers). The
// platform's orientation masks have bit (1 << o) for orientation o.

#include "Classes/UI/Views.h"
#include "Platform/Shell/ShellImage.h"

#include <memory>
#include <string>

struct ShellTouchEvent;
struct IlvarRenderingSurface;

// o for 3 and 4, 2 for 2, 1 for anything else; `bit` (optional) gets the engine's autorotation
// bit of the result: 1, 2, 4 (for 3), 8 (for 4).
int MapInterfaceOrientation(int orientation, int* bit = nullptr);
// 1 to 4 stay; anything else becomes 1.
int SanitizeOrientation(int orientation);
// Rotation of the view for o: π for 2, π/2 for 3, −π/2 for 4, none otherwise.
float OrientationTransform(int orientation);
// The main screen's bounds, with width and height swapped for 3 and 4.
ShellRect OrientationBounds(int orientation);
void ApplyOrientationToView(ShellView* view, int orientation);

class IlvarViewController
{
public:
    explicit IlvarViewController(ShellView* view) : m_View(view) {}
    ShellView* GetView() const { return m_View; }
    int GetInterfaceOrientation() const { return m_InterfaceOrientation; }
    void SetInterfaceOrientation(int orientation) { m_InterfaceOrientation = orientation; }

    // Records the new orientation as the shell's and the screen manager's, then posts
    // "kIlvarViewWillRotate" with the controller.
    void willRotateToInterfaceOrientation(int orientation, float duration);
    // Posts "kIlvarViewDidRotate"; when the main GL view changed size meanwhile, rebuilds the
    // main surface and runs one frame at once.
    void didRotateFromInterfaceOrientation(int fromOrientation);

    // The rotation answers installed on the class: under autorotation (requested orientation 5)
    // the allowed orientations, else only the requested one.
    bool shouldAutorotate() const;
    int supportedInterfaceOrientations() const;
    bool shouldAutorotateToInterfaceOrientation(int orientation) const;

private:
    ShellView* m_View;
    int m_InterfaceOrientation = 1;
};

class MovieDecoder;

// The movie player's view controller, presented by the root view controller while a movie plays;
// its player is Platform/Media's decoder of the content URL. It rotates as the screen manager's
// requested orientation allows (as the root controller) and hands its orientation to the shell
// as the movie's once it turned.
class IlvarVideoViewController
{
public:
    // Installs the rotation answers on the class, once; later calls do nothing.
    static void Initialize();
    static bool IsInitialized();

    // Opens the player; GetMoviePlayer() is null, with the reason in `error`, when it cannot.
    IlvarVideoViewController(const std::string& contentURL, std::string& error);
    // Over a player opened elsewhere, which must outlive the controller.
    IlvarVideoViewController(const std::string& contentURL, MovieDecoder* player);
    ~IlvarVideoViewController();
    IlvarVideoViewController(const IlvarVideoViewController&) = delete;
    IlvarVideoViewController& operator=(const IlvarVideoViewController&) = delete;

    const std::string& GetContentURL() const { return m_ContentURL; }
    MovieDecoder* GetMoviePlayer() const { return m_MoviePlayer; }
    int GetInterfaceOrientation() const { return m_InterfaceOrientation; }
    void SetInterfaceOrientation(int orientation) { m_InterfaceOrientation = orientation; }

    // SetVideoOrientationOverride(MapInterfaceOrientation(its orientation)).
    void didRotateFromInterfaceOrientation(int fromOrientation);
    bool shouldAutorotateToInterfaceOrientation(int orientation) const;
    // Platform masks: under autorotation the allowed orientations, else only the requested one;
    // 2 (portrait) for anything else.
    int supportedInterfaceOrientations() const;

private:
    std::string m_ContentURL;
    std::unique_ptr<MovieDecoder> m_OwnedPlayer;
    MovieDecoder* m_MoviePlayer = nullptr;
    int m_InterfaceOrientation = 1;
};

// The movie controller the root view controller presents; null when none (not owned).
void SetPresentedVideoViewController(IlvarVideoViewController* controller);
IlvarVideoViewController* GetPresentedVideoViewController();

// The full-screen GL view of the main screen.
class MainGLView : public GLView
{
public:
    MainGLView(const ShellRect& frame, ShellScreen* screen);
    // The four touch methods hand the event to the touch processing; the phase is in the touches.
    void touchesBegan(const ShellTouchEvent& event) { ForwardTouches(event); }
    void touchesMoved(const ShellTouchEvent& event) { ForwardTouches(event); }
    void touchesEnded(const ShellTouchEvent& event) { ForwardTouches(event); }
    void touchesCancelled(const ShellTouchEvent& event) { ForwardTouches(event); }

protected:
    void LayoutSubviews() override;

private:
    void ForwardTouches(const ShellTouchEvent& event);
};

// The GL view size recorded at creation and on layout, and whether a layout changed it since the
// flag was last cleared.
bool IsGLViewLayoutChanged();
void ClearGLViewLayoutChanged();

// The orientations the application declares for its launch (the platform reads them from the
// application's settings; the player settings' autorotation choices by default).
struct LaunchOrientations
{
    bool portrait = true;
    bool portraitUpsideDown = false;
    bool landscapeRight = false;
    bool landscapeLeft = false;
};
void SetLaunchOrientations(const LaunchOrientations& orientations);
const LaunchOrientations& GetLaunchOrientations();
// Tablets choose landscape or portrait launch images (false: a phone).
void SetUserInterfaceIdiomPad(bool pad);
bool IsUserInterfaceIdiomPad();

// The resource name of the launch image (type "png"): "Default" followed by "-568h" (a phone
// whose screen is 568 points high), "-Portrait" or "-Landscape" (a tablet), then "@2x" at scales
// above 1.
std::string LaunchImageName(bool pad, const LaunchOrientations& declared, int orientation, float scale, float screenHeight);

class SplashScreen : public ShellView
{
public:
    explicit SplashScreen(const ShellRect& frame) : ShellView(frame) {}
    void unloadImage();
    // Chooses the launch image for the orientation and loads it from the bundle.
    void updateOrientation(int orientation);
    int GetImageOrientation() const { return m_SplashImageOrient; }
    // The chosen resource name and whether its PNG file was loaded from the bundle.
    const std::string& GetImageName() const { return m_ImageName; }
    bool HasImage() const { return m_ImageLoaded; }
    // What the platform does to show the view: the image stretched over the bounds and turned by
    // the transform on the main display's drawable, presented at once (it stays on screen until
    // the first frame). False when there is no image, the view is hidden, or no main surface
    // exists yet.
    bool display();

private:
    int m_SplashImageOrient = 0;
    std::string m_ImageName;
    ShellImage m_Image;
    bool m_ImageLoaded = false;
};

class SplashScreenController
{
public:
    void create(ShellWindow* window);
    void willRotateToInterfaceOrientation(int orientation, float duration);
    void didRotateFromInterfaceOrientation(int fromOrientation);
    bool shouldAutorotate() const;
    int supportedInterfaceOrientations() const;
    bool shouldAutorotateToInterfaceOrientation(int orientation) const;
    int GetInterfaceOrientation() const { return m_InterfaceOrientation; }
    void SetInterfaceOrientation(int orientation) { m_InterfaceOrientation = orientation; }
    SplashScreen* GetSplash() const { return m_Splash; }

private:
    SplashScreen* m_Splash = nullptr;
    int m_InterfaceOrientation = 1;
};

void ShowSplashScreen(ShellWindow* window);
void HideSplashScreen();
// Shows the splash screen, when there is one, on the main display's drawable (once the main
// surface exists, and after the splash turned).
void DisplaySplashScreen();
SplashScreen* GetSplashScreen();
SplashScreenController* GetSplashScreenController();

// The loading indicator: one at most, none for a negative style.
void ShowActivityIndicator(ShellView* view, int style);
void ShowLoadingIndicator(ShellView* view);
void HideActivityIndicator();
bool IsActivityIndicatorShown();
// The indicator's picture `seconds` into its animation (style 0 large white, 1 white, 2 gray).
ShellImage PaintActivityIndicator(int style, double seconds);
// Draws the shown indicator centred on its view over the surface's next present; false when none.
bool DrawActivityIndicator(IlvarRenderingSurface* surface);
