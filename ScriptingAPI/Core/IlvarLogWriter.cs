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
        // Makes a writer the console's output.
        public static void Init()
        {
            Console.SetOut(new IlvarLogWriter());
        }

        public override Encoding Encoding
        {
            get { return Encoding.UTF8; }
        }

        public override void Write(char value)
        {
            WriteStringToIlvarLog(value.ToString());
        }

        public override void Write(string s)
        {
            WriteStringToIlvarLog(s);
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
