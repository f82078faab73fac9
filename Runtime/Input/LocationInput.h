#pragma once
// The location and heading state the input scripting API reads, over the local location service
// (Platform/Services/LocalLocation.h): the two statuses (stopped, initializing, running, failed),
// the last location and heading, and heading readings turned by the shell's orientation when
// sensor compensation is on. PumpLocationUpdates, run by the shell once per turn of its loop,
// hands the service's readings to the delegate functions below. Main thread only.

#include <cstdint>

// Seconds since 1970, degrees and metres. The scripts' LocationInfo has this layout.
struct LocationInfo
{
    double timestamp = 0.0;
    float latitude = 0.0f;
    float longitude = 0.0f;
    float altitude = 0.0f;
    float horizontalAccuracy = 0.0f;
    float verticalAccuracy = 0.0f;
};
static_assert(sizeof(LocationInfo) == 32, "a double and five floats, padded to the double");

enum LocationServiceStatus
{
    kLocationServiceStopped = 0,
    kLocationServiceInitializing = 1,
    kLocationServiceRunning = 2,
    kLocationServiceFailed = 3,
};

bool IsLocationServiceEnabledByUser();
int GetLocationServiceStatus();
const LocationInfo& GetLastLocation();
// What the location updates write.
void SetLastLocation(const LocationInfo& location);
// Metres; every start sets both.
void SetDesiredLocationAccuracy(float desiredAccuracy, float updateDistance);
float GetDesiredLocationAccuracy();
float GetLocationUpdateDistance();
// Running (2): nothing changes; else the service starts and the status becomes 1. Answers the status.
int StartLocationService();
// Only a running service (2) stops; answers the status.
int StopLocationService();

// The last heading update: degrees, the raw geomagnetic vector, seconds since 1970.
struct HeadingInfo
{
    float magneticHeading = 0.0f;
    float trueHeading = 0.0f;
    float raw[3] = {0.0f, 0.0f, 0.0f};
    double timestamp = 0.0;
};
const HeadingInfo& GetLastHeading();
// The status values above.
int GetHeadingStatus();
void SetHeadingUpdatesEnabled(bool enabled);
// The heading status is 2.
bool IsCompassEnabled();

// The service's delegate: a fix (status 2), a heading (heading status 2, turned when compensation
// is on), a failure (both statuses 3; the records stay).
void OnLocationUpdate(const LocationInfo& location);
void OnHeadingUpdate(float magneticHeading, float trueHeading, float x, float y, float z, double timestamp);
void OnLocationFailure();
void PumpLocationUpdates();
// Stopped, no readings, the first start's defaults (tests).
void ResetLocationInput();
