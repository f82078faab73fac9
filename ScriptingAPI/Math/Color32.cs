using System.Runtime.InteropServices;

namespace IlvarEngine
{
    // One byte per channel, four consecutive bytes in r, g, b, a order; crosses into internal calls
    // by reference as the native ColorRGBA32. Uses the object equality and hash of the runtime.
    [StructLayout(LayoutKind.Sequential)]
    public struct Color32
    {
        public byte r;
        public byte g;
        public byte b;
        public byte a;

        public Color32(byte r, byte g, byte b, byte a)
        {
            this.r = r;
            this.g = g;
            this.b = b;
            this.a = a;
        }

        // t is clamped to [0, 1]; each channel is truncated, not rounded.
        public static Color32 Lerp(Color32 a, Color32 b, float t)
        {
            t = Mathf.Clamp01(t);
            return new Color32(LerpChannel(a.r, b.r, t), LerpChannel(a.g, b.g, t), LerpChannel(a.b, b.b, t), LerpChannel(a.a, b.a, t));
        }

        private static byte LerpChannel(byte from, byte to, float t)
        {
            float difference = to - from;
            return TruncateToByte(from + (double)difference * t);
        }

        // Truncation toward zero keeping the low eight bits; NaN and negative values give 0.
        private static byte TruncateToByte(double v)
        {
            if (!(v > 0.0))
                return 0;
            return (byte)(uint)v;
        }

        // Clamped to [0, 1] and scaled by 255 with truncation: 0.5 gives 127, NaN gives 0.
        public static implicit operator Color32(Color c)
        {
            return new Color32(
                TruncateToByte((double)Mathf.Clamp01(c.r) * 255.0),
                TruncateToByte((double)Mathf.Clamp01(c.g) * 255.0),
                TruncateToByte((double)Mathf.Clamp01(c.b) * 255.0),
                TruncateToByte((double)Mathf.Clamp01(c.a) * 255.0));
        }

        public static implicit operator Color(Color32 c)
        {
            return new Color((float)(c.r / 255.0), (float)(c.g / 255.0), (float)(c.b / 255.0), (float)(c.a / 255.0));
        }

        public override string ToString()
        {
            return StringUtil.Format("RGBA({0}, {1}, {2}, {3})", r, g, b, a);
        }

        public string ToString(string format)
        {
            return StringUtil.Format("RGBA({0}, {1}, {2}, {3})", r.ToString(format), g.ToString(format), b.ToString(format), a.ToString(format));
        }
    }
}
