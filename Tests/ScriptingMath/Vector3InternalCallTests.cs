using IlvarEngine;

namespace IlvarTests
{
    public static class Vector3InternalCallTests
    {
        public static void SlerpTurnsTheDirectionAndBlendsTheLengthWithTClamped()
        {
            Vector3 from = new Vector3(1f, 0f, 0f);
            Vector3 to = new Vector3(0f, 2f, 0f);
            Expect.Near(new Vector3(1.06066017f, 1.06066017f, 0f), Vector3.Slerp(from, to, 0.5f), 1e-5f, "halfway");
            Expect.Near(to, Vector3.Slerp(from, to, 2f), 1e-5f, "t = 2 is t = 1");
            Expect.Near(from, Vector3.Slerp(from, to, -1f), 1e-5f, "t = -1 is t = 0");

            Vector3 turned = Vector3.Slerp(from, new Vector3(-1f, 0f, 0f), 0.5f);
            Check.Near(1.0, turned.magnitude, 1e-5, "opposite vectors keep the length");
            Check.Near(0.0, turned.x, 1e-5, "opposite vectors turn about a perpendicular axis");
            Expect.Near(new Vector3(0.5f, 0f, 0f), Vector3.Slerp(Vector3.zero, from, 0.5f), 1e-6f, "a zero vector blends linearly");
        }

        public static void RotateTowardsLimitsTheTurnAndTheLengthChange()
        {
            const float quarterPi = 0.785398163f;
            Expect.Near(new Vector3(0.707106781f, 0.707106781f, 0f),
                Vector3.RotateTowards(new Vector3(1f, 0f, 0f), new Vector3(0f, 1f, 0f), quarterPi, 0f), 1e-5f, "an eighth turn");
            Expect.Near(new Vector3(0f, 2f, 0f),
                Vector3.RotateTowards(new Vector3(1f, 0f, 0f), new Vector3(0f, 3f, 0f), 10f, 1f), 1e-5f, "length grows by at most 1");
            Expect.Near(new Vector3(0f, 0f, 3f),
                Vector3.RotateTowards(new Vector3(0f, 0f, 1f), new Vector3(0f, 0f, 5f), 1f, 2f), 1e-5f, "same direction moves the length");
        }

        public static void OrthoNormalizeWritesBackThroughTheReferences()
        {
            Vector3 normal = new Vector3(0f, 2f, 0f);
            Vector3 tangent = new Vector3(1f, 1f, 0f);
            Vector3.OrthoNormalize(ref normal, ref tangent);
            Expect.Near(new Vector3(0f, 1f, 0f), normal, 1e-6f, "normal");
            Expect.Near(new Vector3(1f, 0f, 0f), tangent, 1e-6f, "tangent");

            Vector3 zeroNormal = Vector3.zero;
            Vector3 parallel = new Vector3(3f, 0f, 0f);
            Vector3.OrthoNormalize(ref zeroNormal, ref parallel);
            Expect.Near(new Vector3(1f, 0f, 0f), zeroNormal, 0f, "a zero normal becomes x");
            Check.Near(1.0, parallel.magnitude, 1e-6, "a parallel tangent becomes a unit vector");
            Check.Near(0.0, Vector3.Dot(zeroNormal, parallel), 1e-6, "perpendicular to the normal");

            Vector3 n = new Vector3(0f, 0f, 3f);
            Vector3 t = new Vector3(1f, 0f, 1f);
            Vector3 b = Vector3.zero;
            Vector3.OrthoNormalize(ref n, ref t, ref b);
            Expect.Near(new Vector3(0f, 0f, 1f), n, 1e-6f, "three-vector normal");
            Expect.Near(new Vector3(1f, 0f, 0f), t, 1e-6f, "three-vector tangent");
            Expect.Near(new Vector3(0f, 1f, 0f), b, 1e-6f, "a vanished binormal is normal x tangent");
        }

        // Vectors much longer than 2^30 gave NaN, or turned about no axis at all (a Slerp of two
        // vectors of length 1e10 stayed on the first): they turn and blend as their directions and
        // lengths say.
        public static void LongVectorsTurnAndBlendAsShortOnesDo()
        {
            foreach (float length in new float[] { 1e10f, 1e20f, 1e38f })
            {
                Vector3 east = new Vector3(3f, 0f, 0f) * length;
                Vector3 north = new Vector3(0f, 0f, 2f) * length;
                Vector3 halfway = Vector3.Slerp(east, north, 0.5f) / length;
                Expect.Near(new Vector3(1.767767f, 0f, 1.767767f), halfway, 1e-5f, "Slerp halfway at " + length);
                Expect.Near(new Vector3(0f, 0f, 3f), Vector3.RotateTowards(east, north, 0.5f * Mathf.PI, 0f) / length, 1e-5f, "RotateTowards at " + length);
                Expect.Near(new Vector3(0f, 0f, 1f), Quaternion.FromToRotation(east, north) * new Vector3(1f, 0f, 0f), 1e-5f, "FromToRotation at " + length);
                Expect.Near(new Vector3(1f, 0f, 0f), Quaternion.LookRotation(east, new Vector3(0f, length, length)) * new Vector3(0f, 0f, 1f), 1e-5f, "LookRotation at " + length);
            }
            Expect.Near(new Vector3(1.767767f, 0f, 1.767767f), Vector3.Slerp(new Vector3(3f, 0f, 0f), new Vector3(0f, 0f, 2f), 0.5f), 1e-6f, "short vectors as before");
        }
    }
}
