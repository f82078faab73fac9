using System;
using System.Runtime.CompilerServices;
using IlvarEngine;

namespace PlayerTests
{
    // What the scripts tell the native tests: one entry per call, in the order the player's own
    // record keeps with its native hooks.
    public static class Record
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Call(string text);
    }

    public class StepCounter : MonoBehaviour
    {
        void FixedUpdate() { Record.Call("Script.FixedUpdate"); }
        void Update() { Record.Call("Script.Update"); }
        void LateUpdate() { Record.Call("Script.LateUpdate"); }
    }

    // Keeps the player running when its quit may be refused.
    public class QuitCanceller : MonoBehaviour
    {
        void OnApplicationQuit()
        {
            Record.Call("Script.OnApplicationQuit");
            Application.CancelQuit();
        }
    }

    // Quits the player from the Update of the given frame; prints to the standard output, which is
    // all a test sees of the player executable.
    public class QuitsAfterFrames : MonoBehaviour
    {
        public int frames = 1;
        // Whether it asks for an asset unload just before, the operation kept to the end (a static
        // field is never collected before the scripting runtime shuts down).
        public bool unloadsFirst;
        int updates;
        static AsyncOperation unload;

        void Update()
        {
            if (++updates == frames)
            {
                if (unloadsFirst)
                    unload = Resources.UnloadUnusedAssets();
                Console.WriteLine("Quitting in frame " + updates);
                Application.Quit();
            }
        }

        void OnApplicationQuit()
        {
            Console.WriteLine("OnApplicationQuit after " + updates + " frames" + (unload != null ? ", an unload held" : ""));
        }
    }

    // Prints one line beyond ASCII on the class library's console in its first frame.
    public class PrintsAccentedLine : MonoBehaviour
    {
        void Start()
        {
            Console.WriteLine("Caf\u00e9 \u2713");
        }
    }
}
