using System;
using System.Reflection;
using IlvarEngine;

// Raises a plugin manager's event handler by handler, skipping (with an error) handlers whose owner
// is gone: a destroyed behaviour's handler would otherwise fail inside the manager. Main thread.
public static class SafeInvoker
{
    public static void Fire(Delegate handlers)
    {
        if (handlers != null)
            InvokeAll(handlers, new object[0]);
    }

    public static void Fire(Delegate handlers, object a)
    {
        if (handlers != null)
            InvokeAll(handlers, new object[] { a });
    }

    public static void Fire(Delegate handlers, object a, object b)
    {
        if (handlers != null)
            InvokeAll(handlers, new object[] { a, b });
    }

    public static void Fire(Delegate handlers, object a, object b, object c)
    {
        if (handlers != null)
            InvokeAll(handlers, new object[] { a, b, c });
    }

    public static void Fire<T>(Action<T> handlers, T a)
    {
        if (handlers != null)
            InvokeAll(handlers, new object[] { a });
    }

    public static void Invoke(Delegate handler, object[] arguments)
    {
        MethodInfo method = handler.Method;
        if (!method.IsStatic)
        {
            object target = handler.Target;
            // A destroyed engine object compares equal to null through its own operator.
            IlvarEngine.Object engineObject = target as IlvarEngine.Object;
            if (target == null || ((object)engineObject != null && engineObject == null))
            {
                Debug.LogError("An event handler's owner was destroyed: " + method.Name + " was not called");
                return;
            }
        }
        method.Invoke(handler.Target, arguments);
    }

    static void InvokeAll(Delegate handlers, object[] arguments)
    {
        foreach (Delegate handler in handlers.GetInvocationList())
            Invoke(handler, arguments);
    }
}
