using System.Runtime.CompilerServices;

namespace IlvarEngine
{
    // A component that can be enabled and disabled: an enabled behaviour on an active game object
    // takes part in the frame's update phases.
    public class Behaviour : Component
    {
        public extern bool enabled
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }
    }
}
