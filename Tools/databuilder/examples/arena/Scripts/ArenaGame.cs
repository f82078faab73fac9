using IlvarEngine;

namespace Arena
{
    // The arena's own effects: a board painted by the script (a Texture2D filled with SetPixels),
    // a screen that shows the monitor camera's render texture, the pillar's shared glossy material
    // changed in place, the sun's colour, the fog and the minimap switched from the GUI.
    public class ArenaGame : MonoBehaviour
    {
        public Turret turret;
        public Light sun;
        public GameObject board;
        public GameObject screen;
        public Camera monitor;
        public Camera minimap;
        public Renderer pillar;
        public Crate[] crates;

        public Texture2D Painted { get; private set; }
        public RenderTexture MonitorView { get; private set; }
        public int Paints { get; private set; }

        const int Side = 32;
        Color[] m_Pixels = new Color[Side * Side];
        float m_NextPaint;

        void Start()
        {
            Painted = new Texture2D(Side, Side);
            Painted.filterMode = FilterMode.Point;
            Paint();
            board.renderer.material.mainTexture = Painted;

            MonitorView = new RenderTexture(256, 256, 16);
            monitor.targetTexture = MonitorView;
            screen.renderer.material.mainTexture = MonitorView;
        }

        // A ring that grows from the middle of the board, in the turret's count of shots.
        void Paint()
        {
            float ring = Mathf.Repeat(Paints * 2f, Side * 0.7f);
            for (int y = 0; y < Side; ++y)
            {
                for (int x = 0; x < Side; ++x)
                {
                    float d = Mathf.Sqrt((x - Side / 2 + 0.5f) * (x - Side / 2 + 0.5f) + (y - Side / 2 + 0.5f) * (y - Side / 2 + 0.5f));
                    bool on = Mathf.Abs(d - ring) < 1.5f;
                    m_Pixels[y * Side + x] = on ? new Color(1f, 0.8f, 0.1f, 1f) : (((x / 4 + y / 4) & 1) == 0 ? new Color(0.15f, 0.2f, 0.4f, 1f) : new Color(0.25f, 0.3f, 0.55f, 1f));
                }
            }
            Painted.SetPixels(m_Pixels);
            Painted.Apply();
            ++Paints;
        }

        void Update()
        {
            if (Time.time >= m_NextPaint)
            {
                m_NextPaint = Time.time + 0.1f;
                Paint();
            }
            // The pillar's shared material: every renderer of it changes (here only the pillar).
            Material glossy = pillar.sharedMaterial;
            glossy.SetFloat("_Shininess", Mathf.Lerp(0.03f, 0.6f, 0.5f + 0.5f * Mathf.Sin(Time.time * 2f)));
            glossy.SetColor("_SpecColor", Color.Lerp(Color.white, Color.yellow, 0.5f + 0.5f * Mathf.Sin(Time.time)));
            sun.color = Color.Lerp(new Color(1f, 0.95f, 0.85f), new Color(1f, 0.7f, 0.5f), 0.5f + 0.5f * Mathf.Sin(Time.time * 0.3f));
        }

        void OnGUI()
        {
            GUI.Label(new Rect(8, 8, Screen.width - 16, 24), "Shots " + turret.Fired + "  flying " + Shot.Alive + "  hits " + Shot.Hits);
            float w = (Screen.width - 32) / 3f;
            if (GUI.Button(new Rect(8, 36, w, 40), RenderSettings.fog ? "Fog off" : "Fog on"))
                RenderSettings.fog = !RenderSettings.fog;
            if (GUI.Button(new Rect(16 + w, 36, w, 40), minimap.enabled ? "Map off" : "Map on"))
                minimap.enabled = !minimap.enabled;
            if (GUI.Button(new Rect(24 + 2 * w, 36, w, 40), Time.timeScale > 0f ? "Pause" : "Resume"))
                Time.timeScale = Time.timeScale > 0f ? 0f : 1f;
        }
    }
}
