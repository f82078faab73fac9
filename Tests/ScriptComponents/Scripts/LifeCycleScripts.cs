using System;
using IlvarEngine;
using IlvarTests;

namespace ScriptTests
{
    public class LifeCycle : MonoBehaviour
    {
        public int initialized = 7;

        void Awake() { Trace.Record("Awake " + initialized); }
        void OnEnable() { Trace.Record("OnEnable"); }
        void Start() { Trace.Record("Start"); }
        void Update() { Trace.Record("Update"); }
        void LateUpdate() { Trace.Record("LateUpdate"); }
        void OnDisable() { Trace.Record("OnDisable"); }
        void OnDestroy() { Trace.Record("OnDestroy"); }
    }

    public class DisablesInAwake : MonoBehaviour
    {
        void Awake() { Trace.Record("Awake"); enabled = false; }
        void OnEnable() { Trace.Record("OnEnable"); }
        void Start() { Trace.Record("Start"); }
        void Update() { Trace.Record("Update"); }
        void OnDisable() { Trace.Record("OnDisable"); }
    }

    public class OrderedFirst : MonoBehaviour
    {
        void Update() { Trace.Record("first"); }
    }

    public class OrderedSecond : MonoBehaviour
    {
        void Update() { Trace.Record("second"); }
    }

    public class ThrowsInUpdate : MonoBehaviour
    {
        void Update() { Trace.Record("Update"); throw new InvalidOperationException("update failed"); }
    }

    public abstract class AbstractScript : MonoBehaviour
    {
    }

    public class NotAScript
    {
    }

    public class Validated : MonoBehaviour
    {
        void OnValidate() { Trace.Record("OnValidate"); }
        void Awake() { Trace.Record("Awake"); }
    }

    public class Invoker : MonoBehaviour
    {
        int pings;

        void Ping() { ++pings; Trace.Record("Ping " + pings); }

        void RepeatTiny() { Attempt(0.000001f); }
        void RepeatZero() { Attempt(0.0f); }
        void RepeatEvenly() { InvokeRepeating("Ping", 0.0f, 0.05f); }
        void CancelPing() { CancelInvoke("Ping"); }
        void ReportInvoking() { Trace.Record("IsInvoking " + IsInvoking("Ping") + " " + IsInvoking()); }

        // Times out of the ordinary.
        void InvokeNaN() { Invoke("Ping", float.NaN); }
        void InvokeInfinite() { Invoke("Ping", float.PositiveInfinity); }
        void InvokeHuge() { Invoke("Ping", 1e38f); }
        void InvokeMinusHuge() { Invoke("Ping", -1e38f); }
        void RepeatFromNaN() { InvokeRepeating("Ping", float.NaN, 1f); }
        void RepeatFromMinusInfinity() { InvokeRepeating("Ping", float.NegativeInfinity, 1f); }
        void RepeatFromLongAgo() { InvokeRepeating("Ping", -100000f, 0.5f); }
        void RepeatFromMinusHuge() { InvokeRepeating("Ping", -1e38f, 1f); }
        void RepeatInfinitely() { InvokeRepeating("Ping", 0f, float.PositiveInfinity); }
        void RepeatHugely() { InvokeRepeating("Ping", 0f, 1e38f); }
        void RepeatHalf() { InvokeRepeating("Ping", 0f, 0.5f); }

        void Attempt(float rate)
        {
            try
            {
                InvokeRepeating("Ping", 0.0f, rate);
                Trace.Record("scheduled");
            }
            catch (IlvarException e)
            {
                Trace.Record("raised " + e.Message);
            }
        }
    }

    public class Receiver : MonoBehaviour
    {
        void Receive(float value) { Trace.Record("Receive float " + value.ToString("R")); }
        void Count(int value) { Trace.Record("Count " + value); }
        void Named(string text) { Trace.Record("Named " + text); }
        void OnJointBreak(float breakForce) { Trace.Record("OnJointBreak " + breakForce.ToString("R")); }
        void OnLevelWasLoaded(int level) { Trace.Record("OnLevelWasLoaded " + level); }
        void Hit() { Trace.Record("Hit"); }
    }

    public class DestroyingReceiver : MonoBehaviour
    {
        void Hit() { Trace.Record("Hit and destroy"); Scene.DestroyGameObjectOf(this); }
    }

    public class Collides : MonoBehaviour
    {
        void OnCollisionEnter() { }
        void OnWillRenderObject() { }
    }

    public class Assembler : MonoBehaviour
    {
        void AddByTypeAndByName()
        {
            Component byType = gameObject.AddComponent(typeof(LifeCycle));
            Component byName = gameObject.AddComponent("LifeCycle");
            Trace.Record("found " + (GetComponent<LifeCycle>() == byType) + " " + (byName is LifeCycle) + " " + (byName != byType));
        }
    }

    public class CollisionRecorder : MonoBehaviour
    {
        void OnCollisionEnter(Collision collision)
        {
            Vector3 v = collision.relativeVelocity;
            Trace.Record("OnCollisionEnter " + v.x + " " + v.y + " " + v.z + " " + collision.contacts.Length + " " + (collision.collider == null));
        }
    }

    public class GUIScript : MonoBehaviour
    {
        public bool exitGUI;

        void OnGUI()
        {
            Trace.Record("OnGUI");
            if (exitGUI)
                GUIUtility.ExitGUI();
            throw new InvalidOperationException("a broken GUI");
        }

        void UseExit() { exitGUI = true; }
    }

    public class Settings : ScriptableObject
    {
        public int level = 3;

        void Awake() { Trace.Record("Settings.Awake " + level); }
        void OnEnable() { Trace.Record("Settings.OnEnable"); }
        void OnDisable() { Trace.Record("Settings.OnDisable"); }

        public static void MakeWithNew() { new Settings(); }
    }
}
