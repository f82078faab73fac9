using System;
using IlvarEngine;

namespace Puppet
{
    // The show's GUI: buttons that play the puppet's clips the ways an Animation component can, change
    // the states' speed and time, and the lamp whose intensity follows a curve the script evaluates.
    public class PuppetShow : MonoBehaviour
    {
        public Puppet puppet;
        public Light lamp;
        public Transform stage;

        public Animation Anim { get; private set; }
        public AnimationCurve LampCurve { get; private set; }
        public string Status = "";
        public bool Paused;

        void Awake()
        {
            Anim = puppet.GetComponent<Animation>();
            // The lamp breathes between 0.4 and 1.6 every two seconds, for ever.
            LampCurve = new AnimationCurve(new Keyframe(0, 0.4f), new Keyframe(1, 1.6f), new Keyframe(2, 0.4f));
            LampCurve.preWrapMode = WrapMode.Loop;
            LampCurve.postWrapMode = WrapMode.Loop;
        }

        void Start()
        {
            // A clap added at run time to the walk, between the steps.
            AnimationEvent clap = new AnimationEvent();
            clap.functionName = "Clap";
            clap.stringParameter = "hands";
            clap.time = 0.5f;
            Anim["Walk"].clip.AddEvent(clap);
            // A clip made here: the head reddens and its glow brightens, and back.
            AnimationClip glow = new AnimationClip();
            glow.SetCurve("Hips/Head/Ball", typeof(Material), "_Color.r", new AnimationCurve(new Keyframe(0, 0.95f), new Keyframe(1, 0.2f), new Keyframe(2, 0.95f)));
            glow.SetCurve("Hips/Head/Glow", typeof(Light), "m_Intensity", new AnimationCurve(new Keyframe(0, 0), new Keyframe(1, 3), new Keyframe(2, 0)));
            glow.SetCurve("", typeof(Puppet), "brightness", new AnimationCurve(new Keyframe(0, 0), new Keyframe(2, 1)));
            glow.wrapMode = WrapMode.Loop;
            Anim.AddClip(glow, "Glow");
            // A user's mistake: a NaN among the head's keys (JSON has no NaN, a script can make one).
            Anim["Broken"].clip.SetCurve("Hips/Head", typeof(Transform), "localPosition.y",
                                         new AnimationCurve(new Keyframe(0, 1.3f), new Keyframe(0.5f, float.NaN), new Keyframe(1, 1.3f)));
            // The arms' wave on a layer above the walk, over the arms alone.
            AnimationState wave = Anim["Wave"];
            wave.layer = 1;
            wave.AddMixingTransform(puppet.transform.Find("Hips/ArmL"));
            wave.AddMixingTransform(puppet.transform.Find("Hips/ArmR"));
        }

        void Update()
        {
            if (lamp != null)
                lamp.intensity = LampCurve.Evaluate(Time.time);
        }

        public void Do(string what)
        {
            if (puppet == null)
            {
                Status = "the puppet is gone";
                return;
            }
            switch (what)
            {
            case "Walk": Anim.Play("Walk"); break;
            case "Wave": Anim.Blend("Wave", 1, 0.2f); break;
            case "Rest arms": Anim.Blend("Wave", 0, 0.2f); break;
            case "Jump": Anim.CrossFade("Jump", 0.2f); break;
            case "Bow after": Anim.PlayQueued("Bow"); break;
            case "Spin": Anim.CrossFade("Spin"); break;
            case "Glow": Anim.Play("Glow", PlayScope.AllLayers); break;
            case "Stop": Anim.Stop(); break;
            case "Rewind": Anim.Rewind(); break;
            case "Sample": Anim.Sample(); break;
            case "Mistakes": Anim.Play("Mistakes"); break;
            case "Stop self": Anim.Play("StopSelf"); break;
            case "Still": Anim.Play("Still"); break;
            case "Broken": Anim.Play("Broken"); break;
            case "Vanish": Anim.Play("Vanish", PlayScope.AllLayers); break;
            case "Drop": Anim.Play("Drop"); break;
            case "Half walk": Anim.AddClip(Anim["Walk"].clip, "Half walk", 0, 15); Anim.Play("Half walk"); break;
            case "Remove spin": Anim.RemoveClip("Spin"); break;
            case "Speed 0": SetSpeed(0); break;
            case "Speed -1": SetSpeed(-1); break;
            case "Speed 1": SetSpeed(1); break;
            case "Speed 1e9": SetSpeed(1e9f); break;
            case "Time 1e30": SetTime(1e30f); break;
            case "Time NaN": SetTime(float.NaN); break;
            case "Physics": Anim.animatePhysics = !Anim.animatePhysics; break;
            case "Culling": Anim.cullingType = Anim.cullingType == CullingType.Always ? CullingType.ByRenderers : CullingType.Always; break;
            default: Status = "no such button: " + what; return;
            }
            Status = what;
        }

        void SetSpeed(float speed)
        {
            foreach (AnimationState state in Anim)
                state.speed = speed;
        }

        void SetTime(float time)
        {
            foreach (AnimationState state in Anim)
                if (Anim.IsPlaying(state.name))
                    state.time = time;
        }

        static readonly string[] Buttons = { "Walk", "Wave", "Rest arms", "Jump", "Bow after", "Spin", "Glow", "Stop", "Rewind", "Sample",
                                             "Speed 0", "Speed -1", "Speed 1", "Speed 1e9", "Time 1e30", "Time NaN", "Mistakes",
                                             "Stop self", "Still", "Broken", "Remove spin", "Physics", "Culling", "Drop", "Half walk", "Vanish" };

        void OnGUI()
        {
            // The buttons at the bottom, under the stage; what plays above them.
            float w = Screen.width / 4f, h = 34, top = Screen.height - (Buttons.Length + 3) / 4 * h;
            for (int i = 0; i < Buttons.Length; ++i)
                if (GUI.Button(new Rect((i % 4) * w + 2, top + (i / 4) * h + 2, w - 4, h - 4), Buttons[i]))
                    Do(Buttons[i]);
            string playing = "";
            if (puppet != null)
                foreach (AnimationState state in Anim)
                    if (state.enabled)
                        playing += string.Format("{0} t {1:0.00} n {2:0.00} w {3:0.00} x{4} L{5}\n", state.name, state.time, state.normalizedTime,
                                                 state.weight, state.speed, state.layer);
            GUI.Label(new Rect(4, top - 100, Screen.width - 8, 100),
                      Status + (puppet != null ? "   last event: " + puppet.LastLine + (Anim.animatePhysics ? "   physics" : "") + "   culling " + Anim.cullingType : "") + "\n" + playing);
        }
    }
}
