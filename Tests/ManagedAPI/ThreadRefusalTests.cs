using System;
using System.Collections.Generic;
using System.Threading;
using System.Threading.Tasks;
using IlvarEngine;
using Object = IlvarEngine.Object;
using Random = IlvarEngine.Random;

namespace IlvarTests
{
    // Engine calls from the threads scripts start, the thread pool (work items, timers, tasks) and
    // the finalizer thread: the main-thread ones raise an IlvarException naming the binding they
    // reach, and change nothing; the log and the math work from any thread.
    public static class ThreadRefusalTests
    {
        const string kRefusal = " can only be called from the main thread";

        struct EngineCall
        {
            public string binding;
            public Action call;
            public EngineCall(string binding, Action call)
            {
                this.binding = binding;
                this.call = call;
            }
        }

        static EngineCall[] MainThreadCalls(GameObject target)
        {
            Transform transform = target.transform;
            return new EngineCall[] {
                new EngineCall("Transform.get_position", () => { Vector3 position = transform.position; }),
                new EngineCall("Transform.set_position", () => { transform.position = Vector3.one; }),
                new EngineCall("Object.get_name", () => { string name = target.name; }),
                new EngineCall("GameObject.Internal_CreateGameObject", () => new GameObject("made off the main thread")),
                new EngineCall("Object.Internal_CloneSingle", () => Object.Instantiate(target)),
                new EngineCall("Object.Destroy", () => Object.Destroy(target)),
                new EngineCall("PlayerPrefs.TrySetInt", () => PlayerPrefs.SetInt("off the main thread", 1)),
                new EngineCall("Time.get_time", () => { float time = Time.time; }),
                new EngineCall("Application.get_dataPath", () => { string path = Application.dataPath; }),
                new EngineCall("Resources.Load", () => Resources.Load("anything")),
                new EngineCall("WWW.InitWWW", () => new WWW("http://127.0.0.1:1/")),
                new EngineCall("Random.get_value", () => { float value = Random.value; }),
            };
        }

        // What each call raised, or "" when it raised nothing.
        static string[] Outcomes(EngineCall[] calls)
        {
            string[] outcomes = new string[calls.Length];
            for (int i = 0; i < calls.Length; ++i)
            {
                try
                {
                    calls[i].call();
                    outcomes[i] = "";
                }
                catch (Exception e)
                {
                    outcomes[i] = e.GetType().Name + ": " + e.Message;
                }
            }
            return outcomes;
        }

        static void CheckRefused(string where, EngineCall[] calls, string[] outcomes)
        {
            for (int i = 0; i < calls.Length; ++i)
            {
                string expected = "IlvarException: " + calls[i].binding + kRefusal;
                Check.True(outcomes[i] != null && outcomes[i].StartsWith(expected), where + ", " + calls[i].binding + ": " + outcomes[i]);
            }
        }

