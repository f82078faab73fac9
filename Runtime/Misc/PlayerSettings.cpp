/*
 * Moves the player's settings to and from serialized data and passes some of them on to the
 * colour-space and cursor code. One Transfer template serves each direction and fixes the field
 * order, while CheckConsistency forces two of the values into range. InitializeClass registers the
 * old field names and the colour-space query, and has to run before data using those names is
 * read. Once the settings sit in their manager slot, PostInitializeClass hands over the default
 * cursor. The free functions at the end are how other code finds the loaded object.
 */
#include "Runtime/Misc/PlayerSettings.h"

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/ColorSpace.h"
#include "Runtime/Serialize/SerializeMathTypes.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TransferNameConversions.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>

namespace
{
// Null until SetDefaultCursorHandler is called. PostInitializeClass is the only reader here, so a
// handler installed after that callback is not told of the cursor.
SetDefaultCursorFunction* gSetDefaultCursor = nullptr;

// The cursor texture's reference in its serialized form; the texture class is not needed to read
// or write it.
struct CursorTextureReference
{
    SInt32 instanceID = 0;

    // Reports the type name of a real texture reference, so the serialized type matches without
    // including the texture class.
    static const char* GetTypeString() { return "PPtr<Texture2D>"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) { TransferPPtrInstanceID(instanceID, transfer); }
};

// Maps 2 to 0 and 1 to 6 and leaves other values alone. Neither result is itself remapped, so
// repeated use is harmless: 1 becomes 6 and then stays 6. This matters because each transfer
// applies it again.
int RemapTargetResolution(int value)
{
    if (value == 2)
        return 0;
    if (value == 1)
        return 6;
    return value;
}
} // namespace

void SetDefaultCursorHandler(SetDefaultCursorFunction* function)
{
    gSetDefaultCursor = function;
}

template<class TransferFunction>
void PlayerSettings::AspectRatios::Transfer(TransferFunction& transfer)
{
    // The strings are the serialized names and differ from the members, since names such as 4:3
    // are not valid identifiers. Renaming a member is harmless; changing a string breaks the match
    // with existing data.
    transfer.Transfer(ratio4x3, "4:3");
    transfer.Transfer(ratio5x4, "5:4");
    transfer.Transfer(ratio16x10, "16:10");
    transfer.Transfer(ratio16x9, "16:9");
    transfer.Transfer(others, "Others");
    // Pads after the run of bools so that the next field starts on an aligned position.
    transfer.Align();
}

