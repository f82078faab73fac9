#pragma once
// The build-time choices of the player (class 129, manager slot 0): what the shell, the screen
// set-up, the colour space, the cursor and a few services read. The first object of the main data
// file, loaded before the graphics device exists; never written back by the player. Scripts may
// change iosShowActivityIndicatorOnLoading and use32BitDisplayBuffer at run time. Main thread only.
//
// The fields carry their serialized names; "Override IPod Music" is overrideIPodMusic.

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"

#include <string>

class PlayerSettings : public GlobalGameManager
{
    REGISTER_DERIVED_CLASS(PlayerSettings, GlobalGameManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    // Serialized as "AspectRatios": the bools "4:3", "5:4", "16:10", "16:9", "Others", then alignment.
    struct AspectRatios
    {
        bool ratio4x3 = true;
        bool ratio5x4 = true;
        bool ratio16x10 = true;
        bool ratio16x9 = true;
        bool others = true;

        static const char* GetTypeString() { return "AspectRatios"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer);
    };

    PlayerSettings(MemLabelIdentifier label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}

    // Decides the active colour space while it is still undecided (GetDesiredColorSpace).
    void CompleteLoad(int mode) override;
    // m_RenderingPath to 0..2, m_ActiveColorSpace to 0..1.
    void CheckConsistency() override;

    // Orientation index 0 portrait, 1 portrait upside down, 2 landscape right, 3 landscape left. Any
    // other index logs "orientation out of range" and answers false.
    bool GetAutorotationAllowed(int orientation) const;
    // m_ActiveColorSpace where the device has sRGB textures, else 0 (gamma).
    int GetDesiredColorSpace() const;

    // Class callbacks: the renames of older field names, and the default cursor once loaded.
    static void InitializeClass();
    static void PostInitializeClass();

    bool AndroidProfiler = false;
    // 0 to 4, mapped to the shell's requested orientation.
    int defaultScreenOrientation = 0;
    int targetDevice = 2;
    // 1 allows only OpenGL ES 2.0, 0 only OpenGL ES 1.1.
    int targetGlesGraphics = 1;
    // Every transfer maps a 2 to 0 (native size) and a 1 to 6 (the fixed 640 by 960 size).
    int targetResolution = 0;
    // Updates per second; below 1 no updates.
    int accelerometerFrequency = 60;
    std::string companyName;
    std::string productName;
    // Instance ID of the default cursor texture (a "PPtr<Texture2D>"), 0 for none.
    SInt32 defaultCursor = 0;
    Vector2f cursorHotspot;
    int defaultScreenWidth = 1024;
    int defaultScreenHeight = 768;
    int defaultScreenWidthWeb = 960;
    int defaultScreenHeightWeb = 600;
    int m_RenderingPath = 1;
    // 0 gamma, 1 linear.
    int m_ActiveColorSpace = 0;
    bool m_MTRendering = true;
    bool m_UseDX11 = false;
    // Activity indicator style while loading; -1 none.
    int iosShowActivityIndicatorOnLoading = -1;
    int androidShowActivityIndicatorOnLoading = -1;
    int displayResolutionDialog = 1;
    bool allowedAutorotateToPortrait = true;
    bool allowedAutorotateToPortraitUpsideDown = true;
    bool allowedAutorotateToLandscapeRight = true;
    bool allowedAutorotateToLandscapeLeft = true;
    bool useOSAutorotation = true;
    bool use32BitDisplayBuffer = true;
    bool use24BitDepthBuffer = false;
    bool defaultIsFullScreen = false;
    bool runInBackground = false;
    bool captureSingleScreen = false;
    bool overrideIPodMusic = false;
    // The hardware statistics report is considered only while set.
    bool enableHWStatistics = true;
    bool usePlayerLog = true;
    bool stripPhysics = false;
    bool resizableWindow = false;
    bool useMacAppStoreValidation = false;
    bool xboxSkinOnGPU = true;
    bool xboxEnableAvatar = false;
    bool xboxEnableKinect = false;
    bool xboxEnableKinectAutoTracking = false;
    bool xboxEnableFitness = false;
    int macFullscreenMode = 2;
    UInt32 xboxSpeechDB = 0;
    bool xboxEnableHeadOrientation = false;
    int wiiHio2Usage = -1;
    int wiiLoadingScreenRectPlacement = 0;
    ColorRGBAf wiiLoadingScreenBackground = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    int wiiLoadingScreenPeriod = 1000;
    std::string wiiLoadingScreenFileName;
    Rectf wiiLoadingScreenRect;
    AspectRatios m_SupportedAspectRatios;
    std::string iPhoneBundleIdentifier = "com.Company.ProductName";

    // Not serialized: the hosting web page's address and source value, empty in this player.
    std::string absoluteURL;
    std::string srcValue;
};

// The manager in slot 0. Only after the global managers are loaded; GetPlayerSettingsIfLoaded
// answers null before.
PlayerSettings& GetPlayerSettings();
PlayerSettings* GetPlayerSettingsIfLoaded();

// The software cursor installs its default-cursor entry here (texture instance ID, hotspot in
// pixels); until it does, the post-initialisation callback has nobody to tell.
typedef void SetDefaultCursorFunction(SInt32 textureInstanceID, const Vector2f& hotspot);
void SetDefaultCursorHandler(SetDefaultCursorFunction* function);

int RegisterClass_PlayerSettings();
