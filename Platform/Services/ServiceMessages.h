#pragma once
// How the local plugin back ends answer scripts: one message (object name, method name, text) at a
// time through a sink the host sets (the player's is SendMessageToManaged). Without a sink messages
// are dropped. Any thread may post; the sink must accept calls from any thread.

typedef void ServiceMessageSink(const char* objectName, const char* methodName, const char* message);

void SetServiceMessageSink(ServiceMessageSink* sink);
ServiceMessageSink* GetServiceMessageSink();
void PostServiceMessage(const char* objectName, const char* methodName, const char* message);

// Tests observe some calls through recorders (the Game Center and iCloud call logs, the analytics
// events) that keep nothing unless a test turns them on: the player never does, so nothing they
// would keep grows with its run. Off by default.
void SetServiceCallRecording(bool on);
bool IsServiceCallRecording();

#include <cstddef>
#include <string>

// A script's (or a peer's) text as it goes into the log: whole up to 256 bytes, else its start and
// its length, so that one call cannot write megabytes to the log.
std::string LoggedServiceText(const std::string& text);

// Text a script hands in: empty for null.
std::string ServiceText(const char* text);
// Text handed back to a script: a malloc'ed copy, which the scripting runtime's marshaller frees;
// null when out of memory.
char* CopyServiceText(const std::string& text);
// bytes random bytes (from the system's random device) as lowercase hexadecimal: identifiers and
// file names.
std::string RandomServiceHex(size_t bytes);
