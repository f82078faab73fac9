using System;
using System.Reflection;
using System.Runtime.CompilerServices;
using IlvarEngine;
using Object = IlvarEngine.Object;

namespace IlvarTests
{
    // The native host of the binding tests.
    internal static class BindingHost
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool QuitRequested();

        // Build settings whose level list holds the scenes (build index order).
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetBuildLevels(string[] scenes);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string PendingScreenshotPath();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int PendingScreenshotSuperSize();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void ClearScreenshot();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string DocumentsFolder();

        // What the reachability query reads: whether the flags could be read, and the flags.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetReachability(bool read, int flags);

        // The host's hand-over of its screens to Display.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void RecreateDisplays(IntPtr[] handles);

        // The last URL the platform was asked to open.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string OpenedURL();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string ServerURL(string path);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string ReceivedHeader(string path, string name);

        // "<width>x<height> <format> readable|unreadable", or "none".
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string DescribeTexture(Texture2D texture);

        // An empty 4 x 4 texture of the format.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern Texture2D MakeTexture(int format);

        // One turn of the URL-loading layer.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void PumpDownloads();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void RunMainThreadReleases();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int QueuedReleases();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void UpdatePreloading();

        // Logs the text on a thread of its own, attached to the runtime or not.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void LogFromOtherThread(string message, bool attach);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void RestoreLogRecording();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool IsLoaded(int instanceID);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void RegisterScript(Type type);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void RegisterUncompiledScript(string className);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern TextAsset MakeTextAsset(byte[] bytes);

        // "<handle>: <width>x<height>" of the last rendering resolution a display was asked for.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string LastResolution();

        // Where the group's bundle files are: "crates.ilvarweb" and "crates.bundle".
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string BundleFolder();

        public static bool PumpUntil(Func<bool> condition, double seconds)
        {
            DateTime deadline = DateTime.UtcNow.AddSeconds(seconds);
            while (!condition())
            {
                if (DateTime.UtcNow > deadline)
                    return false;
                PumpDownloads();
            }
            return true;
        }

        // The log entries since the last take, joined.
        public static string Log()
        {
            return string.Join(" | ", TestHost.TakeLogMessages());
        }

        // Collects, waits for the finalizers, then runs the releases they queued for the main thread.
        public static void CollectAndRelease()
        {
            GC.Collect();
            GC.WaitForPendingFinalizers();
            GC.Collect();
            RunMainThreadReleases();
        }

        // Non-public members of the engine's classes.
        public static object Call(Type type, object target, string name, params object[] arguments)
        {
            try
            {
                return type.GetMethod(name, BindingFlags.NonPublic | BindingFlags.Public | BindingFlags.Static | BindingFlags.Instance)
                    .Invoke(target, arguments);
            }
            catch (TargetInvocationException e)
            {
                throw e.InnerException;
            }
        }

        public static object Call(Type type, object target, string name, Type[] parameters, params object[] arguments)
        {
            try
            {
                return type.GetMethod(name, BindingFlags.NonPublic | BindingFlags.Public | BindingFlags.Static | BindingFlags.Instance, null, parameters, null)
                    .Invoke(target, arguments);
            }
            catch (TargetInvocationException e)
            {
                throw e.InnerException;
            }
        }

        public static object Field(Type type, object target, string name)
        {
            return type.GetField(name, BindingFlags.NonPublic | BindingFlags.Public | BindingFlags.Static | BindingFlags.Instance).GetValue(target);
        }
    }
}
