using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace IlvarEngine
{
    // Background work a coroutine can wait on: a level or asset load, a bundle, an authorization
    // request. The wrapper holds one reference to the engine's operation until it is finalized.
    [StructLayout(LayoutKind.Sequential)]
    public class AsyncOperation : YieldInstruction
    {
        // The engine's operation; zero when the wrapper was made by a script.
        internal IntPtr m_Ptr;

        public AsyncOperation() {}

        // A wrapper without an operation has nothing to release; the finalizer thread must not
        // meet an exception.
        ~AsyncOperation()
        {
            if (m_Ptr != IntPtr.Zero)
                InternalDestroy();
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void InternalDestroy();

        public extern bool isDone { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        // 0 to 1.
        public extern float progress { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        // The order of queued operations on the loading thread, highest first; a negative value
        // logs an error and sets 0.
        public extern int priority
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        // While false, a loaded level waits before it replaces the scene.
        public extern bool allowSceneActivation
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }
    }
}
