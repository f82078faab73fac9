#pragma once
// Native plugins answer scripts through one queue: from any thread they call SendMessageToManaged
// with a game object's name (or path), a script method's name and a text; once per frame the player
// delivers every queued call, in queue order, to the scripts on that game object, on the main thread.

#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/Threads/Mutex.h"

#include <cstdint>
#include <string>
#include <vector>

enum MessageValueKind : int32_t
{
    kMessageValueNone = 1,
    kMessageValueInt = 2,
    kMessageValueFloat = 3,
    kMessageValueString = 4,
    kMessageValueArray = 5,
};

// The argument of one message.
struct MessageValue
{
    MessageValueKind kind = kMessageValueNone;
    int32_t intValue = 0;
    float floatValue = 0.0f;
    std::string stringValue;
    std::vector<MessageValue> elements;
};

struct PluginMessage
{
    std::string objectName;
    std::string methodName;
    MessageValue argument;
};

// One per process, made on first use and never destroyed. Any thread appends under the mutex.
struct PluginMessageQueue
{
    Mutex mutex;
    std::vector<PluginMessage> messages;
};

PluginMessageQueue& GetPluginMessageQueue();

// Main thread, once per frame. Takes the queued messages out under the queue's lock and delivers
// them with the lock released (receivers may call back ends whose threads are queueing); messages
// queued meanwhile, by receivers or other threads, are delivered in the same flush, in up to 64
// rounds (the rest in the next flush). A message whose object is not found
// prints "SendMessage: object %s not found!\n", one that no script of an active object receives
// "SendMessage: object %s does not have receiver for function %s!\n"; either is dropped.
void FlushQueuedMessages(PluginMessageQueue& queue);
// FlushQueuedMessages of the process's queue (the player's frame service).
void FlushPluginMessages();

// A boxed int or float, a string, an object[] of the elements' conversions, or null (None, and
// values nested more than 10 levels deep). Main thread.
ScriptingObjectPtr MessageValueToManaged(const MessageValue& value);

// The plugins' entry point, exported unmangled from the player; any thread. Null texts are empty.
extern "C" __attribute__((visibility("default"))) void SendMessageToManaged(const char* objectName, const char* methodName,
                                                                            const char* message);
