using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using System.Threading;
using System.Threading.Tasks;
using IlvarEngine;

namespace ScriptingPlayerTests
{
    // What script authors do with the main thread, threads and the managed heap. Each behaviour
    // stores a preference before it misbehaves, so that the test sees whether the player's save
    // was written, and prints a line where the test waits.

    // Holds the main thread in an endless loop from its third frame.
    public class BlocksInALoop : MonoBehaviour
    {
        int m_Frame;

        void Update()
        {
            if (++m_Frame < 3)
                return;
            PlayerPrefs.SetInt("Blocked", m_Frame);
            Console.WriteLine("Blocking the main thread");
            long turns = 0;
            while (true)
                ++turns;
        }
    }

    // Holds the main thread in its Start in a wait that would last 24 days.
    public class BlocksInASleep : MonoBehaviour
    {
        void Start()
        {
            PlayerPrefs.SetInt("Blocked", 1);
            Console.WriteLine("Blocking the main thread");
            Thread.Sleep(int.MaxValue);
        }

        void OnApplicationQuit()
        {
            Console.WriteLine("Quit after the sleep was stopped");
        }
    }

    // Loops where an abort does not reach: in a finally block.
    public class BlocksWhereAbortsWait : MonoBehaviour
    {
        int m_Frame;

        void Update()
        {
            if (++m_Frame < 3)
                return;
            PlayerPrefs.SetInt("Blocked", m_Frame);
            Console.WriteLine("Blocking the main thread");
            long turns = 0;
            try
            {
            }
            finally
            {
                while (true)
                    ++turns;
            }
        }
    }

    // Fills the managed heap with small arrays until an allocation fails, lets them go and quits.
    public class RunsOutOfHeap : MonoBehaviour
    {
        void Start()
        {
            List<byte[]> arrays = new List<byte[]>();
            long bytes = 0;
            try
            {
                for (;;)
                {
                    arrays.Add(new byte[8192]);
                    bytes += 8192;
                }
            }
            catch (OutOfMemoryException)
            {
                arrays = null;
                Console.WriteLine("Out of managed heap after " + (bytes >> 20) + " MB");
            }
            GC.Collect();
            PlayerPrefs.SetInt("HeapRunOut", 1);
            Application.Quit();
        }
    }

    // Starts a foreground thread that never ends, then quits.
    public class KeepsAForegroundThread : MonoBehaviour
    {
        int m_Frame;

        void Start()
        {
            new Thread(() => { while (true) Thread.Sleep(10); }).Start();
        }

        void Update()
        {
            if (++m_Frame != 3)
                return;
            PlayerPrefs.SetInt("ForegroundThread", 1);
            Console.WriteLine("Quitting with a foreground thread running");
            Application.Quit();
        }
    }

    // Recurses without end in each Update, the commonest mistake there is: every frame's
    // StackOverflowException is logged and the player goes on, collecting as it unwinds; after
    // 20 such frames (some 0.2 s each: the unwinding of a full stack) the script quits.
    public class OverflowsItsStackEachFrame : MonoBehaviour
    {
        int m_Frame;

        static int Deeper(int depth)
        {
            return Deeper(depth + 1) + 1;
        }

        void Update()
        {
            if (++m_Frame == 1)
            {
                PlayerPrefs.SetInt("Overflowing", 1);
                Console.WriteLine("Overflowing the stack in every frame");
            }
            if (m_Frame > 20)
            {
                Console.WriteLine("Quit after 20 overflows");
                Application.Quit();
                return;
            }
            Deeper(0);
        }
    }

    // Quits in its first frame with an asset bundle of the Data folder still loaded.
    public class QuitsWithABundleLoaded : MonoBehaviour
    {
        void Start()
        {
            AssetBundle bundle = AssetBundle.CreateFromFile(Application.dataPath + "/left.bundle");
            PlayerPrefs.SetInt("BundleLoaded", bundle != null ? 1 : 0);
            Console.WriteLine("Quitting with the bundle " + (bundle != null ? bundle.mainAsset.name : "missing") + " loaded");
            Application.Quit();
        }
    }

    public class FinalizerThatThrows
    {
        ~FinalizerThatThrows()
        {
            throw new InvalidOperationException("thrown by a finalizer");
        }
    }

    // Lets an exception escape a thread of its own, a work item of the thread pool, a timer's
    // callback and a finalizer, and leaves one in a task nobody waits for, then goes on for a few
    // frames and quits.
    public class ThrowsOnItsThreads : MonoBehaviour
    {
        int m_Frame;
        Timer m_Timer;

        void Start()
        {
            Thread thread = new Thread(() => { throw new InvalidOperationException("thrown on a script's thread"); });
            thread.Start();
            thread.Join();
            ManualResetEvent queued = new ManualResetEvent(false);
            ThreadPool.QueueUserWorkItem(_ => { queued.Set(); throw new InvalidOperationException("thrown by a work item"); });
            queued.WaitOne();
            ManualResetEvent fired = new ManualResetEvent(false);
            m_Timer = new Timer(_ => { fired.Set(); throw new InvalidOperationException("thrown by a timer"); }, null, 1, Timeout.Infinite);
            fired.WaitOne();
            new FinalizerThatThrows();
            GC.Collect();
            GC.WaitForPendingFinalizers();
            LeaveAFailedTask();
        }

        [MethodImpl(MethodImplOptions.NoInlining)]
        static void LeaveAFailedTask()
        {
            Task task = Task.Run(() => { throw new InvalidOperationException("thrown by a task nobody waited for"); });
            while (!task.IsCompleted)
                Thread.Sleep(1);
        }

        void Update()
        {
            ++m_Frame;
            // The dropped task's exception is reported when the collector finds the task.
            GC.Collect();
            GC.WaitForPendingFinalizers();
            if (m_Frame != 5)
                return;
            m_Timer.Dispose();
            PlayerPrefs.SetInt("ThreadsThrew", 1);
            Console.WriteLine("Still running after the threads threw");
            Application.Quit();
        }
    }
}
