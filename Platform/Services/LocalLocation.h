#pragma once
// The local location service: position fixes and compass readings from gpsd's JSON reports (TPV
// and ATT lines) at a settings address, else a fixed position or fixes replayed from a file of
// such lines. "location" section of the services settings:
//   {"enabledByUser": false, "gpsd": "127.0.0.1:2947", "fix": {"latitude": .., "longitude": ..,
//    "altitude": .., "accuracy": ..}, "replay": "<file of TPV/ATT lines>", "heading": true}
// Location services count as enabled by the user only when "enabledByUser" is true. Nothing here
// blocks: the gpsd socket is read without waiting when the owner polls. Main thread.

#include <string>
#include <vector>

struct LocationReading
{
    enum Kind
    {
        kFix,
        kHeading,
        // The service cannot deliver (not enabled, no source, the connection failed).
        kFailure,
    };
    Kind kind = kFix;
    // Seconds since 1970.
    double timestamp = 0.0;
    double latitude = 0.0;
    double longitude = 0.0;
    double altitude = 0.0;
    double horizontalAccuracy = 0.0;
    double verticalAccuracy = 0.0;
    // Degrees; the raw geomagnetic vector.
    double magneticHeading = 0.0;
    double trueHeading = 0.0;
    double raw[3] = {0.0, 0.0, 0.0};
    std::string error;
};

// Test and host settings; each replaces what the settings file says. Reset goes back to the file.
void ResetLocalLocationSettings();
void SetLocalLocationEnabledByUser(bool enabled);
// "host:port" of a gpsd; empty: none.
void SetLocalLocationGpsdAddress(const std::string& address);
void SetLocalLocationFixedPosition(double latitude, double longitude, double altitude, double accuracy);
void SetLocalLocationReplayFile(const std::string& path);

bool IsLocalLocationEnabledByUser();
// Whether compass readings can come (a gpsd or a replay; a fixed position has none).
bool IsLocalHeadingAvailable();

// Updates run from start to stop; each poll hands over what arrived since the last one.
void StartLocalLocationUpdates(double desiredAccuracy, double distanceFilter);
void StopLocalLocationUpdates();
void StartLocalHeadingUpdates();
void StopLocalHeadingUpdates();
std::vector<LocationReading> PollLocalLocation();

// One report line of gpsd into a reading; false for other classes and fixes without a position.
bool ParseGpsdReport(const std::string& line, LocationReading& reading);
