using System;
using System.Collections.Generic;
using System.Threading;
using IlvarEngine;
using IlvarTests;
using Object = IlvarEngine.Object;

// Managers without a namespace, as the plugins' are: their objects are named by the bare class name.
public class KitFixtureManager : CallbackManagerBase
{
    static KitFixtureManager()
    {
        CallbackManagerBase.InitializeManager(typeof(KitFixtureManager));
    }

    public static int Touch()
    {
        return 1;
    }
}

// No class-wide constructor: the cases call InitializeManager themselves.
public class KitPlacedManager : CallbackManagerBase
{
}

public class KitHandlerOwner : MonoBehaviour
{
    public List<string> Calls;

    public void First() { Calls.Add("first"); }
    public void Second() { Calls.Add("second"); }
    public void Third() { Calls.Add("third"); }
    public void WithText(string text) { Calls.Add("text " + text); }
    public void WithThree(object a, object b, object c) { Calls.Add("three " + a + b + c); }
}

namespace IlvarTests
{
    public static class EventManagerTests
    {
        static Object[] Managers(Type type)
        {
            return Object.FindObjectsOfType(type);
        }

        public static void ATouchedManagerIsOneObjectNamedAfterItUnderTheHostKeptOverALevelLoad()
        {
            KitFixtureManager.Touch();
            KitFixtureManager.Touch();
            CallbackManagerBase.InitializeManager(typeof(KitFixtureManager));
            Check.Equal(1, Managers(typeof(KitFixtureManager)).Length, "one manager object");
            GameObject manager = GameObject.Find("KitFixtureManager");
            Check.True(manager != null, "named exactly after the class");
            if (manager == null)
                return;
            GameObject host = CallbackManagerBase.SharedHostObject();
            Check.Equal(CallbackManagerBase.HostObjectName, host.name, "the shared host");
            Check.True(manager.transform.parent == host.transform, "under the shared host");
            Check.True(manager.GetComponent<KitFixtureManager>() != null, "carrying the manager");

            GameObject sceneObject = new GameObject("scene object");
            KitHost.LoadLevel();
            Check.True(sceneObject == null, "a scene object goes with the level");
            Check.True(manager != null && host != null, "the manager and its host stay");
            Check.True(CallbackManagerBase.SharedHostObject() == host, "the same host after the load");
            Check.Equal(1, Managers(typeof(KitFixtureManager)).Length, "still one manager");
        }

        public static void AnObjectAlreadyInTheSceneSuppressesCreation()
        {
            GameObject placed = new GameObject("placed by hand");
            placed.AddComponent<KitPlacedManager>();
            Check.Equal("KitPlacedManager", placed.name, "a manager names its object after its class when it wakes");
            CallbackManagerBase.InitializeManager(typeof(KitPlacedManager));
            Object[] managers = Managers(typeof(KitPlacedManager));
            Check.True(managers.Length == 1 && ((Component)managers[0]).gameObject == placed, "only the placed manager");
            Check.True(placed.transform.parent == null, "left where it was placed");
            Object.DestroyImmediate(placed);
        }

        public static void AFailedCreationWarnsOnceNamingTheTypeTwice()
        {
            Kit.Logs();
            // A second Transform cannot be added to a game object.
            CallbackManagerBase.InitializeManager(typeof(Transform));
            List<string> warnings = new List<string>();
            foreach (string entry in Kit.Logs())
            {
                if (entry.StartsWith("[Warning] "))
                    warnings.Add(entry);
            }
            Check.Equal(1, warnings.Count, "one warning");
            if (warnings.Count == 1)
            {
                string text = warnings[0];
                int first = text.IndexOf("IlvarEngine.Transform");
                Check.True(first >= 0 && text.IndexOf("IlvarEngine.Transform", first + 1) > first, "the type named twice: " + text);
            }
            KitHost.RunDelayedDestroys();
            Check.True(GameObject.Find("IlvarEngine.Transform") == null, "no half-made manager object left");
        }

