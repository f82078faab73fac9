#include "Runtime/Misc/PluginMessageQueue.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/ScriptingInvocation.h"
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
    // The receivers run with the lock given back. They are scripts: they call into the back ends,
    // whose workers may at that moment wait for this lock while holding their own, and they make
    // managed objects, which may start the collector while a worker waits here. A receiver's own
    // messages, and those other threads queue meanwhile, are delivered in later rounds of the
    // same flush; a receiver that queues a message on every delivery is cut off after
    // kMaximumRounds rounds and the rest waits for the next frame.
    const int kMaximumRounds = 64;
    std::vector<PluginMessage> batch;
    for (int round = 0; round < kMaximumRounds; ++round)
    {
        {
            Mutex::AutoLock lock(queue.mutex);
            if (queue.messages.empty())
                return;
            batch.swap(queue.messages);
        }
        for (const PluginMessage& message : batch)
            Deliver(message);
        batch.clear();
    }
}

void FlushPluginMessages()
{
    // The delivery is entered through a managed call (IlvarEngine.PluginMessageDelivery, whose
    // internal call comes back here), as the frame's other script callbacks are.
    ScriptingManager* manager = IsMonoRuntimeRunning() ? GetScriptingManagerPtr() : nullptr;
    if (manager == nullptr)
    {
        // No runtime, so no receivers: every message finds no object.
        FlushQueuedMessages(GetPluginMessageQueue());
        return;
    }
    ScriptingMethodPtr entry =
        manager->GetScriptingMethodRegistry().GetMethod("IlvarEngine", "PluginMessageDelivery", "FlushQueuedMessages", kScriptingMethodStaticOnly);
    if (entry == nullptr)
    {
        // An engine assembly without the entry (a host's own): delivered from here.
        FlushQueuedMessages(GetPluginMessageQueue());
        return;
    }
    ScriptingInvocationNoArgs invocation(entry);
    invocation.InvokeChecked();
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
