using System.Globalization;
using System.Threading;
using IlvarEngine;

namespace IlvarTests
{
    public static class TextFormTests
    {
        public static void ValueTypesFormatTheirComponentsInFieldOrder()
        {
            object[][] cases =
            {
                new object[] { new Vector2(1.04f, -2.96f).ToString(), "(1.0, -3.0)" },
                new object[] { new Vector2(1.04f, -2.96f).ToString("F2"), "(1.04, -2.96)" },
                new object[] { new Vector3(1f, 2f, 3f).ToString(), "(1.0, 2.0, 3.0)" },
                new object[] { new Vector3(0.125f, 2f, 3f).ToString("F3"), "(0.125, 2.000, 3.000)" },
                new object[] { new Vector4(1f, 2f, 3f, 4f).ToString(), "(1.0, 2.0, 3.0, 4.0)" },
                new object[] { new Vector4(1f, 2f, 3f, 4f).ToString("0"), "(1, 2, 3, 4)" },
                new object[] { new Quaternion(0f, 0f, 0f, 1f).ToString(), "(0.0, 0.0, 0.0, 1.0)" },
                new object[] { new Quaternion(0f, 0f, 0f, 1f).ToString("F2"), "(0.00, 0.00, 0.00, 1.00)" },
                new object[] { new Color(1f, 0.5f, 0f, 1f).ToString(), "RGBA(1.000, 0.500, 0.000, 1.000)" },
                new object[] { new Color(1f, 0.5f, 0f, 1f).ToString("F1"), "RGBA(1.0, 0.5, 0.0, 1.0)" },
                new object[] { new Color32(255, 128, 0, 51).ToString(), "RGBA(255, 128, 0, 51)" },
                new object[] { new Color32(255, 128, 0, 51).ToString("X2"), "RGBA(FF, 80, 00, 33)" },
                new object[] { new Rect(1f, 2f, 3f, 4f).ToString(), "(x:1.00, y:2.00, width:3.00, height:4.00)" },
                new object[] { new Rect(1f, 2f, 3f, 4f).ToString("F0"), "(x:1, y:2, width:3, height:4)" },
                new object[] { Matrix4x4.identity.ToString(), "1.00000\t0.00000\t0.00000\t0.00000\n0.00000\t1.00000\t0.00000\t0.00000\n0.00000\t0.00000\t1.00000\t0.00000\n0.00000\t0.00000\t0.00000\t1.00000\n" },
                new object[] { Matrix4x4.Scale(new Vector3(2f, 3f, 4f)).ToString("F0"), "2\t0\t0\t0\n0\t3\t0\t0\n0\t0\t4\t0\n0\t0\t0\t1\n" },
                new object[] { new Bounds(new Vector3(0f, 1f, 2f), Vector3.one).ToString(), "Center: (0.0, 1.0, 2.0), Extents: (0.5, 0.5, 0.5)" },
                new object[] { new Bounds(new Vector3(0f, 1f, 2f), Vector3.one).ToString("F2"), "Center: (0.00, 1.00, 2.00), Extents: (0.50, 0.50, 0.50)" },
                new object[] { new Ray(Vector3.zero, Vector3.up).ToString(), "Origin: (0.0, 0.0, 0.0), Direction: (0.0, 1.0, 0.0)" },
                new object[] { new Ray(Vector3.zero, Vector3.up).ToString("F0"), "Origin: (0, 0, 0), Direction: (0, 1, 0)" },
            };
            foreach (object[] c in cases)
                Check.Equal((string)c[1], (string)c[0], "text form");
        }

        public static void TextFollowsTheCurrentCulture()
        {
            Thread.CurrentThread.CurrentCulture = new CultureInfo("de-DE");
            Check.Equal("(1,5, 0,0, -2,0)", new Vector3(1.5f, 0f, -2f).ToString(), "Vector3 under de-DE");
            Check.Equal("(0,25, 1,00)", new Vector2(0.25f, 1f).ToString("F2"), "formatted Vector2 under de-DE");
        }
    }
}
