#pragma once
// The banner and interstitial ads of scripts (ADBannerView, ADInterstitialAd) over the local ad
// service (Platform/Services/LocalAds.h): a banner joins the main GL view once its first ad has
// loaded, is laid out again on every rotation (size by orientation, bottom or top placement), and
// an ad that takes over the screen pauses the player. Main thread, but for the finalizers'
// Destroy, whose teardown goes to the main thread.

#include "Runtime/ExportGenerated/InternalCall.h"

#include <string>

class ShellView;
struct IlvarRenderingSurface;

InternalCallTable GetAdBindings();

// Answers the ad loads asked for since the last pump (the shell's loop runs it).
void PumpAds();
// Closes a presented interstitial (a touch on it): it unloads and the player resumes. False
// when none is presented.
bool CloseInterstitialAd();
// Draws the loaded, shown banners in the view tree over the frame at their frames (no clear, no
// present); false when none was drawn.
bool DrawAdBanners(IlvarRenderingSurface* surface);

// The view loaded banners join instead of the main GL view (null: the main GL view). Tests.
void SetAdHostViewForTests(ShellView* view);
// The banner view of a managed banner, its image and its frame origin; null when none. Tests.
ShellView* GetBannerViewForTests(void* managedBanner);
std::string GetBannerImageForTests(void* managedBanner);
struct Vector2f;
Vector2f GetBannerOriginForTests(void* managedBanner);
// Teardowns run since start-up, on the main thread and on others.
void GetAdTeardownCounts(int& mainThread, int& otherThreads);
