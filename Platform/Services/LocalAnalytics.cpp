/*
 * Turns the analytics calls of scripts into one JSON line per event and offers it to three places:
 * a network post, the in-memory list of a recording test and a log file. The entry points fill a
 * LoggedAnalyticsEvent and pass it to Log, which asks the cached settings section for the address
 * and the file switch. User attributes go into a map instead and are not sent with the events.
 * Events, attributes and the log path share one mutex, while the settings cache has its own.
 */
#include "Platform/Services/LocalAnalytics.h"

#include "Platform/Folders/HostFolders.h"
#include "Platform/Services/AnalyticsEntryPoints.h"
#include "Platform/Services/LocalGameCenter.h"
#include "Platform/Services/ServiceMessages.h"
#include "Platform/Services/ServiceFiles.h"
#include "Platform/Services/ServiceSettings.h"
#include "Platform/URLLoading/URLConnection.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sys/stat.h>

namespace
{
struct AnalyticsState
{
    std::mutex mutex;
    std::vector<LoggedAnalyticsEvent> events;
    std::map<std::string, std::string> attributes;
    std::string logFile;
};

AnalyticsState& AnalyticsData()
{
    // Built on first use, so a call during static initialisation of another unit still finds a
    // constructed mutex.
    static AnalyticsState state;
    return state;
}

// The "analytics" section, read again only when the settings file changed (not per event).
nlohmann::json AnalyticsSettings()
{
    static std::mutex mutex;
    static nlohmann::json cached;
    static std::string cachedPath;
    static struct timespec cachedTime = {-1, 0};
    static off_t cachedSize = -1;
    const std::string path = GetServiceSettingsFile();
    struct stat info;
    const bool exists = stat(path.c_str(), &info) == 0;
    // A missing file counts as time -1 and size -1, so creating or deleting the file is noticed as
    // a change just like an edit.
    const struct timespec time = exists ? info.st_mtim : timespec{-1, 0};
    const off_t size = exists ? info.st_size : -1;
    std::lock_guard<std::mutex> lock(mutex);
    if (path != cachedPath || time.tv_sec != cachedTime.tv_sec || time.tv_nsec != cachedTime.tv_nsec || size != cachedSize)
    {
        cached = ReadServiceSettingsObject("analytics");
        cachedPath = path;
        cachedTime = time;
        cachedSize = size;
    }
    // Returned by value: the copy is made while the lock is still held, so a reload by another
    // thread cannot alter what the caller reads.
    return cached;
}

// The service's answer is not read: its status ends the post (a failure is only logged), so that a
// body sent without end holds no connection.
class EventPostDelegate : public URLConnectionDelegate
{
public:
    void DidReceiveResponse(URLConnection& connection, const URLResponse& response) override
    {
        if (response.statusCode >= 400)
            fprintf(stderr, "Analytics: the service answered an event with HTTP %d\n", response.statusCode);
        connection.Cancel();
    }
    void DidReceiveData(URLConnection&, const uint8_t*, size_t) override {}
    void DidFinishLoading(URLConnection&) override {}
    void DidFailWithError(URLConnection&, const std::string& description) override
    {
        fprintf(stderr, "Analytics: an event could not be sent: %s\n", description.c_str());
    }
};

// Only to the address the settings name, over HTTP or HTTPS.
void PostEvent(const std::string& address, const nlohmann::json& line)
{
    if (address.rfind("http://", 0) != 0 && address.rfind("https://", 0) != 0)
    {
        fprintf(stderr, "Analytics: the address is not an HTTP or HTTPS address; events are not sent\n");
        return;
    }
    URLRequest request;
    request.url = address;
    request.post = true;
    request.body = line.dump();
    request.headers.push_back({"Content-Type", "application/json"});
    URLConnection::Start(request, std::make_shared<EventPostDelegate>());
}

// Parameters that are not an object of texts are dropped, as the service's client would.
nlohmann::json ParametersObject(const std::string& text)
{
    // Empty text stands for no parameters. Text that does not parse ends up as an empty object
    // too, and {"level":"3","score":7} keeps just "level", because 7 is a number.
    nlohmann::json parsed = ParseBoundedJson(text.empty() ? "{}" : text);
    if (!parsed.is_object())
        return nlohmann::json::object();
    nlohmann::json kept = nlohmann::json::object();
    for (auto it = parsed.begin(); it != parsed.end(); ++it)
    {
        if (it.value().is_string())
            kept[it.key()] = it.value();
    }
    return kept;
}

// Delivers one event. The settings are read and the post is started before the state's mutex is
// taken, so other threads are not held up by them.
void Log(LoggedAnalyticsEvent event)
{
    AnalyticsState& state = AnalyticsData();
    std::string path;
    const nlohmann::json settings = AnalyticsSettings();
    const ServiceFields fields(settings, GetServiceSettingsFile(), "analytics");
    const bool toFile = fields.Bool("log", false);
    const std::string address = fields.Text("address");
    // Must be built before the event is moved into the list below, since the file line is still
    // written from it afterwards.
    const nlohmann::json line = {{"event", event.name}, {"kind", event.kind}, {"timed", event.timed}, {"parameters", ParametersObject(event.parameters)}};
    if (!address.empty())
        PostEvent(address, line);
    std::lock_guard<std::mutex> lock(state.mutex);
    if (IsServiceCallRecording())
        state.events.push_back(std::move(event));
    if (!toFile)
        return;
    // Still under the lock, so lines logged by several threads do not mix in the file. The file is
    // opened anew per event, and a file that cannot be opened drops the line without a message.
    path = !state.logFile.empty() ? state.logFile : GetUserLibraryFolder() + "/Analytics.log";
    std::ofstream file(path, std::ios::app);
    if (file)
        file << line.dump() << "\n";
}

void SetAttribute(const char* name, const std::string& value)
{
    AnalyticsState& state = AnalyticsData();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.attributes[name] = value;
}
} // namespace

