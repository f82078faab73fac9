using System;
using IlvarEngine;

namespace EndToEndTests
{
    // Quits after three frames and, told of the quit, destroys its own game object at once; prints
    // "Destroyed itself on quit: True" when it is gone.
    public class QuitDestroyer : MonoBehaviour
    {
        private int m_Frames;

        void Update()
        {
            if (++m_Frames == 3)
                Application.Quit();
        }

        void OnApplicationQuit()
        {
            GameObject self = gameObject;
            DestroyImmediate(self);
            Console.WriteLine("Destroyed itself on quit: " + (self == null));
        }
    }
}
