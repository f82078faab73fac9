using System.Runtime.CompilerServices;

namespace IlvarTests
{
    // Calls into the native test host.
    public static class TestHost
    {
        // Sets what IlvarEngine.Time.deltaTime answers; each group starts at 0.02 s.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetDeltaTime(float deltaTime);

        // The engine log entries since the last call (or the group's start), each "[<type>] <message>".
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string[] TakeLogMessages();
    }
}
