using System.Runtime.CompilerServices;

namespace IlvarTests
{
    // Calls into the native test host.
    public static class TestHost
    {
        // Moves the time manager's frame clock on by the step, which IlvarEngine.Time.deltaTime then
        // answers; each group starts with 0.02 s.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetDeltaTime(float deltaTime);

        // The engine log entries since the last call (or the group's start), each "[<type>] <message>".
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string[] TakeLogMessages();
    }
}