        public static void MainThreadCallsAreRefusedOnEveryKindOfOtherThread()
        {
            GameObject target = new GameObject("target");
            EngineCall[] calls = MainThreadCalls(target);
            var kinds = new KeyValuePair<string, Func<Func<string[]>, string[]>>[] {
                new KeyValuePair<string, Func<Func<string[]>, string[]>>("a thread", run => {
                    string[] result = null;
                    Thread thread = new Thread(() => result = run());
                    thread.Start();
                    thread.Join();
                    return result;
                }),
                new KeyValuePair<string, Func<Func<string[]>, string[]>>("a pool work item", run => {
                    string[] result = null;
                    ManualResetEvent done = new ManualResetEvent(false);
                    ThreadPool.QueueUserWorkItem(_ => { result = run(); done.Set(); });
                    done.WaitOne();
                    return result;
                }),
                new KeyValuePair<string, Func<Func<string[]>, string[]>>("a timer", run => {
                    string[] result = null;
                    ManualResetEvent done = new ManualResetEvent(false);
                    using (new Timer(_ => { result = run(); done.Set(); }, null, 1, Timeout.Infinite))
                        done.WaitOne();
                    return result;
                }),
                new KeyValuePair<string, Func<Func<string[]>, string[]>>("a task's continuation", run => {
                    // The awaited task completes only once the method waits for it, and its
                    // continuation goes to the pool: a delay that had already run out by the await
                    // (a loaded machine) let the method go on on the main thread.
                    var gate = new TaskCompletionSource<bool>(TaskCreationOptions.RunContinuationsAsynchronously);
                    Func<Task<string[]>> continued = async () => { await gate.Task.ConfigureAwait(false); return run(); };
                    Task<string[]> pending = continued();
                    gate.SetResult(true);
                    return pending.Result;
                }),
            };
            foreach (var kind in kinds)
                CheckRefused(kind.Key, calls, kind.Value(() => Outcomes(calls)));

            Check.True(target != null && target.name == "target", "the target is still there, unchanged");
            Check.Equal(Vector3.zero, target.transform.position, "the target did not move");
            Check.True(GameObject.Find("made off the main thread") == null, "no object was made");
            Check.False(PlayerPrefs.HasKey("off the main thread"), "no preference was stored");
            Object.DestroyImmediate(target);
            TestHost.TakeLogMessages();
        }

        public static void TheLogAndTheMathWorkFromAnyThread()
        {
            string raised = null;
            float noise = 0f;
            Thread thread = new Thread(() => {
                try
                {
                    Debug.Log("logged from a thread");
                    Debug.LogWarning("warned from a thread");
                    Console.WriteLine("printed from a thread");
                    noise = Mathf.PerlinNoise(0.5f, 0.25f) + Vector3.Slerp(Vector3.right, Vector3.up, 0.5f).x +
                            Quaternion.AngleAxis(90f, Vector3.up).y;
                }
                catch (Exception e)
                {
                    raised = e.ToString();
                }
            });
            thread.Start();
            thread.Join();
            Check.True(raised == null, "nothing raised: " + raised);
            Check.Near(Mathf.PerlinNoise(0.5f, 0.25f) + Vector3.Slerp(Vector3.right, Vector3.up, 0.5f).x + Quaternion.AngleAxis(90f, Vector3.up).y,
                       noise, 1e-6, "the same math as on the main thread");
            TestHost.TakeLogMessages();
        }

        static GameObject s_FinalizerTarget;
        static volatile string s_FinalizerOutcome;

        class TouchesTheTargetWhenFinalized
        {
            ~TouchesTheTargetWhenFinalized()
            {
                try
                {
                    s_FinalizerOutcome = "read " + s_FinalizerTarget.name;
                }
                catch (Exception e)
                {
                    s_FinalizerOutcome = e.GetType().Name + ": " + e.Message;
                }
            }
        }

        class ThrowsWhenFinalized
        {
            ~ThrowsWhenFinalized()
            {
                s_FinalizerTarget.transform.position = Vector3.one;
            }
        }

        static void DropFinalizable()
        {
            new ThrowsWhenFinalized();
            new TouchesTheTargetWhenFinalized();
        }

        // The refusal that escapes a finalizer ends that finalizer only: the next one still runs.
        public static void AFinalizerIsRefusedAndTheFinalizerThreadGoesOn()
        {
            s_FinalizerTarget = new GameObject("finalized target");
            s_FinalizerOutcome = null;
            for (int round = 0; round < 2; ++round)
            {
                DropFinalizable();
                GC.Collect();
                GC.WaitForPendingFinalizers();
            }
            string outcome = s_FinalizerOutcome;
            Check.True(outcome != null && outcome.StartsWith("IlvarException: Object.get_name" + kRefusal), "the finalizer's read: " + outcome);
            Check.Equal(Vector3.zero, s_FinalizerTarget.transform.position, "the target did not move");
            Object.DestroyImmediate(s_FinalizerTarget);
            s_FinalizerTarget = null;
            TestHost.TakeLogMessages();
        }
    }
}
