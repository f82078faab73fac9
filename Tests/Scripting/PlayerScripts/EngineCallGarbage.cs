using System;
using IlvarEngine;

namespace ScriptingPlayerTests
{
    // Makes managed strings, arrays and objects through engine calls in a tight loop every frame,
    // so that the collector starts inside those calls, and forces a full collection every few
    // frames. Prints a line every 1000 frames and one when the last frame ran, then quits.
    public class EngineCallGarbage : MonoBehaviour
    {
        private const int kFrames = 10000;
        private const int kCallsPerFrame = 400;
        private const int kCollectEvery = 4;
        private int m_Frame;
        private long m_Characters;
        private int m_Raised;

        void Start()
        {
            // Frames back to back: the run's length is the calls' own cost, not the pacing's.
            QualitySettings.vSyncCount = 0;
            Application.targetFrameRate = -1;
        }

        void Update()
        {
            ++m_Frame;
            for (int i = 0; i < kCallsPerFrame; ++i)
            {
                m_Characters += Application.dataPath.Length;
                m_Characters += gameObject.name.Length;
                gameObject.name = "Garbage" + (i & 7);
                m_Characters += GetComponents<Component>().Length;
                if ((i & 15) == 0)
                {
                    // An engine call that raises (the scene has no tags): the exception reaches
                    // the script as from any call.
                    try
                    {
                        m_Characters += gameObject.tag.Length;
                    }
                    catch (IlvarException)
                    {
                        ++m_Raised;
                    }
                    GameObject made = new GameObject("Made" + i);
                    m_Characters += made.transform.name.Length;
                    DestroyImmediate(made);
                }
            }
            if (m_Frame % kCollectEvery == 0)
                GC.Collect();
            if (m_Frame % 1000 == 0)
                Console.WriteLine("Garbage frame " + m_Frame);
            if (m_Frame == kFrames)
            {
                Console.WriteLine("Garbage done after " + m_Frame + " frames (" + m_Characters + " characters, " + m_Raised + " raised)");
                Application.Quit();
            }
        }
    }
}
