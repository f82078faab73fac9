using System;
using IlvarEngine;

namespace Walker
{
    // Plays the game without a person when ILVAR_WALKER_AUTOPLAY is set: walks to the nearest gem
    // along the navigation mesh, pauses and resumes once, restarts a level where it is caught (at
    // most three times), and after the last level's win quits.
    public class WalkerAutopilot : MonoBehaviour
    {
        public WalkerPlayer walker;

        static int s_Restarts;
        static bool s_Paused;
        bool m_Active;
        int m_WonFrame = -1;
        int m_Frames;
        const float kFleeDistance = 4f;
        readonly NavMeshPath m_Path = new NavMeshPath();

        void Start()
        {
            m_Active = !string.IsNullOrEmpty(Environment.GetEnvironmentVariable("ILVAR_WALKER_AUTOPLAY"));
            if (!m_Active)
                return;
            walker.steered = true;
            // Frames back to back, each a fifteenth of a second of game time.
            QualitySettings.vSyncCount = 0;
            Application.targetFrameRate = -1;
            Time.captureFramerate = 15;
        }

        void Update()
        {
            if (!m_Active)
                return;
            WalkerGame game = WalkerGame.Current;
            if (game == null)
                return;
            ++m_Frames;
            if (!s_Paused && m_Frames == 30)
            {
                s_Paused = true;
                game.Pause();
                Debug.Log("Walker: autopilot paused");
                return;
            }
            if (!game.Playing && !game.Over && m_Frames == 40)
            {
                game.Resume();
                Debug.Log("Walker: autopilot resumed");
            }
            if (m_WonFrame >= 0)
            {
                // The won page shows for a second (captured into the Documents folder as
                // "walker-won.png") before the player quits.
                if (m_Frames == m_WonFrame + 10)
                    Application.CaptureScreenshot("walker-won.png");
                if (m_Frames == m_WonFrame + 30)
                    Application.Quit();
                return;
            }
            if (game.Over)
            {
                if (game.Left == 0)
                {
                    m_WonFrame = m_Frames;
                    Debug.Log("Walker: autopilot done");
                    return;
                }
                if (++s_Restarts > 3)
                {
                    Debug.Log("Walker: autopilot gave up");
                    Application.Quit();
                    return;
                }
                game.Restart();
                return;
            }
            walker.steerTarget = AwayFromChasers(NextCorner(NearestGem()));
        }

        // The way to the target, bent away from the chasers that are near.
        Vector3 AwayFromChasers(Vector3 target)
        {
            Vector3 at = walker.transform.position;
            Vector3 way = target - at;
            way.y = 0;
            way = way.normalized;
            foreach (IlvarEngine.Object found in FindObjectsOfType(typeof(Chaser)))
            {
                Vector3 away = at - ((Chaser)found).transform.position;
                away.y = 0;
                float d = away.magnitude;
                if (d < kFleeDistance && d > 0.01f)
                    way += away / d * (kFleeDistance - d) / kFleeDistance * 2f;
            }
            return at + way.normalized * 2f;
        }

        // The first corner of the navigation mesh's path to the target, around the walls.
        Vector3 NextCorner(Vector3 target)
        {
            Vector3 at = walker.transform.position;
            if (!NavMesh.CalculatePath(at, target, -1, m_Path) || m_Path.corners.Length < 2)
                return target;
            Vector3[] corners = m_Path.corners;
            for (int i = 1; i < corners.Length; ++i)
            {
                Vector3 d = corners[i] - at;
                d.y = 0;
                if (d.magnitude > 0.3f)
                    return corners[i];
            }
            return target;
        }

        Vector3 NearestGem()
        {
            Vector3 at = walker.transform.position;
            Vector3 best = at;
            float bestDistance = float.MaxValue;
            foreach (IlvarEngine.Object found in FindObjectsOfType(typeof(Pickup)))
            {
                Vector3 position = ((Pickup)found).transform.position;
                float d = (position - at).sqrMagnitude;
                if (d < bestDistance)
                {
                    bestDistance = d;
                    best = position;
                }
            }
            return best;
        }
    }
}
