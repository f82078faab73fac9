#pragma once
// The analytics back end's record of the events scripts logged through _flurryLogEvent, in order.
// Any thread.

#include <string>
#include <vector>

struct LoggedAnalyticsEvent
{
    std::string name;
    bool timed = false;
};

std::vector<LoggedAnalyticsEvent> TakeLoggedAnalyticsEvents();
