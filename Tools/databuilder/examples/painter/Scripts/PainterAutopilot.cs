using System;
using System.IO;
using IlvarEngine;

namespace Painter
{
    // Plays the toy without a person when ILVAR_PAINTER_AUTOPLAY is set: reports whether the last
    // run's picture came back, paints a stroke (one Apply a frame), fills the paper round it with
    // the bucket, stamps three stars, reads the pixels back, saves the picture and reads the file
    // back, paints a few hundred Applies in a burst, captures "painter.png" into the Documents folder
    // and quits. With ILVAR_PAINTER_TRIALS set as well it first puts the engine's graphics calls
    // through values a script should not give them (PainterTrials) and logs what each did.
    public class PainterAutopilot : MonoBehaviour
    {
        public PainterGame game;

        bool m_Active;
        int m_Frames;
        long m_HeapBefore;

        void Start()
        {
            m_Active = !string.IsNullOrEmpty(Environment.GetEnvironmentVariable("ILVAR_PAINTER_AUTOPLAY"));
            if (!m_Active)
                return;
            QualitySettings.vSyncCount = 0;
            Application.targetFrameRate = -1;
            Time.captureFramerate = 30;
            game.Steered = true;
            Debug.Log("Painter: start, " + (game.Status == "" ? "a new canvas" : game.Status.ToLowerInvariant()));
            if (!string.IsNullOrEmpty(Environment.GetEnvironmentVariable("ILVAR_PAINTER_TRIALS")))
            {
                PainterTrials.Run();
                ((PainterDrawTrials)game.view.gameObject.AddComponent(typeof(PainterDrawTrials))).game = game;
            }
        }

        static string Hex(Color32 c)
        {
            return string.Format("{0:x2}{1:x2}{2:x2}", c.r, c.g, c.b);
        }

        void Update()
        {
            if (!m_Active)
                return;
            ++m_Frames;
            if (m_Frames == 1)
                game.Clear();
            if (m_Frames >= 2 && m_Frames < 32)
            {
                // A ring of 30 dabs round the middle, one frame each.
                float a = (m_Frames - 2) * 2f * Mathf.PI / 29f;
                game.ColourIndex = 2;
                game.Dab(128 + (int)(60 * Mathf.Cos(a)), 128 + (int)(60 * Mathf.Sin(a)), PainterGame.Palette[2]);
            }
            if (m_Frames == 32)
            {
                game.EndStroke();
                int inside = game.Fill(128, 128, PainterGame.Palette[4]);
                int outside = game.Fill(2, 2, PainterGame.Palette[3]);
                game.Stamp(60, 200, PainterGame.Palette[1], 0.8f, 0f);
                game.Stamp(200, 60, PainterGame.Palette[2], 0.6f, 20f);
                game.Stamp(200, 200, PainterGame.Palette[0], 0.7f, 40f);
                game.Flush();
                Color32[] pixels = game.Picture.GetPixels32();
                Debug.Log(string.Format("Painter: filled {0} inside, {1} outside; middle {2}, ring {3}, corner {4}; {5} stamps",
                                        inside, outside, Hex(pixels[128 * PainterGame.Side + 128]), Hex(pixels[128 * PainterGame.Side + 188]),
                                        Hex(pixels[0]), game.StampCount));
                bool saved = game.Save();
                Color32[] baked = game.Picture.GetPixels32();
                int stamped = 0;
                for (int i = 0; i < baked.Length; ++i)
                    stamped += baked[i].r != pixels[i].r || baked[i].g != pixels[i].g || baked[i].b != pixels[i].b ? 1 : 0;
                Texture2D back = new Texture2D(2, 2);
                bool read = saved && back.LoadImage(File.ReadAllBytes(game.SavedPath));
                Color32[] again = read ? back.GetPixels32() : new Color32[0];
                int differ = 0;
                for (int i = 0; i < again.Length; ++i)
                    differ += again[i].r != baked[i].r || again[i].g != baked[i].g || again[i].b != baked[i].b ? 1 : 0;
                Debug.Log(string.Format("Painter: saved {0} ({1} pixels stamped, {2} stamps left), read back {3} ({4} x {5}), {6} pixels differ",
                                        saved, stamped, game.StampCount, read, back.width, back.height, differ));
                Destroy(back);
                m_HeapBefore = GC.GetTotalMemory(true);
            }
            if (m_Frames >= 33 && m_Frames < 43)
            {
                // Painting very fast: thirty Applies a frame.
                for (int i = 0; i < 30; ++i)
                {
                    game.Dab(20 + 2 * i, 20 + m_Frames, PainterGame.Palette[0]);
                    game.Flush();
                }
                game.EndStroke();
            }
            if (m_Frames == 43)
                Debug.Log(string.Format("Painter: {0} applies, heap {1} KB -> {2} KB", game.Applies, m_HeapBefore / 1024, GC.GetTotalMemory(true) / 1024));
            if (m_Frames == 45)
                Application.CaptureScreenshot("painter.png");
            if (m_Frames == 48)
            {
                Debug.Log("Painter: done");
                Application.Quit();
            }
        }
    }
}
