#include "Platform/Services/LocalAnalytics.h"

#include "Platform/Services/CloudEntryPoints.h"

#include <mutex>

namespace
{
std::mutex gMutex;
std::vector<LoggedAnalyticsEvent> gEvents;
}

std::vector<LoggedAnalyticsEvent> TakeLoggedAnalyticsEvents()
{
    std::lock_guard<std::mutex> lock(gMutex);
    std::vector<LoggedAnalyticsEvent> events;
    events.swap(gEvents);
    return events;
}

void _flurryLogEvent(const char* eventName, bool timed)
{
    std::lock_guard<std::mutex> lock(gMutex);
    gEvents.push_back({eventName != nullptr ? eventName : "", timed});
}
