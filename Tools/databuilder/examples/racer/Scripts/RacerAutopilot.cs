using System;
using IlvarEngine;

namespace Racer
{
    // Drives the race without a person when ILVAR_RACER_AUTOPLAY is set: steers for the next
    // checkpoint, two laps, then stops and waits for the dust to settle. It watches what a player
    // would see go wrong and logs it: the car's height over the ground, tyres that turn the wrong
    // way or stand off their wheels, lap times against its own clock, the flag, the barrier's
    // events, dust left behind and the skid marks' mesh.
    public class RacerAutopilot : MonoBehaviour
    {
        public RacerCar car;
        public RacerGame game;

        bool m_Active;
        int m_Frames;
        int m_StoppedFrame = -1;
        float m_Clock, m_LapClock;
        int m_LapsSeen;
        float m_MinClearance = 100f, m_MaxClearance = -100f, m_WorstTyre, m_WorstLap, m_TopSpeed, m_TopPitch;
        int m_Airborne, m_GroundedFrames, m_SpinSamples, m_SpinOff;
        float m_FlagMoved, m_FlagReach;
        Vector3[] m_FlagBefore;
        bool m_FlagBroken;
        Transform[] m_Gates;
        long m_EarlyMemory;

        // The process's resident memory, bytes (0 where the system does not tell).
        static long ResidentBytes()
        {
            try
            {
                string[] statm = System.IO.File.ReadAllText("/proc/self/statm").Split(' ');
                return long.Parse(statm[1]) * 4096;
            }
            catch (Exception)
            {
                return 0;
            }
        }

        void Start()
        {
            m_Active = !string.IsNullOrEmpty(Environment.GetEnvironmentVariable("ILVAR_RACER_AUTOPLAY"));
            if (!m_Active)
                return;
            car.steered = true;
            game.laps = 2;
            QualitySettings.vSyncCount = 0;
            Application.targetFrameRate = -1;
            Time.captureFramerate = 50;
            m_Gates = new Transform[4];
            for (int i = 0; i < 4; i++)
                m_Gates[i] = GameObject.Find("Checkpoint" + i).transform;
        }

        void Update()
        {
            if (!m_Active)
                return;
            ++m_Frames;
            m_Clock += Time.deltaTime;
            m_LapClock += Time.deltaTime;
            if (game.Lap != m_LapsSeen)
            {
                // The game's lap against the frames' own sum since the last crossing.
                m_WorstLap = Mathf.Max(m_WorstLap, Mathf.Abs(game.LastLap - m_LapClock));
                m_LapsSeen = game.Lap;
            }
            if (game.Lap == 0 && game.LapTime == 0f)
                m_LapClock = 0f;
            else if (game.LapTime > 0f && game.LapTime < Time.deltaTime * 1.5f)
                m_LapClock = game.LapTime;
            // Once the skid marks' mesh has reached its cap the process should not grow.
            if (m_EarlyMemory == 0 && car.skids.Count >= car.skids.maxMarks)
                m_EarlyMemory = ResidentBytes();
            Drive();
            Watch();
            Flag();
            if (game.Finished && m_StoppedFrame < 0 && car.Speed < 0.3f)
            {
                m_StoppedFrame = m_Frames;
                Debug.Log("Racer: stopped, dust " + car.dust.particleCount + " particles");
            }
            if (m_StoppedFrame >= 0 && m_Frames == m_StoppedFrame + 100)
                Report();
            if (m_Frames > 50 * 120)
            {
                Debug.Log("Racer: autopilot gave up at checkpoint " + game.NextCheckpoint + ", lap " + game.Lap);
                Report();
            }
        }

        void Drive()
        {
            Vector3 to = m_Gates[game.NextCheckpoint].position - car.transform.position;
            Vector3 local = car.transform.InverseTransformDirection(to);
            float angle = Mathf.Atan2(local.x, local.z) * Mathf.Rad2Deg;
            car.steer = Mathf.Clamp(angle / 25f, -1f, 1f);
            float wanted = Mathf.Abs(angle) > 30f ? 8f : 16f;
            car.throttle = car.ForwardSpeed < wanted ? 1f : (car.ForwardSpeed > wanted + 3f ? -1f : 0f);
        }

