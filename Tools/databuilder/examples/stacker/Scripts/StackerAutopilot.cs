using System;
using IlvarEngine;

namespace Stacker
{
    // Plays the scene without a person when ILVAR_STACKER_AUTOPLAY is set: lets the tower stand,
    // drops the ghost ball through it, swings the wrecking ball in slow motion, blows up the rest
    // with a click, resets the tower twenty frames in a row, and logs what a player would see:
    // how far the standing tower crept, what sleeps, the pieces on the floor, the hits and the
    // goal's score, the glue, the bounce, the ramp, the platform's crates. Then it quits.
    public class StackerAutopilot : MonoBehaviour
    {
        public StackerGame game;
        public WreckingBall ball;
        public Platform platform;
        public Rigidbody[] crates;
        public Rigidbody bouncy, iceBox, rubberBox, lantern;
        public Tracker ghost;

        bool m_Active;
        int m_Frames;
        float m_BouncePeak, m_BounceStart;
        int m_BouncePhase;  // 0 falling, 1 rising after the first bounce, 2 past its top
        Vector3 m_IceStart, m_RubberStart;
        Vector3[] m_CrateOffsets;
        Vector3[] m_Settled;
        bool m_GhostWokeTower;
        int m_FixedSteps, m_StepsAtMark;
        float m_TimeAtMark;

        void Start()
        {
            m_Active = !string.IsNullOrEmpty(Environment.GetEnvironmentVariable("ILVAR_STACKER_AUTOPLAY"));
            if (!m_Active)
                return;
            QualitySettings.vSyncCount = 0;
            Application.targetFrameRate = -1;
            Time.captureFramerate = 30;
            m_BounceStart = bouncy.position.y;
            m_IceStart = iceBox.position;
            m_RubberStart = rubberBox.position;
            m_CrateOffsets = new Vector3[crates.Length];
            for (int i = 0; i < crates.Length; ++i)
                m_CrateOffsets[i] = crates[i].position - platform.transform.position;
        }

        void FixedUpdate()
        {
            if (!m_Active)
                return;
            ++m_FixedSteps;
            // The bouncy ball's first bounce: the top it reaches after it first comes back up.
            if (m_BouncePhase == 0 && bouncy.velocity.y > 0.5f)
                m_BouncePhase = 1;
            if (m_BouncePhase == 1)
            {
                m_BouncePeak = Mathf.Max(m_BouncePeak, bouncy.position.y);
                if (bouncy.velocity.y < 0f)
                    m_BouncePhase = 2;
            }
        }

        // Physics steps a second of game time since the last mark.
        string StepRate()
        {
            float rate = (m_FixedSteps - m_StepsAtMark) / (Time.time - m_TimeAtMark);
            m_StepsAtMark = m_FixedSteps;
            m_TimeAtMark = Time.time;
            return rate.ToString("0");
        }

        // The pieces whose lowest corner lies on the floor, and those that fell through it.
        string Seen()
        {
            int onFloor = 0, below = 0;
            foreach (Rigidbody piece in game.Pieces)
            {
                // The lowest corner of its shapes (each shape's mesh is its collider's).
                float bottom = float.MaxValue;
                foreach (MeshFilter shape in piece.GetComponentsInChildren<MeshFilter>())
                    foreach (Vector3 corner in shape.sharedMesh.vertices)
                        bottom = Mathf.Min(bottom, shape.transform.TransformPoint(corner).y);
                if (bottom < 0.05f)
                    ++onFloor;
                if (piece.position.y < -0.2f)
                    ++below;
            }
            return string.Format("seen on floor {0}, below it {1}", onFloor, below);
        }

        // How far the platform's crates have slid on it, and whether they sleep (while it waits).
        float CrateDrift()
        {
            float drift = 0f;
            for (int i = 0; i < crates.Length; ++i)
                drift = Mathf.Max(drift, (crates[i].position - platform.transform.position - m_CrateOffsets[i]).magnitude);
            return drift;
        }

        bool CratesAsleep()
        {
            foreach (Rigidbody crate in crates)
                if (!crate.IsSleeping())
                    return false;
            return true;
        }

        // Where the pieces lie once the tower has settled.
        void Settle()
        {
            m_Settled = new Vector3[game.Pieces.Count];
            for (int i = 0; i < game.Pieces.Count; ++i)
                m_Settled[i] = game.Pieces[i].position;
        }

