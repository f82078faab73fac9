/*
 * Checks how player settings are stored, brought into range and applied to the running player. The
 * storage tests write an object to memory and read it into a second one, or compare the type tree
 * with the expected names. The others drive process-wide state: the graphics capabilities, the
 * active colour space, the cursor handler and the manager slot. That state outlives a test, so the
 * fixture resets it in TearDown, and tests that loop over several cases also reset it between
 * them.
 */
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/GfxDevice/GfxDeviceHost.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/ColorSpace.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Serialize/TransferNameConversions.h"
#include "Tests/Serialize/LogRecorder.h"
#include "Tests/Settings/SettingsTestSupport.h"

using namespace settingstest;

namespace
{
// Base part, AndroidProfiler and its alignment, then three ints.
const size_t kTargetResolutionOffset = 16;

// Creates the settings without putting them in the manager slot. Tests that need them to be found
// there do that themselves, so the state without settings can be tested too.
class PlayerSettingsTest : public SettingsTest
{
protected:
    void TearDown() override
    {
        gGraphicsCaps.hasSRGB = false;
        // A colour space that is already decided is kept on load, so one left over from this test
        // would stop the next from making its own decision.
        SetActiveColorSpace(kUninitializedColorSpace);
        SetDefaultCursorHandler(nullptr);
        // Emptied before the settings are destroyed, so that the slot is not left with a dangling
        // pointer.
        SetManagerSlot(ManagerContext::kPlayerSettings, nullptr);
        DestroySingleObject(m_Settings);
        SettingsTest::TearDown();
    }
    PlayerSettings* m_Settings = Create<PlayerSettings>();
};

// The cursor handler is installed as a plain function and has no object to write to, so it leaves
// its arguments in these globals.
SInt32 gCursorTexture = 0;
Vector2f gCursorHotspot;
int gCursorCalls = 0;

void RecordDefaultCursor(SInt32 texture, const Vector2f& hotspot)
{
    gCursorTexture = texture;
    gCursorHotspot = hotspot;
    ++gCursorCalls;
}
} // namespace

TEST_F(PlayerSettingsTest, TargetResolutionIsRemappedByEveryTransfer)
{
    // Reading turns 1 into 6 and 2 into 0, and leaves 0, 3 and 6 alone. As 6 and 0 map to
    // themselves, reading the data again does not shift a value a second time.
    const struct
    {
        int stored;
        int readBack;
    } kCases[] = {{1, 6}, {2, 0}, {0, 0}, {3, 3}, {6, 6}};
    for (const auto& c : kCases)
    {
        m_Settings->targetResolution = c.stored;
        const std::vector<UInt8> stored = WriteToMemory(*m_Settings);
        // The stream still gets the old number: a field holding 1 is written as 1, and the 6 shows
        // up in the object that reads it.
        EXPECT_EQ(ReadSInt32At(stored, kTargetResolutionOffset), c.stored);

        PlayerSettings* read = Create<PlayerSettings>();
        ReadFromMemory(*read, stored);
        EXPECT_EQ(read->targetResolution, c.readBack) << "stored " << c.stored;
        // Writing the object that was read stores the new number, so old values disappear from the
        // data once it is saved again.
        EXPECT_EQ(ReadSInt32At(WriteToMemory(*read), kTargetResolutionOffset), c.readBack) << "stored " << c.stored;
        DestroySingleObject(read);
    }
}

