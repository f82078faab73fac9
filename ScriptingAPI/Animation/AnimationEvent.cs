using System;
using System.Runtime.InteropServices;

namespace IlvarEngine
{
    // An event of an animation clip. The engine hands one to an event callback that takes an
    // AnimationEvent: it then points at the event record of that call (m_Source 0, the clip owns
    // the record) and is out of scope, its pointer cleared, once the call returns.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class AnimationEvent
    {
        internal IntPtr m_Ptr;
        internal int m_Source;
    }
}
