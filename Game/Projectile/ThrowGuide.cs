using IlvarEngine;

namespace IlvarGame
{
    // While a ball is held, shows where the throw goes: the flight line (the arc the ball would take
    // if it were let go now, from its launch velocity towards the aim point) and the drag path (the
    // finger's samples since the grab, on the aim surface's side of the ball). Both are hidden
    // while nothing is held, and while the round is paused: a ball held as the pause page came
    // (Escape in mid-drag) is still held, and the drag path, drawn in front of the camera, would
    // stand over the pause page and whatever page follows it. Main thread only.
    public class ThrowGuide : MonoBehaviour
    {
        public LineRenderer FlightLine;
        public LineRenderer DragLine;
        // Points of the flight line and the most seconds of flight it covers.
        public int FlightPoints = 24;
        public float FlightSeconds = 1.6f;
        // World units in front of the camera at which the drag path is drawn.
        public float DragDepth = 3f;

        void Start()
        {
            Show(FlightLine, false);
            Show(DragLine, false);
        }

        static void Show(LineRenderer line, bool shown)
        {
            if (line != null && line.enabled != shown)
                line.enabled = shown;
        }

        void LateUpdate()
        {
            RoundController round = RoundController.Instance;
            Projectile held = round != null && round.paused ? null : HeldProjectile();
            // The flight shows once the drag aims at something ahead of the ball (before the first
            // drag step the aim point is not set).
            Show(FlightLine, held != null && held.AimPoint.z > held.transform.position.z + 1f);
            Show(DragLine, held != null && held.DragSamples.Count >= 2);
            if (held == null)
                return;
            DrawFlight(held);
            DrawDrag(held);
        }

        static Projectile HeldProjectile()
        {
            foreach (Object found in Object.FindObjectsOfType(typeof(Projectile)))
            {
                Projectile projectile = found as Projectile;
                if (projectile != null && projectile.Held && !projectile.Released)
                    return projectile;
            }
            return null;
        }

        void DrawFlight(Projectile held)
        {
            if (FlightLine == null || FlightPoints < 2)
                return;
            Vector3 from = held.transform.position;
            Vector3 velocity = Projectile.LaunchVelocity(from, held.AimPoint, held.HoldTime, held.HeldTooLong, Physics.gravity.y);
            Vector3 gravity = Physics.gravity;
            // The ball arrives halfway to the aim point: the line goes a quarter beyond that, or
            // FlightSeconds at most.
            float ahead = (held.AimPoint.z - from.z) * 0.5f * 1.25f;
            float seconds = velocity.z > 0.01f ? Mathf.Min(FlightSeconds, ahead / velocity.z) : FlightSeconds;
            FlightLine.SetVertexCount(FlightPoints);
            for (int i = 0; i < FlightPoints; ++i)
            {
                float t = seconds * i / (FlightPoints - 1);
                FlightLine.SetPosition(i, from + velocity * t + gravity * (0.5f * t * t));
            }
        }

        void DrawDrag(Projectile held)
        {
            Camera view = Camera.main;
            int count = held.DragSamples.Count;
            if (DragLine == null || view == null || count < 2)
                return;
            DragLine.SetVertexCount(count);
            for (int i = 0; i < count; ++i)
            {
                Vector2 screen = held.DragSamples[i].Position;
                DragLine.SetPosition(i, view.ScreenToWorldPoint(new Vector3(screen.x, screen.y, DragDepth)));
            }
        }
    }
}
