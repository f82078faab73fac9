#include "Platform/Services/ServiceMessages.h"

#include <atomic>

namespace
{
std::atomic<ServiceMessageSink*> gSink{nullptr};
}

void SetServiceMessageSink(ServiceMessageSink* sink)
{
    gSink.store(sink);
}

ServiceMessageSink* GetServiceMessageSink()
{
    return gSink.load();
}

void PostServiceMessage(const char* objectName, const char* methodName, const char* message)
{
    if (ServiceMessageSink* sink = gSink.load())
        sink(objectName, methodName, message != nullptr ? message : "");
}
