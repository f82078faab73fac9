using System.Runtime.CompilerServices;

namespace IlvarEngine
{
    // The player delivers the plugins' queued messages through this call rather than from its own
    // frame code: a call made from managed code runs in the runtime's running state, the one in
    // which the delivery may make the receivers' strings and arrays (and so start a collection).
    internal static class PluginMessageDelivery
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void FlushQueuedMessages();
    }
}
