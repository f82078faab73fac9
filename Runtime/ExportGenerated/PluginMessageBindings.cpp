#include "Runtime/ExportGenerated/PluginMessageBindings.h"

#include "Runtime/Misc/PluginMessageQueue.h"

namespace
{
void PluginMessageDelivery_CUSTOM_FlushQueuedMessages()
{
    FlushQueuedMessages(GetPluginMessageQueue());
}

const InternalCall kPluginMessageBindings[] = {
    {"IlvarEngine.PluginMessageDelivery::FlushQueuedMessages", InternalCallEntry<&PluginMessageDelivery_CUSTOM_FlushQueuedMessages>()},
};
} // namespace

InternalCallTable GetPluginMessageBindings()
{
    return InternalCallTable(kPluginMessageBindings);
}
