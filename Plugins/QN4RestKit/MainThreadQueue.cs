using System;
using System.Collections.Generic;
using IlvarEngine;

// Runs actions queued from any thread on the main thread, in queue order, once per frame.
public class MainThreadQueue : MonoBehaviour
{
    // Also the lock of Enqueue and of the drain.
    readonly Queue<Action> m_Actions = new Queue<Action>();

    // Any thread.
    public void Enqueue(Action action)
    {
        lock (m_Actions)
            m_Actions.Enqueue(action);
    }

    // Actions waiting for the next pass. Any thread.
    public int Count
    {
        get
        {
            lock (m_Actions)
                return m_Actions.Count;
        }
    }

    // The actions are taken out under the lock and run after it: an action may enqueue (it then runs
    // next pass) and other threads never wait for one. A throwing action is logged and the rest run.
    void Update()
    {
        Action[] pass;
        lock (m_Actions)
        {
            if (m_Actions.Count == 0)
                return;
            pass = m_Actions.ToArray();
            m_Actions.Clear();
        }
        foreach (Action action in pass)
        {
            try
            {
                if (action != null)
                    action();
            }
            catch (Exception error)
            {
                Debug.LogException(error);
            }
        }
    }

    // Stops draining when nothing is left at quit; actions queued later are not run.
    void OnApplicationQuit()
    {
        lock (m_Actions)
        {
            if (m_Actions.Count == 0)
                enabled = false;
        }
    }
}
