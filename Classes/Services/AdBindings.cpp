/*
 * Gives the scripts' ADBannerView and ADInterstitialAd classes their native side, with ads taken
 * from the local ad source. InitWrapper makes a record, stores its pointer in the managed object
 * and queues it; PumpAds later loads the ad and fills in either the picture or the error that the
 * property getters report. Banners are views laid out again on rotation and painted by
 * DrawAdBanners, while an interstitial is a modal screen that pauses the player until
 * CloseInterstitialAd. The global sets tell which records are alive. Destroy only detaches the
 * record and queues its teardown for the main thread, where the sets are changed.
 */
#include "Classes/Services/AdBindings.h"

#include "Classes/Ilvar/DisplayManager.h"
#include "Classes/ShellGlue.h"
#include "Classes/UI/ModalScreens.h"
#include "Classes/UI/Views.h"
#include "Platform/Shell/ShellImage.h"
#include "Platform/Services/LocalAds.h"
#include "Platform/Shell/ShellNotifications.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Mono/MainThreadReleases.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/ScriptingObjectLink.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <memory>
#include <set>

namespace
{
// Holds a failed load's details natively until a script asks for them; ErrorObject turns them into
// a managed ADError.
struct AdErrorRecord
{
    int code = 0;
    std::string description;
    std::string reason;
};

// Banner sizes in points per size identifier (1 portrait, 2 landscape).
Vector2f BannerSize(int identifier)
{
    if (identifier == 1)
        return Vector2f(320.0f, 50.0f);
    if (identifier == 2)
        return Vector2f(480.0f, 32.0f);
    // Any other identifier gives an empty size, which scripts can see through
    // GetSizeFromSizeIdentifier.
    return Vector2f(0.0f, 0.0f);
}

// The banner's view: its frame origin in the main view's points, its size by the current identifier.
class BannerShellView : public ShellView
{
public:
    BannerShellView() : ShellView(ShellRect()) {}
    Vector2f origin;
    std::string imagePath;
    // The ad's picture, shown stretched over the banner's frame; empty when it could not be read.
    ShellImage image;
};

// Owned by no smart pointer: the managed object's field points at it, gBanners lists it, and
// TearDownBanner deletes it.
struct NativeBanner
{
    std::unique_ptr<BannerShellView> bannerView;
    bool autoSize = false;
    // 0 leaves the origin to the scripts, 2 puts the banner at the bottom, and any other value
    // puts it at the top left.
    int autoPosition = 0;
    bool loaded = false;
    // Kept for the scripts to read back; the layout follows currentSize alone.
    int requiredSizes = 1;
    // Stays 1 or 2: the setter ignores other values and the automatic layout picks one of these,
    // so the banner's frame is never empty.
    int currentSize = 1;
    // The observer's memory of whether the view showed before a rotation.
    bool visibleBeforeRotation = false;
    // Null until a load fails, and null again once one succeeds.
    std::unique_ptr<AdErrorRecord> error;
};

struct NativeInterstitial
{
    bool loaded = false;
    // Not cleared when the ad closes; closing clears loaded instead, and get_visible requires
    // both.
    bool presented = false;
    std::string imagePath;
    // The screen showing the presented ad; 0 when none.
    int screen = 0;
    std::unique_ptr<AdErrorRecord> error;
};

// Membership is the test for a live record. Callbacks and the load queue hold bare pointers, which
// are looked up here, by address alone, before they are dereferenced.
std::set<NativeBanner*> gBanners;
std::set<NativeInterstitial*> gInterstitials;
// Holds banners and interstitials mixed, in creation order, without their type; PumpAds finds the
// type by looking each pointer up in the two sets.
std::vector<void*> gWaitingLoads;
// Set while an interstitial is up and the player is paused for it. Code that closes the ad clears
// this first, then resumes the player.
NativeInterstitial* gPresented = nullptr;
ShellView* gHostViewForTests = nullptr;
// Teardowns counted by the thread they ran on, so that tests can check that releases reach the
// main thread.
int gMainTeardowns = 0;
int gOtherTeardowns = 0;

// The native pointer sits in the managed object directly behind its header, so it must be the
// first field of the script class. The caller names the record type; nothing here checks it.
template <typename Record>
Record** Field(ScriptingObjectPtr self)
{
    return reinterpret_cast<Record**>(reinterpret_cast<char*>(self) + kManagedObjectHeaderSize);
}

// Gives null for a null object and also for one whose record was detached by Destroy, so each
// caller has to handle null.
template <typename Record>
Record* Native(ScriptingObjectPtr self)
{
    return self != nullptr ? *Field<Record>(self) : nullptr;
}

// Sets only the size; the position is kept apart in the view's origin, so a new size does not move
// the banner's top left corner.
void ApplyBannerFrame(NativeBanner& banner)
{
    const Vector2f size = BannerSize(banner.currentSize);
    banner.bannerView->SetBounds(ShellRect{0.0f, 0.0f, size.x, size.y});
}

// Lays the banner out for the screen's orientation now.
void OrientationDidChange(NativeBanner& banner)
{
    BannerShellView& view = *banner.bannerView;
    ScreenManagerIPhone* screen = GetScreenManagerPtr();
    // The size is settled before the position, because the bottom position below subtracts the
    // height of the size just chosen.
    if (banner.autoSize && screen != nullptr)
    {
        const int orientation = screen->GetScreenOrientation();
        banner.currentSize = orientation == 3 || orientation == 4 ? 2 : 1;
        ApplyBannerFrame(banner);
    }
    if (banner.autoPosition == 2 && screen != nullptr)
    {
        const float scale = GetShellState().mainScreenScale > 0.0f ? GetShellState().mainScreenScale : 1.0f;
        // The screen's height is in pixels and the origin in points. With a height of 1136, a
        // scale of 2 and size 1, the origin becomes 1136 / 2 - 50 = 518; in size 2 with a height
        // of 640 it is 320 - 32 = 288.
        view.origin = Vector2f(0.0f, float(int(float(screen->GetHeight()) / scale)) - BannerSize(banner.currentSize).y);
    }
    else if (banner.autoPosition != 0)
        view.origin = Vector2f(0.0f, 0.0f); // the shell shows no status bar
}

// Called for both halves of a rotation. The first notification remembers whether the banner showed
// and hides it, so it is not drawn with the old layout meanwhile; the second lays it out anew and
// shows it only if it showed before.
void RotationObserver(void* observer, const char* name, void*, const void*)
{
    NativeBanner* banner = static_cast<NativeBanner*>(observer);
    if (gBanners.count(banner) == 0)
        return;
    if (std::string(name) == "kIlvarViewWillRotate")
    {
        banner->visibleBeforeRotation = !banner->bannerView->hidden;
        banner->bannerView->hidden = true;
        return;
    }
    OrientationDidChange(*banner);
    if (banner->visibleBeforeRotation)
        banner->bannerView->hidden = false;
}

// Applies a changed automatic setting at once by playing the second half of a rotation for every
// live banner, not just the changed one. A banner with both settings off keeps its size and
// origin.
void PostDidRotate()
{
    for (NativeBanner* banner : std::vector<NativeBanner*>(gBanners.begin(), gBanners.end()))
    {
        // No first half ran here, so the current visibility is stored in its place; otherwise a
        // stale value could bring back a banner that the scripts have hidden.
        banner->visibleBeforeRotation = !banner->bannerView->hidden;
        RotationObserver(banner, "kIlvarViewDidRotate", nullptr, nullptr);
    }
}

std::unique_ptr<AdErrorRecord> ErrorFrom(const LocalAdResult& result)
{
    auto error = std::make_unique<AdErrorRecord>();
    error->code = result.errorCode;
    error->description = result.errorDescription;
    error->reason = result.errorReason;
    return error;
}

// Builds a new managed object from the record on each call; null tells the scripts that there is
// no error.
ScriptingObjectPtr ErrorObject(const AdErrorRecord* error)
{
    if (error == nullptr)
        return nullptr;
    // Made by class name, its fields set by name, as the ad service reports errors.
    ScriptingObjectPtr object = CreateManagedObject(GetMonoManager().GetEngineClass("ADError"));
    SetManagedInt32FieldByName(object, "m_Code", error->code);
    SetManagedStringFieldByName(object, "m_Description", error->description);
    SetManagedStringFieldByName(object, "m_Reason", error->reason);
    return object;
}

// ---- Teardown (main thread) ----

void CountTeardown()
{
    (Thread::CurrentThreadIsMainThread() ? gMainTeardowns : gOtherTeardowns) += 1;
}

// The record leaves the set and the observer list, and its view leaves the host, before the delete
// frees the view along with the record. In another order the host or a notification could still
// reach freed memory.
void TearDownBanner(void* record)
{
    NativeBanner* banner = static_cast<NativeBanner*>(record);
    CountTeardown();
    gBanners.erase(banner);
    RemoveShellObserver(banner);
    banner->bannerView->RemoveFromSuperview();
    delete banner;
}

void TearDownInterstitial(void* record)
{
    NativeInterstitial* interstitial = static_cast<NativeInterstitial*>(record);
    CountTeardown();
    gInterstitials.erase(interstitial);
    // Destroying an ad that is still on screen must also close its screen and resume the player,
    // or the game would stay paused with no ad left to close. With gPresented cleared first, the
    // screen's onClose does nothing if the dismissal runs it.
    if (gPresented == interstitial)
    {
        gPresented = nullptr;
        DismissModalScreen(interstitial->screen);
        SetApplicationPaused(false);
    }
    delete interstitial;
}

// May run on any thread, so it touches only the object's own field and leaves the sets, views and
// screens to the queued Release. The field is cleared before queueing: a second Destroy finds null
// and queues nothing, and later property calls act as on an object without a record.
template <typename Record, MainThreadReleaseFunction* Release>
void DestroyRecord(ScriptingObjectPtr self)
{
    if (self == nullptr)
        return;
    Record* record = *Field<Record>(self);
    *Field<Record>(self) = nullptr;
    if (record != nullptr)
        QueueMainThreadRelease(Release, record);
}

// ---- ADBannerView ----

void ADBannerView_CUSTOM_InitWrapper(ScriptingObjectPtr self)
{
    if (self == nullptr)
        ThrowNullReferenceForMissingObject();
    NativeBanner* banner = new NativeBanner();
    banner->bannerView = std::make_unique<BannerShellView>();
    // Starts hidden; scripts have to call Show, whether before or after the ad has loaded.
    banner->bannerView->hidden = true;
    ApplyBannerFrame(*banner);
    gBanners.insert(banner);
    AddShellObserver(banner, "kIlvarViewWillRotate", &RotationObserver);
    AddShellObserver(banner, "kIlvarViewDidRotate", &RotationObserver);
    // The ad is loaded by a later PumpAds, so loaded is false and the error null when the
    // constructor returns.
    gWaitingLoads.push_back(banner);
    *Field<NativeBanner>(self) = banner;
}

// Changes only the flag. DrawAdBanners also wants a loaded picture and a host view, so a banner
// shown early appears once its ad arrives.
void ADBannerView_CUSTOM_Show(ScriptingObjectPtr self)
{
    if (NativeBanner* banner = Native<NativeBanner>(self))
        banner->bannerView->hidden = false;
}

void ADBannerView_CUSTOM_Hide(ScriptingObjectPtr self)
{
    if (NativeBanner* banner = Native<NativeBanner>(self))
        banner->bannerView->hidden = true;
}

ManagedBoolResult ADBannerView_Get_Custom_PropVisible(ScriptingObjectPtr self)
{
    NativeBanner* banner = Native<NativeBanner>(self);
    return ToManagedBool(banner != nullptr && !banner->bannerView->hidden);
}

ManagedBoolResult ADBannerView_Get_Custom_PropLoaded(ScriptingObjectPtr self)
{
    NativeBanner* banner = Native<NativeBanner>(self);
    return ToManagedBool(banner != nullptr && banner->loaded);
}

// The local banners have no actions: nothing is ever in progress.
ManagedBoolResult AdNoAction(ScriptingObjectPtr)
{
    return ToManagedBool(false);
}

void AdCancelAction(ScriptingObjectPtr) {}

int ADBannerView_Get_Custom_PropRequiredSizeIdentifiers(ScriptingObjectPtr self)
{
    NativeBanner* banner = Native<NativeBanner>(self);
    return banner != nullptr ? banner->requiredSizes : 0;
}

void ADBannerView_Set_Custom_PropRequiredSizeIdentifiers(ScriptingObjectPtr self, int sizes)
{
    // Keeps the bits of the two known sizes: 3 asks for both, 7 is cut to 3, and 4 becomes 0.
    if (NativeBanner* banner = Native<NativeBanner>(self))
        banner->requiredSizes = sizes & 3;
}

int ADBannerView_Get_Custom_PropCurrentSizeIdentifier(ScriptingObjectPtr self)
{
    NativeBanner* banner = Native<NativeBanner>(self);
    return banner != nullptr ? banner->currentSize : 0;
}

void ADBannerView_Set_Custom_PropCurrentSizeIdentifier(ScriptingObjectPtr self, int size)
{
    NativeBanner* banner = Native<NativeBanner>(self);
    // Other values are ignored without an error. With autoSize on, the chosen size lasts only
    // until the next layout.
    if (banner != nullptr && (size == 1 || size == 2))
    {
        banner->currentSize = size;
        ApplyBannerFrame(*banner);
    }
}

ManagedBoolResult ADBannerView_Get_Custom_PropAutoSize(ScriptingObjectPtr self)
{
    NativeBanner* banner = Native<NativeBanner>(self);
    return ToManagedBool(banner != nullptr && banner->autoSize);
}

// Switching it on fits the size to the orientation right away; switching it off keeps the size the
// banner has.
void ADBannerView_Set_Custom_PropAutoSize(ScriptingObjectPtr self, ManagedBoolArgument value)
{
    if (NativeBanner* banner = Native<NativeBanner>(self))
    {
        banner->autoSize = IsManagedTrue(value);
        PostDidRotate();
    }
}

int ADBannerView_Get_Custom_PropAutoPosition(ScriptingObjectPtr self)
{
    NativeBanner* banner = Native<NativeBanner>(self);
    return banner != nullptr ? banner->autoPosition : 0;
}

void ADBannerView_Set_Custom_PropAutoPosition(ScriptingObjectPtr self, int position)
{
    if (NativeBanner* banner = Native<NativeBanner>(self))
    {
        banner->autoPosition = position;
        PostDidRotate();
    }
}

void ADBannerView_CUSTOM_INTERNAL_get_position(ScriptingObjectPtr self, Vector2f* value)
{
    NativeBanner* banner = Native<NativeBanner>(self);
    *value = banner != nullptr ? banner->bannerView->origin : Vector2f(0.0f, 0.0f);
}

// Moves the banner directly. While autoPosition is not 0, the next layout replaces this origin.
void ADBannerView_CUSTOM_INTERNAL_set_position(ScriptingObjectPtr self, const Vector2f* value)
{
    if (NativeBanner* banner = Native<NativeBanner>(self))
        banner->bannerView->origin = *value;
}

void ADBannerView_CUSTOM_INTERNAL_CALL_GetSizeFromSizeIdentifier(int identifier, Vector2f* value)
{
    *value = BannerSize(identifier);
}

ScriptingObjectPtr ADBannerView_Get_Custom_PropError(ScriptingObjectPtr self)
{
    NativeBanner* banner = Native<NativeBanner>(self);
    return banner != nullptr ? ErrorObject(banner->error.get()) : nullptr;
}

// ---- ADInterstitialAd ----

void ADInterstitialAd_CUSTOM_InitWrapper(ScriptingObjectPtr self)
{
    if (self == nullptr)
        ThrowNullReferenceForMissingObject();
    NativeInterstitial* interstitial = new NativeInterstitial();
    gInterstitials.insert(interstitial);
    gWaitingLoads.push_back(interstitial);
    *Field<NativeInterstitial>(self) = interstitial;
}

ManagedBoolResult ADInterstitialAd_Get_Custom_PropLoaded(ScriptingObjectPtr self)
{
    NativeInterstitial* interstitial = Native<NativeInterstitial>(self);
    return ToManagedBool(interstitial != nullptr && interstitial->loaded);
}

// Answers whether the ad is up. An ad that has not loaded, or was closed and so unloaded, gives
// false; one already showing gives true without a second screen or a second pause.
ManagedBoolResult ADInterstitialAd_CUSTOM_Present(ScriptingObjectPtr self)
{
    NativeInterstitial* interstitial = Native<NativeInterstitial>(self);
    if (interstitial == nullptr || !interstitial->loaded)
        return ToManagedBool(false);
    if (interstitial->presented)
        return ToManagedBool(true);
    SetApplicationPaused(true);
    interstitial->presented = true;
    gPresented = interstitial;
    // Shown over the paused player until a touch (or an answer) closes it.
    ModalScreen screen;
    screen.kind = "interstitial";
    screen.title = "Advertisement";
    screen.buttons = {"Done"};
    screen.overPausedPlayer = true;
    // PumpAds kept only the path, so the picture is read again here. If that fails now, the screen
    // still opens without it, and its button can still resume the player.
    if (!LoadShellImagePNG(interstitial->imagePath, screen.picture))
        WarningString("The interstitial ad's picture cannot be read: " + interstitial->imagePath);
    // The lambda holds a bare pointer that may outlive the record, so it compares addresses before
    // it touches anything.
    screen.onClose = [interstitial](int, const std::string&) {
        if (gPresented != interstitial || gInterstitials.count(interstitial) == 0)
            return;
        // This screen is already closing; a zero keeps CloseInterstitialAd from dismissing it
        // again.
        interstitial->screen = 0;
        CloseInterstitialAd();
    };
    interstitial->screen = PresentModalScreen(std::move(screen));
    return ToManagedBool(true);
}

ManagedBoolResult ADInterstitialAd_Get_Custom_PropVisible(ScriptingObjectPtr self)
{
    NativeInterstitial* interstitial = Native<NativeInterstitial>(self);
    return ToManagedBool(interstitial != nullptr && interstitial->loaded && interstitial->presented);
}

ScriptingObjectPtr ADInterstitialAd_Get_Custom_PropError(ScriptingObjectPtr self)
{
    NativeInterstitial* interstitial = Native<NativeInterstitial>(self);
    return interstitial != nullptr ? ErrorObject(interstitial->error.get()) : nullptr;
}

// Joins the literals into the full method name, so "ADBannerView" and "Show" give
// "IlvarEngine.ADBannerView::Show". The Destroy rows are written out because they need the entry
// that allows any thread.
#define ENTRY(cls, name, function) {"IlvarEngine." cls "::" name, InternalCallEntry<&function>()}
const InternalCall kAdBindings[] = {
    ENTRY("ADBannerView", "InitWrapper", ADBannerView_CUSTOM_InitWrapper),
    ENTRY("ADBannerView", "Show", ADBannerView_CUSTOM_Show),
    ENTRY("ADBannerView", "Hide", ADBannerView_CUSTOM_Hide),
    ENTRY("ADBannerView", "get_requiredSizeIdentifiers", ADBannerView_Get_Custom_PropRequiredSizeIdentifiers),
    ENTRY("ADBannerView", "set_requiredSizeIdentifiers", ADBannerView_Set_Custom_PropRequiredSizeIdentifiers),
    ENTRY("ADBannerView", "get_currentSizeIdentifier", ADBannerView_Get_Custom_PropCurrentSizeIdentifier),
    ENTRY("ADBannerView", "set_currentSizeIdentifier", ADBannerView_Set_Custom_PropCurrentSizeIdentifier),
    ENTRY("ADBannerView", "get_autoSize", ADBannerView_Get_Custom_PropAutoSize),
    ENTRY("ADBannerView", "set_autoSize", ADBannerView_Set_Custom_PropAutoSize),
    ENTRY("ADBannerView", "INTERNAL_get_position", ADBannerView_CUSTOM_INTERNAL_get_position),
    ENTRY("ADBannerView", "INTERNAL_set_position", ADBannerView_CUSTOM_INTERNAL_set_position),
    ENTRY("ADBannerView", "get_autoPosition", ADBannerView_Get_Custom_PropAutoPosition),
    ENTRY("ADBannerView", "set_autoPosition", ADBannerView_Set_Custom_PropAutoPosition),
    ENTRY("ADBannerView", "INTERNAL_CALL_GetSizeFromSizeIdentifier", ADBannerView_CUSTOM_INTERNAL_CALL_GetSizeFromSizeIdentifier),
    ENTRY("ADBannerView", "get_visible", ADBannerView_Get_Custom_PropVisible),
    ENTRY("ADBannerView", "get_loaded", ADBannerView_Get_Custom_PropLoaded),
    ENTRY("ADBannerView", "get_actionInProgress", AdNoAction),
    ENTRY("ADBannerView", "CancelAction", AdCancelAction),
    ENTRY("ADBannerView", "get_error", ADBannerView_Get_Custom_PropError),
    {"IlvarEngine.ADBannerView::Destroy", AnyThreadInternalCallEntry<&DestroyRecord<NativeBanner, &TearDownBanner>>()},

    ENTRY("ADInterstitialAd", "InitWrapper", ADInterstitialAd_CUSTOM_InitWrapper),
    ENTRY("ADInterstitialAd", "get_loaded", ADInterstitialAd_Get_Custom_PropLoaded),
    ENTRY("ADInterstitialAd", "get_actionInProgress", AdNoAction),
    ENTRY("ADInterstitialAd", "CancelAction", AdCancelAction),
    ENTRY("ADInterstitialAd", "Present", ADInterstitialAd_CUSTOM_Present),
    ENTRY("ADInterstitialAd", "get_visible", ADInterstitialAd_Get_Custom_PropVisible),
    ENTRY("ADInterstitialAd", "get_error", ADInterstitialAd_Get_Custom_PropError),
    {"IlvarEngine.ADInterstitialAd::Destroy", AnyThreadInternalCallEntry<&DestroyRecord<NativeInterstitial, &TearDownInterstitial>>()},
};
#undef ENTRY
} // namespace