TEST_F(PlayerSettingsTest, EveryFieldSurvivesARoundTrip)
{
    m_Settings->companyName = "Ilvar Games";
    m_Settings->productName = "Tower";
    m_Settings->defaultCursor = 42;
    m_Settings->cursorHotspot = Vector2f(3.0f, 4.5f);
    m_Settings->defaultScreenHeightWeb = 480;
    m_Settings->iosShowActivityIndicatorOnLoading = 2;
    // Left is switched off while right keeps its default of true. The two are neighbours in the
    // stream, so a swap would be noticed.
    m_Settings->allowedAutorotateToLandscapeLeft = false;
    m_Settings->enableHWStatistics = false;
    // Too large for a signed 32-bit integer, so the field has to stay unsigned all the way
    // through.
    m_Settings->xboxSpeechDB = 0xDEADBEEF;
    m_Settings->wiiLoadingScreenBackground = ColorRGBAf(0.5f, 0.25f, 0.0f, 1.0f);
    // A single character leaves the stream off a four-byte boundary. The rectangle that follows
    // reads back correctly only if writer and reader agree on the padding.
    m_Settings->wiiLoadingScreenFileName = "x";
    m_Settings->wiiLoadingScreenRect = Rectf(1.0f, 2.0f, 3.0f, 4.0f);
    m_Settings->m_SupportedAspectRatios.ratio16x10 = false;
    m_Settings->iPhoneBundleIdentifier = "org.ilvar.tower";

    // A second object that still has its defaults, so the changed values checked below can only
    // have come from the stream.
    PlayerSettings* read = Create<PlayerSettings>();
    ReadFromMemory(*read, WriteToMemory(*m_Settings));
    EXPECT_EQ(read->companyName, "Ilvar Games");
    EXPECT_EQ(read->productName, "Tower");
    EXPECT_EQ(read->defaultCursor, 42);
    EXPECT_EQ(read->cursorHotspot, Vector2f(3.0f, 4.5f));
    EXPECT_EQ(read->defaultScreenHeightWeb, 480);
    EXPECT_EQ(read->iosShowActivityIndicatorOnLoading, 2);
    EXPECT_FALSE(read->allowedAutorotateToLandscapeLeft);
    EXPECT_TRUE(read->allowedAutorotateToLandscapeRight);
    EXPECT_FALSE(read->enableHWStatistics);
    EXPECT_EQ(read->xboxSpeechDB, 0xDEADBEEFu);
    EXPECT_EQ(read->wiiLoadingScreenBackground, ColorRGBAf(0.5f, 0.25f, 0.0f, 1.0f));
    EXPECT_EQ(read->wiiLoadingScreenRect.height, 4.0f);
    EXPECT_FALSE(read->m_SupportedAspectRatios.ratio16x10);
    EXPECT_TRUE(read->m_SupportedAspectRatios.others);
    EXPECT_EQ(read->iPhoneBundleIdentifier, "org.ilvar.tower");
    DestroySingleObject(read);
}

TEST_F(PlayerSettingsTest, TypeTreeNamesTheFieldsInStreamOrder)
{
    // This order is the data format: moving a field here means that data is laid out differently.
    // Stream names need not be C++ identifiers, as "Override IPod Music" shows.
    const std::vector<std::string> expected = {
        "AndroidProfiler", "defaultScreenOrientation", "targetDevice", "targetGlesGraphics", "targetResolution",
        "accelerometerFrequency", "companyName", "productName", "defaultCursor", "cursorHotspot",
        "defaultScreenWidth", "defaultScreenHeight", "defaultScreenWidthWeb", "defaultScreenHeightWeb",
        "m_RenderingPath", "m_ActiveColorSpace", "m_MTRendering", "m_UseDX11", "iosShowActivityIndicatorOnLoading",
        "androidShowActivityIndicatorOnLoading", "displayResolutionDialog", "allowedAutorotateToPortrait",
        "allowedAutorotateToPortraitUpsideDown", "allowedAutorotateToLandscapeRight",
        "allowedAutorotateToLandscapeLeft", "useOSAutorotation", "use32BitDisplayBuffer", "use24BitDepthBuffer",
        "defaultIsFullScreen", "runInBackground", "captureSingleScreen", "Override IPod Music",
        "enableHWStatistics", "usePlayerLog", "stripPhysics", "resizableWindow", "useMacAppStoreValidation",
        "xboxSkinOnGPU", "xboxEnableAvatar", "xboxEnableKinect", "xboxEnableKinectAutoTracking",
        "xboxEnableFitness", "macFullscreenMode", "xboxSpeechDB", "xboxEnableHeadOrientation", "wiiHio2Usage",
        "wiiLoadingScreenRectPlacement", "wiiLoadingScreenBackground", "wiiLoadingScreenPeriod",
        "wiiLoadingScreenFileName", "wiiLoadingScreenRect", "m_SupportedAspectRatios", "iPhoneBundleIdentifier",
    };
    EXPECT_EQ(FieldNames(*m_Settings), expected);

    TypeTree tree;
    GenerateTypeTree(*m_Settings, tree);
    EXPECT_EQ(tree.m_Type, "PlayerSettings");
    EXPECT_EQ(tree.m_Version, 2);
    // The stream type differs from how the tests use the member: they assign a plain integer,
    // while the tree declares a reference to a texture.
    EXPECT_EQ(FindTypeTreeNodeByPath(tree, "defaultCursor")->m_Type, "PPtr<Texture2D>");
    EXPECT_EQ(FindTypeTreeNodeByPath(tree, "cursorHotspot")->m_Type, "Vector2f");
    EXPECT_EQ(FindTypeTreeNodeByPath(tree, "xboxSpeechDB")->m_Type, "UInt32");
    EXPECT_EQ(FindTypeTreeNodeByPath(tree, "wiiLoadingScreenBackground")->m_Type, "ColorRGBA");
    const TypeTree* ratios = FindTypeTreeNodeByPath(tree, "m_SupportedAspectRatios");
    EXPECT_EQ(ratios->m_Type, "AspectRatios");
    // The children have names of their own in the stream; the member ratio16x10, for instance, is
    // stored as "16:10".
    EXPECT_EQ(ChildNames(*ratios), (std::vector<std::string>{"4:3", "5:4", "16:10", "16:9", "Others"}));
}

