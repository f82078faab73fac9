/*
 * Keeps a process-wide list of observers with their names and handlers, and calls the handlers
 * whose name matches a post. Posting works from a copy checked against the live list, so handlers
 * may change the list while a post runs. The list has no lock, so callers keep to one thread.
 */
#include "Platform/Shell/ShellNotifications.h"

#include <string>
#include <vector>

const char* const kShellScreenDidConnectNotification = "ShellScreenDidConnectNotification";
const char* const kShellScreenDidDisconnectNotification = "ShellScreenDidDisconnectNotification";
const char* const kShellKeyboardDidShowNotification = "ShellKeyboardDidShowNotification";
const char* const kShellKeyboardWillHideNotification = "ShellKeyboardWillHideNotification";
const char* const kShellKeyboardDidChangeFrameNotification = "ShellKeyboardDidChangeFrameNotification";

namespace
{
// The name is copied and compared by its text; the observer is only compared and passed on, never
// owned.
struct Registration
{
    void* observer;
    std::string name;
    ShellNotificationHandler handler;
};

std::vector<Registration>& Registrations()
{
    static std::vector<Registration> registrations;
    return registrations;
}
} // namespace

void AddShellObserver(void* observer, const char* name, ShellNotificationHandler handler)
{
    if (name == nullptr || handler == nullptr)
        return;
    // Duplicates are kept: a handler registered twice is called twice per post.
    Registrations().push_back({observer, name, handler});
}

void RemoveShellObserver(void* observer)
{
    std::vector<Registration>& all = Registrations();
    // Runs backwards, since erasing shifts later entries down and a forward loop would step over
    // one.
    for (size_t i = all.size(); i-- > 0;)
    {
        if (all[i].observer == observer)
            all.erase(all.begin() + static_cast<long>(i));
    }
}

void PostShellNotification(const char* name, void* object, const void* info)
{
    if (name == nullptr)
        return;
    // A handler may add or remove observers: call from a copy of the matching registrations.
    std::vector<Registration> matching;
    for (const Registration& registration : Registrations())
    {
        if (registration.name == name)
            matching.push_back(registration);
    }
    // Observers added during this post are not in the copy and wait for the next one.
    for (const Registration& registration : matching)
    {
        // Skip an observer that an earlier handler removed.
        bool stillRegistered = false;
        for (const Registration& current : Registrations())
            stillRegistered = stillRegistered || (current.observer == registration.observer && current.handler == registration.handler &&
                                                  current.name == registration.name);
        if (stillRegistered)
            registration.handler(registration.observer, name, object, info);
    }
}
