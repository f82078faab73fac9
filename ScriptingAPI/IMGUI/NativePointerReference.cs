using System;

namespace IlvarEngine
{
    // A wrapper that stands for a native record by its bare address: two wrappers of one address
    // are equal, and one whose address is zero equals null and is false.
    public class NativePointerReference
    {
        internal IntPtr nativePointer;

        public static bool operator ==(NativePointerReference a, NativePointerReference b)
        {
            object left = a, right = b;
            if (left == null && right == null)
                return true;
            if (left == null)
                return b.nativePointer == IntPtr.Zero;
            if (right == null)
                return a.nativePointer == IntPtr.Zero;
            return a.nativePointer == b.nativePointer;
        }

        public static bool operator !=(NativePointerReference a, NativePointerReference b) { return !(a == b); }

        public static implicit operator bool(NativePointerReference exists) { return exists != null; }

        public override bool Equals(object o) { return (o as NativePointerReference) == this; }

        public override int GetHashCode() { return (int)nativePointer; }
    }
}
