#pragma once
// The analytics back end: the session's events in order, as scripts logged them through the
// analytics entry points (AnalyticsEntryPoints.h), kept in memory for a test to take while it
// records (SetServiceCallRecording; never in the player); with the
// "analytics" settings section's "log" true, also appended one JSON line each to the log file.
// With an "address" (http or https) in that section, each event is also POSTed there as that JSON
// (URLLoading: the host pumps the connections). The session start is also recorded in the plugin call log ("StartSession(<key>)"). Any thread.

#include <string>
#include <vector>

struct LoggedAnalyticsEvent
{
    std::string name;
    bool timed = false;
    // "log" or "end" (a timed event ended).
    std::string kind = "log";
    // The parameters' JSON text as the binding passed it; empty: none.
    std::string parameters;
};

std::vector<LoggedAnalyticsEvent> TakeLoggedAnalyticsEvents();

// Empty (the default): "<library folder>/Analytics.log".
void SetAnalyticsLogFile(const std::string& path);
std::string GetAnalyticsLogFile();

// The user attributes and report options last set: "age", "gender", "userId", "reportOnClose",
// "reportOnPause", as texts; empty when never set.
std::string GetAnalyticsAttribute(const std::string& name);
void ResetLocalAnalytics();
