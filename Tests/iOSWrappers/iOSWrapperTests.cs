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

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string LocationRequest();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void RunMainThreadReleases();

        // A screen manager for the case (portrait), or none; what scripts last requested.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void UseScreen(bool present);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int RequestedOrientation();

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
            Check.Equal("Handheld::PlayFullScreenMovie(a.mp4, 0 0 0 1, 0, 1) | Handheld::PlayFullScreenMovie(b.mp4, 1 0 0 1, 0, 1) | " +
                        "Handheld::PlayFullScreenMovie(c.mp4, 1 0 0 1, 3, 1) | Handheld::PlayFullScreenMovie(d.mp4, 1 0 0 1, 1, 3) | " +
                        "iPhoneUtils::PlayMovie(e.mp4, 1 1 1 1, 0, 1) | iPhoneUtils::PlayMovieURL(http://127.0.0.1/f, 0 0 0 1, 2, 1)",
                        Calls(), "what reached the player");
            Handheld.SetActivityIndicatorStyle(iOSActivityIndicatorStyle.Gray);
            Check.Equal(2, Handheld.GetActivityIndicatorStyle(), "the style as its number");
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
            WrapperHost.SetAdError(3, "No ad", "inventory empty");
            ADBannerView banner = new ADBannerView();
            ADError error = banner.error;
            Check.True(error != null, "an error object");
            if (error != null)
                Check.Equal("3 No ad inventory empty", error.code + " " + error.description + " " + error.reason, "its fields");
            Check.True(new ADBannerView().error == null, "no error, no object");
            Check.False(new ADInterstitialAd().Present(), "nothing loaded, nothing presented");
            banner.position = new Vector2(12, 34);
            Check.Equal(new Vector2(12, 34), banner.position, "the position through the INTERNAL_ pair");
        }

        [MethodImpl(MethodImplOptions.NoInlining)]
        static void MakeBanner()
        {
            new ADBannerView();
        }

        public static void ACollectedBannersReleaseRunsOnTheMainThread()
        {
            WrapperHost.RunMainThreadReleases();
            Calls();
            MakeBanner();
            GC.Collect();
            GC.WaitForPendingFinalizers();
            WrapperHost.RunMainThreadReleases();
            string calls = Calls();
            Check.True(calls.Contains("ADBannerView::Release(main)") && !calls.Contains("(other)"), "released on the main thread: " + calls);
        }
    }
}
