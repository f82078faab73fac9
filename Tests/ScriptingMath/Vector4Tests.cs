using System;
using IlvarEngine;

namespace IlvarTests
{
    public static class Vector4Tests
    {
        public static void NormalisationAndMoveTowards()
        {
            Check.Equal(Vector4.zero, Vector4.Normalize(new Vector4(0.000005f, 0f, 0f, 0f)), "not above the cut-off");
            Check.Equal(new Vector4(0.6f, 0f, 0.8f, 0f), Vector4.Normalize(new Vector4(3f, 0f, 4f, 0f)), "(3, 0, 4, 0)");
            Vector4 v = new Vector4(0f, 0f, 0f, 2f);
            Check.Equal(new Vector4(0f, 0f, 0f, 1f), v.normalized, "normalized");
            Check.Equal(new Vector4(0f, 0f, 0f, 2f), v, "normalized leaves the vector");
            v.Normalize();
            Check.Equal(new Vector4(0f, 0f, 0f, 1f), v, "Normalize in place");

            Vector4 target = new Vector4(3f, 4f, 0f, 0f);
            Check.Equal(new Vector4(1.2f, 1.6f, 0f, 0f), Vector4.MoveTowards(Vector4.zero, target, 2f), "step of 2");
            Check.Equal(target, Vector4.MoveTowards(Vector4.zero, target, 5f), "step of the distance");
            Check.Equal(target, Vector4.MoveTowards(Vector4.zero, target, 50f), "longer step");
        }

        public static void EqualityOperatorsAreTolerant()
        {
            Vector4 a = new Vector4(1f, 2f, 3f, 4f);
            Check.True(a == new Vector4(1f, 2f, 3f, 4.000009f), "squared difference about 8.1e-11");
            Check.False(a == new Vector4(1f, 2f, 3f, 4.00002f), "squared difference about 4e-10");
            Check.True(a != new Vector4(1f, 2f, 3f, 4.00002f), "!= beyond the threshold");
            Vector4 nan = new Vector4(float.NaN, 0f, 0f, 0f);
            Vector4 nanCopy = nan;
            Check.False(nan == a || nan != a || nan == nanCopy || nan != nanCopy, "NaN is neither == nor !=");
            Check.True(nan.Equals(nanCopy), "Equals of NaN");
            Check.False(a.Equals(new Vector4(1f, 2f, 3f, 4.000009f)), "Equals is exact");
            // 0x3F800000 ^ (0x40000000 << 2) ^ (0x40400000 >> 2) ^ (0x40800000 >> 1)
            Check.Equal(0x0FD00000, a.GetHashCode(), "hash");
        }

        public static void ConversionsDropAndZeroComponents()
        {
            Vector3 v3 = new Vector4(1f, 2f, 3f, 4f);
            Check.Equal(new Vector3(1f, 2f, 3f), v3, "to Vector3");
            Vector4 back = v3;
            Check.Equal(new Vector4(1f, 2f, 3f, 0f), back, "from Vector3");
            Vector2 v2 = new Vector4(1f, 2f, 3f, 4f);
            Check.Equal(new Vector2(1f, 2f), v2, "to Vector2");
            Vector4 fromTwo = new Vector2(1f, 2f);
            Check.Equal(new Vector4(1f, 2f, 0f, 0f), fromTwo, "from Vector2");
            Check.Equal(new Vector4(1f, 2f, 0f, 0f), new Vector4(1f, 2f), "two-component constructor");
        }

        public static void ProjectionHasNoCutOff()
        {
            Check.Equal(new Vector4(0f, 2f, 0f, 0f), Vector4.Project(new Vector4(1f, 2f, 3f, 4f), new Vector4(0f, 5f, 0f, 0f)), "onto y");
            Vector4 ontoZero = Vector4.Project(new Vector4(1f, 2f, 3f, 4f), Vector4.zero);
            Check.True(float.IsNaN(ontoZero.x), "onto zero is NaN");
            Check.Equal(5f, Vector4.Distance(new Vector4(1f, 0f, 0f, 1f), new Vector4(1f, 3f, 0f, 5f)), "Distance");
        }

        public static void IndexerRaisesOutsideTheComponents()
        {
            Vector4 v = new Vector4(1f, 2f, 3f, 4f);
            Check.Equal(4f, v[3], "v[3]");
            Check.Throws<IndexOutOfRangeException>(() => { float f = v[4]; }, "v[4]");
            Check.Throws<IndexOutOfRangeException>(() => { float f = v[-1]; }, "v[-1]");
        }
    }
}
