using IlvarEngine;

namespace Fireworks
{
    // The show: a press on the sky aims (the launch guide shows the rocket's path in the wind and a
    // ring where it will burst), the release launches a rocket from the pad that bursts at the
    // pointer; the slider at the top sets the wind, which pushes the rockets, the stars (through
    // the wind zone), the smoke and the flag.
    public class FireworksShow : MonoBehaviour
    {
        public Camera view;
        public GameObject rocketPrefab;
        public Transform pad;
        public ParticleSystem stars;
        public ParticleSystem glitter;
        public ParticleSystem crackle;
        public ParticleSystem splash;
        public ParticleEmitter smoke;
        public ParticleAnimator smokeWind;
        public InteractiveCloth cloth;
        public WindZone wind;
        public Bang[] bangs;
        public LineRenderer guidePath;
        public LineRenderer guideRing;

        public const float MaxWind = 6f;
        public const float LowestBurst = 4f;
        public const float HighestBurst = 24f;
        public const int StarsPerBurst = 120;
        public const int GuidePoints = 24;
        public const int RingPoints = 25;
        // The height of the strip at the top of the screen that belongs to the GUI.
        public const float GuiHeight = 96f;

        static readonly Color[] Palette = {
            new Color(1f, 0.25f, 0.2f), new Color(0.3f, 1f, 0.35f), new Color(0.35f, 0.55f, 1f),
            new Color(1f, 0.85f, 0.25f), new Color(1f, 0.35f, 1f), new Color(0.3f, 1f, 1f),
        };

        // Set by the autopilot: the real mouse is left alone.
        public bool Steered;
        // The wind along +x in m/s, as the slider sets it.
        public float Wind;
        public int Launched;
        public int Bursts;
        public float LastMiss;
        public Vector3 LastBurst;
        public Color LastColour;
        public bool Aiming { get { return m_Aiming; } }
        public Vector3 Target { get { return m_Target; } }
        public Bang LastBang { get { return m_LastBang; } }

        public float RocketWindAcceleration { get { return Wind * 0.25f; } }

        bool m_Aiming;
        Vector3 m_Target;
        Vector3 m_LaunchVelocity;
        float m_AppliedWind = float.NaN;
        Bang m_LastBang;
        readonly System.Random m_Random = new System.Random(11);

        void Start()
        {
            guidePath.SetVertexCount(GuidePoints);
            guideRing.SetVertexCount(RingPoints);
            guidePath.enabled = false;
            guideRing.enabled = false;
            ApplyWind();
        }

        Vector3 LaunchPoint { get { return pad.position + new Vector3(0f, 0.4f, 0f); } }

        // The point of the show's plane (through the pad, facing the camera) under a screen point,
        // kept inside the sky the rockets reach.
        Vector3 SkyPoint(Vector2 screen)
        {
            Ray ray = view.ScreenPointToRay(new Vector3(screen.x, screen.y, 0f));
            float z = pad.position.z;
            float t = Mathf.Abs(ray.direction.z) > 1e-4f ? (z - ray.origin.z) / ray.direction.z : 0f;
            Vector3 p = ray.origin + ray.direction * Mathf.Max(t, 0f);
            return new Vector3(Mathf.Clamp(p.x, -9f, 9f), Mathf.Clamp(p.y, LowestBurst, HighestBurst), z);
        }

        public void Press(Vector2 screen)
        {
            m_Aiming = true;
            Drag(screen);
        }

        // The guide follows the pointer: the path from the pad with the wind's push, and the ring.
        public void Drag(Vector2 screen)
        {
            if (!m_Aiming)
                return;
            m_Target = SkyPoint(screen);
            float g = -Physics.gravity.y;
            Vector3 from = LaunchPoint;
            float climb = Mathf.Sqrt(2f * (m_Target.y - from.y) / g);
            float a = RocketWindAcceleration;
            m_LaunchVelocity = new Vector3((m_Target.x - from.x) / climb - 0.5f * a * climb, g * climb, 0f);
            for (int i = 0; i < GuidePoints; ++i)
            {
                float t = climb * i / (GuidePoints - 1);
                guidePath.SetPosition(i, from + m_LaunchVelocity * t + new Vector3(0.5f * a * t * t, -0.5f * g * t * t, 0f));
            }
            for (int i = 0; i < RingPoints; ++i)
            {
                float angle = i * 2f * Mathf.PI / (RingPoints - 1);
                guideRing.SetPosition(i, m_Target + new Vector3(Mathf.Cos(angle), Mathf.Sin(angle), 0f) * 0.7f);
            }
            guidePath.SetColors(new Color(1f, 0.9f, 0.5f, 0.3f), new Color(1f, 0.9f, 0.5f, 0.7f));
            guideRing.SetColors(new Color(1f, 0.9f, 0.5f, 0.7f), new Color(1f, 0.9f, 0.5f, 0.7f));
            guidePath.enabled = true;
            guideRing.enabled = true;
        }

