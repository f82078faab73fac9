using System.Collections;
using System.Globalization;
using IlvarEngine;

namespace PlayerTests
{
    // Behaviours of the frame-order scene: each records its phases and its coroutines' steps as
    // "<name> <what>" into the player's record, where the frame's native hooks record too.
    public class FrameRecorder : MonoBehaviour
    {
        protected void Note(string what) { Record.Call(GetType().Name + " " + what); }
        protected static string Seconds(float time) { return time.ToString("0.000", CultureInfo.InvariantCulture); }
    }

    // Starts, on its first Update, a coroutine that yields null once.
    public class YieldsNull : FrameRecorder
    {
        bool started;

        void Update()
        {
            Note("Update");
            if (started)
                return;
            started = true;
            StartCoroutine(Routine());
        }

        void LateUpdate() { Note("LateUpdate"); }

        IEnumerator Routine()
        {
            Note("before null");
            yield return null;
            Note("after null");
        }
    }

    // Starts, on its first Update, a wait for the next fixed step and a wait for the end of the
    // frame that waits once more.
    public class WaitsForPasses : FrameRecorder
    {
        bool started;

        void FixedUpdate() { Note("FixedUpdate"); }

        void Update()
        {
            Note("Update");
            if (started)
                return;
            started = true;
            StartCoroutine(Fixed());
            StartCoroutine(EndOfFrame());
        }

        void LateUpdate() { Note("LateUpdate"); }

        IEnumerator Fixed()
        {
            yield return new WaitForFixedUpdate();
            Note("after fixed");
        }

        IEnumerator EndOfFrame()
        {
            yield return new WaitForEndOfFrame();
            Note("end of frame");
            yield return new WaitForEndOfFrame();
            Note("end of frame again");
        }
    }

    // The delayed calls' passes: the pending Start, an Invoke and a timed wait from Start.
    public class DelayedPasses : FrameRecorder
    {
        void Awake() { Note("Awake"); }
        void OnEnable() { Note("OnEnable"); }

        IEnumerator Start()
        {
            Note("Start at " + Seconds(Time.time));
            Invoke("Ping", 0f);
            yield return new WaitForSeconds(0.05f);
            Note("after 0.05 s at " + Seconds(Time.time));
        }

        void FixedUpdate() { Note("FixedUpdate"); }
        void Update() { Note("Update"); }
        void LateUpdate() { Note("LateUpdate"); }
        void Ping() { Note("Ping"); }
    }

    // Pause messages, the first step after a pause, and a timed wait across it.
    public class PauseListener : FrameRecorder
    {
        bool waiting;

        void OnApplicationPause(bool paused) { Note("OnApplicationPause " + paused); }

        void Update()
        {
            Note("Update " + Seconds(Time.deltaTime));
            if (waiting)
                return;
            waiting = true;
            StartCoroutine(WaitOneSecond());
        }

        IEnumerator WaitOneSecond()
        {
            yield return new WaitForSeconds(1f);
            Note("after 1 s");
        }
    }
}
