using System.Collections;
using IlvarEngine;
using Object = IlvarEngine.Object;

namespace PlayerTests
{
    // Loads the second level in the background, keeping itself, and records the operation's
    // progress each frame. Its statics, field and suspended coroutine hold assets of the resources
    // table across the load; one asset it loads is held by nothing.
    public class LevelLoader : MonoBehaviour
    {
        public static Object keptByStatic;
        public Object keptByField;
        AsyncOperation loading;

        // "static field coroutine dropped": the instance IDs of the four assets.
        public string Begin()
        {
            DontDestroyOnLoad(gameObject);
            keptByStatic = Resources.Load("assets/static");
            keptByField = Resources.Load("assets/field");
            Object forCoroutine = Resources.Load("assets/coroutine");
            Object dropped = Resources.Load("assets/dropped");
            StartCoroutine(HoldLocally(forCoroutine));
            loading = Application.LoadLevelAsync(1);
            return keptByStatic.GetInstanceID() + " " + keptByField.GetInstanceID() + " " + forCoroutine.GetInstanceID() + " " + dropped.GetInstanceID();
        }

        IEnumerator HoldLocally(Object asset)
        {
            Object local = asset;
            yield return new WaitForSeconds(1000f);
            Record.Call(local.name);
        }

        void Update()
        {
            if (loading == null)
                return;
            Record.Call("LevelLoader progress " + loading.progress.ToString("0.###") + (loading.isDone ? " done" : ""));
            if (loading.isDone)
                loading = null;
        }

        void OnLevelWasLoaded(int level)
        {
            Record.Call("LevelLoader loaded " + level + " " + Application.loadedLevel + " " + Application.loadedLevelName);
        }
    }
}
