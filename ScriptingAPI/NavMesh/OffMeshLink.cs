using System.Runtime.CompilerServices;

namespace IlvarEngine
{
    // The scene's handle of a link baked into the navigation mesh.
    public sealed class OffMeshLink : Component
    {
        public OffMeshLink() {}

        public extern bool activated
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        // An agent is crossing the link.
        public extern bool occupied
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        // Negative: the link's layer cost applies.
        public extern float costOverride
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
    }
}
