#pragma once
// The location and heading state the input scripting API reads. Until the location service lands
// the platform has none: the status stays 0 (stopped), the user has not enabled it, and the
// readings stay as last stored (zero). Main thread only.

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
// Metres.
void SetDesiredLocationAccuracy(float desiredAccuracy, float updateDistance);
float GetDesiredLocationAccuracy();
float GetLocationUpdateDistance();
void StartLocationService();
void StopLocationService();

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
