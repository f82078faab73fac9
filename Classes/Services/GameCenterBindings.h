#pragma once
// The Game Center back end of the social platform's scripts (GameCenterPlatform, GcLeaderboard in
// IlvarEngine.SocialPlatforms.GameCenter) over the local Game Center service (LocalGameKit.h).
// Results reach scripts by immediate static calls of GameCenterPlatform by name (from the
// service's handlers, on whatever thread they run, attached to scripting for the call) and by the
// social callback queue, one record per frame. Textures are made on the main thread: a handler on
// another thread hands the call that carries a texture to the next flush.

#include "Runtime/ExportGenerated/InternalCall.h"

#include <string>

InternalCallTable GetGameCenterBindings();

// Queues a static call of GameCenterPlatform with one int argument (-1000: none). Any thread.
void QueueSocialCallback(const char* callbackName, int argumentValue);
// Delivers the first queued record (and first runs the texture calls handed over). Main thread,
// once per frame.
void FlushSocialCallbacks();
size_t GetQueuedSocialCallbackCount();

// The system version the back end compares with "4.1" and "5.0"; null or empty: the system's.
void SetGameCenterSystemVersion(const char* version);
// Forgets the process-wide state (support, photo, achievement cache, banner flag, queue). Tests.
void ResetGameCenterBackEnd();
