using IlvarEngine;

namespace IlvarTests
{
    public static class RectTests
    {
        public static void ContainsIsClosedAtTheMinimumAndOpenAtTheMaximum()
        {
            Rect r = new Rect(0f, 0f, 10f, 10f);
            object[][] cases =
            {
                new object[] { new Vector2(0f, 0f), true },
                new object[] { new Vector2(10f, 5f), false },
                new object[] { new Vector2(5f, 10f), false },
                new object[] { new Vector2(9.999f, 9.999f), true },
                new object[] { new Vector2(-0.001f, 5f), false },
                new object[] { new Vector2(float.NaN, 5f), false },
            };
            foreach (object[] c in cases)
            {
                Vector2 p = (Vector2)c[0];
                Check.Equal((bool)c[1], r.Contains(p), "Contains " + p.ToString("R"));
                Check.Equal((bool)c[1], r.Contains(new Vector3(p.x, p.y, 100f)), "Contains with z " + p.ToString("R"));
            }
            Rect negative = new Rect(10f, 10f, -10f, -10f);
            Check.False(negative.Contains(new Vector2(5f, 5f)), "a negative size contains nothing");
            Check.False(negative.Contains(new Vector2(10f, 10f)), "not even its corner");
        }

        public static void EdgesAndMinMaxConstruction()
        {
            Rect r = Rect.MinMaxRect(10f, 10f, 0f, 0f);
            Check.Equal(new Rect(10f, 10f, -10f, -10f), r, "MinMaxRect(10, 10, 0, 0)");
            Rect s = new Rect(1f, 2f, 4f, 6f);
            Check.Equal(5f, s.xMax, "xMax");
            Check.Equal(8f, s.bottom, "bottom");
            Check.Equal(new Vector2(3f, 5f), s.center, "center");
            s.xMin = 7f;
            Check.Equal(7f, s.x, "xMin moved");
            Check.Equal(-2f, s.width, "beyond the right edge the width turns negative");
            Check.Equal(5f, s.xMax, "the right edge stays");
            s.yMin = 0f;
            Check.Equal(8f, s.yMax, "the bottom edge stays");
            s.xMax = 10f;
            Check.Equal(7f, s.x, "xMax keeps x");
            Check.Equal(3f, s.width, "xMax sets the width");
            s.center = new Vector2(0f, 0f);
            Check.Equal(new Rect(-1.5f, -4f, 3f, 8f), s, "center moves and keeps the size");
        }

        public static void HashesCombineTheFieldsInTheOrderXWidthYHeight()
        {
            Check.Equal(0x0EC00000, new Rect(1f, 2f, 3f, 4f).GetHashCode(), "(1, 2, 3, 4)");
            Check.Equal(unchecked((int)0xF0000000), new Rect(0f, -2f, 0f, 0f).GetHashCode(), "(0, -2, 0, 0): an arithmetic shift");
        }

        public static void OperatorsCompareExactlyAndNaNIsUnequalToItself()
        {
            Rect r = new Rect(1f, 2f, 3f, 4f);
            Check.True(r == new Rect(1f, 2f, 3f, 4f), "==");
            Check.False(r == new Rect(1f, 2f, 3f, 4.000001f), "no tolerance");
            Rect nan = new Rect(float.NaN, 0f, 1f, 1f);
            Rect copy = nan;
            Check.False(nan == copy, "NaN ==");
            Check.True(nan != copy, "NaN !=");
            Check.True(nan.Equals(copy), "Equals of a boxed copy");
            Check.False(r.Equals(new Vector4(1f, 2f, 3f, 4f)), "another type");
            Check.Equal(new Rect(1f, 2f, 3f, 4f), new Rect(r), "copy constructor");
        }
    }
}
