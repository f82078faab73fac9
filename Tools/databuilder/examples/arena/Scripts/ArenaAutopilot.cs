using System;
using IlvarEngine;

namespace Arena
{
    // Plays the arena without a person when ILVAR_ARENA_AUTOPLAY is set: sweeps the laser over the
    // crates while the turret fires 300 shots a second for twenty seconds of game time, compares
    // the managed heap, the count of game objects and the frame time at the start and the end of
    // the stream, captures "arena.png" into the Documents folder and quits. ILVAR_ARENA_AUTOPLAY=short
    // fires for about seven seconds instead and measures one sweep over the crates of it.
    public class ArenaAutopilot : MonoBehaviour
    {
        public ArenaGame game;
        public Turret turret;

        // The measures are over a whole sweep each (Cycle frames), the aim's path draws differently;
        // they start once the first shots' lifetime is over, the stream level.
        const int FireFrom = 30, Cycle = 150;
        int m_Measure = 120, m_FireUntil = 630, m_Quit = 700;

        bool m_Active;
        int m_Frames;
        long m_HeapStart;
        int m_ObjectsStart;
        float m_ClockStart, m_ClockEarly, m_ClockLate;

        void Start()
        {
            string mode = Environment.GetEnvironmentVariable("ILVAR_ARENA_AUTOPLAY");
            m_Active = !string.IsNullOrEmpty(mode);
            if (!m_Active)
                return;
            if (mode == "short")
            {
                m_Measure = FireFrom + 50;
                m_FireUntil = m_Measure + Cycle + 1;
                m_Quit = m_FireUntil + 70;
            }
            QualitySettings.vSyncCount = 0;
            Application.targetFrameRate = -1;
            Time.captureFramerate = 30;
            turret.Steered = true;
        }

        static int GameObjects()
        {
            return FindObjectsOfType(typeof(GameObject)).Length;
        }

        void Update()
        {
            if (!m_Active)
                return;
            ++m_Frames;
            // The aim sweeps from crate to crate, a second each.
            Crate[] crates = game.crates;
            int target = (m_Frames / 30) % crates.Length;
            turret.AimAt(crates[target].transform.position);
            turret.Firing = m_Frames >= FireFrom && m_Frames < m_FireUntil;
            if (m_Frames == m_Measure)
            {
                m_HeapStart = GC.GetTotalMemory(true);
                m_ObjectsStart = GameObjects();
                m_ClockStart = Time.realtimeSinceStartup;
            }
            if (m_Frames == m_Measure + Cycle)
                m_ClockEarly = Time.realtimeSinceStartup - m_ClockStart;
            if (m_Frames == m_FireUntil - Cycle)
                m_ClockLate = Time.realtimeSinceStartup;
            if (m_Frames == m_FireUntil - 1)
            {
                m_ClockLate = Time.realtimeSinceStartup - m_ClockLate;
                long heap = GC.GetTotalMemory(true);
                int hit = 0;
                foreach (Crate crate in crates)
                    hit += crate.HitCount > 0 ? 1 : 0;
                Debug.Log(string.Format("Arena: fired {0}, flying {1}, hits {2} on {3} crates, heap {4} KB -> {5} KB, game objects {6} -> {7}, frame {8:0.0} ms -> {9:0.0} ms, paints {10}, monitor aspect {11:0.00}",
                                        turret.Fired, Shot.Alive, Shot.Hits, hit, m_HeapStart / 1024, heap / 1024, m_ObjectsStart, GameObjects(),
                                        m_ClockEarly * 1000f / Cycle, m_ClockLate * 1000f / Cycle, game.Paints, game.monitor.aspect));
                Application.CaptureScreenshot("arena.png");
            }
            if (m_Frames == m_Quit)
            {
                Debug.Log(string.Format("Arena: done, flying {0}, game objects {1}", Shot.Alive, GameObjects()));
                Application.Quit();
            }
        }
    }
}
