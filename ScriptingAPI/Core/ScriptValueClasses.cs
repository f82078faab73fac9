using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

// Managed classes over native records that script fields store. Each holds the address of its
// record in its first field, makes the record in its constructor and gives it back in its
// finalizer (the engine frees it on the main thread). RectOffset and GUIStyle are in ../IMGUI,
// AnimationCurve in ../Animation.
namespace IlvarEngine
{
    [StructLayout(LayoutKind.Sequential)]
    public sealed class Gradient
    {
        internal System.IntPtr m_Ptr;

        public Gradient()
        {
            Init();
        }

        ~Gradient()
        {
            Cleanup();
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void Init();

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void Cleanup();
    }
}
