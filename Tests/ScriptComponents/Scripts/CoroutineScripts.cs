using System.Collections;
using IlvarEngine;
using IlvarTests;

namespace ScriptTests
{
    public class Routines : MonoBehaviour
    {
        Coroutine awaited;
        Coroutine done;

        bool yieldNullInUpdate;

        void Update()
        {
            Trace.Record("Update");
            if (!yieldNullInUpdate)
                return;
            yieldNullInUpdate = false;
            StartCoroutine(YieldNull());
        }

        void ArmYieldNullInUpdate() { yieldNullInUpdate = true; }
        void LateUpdate() { Trace.Record("LateUpdate"); }

        IEnumerator YieldNull()
        {
            Trace.Record("before null");
            yield return null;
            Trace.Record("after null");
        }

        IEnumerator WaitSeconds(float seconds)
        {
            Trace.Record("before wait");
            yield return new WaitForSeconds(seconds);
            Trace.Record("after wait");
        }

        IEnumerator WaitFixed()
        {
            yield return new WaitForFixedUpdate();
            Trace.Record("after fixed");
        }

        IEnumerator WaitEndOfFrame()
        {
            yield return new WaitForEndOfFrame();
            Trace.Record("end of frame");
            yield return new WaitForEndOfFrame();
            Trace.Record("end of frame again");
        }

        IEnumerator NeverYields()
        {
            Trace.Record("ran through");
            yield break;
        }

        IEnumerator Short()
        {
            yield return null;
            Trace.Record("short done");
        }

        IEnumerator WaitDone()
        {
            Trace.Record("before done");
            yield return done;
            Trace.Record("after done");
        }

        IEnumerator Awaited()
        {
            yield return null;
            Trace.Record("awaited done");
        }

        IEnumerator Waiter(string name)
        {
            yield return awaited;
            Trace.Record(name + " resumed");
        }

        IEnumerator Looper(string tag)
        {
            while (true)
            {
                Trace.Record(tag);
                yield return null;
            }
        }

        IEnumerator StopsAll()
        {
            Trace.Record("stopping");
            StopAllCoroutines();
            yield return new WaitForSeconds(0);
            Trace.Record("never");
        }

        void StartYieldNull() { StartCoroutine(YieldNull()); }
        void StartWaitZero() { StartCoroutine(WaitSeconds(0)); }
        void StartWaitNegative() { StartCoroutine(WaitSeconds(-1)); }
        void StartWaitOne() { StartCoroutine(WaitSeconds(1)); }
        void StartWaitNaN() { StartCoroutine(WaitSeconds(float.NaN)); }
        void StartWaitInfinite() { StartCoroutine(WaitSeconds(float.PositiveInfinity)); }
        void StartWaitHuge() { StartCoroutine(WaitSeconds(1e38f)); }
        void StartWaitMinusHuge() { StartCoroutine(WaitSeconds(-1e38f)); }
        void StartWaitFixed() { StartCoroutine(WaitFixed()); }

        // Each level starts the next in its first step, far deeper than the stack holds: the
        // deepest level gets null, waits a frame and the whole chain finishes.
        IEnumerator Nested(int depth)
        {
            if (depth > 0)
                yield return StartCoroutine(Nested(depth - 1));
            else
                yield return null;
            if (depth == 100000)
                Trace.Record("nested done");
        }

        void StartNestedFarTooDeep() { StartCoroutine(Nested(100000)); }

        // A chain of coroutines each waiting for the one started before it: when the first ends,
        // each ends in turn, in the same frame.
        int chained;
        IEnumerator AfterCoroutine(Coroutine awaited)
        {
            yield return awaited;
            if (++chained == 100000)
                Trace.Record("chain done");
        }

        void StartLongChain()
        {
            chained = 0;
            Coroutine last = StartCoroutine(YieldNull());
            for (int i = 0; i < 100000; ++i)
                last = StartCoroutine(AfterCoroutine(last));
        }
        void StartWaitEndOfFrame() { StartCoroutine(WaitEndOfFrame()); }
        void StartNeverYields() { Trace.Record("returned " + (StartCoroutine(NeverYields()) == null ? "null" : "a coroutine")); }
        void StartShort() { done = StartCoroutine(Short()); }
        void StartWaitDone() { StartCoroutine(WaitDone()); }

        void StartTwoWaiters()
        {
            awaited = StartCoroutine(Awaited());
            StartCoroutine(Waiter("first"));
            StartCoroutine(Waiter("second"));
        }

        void StopTheAwaited()
        {
            awaited = StartCoroutine("Awaited");
            StartCoroutine(Waiter("waiter"));
            StopCoroutine("Awaited");
        }

        void StartLoopers()
        {
            StartCoroutine("Looper", "by name");
            StartCoroutine(Looper("by enumerator"));
        }

        void StopLoopersByName() { StopCoroutine("Looper"); }

        void StartStopsAll()
        {
            StartCoroutine(Looper("looping"));
            StartCoroutine(StopsAll());
        }

        void StartManyAndDrop()
        {
            for (int i = 0; i < 50; ++i)
                StartCoroutine(Short());
        }

        void StartMissing() { Trace.Record("missing " + (StartCoroutine("NoSuchRoutine") == null ? "null" : "a coroutine")); }
    }

    public class WaitsOnOperations : MonoBehaviour
    {
        IEnumerator WaitOn(AsyncOperation operation)
        {
            yield return operation;
            Trace.Record("resumed");
        }
    }

    public class WaitsOnDownloads : MonoBehaviour
    {
        IEnumerator Fetch(string url)
        {
            WWW request = new WWW(url);
            yield return request;
            Trace.Record("resumed " + request.isDone + " " + request.bytes.Length);
            request.Dispose();
        }
    }

    // A Start that is a coroutine, on its own.
    public class CoroutineStart : MonoBehaviour
    {
        IEnumerator Start()
        {
            Trace.Record("Start step 1");
            yield return null;
            Trace.Record("Start step 2");
        }
    }
}
