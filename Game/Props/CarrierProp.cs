using IlvarEngine;

namespace IlvarGame
{
    // Marks a body a carrier takes along (the carrier's children that carry it).
    public class CarriedBody : MonoBehaviour
    {
    }

    // A prop that moves along a straight line, a circle or waypoints, looping, once or back and
    // forth, optionally eased with a cosine, and carries its children. A carried body knocked away
    // from its place is left behind under the carrier's parent. Its motion time leaves the round's
    // paused time out. It is not registered with the round and runs no fall check.
    public class CarrierProp : PhysicsProp
    {
        public GameObject CenterObject;
        public GameObject[] Waypoints = new GameObject[0];
        public GameObject StopWaypoint;
        public GameObject[] ArrivalTriggers = new GameObject[0];
        public GameObject RunningEffect;
        public AudioClip StartClip;
        public AudioClip LoopClip;
        public AudioClip StopClip;
        // Seconds from the cycle's start to each waypoint (or each section of the track shape).
        public float[] WaypointTimes = new float[0];
        public GameObject[] Carried = new GameObject[0];
        public float[] CarriedDistances = new float[0];
        // Units per second.
        public float Speed;
        // Turns per second.
        public float Revolutions;
        // Fraction of a cycle.
        public float StartPhase;
        public float TrackLength;
        public float Radius;
        // Seconds.
        public float StartDelay;
        // 0 straight, 1 circle, 2 waypoints, 3 track shape (timed only).
        public int MotionType;
        // 0 loop, 1 once, 2 back and forth.
        public int RepeatMode;
        public int Easing;
        public bool AutoStart;
        // Seconds into the cycle.
        public float Phase;
        public float PhaseFraction;
        public float CycleTime;
        public float CycleStart;
        public float StopTime;
        public Vector3 Center;
        public bool Reversed;
        public bool StopRequested;
        public bool Running;

        // World x at which a straight run ends.
        const float kDriveOffX = -15f;
        // Squared world units a carried body may drift from its place before it is let go.
        const float kLetGoDistanceSq = 2f;
        const float kAutoStartDelay = 0.1f;
        const float kDriveOffLinger = 2.5f;

        public CarrierProp()
        {
            Revolutions = 1f;
            TrackLength = 1f;
            Radius = 1f;
            AutoStart = true;
            CycleTime = 1f;
        }

        protected override void Start()
        {
            SetRunningEffect(false);
            Running = Reversed = StopRequested = false;
            StopTime = -1f;
            Phase = StartPhase;
            Center = CenterObject != null ? CenterObject.transform.position : Vector3.zero;
            ComputeCycle();
            CycleStart = Time.time - StartPhase * CycleTime;
            PhaseFraction = Phase / CycleTime;
            UpdateMotion();
            if (AutoStart)
                Invoke(RoundTexts.StartMovingMessage, kAutoStartDelay);
            else
                RequestStop();
            CarriedBody[] carried = GetComponentsInChildren<CarriedBody>(true);
            Carried = new GameObject[carried.Length];
            CarriedDistances = new float[carried.Length];
            for (int i = 0; i < carried.Length; ++i)
            {
                Carried[i] = carried[i].gameObject;
                CarriedDistances[i] = carried[i].transform.localPosition.sqrMagnitude;
            }
        }

        public void ComputeCycle()
        {
            StopTime = -1f;
            CycleTime = 0f;
            switch (MotionType)
            {
                case 1:
                    CycleTime = 1f / Revolutions;
                    break;
                case 2:
                    int count = Waypoints != null ? Waypoints.Length : 0;
                    WaypointTimes = new float[count];
                    if (count > 0)
                    {
                        WaypointTimes[0] = 0f;
                        if (StopWaypoint != null && StopWaypoint == Waypoints[0])
                            StopTime = 0f;
                    }
                    for (int i = 1; i < count; ++i)
                    {
                        CycleTime += Vector3.Distance(Waypoints[i - 1].transform.position, Waypoints[i].transform.position) / Speed;
                        WaypointTimes[i] = CycleTime;
                        if (StopWaypoint != null && StopWaypoint == Waypoints[i])
                            StopTime = CycleTime;
                    }
                    break;
                case 3:
                    WaypointTimes = new float[5];
                    WaypointTimes[0] = 0f;
                    WaypointTimes[1] = WaypointTimes[0] + TrackLength / Speed;
                    WaypointTimes[2] = WaypointTimes[1] + Mathf.PI * Radius / Speed;
                    WaypointTimes[3] = WaypointTimes[2] + TrackLength / Speed;
                    WaypointTimes[4] = WaypointTimes[3] + Mathf.PI * Radius / Speed;
                    CycleTime = WaypointTimes[4];
                    break;
                default:
                    CycleTime = (transform.position.x - kDriveOffX) / Speed;
                    break;
            }
            CycleTime = Mathf.Abs(CycleTime);
        }

        protected override void Update()
        {
            RoundController round = RoundController.Instance;
            if (round == null || round.paused)
                return;
            if (Running)
                UpdateMotion();
            for (int i = 0; i < Carried.Length; ++i)
            {
                GameObject body = Carried[i];
                if (body == null)
                    continue;
                if (body.transform.localPosition.sqrMagnitude > CarriedDistances[i] + kLetGoDistanceSq)
                    body.transform.parent = transform.parent;
            }
        }