namespace
{
// An ad whose picture cannot be read is no ad: the load fails (and says why, once in the log).
LocalAdResult UnreadablePicture(const std::string& path, const char* kind)
{
    ErrorString(std::string("The ") + kind + " ad's picture cannot be read: " + path);
    LocalAdResult failed;
    failed.errorCode = 3;
    failed.errorDescription = "Ad inventory unavailable";
    failed.errorReason = "The ad's picture " + path + " cannot be read.";
    return failed;
}
} // namespace

InternalCallTable GetAdBindings()
{
    return InternalCallTable(kAdBindings);
}

// Gives each queued record one load attempt. A failure leaves its error for the scripts and does
// not queue the record again; a record torn down while it waited is in neither set and is skipped.
void PumpAds()
{
    std::vector<void*> waiting;
    // Taking the whole list first leaves the global one empty, so a record queued during the loop
    // waits for the next call instead of changing the vector being walked.
    waiting.swap(gWaitingLoads);
    for (void* record : waiting)
    {
        if (gBanners.count(static_cast<NativeBanner*>(record)) != 0)
        {
            NativeBanner& banner = *static_cast<NativeBanner*>(record);
            LocalAdResult result = LoadLocalAd();
            ShellImage picture;
            // The picture is read before the banner changes, and only when its path differs from
            // the one already held.
            if (result.loaded && banner.bannerView->imagePath != result.imagePath && !LoadShellImagePNG(result.imagePath, picture))
                result = UnreadablePicture(result.imagePath, "banner");
            if (!result.loaded)
            {
                banner.error = ErrorFrom(result);
                continue;
            }
            // Loaded: the error clears, and the banner joins the view tree with its first ad.
            banner.error.reset();
            banner.loaded = true;
            // For an unchanged path the local picture was never filled, and moving it over would
            // wipe the one on show.
            if (banner.bannerView->imagePath != result.imagePath)
            {
                banner.bannerView->imagePath = result.imagePath;
                banner.bannerView->image = std::move(picture);
            }
            // Attached once. Without a main view the banner counts as loaded but has no host, so
            // DrawAdBanners passes over it.
            if (banner.bannerView->GetSuperview() == nullptr)
            {
                if (ShellView* main = gHostViewForTests != nullptr ? gHostViewForTests : GetMainGLView())
                    main->AddSubview(banner.bannerView.get());
            }
        }
        else if (gInterstitials.count(static_cast<NativeInterstitial*>(record)) != 0)
        {
            NativeInterstitial& interstitial = *static_cast<NativeInterstitial*>(record);
            LocalAdResult result = LoadLocalAd();
            ShellImage picture;
            // Decoded only to prove that it can be read, then dropped; the path is what Present
            // uses.
            if (result.loaded && !LoadShellImagePNG(result.imagePath, picture))
                result = UnreadablePicture(result.imagePath, "interstitial");
            if (!result.loaded)
            {
                interstitial.error = ErrorFrom(result);
                continue;
            }
            interstitial.error.reset();
            interstitial.loaded = true;
            interstitial.imagePath = result.imagePath;
        }
    }
}

