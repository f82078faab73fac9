using System.Collections;
using System.Collections.Generic;
using IlvarEngine;
using IlvarGame.Presentation;
using Random = IlvarEngine.Random;

namespace IlvarGame
{
    // A light body blown along by the camera's movement while the camera is within 10 units, and
    // asleep (kinematic, hidden) farther off.
    public class CameraWakeBody : MonoBehaviour
    {
        public Camera ViewCamera;
        // Point of application, local to the body.
        public Vector3 ForceOffset;
        // Force per unit of camera speed (units per second).
        public float ForceScale = 1f;
        public float MaxForce = 1000f;
        public float RandomMin = 0.9f;
        public float RandomMax = 1.1f;
        public bool LockX;
        public bool LockY;
        public bool LockZ;
        public Vector3 LastCameraPosition;

        // Camera distance within which the body is awake, world units.
        public const float WakeDistance = 10f;
        const float kSmallestPositive = 1.401298e-45f;

        void Start()
        {
            ViewCamera = Camera.main;
            if (ViewCamera != null)
                LastCameraPosition = ViewCamera.transform.position;
            Rigidbody body = rigidbody;
            if (body == null)
                return;
            body.isKinematic = false;
            body.MovePosition(transform.position);
            body.MoveRotation(transform.rotation);
            body.isKinematic = true;
        }

        void Update()
        {
            Rigidbody body = rigidbody;
            if (ViewCamera == null || body == null)
                return;
            Vector3 c = ViewCamera.transform.position;
            float dt = Time.deltaTime;
            if ((c - body.position).magnitude <= WakeDistance)
            {
                if (body.isKinematic)
                {
                    body.isKinematic = false;
                    if (renderer != null)
                        renderer.enabled = true;
                }
                if (dt > 0f)
                {
                    Vector3 m = c - LastCameraPosition;
                    float speed = m.magnitude / dt;
                    m = m.normalized;
                    if (LockX)
                        m.x = 0f;
                    if (LockY)
                        m.y = 0f;
                    if (LockZ)
                        m.z = 0f;
                    float f = Mathf.Min(speed * ForceScale * Random.Range(RandomMin, RandomMax), MaxForce);
                    Vector3 point = transform.position + transform.rotation * ForceOffset;
                    if (f > kSmallestPositive)
                    {
                        body.AddForceAtPosition(m * f, point);
                        PropActions.Report("CameraWakeBody");
                    }
                }
            }
            else if (!body.isKinematic)
            {
                body.isKinematic = true;
                if (renderer != null)
                    renderer.enabled = false;
            }
            LastCameraPosition = c;
        }

        void OnDrawGizmos()
        {
            Gizmos.color = Color.green;
            Gizmos.DrawCube(transform.position + transform.rotation * ForceOffset, new Vector3(0.1f, 0.1f, 0.1f));
        }
    }

    // Shakes its own transform, or its targets, for Duration seconds with an amplitude along a
    // curve over the shake's progress; each step eases half way to the shaken goal.
    public class Shaker : MonoBehaviour
    {
        public AnimationCurve AmplitudeCurve = new AnimationCurve();
        public GameObject[] Targets = new GameObject[0];
        public Vector3[] TargetRestPositions = new Vector3[0];
        public Vector3 Amplitude;
        // Seconds.
        public float Duration = 2f;
        public bool LocalSpace;
        public Vector3 RestPosition;
        // Seconds of shake left.
        public float Timer;

        bool HasTargets()
        {
            return Targets != null && Targets.Length > 0;
        }

        void Start()
        {
            RestPosition = transform.position;
            if (!HasTargets())
                return;
            TargetRestPositions = new Vector3[Targets.Length];
            for (int i = 0; i < Targets.Length; ++i)
            {
                if (Targets[i] != null)
                    TargetRestPositions[i] = Targets[i].transform.position;
            }
        }

        void Update()
        {
            if (Timer > 0f && Duration > 0f)
                Step(1f - Timer / Duration);
        }

        public void Shake()
        {
            PropActions.Report("Shaker");
            Timer = Duration;
        }

        public void StopShake()
        {
            Step(0f);
            Timer = 0f;
        }

        public void Step(float progress)
        {
            Vector3 offset = Vector3.zero;
            Timer -= Time.deltaTime;
            if (Timer > 0f)
                offset = Vector3.Scale(Amplitude, Random.insideUnitSphere) * (AmplitudeCurve != null ? AmplitudeCurve.Evaluate(progress) : 1f);
            if (HasTargets())
            {
                for (int i = 0; i < Targets.Length && i < TargetRestPositions.Length; ++i)
                {
                    GameObject target = Targets[i];
                    if (target == null)
                        continue;
                    Transform moved = target.transform;
                    Vector3 goal = TargetRestPositions[i] + (LocalSpace ? moved.rotation * offset : offset);
                    moved.position = Vector3.Lerp(moved.position, goal, 0.5f);
                }
                return;
            }
            Transform own = transform;
            Vector3 ownGoal = RestPosition + (LocalSpace ? own.rotation * offset : offset);
            own.position = Vector3.Lerp(own.position, ownGoal, 0.5f);
        }
    }

