using System;
using System.Collections;
using System.IO;
using IlvarEngine;

namespace EndToEndTests
{
    // Runs the plugin bindings' screenshot routine (PluginBindings.dll, found by name) in the player
    // and prints how it ended, then quits.
    public class PluginScreenshot : MonoBehaviour
    {
        private const string kFileName = "routine shot.png";
        private int m_Updates;

        void Update()
        {
            if (++m_Updates == 2)
                StartCoroutine(Run());
        }

        IEnumerator Run()
        {
            Type type = Type.GetType("ScreenshotRoutine, PluginBindings");
            if (type == null)
            {
                Console.WriteLine("No screenshot routine");
                Application.Quit();
                yield break;
            }
            IEnumerator routine = (IEnumerator)Activator.CreateInstance(type, kFileName);
            int start = Time.frameCount;
            yield return StartCoroutine(routine);
            bool captured = (bool)type.GetProperty("Captured").GetValue(routine, null);
            string path = Application.persistentDataPath + "/" + kFileName;
            long length = File.Exists(path) ? new FileInfo(path).Length : -1;
            Console.WriteLine("Routine ended: captured " + captured + ", " + length + " bytes, " + (Time.frameCount - start) + " frames, at " + path);
            Application.Quit();
        }
    }
}
