using System;
using System.Collections.Generic;
using IlvarEngine;

namespace Puppet
{
    // The puppet's own script: the methods its clips' events call, and what they were called with.
    public class Puppet : MonoBehaviour
    {
        // Every call an event made, in order ("Step 1", "Say hello", ...), for the GUI and the autopilot.
        public readonly List<string> Calls = new List<string>();
        public string LastLine = "";
        // Animated by the clip the show makes ("Glow"), as any float field of a script can be.
        public float brightness;
        AnimationEvent m_Kept;

        void Record(string line)
        {
            Calls.Add(line);
            LastLine = line;
            Debug.Log("Puppet: event " + line + " at frame " + Time.frameCount);
        }

        public void Step(int foot)
        {
            Record("Step " + foot);
        }

        public void Say(string words)
        {
            Record("Say " + words);
        }

        public void Landed(float strength)
        {
            Record("Landed " + strength);
        }

        public void Show(GameObject what)
        {
            Record("Show " + (what != null ? what.name : "null"));
        }

        public void Turned(AnimationEvent e)
        {
            AnimationState state = e.animationState;
            Record(string.Format("Turned {0} {1} {2} by {3}", e.stringParameter, e.floatParameter, e.intParameter,
                                 state != null ? state.name : "no state"));
        }

        public void Clap(string how)
        {
            Record("Clap " + how);
        }

        // Events naming these are the user's mistakes: events cannot fill a bool or two parameters.
        public void TakesBool(bool flag)
        {
            Record("TakesBool " + flag);
        }

        public void TakesTwo(int a, int b)
        {
            Record("TakesTwo " + a + " " + b);
        }

        public void StopMe(string clipName)
        {
            Record("StopMe " + clipName);
            GetComponent<Animation>().Stop(clipName);
        }

        // Takes its own clip away while it plays.
        public void RemoveMe(string clipName)
        {
            Record("RemoveMe " + clipName);
            GetComponent<Animation>().RemoveClip(clipName);
        }

        // Keeps the event past the call: it is out of scope afterwards.
        public void Keep(AnimationEvent e)
        {
            Record("Keep " + e.functionName);
            m_Kept = e;
        }

        public string ReadKept()
        {
            try
            {
                return m_Kept == null ? "nothing kept" : "kept " + m_Kept.functionName;
            }
            catch (Exception e)
            {
                return e.GetType().Name + ": " + e.Message;
            }
        }

        public void ShowLight(Light light)
        {
            Record("ShowLight " + (light != null ? light.name : "null"));
        }

        public void Vanish()
        {
            Record("Vanish");
            Destroy(gameObject);
        }

        public void AfterVanish()
        {
            Record("AfterVanish");
        }
    }
}