TEST_F(PlayerSettingsTest, ConsistencyClampsRenderingPathAndColorSpace)
{
    // The rendering path is limited to 0 to 2 and the colour space to 0 to 1. In the first row 5
    // drops to 2 and -3 rises to 0; the last two rows are in range and stay unchanged.
    const struct
    {
        int path, space, expectedPath, expectedSpace;
    } kCases[] = {{5, -3, 2, 0}, {-1, 4, 0, 1}, {1, 1, 1, 1}, {2, 0, 2, 0}};
    for (const auto& c : kCases)
    {
        m_Settings->m_RenderingPath = c.path;
        m_Settings->m_ActiveColorSpace = c.space;
        m_Settings->CheckConsistency();
        EXPECT_EQ(m_Settings->m_RenderingPath, c.expectedPath);
        EXPECT_EQ(m_Settings->m_ActiveColorSpace, c.expectedSpace);
    }
}

TEST_F(PlayerSettingsTest, AutorotationByOrientationIndex)
{
    // The two permissions switched off here answer at indices 1 and 3, while 0 and 2 keep their
    // default of true.
    m_Settings->allowedAutorotateToPortraitUpsideDown = false;
    m_Settings->allowedAutorotateToLandscapeLeft = false;
    EXPECT_TRUE(m_Settings->GetAutorotationAllowed(0));
    EXPECT_FALSE(m_Settings->GetAutorotationAllowed(1));
    EXPECT_TRUE(m_Settings->GetAutorotationAllowed(2));
    EXPECT_FALSE(m_Settings->GetAutorotationAllowed(3));

    LogRecorder log;
    // Indices just outside 0 to 3 on either side are refused and logged, one message for each
    // call.
    EXPECT_FALSE(m_Settings->GetAutorotationAllowed(4));
    EXPECT_FALSE(m_Settings->GetAutorotationAllowed(-1));
    EXPECT_EQ(log.Count("orientation out of range"), 2);
}

TEST_F(PlayerSettingsTest, LinearColorSpaceNeedsSRGBTexturesAndIsDecidedOnce)
{
    m_Settings->m_ActiveColorSpace = kLinearColorSpace;
    gGraphicsCaps.hasSRGB = false;
    // The desired space is worked out from the current capabilities on each call, so the same
    // settings answer gamma here and linear two lines below.
    EXPECT_EQ(m_Settings->GetDesiredColorSpace(), kGammaColorSpace);
    gGraphicsCaps.hasSRGB = true;
    EXPECT_EQ(m_Settings->GetDesiredColorSpace(), kLinearColorSpace);

    SetActiveColorSpace(kUninitializedColorSpace);
    m_Settings->CompleteLoad(0);
    EXPECT_EQ(GetActiveColorSpace(), kLinearColorSpace);
    // Changing the setting after the decision has no effect: the second load finds an active space
    // and keeps it.
    m_Settings->m_ActiveColorSpace = kGammaColorSpace;
    m_Settings->CompleteLoad(0);
    EXPECT_EQ(GetActiveColorSpace(), kLinearColorSpace);
}

