/*
 * Turns a configured location source into a list of readings that the caller collects by polling.
 * PollLocalLocation picks one source per call: a gpsd server first, then a replay file, then a
 * fixed position. Lines from gpsd and from the replay go through ParseGpsdReport and then Wanted,
 * which applies the started kinds and the distance filter. Settings are read once on first use and
 * can be overridden by the setters, while the Start and Stop calls decide whether a poll does
 * anything. Only the look-up's answer is guarded by a mutex; the settings and update state have no
 * lock, so these functions must not run concurrently.
 */
#include "Platform/Services/LocalLocation.h"

#include "Platform/Services/ServiceFiles.h"
#include "Platform/Services/ServiceSettings.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
using Json = nlohmann::json;

// What the settings file or the setters chose. An empty gpsd or replay means that source is not
// set.
struct LocationSettings
{
    bool loaded = false;
    bool enabledByUser = false;
    std::string gpsd;
    // Tells a configured position from the zeros of an unset fix.
    bool hasFix = false;
    LocationReading fix;
    std::string replay;
};

// A gpsd address resolved on a thread of its own (a name lookup may block for seconds): the polls
// only look at the answer.
struct Resolution
{
    // Guards the fields below, which the look-up thread writes and the polls read.
    std::mutex mutex;
    bool done = false;
    bool found = false;
    sockaddr_storage address = {};
    socklen_t length = 0;
};

// Seconds between attempts to reach a gpsd that cannot be reached.
const double kRetrySeconds = 1.0;

// The state of the running updates, from what was asked for to the connection that serves it.
struct Updates
{
    bool location = false;
    bool heading = false;
    double distanceFilter = 0.0;
    // lastDelivered means nothing until this is set, so the first fix passes any distance filter.
    bool hasDelivered = false;
    LocationReading lastDelivered;
    bool fixedSent = false;
    // Set once a failure was reported; a parsed gpsd reading or a new start clears it.
    bool failureSent = false;
    // -1 when none is open. This struct does not close it when overwritten, so CloseSocket has to
    // run first.
    int socket = -1;
    bool connected = false;
    std::shared_ptr<Resolution> resolution;
    // The address that resolution belongs to; empty makes the next attempt look it up again.
    std::string resolvedFor;
    // In LocationNow seconds; no new connection is tried before it.
    double nextAttempt = 0.0;
    // Bytes received but not yet ended by a newline. A report split over two polls is joined here.
    std::string pending;
    std::ifstream replay;
};

LocationSettings gSettings;
Updates gUpdates;

