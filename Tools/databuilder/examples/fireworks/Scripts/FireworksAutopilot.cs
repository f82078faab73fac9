using System;
using System.Collections;
using IlvarEngine;

namespace Fireworks
{
    // Plays the show without a person when ILVAR_FIREWORKS_AUTOPLAY is set, at 30 frames a second
    // of game time run back to back: aims and launches rockets through the show's own press, drag
    // and release, still air first, then the wind from the slider's value one way and the other;
    // logs the guide, each burst (how near its target), the flash and the bang, the stars with
    // their glitter, splashes and crackle, whether some bounced off the ground and whether any fell through it,
    // the wind's push on the stars, the smoke and the flag, reads back the pixels round a burst,
    // captures "fireworks.png" into the Documents folder and quits.
    public class FireworksAutopilot : MonoBehaviour
    {
        public FireworksShow show;

        bool m_Active;
        ParticleSystem.Particle[] m_Stars = new ParticleSystem.Particle[4000];
        int m_Bounced;
        int m_BelowGround;
        int m_MostStars, m_MostGlitter, m_MostCrackle, m_MostSplash;

        void Start()
        {
            m_Active = !string.IsNullOrEmpty(Environment.GetEnvironmentVariable("ILVAR_FIREWORKS_AUTOPLAY"));
            if (!m_Active)
                return;
            QualitySettings.vSyncCount = 0;
            // Paced at the capture rate when the mix goes into a file (ILVAR_AUDIO_WAV), which is mixed
            // as the seconds pass.
            Application.targetFrameRate = string.IsNullOrEmpty(Environment.GetEnvironmentVariable("ILVAR_AUDIO_WAV")) ? -1 : 30;
            Time.captureFramerate = 30;
            show.Steered = true;
            StartCoroutine(Play());
        }

        Vector2 Screen(float x, float y)
        {
            return new Vector2(x * IlvarEngine.Screen.width, y * IlvarEngine.Screen.height);
        }

        static IEnumerator Frames(int count)
        {
            for (int i = 0; i < count; ++i)
                yield return null;
        }

        // Watches the stars every frame: the most alive of each kind, the ones moving up near the
        // ground (bounced: nothing else climbs there) and any below it.
        void LateUpdate()
        {
            if (!m_Active)
                return;
            int count = show.stars.GetParticles(m_Stars);
            for (int i = 0; i < count; ++i)
            {
                if (m_Stars[i].position.y < -0.05f)
                    ++m_BelowGround;
                else if (m_Stars[i].position.y < 0.6f && m_Stars[i].velocity.y > 0.05f)
                    ++m_Bounced;
            }
            m_MostStars = Math.Max(m_MostStars, count);
            m_MostGlitter = Math.Max(m_MostGlitter, show.glitter.particleCount);
            m_MostCrackle = Math.Max(m_MostCrackle, show.crackle.particleCount);
            m_MostSplash = Math.Max(m_MostSplash, show.splash.particleCount);
        }

        // The flag's free end: how far along x the vertices sit from the pole, on average.
        float FlagReach()
        {
            Vector3[] vertices = show.cloth.vertices;
            float sum = 0f;
            foreach (Vector3 v in vertices)
                sum += v.x - show.cloth.transform.position.x;
            return vertices.Length > 0 ? sum / vertices.Length : 0f;
        }

        float FastestStar()
        {
            int count = show.stars.GetParticles(m_Stars);
            float fastest = 0f;
            for (int i = 0; i < count; ++i)
                fastest = Mathf.Max(fastest, m_Stars[i].velocity.magnitude);
            return fastest;
        }

        float MeanStarVelocityX()
        {
            int count = show.stars.GetParticles(m_Stars);
            float sum = 0f;
            for (int i = 0; i < count; ++i)
                sum += m_Stars[i].velocity.x;
            return count > 0 ? sum / count : 0f;
        }

        float MeanSmokeX(float from)
        {
            IlvarEngine.Particle[] smoke = show.smoke.particles;
            float sum = 0f;
            foreach (IlvarEngine.Particle p in smoke)
                sum += p.position.x - from;
            return smoke.Length > 0 ? sum / smoke.Length : 0f;
        }

        IEnumerator Launch(float x, float y)
        {
            show.Press(Screen(x, y));
            yield return null;
            show.Drag(Screen(x, y));
            yield return null;
            show.Release();
        }

        IEnumerator WaitForBursts(int bursts)
        {
            for (int i = 0; i < 300 && show.Bursts < bursts; ++i)
                yield return null;
        }

        // The pixels of a square round a world point that differ from the night sky.
        int LitPixels(Vector3 world, int half)
        {
            Vector3 s = show.view.WorldToScreenPoint(world);
            int x0 = Mathf.Clamp((int)s.x - half, 0, IlvarEngine.Screen.width - 2 * half);
            int y0 = Mathf.Clamp((int)s.y - half, 0, IlvarEngine.Screen.height - 2 * half);
            Texture2D shot = new Texture2D(2 * half, 2 * half, TextureFormat.RGB24, false);
            shot.ReadPixels(new Rect(x0, y0, 2 * half, 2 * half), 0, 0);
            int lit = 0;
            foreach (Color32 c in shot.GetPixels32())
                lit += c.r + c.g + c.b > 120 ? 1 : 0;
            Destroy(shot);
            return lit;
        }

