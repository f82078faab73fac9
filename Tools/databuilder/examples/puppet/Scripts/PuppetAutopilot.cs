using System;
using System.Collections;
using IlvarEngine;

namespace Puppet
{
    // Plays the show without a person when ILVAR_PUPPET_AUTOPLAY is set: presses the GUI's buttons
    // in turn at a thirtieth of a second a frame, logs the pose and the events each one brought,
    // captures "puppet.png" into the Documents folder and quits.
    public class PuppetAutopilot : MonoBehaviour
    {
        public PuppetShow show;

        IEnumerator Start()
        {
            if (string.IsNullOrEmpty(Environment.GetEnvironmentVariable("ILVAR_PUPPET_AUTOPLAY")))
                yield break;
            QualitySettings.vSyncCount = 0;
            Application.targetFrameRate = -1;
            Time.captureFramerate = 30;
            yield return null;

            Puppet puppet = show.puppet;
            Animation anim = show.Anim;
            AnimationCurve empty = new AnimationCurve();
            Log(string.Format("curves: empty {0}, lamp at 0.5 {1:0.00}, at 1e6+0.5 {2:0.00}, at -1e6 {3:0.00}, at NaN {4}",
                              empty.Evaluate(0.5f), show.LampCurve.Evaluate(0.5f), show.LampCurve.Evaluate(1e6f + 0.5f),
                              show.LampCurve.Evaluate(-1e6f), show.LampCurve.Evaluate(float.NaN)));
            string lengths = "";
            foreach (AnimationState state in anim)
                lengths += string.Format(" {0} {1:0.00} {2}", state.name, state.length, state.wrapMode);
            Log("states:" + lengths);

            yield return StartCoroutine(Press("Walk", 30));
            yield return StartCoroutine(Press("Wave", 30));
            yield return StartCoroutine(Press("Jump", 2));
            yield return StartCoroutine(Press("Bow after", 40));
            yield return StartCoroutine(Frames(40));
            yield return StartCoroutine(Frames(30));
            yield return StartCoroutine(Press("Spin", 60));
            yield return StartCoroutine(Press("Speed 0", 10));
            yield return StartCoroutine(Press("Speed -1", 10));
            yield return StartCoroutine(Press("Speed 1e9", 2));
            yield return StartCoroutine(Press("Time 1e30", 2));
            yield return StartCoroutine(Press("Time NaN", 2));
            yield return StartCoroutine(Press("Speed 1", 10));
            yield return StartCoroutine(Press("Remove spin", 1));
            yield return StartCoroutine(Press("Spin", 10));
            yield return StartCoroutine(Press("Stop", 1));
            yield return StartCoroutine(Press("Mistakes", 40));
            yield return StartCoroutine(Press("Stop self", 40));
            yield return StartCoroutine(Press("Still", 10));
            yield return StartCoroutine(Press("Broken", 20));
            yield return StartCoroutine(Press("Glow", 30));
            yield return StartCoroutine(Press("Rewind", 1));
            yield return StartCoroutine(Press("Sample", 1));
            AnimationState wave = anim["Wave"];
            Log("mixing the curtain into the wave");
            wave.AddMixingTransform(show.stage);
            yield return StartCoroutine(Press("Physics", 10));
            yield return StartCoroutine(Press("Culling", 10));
            yield return StartCoroutine(Press("Physics", 1));
            yield return StartCoroutine(Press("Culling", 1));
            yield return StartCoroutine(Press("Stop", 1));
            yield return StartCoroutine(Press("Drop", 40));
            Log("the kept event: " + puppet.ReadKept() + "; brightness " + puppet.brightness.ToString("0.00") + "; clips " + anim.GetClipCount());
            yield return StartCoroutine(Press("Half walk", 40));
            Log("half walk length " + anim["Half walk"].length + ", clips " + anim.GetClipCount());
            yield return StartCoroutine(Press("Stop", 1));
            // Off the camera's view a component culled by its renderers stands still.
            anim.cullingType = CullingType.ByRenderers;
            yield return StartCoroutine(Press("Walk", 5));
            puppet.transform.position = new Vector3(0, 0, -30);
            yield return StartCoroutine(Frames(10));
            puppet.transform.position = Vector3.zero;
            yield return StartCoroutine(Frames(5));
            anim.cullingType = CullingType.Always;
            yield return StartCoroutine(Press("Stop", 1));
            yield return StartCoroutine(Press("Vanish", 40));
            Log("puppet " + (puppet == null ? "gone" : "still there") + ", events " + (puppet == null ? "-" : string.Join(", ", puppet.Calls.ToArray())));
            Application.CaptureScreenshot("puppet.png");
            yield return null;
            yield return null;
            Application.Quit();
        }

        IEnumerator Press(string button, int frames)
        {
            show.Do(button);
            Log("pressed " + button);
            return Frames(frames);
        }

        IEnumerator Frames(int frames)
        {
            Puppet puppet = show.puppet;
            int before = puppet != null ? puppet.Calls.Count : 0;
            for (int i = 0; i < frames; ++i)
                yield return null;
            if (puppet == null)
            {
                Log("  the puppet is gone");
                yield break;
            }
            string calls = string.Join(", ", puppet.Calls.GetRange(before, puppet.Calls.Count - before).ToArray());
            Log("  events: [" + calls + "]");
            Log("  pose: " + Pose(puppet.transform));
            string states = "";
            foreach (AnimationState state in show.Anim)
                if (state.enabled)
                    states += string.Format(" {0}(t {1:0.###} n {2:0.###} w {3:0.##} x{4} L{5})", state.name, state.time, state.normalizedTime, state.weight,
                                            state.speed, state.layer);
            Log("  playing:" + states);
        }

        static string Angles(Transform t)
        {
            Vector3 e = t.localEulerAngles;
            return string.Format("{0:0} {1:0} {2:0}", e.x, e.y, e.z);
        }

        static string Pose(Transform puppet)
        {
            Transform hips = puppet.Find("Hips");
            Transform head = hips.Find("Head");
            Renderer ball = head.Find("Ball").GetComponent<Renderer>();
            return string.Format("hips y {0:0.00} rot {1}; legs {2} / {3}; arms {4} / {5}; head {6} y {7:0.00} red {8:0.00} glow {9:0.00}",
                                 hips.localPosition.y, Angles(hips), Angles(hips.Find("LegL")), Angles(hips.Find("LegR")),
                                 Angles(hips.Find("ArmL")), Angles(hips.Find("ArmR")), Angles(head), head.localPosition.y,
                                 ball.material.color.r, head.Find("Glow").GetComponent<Light>().intensity);
        }

        static void Log(string line)
        {
            Debug.Log("Puppet: " + line + " (frame " + Time.frameCount + ")");
        }
    }
}
