using IlvarEngine;

namespace Racer
{
    // Drives the car on its four wheel colliders (front steer, rear drive) from the mouse or the
    // keyboard's axes, places each tyre mesh where its wheel touches the ground and spins it by the
    // wheel's rate, raises dust and lays skid marks behind the rear wheels, and bends the engine's
    // pitch to the speed.
    public class RacerCar : MonoBehaviour
    {
        // Front left, front right, rear left, rear right; the tyre meshes in the same order.
        public WheelCollider[] wheels;
        public Transform[] tyres;
        public ParticleEmitter dust;
        public SkidMarks skids;
        public float maxTorque = 900f;
        public float maxBrake = 3000f;
        public float maxSteer = 30f;
        // A sideways slip beyond it leaves a mark.
        public float skidSlip = 0.25f;

        // Set by the autopilot instead of the player's input.
        [System.NonSerialized] public bool steered;
        [System.NonSerialized] public float throttle;
        [System.NonSerialized] public float steer;
        [System.NonSerialized] public bool halted;

        readonly float[] m_Spin = new float[4];
        Vector3[] m_TyreRest;

        public float Speed { get { return rigidbody.velocity.magnitude; } }
        public float ForwardSpeed { get { return Vector3.Dot(rigidbody.velocity, transform.forward); } }

        void Start()
        {
            // Low, or the car rolls over in a bend.
            rigidbody.centerOfMass = new Vector3(0f, -0.3f, 0f);
            m_TyreRest = new Vector3[tyres.Length];
            for (int i = 0; i < tyres.Length; i++)
                m_TyreRest[i] = tyres[i].localPosition;
        }

        void Update()
        {
            if (steered)
                return;
            // The keyboard's axes where the device has them; a held mouse button otherwise: the
            // pointer's side of the screen steers, its upper part drives and its lowest part brakes.
            float v = Input.GetAxis("Vertical");
            float h = Input.GetAxis("Horizontal");
            if (Input.GetKey(KeyCode.UpArrow)) v = 1f;
            if (Input.GetKey(KeyCode.DownArrow)) v = -1f;
            if (Input.GetKey(KeyCode.LeftArrow)) h = -1f;
            if (Input.GetKey(KeyCode.RightArrow)) h = 1f;
            // The top of the screen is the GUI's (its lap box and Pause button): a press there
            // does not drive.
            Vector3 p = Input.mousePosition;
            if (v == 0f && h == 0f && Input.GetMouseButton(0) && p.y < Screen.height - 110f)
            {
                h = Mathf.Clamp((p.x - Screen.width * 0.5f) / (Screen.width * 0.35f), -1f, 1f);
                v = p.y > Screen.height * 0.25f ? 1f : -1f;
            }
            throttle = v;
            steer = h;
        }

        void FixedUpdate()
        {
            float forward = ForwardSpeed;
            float torque = 0f, brake = 0f;
            if (halted)
                brake = maxBrake;
            else if (throttle > 0f)
                torque = throttle * maxTorque;
            else if (throttle < 0f)
            {
                // Backwards pressed while rolling forward brakes; when nearly stopped it reverses.
                if (forward > 1f)
                    brake = -throttle * maxBrake;
                else
                    torque = throttle * maxTorque * 0.5f;
            }
            else
                brake = 40f;
            for (int i = 0; i < wheels.Length; i++)
            {
                bool front = i < 2;
                // Less lock the faster the car goes.
                wheels[i].steerAngle = front ? steer * maxSteer / (1f + Speed / 12f) : 0f;
                wheels[i].motorTorque = front ? 0f : torque;
                wheels[i].brakeTorque = brake;
            }
        }

        void LateUpdate()
        {
            bool dusty = false;
            for (int i = 0; i < wheels.Length; i++)
            {
                WheelCollider wheel = wheels[i];
                Transform wt = wheel.transform;
                Vector3 centre = wt.TransformPoint(wheel.center);
                WheelHit hit;
                if (wheel.GetGroundHit(out hit))
                {
                    tyres[i].position = hit.point + wt.up * wheel.radius;
                    if (i >= 2)
                    {
                        dusty |= Speed > 3f;
                        if (Mathf.Abs(hit.sidewaysSlip) > skidSlip || (halted && Speed > 2f))
                            skids.Add(i - 2, hit.point + hit.normal * 0.02f, hit.normal, hit.sidewaysDir);
                        else
                            skids.Break(i - 2);
                    }
                }
                else
                {
                    tyres[i].position = centre - wt.up * wheel.suspensionDistance;
                    if (i >= 2)
                        skids.Break(i - 2);
                }
                // rpm is turns a minute: six degrees a second each.
                m_Spin[i] = Mathf.Repeat(m_Spin[i] + wheel.rpm * 6f * Time.deltaTime, 360f);
                tyres[i].localRotation = Quaternion.Euler(0f, wheel.steerAngle, 0f) * Quaternion.Euler(m_Spin[i], 0f, 0f);
            }
            dust.emit = dusty;
            audio.pitch = 0.6f + Mathf.Min(Speed, 30f) / 15f;
        }

        // The wheel's spin as a speed over the ground, m/s (positive rolling forward).
        public float RimSpeed(int i)
        {
            return wheels[i].rpm / 60f * 2f * Mathf.PI * wheels[i].radius;
        }

        public float TyreSpin(int i) { return m_Spin[i]; }
    }
}
