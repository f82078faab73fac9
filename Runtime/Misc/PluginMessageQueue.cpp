#include "Runtime/Misc/PluginMessageQueue.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/ScriptComponentHelpers.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// Deeper arrays arrive as null.
const int kMaximumNesting = 10;
int gNesting = 0;

struct NestingLevel
{
    NestingLevel() { ++gNesting; }
    ~NestingLevel() { --gNesting; }
};

void Deliver(const PluginMessage& message)
{
    Transform* transform = FindActiveTransformWithPath(message.objectName);
    if (transform == nullptr)
    {
        ConsolePrintf("SendMessage: object %s not found!\n", message.objectName.c_str());
        return;
    }
    ScriptingObjectPtr argument = MessageValueToManaged(message.argument);
    GameObject* gameObject = transform->GetGameObject();
    if (gameObject == nullptr || !SendScriptMessage(*gameObject, message.methodName.c_str(), argument))
        ConsolePrintf("SendMessage: object %s does not have receiver for function %s!\n", message.objectName.c_str(),
                      message.methodName.c_str());
}
} // namespace

PluginMessageQueue& GetPluginMessageQueue()
{
    static PluginMessageQueue* queue = new PluginMessageQueue();
    return *queue;
}

void FlushQueuedMessages(PluginMessageQueue& queue)
{
    Mutex::AutoLock lock(queue.mutex);
    for (size_t i = 0; i < queue.messages.size(); ++i)
    {
        // A receiver may queue more messages, moving the records: deliver a copy.
        const PluginMessage message = queue.messages[i];
        Deliver(message);
    }
    queue.messages.clear();
}

void FlushPluginMessages()
{
    FlushQueuedMessages(GetPluginMessageQueue());
}

ScriptingObjectPtr MessageValueToManaged(const MessageValue& value)
{
    NestingLevel level;
    if (gNesting > kMaximumNesting)
        return nullptr;
    switch (value.kind)
    {
    case kMessageValueInt:
        return BoxInt32(value.intValue);
    case kMessageValueFloat:
        return BoxSingle(value.floatValue);
    case kMessageValueString:
        return reinterpret_cast<ScriptingObjectPtr>(CreateManagedString(value.stringValue.data(), value.stringValue.size()));
    case kMessageValueArray:
    {
        ScriptingManager* manager = GetScriptingManagerPtr();
        if (manager == nullptr)
            return nullptr;
        ScriptingArrayPtr array = CreateManagedArray(manager->GetCommonClass(kCommonSystemObject), value.elements.size());
        for (size_t i = 0; i < value.elements.size(); ++i)
            SetScriptingArrayObject(array, i, MessageValueToManaged(value.elements[i]));
        return reinterpret_cast<ScriptingObjectPtr>(array);
    }
    default:
        return nullptr;
    }
}

void SendMessageToManaged(const char* objectName, const char* methodName, const char* message)
{
    PluginMessage record;
    record.objectName = objectName != nullptr ? objectName : "";
    record.methodName = methodName != nullptr ? methodName : "";
    record.argument.kind = kMessageValueString;
    record.argument.intValue = -1;
    record.argument.floatValue = -1.0f;
    record.argument.stringValue = message != nullptr ? message : "";
    PluginMessageQueue& queue = GetPluginMessageQueue();
    Mutex::AutoLock lock(queue.mutex);
    queue.messages.push_back(std::move(record));
}
