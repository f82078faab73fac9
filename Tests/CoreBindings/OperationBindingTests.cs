using System;
using IlvarEngine;

namespace IlvarTests
{
    public static class OperationBindingTests
    {
        public static void AnOperationWithoutItsEngineOperationRaises()
        {
            AsyncOperation made = new AsyncOperation();
            Action[] calls = {
                () => { bool done = made.isDone; },
                () => { float progress = made.progress; },
                () => { int priority = made.priority; },
                () => made.priority = 1,
                () => { bool allow = made.allowSceneActivation; },
                () => made.allowSceneActivation = false,
            };
            for (int i = 0; i < calls.Length; ++i)
                Check.Raises<NullReferenceException>(calls[i], "", "call " + i);
        }

        public static void TheUnusedAssetCollectionRunsAsAnOperation()
        {
            AsyncOperation operation = Resources.UnloadUnusedAssets();
            Check.False(operation.isDone, "queued");
            Check.Equal(0f, operation.progress, "not started");
            Check.True(operation.allowSceneActivation, "nothing to activate");

            TestHost.TakeLogMessages();
            operation.priority = -5;
            Check.Equal("[Error] Priority can't be set to negative value", BindingHost.Log(), "negative priority");
            Check.Equal(0, operation.priority, "0 used instead");
            operation.priority = 3;
            Check.Equal(3, operation.priority, "priority");

            for (int i = 0; i < 2000 && !operation.isDone; ++i)
            {
                BindingHost.UpdatePreloading();
                System.Threading.Thread.Sleep(1);
            }
            Check.True(operation.isDone, "done");
            Check.Equal(1f, operation.progress, "finished");
        }

        public static void FinalizersHandTheirReleasesToTheMainThread()
        {
            BindingHost.RunMainThreadReleases();
            MakeAndDrop();
            GC.Collect();
            GC.WaitForPendingFinalizers();
            Check.True(BindingHost.QueuedReleases() > 0, "queued by the finalizer thread");
            BindingHost.RunMainThreadReleases();
            Check.Equal(0, BindingHost.QueuedReleases(), "released on the main thread");
        }

        private static void MakeAndDrop()
        {
            for (int i = 0; i < 8; ++i)
                Application.RequestUserAuthorization(UserAuthorization.WebCam);
        }
    }
}
