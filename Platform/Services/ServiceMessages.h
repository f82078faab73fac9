#pragma once
// How the local plugin back ends answer scripts: one message (object name, method name, text) at a
// time through a sink the host sets (the player's is SendMessageToManaged). Without a sink messages
// are dropped. Any thread may post; the sink must accept calls from any thread.

typedef void ServiceMessageSink(const char* objectName, const char* methodName, const char* message);

void SetServiceMessageSink(ServiceMessageSink* sink);
ServiceMessageSink* GetServiceMessageSink();
void PostServiceMessage(const char* objectName, const char* methodName, const char* message);
