using System.Runtime.CompilerServices;
using IlvarEngine;

namespace IlvarTests
{
    // What the scripts tell the native tests: one trace entry per call.
    public static class Trace
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Record(string text);
    }

    public static class Collector
    {
        // Finalizers run on the collector's own thread; this waits for them.
        public static void CollectAndWaitForFinalizers()
        {
            System.GC.Collect();
            System.GC.WaitForPendingFinalizers();
        }
    }

    // Scene operations the engine API does not offer scripts yet.
    public static class Scene
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void DestroyGameObjectOf(MonoBehaviour behaviour);
    }
}
