using System;
using IlvarEngine;
using Object = IlvarEngine.Object;

// The base of the plugin event managers. A native plugin answers by a message to the game object
// named after its manager class; the manager's message methods decode the text and raise its
// class-wide events. Each manager class calls InitializeManager with its own type from its class-wide
// constructor, so that one such object exists, under one persistent host, from the first use of the
// class. Main thread only.
public class CallbackManagerBase : MonoBehaviour
{
    // The shared host of every manager object (and of the main-thread queue).
    public const string HostObjectName = "PluginCallbackManagers";

    static GameObject s_Host;
    static MainThreadQueue s_Queue;

    public static void InitializeManager(Type type)
    {
        // A manager placed in a scene by hand receives the messages itself.
        if (Object.FindObjectOfType(type) as Behaviour != null)
            return;
        GameObject created = null;
        try
        {
            GameObject host = SharedHostObject();
            created = new GameObject(type.ToString());
            if (created.AddComponent(type) == null)
                throw new InvalidOperationException("the component could not be added");
            created.transform.parent = host.transform;
            Object.DontDestroyOnLoad(created);
        }
        catch (Exception error)
        {
            // A half-made object would catch the plugin's messages with nobody to receive them.
            if (created != null)
                Object.Destroy(created);
            Debug.LogWarning("Could not create the plugin event manager for " + type + ": add a game object named " + type +
                             " carrying that component to the first scene (" + error.Message + ")");
        }
    }

    // The name other managers' code calls.
    public static void Initialize(Type type)
    {
        InitializeManager(type);
    }

    public static GameObject SharedHostObject()
    {
        if (s_Host != null)
            return s_Host;
        s_Host = GameObject.Find(HostObjectName);
        if (s_Host == null)
        {
            s_Host = new GameObject(HostObjectName);
            Object.DontDestroyOnLoad(s_Host);
        }
        return s_Host;
    }

    // The stored queue; null until GetOrCreateQueue has made or found one (or after it was destroyed).
    public static MainThreadQueue Queue()
    {
        return s_Queue;
    }

    public static MainThreadQueue GetOrCreateQueue()
    {
        if (s_Queue != null)
            return s_Queue;
        s_Queue = Object.FindObjectOfType(typeof(MainThreadQueue)) as MainThreadQueue;
        if (s_Queue == null)
            s_Queue = SharedHostObject().AddComponent<MainThreadQueue>();
        return s_Queue;
    }

    public static void Fire(Delegate handlers)
    {
        SafeInvoker.Fire(handlers);
    }

    public static void Fire<T>(Action<T> handlers, T argument)
    {
        SafeInvoker.Fire(handlers, argument);
    }

    protected virtual void Awake()
    {
        gameObject.name = GetType().ToString();
        Object.DontDestroyOnLoad(gameObject);
    }
}
