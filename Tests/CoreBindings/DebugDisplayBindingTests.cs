using System;
using System.Collections.Generic;
using IlvarEngine;

namespace IlvarTests
{
    public static class DebugDisplayBindingTests
    {
        public static void LogLevelsChooseTheEntryType()
        {
            TestHost.TakeLogMessages();
            Debug.Log("plain");
            Debug.LogWarning("careful");
            Debug.LogError("broken");
            // Levels past the warning are errors.
            BindingHost.Call(typeof(Debug), null, "Internal_Log", 5, "level five", null);
            Check.Equal("[Log] plain | [Warning] careful | [Error] broken | [Error] level five", BindingHost.Log(), "entries");

            Debug.LogException(new InvalidOperationException("boom"));
            string[] entries = TestHost.TakeLogMessages();
            Check.Equal(1, entries.Length, "one entry for the exception");
            Check.True(entries.Length == 1 && entries[0].StartsWith("[Exception]") && entries[0].Contains("boom"), "the exception's entry: " + string.Join(" | ", entries));
        }

        public static void EditorAidsAnswerConstants()
        {
            TestHost.TakeLogMessages();
            Debug.DrawLine(Vector3.zero, Vector3.one, Color.red, 1f, false);
            Debug.Break();
            Debug.DebugBreak();
            Debug.ClearDeveloperConsole();
            Debug.developerConsoleVisible = true;
            Check.False(Debug.developerConsoleVisible, "no developer console");
            Check.NothingLogged("editor aids");
            BindingHost.Call(typeof(Debug), null, "OpenConsoleFile");
            Check.Equal("[Error] Opening Console File is not supported on this platform.", BindingHost.Log(), "console file");

            Check.False(Debug.isDebugBuild, "no build settings");
            BindingHost.SetBuildLevels(new string[] { "Assets/Menu.scene" });
            Check.True(Debug.isDebugBuild, "the build settings' flag");
        }

        private sealed class Received
        {
            public readonly List<string> entries = new List<string>();

            public void Handle(string logString, string stackTrace, LogType type)
            {
                lock (entries)
                    entries.Add(type + ": " + logString);
            }

            public string Take()
            {
                lock (entries)
                {
                    string text = string.Join(" | ", entries.ToArray());
                    entries.Clear();
                    return text;
                }
            }
        }

        public static void TheLogHandlerHearsEntriesOfTheThreadsItWasRegisteredFor()
        {
            Received received = new Received();
            try
            {
                Application.RegisterLogCallback(received.Handle);
                Debug.Log("main");
                Debug.LogWarning("warned");
                BindingHost.LogFromOtherThread("from an attached thread", true);
                Check.Equal("Log: main | Warning: warned", received.Take(), "main thread only");

                Application.RegisterLogCallbackThreaded(received.Handle);
                BindingHost.LogFromOtherThread("attached", true);
                BindingHost.LogFromOtherThread("not attached", false);
                Check.Equal("Log: attached", received.Take(), "any attached thread");

                Application.RegisterLogCallback(null);
                Debug.Log("after removal");
                Check.Equal("", received.Take(), "removed");
            }
            finally
            {
                Application.RegisterLogCallback(null);
                BindingHost.RestoreLogRecording();
            }
        }

        public static void TheHostsScreensBecomeTheDisplayList()
        {
            BindingHost.RecreateDisplays(new IntPtr[] { new IntPtr(16), new IntPtr(32) });
            Check.Equal(2, Display.displays.Length, "two displays");
            Check.True(Display.main == Display.displays[0], "the first is the main one");
            Check.Equal(new IntPtr(16), BindingHost.Field(typeof(Display), Display.main, "nativeDisplay"), "main handle");
            Check.Equal(1016, Display.main.systemWidth, "system width");
            Check.Equal(2016, Display.main.systemHeight, "system height");
            Check.Equal(1032, Display.displays[1].renderingWidth, "rendering width");
            Check.Equal(2032, Display.displays[1].renderingHeight, "rendering height");

            RenderBuffer color = Display.displays[1].colorBuffer;
            RenderBuffer depth = Display.displays[1].depthBuffer;
            Check.Equal(new IntPtr(33), BindingHost.Field(typeof(RenderBuffer), color, "m_BufferPtr"), "colour buffer");
            Check.Equal(new IntPtr(34), BindingHost.Field(typeof(RenderBuffer), depth, "m_BufferPtr"), "depth buffer");
            Display.displays[1].SetRenderingResolution(640, 480);
            Check.Equal("32: 640x480", BindingHost.LastResolution(), "resolution asked of the second display");

            BindingHost.RecreateDisplays(new IntPtr[] { IntPtr.Zero });
        }
    }
}
