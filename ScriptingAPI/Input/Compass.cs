using System.Runtime.CompilerServices;

namespace IlvarEngine
{
    // The device's heading updates (Input.compass): degrees, the raw geomagnetic vector and the
    // time of the last update in seconds since 1970.
    public sealed class Compass
    {
        public Compass() {}

        public extern float magneticHeading { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public extern float trueHeading { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public Vector3 rawVector
        {
            get { Vector3 value; get_rawVector(out value); return value; }
        }
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void get_rawVector(out Vector3 value);

        public extern double timestamp { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public extern bool enabled
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }
    }
}