        // How far the pieces sank from where they were built as the tower settled (the contacts'
        // skin width each), how far they crept since, and the pieces asleep.
        string TowerState()
        {
            float sank = 0f, creep = 0f;
            int sleeping = 0;
            for (int i = 0; i < game.Pieces.Count; ++i)
            {
                sank = Mathf.Max(sank, (m_Settled[i] - game.Starts[i]).magnitude);
                creep = Mathf.Max(creep, (game.Pieces[i].position - m_Settled[i]).magnitude);
                if (game.Pieces[i].IsSleeping())
                    ++sleeping;
            }
            return string.Format("{0} pieces, settled {1:0.000}, crept {2:0.000}, asleep {3}, on floor {4} ({5})", game.Pieces.Count, sank, creep, sleeping,
                                 Piece.OnFloor, Seen());
        }

        void Update()
        {
            if (!m_Active)
                return;
            ++m_Frames;
            if (m_Frames == 30)
            {
                StepRate();
                Settle();
            }
            if (m_Frames == 120)
            {
                Debug.Log("Stacker: steps a second " + StepRate());
                float drift = CrateDrift();
                RaycastHit hit;
                bool cast = Physics.SphereCast(new Vector3(0f, 20f, 0f), 0.3f, Vector3.down, out hit, 30f, 1 << 9);
                Debug.Log(string.Format("Stacker: at rest {0}; bounce {1:0.00} of {2:0.00}, ice slid {3:0.00}, rubber slid {4:0.00}, " +
                                        "crates drifted {5:0.000}, lantern asleep {6}, sphere cast {7} at {8:0.00}",
                                        TowerState(), m_BouncePeak, m_BounceStart, (iceBox.position - m_IceStart).magnitude,
                                        (rubberBox.position - m_RubberStart).magnitude, drift, lantern.IsSleeping(),
                                        cast ? hit.collider.name : "none", cast ? hit.point.y : 0f));
                game.DropGhost();
            }
            // The ghost passes through the tower without a touch: not a piece wakes.
            if (m_Frames > 120 && m_Frames < 200)
                foreach (Rigidbody piece in game.Pieces)
                    m_GhostWokeTower |= !piece.IsSleeping();
            if (m_Frames == 200)
            {
                Debug.Log(string.Format("Stacker: ghost at {0:0.00}, hit the floor {1}, pieces {2}, woke the tower {3}; {4}; lantern asleep {5}",
                                        ghost.transform.position.y, ghost.FloorHits, ghost.PieceHits, m_GhostWokeTower, TowerState(),
                                        lantern.IsSleeping()));
                game.SetSlowMotion(true);
                ball.Swing();
                StepRate();
            }
            if (m_Frames == 300)
                Debug.Log("Stacker: steps a second in slow motion " + StepRate());
            if (m_Frames == 500)
                game.SetSlowMotion(false);
            if (m_Frames == 800)
            {
                Debug.Log(string.Format("Stacker: swing drawn to {0:0}, hits {1}, strongest {2:0.0}, touch steps {3}, contact off surface {4:0.000}, " +
                                        "goal {5}, glue breaks {6} at {7:0}, on floor {8} ({9}); the platform waits, crates asleep {10}",
                                        ball.DrawnTo, ball.Hits, ball.StrongestHit, ball.TouchSteps, ball.ContactOffSurface,
                                        game.goal.Score, Piece.GlueBreaks, Piece.LastBreakForce, Piece.OnFloor, Seen(), CratesAsleep()));
                game.Click(Camera.main.WorldToScreenPoint(new Vector3(0f, 2f, -1.5f)));
            }
            if (m_Frames >= 900 && m_Frames < 920)
                game.ResetTower();
            if (m_Frames == 950)
                Settle();
            if (m_Frames == 1040)
            {
                Debug.Log(string.Format("Stacker: after {0} resets {1}, bodies {2}, goal {3}, explosions {4}; the platform moves, crates asleep {5}, drifted {6:0.000}",
                                        game.Resets, TowerState(), FindObjectsOfType(typeof(Rigidbody)).Length, game.goal.Score, game.Explosions,
                                        CratesAsleep(), CrateDrift()));
                Application.CaptureScreenshot("stacker.png");
            }
            if (m_Frames == 1050)
                Application.Quit();
        }
    }
}