// The sequence of fields and Align calls is the data layout. Moving, adding or dropping one shifts
// everything after it for a transfer that goes by position, so existing data would no longer fit.
template<class TransferFunction>
void PlayerSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(AndroidProfiler, "AndroidProfiler");
    transfer.Align();
    transfer.Transfer(defaultScreenOrientation, "defaultScreenOrientation");
    transfer.Transfer(targetDevice, "targetDevice");
    transfer.Transfer(targetGlesGraphics, "targetGlesGraphics");
    transfer.Transfer(targetResolution, "targetResolution");
    // Applied after the field was transferred, in either direction. A read of 2 leaves 0 in the
    // member; a write sends out the old value first and then remaps the member.
    targetResolution = RemapTargetResolution(targetResolution);
    transfer.Transfer(accelerometerFrequency, "accelerometerFrequency");
    transfer.Align();
    transfer.Transfer(companyName, "companyName");
    transfer.Align();
    transfer.Transfer(productName, "productName");
    transfer.Align();

    CursorTextureReference cursor;
    // The ID is copied into the wrapper before the transfer and back after it, so the same lines
    // serve both directions. Without the first copy a write would store 0, and without the second
    // a read value would be lost.
    cursor.instanceID = defaultCursor;
    transfer.Transfer(cursor, "defaultCursor");
    defaultCursor = cursor.instanceID;
    transfer.Transfer(cursorHotspot, "cursorHotspot");

    transfer.Transfer(defaultScreenWidth, "defaultScreenWidth");
    transfer.Transfer(defaultScreenHeight, "defaultScreenHeight");
    transfer.Transfer(defaultScreenWidthWeb, "defaultScreenWidthWeb");
    transfer.Transfer(defaultScreenHeightWeb, "defaultScreenHeightWeb");
    transfer.Transfer(m_RenderingPath, "m_RenderingPath");
    transfer.Transfer(m_ActiveColorSpace, "m_ActiveColorSpace");
    transfer.Transfer(m_MTRendering, "m_MTRendering");
    transfer.Transfer(m_UseDX11, "m_UseDX11");
    transfer.Align();
    transfer.Transfer(iosShowActivityIndicatorOnLoading, "iosShowActivityIndicatorOnLoading");
    transfer.Transfer(androidShowActivityIndicatorOnLoading, "androidShowActivityIndicatorOnLoading");
    transfer.Transfer(displayResolutionDialog, "displayResolutionDialog");
    transfer.Transfer(allowedAutorotateToPortrait, "allowedAutorotateToPortrait");
    transfer.Transfer(allowedAutorotateToPortraitUpsideDown, "allowedAutorotateToPortraitUpsideDown");
    transfer.Transfer(allowedAutorotateToLandscapeRight, "allowedAutorotateToLandscapeRight");
    transfer.Transfer(allowedAutorotateToLandscapeLeft, "allowedAutorotateToLandscapeLeft");
    transfer.Transfer(useOSAutorotation, "useOSAutorotation");
    transfer.Transfer(use32BitDisplayBuffer, "use32BitDisplayBuffer");
    transfer.Transfer(use24BitDepthBuffer, "use24BitDepthBuffer");
    transfer.Align();
    transfer.Transfer(defaultIsFullScreen, "defaultIsFullScreen");
    transfer.Transfer(runInBackground, "runInBackground");
    transfer.Transfer(captureSingleScreen, "captureSingleScreen");
    // The serialized name contains spaces and must stay exactly like this to match the data.
    transfer.Transfer(overrideIPodMusic, "Override IPod Music");
    transfer.Transfer(enableHWStatistics, "enableHWStatistics");
    transfer.Transfer(usePlayerLog, "usePlayerLog");
    transfer.Transfer(stripPhysics, "stripPhysics");
    transfer.Transfer(resizableWindow, "resizableWindow");
    transfer.Transfer(useMacAppStoreValidation, "useMacAppStoreValidation");
    transfer.Transfer(xboxSkinOnGPU, "xboxSkinOnGPU");
    transfer.Transfer(xboxEnableAvatar, "xboxEnableAvatar");
    transfer.Transfer(xboxEnableKinect, "xboxEnableKinect");
    transfer.Transfer(xboxEnableKinectAutoTracking, "xboxEnableKinectAutoTracking");
    transfer.Transfer(xboxEnableFitness, "xboxEnableFitness");
    transfer.Align();
    transfer.Transfer(macFullscreenMode, "macFullscreenMode");
    // The type name is passed explicitly, so the field is described as UInt32 whatever name the
    // C++ type would give.
    transfer.TransferWithTypeString(xboxSpeechDB, "xboxSpeechDB", "UInt32");
    transfer.Transfer(xboxEnableHeadOrientation, "xboxEnableHeadOrientation");
    transfer.Align();
    transfer.Transfer(wiiHio2Usage, "wiiHio2Usage");
    transfer.Transfer(wiiLoadingScreenRectPlacement, "wiiLoadingScreenRectPlacement");
    transfer.Transfer(wiiLoadingScreenBackground, "wiiLoadingScreenBackground");
    transfer.Transfer(wiiLoadingScreenPeriod, "wiiLoadingScreenPeriod");
    transfer.Transfer(wiiLoadingScreenFileName, "wiiLoadingScreenFileName");
    transfer.Align();
    transfer.Transfer(wiiLoadingScreenRect, "wiiLoadingScreenRect");
    transfer.Transfer(m_SupportedAspectRatios, "m_SupportedAspectRatios");
    transfer.Transfer(iPhoneBundleIdentifier, "iPhoneBundleIdentifier");
    transfer.Align();
}

