using System;
using System.Threading;
using System.Threading.Tasks;

namespace IlvarEngine
{
    // An exception that escapes a thread a script started ends that thread only (the runtime runs
    // the legacy policy: the player goes on); the engine reports it as one log entry, as it reports
    // the exceptions of the scripts' calls on the main thread. So is the exception of a task that
    // nobody waited for or asked for it, when the collector finds the task dropped.
    internal sealed class UnhandledExceptionReport
    {
        private UnhandledExceptionReport() {}

        private static bool s_Installed;

        internal static void Install()
        {
            if (s_Installed)
                return;
            s_Installed = true;
            AppDomain.CurrentDomain.UnhandledException += Report;
            TaskScheduler.UnobservedTaskException += ReportUnobserved;
        }

        // On the finalizer thread.
        private static void ReportUnobserved(object sender, UnobservedTaskExceptionEventArgs arguments)
        {
            arguments.SetObserved();
            foreach (Exception exception in arguments.Exception.InnerExceptions)
            {
                if (!(exception is ThreadAbortException))
                    Debug.LogException(exception);
            }
        }

        private static void Report(object sender, UnhandledExceptionEventArgs arguments)
        {
            Exception exception = arguments.ExceptionObject as Exception;
            if (exception == null || exception is ThreadAbortException)
                return;
            Debug.LogException(exception);
        }
    }
}
