using IlvarEngine;

namespace Stacker
{
    // The wrecking ball on its hinge: Swing draws it back with the hinge's motor to near the
    // limit, then lets it go. A blow on a piece of the tower (OnCollisionEnter at more than
    // hitSpeed) scores a hit; while it touches the tower OnCollisionStay counts the steps.
    public class WreckingBall : MonoBehaviour
    {
        public HingeJoint hinge;
        public float drawVelocity = 60f;
        public float drawAngle = 55f;
        public float hitSpeed = 1f;

        public int Hits { get; private set; }
        public float StrongestHit { get; private set; }
        public int TouchSteps { get; private set; }
        // How far the first contact point of the latest hit lies from the ball's surface.
        public float ContactOffSurface { get; private set; }
        public bool Drawing { get; private set; }
        public float DrawnTo { get; private set; }

        Rigidbody m_Body;
        Vector3 m_RestPosition;
        Quaternion m_RestRotation;

        void Awake()
        {
            m_Body = GetComponent<Rigidbody>();
            m_RestPosition = m_Body.position;
            m_RestRotation = m_Body.rotation;
        }

        // Back where it hangs, still, its hits forgotten.
        public void Stop()
        {
            Hits = 0;
            StrongestHit = 0f;
            TouchSteps = 0;
            hinge.useMotor = false;
            Drawing = false;
            m_Body.position = m_RestPosition;
            m_Body.rotation = m_RestRotation;
            m_Body.velocity = Vector3.zero;
            m_Body.angularVelocity = Vector3.zero;
        }

        public void Swing()
        {
            JointMotor motor = hinge.motor;
            motor.targetVelocity = drawVelocity;
            motor.force = 20000f;
            hinge.motor = motor;
            hinge.useMotor = true;
            Drawing = true;
            m_Body.WakeUp();
        }

        void FixedUpdate()
        {
            if (Drawing && Mathf.Abs(hinge.angle) >= drawAngle)
            {
                DrawnTo = hinge.angle;
                hinge.useMotor = false;
                Drawing = false;
            }
        }

        static bool IsPiece(Collision collision)
        {
            return collision.rigidbody != null && collision.rigidbody.GetComponent<Piece>() != null;
        }

        void OnCollisionEnter(Collision collision)
        {
            if (!IsPiece(collision))
                return;
            float speed = collision.relativeVelocity.magnitude;
            if (speed < hitSpeed)
                return;
            ++Hits;
            StrongestHit = Mathf.Max(StrongestHit, speed);
            if (collision.contacts.Length > 0)
                ContactOffSurface = Mathf.Abs((collision.contacts[0].point - transform.position).magnitude - 1f);
        }

        void OnCollisionStay(Collision collision)
        {
            if (IsPiece(collision))
                ++TouchSteps;
        }
    }
}
