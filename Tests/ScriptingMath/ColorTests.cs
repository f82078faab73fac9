using System;
using IlvarEngine;

namespace IlvarTests
{
    public static class ColorTests
    {
        public static void ConversionToBytesClampsAndTruncates()
        {
            object[][] cases =
            {
                new object[] { new Color(1f, 0.5f, 0.999f, 0f), new Color32(255, 127, 254, 0) },
                new object[] { new Color(2f, -1f, float.NaN, 0.5f), new Color32(255, 0, 0, 127) },
            };
            foreach (object[] c in cases)
            {
                Color32 converted = (Color)c[0];
                Check.Equal(c[1], converted, "Color32 of " + ((Color)c[0]).ToString("R"));
            }
        }

        public static void ConversionFromBytesDividesBy255()
        {
            Color c = new Color32(255, 128, 0, 51);
            Check.Equal(1f, c.r, "255");
            Check.Equal(0.501960814f, c.g, "128");
            Check.Equal(0f, c.b, "0");
            Check.Equal(0.2f, c.a, "51");
        }

        public static void InterpolationClampsT()
        {
            Color a = new Color(0f, 0f, 0f, 0f);
            Color b = new Color(1f, 0.5f, 0.25f, 1f);
            Check.Equal(b, Color.Lerp(a, b, 1.5f), "Color t = 1.5");
            Check.Equal(new Color(0.5f, 0.25f, 0.125f, 0.5f), Color.Lerp(a, b, 0.5f), "Color t = 0.5");
            Color32 ten = new Color32(10, 10, 10, 10);
            Color32 none = new Color32(0, 0, 0, 0);
            Check.Equal(new Color32(5, 5, 5, 5), Color32.Lerp(ten, none, 0.5f), "Color32 t = 0.5");
            Check.Equal(new Color32(4, 4, 4, 4), Color32.Lerp(ten, none, 0.55f), "Color32 4.5 truncates");
            Check.Equal(new Color32(127, 127, 127, 127), Color32.Lerp(none, new Color32(255, 255, 255, 255), 0.5f), "Color32 127.5 truncates");
            Check.Equal(ten, Color32.Lerp(ten, none, -3f), "Color32 t = -3");
        }

        public static void GrayscaleWeightsTheChannels()
        {
            Check.Equal(1f, Color.white.grayscale, "white");
            Check.Equal(0.114f, Color.blue.grayscale, "blue");
            Check.Equal(0f, new Color(0f, 0f, 0f, 1f).grayscale, "alpha is ignored");
        }

        public static void EqualityGoesThroughVector4()
        {
            Color c = new Color(0.2f, 0.4f, 0.6f, 0.8f);
            Check.False(c == new Color(0.2f, 0.4f, 0.6f, 0.801f), "0.001 in alpha");
            Check.True(c != new Color(0.2f, 0.4f, 0.6f, 0.801f), "!= for 0.001 in alpha");
            Check.True(c == new Color(0.200005f, 0.4f, 0.6f, 0.8f), "5e-6 in red");
            Check.False(c.Equals(new Color(0.200005f, 0.4f, 0.6f, 0.8f)), "Equals is exact");
            Check.False(c.Equals((Vector4)c), "a Vector4 is not a Color");
            Check.Equal(((Vector4)c).GetHashCode(), c.GetHashCode(), "the hash of the Vector4");
        }

        public static void ArithmeticIncludesAlpha()
        {
            Check.Equal(new Color(1f, 1f, 1f, 0.5f), Color.white * new Color(1f, 1f, 1f, 0.5f), "colour product");
            Check.Equal(new Color(0.4f, 0.8f, 1.2f, 1.6f), new Color(0.2f, 0.4f, 0.6f, 0.8f) * 2f, "times 2");
            Check.Equal(new Color(0.1f, 0.2f, 0.3f, 0.4f), new Color(0.2f, 0.4f, 0.6f, 0.8f) / 2f, "divided by 2");
            Check.Equal(new Color(0f, 0f, 0f, 0f), Color.black - Color.black, "difference");
        }

        public static void NamedColours()
        {
            Check.Equal(new Color(1f, 235f / 255f, 4f / 255f, 1f), Color.yellow, "yellow");
            Check.False(Color.yellow == new Color(1f, 1f, 0f, 1f), "yellow is not pure yellow");
            Check.Equal(Color.gray, Color.grey, "gray and grey");
            Check.Equal(new Color(0f, 0f, 0f, 0f), Color.clear, "clear");
            Check.Equal(new Color(0.1f, 0.2f, 0.3f, 1f), new Color(0.1f, 0.2f, 0.3f), "three channels give alpha 1");
        }

        public static void ColourSpacesLeaveAlphaUnchanged()
        {
            Color c = new Color(1f, 0.5f, 0f, 0.25f);
            Color linear = c.linear;
            Check.Equal(0.25f, linear.a, "linear alpha");
            Check.Equal(1f, linear.r, "linear of 1");
            Check.Near(0.214041, linear.g, 1e-6, "linear of 0.5");
            Color gamma = c.gamma;
            Check.Equal(0.25f, gamma.a, "gamma alpha");
            Check.Equal(0f, gamma.b, "gamma of 0");
        }

        public static void IndexerRaisesOutsideTheChannels()
        {
            Color c = new Color(0.1f, 0.2f, 0.3f, 0.4f);
            Check.Equal(0.4f, c[3], "c[3]");
            Check.Throws<IndexOutOfRangeException>(() => { float f = c[4]; }, "c[4]");
            Check.Throws<IndexOutOfRangeException>(() => { c[-1] = 0f; }, "setting c[-1]");
        }
    }
}