// Returns false and leaves the pause state alone when no interstitial is up.
bool CloseInterstitialAd()
{
    if (gPresented == nullptr)
        return false;
    // The ad unloads when it closes; the player resumes.
    NativeInterstitial* closing = gPresented;
    // Cleared before the dismissal, so an onClose run from it returns at its first check instead
    // of closing and resuming twice.
    gPresented = nullptr;
    closing->loaded = false;
    if (closing->screen != 0)
    {
        DismissModalScreen(closing->screen);
        closing->screen = 0;
    }
    SetApplicationPaused(false);
    return true;
}

// Returns true when at least one banner was drawn, and so false when all of them are hidden,
// unloaded or without a host.
bool DrawAdBanners(IlvarRenderingSurface* surface)
{
    bool drew = false;
    for (NativeBanner* banner : gBanners)
    {
        BannerShellView& view = *banner->bannerView;
        ShellView* host = view.GetSuperview();
        if (!banner->loaded || view.hidden || host == nullptr || view.image.pixels.empty())
            continue;
        // The frame in the host view's points; the host fills the screen.
        ShellImagePlacement placement;
        placement.screenWidth = host->GetBounds().width;
        placement.screenHeight = host->GetBounds().height;
        placement.width = view.GetBounds().width;
        placement.height = view.GetBounds().height;
        // Placement counts from the screen's centre to the banner's centre. On a 320 by 568 host,
        // a 320 by 50 banner at (0, 518) gets x = 0 + 160 - 160 = 0 and y = 518 + 25 - 284 = 259.
        placement.centerX = view.origin.x + placement.width * 0.5f - placement.screenWidth * 0.5f;
        placement.centerY = view.origin.y + placement.height * 0.5f - placement.screenHeight * 0.5f;
        // The draw call stands on the left of the || so that it runs for every banner; the other
        // way round, the first success would skip the rest.
        drew = DrawShellImage(surface, view.image, placement) || drew;
    }
    return drew;
}

void SetAdHostViewForTests(ShellView* view)
{
    gHostViewForTests = view;
}

// Gives null once the managed banner was destroyed, even if its teardown is still queued. The
// record keeps ownership of the view.
ShellView* GetBannerViewForTests(void* managedBanner)
{
    NativeBanner* banner = Native<NativeBanner>(static_cast<ScriptingObjectPtr>(managedBanner));
    return banner != nullptr ? banner->bannerView.get() : nullptr;
}

std::string GetBannerImageForTests(void* managedBanner)
{
    NativeBanner* banner = Native<NativeBanner>(static_cast<ScriptingObjectPtr>(managedBanner));
    return banner != nullptr ? banner->bannerView->imagePath : std::string();
}

Vector2f GetBannerOriginForTests(void* managedBanner)
{
    NativeBanner* banner = Native<NativeBanner>(static_cast<ScriptingObjectPtr>(managedBanner));
    return banner != nullptr ? banner->bannerView->origin : Vector2f(0.0f, 0.0f);
}

void GetAdTeardownCounts(int& mainThread, int& otherThreads)
{
    mainThread = gMainTeardowns;
    otherThreads = gOtherTeardowns;
}