        public static void FireSkipsADestroyedOwnersHandlerWithOneErrorAndRunsTheRestInOrder()
        {
            List<string> calls = new List<string>();
            GameObject owners = new GameObject("owners");
            KitHandlerOwner live = owners.AddComponent<KitHandlerOwner>();
            live.Calls = calls;
            GameObject goneObject = new GameObject("gone");
            KitHandlerOwner gone = goneObject.AddComponent<KitHandlerOwner>();
            gone.Calls = calls;
            Action handlers = live.First;
            handlers += gone.Second;
            handlers += live.Third;
            Object.DestroyImmediate(gone);
            Check.True(gone == null, "the behaviour is destroyed");
            Kit.Logs();

            SafeInvoker.Fire(handlers);
            Check.Equal("first third", string.Join(" ", calls.ToArray()), "the others in order");
            string[] logs = Kit.Logs();
            Check.True(logs.Length == 1 && logs[0].StartsWith("[Error] ") && logs[0].Contains("Second"), "one error naming the method: " + string.Join(" | ", logs));

            calls.Clear();
            CallbackManagerBase.Fire(handlers);
            Check.Equal("first third", string.Join(" ", calls.ToArray()), "the manager's alias");
            Kit.Logs();

            // Every argument count; static handlers have no owner to lose.
            calls.Clear();
            Action<string> withText = live.WithText;
            SafeInvoker.Fire(withText, "a");
            CallbackManagerBase.Fire(withText, "b");
            SafeInvoker.Fire((Delegate)withText, (object)"c");
            Action<object, object, object> withThree = live.WithThree;
            SafeInvoker.Fire(withThree, 1, 2, 3);
            Action<object, object> staticTwo = (a, b) => calls.Add("two " + a + b);
            SafeInvoker.Fire(staticTwo, "x", "y");
            Check.Equal("text a|text b|text c|three 123|two xy", string.Join("|", calls.ToArray()), "each form passes its arguments");

            SafeInvoker.Fire(null);
            SafeInvoker.Fire(null, 1);
            SafeInvoker.Fire((Action<int>)null, 1);
            CallbackManagerBase.Fire(null);
            Check.NothingLogged("no event, nothing");
            Object.DestroyImmediate(owners);
        }

        public static void QueuedActionsOfTwoThreadsRunOnTheMainThreadInQueueOrder()
        {
            MainThreadQueue queue = CallbackManagerBase.GetOrCreateQueue();
            Check.True(queue != null && CallbackManagerBase.Queue() == queue, "the queue is made and kept");
            Check.True(CallbackManagerBase.GetOrCreateQueue() == queue, "one queue");
            int mainThread = Thread.CurrentThread.ManagedThreadId;
            List<string> ran = new List<string>();
            bool allOnMain = true;
            Func<string, Action> record = name => () =>
            {
                allOnMain &= Thread.CurrentThread.ManagedThreadId == mainThread;
                ran.Add(name);
            };
            Thread first = new Thread(() => { queue.Enqueue(record("a1")); queue.Enqueue(record("a2")); });
            first.Start();
            first.Join();
            Thread second = new Thread(() => queue.Enqueue(record("b1")));
            second.Start();
            second.Join();
            Check.Equal(0, ran.Count, "nothing runs on the queuing threads");
            KitHost.RunFrame();
            Check.Equal("a1 a2 b1", string.Join(" ", ran.ToArray()), "queue order");
            Check.True(allOnMain, "on the main thread");
            KitHost.RunFrame();
            Check.Equal(3, ran.Count, "each action runs once");
        }

        public static void AThrowingActionIsLoggedAndTheRestRunOnceAndANewOneWaitsForTheNextPass()
        {
            MainThreadQueue queue = CallbackManagerBase.GetOrCreateQueue();
            List<string> ran = new List<string>();
            queue.Enqueue(() => ran.Add("before"));
            queue.Enqueue(() => { throw new InvalidOperationException("broken action"); });
            queue.Enqueue(() => { ran.Add("after"); queue.Enqueue(() => ran.Add("queued by an action")); });
            Kit.Logs();
            KitHost.RunFrame();
            Check.Equal("before after", string.Join(" ", ran.ToArray()), "the rest run; the new one waits");
            string[] logs = Kit.Logs();
            Check.True(logs.Length == 1 && logs[0].Contains("broken action"), "the error logged once: " + string.Join(" | ", logs));
            KitHost.RunFrame();
            Check.Equal("before after queued by an action", string.Join(" ", ran.ToArray()), "next pass: only the new one");
            Check.Equal(0, queue.Count, "empty");
        }

        public static void AtQuitAnEmptyQueueStopsDraining()
        {
            MainThreadQueue queue = CallbackManagerBase.GetOrCreateQueue();
            KitHost.RunFrame();
            bool ran = false;
            queue.Enqueue(() => ran = true);
            queue.SendMessage("OnApplicationQuit");
            Check.True(queue.enabled, "kept while actions wait");
            KitHost.RunFrame();
            Check.True(ran, "drained");
            queue.SendMessage("OnApplicationQuit");
            Check.False(queue.enabled, "disabled once empty");
            ran = false;
            queue.Enqueue(() => ran = true);
            KitHost.RunFrame();
            Check.False(ran, "disabled, it drains nothing");
            queue.enabled = true;
            KitHost.RunFrame();
        }
    }
}