// Sets the active colour space only while none is chosen, so loading settings does not override an
// earlier decision.
void PlayerSettings::CompleteLoad(int mode)
{
    Super::CompleteLoad(mode);
    if (GetActiveColorSpace() == kUninitializedColorSpace)
        SetActiveColorSpace(GetDesiredColorSpace());
}

void PlayerSettings::CheckConsistency()
{
    Super::CheckConsistency();
    // Loaded data may hold any integer. A 5 becomes 2 and a -1 becomes 0, so later code can rely
    // on the range.
    m_RenderingPath = std::clamp(m_RenderingPath, 0, 2);
    // Same treatment with a smaller range: a 3 becomes 1, and negative values become 0.
    m_ActiveColorSpace = std::clamp(m_ActiveColorSpace, 0, 1);
}

bool PlayerSettings::GetAutorotationAllowed(int orientation) const
{
    switch (orientation)
    {
        case 0: return allowedAutorotateToPortrait;
        case 1: return allowedAutorotateToPortraitUpsideDown;
        case 2: return allowedAutorotateToLandscapeRight;
        case 3: return allowedAutorotateToLandscapeLeft;
        default:
            // Values outside 0 to 3 are a caller's mistake; they are logged and treated as not
            // allowed.
            ErrorString("orientation out of range");
            return false;
    }
}

int PlayerSettings::GetDesiredColorSpace() const
{
    // Without sRGB support a linear setting still answers gamma. The answer follows gGraphicsCaps
    // at the time of the call, so it can change once the capabilities are filled in.
    return gGraphicsCaps.hasSRGB ? m_ActiveColorSpace : kGammaColorSpace;
}

namespace
{
// A plain function that can be installed as a callback. It looks the settings up on each call and
// answers the uninitialized value while they are not loaded.
int QueryDesiredColorSpace()
{
    const PlayerSettings* settings = GetPlayerSettingsIfLoaded();
    return settings != nullptr ? settings->GetDesiredColorSpace() : kUninitializedColorSpace;
}
} // namespace

void PlayerSettings::InitializeClass()
{
    // Data that still uses the older name is read into the current field.
    RegisterFieldRename("PlayerSettings", "defaultWebScreenWidth", "defaultScreenWidthWeb");
    RegisterFieldRename("PlayerSettings", "defaultWebScreenHeight", "defaultScreenHeightWeb");
    // Installs the function, not a value, so the colour space is worked out when it is asked for
    // and the settings need not exist yet.
    SetDesiredColorSpaceQuery(&QueryDesiredColorSpace);
}

void PlayerSettings::PostInitializeClass()
{
    const PlayerSettings* settings = GetPlayerSettingsIfLoaded();
    // Needs both the loaded settings and an installed handler; if either is missing, nothing is
    // sent and nothing here tries again.
    if (settings != nullptr && gSetDefaultCursor != nullptr)
        gSetDefaultCursor(settings->defaultCursor, settings->cursorHotspot);
}

// Hands the two static callbacks to the class registration; without them the renames, the
// colour-space query and the default cursor would not be set up.
IMPLEMENT_CLASS_WITH_INIT(PlayerSettings, &PlayerSettings::InitializeClass, &PlayerSettings::PostInitializeClass, nullptr)
IMPLEMENT_OBJECT_SERIALIZE(PlayerSettings)

PlayerSettings* GetPlayerSettingsIfLoaded()
{
    // The checked cast gives null both for an empty slot and for an object of another class.
    return dynamic_cast<PlayerSettings*>(GetManagerSlot(ManagerContext::kPlayerSettings));
}

PlayerSettings& GetPlayerSettings()
{
    // Dereferences without a test, so call this only when the settings are known to be loaded;
    // otherwise use GetPlayerSettingsIfLoaded and check for null.
    return *GetPlayerSettingsIfLoaded();
}
