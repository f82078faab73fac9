#pragma once
// Internal calls of LocalNotification (25), RemoteNotification (6) and NotificationServices (16)
// over the local notification service (Platform/Services/LocalNotifications.h): native records
// behind the managed objects, user information converted both ways between managed collections
// and property values, the received lists and the push registration result. Main thread, but for
// the finalizers' Destroy, whose frees go to the main thread.

#include "Runtime/ExportGenerated/InternalCall.h"

InternalCallTable GetNotificationBindings();