double LocationNow()
{
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Every access from the public functions goes through here, so the file is read before a setter
// writes and cannot overwrite the setter's value later.
LocationSettings& LoadedSettings()
{
    if (gSettings.loaded)
        return gSettings;
    gSettings.loaded = true;
    const Json settings = ReadServiceSettingsObject("location");
    const ServiceFields fields(settings, GetServiceSettingsFile(), "location");
    gSettings.enabledByUser = fields.Bool("enabledByUser", false);
    gSettings.gpsd = fields.Text("gpsd", gSettings.gpsd);
    gSettings.replay = fields.Text("replay", gSettings.replay);
    // A missing or empty "fix" leaves hasFix false, so it does not become a position at 0, 0.
    if (!fields.Object("fix").empty())
    {
        const ServiceFields fix = fields.Fields("fix");
        gSettings.hasFix = true;
        gSettings.fix.latitude = fix.Number("latitude", 0.0);
        gSettings.fix.longitude = fix.Number("longitude", 0.0);
        gSettings.fix.altitude = fix.Number("altitude", 0.0);
        gSettings.fix.horizontalAccuracy = fix.Number("accuracy", 10.0);
        // One "accuracy" value serves both directions, 10 when it is absent.
        gSettings.fix.verticalAccuracy = fix.Number("accuracy", 10.0);
    }
    return gSettings;
}

// Gives the report's time as seconds since 1970, read as UTC. A missing or unreadable time becomes
// the current time, so a reading always has a usable timestamp.
double ParseTime(const Json& report)
{
    if (!report.contains("time") || !report["time"].is_string())
        return LocationNow();
    const std::string text = report["time"].get<std::string>();
    std::tm parts = {};
    double fraction = 0.0;
    if (std::sscanf(text.c_str(), "%d-%d-%dT%d:%d:%d", &parts.tm_year, &parts.tm_mon, &parts.tm_mday, &parts.tm_hour, &parts.tm_min,
                    &parts.tm_sec) != 6)
        return LocationNow();
    const size_t dot = text.find('.');
    // sscanf stops at whole seconds, so the fraction is cut out separately: "12:00:07.250Z" gives
    // ".250", which becomes "0.250" and adds 0.25.
    if (dot != std::string::npos)
        fraction = std::atof(("0" + text.substr(dot, text.find_first_not_of("0123456789", dot + 1) - dot)).c_str());
    // tm counts years from 1900 and months from 0, so 2024-05 is stored as 124 and 4.
    parts.tm_year -= 1900;
    parts.tm_mon -= 1;
    return double(timegm(&parts)) + fraction;
}

// A key that is absent or holds something other than a number gives the fallback, where a plain
// get would throw on a wrong type.
double Number(const Json& report, const char* key, double fallback)
{
    const auto found = report.find(key);
    return found != report.end() && found->is_number() ? found->get<double>() : fallback;
}

// Metres between two positions on a sphere of the Earth's mean radius.
double Distance(const LocationReading& a, const LocationReading& b)
{
    const double radians = M_PI / 180.0;
    const double dLat = (b.latitude - a.latitude) * radians;
    const double dLon = (b.longitude - a.longitude) * radians;
    // The haversine formula. For 0.001 degrees of latitude and equal longitudes the result is
    // about 111.2 metres.
    const double h = std::sin(dLat / 2) * std::sin(dLat / 2) +
                     std::cos(a.latitude * radians) * std::cos(b.latitude * radians) * std::sin(dLon / 2) * std::sin(dLon / 2);
    // Rounding can push h just above 1 for opposite points, where asin would give NaN.
    return 2.0 * 6371000.0 * std::asin(std::sqrt(std::min(1.0, h)));
}

void CloseSocket()
{
    if (gUpdates.socket >= 0)
        ::close(gUpdates.socket);
    gUpdates.socket = -1;
    gUpdates.connected = false;
    // Half a line from the old connection must not be joined to the first line of the next one.
    gUpdates.pending.clear();
}

// Starts the address's look-up, once per address; true once it resolved (false while it runs or
// when it failed, with failed set).
bool Resolve(const std::string& address, sockaddr_storage& resolved, socklen_t& length, bool& failed)
{
    failed = false;
    if (!gUpdates.resolution || gUpdates.resolvedFor != address)
    {
        // A fresh object per look-up: a thread still busy with an earlier address writes to its
        // own object and cannot change this answer.
        auto resolution = std::make_shared<Resolution>();
        gUpdates.resolution = resolution;
        gUpdates.resolvedFor = address;
        // "localhost:3000" splits into host "localhost" and port "3000"; without a colon the whole
        // text is the host and the port is 2947.
        const size_t colon = address.rfind(':');
        const std::string host = colon == std::string::npos ? address : address.substr(0, colon);
        const std::string port = colon == std::string::npos ? "2947" : address.substr(colon + 1);
        // Detached: it holds its own reference to the answer, which outlives a reset.
        std::thread([resolution, host, port] {
            addrinfo hints = {};
            hints.ai_socktype = SOCK_STREAM;
            addrinfo* found = nullptr;
            const bool ok = getaddrinfo(host.c_str(), port.c_str(), &hints, &found) == 0 && found != nullptr &&
                            found->ai_addrlen <= sizeof(sockaddr_storage);
            // Locked only after getaddrinfo has returned, so a poll never waits for the name
            // look-up.
            std::lock_guard<std::mutex> lock(resolution->mutex);
            if (ok)
            {
                // Copied because freeaddrinfo releases the list that found points into.
                std::memcpy(&resolution->address, found->ai_addr, found->ai_addrlen);
                resolution->length = found->ai_addrlen;
            }
            if (found != nullptr)
                freeaddrinfo(found);
            resolution->found = ok;
            resolution->done = true;
        }).detach();
    }
    std::lock_guard<std::mutex> lock(gUpdates.resolution->mutex);
    if (!gUpdates.resolution->done)
        return false;
    if (!gUpdates.resolution->found)
    {
        failed = true;
        // Looked up again at the next attempt.
        gUpdates.resolvedFor.clear();
        return false;
    }
    resolved = gUpdates.resolution->address;
    length = gUpdates.resolution->length;
    return true;
}

// Connects without blocking to the resolved address.
bool OpenSocket(const sockaddr_storage& address, socklen_t length)
{
    const int fd = ::socket(address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    // A non-blocking connect normally reports EINPROGRESS; whether it succeeded is found out by
    // later polls.
    const bool started = fd >= 0 && (::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0 || errno == EINPROGRESS);
    if (!started)
    {
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    gUpdates.socket = fd;
    gUpdates.connected = false;
    return true;
}

// Decides whether a reading is passed on, and records an accepted fix as the last delivered one,
// so call it only for a reading that is then handed out. Headings are not filtered by distance.
bool Wanted(const LocationReading& reading)
{
    if (reading.kind == LocationReading::kHeading)
        return gUpdates.heading;
    if (!gUpdates.location)
        return false;
    // Measured from the last delivered fix, not the last received one, so slow movement adds up.
    // With a filter of 50, fixes 33 and then 67 metres away from it drop the first and deliver the
    // second. A filter of 0 or less lets every fix through.
    if (gUpdates.hasDelivered && gUpdates.distanceFilter > 0.0 && Distance(gUpdates.lastDelivered, reading) < gUpdates.distanceFilter)
        return false;
    gUpdates.hasDelivered = true;
    gUpdates.lastDelivered = reading;
    return true;
}

// Reported once per loss: a source that gives a reading again is lost anew by its next failure.
// The reason is logged as it is reported.
void Failure(std::vector<LocationReading>& out, const std::string& error)
{
    if (gUpdates.failureSent)
        return;
    gUpdates.failureSent = true;
    fprintf(stderr, "Location: %s\n", error.c_str());
    LocationReading failure;
    failure.kind = LocationReading::kFailure;
    failure.error = error;
    out.push_back(failure);
}

// Advances the connection as far as it can go without blocking: look-up, connect, watch request,
// then reading. Each stage that is not ready returns, and the next poll resumes there from the
// state in gUpdates.
void PollGpsd(std::vector<LocationReading>& out)
{
    if (gUpdates.socket < 0)
    {
        if (LocationNow() < gUpdates.nextAttempt)
            return;
        sockaddr_storage address;
        socklen_t length = 0;
        bool failed = false;
        if (!Resolve(gSettings.gpsd, address, length, failed))
        {
            // A look-up still running is no failure: the poll just ends, with no retry delay.
            if (failed)
            {
                gUpdates.nextAttempt = LocationNow() + kRetrySeconds;
                Failure(out, "gpsd at " + gSettings.gpsd + " cannot be found");
            }
            return;
        }
        if (!OpenSocket(address, length))
        {
            gUpdates.nextAttempt = LocationNow() + kRetrySeconds;
            Failure(out, "gpsd at " + gSettings.gpsd + " cannot be reached");
            return;
        }
    }
    if (!gUpdates.connected)
    {
        int error = 0;
        socklen_t length = sizeof(error);
        // SO_ERROR holds the outcome of the connect started earlier; a refused connection shows up
        // here.
        if (::getsockopt(gUpdates.socket, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || (error != 0 && error != EINPROGRESS))
        {
            CloseSocket();
            gUpdates.nextAttempt = LocationNow() + kRetrySeconds;
            Failure(out, "gpsd at " + gSettings.gpsd + " refused the connection");
            return;
        }
        static const char kWatch[] = "?WATCH={\"enable\":true,\"json\":true};\n";
        // Reports arrive only after this request. MSG_NOSIGNAL makes a broken connection return an
        // error instead of raising SIGPIPE, which would end the process by default.
        if (::send(gUpdates.socket, kWatch, sizeof(kWatch) - 1, MSG_NOSIGNAL) != ssize_t(sizeof(kWatch) - 1))
            return; // not connected yet: the next poll tries again
        gUpdates.connected = true;
    }
    char buffer[4096];
    // Reads until the socket has nothing more for now, so reports do not pile up between polls.
    for (;;)
    {
        const ssize_t n = ::recv(gUpdates.socket, buffer, sizeof(buffer), 0);
        if (n > 0)
        {
            gUpdates.pending.append(buffer, size_t(n));
            // A report line longer than this is not gpsd's.
            if (gUpdates.pending.size() > (1u << 20))
                gUpdates.pending.clear();
            continue;
        }
        // 0 means the other end closed. EAGAIN and EWOULDBLOCK only mean that no data is waiting,
        // and after EINTR the next poll reads on.
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
        {
            CloseSocket();
            Failure(out, n == 0 ? std::string("gpsd closed the connection") : "the connection to gpsd failed: " + std::string(strerror(errno)));
        }
        break;
    }
    size_t end;
    // Only complete lines are parsed; a remainder without a newline stays for the next poll.
    while ((end = gUpdates.pending.find('\n')) != std::string::npos)
    {
        LocationReading reading;
        if (ParseGpsdReport(gUpdates.pending.substr(0, end), reading))
        {
            // A reading again: the next loss is reported.
            gUpdates.failureSent = false;
            if (Wanted(reading))
                out.push_back(reading);
        }
        gUpdates.pending.erase(0, end + 1);
    }
}

// Lines that are no usable report are skipped within the same poll, but a parsed one ends the poll
// even when Wanted drops it. At the end of the file there are simply no more readings.
void PollReplay(std::vector<LocationReading>& out)
{
    if (!gUpdates.replay.is_open())
    {
        gUpdates.replay.open(gSettings.replay);
        if (!gUpdates.replay)
        {
            Failure(out, "the replay file " + gSettings.replay + " cannot be read");
            return;
        }
    }
    // One report line per poll: a replay runs at the frame rate.
    std::string line;
    while (std::getline(gUpdates.replay, line))
    {
        LocationReading reading;
        if (ParseGpsdReport(line, reading))
        {
            if (Wanted(reading))
                out.push_back(reading);
            return;
        }
    }
}

bool Running()
{
    return gUpdates.location || gUpdates.heading;
}

// Location and heading share one source, so it is released only when both are stopped.
void StopIfIdle()
{
    if (Running())
        return;
    CloseSocket();
    gUpdates.replay.close();
    // Clears the end-of-file or failure state, so the next start opens the file and reads from its
    // beginning.
    gUpdates.replay.clear();
}
} // namespace

void ResetLocalLocationSettings()
{
    // Both flags have to be off before StopIfIdle, which otherwise keeps the socket open; the
    // assignment below would then lose its descriptor.
    gUpdates.location = gUpdates.heading = false;
    StopIfIdle();
    gUpdates = Updates();
    // This also clears loaded, so the next use reads the settings file again.
    gSettings = LocationSettings();
}

void SetLocalLocationEnabledByUser(bool enabled)
{
    LoadedSettings().enabledByUser = enabled;
}

void SetLocalLocationGpsdAddress(const std::string& address)
{
    LoadedSettings().gpsd = address;
}

void SetLocalLocationFixedPosition(double latitude, double longitude, double altitude, double accuracy)
{
    LocationSettings& settings = LoadedSettings();
    settings.hasFix = true;
    settings.fix.latitude = latitude;
    settings.fix.longitude = longitude;
    settings.fix.altitude = altitude;
    settings.fix.horizontalAccuracy = accuracy;
    settings.fix.verticalAccuracy = accuracy;
}

void SetLocalLocationReplayFile(const std::string& path)
{
    LoadedSettings().replay = path;
}

bool IsLocalLocationEnabledByUser()
{
    return LoadedSettings().enabledByUser;
}

// A fixed position has no heading; only gpsd and a replay can supply ATT reports.
bool IsLocalHeadingAvailable()
{
    const LocationSettings& settings = LoadedSettings();
    return !settings.gpsd.empty() || !settings.replay.empty();
}

// The first argument is ignored. Starting again makes the fixed position be sent once more and
// lets a lasting failure be reported anew.
void StartLocalLocationUpdates(double, double distanceFilter)
{
    gUpdates.location = true;
    gUpdates.distanceFilter = distanceFilter;
    gUpdates.fixedSent = false;
    gUpdates.failureSent = false;
}

void StopLocalLocationUpdates()
{
    gUpdates.location = false;
    StopIfIdle();
}

void StartLocalHeadingUpdates()
{
    gUpdates.heading = true;
    gUpdates.failureSent = false;
}

void StopLocalHeadingUpdates()
{
    gUpdates.heading = false;
    StopIfIdle();
}

// Returns the readings gathered since the last poll, often none. With updates running, a source
// that cannot be used adds a failure reading once rather than on every poll.
std::vector<LocationReading> PollLocalLocation()
{
    std::vector<LocationReading> out;
    if (!Running())
        return out;
    const LocationSettings& settings = LoadedSettings();
    if (!settings.enabledByUser)
        Failure(out, "location services are not enabled");
    else if (!settings.gpsd.empty())
        PollGpsd(out);
    else if (!settings.replay.empty())
        PollReplay(out);
    else if (settings.hasFix)
    {
        // A fixed position never changes, so it is sent once per start, stamped with the time of
        // sending. Heading updates alone get nothing from it, and no failure either.
        if (gUpdates.location && !gUpdates.fixedSent)
        {
            gUpdates.fixedSent = true;
            LocationReading fix = settings.fix;
            fix.kind = LocationReading::kFix;
            fix.timestamp = LocationNow();
            out.push_back(fix);
        }
    }
    else
        Failure(out, "no location source is set");
    return out;
}

// Accepts TPV reports as fixes and ATT reports as headings; other classes return false. The
// reading is reset before the report is fully checked, so its content counts only when true is
// returned.
bool ParseGpsdReport(const std::string& line, LocationReading& reading)
{
    const Json report = ParseBoundedJson(line);
    if (!report.is_object() || !report.contains("class") || !report["class"].is_string())
        return false;
    const std::string kind = report["class"].get<std::string>();
    reading = LocationReading();
    reading.timestamp = ParseTime(report);
    if (kind == "TPV")
    {
        // Mode 2 is a 2D fix, 3 a 3D fix; below that there is no position.
        // A position that is not two numbers is no fix (not one at 0, 0).
        const auto latitude = report.find("lat");
        const auto longitude = report.find("lon");
        if (Number(report, "mode", 0) < 2 || latitude == report.end() || !latitude->is_number() || longitude == report.end() ||
            !longitude->is_number())
            return false;
        reading.kind = LocationReading::kFix;
        reading.latitude = Number(report, "lat", 0.0);
        reading.longitude = Number(report, "lon", 0.0);
        // The height above the ellipsoid is preferred, then the older "alt", then 0.
        reading.altitude = Number(report, "altHAE", Number(report, "alt", 0.0));
        // Without "eph" the larger of the two axis errors is used: epx 3 and epy 5 give 5.
        reading.horizontalAccuracy = Number(report, "eph", std::max(Number(report, "epx", 0.0), Number(report, "epy", 0.0)));
        reading.verticalAccuracy = Number(report, "epv", 0.0);
        return true;
    }
    if (kind == "ATT")
    {
        const auto heading = report.find("heading");
        if (heading == report.end() || !heading->is_number())
            return false;
        reading.kind = LocationReading::kHeading;
        reading.trueHeading = Number(report, "heading", 0.0);
        // Without a magnetic heading the true one stands in for it.
        reading.magneticHeading = Number(report, "mheading", reading.trueHeading);
        reading.raw[0] = Number(report, "mag_x", 0.0);
        reading.raw[1] = Number(report, "mag_y", 0.0);
        reading.raw[2] = Number(report, "mag_z", 0.0);
        return true;
    }
    return false;
}
