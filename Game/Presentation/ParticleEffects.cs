using IlvarEngine;
using Random = IlvarEngine.Random;

namespace IlvarGame.Presentation
{
    // Switches a particle system's emission together with its glow child; the director's tap
    // marker drives it through SetEmitting.
    public class ParticleToggle : MonoBehaviour
    {
        // The child shown while emitting.
        public const string ChildName = "Glow";

        public GameObject childObject;
        public ParticleSystem particles;
        public bool emitting;
        // Emission rate read at start-up, restored when switched back on.
        public float savedRate;

        void Start()
        {
            Transform child = transform.FindChild(ChildName);
            childObject = child != null ? child.gameObject : null;
            emitting = true;
            particles = GetComponent<ParticleSystem>();
            if (particles != null)
                savedRate = particles.emissionRate;
        }

        public void SetEmitting(bool on)
        {
            if (particles == null || on == emitting)
                return;
            emitting = on;
            particles.emissionRate = on ? savedRate : 0f;
            if (childObject != null)
                childObject.SetActive(on);
        }
    }

    // Kills every particle of source that reaches floorHeight (world y) and emits one splash
    // particle at that spot.
    public class ParticleFloorSplash : MonoBehaviour
    {
        public ParticleSystem source;
        public ParticleSystem splash;
        public ParticleSystem.Particle[] buffer;
        public float floorHeight;
        bool m_Splashed;

        void Update()
        {
            if (source == null)
                return;
            buffer = new ParticleSystem.Particle[source.particleCount];
            source.GetParticles(buffer);
            for (int i = 0; i < buffer.Length; ++i)
            {
                Vector3 p = buffer[i].position;
                if (p.y > floorHeight)
                    continue;
                buffer[i].lifetime = 0f;
                if (splash != null)
                {
                    splash.transform.position = new Vector3(p.x, floorHeight, p.z);
                    splash.Emit(1);
                    if (!m_Splashed)
                    {
                        m_Splashed = true;
                        PropActions.Report("ParticleFloorSplash");
                    }
                }
            }
            source.SetParticles(buffer, buffer.Length);
        }
    }

    // Random-size bursts from the legacy emitters, one entry point per list slot (animation
    // events and messages reach them by name).
    public class EmitterBurst : MonoBehaviour
    {
        public ParticleEmitter[] emitters;

        void Burst(int slot)
        {
            if (emitters == null || slot >= emitters.Length || emitters[slot] == null)
                return;
            ParticleEmitter emitter = emitters[slot];
            emitter.Emit((int)Random.Range(emitter.minEmission, emitter.maxEmission));
            PropActions.Report("EmitterBurst");
        }

        public void EmitBurst0() { Burst(0); }
        public void EmitBurst1() { Burst(1); }
        public void EmitBurst2() { Burst(2); }
        public void EmitBurst3() { Burst(3); }
        public void EmitBurst4() { Burst(4); }
        public void EmitBurst5() { Burst(5); }
    }

    // The aim's drag line: from the drag start (height −4, depth 4) to the finger, more opaque
    // the longer the drag, fading out in real seconds after release.
    public class AimLine : MonoBehaviour
    {
        public LineRenderer line;
        public Camera viewCamera;
        // Relative to the object's position.
        public Vector3 startPoint;
        public Vector3 endPoint;
        public float alpha;
        public Color startColor = new Color(1f, 1f, 1f, 0f);
        public Color endColor = Color.white;
        // Seconds left of the release fade; −1 while aiming.
        public float fadeTimer;

        float m_LastRealtime = -1f;

        void Awake()
        {
            startColor = new Color(1f, 1f, 1f, 0f);
            endColor = Color.white;
            if (line == null)
                line = GetComponent<LineRenderer>();
        }

        Vector3 Finger()
        {
            Camera view = viewCamera != null ? viewCamera : Camera.main;
            return view != null ? view.ScreenToWorldPoint(Input.mousePosition) : Input.mousePosition;
        }

        void ShowAlpha()
        {
            endColor.a = alpha;
            if (line != null)
                line.SetColors(startColor, endColor);
        }

        public void BeginAim()
        {
            Vector3 p = Finger();
            p.y = -4f;
            p.z = 4f;
            startPoint = p - transform.position;
            endPoint = startPoint;
            if (line != null)
            {
                line.SetPosition(0, startPoint);
                line.SetPosition(1, startPoint);
            }
            alpha = 0f;
            ShowAlpha();
            if (line != null)
                line.enabled = true;
            fadeTimer = -1f;
        }

        public void UpdateAim()
        {
            Vector3 p = Finger();
            p.z = 4f;
            endPoint = p - transform.position;
            if (line != null)
                line.SetPosition(1, endPoint);
            alpha = Mathf.Clamp01((endPoint - startPoint).magnitude / 3f - 0.8f);
            ShowAlpha();
        }

        public void EndAim()
        {
            fadeTimer = 1.5f;
        }

        // Real seconds since the last frame; at time scale 0 the game clock stands still, so the
        // real clock runs the fade.
        float RealStep()
        {
            float now = Time.realtimeSinceStartup;
            float step = m_LastRealtime >= 0f ? now - m_LastRealtime : 0f;
            m_LastRealtime = now;
            if (Time.timeScale > 0f)
                return Time.deltaTime / Time.timeScale;
            return step;
        }

        void Update()
        {
            float step = RealStep();
            if (fadeTimer <= 0f)
                return;
            fadeTimer -= step;
            if (fadeTimer < 0.7f)
            {
                alpha = fadeTimer;
                ShowAlpha();
            }
            if (fadeTimer < 0f && line != null)
                line.enabled = false;
        }
    }
}
