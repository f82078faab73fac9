#include "Runtime/Input/LocationInput.h"

namespace
{
struct LocationState
{
    LocationInfo location;
    HeadingInfo heading;
    float desiredAccuracy = 10.0f;
    float updateDistance = 10.0f;
};

LocationState gLocation;
} // namespace

bool IsLocationServiceEnabledByUser()
{
    return false;
}

int GetLocationServiceStatus()
{
    return kLocationServiceStopped;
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

void StartLocationService()
{
    // No location hardware: the service stays stopped.
}

void StopLocationService()
{
}

const HeadingInfo& GetLastHeading()
{
    return gLocation.heading;
}

int GetHeadingStatus()
{
    return kLocationServiceStopped;
}

void SetHeadingUpdatesEnabled(bool)
{
    // No compass: heading updates never run.
}
