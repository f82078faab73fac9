using System;
using System.Collections;
using System.Runtime.CompilerServices;
using System.Text;
using IlvarEngine;

namespace IlvarTests
{
    // The loopback server and the frame loop of Tests/Web/WebTests.cpp.
    public static class WebHost
    {
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern string ServerURL(string path);
        // The drafts of the mail composers the general plugin opened since the last take.
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern string[] TakeMailComposers();
        // Requests received for the path, its query not counted.
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int RequestCount(string path);
        // "<method> <path and query>" of the last one; "<no request>".
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern string LastRequestLine(string path);
        // "<none>" without that header.
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern string LastHeader(string path, string name);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern byte[] LastBody(string path);
        // "multipart" then one "name|filename|type|hex" line per part, as Python's email reads them.
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern string ParseMultipart(byte[] body, string contentType);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void PumpDownloads();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void Frame();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetHardwareModel(string model);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern string PendingScreenshotPath();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void ClearScreenshot();

        public const double kTimeout = 20.0;

        public static bool PumpUntil(Func<bool> condition)
        {
            DateTime deadline = DateTime.UtcNow.AddSeconds(kTimeout);
            while (!condition())
            {
                if (DateTime.UtcNow > deadline)
                    return false;
                PumpDownloads();
            }
            return true;
        }

        // Frames until the condition holds.
        public static bool FramesUntil(Func<bool> condition)
        {
            DateTime deadline = DateTime.UtcNow.AddSeconds(kTimeout);
            while (!condition())
            {
                if (DateTime.UtcNow > deadline)
                    return false;
                Frame();
            }
            return true;
        }

        public static WWW Done(WWW request)
        {
            Check.True(PumpUntil(() => request.isDone), "done: " + request.url);
            return request;
        }

        // Drives a routine by hand: a yielded WWW is waited for, anything else is one step.
        public static int Drive(IEnumerator routine, int maximumSteps)
        {
            int steps = 0;
            while (steps < maximumSteps && routine.MoveNext())
            {
                ++steps;
                WWW request = routine.Current as WWW;
                if (request != null)
                    Done(request);
            }
            return steps;
        }

        public static string Hex(byte[] bytes)
        {
            StringBuilder text = new StringBuilder();
            foreach (byte b in bytes)
                text.Append(b.ToString("x2"));
            return text.ToString();
        }

        public static string Log()
        {
            return string.Join(" | ", TestHost.TakeLogMessages());
        }
    }
}
