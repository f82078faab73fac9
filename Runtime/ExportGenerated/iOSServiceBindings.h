#pragma once
// Internal calls of the handheld and iOS service classes: Handheld (9), iPhone (3), iPhoneSettings
// (17), iPhoneUtils (3), ADBannerView (20), ADInterstitialAd (8); the notification classes are
// NotificationBindings.h's. Device, location, vibration and backup calls reach the engine's
// services; movies, the activity indicator and ads are kept by a local stand-in that records what scripts asked for (TakeiOSServiceCalls) until the iOS service
// back ends take them. Main thread, but for the finalizers' Destroy.

#include "Runtime/ExportGenerated/InternalCall.h"

#include <string>
#include <vector>

InternalCallTable GetiOSServiceBindings();

// The calls the stand-in received since the last take, each as "Class::method(arguments)", texts
// as given, numbers in the shortest form, colours as four channels. Releases of native records
// show as "Class::Release(main)" when run on the main thread, "(other)" otherwise. Any thread.
std::vector<std::string> TakeiOSServiceCalls();

// Test control: the next ad error an ad view or interstitial reports (code, description, reason).
void SetStandInAdError(int code, const std::string& description, const std::string& reason);
