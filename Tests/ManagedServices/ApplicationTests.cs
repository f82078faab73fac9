using System;
using System.Globalization;
using System.Threading;
using IlvarEngine;

namespace IlvarTests
{
    public static class ApplicationTests
    {
        public static void EachLevelLoadFormPassesNameIndexAdditiveAndMustComplete()
        {
            StandIns.TakeCalls();
            object[][] cases = {
                new object[] { (Action)(() => Application.LoadLevel(3)), "LoadLevelAsync(null, 3, false, true)" },
                new object[] { (Action)(() => Application.LoadLevel("menu")), "LoadLevelAsync(menu, -1, false, true)" },
                new object[] { (Action)(() => Application.LoadLevelAsync(3)), "LoadLevelAsync(null, 3, false, false)" },
                new object[] { (Action)(() => Application.LoadLevelAsync("menu")), "LoadLevelAsync(menu, -1, false, false)" },
                new object[] { (Action)(() => Application.LoadLevelAdditiveAsync(3)), "LoadLevelAsync(null, 3, true, false)" },
                new object[] { (Action)(() => Application.LoadLevelAdditiveAsync("menu")), "LoadLevelAsync(menu, -1, true, false)" },
                new object[] { (Action)(() => Application.LoadLevelAdditive(3)), "LoadLevelAsync(null, 3, true, true)" },
                new object[] { (Action)(() => Application.LoadLevelAdditive("menu")), "LoadLevelAsync(menu, -1, true, true)" },
            };
            foreach (object[] c in cases)
            {
                ((Action)c[0])();
                Check.Equal((string)c[1], StandIns.Take(), (string)c[1]);
            }

            // An unknown level gives no operation; the load forms drop it without raising.
            Application.LoadLevel("missing");
            Check.True(Application.LoadLevelAsync("missing") == null, "no operation for a missing level");
            Check.Equal("LoadLevelAsync(missing, -1, false, true) | LoadLevelAsync(missing, -1, false, false)", StandIns.Take(), "missing");
        }

        public static void NameFormsOfTheLevelQueriesAndTheScreenshotDefault()
        {
            StandIns.TakeCalls();
            Check.Equal(1f, Application.GetStreamProgressForLevel("menu"), "stream progress");
            Check.True(Application.CanStreamedLevelBeLoaded("menu"), "can be loaded");
            Application.CaptureScreenshot("shot.png");
            EngineMembers.Call(typeof(Application), "ReplyToUserAuthorizationRequest", true);
            Check.Equal("GetStreamProgressForLevelByName(menu) | CanStreamedLevelBeLoadedByName(menu) | CaptureScreenshot(shot.png, 0) | " +
                        "ReplyToUserAuthorizationRequest(true, false)", StandIns.Take(), "forwarded calls");

            StandIns.SetAnswer("isEditor", 1);
            Check.False(Application.isRunningInPlayer, "in an editor");
            StandIns.SetAnswer("isEditor", 0);
            Check.True(Application.isRunningInPlayer, "in the player");
        }

        public static void ExternalEvalEndsTheStatementOnce()
        {
            StandIns.TakeCalls();
            Application.ExternalEval("a()");
            Application.ExternalEval("a();");
            Application.ExternalEval("");
            Check.Equal("Internal_ExternalCall(a();) | Internal_ExternalCall(a();) | Internal_ExternalCall()", StandIns.Take(), "eval");
        }

        public static void ExternalCallWritesScriptLiterals()
        {
            StandIns.TakeCalls();
            Application.ExternalCall("f", "q\"b\\l\nr\r", new object[] { 1, new int[] { 2, 3 }, new object[] { "x", null } }, true, false, null);
            Check.Equal("Internal_ExternalCall(f(\"q\\\"b\\\\l\\nr\\r\",[1,[2,3],[\"x\",null]],true,false,null);)", StandIns.Take(), "literals");
            Application.ExternalCall("g");
            Check.Equal("Internal_ExternalCall(g();)", StandIns.Take(), "no arguments");

            // The page reads "." as the decimal point whatever the device's culture.
            CultureInfo culture = Thread.CurrentThread.CurrentCulture;
            Thread.CurrentThread.CurrentCulture = new CultureInfo("de-DE");
            try
            {
                Application.ExternalCall("h", 1.5f, 2.25, -7);
            }
            finally
            {
                Thread.CurrentThread.CurrentCulture = culture;
            }
            Check.Equal("Internal_ExternalCall(h(1.5,2.25,-7);)", StandIns.Take(), "numbers");
        }

        private static string s_Heard = "";

        private static void First(string message, string stackTrace, LogType type)
        {
            s_Heard += "first " + message + " " + stackTrace + " " + type + ";";
        }

        private static void Second(string message, string stackTrace, LogType type)
        {
            s_Heard += "second " + message + " " + stackTrace + " " + type + ";";
        }

        private static void CallLogCallback(string message, string stackTrace, LogType type)
        {
            EngineMembers.Call(typeof(Application), "CallLogCallback", message, stackTrace, type);
        }

        public static void BothRegistrationsReplaceTheOneHandler()
        {
            StandIns.TakeCalls();
            s_Heard = "";
            Application.RegisterLogCallback(First);
            CallLogCallback("a", "at x", LogType.Log);
            Application.RegisterLogCallbackThreaded(Second);
            CallLogCallback("b", "at y", LogType.Warning);
            Check.Equal("first a at x Log;second b at y Warning;", s_Heard, "the later handler replaces the earlier");
            Check.Equal("SetLogCallbackDefined(true, false) | SetLogCallbackDefined(true, true)", StandIns.Take(), "registrations");

            Application.RegisterLogCallbackThreaded(null);
            CallLogCallback("c", "", LogType.Error);
            Application.RegisterLogCallback(null);
            Check.Equal("first a at x Log;second b at y Warning;", s_Heard, "no handler is called");
            Check.Equal("SetLogCallbackDefined(false, true) | SetLogCallbackDefined(false, false)", StandIns.Take(), "removal");
        }
    }
}
