using IlvarEngine;

namespace IlvarTests
{
    // Component-wise checks of the math value types.
    internal static class Expect
    {
        public static void Near(Vector3 expected, Vector3 actual, float tolerance, string what)
        {
            if (!(Mathf.Abs(expected.x - actual.x) <= tolerance && Mathf.Abs(expected.y - actual.y) <= tolerance && Mathf.Abs(expected.z - actual.z) <= tolerance))
                Check.Fail(what + ": expected " + expected.ToString("R") + " within " + tolerance + ", got " + actual.ToString("R"));
        }

        public static void Near(Vector4 expected, Vector4 actual, float tolerance, string what)
        {
            if (!(Mathf.Abs(expected.x - actual.x) <= tolerance && Mathf.Abs(expected.y - actual.y) <= tolerance
                  && Mathf.Abs(expected.z - actual.z) <= tolerance && Mathf.Abs(expected.w - actual.w) <= tolerance))
                Check.Fail(what + ": expected " + expected.ToString("R") + " within " + tolerance + ", got " + actual.ToString("R"));
        }

        public static void Near(Quaternion expected, Quaternion actual, float tolerance, string what)
        {
            Near(new Vector4(expected.x, expected.y, expected.z, expected.w), new Vector4(actual.x, actual.y, actual.z, actual.w), tolerance, what);
        }

        // The same rotation: q and -q both count.
        public static void SameRotation(Quaternion expected, Quaternion actual, float tolerance, string what)
        {
            if (!(Mathf.Abs(Mathf.Abs(Quaternion.Dot(expected, actual)) - 1f) <= tolerance))
                Check.Fail(what + ": expected the rotation " + expected.ToString("R") + ", got " + actual.ToString("R"));
        }

        // Exact per component, +0 distinct from -0.
        public static void Same(Vector3 expected, Vector3 actual, string what)
        {
            Check.Equal(expected.x, actual.x, what + ".x");
            Check.Equal(expected.y, actual.y, what + ".y");
            Check.Equal(expected.z, actual.z, what + ".z");
        }
    }
}
