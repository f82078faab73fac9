/*
 * Carries text between the back ends and scripts. Posted messages go through one atomic function
 * pointer, returned text leaves as malloc'ed copies, and small helpers shorten log text and make
 * random names.
 */
#include "Platform/Services/ServiceMessages.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <random>

namespace
{
std::atomic<ServiceMessageSink*> gSink{nullptr};
std::atomic<bool> gRecording{false};
}

void SetServiceCallRecording(bool on)
{
    gRecording.store(on);
}

bool IsServiceCallRecording()
{
    return gRecording.load();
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
    // Loaded once, so another thread clearing the sink between the test and the call cannot make
    // this a null call.
    if (ServiceMessageSink* sink = gSink.load())
        sink(objectName, methodName, message != nullptr ? message : "");
}

std::string LoggedServiceText(const std::string& text)
{
    const size_t kShown = 256;
    if (text.size() <= kShown)
        return text;
    // A text of 300 bytes ends in "... (300 bytes)" after its first 256.
    return text.substr(0, kShown) + "... (" + std::to_string(text.size()) + " bytes)";
}

std::string ServiceText(const char* text)
{
    return text != nullptr ? std::string(text) : std::string();
}

char* CopyServiceText(const std::string& text)
{
    char* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (copy != nullptr)
        std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

std::string RandomServiceHex(size_t bytes)
{
    std::random_device device;
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < bytes; ++i)
    {
        // One byte gives two digits, high half first: 0x3F becomes "3f", and 16 bytes give 32
        // characters.
        const unsigned value = device() & 0xFF;
        text += kDigits[value >> 4];
        text += kDigits[value & 15];
    }
    return text;
}