        public void UpdateMotion()
        {
            float previous = Phase;
            RoundController round = RoundController.Instance;
            float t = Time.time - CycleStart - (round != null ? round.pausedTotal : 0f);
            if (StopRequested)
            {
                bool passed = !Reversed ? previous <= StopTime && StopTime <= t
                                        : previous <= CycleTime - StopTime && CycleTime - StopTime <= t;
                if (passed)
                {
                    Phase = StopTime;
                    StopRunning();
                    StopRequested = false;
                }
            }
            if (Running)
            {
                switch (RepeatMode)
                {
                    case 1:
                        if (t < CycleTime)
                        {
                            Phase = t;
                        }
                        else
                        {
                            foreach (GameObject target in ArrivalTriggers)
                            {
                                if (target != null)
                                    target.BroadcastMessage(RoundTexts.TriggerMessage, SendMessageOptions.DontRequireReceiver);
                            }
                            Phase = CycleTime;
                            StopRunning();
                        }
                        break;
                    case 2:
                        if (t >= CycleTime)
                        {
                            CycleStart += CycleTime;
                            t -= CycleTime;
                            Reversed = !Reversed;
                        }
                        Phase = Reversed ? CycleTime - t : t;
                        break;
                    default:
                        if (t >= CycleTime)
                        {
                            CycleStart += CycleTime;
                            t -= CycleTime;
                        }
                        Phase = t;
                        break;
                }
            }
            PhaseFraction = Phase / CycleTime;
            if (Easing == 1)
            {
                Phase = (1f + Mathf.Cos(2f * Mathf.PI * PhaseFraction)) * 0.5f * CycleTime;
                PhaseFraction = Phase / CycleTime;
            }
            switch (MotionType)
            {
                case 1:
                    MoveCircle();
                    break;
                case 2:
                    MoveWaypoints();
                    break;
                case 3:
                    break;
                default:
                    MoveStraight();
                    break;
            }
        }

        void MoveStraight()
        {
            transform.Translate(Vector3.right * Time.deltaTime * Speed);
            if (transform.position.x < kDriveOffX)
                DriveOff();
        }

        void MoveCircle()
        {
            transform.position = Center + Quaternion.Euler(0f, 0f, Revolutions * Phase * 360f + 90f) * (Vector3.right * Radius);
        }

        void MoveWaypoints()
        {
            Vector3 a = Vector3.zero, b = Vector3.zero;
            float u = 0f;
            for (int i = 1; i < WaypointTimes.Length && i < Waypoints.Length; ++i)
            {
                if (WaypointTimes[i] < Phase)
                    continue;
                a = Waypoints[i - 1].transform.position;
                b = Waypoints[i].transform.position;
                float t0 = WaypointTimes[i - 1];
                float length = WaypointTimes[i] - t0;
                u = length > 0f ? (Phase - t0) / length : 0f;
                break;
            }
            transform.position = Vector3.Lerp(a, b, u);
        }

        void StartMoving()
        {
            StartRunning();
            RoundController round = RoundController.Instance;
            CycleStart = Time.time - StartPhase * CycleTime - (round != null ? round.pausedTotal : 0f);
            UpdateMotion();
        }

        void Toggle()
        {
            if (Running)
                RequestStop();
            else
                Invoke(RoundTexts.StartMovingMessage, StartDelay);
        }

        public void RequestStop()
        {
            if (!Running)
                return;
            UpdateMotion();
            if (StopTime < 0f)
                StopRunning();
            else
                StopRequested = true;
        }

        void Recalculate()
        {
            Center = CenterObject != null ? CenterObject.transform.position : Vector3.zero;
            ComputeCycle();
            CycleStart = Time.time - StartPhase * CycleTime;
            PhaseFraction = Phase / CycleTime;
            UpdateMotion();
        }

        void StartRunning()
        {
            PropActions.Report("CarrierProp");
            Running = true;
            SetRunningSound(true);
            SetRunningEffect(true);
        }

        void StopRunning()
        {
            Running = false;
            SetRunningSound(false);
            SetRunningEffect(false);
        }

        void SetRunningSound(bool on)
        {
            AudioSource source = audio;
            if (source == null)
                return;
            if (on)
            {
                source.clip = LoopClip;
                source.Play();
                if (StartClip != null)
                    source.PlayOneShot(StartClip);
            }
            else if (source.isPlaying)
            {
                source.Stop();
                if (StopClip != null)
                    source.PlayOneShot(StopClip);
            }
        }

        void SetRunningEffect(bool on)
        {
            if (RunningEffect == null)
                return;
            ParticleEmitter emitter = RunningEffect.GetComponent<ParticleEmitter>();
            if (emitter != null)
            {
                emitter.emit = on;
                return;
            }
            ParticleSystem system = RunningEffect.GetComponent<ParticleSystem>();
            if (system != null)
                system.enableEmission = on;
            else
                RunningEffect.SetActive(on);
        }

        void DriveOff()
        {
            StopRunning();
            Destroy(gameObject, kDriveOffLinger);
        }

        // A carrier moves on its own path: contacts and the trigger message leave it as it is.
        protected override void OnCollisionEnter(Collision collision)
        {
        }

        protected override void OnTriggerMessage()
        {
        }

        void OnDrawGizmos()
        {
            if (MotionType != 2 || Waypoints == null || Waypoints.Length <= 2)
                return;
            Gizmos.color = RepeatMode == 0 ? Color.blue : Color.white;
            for (int i = 0; i < Waypoints.Length; ++i)
            {
                if (Waypoints[i] == null)
                    continue;
                Gizmos.DrawSphere(Waypoints[i].transform.position, 0.2f);
                if (i > 0 && Waypoints[i - 1] != null)
                    Gizmos.DrawLine(Waypoints[i - 1].transform.position, Waypoints[i].transform.position);
            }
        }
    }
}
