using System;
using System.Collections;
using System.Runtime.CompilerServices;
using IlvarEngine;
using Object = IlvarEngine.Object;

namespace IlvarTests
{
    public class RoutineScript : MonoBehaviour
    {
        public static string s_Argument = "";

        private IEnumerator Run(object value)
        {
            s_Argument = value.ToString();
            yield break;
        }

        private IEnumerator RunAlone()
        {
            s_Argument = "alone";
            yield break;
        }

        private void Later() {}
        private void Other() {}
    }

    public class SettingsAsset : ScriptableObject {}
    public class UnregisteredAsset : ScriptableObject {}

    public static class BehaviourAssetTests
    {
        public static void CoroutinesByNameAndInvokesOfTheBehaviour()
        {
            Scene.RegisterScript(typeof(RoutineScript));
            GameObject gameObject = new GameObject("routines");
            RoutineScript script = (RoutineScript)gameObject.AddComponent(typeof(RoutineScript));

            // No value: the method is called without an argument.
            script.StartCoroutine("RunAlone");
            Check.Equal("alone", RoutineScript.s_Argument, "a name alone");
            script.StartCoroutine("Run", 5);
            Check.Equal("5", RoutineScript.s_Argument, "with a value");
            Check.NothingLogged("both started");

            script.Invoke("Later", 5f);
            script.Invoke("Other", 5f);
            Check.True(script.IsInvoking(), "any pending");
            script.CancelInvoke("Later");
            Check.False(script.IsInvoking("Later"), "the named one cancelled");
            Check.True(script.IsInvoking(), "the other stays");
            script.CancelInvoke();
            Check.False(script.IsInvoking(), "all cancelled");
            Object.DestroyImmediate(gameObject);
        }

        public static void OperationsCheckTheirReceiverFirst()
        {
            StandIns.TakeCalls();
            AsyncOperation missing = null;
            Check.Raises<NullReferenceException>(() => { float unused = missing.progress; }, null, "progress of null");
            Check.Equal("", StandIns.Take(), "the call is not made");

            AsyncOperation operation = new AsyncOperation();
            EngineMembers.Set(operation, "m_Ptr", new IntPtr(77));
            Check.Equal(0.25f, operation.progress, "progress");
            Check.Equal("get_progress(77)", StandIns.Take(), "this reaches the call");
            EngineMembers.Set(operation, "m_Ptr", IntPtr.Zero);
        }

        [MethodImpl(MethodImplOptions.NoInlining)]
        private static void DropOperations()
        {
            for (int i = 0; i < 20; ++i)
            {
                AsyncOperation held = new AsyncOperation();
                EngineMembers.Set(held, "m_Ptr", new IntPtr(1000 + i));
                new AsyncOperation();
            }
        }

        public static void DroppedOperationsReleaseTheirEngineOperation()
        {
            StandIns.TakeCalls();
            DropOperations();
            GC.Collect();
            GC.WaitForPendingFinalizers();
            string[] calls = StandIns.TakeCalls();
            Check.True(calls.Length > 0, "finalizers released operations");
            foreach (string call in calls)
            {
                bool known = false;
                for (int i = 0; i < 20; ++i)
                    known |= call == "InternalDestroy(" + (1000 + i) + ")";
                Check.True(known, "a released operation of the test (not one without an operation): " + call);
            }
        }

        public static void BundleRequestsLoadOnEachReadAndDefaultsAreObject()
        {
            StandIns.TakeCalls();
            AssetBundle bundle = new AssetBundle();
            AssetBundleRequest request = new AssetBundleRequest();
            EngineMembers.Set(request, "m_AssetBundle", bundle);
            EngineMembers.Set(request, "m_Path", "hero");
            EngineMembers.Set(request, "m_Type", typeof(GameObject));
            Check.True(object.ReferenceEquals(request.asset, bundle), "the bundle's answer");
            Check.True(object.ReferenceEquals(request.asset, bundle), "again");
            bundle.Load("x");
            bundle.LoadAll();
            Resources.Load("a/b");
            Resources.LoadAll("a");
            Check.Equal("AssetBundle.Load(hero, GameObject) | AssetBundle.Load(hero, GameObject) | AssetBundle.Load(x, Object) | " +
                        "AssetBundle.LoadAll(Object) | Resources.Load(a/b, Object) | Resources.LoadAll(a, Object)", StandIns.Take(), "loads");
        }

        public static void ScriptableObjectsAndTextAssets()
        {
            Scene.RegisterScript(typeof(SettingsAsset));
            SettingsAsset settings = ScriptableObject.CreateInstance<SettingsAsset>();
            Check.True(settings != null, "an instance of the class");
            StandIns.TakeCalls();
            settings.SetDirty();
            Check.Equal("SetDirty(" + StandIns.Ref(settings) + ")", StandIns.Take(), "set dirty");
            Object.DestroyImmediate(settings);
            Check.True(ScriptableObject.CreateInstance<UnregisteredAsset>() == null, "no script: null, not a failed cast");
            TestHost.TakeLogMessages();

            TextAsset text = Scene.MakeTextAsset("caf\u00e9 text");
            Check.Equal("caf\u00e9 text", text.ToString(), "ToString is the text");
            Object.DestroyImmediate(text);
        }
    }
}
