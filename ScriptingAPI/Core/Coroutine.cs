using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace IlvarEngine
{
    // What a coroutine may yield to choose when its next step runs. The engine recognises the
    // subclasses by class; anything else resumes the coroutine in the next frame.
    [StructLayout(LayoutKind.Sequential)]
    public class YieldInstruction
    {
    }

    // The next step runs once the game time has advanced by the seconds (0 or less: next frame).
    [StructLayout(LayoutKind.Sequential)]
    public sealed class WaitForSeconds : YieldInstruction
    {
        internal float m_Seconds;

        public WaitForSeconds(float seconds)
        {
            m_Seconds = seconds;
        }
    }

    // The next step runs after the next physics step.
    public sealed class WaitForFixedUpdate : YieldInstruction
    {
    }

    // The next step runs at the end of the frame, after rendering.
    public sealed class WaitForEndOfFrame : YieldInstruction
    {
    }

    // A running coroutine; yielding it waits until it finishes.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class Coroutine : YieldInstruction
    {
        // The engine's coroutine record.
        internal IntPtr m_Ptr;

        private Coroutine()
        {
        }

        ~Coroutine()
        {
            ReleaseCoroutine();
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void ReleaseCoroutine();
    }
}
