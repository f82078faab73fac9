using System;
using IlvarEngine;

namespace IlvarTests
{
    public static class ApplicationBindingTests
    {
        public static void QuitThenCancelQuitKeepsThePlayerRunning()
        {
            Application.Quit();
            Check.True(BindingHost.QuitRequested(), "quit requested");
            Application.CancelQuit();
            Check.False(BindingHost.QuitRequested(), "quit withdrawn");
        }

        public static void LevelsResolveThroughTheBuildSettings()
        {
            BindingHost.SetBuildLevels(new string[] { "Assets/Menu.scene", "Assets/Scenes/Game.scene" });
            TestHost.TakeLogMessages();
            Check.True(Application.LoadLevelAsync("Nowhere") == null, "no operation for an unknown level");
            Check.Equal("[Error] Level 'Nowhere' (-1) couldn't be loaded because it has not been added to the build settings.\n" +
                        "To add a level to the build settings list it among the build's levels.", BindingHost.Log(), "the whole text");

            Check.Equal(2, Application.levelCount, "level count");
            Check.Equal(-1, Application.loadedLevel, "no scene loaded");
            Check.Equal("", Application.loadedLevelName, "no scene name");
            Check.False(Application.isLoadingLevel, "nothing loading");
            Check.Equal(0, Application.streamedBytes, "streamed bytes");

            int[] indices = { -1, 0, 1, 2 };
            float[] progress = { 0f, 1f, 1f, 0f };
            for (int i = 0; i < indices.Length; ++i)
            {
                Check.Equal(progress[i], Application.GetStreamProgressForLevel(indices[i]), "progress of " + indices[i]);
                Check.Equal(progress[i] == 1f, Application.CanStreamedLevelBeLoaded(indices[i]), "can load " + indices[i]);
            }
            Check.Equal(1f, Application.GetStreamProgressForLevel("Nowhere"), "progress by name");
            // Names compare without case against the scene's file name.
            Check.True(Application.CanStreamedLevelBeLoaded("game"), "a build level by name");
            Check.False(Application.CanStreamedLevelBeLoaded("Nowhere"), "an unknown name");
        }

        public static void PlayerConstantsPathsAndVersion()
        {
            Check.True(Application.isPlaying, "playing");
            Check.False(Application.isEditor, "editor");
            Check.False(Application.isWebPlayer, "web player");
            Check.Equal(8, (int)Application.platform, "platform");
            Check.False(Application.webSecurityEnabled, "web security");
            Check.Equal("", Application.webSecurityHostUrl, "security host");
            Check.Equal("", Application.srcValue, "no player settings: no source value");
            Check.Equal("", Application.absoluteURL, "no player settings: no URL");
            Check.False(Application.runInBackground, "no player settings: not in background");
            Application.runInBackground = true;
            Check.False(Application.runInBackground, "nothing to store it in");

            Check.Equal(Application.dataPath + "/Raw", Application.streamingAssetsPath, "streaming assets below the data");
            Check.Equal(BindingHost.DocumentsFolder(), Application.persistentDataPath, "documents");
            Check.True(Application.temporaryCachePath.Length > 0, "caches");

            Check.True(Application.ilvarVersion.Length > 0, "version text");
            Check.Equal(0x03578002, (int)BindingHost.Call(typeof(Application), null, "GetNumericIlvarVersion", "3.5.7f2"), "packed version");
            BindingHost.SetBuildLevels(new string[] { "Assets/Menu.scene" });
            Check.Equal((int)BindingHost.Call(typeof(Application), null, "GetNumericIlvarVersion", "1.6.0"),
                        (int)BindingHost.Call(typeof(Application), null, "GetBuildIlvarVersion"), "the build's version");
        }

