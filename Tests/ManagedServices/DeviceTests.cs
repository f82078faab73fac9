using System;
using IlvarEngine;
using IlvarEngineInternal;
using Object = IlvarEngine.Object;

namespace IlvarTests
{
    public static class DeviceTests
    {
        public static void RefusedPreferencesRaiseAndMissingKeysGiveTheDefaults()
        {
            StandIns.TakeCalls();
            PlayerPrefs.SetInt("i", 3);
            PlayerPrefs.SetFloat("f", 0.5f);
            PlayerPrefs.SetString("s", "v");
            Check.Equal("TrySetInt(i, 3) | TrySetFloat(f, 0.5) | TrySetSetString(s, v)", StandIns.Take(), "stored");

            StandIns.SetAnswer("TrySet", 0);
            const string refused = "Could not store preference value";
            Check.Raises<PreferencesStoreException>(() => PlayerPrefs.SetInt("i", 3), refused, "SetInt refused");
            Check.Raises<PreferencesStoreException>(() => PlayerPrefs.SetFloat("f", 1f), refused, "SetFloat refused");
            Check.Raises<PreferencesStoreException>(() => PlayerPrefs.SetString("s", "v"), refused, "SetString refused");
            StandIns.SetAnswer("TrySet", 1);
            StandIns.TakeCalls();

            Check.Equal("", PlayerPrefs.GetString("missing"), "a missing string is empty, not null");
            Check.Equal(0, PlayerPrefs.GetInt("missing"), "int default");
            Check.Equal(0f, PlayerPrefs.GetFloat("missing"), "float default");
            Check.Equal("GetString(missing, ) | GetInt(missing, 0) | GetFloat(missing, 0)", StandIns.Take(), "defaults passed");
        }

        private static void RecreateDisplayList(IntPtr[] handles)
        {
            EngineMembers.Call(typeof(Display), "RecreateDisplayList", new object[] { handles });
        }

        public static void TheDisplayListStartsWithTheMainScreenAndIsRebuiltFromHandles()
        {
            StandIns.TakeCalls();
            Check.Equal(1, Display.displays.Length, "one display at start");
            Check.Equal(1000, Display.displays[0].renderingWidth, "of handle 0");
            Check.Equal(2000, Display.main.renderingHeight, "the main display has handle 0");
            Check.Equal(1000, Display.main.systemWidth, "system size");
            Display.main.SetRenderingResolution(640, 480);
            Check.Equal("GetRenderingExtImpl(0) | GetRenderingExtImpl(0) | GetSystemExtImpl(0) | SetRenderingResolutionImpl(0, 640, 480)",
                        StandIns.Take(), "handle 0 throughout");

            RecreateDisplayList(new IntPtr[] { new IntPtr(7), new IntPtr(9) });
            Check.Equal(2, Display.displays.Length, "one display per handle");
            Check.True(object.ReferenceEquals(Display.main, Display.displays[0]), "the first is the main display");
            Check.Equal(2007, Display.main.renderingHeight, "of handle 7");
            Check.Equal(1009, Display.displays[1].systemWidth, "of handle 9");

            Check.Raises<IndexOutOfRangeException>(() => RecreateDisplayList(new IntPtr[0]), null, "an empty list");
            Check.Equal(0, Display.displays.Length, "the empty list is kept");
            RecreateDisplayList(new IntPtr[] { IntPtr.Zero });
            StandIns.TakeCalls();
        }

        public static void CursorProfilerAndCameraDevices()
        {
            StandIns.TakeCalls();
            Cursor.SetCursor(null, CursorMode.Auto);
            Cursor.SetCursor(null, new Vector2(3f, 4f), CursorMode.ForceSoftware);
            Check.Equal("SetCursor(null, (0, 0), 0) | SetCursor(null, (3, 4), 1)", StandIns.Take(), "hot spots");

            GameObject target = new GameObject("target");
            Profiler.BeginSample("frame");
            Profiler.BeginSample("frame", target);
            Check.Equal("BeginSampleOnly(frame) | BeginSample(frame, " + StandIns.Ref(target) + ")", StandIns.Take(), "samples");
            Object.DestroyImmediate(target);

            int[] flags = { 0, 1, 2, 3 };
            bool[] facing = { false, true, false, true };
            for (int i = 0; i < flags.Length; ++i)
            {
                object device = new WebCamDevice();
                EngineMembers.Set(device, "m_Name", "cam");
                EngineMembers.Set(device, "m_Flags", flags[i]);
                Check.Equal(facing[i], ((WebCamDevice)device).facesUser, "flags " + flags[i]);
                Check.Equal("cam", ((WebCamDevice)device).name, "name");
            }
        }

        public static void ReproductionCaptureIsRefusedInThisPlayer()
        {
            Check.Raises<IlvarException>(() => Reproduction.CaptureScreenshot(), "This method only works with internal development builds.", "capture");
        }
    }
}
