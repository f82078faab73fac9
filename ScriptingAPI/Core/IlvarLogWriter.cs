using System;
using System.IO;
using System.Runtime.CompilerServices;
using System.Text;

namespace IlvarEngine
{
    // The class library's console output, printed on the engine console as it comes (no newline
    // added).
    public sealed class IlvarLogWriter : TextWriter
    {
        // The character set of the environment the console wrote in: characters it cannot show
        // are printed as it would have printed them ('?' in an ASCII environment).
        static Encoding s_Terminal;

        // Makes a writer the console's output.
        public static void Init()
        {
            Encoding terminal = Console.OutputEncoding;
            s_Terminal = terminal != null && terminal.CodePage != 65001 && !(terminal is UnicodeEncoding) ? terminal : null;
            Console.SetOut(new IlvarLogWriter());
        }

        static string InTerminalCharacters(string s)
        {
            if (s_Terminal == null || s == null)
                return s;
            return s_Terminal.GetString(s_Terminal.GetBytes(s));
        }

        public override Encoding Encoding
        {
            get { return Encoding.UTF8; }
        }

        public override void Write(char value)
        {
            WriteStringToIlvarLog(InTerminalCharacters(value.ToString()));
        }

        public override void Write(string s)
        {
            WriteStringToIlvarLog(InTerminalCharacters(s));
        }

        // A null text prints nothing.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void WriteStringToIlvarLog(string s);
    }

    // The runtime host calls Install when script console output should reach the engine console.
    internal sealed class LogWriterInstaller
    {
        private LogWriterInstaller() {}

        internal static void Install()
        {
            IlvarLogWriter.Init();
        }
    }
}
