using System.Runtime.CompilerServices;

namespace IlvarEngine
{
    // The engine's one random generator (xorshift-128), shared by every member.
    public sealed class Random
    {
        private Random() {}

        // Reads the generator's first word: the seed only until the first draw.
        public static extern int seed
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        // Both ends possible.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern float Range(float min, float max);

        // min when equal; else from min up to, or down to, max, excluding max.
        public static int Range(int min, int max)
        {
            return RandomRangeInt(min, max);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern int RandomRangeInt(int min, int max);

        public static float RandomRange(float min, float max)
        {
            return Range(min, max);
        }

        public static int RandomRange(int min, int max)
        {
            return Range(min, max);
        }

        // From 0 to 1, both included.
        public static extern float value { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public static Vector3 insideUnitSphere
        {
            get { Vector3 value; get_insideUnitSphere(out value); return value; }
        }
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void get_insideUnitSphere(out Vector3 value);

        public static Vector2 insideUnitCircle
        {
            get
            {
                Vector2 value;
                GetRandomUnitCircle(out value);
                return value;
            }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void GetRandomUnitCircle(out Vector2 output);

        public static Vector3 onUnitSphere
        {
            get { Vector3 value; get_onUnitSphere(out value); return value; }
        }
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void get_onUnitSphere(out Vector3 value);

        public static Quaternion rotation
        {
            get { Quaternion value; get_rotation(out value); return value; }
        }
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void get_rotation(out Quaternion value);

        public static Quaternion rotationUniform
        {
            get { Quaternion value; get_rotationUniform(out value); return value; }
        }
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void get_rotationUniform(out Quaternion value);
    }
}