        // The release: a rocket leaves the pad along the guide's path.
        public Rocket Release()
        {
            if (!m_Aiming)
                return null;
            m_Aiming = false;
            guidePath.enabled = false;
            guideRing.enabled = false;
            GameObject made = (GameObject)Instantiate(rocketPrefab, LaunchPoint, Quaternion.identity);
            Rocket rocket = made.GetComponent<Rocket>();
            rocket.show = this;
            rocket.target = m_Target;
            rocket.colour = Palette[Launched % Palette.Length];
            rocket.body.velocity = m_LaunchVelocity;
            ++Launched;
            smoke.transform.position = LaunchPoint;
            smoke.Emit(4);
            return rocket;
        }

        // A rocket at the top of its climb: stars in its colour, smoke, the flash and the bang.
        public void Burst(Rocket rocket, Vector3 position)
        {
            ++Bursts;
            LastBurst = position;
            LastColour = rocket.colour;
            LastMiss = (position - rocket.target).magnitude;
            stars.transform.position = position;
            stars.startColor = rocket.colour;
            stars.Emit(StarsPerBurst);
            smoke.transform.position = position;
            smoke.Emit(8);
            m_LastBang = bangs[Bursts % bangs.Length];
            m_LastBang.Go(position, rocket.colour, 0.85f + 0.3f * (float)m_Random.NextDouble());
        }

        public void SetWind(float value)
        {
            Wind = Mathf.Clamp(value, -MaxWind, MaxWind);
            ApplyWind();
        }

        void ApplyWind()
        {
            if (Wind == m_AppliedWind)
                return;
            m_AppliedWind = Wind;
            // The zone blows along its +z: turned to +x or -x.
            wind.transform.rotation = Quaternion.Euler(0f, Wind >= 0f ? 90f : -90f, 0f);
            wind.windMain = Mathf.Abs(Wind) * 0.3f;
            smokeWind.force = new Vector3(Wind * 0.25f, 0f, 0f);
        }

        void Update()
        {
            ApplyWind();
            // The flag's wind swells a little.
            float gust = 1f + 0.25f * Mathf.Sin(Time.time * 1.3f);
            cloth.externalAcceleration = new Vector3(Wind * 2f * gust, 0f, 0.3f * Mathf.Sin(Time.time * 0.7f));
            if (Steered)
                return;
            Vector2 pointer = new Vector2(Input.mousePosition.x, Input.mousePosition.y);
            if (Input.GetMouseButtonDown(0) && pointer.y < Screen.height - GuiHeight)
                Press(pointer);
            else if (Input.GetMouseButton(0))
                Drag(pointer);
            if (Input.GetMouseButtonUp(0))
                Release();
        }

        void OnGUI()
        {
            float w = Screen.width;
            GUI.Box(new Rect(8f, 8f, w - 16f, GuiHeight - 16f), "");
            GUI.Label(new Rect(20f, 14f, w * 0.6f, 24f), string.Format("Wind {0:+0.0;-0.0;0.0} m/s", Wind));
            GUI.Label(new Rect(w * 0.62f, 14f, w * 0.38f - 20f, 24f), "Bursts " + Bursts);
            float value = GUI.HorizontalSlider(new Rect(20f, 44f, w - 40f, 20f), Wind, -MaxWind, MaxWind);
            if (value != Wind)
                SetWind(value);
            GUI.Label(new Rect(20f, 62f, w - 40f, 24f), "Aim on the sky, let go to launch");
        }
    }
}
