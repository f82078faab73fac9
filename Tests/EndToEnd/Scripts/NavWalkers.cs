using System;
using System.Globalization;
using IlvarEngine;

namespace EndToEndTests
{
    // Sends Agent0 and Agent1 head-on along one lane across the path of a rolling ball that carries
    // an obstacle, and Agent2 over the off-mesh link to the far platform. Every 10 frames prints
    // each agent's and the ball's position; the first frame an agent stands on a link it says so;
    // after the last frame each agent's distance to its destination, then quits.
    public class NavWalkers : MonoBehaviour
    {
        private const int kFrames = 300;
        private static readonly Vector3[] kTargets = { new Vector3(18f, 0f, 8f), new Vector3(2f, 0f, 8.3f), new Vector3(28f, 0f, 14f) };
        private NavMeshAgent[] m_Agents = new NavMeshAgent[3];
        private Rigidbody m_Ball;
        private bool m_ReportedLink;
        private int m_Frames;

        void Awake()
        {
            // 30 steps of game time a second, run as fast as they come.
            Time.captureFramerate = 30;
            QualitySettings.vSyncCount = 0;
            Application.targetFrameRate = -1;
        }

        void Start()
        {
            for (int i = 0; i < m_Agents.Length; ++i)
            {
                m_Agents[i] = GameObject.Find("Agent" + i).GetComponent<NavMeshAgent>();
                Console.WriteLine("Destination " + i + " accepted: " + m_Agents[i].SetDestination(kTargets[i]));
            }
            m_Ball = GameObject.Find("Ball").GetComponent<Rigidbody>();
            m_Ball.velocity = new Vector3(0f, 0f, 1.5f);
        }

        static string F(float value)
        {
            return value.ToString("F3", CultureInfo.InvariantCulture);
        }

        void Update()
        {
            ++m_Frames;
            for (int i = 0; i < m_Agents.Length && !m_ReportedLink; ++i)
            {
                if (!m_Agents[i].isOnOffMeshLink)
                    continue;
                OffMeshLinkData link = m_Agents[i].currentOffMeshLinkData;
                Console.WriteLine("On a link: agent " + i + " frame " + m_Frames + " component " + (link.offMeshLink != null) + " occupied " +
                                  (link.offMeshLink != null && link.offMeshLink.occupied));
                m_ReportedLink = true;
            }
            if (m_Frames % 10 == 0)
            {
                for (int i = 0; i < m_Agents.Length; ++i)
                {
                    Vector3 p = m_Agents[i].transform.position;
                    Console.WriteLine("Nav " + m_Frames + " agent " + i + ": " + F(p.x) + " " + F(p.z) + " " + F(m_Agents[i].radius));
                }
                Vector3 b = m_Ball.position;
                Console.WriteLine("Nav " + m_Frames + " ball: " + F(b.x) + " " + F(b.z) + " " + F(GameObject.Find("Ball").GetComponent<NavMeshObstacle>().radius));
            }
            if (m_Frames != kFrames)
                return;
            for (int i = 0; i < m_Agents.Length; ++i)
            {
                Vector3 p = m_Agents[i].transform.position;
                Vector3 d = p - kTargets[i];
                d.y = 0f;
                Console.WriteLine("Arrived " + i + ": " + F(d.magnitude) + " of " + F(m_Agents[i].stoppingDistance));
            }
            Application.Quit();
        }
    }
}
