using System;
using System.Runtime.CompilerServices;
using IlvarEngine;

namespace IlvarTests
{
    public static class WrapperHost
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string[] TakeServiceCalls();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string DescribeKeyboard();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void CloseKeyboard();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetAdError(int code, string description, string reason);

        // The inventory folder ("" the settings'); a folder of two images, "a.png" and "b.png".
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetAdFolder(string folder);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string AdImages();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void PumpAds();
        // "none", or "in the tree, shown|hidden, x y width height, image".
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string BannerPlace(ADBannerView banner);
        // The shell turns to the orientation with a screen of that many pixels.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Rotate(int orientation, int width, int height);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool PlayerPaused();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool CloseInterstitial();
        // "<main thread> <other threads>" teardown counts.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string AdTeardowns();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string LocationRequest();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void RunMainThreadReleases();

        // A screen manager for the case (portrait), or none; what scripts last requested.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void UseScreen(bool present);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int RequestedOrientation();

        // The movie player's last request as "path r g b a controlMode scalingMode" (the first call
        // installs the recording player).
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string TakeMovieRequest();

        // The fire dates (seconds after 2001-01-01 UTC) of the scheduled notifications; the schedule is emptied.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string TakeScheduledFireDates();
    }

    public static class iOSWrapperTests
    {
        static string Calls()
        {
            return string.Join(" | ", WrapperHost.TakeServiceCalls());
        }

        public static void OpenWithATextOpensTheDefaultKeyboardOnBothClasses()
        {
            TouchScreenKeyboard modern = TouchScreenKeyboard.Open("hi");
            Check.Equal("hi type 0 autocorrect single plain default []", WrapperHost.DescribeKeyboard(), "TouchScreenKeyboard.Open(text)");
            WrapperHost.CloseKeyboard();
            iPhoneKeyboard older = iPhoneKeyboard.Open("hé");
            Check.Equal("hé type 0 autocorrect single plain default []", WrapperHost.DescribeKeyboard(), "iPhoneKeyboard.Open(text)");
            Check.Equal("hé", older.text, "its text");
            Check.True(older.active, "active");
            WrapperHost.CloseKeyboard();
            iPhoneKeyboard.Open("x", iPhoneKeyboardType.NumberPad, false, false, true, true, "hint");
            Check.Equal("x type 4 none single secure alert [hint]", WrapperHost.DescribeKeyboard(), "every argument passed");
            WrapperHost.CloseKeyboard();
            // A multiline text view shows no placeholder.
            iPhoneKeyboard.Open("y", iPhoneKeyboardType.URL, true, true);
            Check.Equal("y type 3 autocorrect multiline plain default []", WrapperHost.DescribeKeyboard(), "multiline");
            WrapperHost.CloseKeyboard();
            GC.KeepAlive(modern);
        }

        public static void MovieOverloadsFillInBlackFullControlAndAspectFit()
        {
            Calls();
            Handheld.PlayFullScreenMovie("a.mp4");
            Handheld.PlayFullScreenMovie("b.mp4", Color.red);
            Handheld.PlayFullScreenMovie("c.mp4", Color.red, FullScreenMovieControlMode.Hidden);
            Handheld.PlayFullScreenMovie("d.mp4", Color.red, FullScreenMovieControlMode.Minimal, FullScreenMovieScalingMode.Fill);
            iPhoneUtils.PlayMovie("e.mp4", Color.white);
            iPhoneUtils.PlayMovieURL("http://127.0.0.1/f", Color.black, iPhoneMovieControlMode.CancelOnTouch);
            Check.Equal("a.mp4 0 0 0 255 0 1 | b.mp4 255 0 0 255 0 1 | c.mp4 255 0 0 255 3 1 | d.mp4 255 0 0 255 1 3 | " +
                        "e.mp4 255 255 255 255 0 1 | http://127.0.0.1/f 0 0 0 255 2 1",
                        Calls(), "what reached the player");
            Handheld.SetActivityIndicatorStyle(iOSActivityIndicatorStyle.Gray);
            Check.Equal(2, Handheld.GetActivityIndicatorStyle(), "the style as its number");
            Handheld.StartActivityIndicator();
            Handheld.StopActivityIndicator();
            Check.Equal("start indicator 2 | stop indicator", Calls(), "the indicator with the style");
        }

        public static void MovieColoursReachThePlayerAsClampedBytes()
        {
            WrapperHost.TakeMovieRequest();
            object[][] cases = {
                new object[] {new Color(1.5f, -1f, float.NaN, 0.5f), "255 0 0 128"},
                new object[] {new Color(0.2f, 1f, 0f, 1f), "51 255 0 255"},
            };
            foreach (object[] c in cases)
            {
                Handheld.PlayFullScreenMovie("m.ts", (Color)c[0], FullScreenMovieControlMode.CancelOnInput, FullScreenMovieScalingMode.Fill);
                Check.Equal("m.ts " + c[1] + " 2 3", WrapperHost.TakeMovieRequest(), "channels as bytes: " + c[1]);
            }
            iPhoneUtils.PlayMovieURL("http://127.0.0.1/f", Color.red);
            Check.Equal("http://127.0.0.1/f 255 0 0 255 0 1", WrapperHost.TakeMovieRequest(), "a URL");
        }

        public static void LocationUpdatesDefaultToTenMetres()
        {
            iPhoneSettings.StartLocationServiceUpdates();
            Check.Equal("10.000000 10.000000", WrapperHost.LocationRequest(), "()");
            iPhoneSettings.StartLocationServiceUpdates(25.5f);
            Check.Equal("25.500000 10.000000", WrapperHost.LocationRequest(), "(accuracy)");
            iPhoneSettings.StartLocationServiceUpdates(3.0f, 7.0f);
            Check.Equal("3.000000 7.000000", WrapperHost.LocationRequest(), "(accuracy, distance)");
            iPhoneSettings.StopLocationServiceUpdates();
        }

        public static void ArraysAreBuiltFromTheCountsAndNeverNull()
        {
            iPhoneTouch[] touches = iPhoneInput.touches;
            Check.True(touches != null && touches.Length == iPhoneInput.touchCount, "touches");
            Check.Equal(0, touches.Length, "no touch, an empty array");
            iPhoneAccelerationEvent[] events = iPhoneInput.accelerationEvents;
            Check.True(events != null && events.Length == iPhoneInput.accelerationEventCount, "acceleration events");
            Check.Raises<IlvarException>(() => iPhoneInput.GetTouch(0), "Index out of bounds.", "a touch at the count");
            Check.True(NotificationServices.localNotifications != null && NotificationServices.remoteNotifications != null, "notification arrays");
            Check.True(NotificationServices.scheduledLocalNotifications != null, "the scheduled list");
        }

        public static void OrientationSettersRequestAndGettersReadTheCurrentOne()
        {
            WrapperHost.UseScreen(true);
            iPhoneSettings.verticalOrientation = false;
            Check.Equal(3, WrapperHost.RequestedOrientation(), "false requests landscape left");
            Check.True(iPhoneSettings.verticalOrientation, "until the shell turns, still portrait");
            Check.Equal(1, (int)iPhoneSettings.screenOrientation, "the current orientation");
            iPhoneSettings.screenOrientation = iPhoneScreenOrientation.LandscapeRight;
            Check.Equal(4, WrapperHost.RequestedOrientation(), "written as requested");
            WrapperHost.UseScreen(false);
            Check.Equal(0, (int)iPhoneSettings.screenOrientation, "no screen, no orientation");
        }

        public static void FireDatesCountSecondsFrom2001AndReadBackAsUtc()
        {
            Check.True(TimeZoneInfo.Local.BaseUtcOffset != TimeSpan.Zero, "the case runs away from UTC");
            WrapperHost.TakeScheduledFireDates();
            LocalNotification notification = new LocalNotification();
            DateTime reference = new DateTime(2001, 1, 1, 0, 0, 0, DateTimeKind.Utc);
            notification.fireDate = reference;
            NotificationServices.ScheduleLocalNotification(notification);
            Check.Equal("0", WrapperHost.TakeScheduledFireDates(), "the reference instant is 0");
            DateTime later = reference.AddDays(1).AddTicks(1234567);
            notification.fireDate = reference.AddDays(1);
            NotificationServices.ScheduleLocalNotification(notification);
            Check.Equal("86400", WrapperHost.TakeScheduledFireDates(), "a day later");
            notification.fireDate = later;
            DateTime read = notification.fireDate;
            Check.Equal(later.Ticks, read.Ticks, "read back to whole ticks");
            Check.Equal(DateTimeKind.Utc, read.Kind, "a UTC date");
            notification.fireDate = read;
            Check.Equal(later.Ticks, notification.fireDate.Ticks, "written back, it stays");
            DateTime local = new DateTime(2001, 1, 1, 0, 0, 0, DateTimeKind.Local);
            notification.fireDate = local;
            Check.Equal(local.ToUniversalTime().Ticks, notification.fireDate.Ticks, "a local date is converted to UTC");
            Calls();
        }

        public static void AdErrorsAreMadeByClassNameWithTheirFieldsSetByName()
        {
            WrapperHost.SetAdFolder("");
            // The loads banners made before still wait for go first: the failure is this banner's.
            WrapperHost.PumpAds();
            WrapperHost.SetAdError(3, "No ad", "inventory empty");
            ADBannerView banner = new ADBannerView();
            WrapperHost.PumpAds();
            ADError error = banner.error;
            Check.True(error != null, "an error object");
            if (error != null)
                Check.Equal("3 No ad inventory empty", error.code + " " + error.description + " " + error.reason, "its fields");
            WrapperHost.SetAdFolder(WrapperHost.AdImages());
            ADBannerView loaded = new ADBannerView();
            WrapperHost.PumpAds();
            Check.True(loaded.error == null, "no error, no object");
            banner.position = new Vector2(12, 34);
            Check.Equal(new Vector2(12, 34), banner.position, "the position through the INTERNAL_ pair");
        }

        public static void BannersJoinTheViewTreeWithTheirFirstAd()
        {
            WrapperHost.SetAdFolder("/nonexistent-ad-folder");
            ADBannerView unloaded = new ADBannerView();
            WrapperHost.PumpAds();
            Check.False(unloaded.loaded, "an empty inventory loads nothing");
            Check.Equal("none", WrapperHost.BannerPlace(unloaded), "not in the view tree");
            Check.Equal(3, unloaded.error.code, "inventory unavailable");

            WrapperHost.SetAdFolder(WrapperHost.AdImages());
            ADBannerView banner = new ADBannerView();
            Check.Equal("none", WrapperHost.BannerPlace(banner), "not before it loads");
            WrapperHost.PumpAds();
            Check.True(banner.loaded, "loaded");
            Check.Equal("in the tree, hidden, 0 0 320 50, a.png", WrapperHost.BannerPlace(banner), "joined, hidden until shown, portrait size");
            banner.Show();
            Check.True(banner.visible, "shown");
            banner.Hide();
            Check.False(banner.visible, "hidden again");
        }

        public static void BannersFollowTheRotation()
        {
            WrapperHost.SetAdFolder(WrapperHost.AdImages());
            WrapperHost.UseScreen(true);
            ADBannerView banner = new ADBannerView();
            WrapperHost.PumpAds();
            banner.Show();
            banner.autoSize = true;
            banner.autoPosition = ADPosition.Bottom;
            // Screen sizes in pixels at scale 1, after the turn.
            object[][] turns = {
                new object[] {3, 480, 320, ADSizeIdentifier.Landscape, "shown, 0 288 480 32"},
                new object[] {1, 320, 480, ADSizeIdentifier.Portrait, "shown, 0 430 320 50"},
                new object[] {4, 480, 320, ADSizeIdentifier.Landscape, "shown, 0 288 480 32"},
            };
            foreach (object[] turn in turns)
            {
                WrapperHost.Rotate((int)turn[0], (int)turn[1], (int)turn[2]);
                Check.Equal(turn[3], banner.currentSizeIdentifier, "size identifier at orientation " + turn[0]);
                Check.Equal("in the tree, " + turn[4] + ", a.png", WrapperHost.BannerPlace(banner), "its bottom on the screen's, orientation " + turn[0]);
            }
            banner.Hide();
            WrapperHost.Rotate(1, 320, 480);
            Check.False(banner.visible, "hidden before a turn, hidden after");
            WrapperHost.UseScreen(false);
        }

        public static void InterstitialsPauseThePlayerOnlyWhenPresented()
        {
            WrapperHost.SetAdFolder("/nonexistent-ad-folder");
            ADInterstitialAd empty = new ADInterstitialAd();
            WrapperHost.PumpAds();
            Check.False(empty.Present(), "nothing loaded, nothing presented");
            Check.False(WrapperHost.PlayerPaused(), "and no pause");
            WrapperHost.SetAdFolder(WrapperHost.AdImages());
            ADInterstitialAd ad = new ADInterstitialAd();
            WrapperHost.PumpAds();
            Check.True(ad.loaded, "loaded");
            Check.True(ad.Present(), "presented");
            Check.True(ad.visible && WrapperHost.PlayerPaused(), "visible, the player paused");
            Check.True(ad.Present(), "presented again: true, nothing else");
            Check.True(WrapperHost.CloseInterstitial(), "a touch closes it");
            Check.False(WrapperHost.PlayerPaused(), "the player resumes");
            Check.False(ad.loaded, "it unloaded");
        }

        [MethodImpl(MethodImplOptions.NoInlining)]
        static void MakeBanner()
        {
            new ADBannerView();
        }

        public static void ACollectedBannersReleaseRunsOnTheMainThread()
        {
            WrapperHost.RunMainThreadReleases();
            string before = WrapperHost.AdTeardowns();
            MakeBanner();
            GC.Collect();
            GC.WaitForPendingFinalizers();
            Check.Equal(before, WrapperHost.AdTeardowns(), "nothing torn down on the collector's thread");
            WrapperHost.RunMainThreadReleases();
            string after = WrapperHost.AdTeardowns();
            Check.True(after != before && after.EndsWith(" 0"), "torn down on the main thread: " + before + " -> " + after);
        }
    }
}
