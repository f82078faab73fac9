using System.IO;
using System.Text;

namespace IlvarEngine
{
    // Byte-level escaping behind forms and URL escaping: URL escaping with '%' and '+'
    // (lower-case hex), quoted-printable with '=' and '_' (upper-case hex), and a printable-ASCII test.
    // Escaped output is ASCII.
    public static class WWWTranscoder
    {
        private static readonly byte[] s_UpperHexDigits = WWW.DefaultEncoding.GetBytes("0123456789ABCDEF");
        private static readonly byte[] s_LowerHexDigits = WWW.DefaultEncoding.GetBytes("0123456789abcdef");
        private static readonly byte s_URLEscape = (byte)'%';
        private static readonly byte s_URLSpace = (byte)'+';
        // Everything that would end or split a URL component, or a quoted header value.
        private static readonly byte[] s_URLReserved = WWW.DefaultEncoding.GetBytes("\"#$%&()+,/:;<=>?@[\\]^`{|}");
        private static readonly byte s_QPEscape = (byte)'=';
        private static readonly byte s_QPSpace = (byte)'_';
        // The encoded word's own delimiters, and what would end the quoted parameter it sits in.
        private static readonly byte[] s_QPReserved = WWW.DefaultEncoding.GetBytes("=?_\"\\()<>");

        // A digit that is not hexadecimal makes the byte '?'.
        public static byte HexPairToByte(byte[] b, int offset)
        {
            byte result = 0;
            for (int i = offset; i < offset + 2; i++)
            {
                result *= 16;
                int d = b[i];
                if (d >= '0' && d <= '9')
                    d -= '0';
                else if (d >= 'A' && d <= 'F')
                    d -= 'A' - 10;
                else if (d >= 'a' && d <= 'f')
                    d -= 'a' - 10;
                else
                    return (byte)'?';
                result += (byte)d;
            }
            return result;
        }

        public static byte[] ByteToHexPair(byte b, byte[] hexChars)
        {
            return new byte[] { hexChars[b >> 4], hexChars[b & 15] };
        }

        public static string URLEncode(string input)
        {
            return URLEncode(input, Encoding.UTF8);
        }

        public static string URLEncode(string input, Encoding e)
        {
            byte[] encoded = Encode(e.GetBytes(input), s_URLEscape, s_URLSpace, s_URLReserved, false);
            return WWW.DefaultEncoding.GetString(encoded, 0, encoded.Length);
        }

        public static byte[] URLEncode(byte[] input)
        {
            return Encode(input, s_URLEscape, s_URLSpace, s_URLReserved, false);
        }

        public static string QuotedPrintableEncode(string input)
        {
            return QuotedPrintableEncode(input, Encoding.UTF8);
        }

        public static string QuotedPrintableEncode(string input, Encoding e)
        {
            byte[] encoded = Encode(e.GetBytes(input), s_QPEscape, s_QPSpace, s_QPReserved, true);
            return WWW.DefaultEncoding.GetString(encoded, 0, encoded.Length);
        }

        public static byte[] QuotedPrintableEncode(byte[] input)
        {
            return Encode(input, s_QPEscape, s_QPSpace, s_QPReserved, true);
        }

        public static byte[] Encode(byte[] input, byte escapeChar, byte space, byte[] forbidden, bool uppercase)
        {
            using (MemoryStream output = new MemoryStream(input.Length * 2))
            {
                for (int i = 0; i < input.Length; i++)
                {
                    byte b = input[i];
                    if (b == 32)
                        output.WriteByte(space);
                    else if (b < 32 || b > 126 || IsReserved(forbidden, b))
                    {
                        output.WriteByte(escapeChar);
                        output.Write(ByteToHexPair(b, uppercase ? s_UpperHexDigits : s_LowerHexDigits), 0, 2);
                    }
                    else
                        output.WriteByte(b);
                }
                return output.ToArray();
            }
        }

        private static bool IsReserved(byte[] array, byte b)
        {
            for (int i = 0; i < array.Length; i++)
            {
                if (array[i] == b)
                    return true;
            }
            return false;
        }

        public static string URLDecode(string input)
        {
            return URLDecode(input, Encoding.UTF8);
        }

        public static string URLDecode(string input, Encoding e)
        {
            byte[] decoded = Decode(WWW.DefaultEncoding.GetBytes(input), s_URLEscape, s_URLSpace);
            return e.GetString(decoded, 0, decoded.Length);
        }

        public static byte[] URLDecode(byte[] input)
        {
            return Decode(input, s_URLEscape, s_URLSpace);
        }

        public static string QuotedPrintableDecode(string input)
        {
            return QuotedPrintableDecode(input, Encoding.UTF8);
        }

        public static string QuotedPrintableDecode(string input, Encoding e)
        {
            byte[] decoded = Decode(WWW.DefaultEncoding.GetBytes(input), s_QPEscape, s_QPSpace);
            return e.GetString(decoded, 0, decoded.Length);
        }

        public static byte[] QuotedPrintableDecode(byte[] input)
        {
            return Decode(input, s_QPEscape, s_QPSpace);
        }

        // An escape among the last two bytes has no digits to take: it stays as it is.
        public static byte[] Decode(byte[] input, byte escapeChar, byte space)
        {
            using (MemoryStream output = new MemoryStream(input.Length))
            {
                for (int i = 0; i < input.Length; i++)
                {
                    if (input[i] == space)
                        output.WriteByte(32);
                    else if (input[i] == escapeChar && i + 2 < input.Length)
                    {
                        output.WriteByte(HexPairToByte(input, i + 1));
                        i += 2;
                    }
                    else
                        output.WriteByte(input[i]);
                }
                return output.ToArray();
            }
        }

        public static bool AllPrintableAscii(string s)
        {
            return AllPrintableAscii(s, Encoding.UTF8);
        }

        public static bool AllPrintableAscii(string s, Encoding e)
        {
            return AllPrintableAscii(e.GetBytes(s));
        }

        public static bool AllPrintableAscii(byte[] input)
        {
            for (int i = 0; i < input.Length; i++)
            {
                if (input[i] < 32 || input[i] > 126)
                    return false;
            }
            return true;
        }
    }
}