namespace
{
// The device creation hook takes no parameters, so the test passes the wanted capability through
// this global.
bool gFakedSRGB = false;
// A host whose device detection reports sRGB textures or not; no context is made.
GfxDevice* DetectFakedCapabilities()
{
    // Sets the capability during device creation, as real detection would. The null result makes
    // InitializeGfxDevice return false, which the test expects.
    gGraphicsCaps.hasSRGB = gFakedSRGB;
    return nullptr;
}
} // namespace

TEST_F(PlayerSettingsTest, TheDeviceStartUpAppliesTheDesiredColorSpaceOnceCapabilitiesExist)
{
    GfxDeviceHostHooks hooks;
    hooks.createDevice = &DetectFakedCapabilities;
    SetGfxDeviceHostHooks(&hooks);
    // The middle row is the fallback: linear is asked for, but without sRGB textures the device
    // start-up has to settle on gamma.
    const struct
    {
        bool sRGB;
        int setting;
        int active;
    } cases[] = {
        {true, kLinearColorSpace, kLinearColorSpace},
        {false, kLinearColorSpace, kGammaColorSpace},
        {true, kGammaColorSpace, kGammaColorSpace},
    };
    for (const auto& c : cases)
    {
        // Loaded before the device exists: only gamma can be decided then.
        SetActiveColorSpace(kUninitializedColorSpace);
        // The previous round may have left this true, which would allow linear already at load
        // time and hide the step under test.
        gGraphicsCaps.hasSRGB = false;
        m_Settings->m_ActiveColorSpace = c.setting;
        m_Settings->CompleteLoad(0);
        EXPECT_EQ(GetActiveColorSpace(), kGammaColorSpace);
        // The device start-up finds the settings through this slot; when it is empty, the colour
        // space is not touched.
        SetManagerSlot(ManagerContext::kPlayerSettings, m_Settings);

        gFakedSRGB = c.sRGB;
        // Start-up reports failure because there is no device, yet the colour space must have been
        // applied by then.
        EXPECT_FALSE(InitializeGfxDevice());
        EXPECT_EQ(GetActiveColorSpace(), c.active) << "sRGB " << c.sRGB << ", setting " << c.setting;
    }
    // Without player settings the device start-up leaves the colour space alone.
    SetManagerSlot(ManagerContext::kPlayerSettings, nullptr);
    SetActiveColorSpace(kUninitializedColorSpace);
    gFakedSRGB = true;
    InitializeGfxDevice();
    EXPECT_EQ(GetActiveColorSpace(), kUninitializedColorSpace);
    // The hooks are a local variable, so they are unregistered before it goes out of scope.
    SetGfxDeviceHostHooks(nullptr);
}

TEST_F(PlayerSettingsTest, OlderWebScreenSizeNamesAreRegisteredRenames)
{
    // The key pairs the class with the current field name, and the value is the set of older names
    // accepted for that field.
    const TransferNameConversions::FieldRenames& renames = TransferNameConversions::Get().m_FieldRenames;
    const auto width = renames.find(std::make_pair("PlayerSettings", "defaultScreenWidthWeb"));
    const auto height = renames.find(std::make_pair("PlayerSettings", "defaultScreenHeightWeb"));
    // Both iterators are dereferenced below, so a missing entry has to end the test here.
    ASSERT_NE(width, renames.end());
    ASSERT_NE(height, renames.end());
    EXPECT_EQ(width->second.count("defaultWebScreenWidth"), 1u);
    EXPECT_EQ(height->second.count("defaultWebScreenHeight"), 1u);
}

TEST_F(PlayerSettingsTest, PostInitialisationSetsTheDefaultCursorOfLoadedSettings)
{
    gCursorCalls = 0;
    SetDefaultCursorHandler(&RecordDefaultCursor);
    // No settings have been put in the slot yet, so the cursor handler must not be called.
    PlayerSettings::PostInitializeClass();
    EXPECT_EQ(gCursorCalls, 0);

    m_Settings->defaultCursor = 24;
    m_Settings->cursorHotspot = Vector2f(1.0f, 2.0f);
    SetManagerSlot(ManagerContext::kPlayerSettings, m_Settings);
    EXPECT_EQ(&GetPlayerSettings(), m_Settings);
    PlayerSettings::PostInitializeClass();
    EXPECT_EQ(gCursorCalls, 1);
    EXPECT_EQ(gCursorTexture, 24);
    EXPECT_EQ(gCursorHotspot, Vector2f(1.0f, 2.0f));
}
