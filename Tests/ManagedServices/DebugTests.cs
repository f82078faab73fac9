using System;
using System.IO;
using System.Text;
using IlvarEngine;
using Object = IlvarEngine.Object;

namespace IlvarTests
{
    public static class DebugTests
    {
        public static void LevelsContextsAndNullMessages()
        {
            StandIns.TakeCalls();
            GameObject context = new GameObject("context");
            string id = StandIns.Ref(context);
            Debug.Log(null);
            Debug.Log(42, context);
            Debug.LogError(null);
            Debug.LogError("e", context);
            Debug.LogWarning("w");
            Debug.LogWarning("w", context);
            MonoBehaviour.print("p");
            Check.Equal("Internal_Log(0, Null, null) | Internal_Log(0, 42, " + id + ") | Internal_Log(2, Null, null) | Internal_Log(2, e, " + id +
                        ") | Internal_Log(1, w, null) | Internal_Log(1, w, " + id + ") | Internal_Log(0, p, null)", StandIns.Take(), "log calls");

            Check.Raises<NullReferenceException>(() => Debug.LogWarning(null), null, "LogWarning(null)");
            Check.Raises<NullReferenceException>(() => Debug.LogWarning(null, context), null, "LogWarning(null, context)");
            Check.Raises<NullReferenceException>(() => Debug.LogError(null, context), null, "LogError(null, context)");
            Check.Equal("", StandIns.Take(), "nothing logged for them");

            Debug.LogException(new InvalidOperationException("x"));
            Debug.LogException(new ArgumentException("y"), context);
            Check.Equal("Internal_LogException(InvalidOperationException, null) | Internal_LogException(ArgumentException, " + id + ")",
                        StandIns.Take(), "exceptions");
            Object.DestroyImmediate(context);
        }

        public static void LinesAndRaysTakeTheirDefaults()
        {
            StandIns.TakeCalls();
            Vector3 a = new Vector3(1f, 2f, 3f);
            Vector3 b = new Vector3(4f, 6f, 8f);
            Color red = new Color(1f, 0f, 0f, 0.5f);
            Debug.DrawLine(a, b);
            Debug.DrawLine(a, b, red);
            Debug.DrawLine(a, b, red, 2f);
            Debug.DrawLine(a, b, red, 2f, false);
            Debug.DrawRay(a, b);
            Debug.DrawRay(a, b, red, 3f, false);
            string[] calls = StandIns.TakeCalls();
            string[] expected = {
                "DrawLine((1, 2, 3), (4, 6, 8), (1, 1, 1, 1), 0, true)",
                "DrawLine((1, 2, 3), (4, 6, 8), (1, 0, 0, 0.5), 0, true)",
                "DrawLine((1, 2, 3), (4, 6, 8), (1, 0, 0, 0.5), 2, true)",
                "DrawLine((1, 2, 3), (4, 6, 8), (1, 0, 0, 0.5), 2, false)",
                "DrawLine((1, 2, 3), (5, 8, 11), (1, 1, 1, 1), 0, true)",
                "DrawLine((1, 2, 3), (5, 8, 11), (1, 0, 0, 0.5), 3, false)",
            };
            Check.Equal(string.Join(" | ", expected), string.Join(" | ", calls), "draw calls");
        }

        public static void TheConsoleWriterPassesTextUnchanged()
        {
            TextWriter saved = Console.Out;
            StandIns.TakeCalls();
            try
            {
                IlvarLogWriter.Init();
                Console.Write("two\nlines");
                Console.Write('c');
                Console.Write((string)null);
                Check.True(Console.Out.Encoding is UTF8Encoding, "the console writes UTF-8");
                Check.True(new IlvarLogWriter().Encoding is UTF8Encoding, "the writer's encoding");

                // The installer the runtime host calls makes a writer the console's output too.
                Console.SetOut(saved);
                EngineMembers.Call(EngineMembers.Class("IlvarEngine.LogWriterInstaller"), "Install");
                Console.Write("installed");
            }
            finally
            {
                Console.SetOut(saved);
            }
            Check.Equal("WriteStringToIlvarLog(two\nlines) | WriteStringToIlvarLog(c) | WriteStringToIlvarLog(null) | WriteStringToIlvarLog(installed)",
                        StandIns.Take(), "writes");
        }
    }
}
