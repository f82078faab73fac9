using System.Collections;
using IlvarEngine;
using IlvarTests;

namespace ScriptTests
{
    // Messages by name sent from a script through the scripting API, received by the scripts of its
    // own game object (this one among them), its parent and its children.
    public class Messenger : MonoBehaviour
    {
        void Receive(float value) { Trace.Record("Receive float " + value.ToString("R")); }
        void Count(int value) { Trace.Record("Count " + value); }

        IEnumerator Routine()
        {
            Trace.Record("routine first step");
            yield return null;
            Trace.Record("routine second step");
        }

        void SendThreeToAFloat() { SendMessage("Receive", 3); }
        void SendToACoroutine() { gameObject.SendMessage("Routine"); }
        void SendWithoutTheArgument() { gameObject.SendMessage("Count"); }

        // Floats and doubles to an int parameter: truncated, clamped to the int range, NaN as 0.
        void SendFloatsToAnInt()
        {
            object[] values = { 3.7f, -3.7f, float.NaN, 1e20f, -1e20f, double.PositiveInfinity, 1e300, double.NaN };
            foreach (object value in values)
                gameObject.SendMessage("Count", value);
        }

        void SendUpwardsAndBroadcast()
        {
            SendMessageUpwards("Receive", 2);
            BroadcastMessage("Count", 2.5f);
        }
    }

    // A delayed call by name looks for a parameterless Count and misses; a later message still
    // finds Count(int). A class of its own: no earlier look-up of its Count.
    public class DelayedMiss : MonoBehaviour
    {
        void Count(int value) { Trace.Record("Count " + value); }
        void InvokeThenSend() { Invoke("Count", 0f); }
        void SendAfterTheInvoke() { SendMessage("Count", -4); }
    }
}
