using System;
using IlvarEngine;

namespace EndToEndTests
{
    // On the terrain of the dressed terrain scene: gives the terrain a splat and a strip of grass in
    // front of the camera before the first frame, then captures the frame once the scene has settled
    // and prints where the probed points of the scene fall on the screen ("Probe NAME: x y", pixels
    // from the bottom left). The probes are named after what stands there: a patch, grass, a mesh
    // tree and a billboard tree (both above the horizon, with the sky behind them).
    public class TerrainDressing : MonoBehaviour
    {
        private const int kShotFrame = 40;
        private int m_Frames;

        static Texture2D Plain(Color color)
        {
            Texture2D texture = new Texture2D(4, 4);
            Color[] pixels = new Color[16];
            for (int i = 0; i < pixels.Length; i++)
                pixels[i] = color;
            texture.SetPixels(pixels);
            texture.Apply();
            return texture;
        }

        void Awake()
        {
            Time.captureFramerate = 50;
            Terrain terrain = GetComponent<Terrain>();
            TerrainData data = terrain.terrainData;

            SplatPrototype splat = new SplatPrototype();
            splat.texture = Plain(new Color(0.55f, 0.45f, 0.35f, 1f));
            splat.tileSize = new Vector2(8f, 8f);
            data.splatPrototypes = new SplatPrototype[] { splat };

            DetailPrototype grass = new DetailPrototype();
            grass.prototypeTexture = Plain(new Color(0.2f, 0.9f, 0.2f, 1f));
            grass.minWidth = grass.maxWidth = 1.5f;
            grass.minHeight = grass.maxHeight = 1.5f;
            grass.healthyColor = grass.dryColor = Color.white;
            grass.renderMode = DetailRenderMode.GrassBillboard;
            data.detailPrototypes = new DetailPrototype[] { grass };
            data.SetDetailResolution(64, 8);
            // World x 87.5 to 112.5, z 12.5 to 18.75 (cells of 3.125 units).
            int[,] strip = new int[2, 8];
            for (int row = 0; row < 2; row++)
                for (int column = 0; column < 8; column++)
                    strip[row, column] = 6;
            data.SetDetailLayer(28, 4, 0, strip);
        }

        void Update()
        {
            if (++m_Frames != kShotFrame)
                return;
            Application.CaptureScreenshot("terrain.png");
            Terrain terrain = GetComponent<Terrain>();
            float ground = terrain.transform.position.y + terrain.HeightAtWorldPosition(new Vector3(100f, 0f, 15f));
            Probe("patch", new Vector3(100f, ground, 45f));
            Probe("grass", new Vector3(100f, ground + 0.6f, 15.6f));
            Probe("mesh tree", new Vector3(93f, ground + 4f, 25f));
            Probe("billboard", new Vector3(100f, ground + 6.5f, 150f));
        }

        static void Probe(string name, Vector3 position)
        {
            Vector3 screen = Camera.main.WorldToScreenPoint(position);
            Console.WriteLine("Probe " + name + ": " + ((int)screen.x).ToString() + " " + ((int)screen.y).ToString());
        }
    }
}