        IEnumerator Play()
        {
            yield return StartCoroutine(Frames(30));
            float still = FlagReach();
            Debug.Log(string.Format("Fireworks: start, wind {0:0.0}, flag reach {1:0.00}", show.Wind, still));

            // Aim in still air: the guide shows while the button is held.
            show.Press(Screen(0.3f, 0.6f));
            yield return null;
            show.Drag(Screen(0.32f, 0.62f));
            yield return null;
            Debug.Log(string.Format("Fireworks: aiming {0}, guide {1} and ring {2}, target {3:0.0},{4:0.0}",
                                    show.Aiming, show.guidePath.enabled, show.guideRing.enabled, show.Target.x, show.Target.y));
            Rocket first = show.Release();
            Debug.Log(string.Format("Fireworks: launched {0}, guide shown {1}, trail {2}", show.Launched, show.guidePath.enabled,
                                    first.GetComponent<TrailRenderer>() != null));
            yield return StartCoroutine(WaitForBursts(1));
            yield return null;
            Bang bang = show.LastBang;
            Debug.Log(string.Format("Fireworks: burst 1 missed by {0:0.00}, flash {1:0.0}, bang playing {2}, stars {3}, heard from {4:0.0} m at {5:0.000}s",
                                    show.LastMiss, bang.flash.intensity, bang.sound.isPlaying, show.stars.particleCount,
                                    Vector3.Distance(show.LastBurst, show.view.transform.position), Time.time));
            yield return new WaitForEndOfFrame();
            int lit = LitPixels(show.LastBurst, 40);
            int dark = LitPixels(show.LastBurst + new Vector3(8f, 0f, 0f), 40);
            Debug.Log(string.Format("Fireworks: burst 1 drawn, lit pixels {0} round it, {1} beside it", lit, dark));
            yield return StartCoroutine(Frames(30));
            Debug.Log(string.Format("Fireworks: a second on, flash {0:0.00}, glitter {1}, smoke {2}, fastest star {3:0.0} m/s",
                                    bang.flash.intensity, show.glitter.particleCount, show.smoke.particleCount, FastestStar()));

            // A low burst: its stars reach the ground and bounce off it.
            yield return StartCoroutine(Launch(0.5f, 0.32f));
            yield return StartCoroutine(WaitForBursts(2));
            yield return StartCoroutine(Frames(90));
            Debug.Log(string.Format("Fireworks: low burst 2 at {0:0.0} missed by {1:0.00}; bounced {2}, below ground {3}, splashes {4}",
                                    show.LastBurst.y, show.LastMiss, m_Bounced > 0, m_BelowGround, m_MostSplash > 0));

            // Wind from the slider one way, then the other: rockets still burst on target, the stars,
            // the smoke and the flag go with it.
            foreach (float wind in new[] { FireworksShow.MaxWind, -FireworksShow.MaxWind })
            {
                show.SetWind(wind);
                yield return StartCoroutine(Launch(wind > 0 ? 0.35f : 0.65f, 0.7f));
                int before = show.Bursts;
                yield return StartCoroutine(WaitForBursts(before + 1));
                float at = show.LastBurst.x;
                yield return StartCoroutine(Frames(20));
                float stars = MeanStarVelocityX();
                yield return StartCoroutine(Frames(40));
                Debug.Log(string.Format("Fireworks: wind {0:+0;-0}, burst {1} missed by {2:0.00}, stars drift {3}, smoke drifts {4}, flag reach {5}",
                                        wind, show.Bursts, show.LastMiss, Math.Sign(Math.Round(stars, 1)), Math.Sign(Math.Round(MeanSmokeX(at), 1)),
                                        Math.Sign(Math.Round(FlagReach() - still, 1))));
            }

            // A show for the picture: four rockets across the sky in a light wind.
            show.SetWind(1.5f);
            yield return StartCoroutine(Frames(60));
            int target = show.Bursts + 4;
            yield return StartCoroutine(Launch(0.25f, 0.6f));
            yield return StartCoroutine(Frames(6));
            yield return StartCoroutine(Launch(0.75f, 0.65f));
            yield return StartCoroutine(Frames(6));
            yield return StartCoroutine(Launch(0.5f, 0.75f));
            yield return StartCoroutine(Frames(6));
            yield return StartCoroutine(Launch(0.4f, 0.45f));
            yield return StartCoroutine(WaitForBursts(target));
            yield return StartCoroutine(Frames(12));
            Application.CaptureScreenshot("fireworks.png");
            yield return null;
            Debug.Log(string.Format("Fireworks: rockets {0}, bursts {1}, stars at most {2}, glitter at most {3}, crackle at most {4}",
                                    show.Launched, show.Bursts, m_MostStars, m_MostGlitter, m_MostCrackle));
            yield return StartCoroutine(Frames(2));
            Debug.Log("Fireworks: done");
            Application.Quit();
        }
    }
}