std::vector<LoggedAnalyticsEvent> TakeLoggedAnalyticsEvents()
{
    AnalyticsState& state = AnalyticsData();
    std::lock_guard<std::mutex> lock(state.mutex);
    std::vector<LoggedAnalyticsEvent> events;
    // The swap hands over the events and leaves an empty list, so a second take returns just what
    // came in between.
    events.swap(state.events);
    return events;
}

void SetAnalyticsLogFile(const std::string& path)
{
    AnalyticsState& state = AnalyticsData();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.logFile = path;
}

std::string GetAnalyticsLogFile()
{
    AnalyticsState& state = AnalyticsData();
    std::lock_guard<std::mutex> lock(state.mutex);
    return !state.logFile.empty() ? state.logFile : GetUserLibraryFolder() + "/Analytics.log";
}

std::string GetAnalyticsAttribute(const std::string& name)
{
    AnalyticsState& state = AnalyticsData();
    std::lock_guard<std::mutex> lock(state.mutex);
    auto found = state.attributes.find(name);
    return found != state.attributes.end() ? found->second : std::string();
}

// Clears events and attributes but keeps the log path; a test that set one resets it with an empty
// SetAnalyticsLogFile.
void ResetLocalAnalytics()
{
    AnalyticsState& state = AnalyticsData();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.events.clear();
    state.attributes.clear();
}

void _flurryStartSession(const char* apiKey)
{
    // The key identifies the application to the service; it is not a secret, but it is not logged.
    RecordGameCenterCall("StartSession(" + ServiceText(apiKey) + ")");
}

void _flurryLogEvent(const char* eventName, bool timed)
{
    LoggedAnalyticsEvent event;
    event.name = ServiceText(eventName);
    event.timed = timed;
    Log(std::move(event));
}

void _flurryLogEventWithParameters(const char* eventName, const char* parametersJson, bool timed)
{
    LoggedAnalyticsEvent event;
    event.name = ServiceText(eventName);
    event.timed = timed;
    event.parameters = ServiceText(parametersJson);
    Log(std::move(event));
}

// The end of a timed event is an event of its own with kind "end". Its "timed" member stays false,
// so a reader of the log must match it to the start by name.
void _flurryEndTimedEvent(const char* eventName, const char* parametersJson)
{
    LoggedAnalyticsEvent event;
    event.name = ServiceText(eventName);
    event.kind = "end";
    event.parameters = ServiceText(parametersJson);
    Log(std::move(event));
}

void _flurrySetAge(int age)
{
    // Attributes are kept as texts, so age 30 is read back as "30", and a later call replaces the
    // earlier value.
    SetAttribute("age", std::to_string(age));
}

void _flurrySetGender(const char* gender)
{
    SetAttribute("gender", ServiceText(gender));
}

void _flurrySetUserId(const char* userId)
{
    SetAttribute("userId", ServiceText(userId));
}

void _flurrySetSessionReportsOnCloseEnabled(bool enabled)
{
    SetAttribute("reportOnClose", enabled ? "true" : "false");
}

void _flurrySetSessionReportsOnPauseEnabled(bool enabled)
{
    SetAttribute("reportOnPause", enabled ? "true" : "false");
}