        public static void ScreenshotRequestsClampTheFactorAndStayInTheDocuments()
        {
            string documents = BindingHost.DocumentsFolder();
            object[][] cases = {
                new object[] { "shot.png", 40, documents + "/shot.png", 16 },
                new object[] { "shot.png", -3, documents + "/shot.png", 0 },
                new object[] { "sub/big.png", 4, documents + "/sub/big.png", 4 },
                new object[] { "/rooted.png", 1, documents + "/rooted.png", 1 },
            };
            foreach (object[] c in cases)
            {
                Application.CaptureScreenshot((string)c[0], (int)c[1]);
                Check.Equal((string)c[2], BindingHost.PendingScreenshotPath(), "path of " + c[0]);
                Check.Equal((int)c[3], BindingHost.PendingScreenshotSuperSize(), "factor of " + c[0] + " " + c[1]);
            }
            TestHost.TakeLogMessages();
            Application.CaptureScreenshot("../outside.png", 2);
            Application.CaptureScreenshot("sub/../../outside.png");
            Check.Equal(2, TestHost.TakeLogMessages().Length, "both refused with an error");
            Check.Equal(documents + "/rooted.png", BindingHost.PendingScreenshotPath(), "the earlier request stays");
            BindingHost.ClearScreenshot();
        }

        public static void PageCallsAreLoggedAndURLsReachThePlatform()
        {
            TestHost.TakeLogMessages();
            Application.ExternalCall("show", 1, "two");
            Check.Equal("[Log] External Call: show(1,\"two\");", BindingHost.Log(), "logged, not run");
            Application.OpenURL("https://example.invalid/caf\u00e9?q=1");
            Check.Equal("https://example.invalid/caf\u00e9?q=1", BindingHost.OpenedURL(), "opened");
        }

        public static void FrameRateAndLoadingPriorityRoundTrip()
        {
            int rate = Application.targetFrameRate;
            Application.targetFrameRate = 24;
            Check.Equal(24, Application.targetFrameRate, "frame rate");
            Application.targetFrameRate = rate;

            ThreadPriority priority = Application.backgroundLoadingPriority;
            Application.backgroundLoadingPriority = ThreadPriority.High;
            Check.Equal(ThreadPriority.High, Application.backgroundLoadingPriority, "loading priority");
            Application.backgroundLoadingPriority = priority;
            Check.True(Enum.IsDefined(typeof(SystemLanguage), Application.systemLanguage), "a language value");
        }

        public static void ReachabilityFromTheFlags()
        {
            // Reachable 2, connection required 4, carrier network 0x40000.
            object[][] cases = {
                new object[] { false, 2, NetworkReachability.NotReachable },
                new object[] { true, 0, NetworkReachability.NotReachable },
                new object[] { true, 2 | 4, NetworkReachability.NotReachable },
                new object[] { true, 2 | 0x40000, NetworkReachability.ReachableViaCarrierDataNetwork },
                new object[] { true, 2 | 4 | 0x40000, NetworkReachability.ReachableViaCarrierDataNetwork },
                new object[] { true, 2, NetworkReachability.ReachableViaLocalAreaNetwork },
            };
            foreach (object[] c in cases)
            {
                BindingHost.SetReachability((bool)c[0], (int)c[1]);
                Check.Equal(c[2], Application.internetReachability, "flags " + c[1] + " read " + c[0]);
            }
        }

        public static void AuthorizationRequestsWaitForTheReply()
        {
            // Camera and microphone start granted: their request is done at once.
            AsyncOperation granted = Application.RequestUserAuthorization(UserAuthorization.WebCam);
            Check.True(granted.isDone, "granted already");
            Check.Equal(0, (int)BindingHost.Call(typeof(Application), null, "GetUserAuthorizationRequestMode"), "nothing pending");

            UserAuthorization other = (UserAuthorization)4;
            Check.False(Application.HasUserAuthorization(other), "not granted");
            AsyncOperation pending = Application.RequestUserAuthorization(other);
            Check.False(pending.isDone, "pending");
            Check.Equal(4, (int)BindingHost.Call(typeof(Application), null, "GetUserAuthorizationRequestMode"), "pending bits");

            TestHost.TakeLogMessages();
            AsyncOperation second = Application.RequestUserAuthorization(UserAuthorization.Microphone | other);
            Check.True(second.isDone, "a second request is finished at once");
            Check.Equal("[Error] A RequestUserAuthorization is already pending.", BindingHost.Log(), "refused");

            BindingHost.Call(typeof(Application), null, "ReplyToUserAuthorizationRequest", new Type[] { typeof(bool), typeof(bool) }, true, false);
            Check.True(pending.isDone, "answered");
            Check.True(Application.HasUserAuthorization(other | UserAuthorization.WebCam), "the bits are granted");
            Check.Equal(0, (int)BindingHost.Call(typeof(Application), null, "GetUserAuthorizationRequestMode"), "nothing pending after the reply");
        }
    }
}
