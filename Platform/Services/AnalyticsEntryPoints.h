#pragma once
// The analytics plugin's entry points, as scripts bind them (DllImport("__Internal")). Texts are
// UTF-8, a null pointer reads as empty text; parameters are the JSON text of an object of strings
// (empty: none); bools are one byte. Any thread.

#include "Platform/Services/CloudEntryPoints.h"

ILVAR_PLUGIN_EXPORT void _flurryStartSession(const char* apiKey);
ILVAR_PLUGIN_EXPORT void _flurryLogEvent(const char* eventName, bool timed);
ILVAR_PLUGIN_EXPORT void _flurryLogEventWithParameters(const char* eventName, const char* parametersJson, bool timed);
ILVAR_PLUGIN_EXPORT void _flurryEndTimedEvent(const char* eventName, const char* parametersJson);
ILVAR_PLUGIN_EXPORT void _flurrySetAge(int age);
ILVAR_PLUGIN_EXPORT void _flurrySetGender(const char* gender);
ILVAR_PLUGIN_EXPORT void _flurrySetUserId(const char* userId);
ILVAR_PLUGIN_EXPORT void _flurrySetSessionReportsOnCloseEnabled(bool enabled);
ILVAR_PLUGIN_EXPORT void _flurrySetSessionReportsOnPauseEnabled(bool enabled);
