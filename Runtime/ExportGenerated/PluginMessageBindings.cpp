/*
 * Gives managed code one parameterless call that flushes the global plugin message queue, and
 * publishes it as a one-row table; the queue itself lives elsewhere and is fetched on every call.
 */
#include "Runtime/ExportGenerated/PluginMessageBindings.h"

#include "Runtime/Misc/PluginMessageQueue.h"

namespace
{
namespace PluginMessageBindings
{
void PluginMessageDelivery_CUSTOM_FlushQueuedMessages()
{
    FlushQueuedMessages(GetPluginMessageQueue());
}

const InternalCall kPluginMessageBindings[] = {
    {"IlvarEngine.PluginMessageDelivery::FlushQueuedMessages", InternalCallEntry<&PluginMessageDelivery_CUSTOM_FlushQueuedMessages>()},
};
} // namespace PluginMessageBindings
} // namespace

InternalCallTable GetPluginMessageBindings()
{
    return InternalCallTable(PluginMessageBindings::kPluginMessageBindings);
}