        void Watch()
        {
            // The body's lowest point over the ground below it.
            RaycastHit hit;
            Vector3 p = car.transform.position;
            if (GroundBelow(p, out hit))
            {
                float clearance = p.y - hit.point.y;
                if (m_Frames > 50)
                {
                    m_MinClearance = Mathf.Min(m_MinClearance, clearance);
                    m_MaxClearance = Mathf.Max(m_MaxClearance, clearance);
                }
            }
            int grounded = 0;
            for (int i = 0; i < 4; i++)
                if (car.wheels[i].isGrounded)
                    ++grounded;
            if (grounded == 0 && m_Frames > 50)
                ++m_Airborne;
            m_GroundedFrames = grounded == 4 ? m_GroundedFrames + 1 : 0;
            for (int i = 0; i < 4; i++)
            {
                // A grounded rear wheel rolls with the car: its rim speed is the car's.
                WheelHit wheelHit;
                if (i >= 2 && m_GroundedFrames > 10 && !car.halted && car.throttle >= 0f && car.wheels[i].GetGroundHit(out wheelHit))
                {
                    float ground = Vector3.Dot(car.rigidbody.GetPointVelocity(wheelHit.point), wheelHit.forwardDir);
                    if (ground > 3f)
                    {
                        ++m_SpinSamples;
                        if (Mathf.Abs(car.RimSpeed(i) - ground) > 0.1f * ground)
                            ++m_SpinOff;
                    }
                }
                // The tyre sits on its wheel's axle line (only the suspension moves it) while the
                // car is on the ground: as it leaves the ground or lands the tyre is a frame late.
                if (m_GroundedFrames < 10)
                    continue;
                Vector3 offset = car.transform.InverseTransformPoint(car.tyres[i].position) -
                                 car.transform.InverseTransformPoint(car.wheels[i].transform.position);
                m_WorstTyre = Mathf.Max(m_WorstTyre, new Vector2(offset.x, offset.z).magnitude);
            }
            m_TopSpeed = Mathf.Max(m_TopSpeed, car.Speed);
            m_TopPitch = Mathf.Max(m_TopPitch, car.audio.pitch);
        }

        // The terrain under a point, whatever else (the car itself) stands above it.
        static bool GroundBelow(Vector3 p, out RaycastHit ground)
        {
            foreach (RaycastHit hit in Physics.RaycastAll(p + Vector3.up * 20f, Vector3.down, 60f))
                if (hit.collider is TerrainCollider)
                {
                    ground = hit;
                    return true;
                }
            ground = new RaycastHit();
            return false;
        }

        void Flag()
        {
            InteractiveCloth cloth = GameObject.Find("Flag").GetComponent<InteractiveCloth>();
            Vector3[] now = cloth.vertices;
            Vector3 pole = GameObject.Find("FlagPole").transform.position;
            for (int i = 0; i < now.Length; i++)
            {
                if (float.IsNaN(now[i].x) || float.IsNaN(now[i].y) || float.IsNaN(now[i].z))
                    m_FlagBroken = true;
                else
                    m_FlagReach = Mathf.Max(m_FlagReach, (now[i] - pole).magnitude);
            }
            if (m_FlagBefore != null && m_FlagBefore.Length == now.Length && m_Frames > 100)
                for (int i = 0; i < now.Length; i++)
                    m_FlagMoved = Mathf.Max(m_FlagMoved, (now[i] - m_FlagBefore[i]).magnitude);
            m_FlagBefore = now;
        }

        void Report()
        {
            Barrier barrier = GameObject.Find("Barrier").GetComponent<Barrier>();
            Mesh marks = car.skids.Marks;
            Bounds b = marks.bounds;
            bool markInside = marks.vertexCount == 0 || b.Contains(car.skids.LastMark);
            Debug.Log("Racer: laps " + string.Join(" ", Array.ConvertAll(game.LapTimes, t => t.ToString("0.00"))) +
                      ", best " + PlayerPrefs.GetFloat("BestLap", 0f).ToString("0.00") + ", lap clock off by " + m_WorstLap.ToString("0.000") +
                      " s over " + m_Clock.ToString("0.0") + " s");
            Debug.Log("Racer: clearance " + m_MinClearance.ToString("0.00") + " to " + m_MaxClearance.ToString("0.00") +
                      " m, airborne " + m_Airborne + " frames, top speed " + m_TopSpeed.ToString("0.0") + " m/s, pitch " +
                      m_TopPitch.ToString("0.00"));
            Debug.Log("Racer: rear tyres off the car's speed by a tenth in " + m_SpinOff + " of " + m_SpinSamples + " samples, tyre off its wheel by " +
                      m_WorstTyre.ToString("0.000") + " m");
            Debug.Log("Racer: flag " + (m_FlagBroken ? "broken" : "whole") + ", moved " + m_FlagMoved.ToString("0.000") +
                      " m a frame at most, reach " + m_FlagReach.ToString("0.00") + " m");
            Debug.Log("Racer: barrier opened " + barrier.Opened + ", closed " + barrier.Closed + " times");
            Debug.Log("Racer: dust " + car.dust.particleCount + " particles left; skid marks " + car.skids.Count + " laid, mesh of " +
                      marks.vertexCount + " vertices (cap " + car.skids.maxMarks * 4 + "), bounds " + (markInside ? "hold" : "miss") + " the last; the process grew " +
                      ((ResidentBytes() - m_EarlyMemory) / 1024) + " KB since the cap");
            Application.Quit();
            m_Active = false;
        }
    }
}
