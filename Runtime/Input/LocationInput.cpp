/*
 * Keeps the latest location and heading with a status for each, all in one shared state. Starting
 * a service only moves its status to initializing; the first reading that PumpLocationUpdates
 * takes from the platform makes it running. A failure reading marks both services failed.
 */
#include "Runtime/Input/LocationInput.h"

#include "Platform/Services/LocalLocation.h"
#include "Runtime/Input/TouchInput.h"

#include <cmath>

namespace
{
struct LocationState
{
    LocationInfo location;
    HeadingInfo heading;
    int status = kLocationServiceStopped;
    int headingStatus = kLocationServiceStopped;
    // The platform's one-kilometre accuracy and its default distance filter, until a start.
    float desiredAccuracy = 1000.0f;
    float updateDistance = 500.0f;
};

LocationState gLocation;
} // namespace

bool IsLocationServiceEnabledByUser()
{
    return IsLocalLocationEnabledByUser();
}

int GetLocationServiceStatus()
{
    return gLocation.status;
}

const LocationInfo& GetLastLocation()
{
    return gLocation.location;
}

void SetLastLocation(const LocationInfo& location)
{
    gLocation.location = location;
}

void SetDesiredLocationAccuracy(float desiredAccuracy, float updateDistance)
{
    // Only stored here: StartLocationService passes both on, so a service already running keeps
    // the values it was started with.
    gLocation.desiredAccuracy = desiredAccuracy;
    gLocation.updateDistance = updateDistance;
}

float GetDesiredLocationAccuracy()
{
    return gLocation.desiredAccuracy;
}

float GetLocationUpdateDistance()
{
    return gLocation.updateDistance;
}

int StartLocationService()
{
    // Only running returns early; a service that is initializing or failed is started again with
    // the current settings.
    if (gLocation.status == kLocationServiceRunning)
        return gLocation.status;
    StartLocalLocationUpdates(double(gLocation.desiredAccuracy), double(gLocation.updateDistance));
    gLocation.status = kLocationServiceInitializing;
    return gLocation.status;
}

int StopLocationService()
{
    // A service still waiting for its first fix is not running, so this call leaves it
    // initializing.
    if (gLocation.status != kLocationServiceRunning)
        return gLocation.status;
    StopLocalLocationUpdates();
    gLocation.status = kLocationServiceStopped;
    return gLocation.status;
}

const HeadingInfo& GetLastHeading()
{
    return gLocation.heading;
}

int GetHeadingStatus()
{
    return gLocation.headingStatus;
}

void SetHeadingUpdatesEnabled(bool enabled)
{
    if (enabled)
    {
        // Without heading hardware the status stays as it was, so a caller sees no change to
        // initializing.
        if (gLocation.headingStatus == kLocationServiceRunning || !IsLocalHeadingAvailable())
            return;
        StartLocalHeadingUpdates();
        gLocation.headingStatus = kLocationServiceInitializing;
        return;
    }
    if (gLocation.headingStatus != kLocationServiceRunning)
        return;
    StopLocalHeadingUpdates();
    gLocation.headingStatus = kLocationServiceStopped;
}

bool IsCompassEnabled()
{
    // False between enabling and the first heading reading, while the status is still
    // initializing.
    return gLocation.headingStatus == kLocationServiceRunning;
}

void OnLocationUpdate(const LocationInfo& location)
{
    gLocation.status = kLocationServiceRunning;
    gLocation.location = location;
}

void OnHeadingUpdate(float magneticHeading, float trueHeading, float x, float y, float z, double timestamp)
{
    gLocation.headingStatus = kLocationServiceRunning;
    HeadingInfo& heading = gLocation.heading;
    MotionVector raw = {x, y, z};
    if (GetCompensateSensors())
    {
        const int orientation = GetTouchInputOrientation();
        raw = CompensateVector(raw, orientation);
        // Adding 360 before the turn keeps the sum from going negative for headings from 0 up, as
        // fmod keeps the sign of its first argument. In orientation 4 a heading of 30 becomes 30 +
        // 360 - 90 = 300; in orientation 3 it becomes 120.
        const float turn = orientation == 4 ? -90.0f : orientation == 3 ? -270.0f : orientation == 2 ? -180.0f : 0.0f;
        magneticHeading = std::fmod(magneticHeading + 360.0f + turn, 360.0f);
        trueHeading = std::fmod(trueHeading + 360.0f + turn, 360.0f);
    }
    heading.magneticHeading = magneticHeading;
    heading.trueHeading = trueHeading;
    heading.raw[0] = raw.x;
    heading.raw[1] = raw.y;
    heading.raw[2] = raw.z;
    heading.timestamp = timestamp;
}

void OnLocationFailure()
{
    // One failure covers both services, even one that was stopped; the next fix or heading sets
    // only its own status back to running.
    gLocation.status = kLocationServiceFailed;
    gLocation.headingStatus = kLocationServiceFailed;
}

void PumpLocationUpdates()
{
    // Readings apply in the order delivered, so the last fix or heading of a batch is the one
    // scripts see.
    for (const LocationReading& reading : PollLocalLocation())
    {
        switch (reading.kind)
        {
        case LocationReading::kFix:
        {
            LocationInfo location;
            // The time stays a double: near 1.7 billion seconds, neighbouring floats are 128
            // seconds apart.
            location.timestamp = reading.timestamp;
            location.latitude = float(reading.latitude);
            location.longitude = float(reading.longitude);
            location.altitude = float(reading.altitude);
            location.horizontalAccuracy = float(reading.horizontalAccuracy);
            location.verticalAccuracy = float(reading.verticalAccuracy);
            OnLocationUpdate(location);
            break;
        }
        case LocationReading::kHeading:
            OnHeadingUpdate(float(reading.magneticHeading), float(reading.trueHeading), float(reading.raw[0]), float(reading.raw[1]),
                            float(reading.raw[2]), reading.timestamp);
            break;
        case LocationReading::kFailure:
            OnLocationFailure();
            break;
        }
    }
}

void ResetLocationInput()
{
    // Called directly, because StopLocationService would skip a service that is still
    // initializing.
    StopLocalLocationUpdates();
    StopLocalHeadingUpdates();
    gLocation = LocationState();
}