    // The scripted demolition of a newly unlocked world's lock: dims the scene, plays its
    // animation, spawns its effects, blows its child bodies apart, gives the input back, restores
    // the lighting and removes itself. Arm and Begin come from the director.
    public class DemolitionCharge : MonoBehaviour
    {
        public GameObject EffectA;
        public GameObject EffectB;
        public GameObject EffectAnchor;
        public Rigidbody[] Bodies = new Rigidbody[0];
        public TiltCamera CameraController;
        // Seconds.
        public float AnimationDelay;
        public float BlastDelay;
        public float SettleDelay;
        // Blast centre, local to the charge.
        public Vector3 BlastOffset;
        public float BlastForce;
        public float BlastRadius;
        public bool Running;

        // Backdrop shader level of detail during and outside the demolition.
        public const int DimmedBackdropLOD = 50;
        public const int NormalBackdropLOD = 100;
        public const string SequenceName = "Demolish";

        void Awake()
        {
            Running = false;
            SetBackdropLOD(NormalBackdropLOD);
            Camera main = Camera.main;
            CameraController = main != null ? main.GetComponent<TiltCamera>() : null;
            List<Rigidbody> bodies = new List<Rigidbody>();
            Transform own = transform;
            for (int i = 0; i < own.childCount; ++i)
            {
                Rigidbody body = own.GetChild(i).rigidbody;
                if (body != null)
                    bodies.Add(body);
            }
            Bodies = bodies.ToArray();
        }

        static void SetBackdropLOD(int lod)
        {
            SceneLight light = SceneLight.Instance;
            if (light == null || light.Backdrop == null)
                return;
            Renderer shown = light.Backdrop.renderer;
            if (shown != null && shown.material != null && shown.material.shader != null)
                shown.material.shader.maximumLOD = lod;
        }

        static ScreenFade Fader()
        {
            return GameDirector.Instance != null ? GameDirector.Instance.Fader : null;
        }

        // Dims at once when immediate, else over 3 s.
        public void Arm(bool immediate)
        {
            if (!Application.isPlaying)
                return;
            Running = true;
            SetBackdropLOD(DimmedBackdropLOD);
            ScreenFade fader = Fader();
            if (fader != null)
                fader.SetBrightness(0.5f, immediate ? 0f : 3f);
        }

        public void Begin()
        {
            if (!Application.isPlaying)
                return;
            StartCoroutine(SequenceName);
        }

        public Vector3 BlastCentre()
        {
            return transform.position + transform.rotation * BlastOffset;
        }

        IEnumerator Demolish()
        {
            GameDirector director = GameDirector.Instance;
            if (!Running)
            {
                Running = true;
                SetBackdropLOD(DimmedBackdropLOD);
                ScreenFade dimmer = Fader();
                if (dimmer != null)
                    dimmer.SetBrightness(0.5f, 0.5f);
            }
            if (director != null)
                director.InputEnabled = false;
            yield return new WaitForSeconds(AnimationDelay);

            Animation played = GetComponent<Animation>();
            if (played != null)
                played.Play();
            yield return new WaitForSeconds(BlastDelay);

            if (CameraController != null)
                CameraController.zoom = CameraController.targetZoom;
            Vector3 anchor = EffectAnchor != null ? EffectAnchor.transform.position : transform.position;
            PropActions.Report("DemolitionCharge");
            if (EffectA != null)
                Instantiate(EffectA, anchor, Quaternion.identity);
            if (EffectB != null)
                Instantiate(EffectB, anchor, Quaternion.identity);
            Vector3 centre = BlastCentre();
            foreach (Rigidbody body in Bodies)
            {
                if (body == null)
                    continue;
                body.interpolation = RigidbodyInterpolation.Interpolate;
                body.isKinematic = false;
                if (body.collider != null)
                    body.collider.enabled = true;
                body.AddExplosionForce(BlastForce, centre, BlastRadius, 0f);
            }
            yield return new WaitForSeconds(1f);

            director = GameDirector.Instance;
            if (director != null)
            {
                director.InputBlocked = false;
                director.InputEnabled = true;
            }
            ScreenFade brightener = Fader();
            if (brightener != null)
                brightener.FadeBrightness(1f, 2f);
            yield return new WaitForSeconds(SettleDelay);

            SetBackdropLOD(NormalBackdropLOD);
            Running = false;
            yield return null;

            Destroy(gameObject);
        }

        void OnDrawGizmos()
        {
            Gizmos.color = Color.red;
            Gizmos.DrawWireSphere(BlastCentre(), BlastRadius);
            Gizmos.DrawCube(BlastCentre(), new Vector3(0.1f, 0.1f, 0.1f));
        }
    }
}
