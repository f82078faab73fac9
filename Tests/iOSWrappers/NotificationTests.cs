using System;
using System.Collections;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using IlvarEngine;

namespace IlvarTests
{
    public static class NotificationHost
    {
        // Empties the received lists, the registration result and the schedule.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Reset();

        // A push payload (JSON text) as the application delegate hands it over.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void ReceivePush(string payload);

        // One pass of the shell's notification pump: due notifications and the registration answer.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Pump();
    }

    public static class NotificationTests
    {
        public static void PushPayloadsReadAsTheirRecords()
        {
            NotificationHost.Reset();
            NotificationHost.ReceivePush("{\"aps\":{\"alert\":\"Hello\",\"badge\":4,\"sound\":\"s.caf\"},\"level\":3,\"tags\":[\"a\",true]}");
            NotificationHost.ReceivePush("{\"aps\":{\"alert\":{\"body\":\"Quiet\",\"show-view\":false}}}");
            Check.Equal(2, NotificationServices.remoteNotificationCount, "both received");
            RemoteNotification text = NotificationServices.GetRemoteNotification(0);
            Check.Equal("Hello 4 s.caf True", text.alertBody + " " + text.applicationIconBadgeNumber + " " + text.soundName + " " + text.hasAction,
                        "a text alert keeps the action");
            IDictionary info = text.userInfo;
            Check.False(info.Contains("aps"), "aps is never user info");
            Check.Equal(3L, info["level"], "a whole number comes back as Int64");
            ArrayList tags = (ArrayList)info["tags"];
            Check.Equal("a True", tags[0] + " " + tags[1], "a list");
            RemoteNotification quiet = NotificationServices.remoteNotifications[1];
            Check.Equal("Quiet False", quiet.alertBody + " " + quiet.hasAction, "show-view false clears the action");
            Check.Equal(0, quiet.userInfo.Count, "no other keys, an empty table");
            Check.Raises<IlvarException>(() => NotificationServices.GetRemoteNotification(2), "Index out of bounds.", "past the list");
            NotificationServices.ClearRemoteNotifications();
            Check.Equal(0, NotificationServices.remoteNotificationCount, "cleared");
        }

        public static void UserInfoRoundTripsEveryKind()
        {
            LocalNotification notification = new LocalNotification();
            DateTime when = new DateTime(2020, 5, 6, 7, 8, 9, DateTimeKind.Utc);
            Hashtable info = new Hashtable();
            info["big"] = 1L << 40;
            info["int"] = -5;
            info["float"] = 0.5f;
            info["double"] = 2.25;
            info["flag"] = true;
            info["text"] = "é";
            info["when"] = when;
            info["bytes"] = new List<byte> { 1, 2, 255 };
            info["nested"] = new Hashtable { { "list", new ArrayList { "a", 1 } } };
            info["gone"] = null;
            notification.userInfo = info;
            IDictionary back = notification.userInfo;
            Check.Equal(1L << 40, back["big"], "Int64 crosses whole");
            Check.Equal(-5, back["int"], "Int32");
            Check.Equal(0.5f, back["float"], "Single");
            Check.Equal(2.25, back["double"], "Double");
            Check.Equal(true, back["flag"], "Boolean");
            Check.Equal("é", back["text"], "String");
            DateTime date = (DateTime)back["when"];
            Check.Equal(when.Ticks, date.Ticks, "the same instant");
            Check.Equal(DateTimeKind.Unspecified, date.Kind, "without a kind");
            ArrayList bytes = (ArrayList)back["bytes"];
            Check.Equal("Byte 1 2 255", bytes[0].GetType().Name + " " + bytes[0] + " " + bytes[1] + " " + bytes[2], "bytes come back as Bytes");
            ArrayList list = (ArrayList)((IDictionary)back["nested"])["list"];
            Check.Equal("a 1", list[0] + " " + list[1], "nested");
            Check.False(back.Contains("gone"), "null values are left out");
        }

        public static void UserInfoThatCannotCrossIsRefused()
        {
            LocalNotification notification = new LocalNotification();
            Hashtable numberKey = new Hashtable();
            numberKey[1] = "one";
            Check.Raises<IlvarException>(() => notification.userInfo = numberKey, "Invalid key/value type.", "a number key");
            Hashtable objectValue = new Hashtable();
            objectValue["v"] = new object();
            Check.Raises<IlvarException>(() => notification.userInfo = objectValue, "Invalid key/value type.", "an object value");
            ArrayList mixed = new ArrayList { (byte)1, "x" };
            Hashtable mixedBytes = new Hashtable();
            mixedBytes["m"] = mixed;
            Check.Raises<IlvarException>(() => notification.userInfo = mixedBytes, "Invalid key/value type.", "bytes then a text");
            Hashtable self = new Hashtable();
            self["me"] = self;
            Check.Raises<IlvarException>(() => notification.userInfo = self, "The user info nests too deeply or holds itself.", "a table holding itself");
            Check.Equal(0, notification.userInfo.Count, "a refused table changes nothing");
        }

        public static void ScheduledNotificationsAreCopiesAndArriveWhenDue()
        {
            NotificationHost.Reset();
            Check.Throws<NullReferenceException>(() => NotificationServices.ScheduleLocalNotification(null), "null");
            LocalNotification notification = new LocalNotification();
            notification.alertBody = "Play";
            notification.repeatCalendar = CalendarIdentifier.ISO8601Calendar;
            notification.fireDate = DateTime.UtcNow.AddDays(1);
            NotificationServices.ScheduleLocalNotification(notification);
            notification.alertBody = "changed";
            LocalNotification[] scheduled = NotificationServices.scheduledLocalNotifications;
            Check.Equal(1, scheduled.Length, "one scheduled");
            Check.Equal("Play", scheduled[0].alertBody, "a copy was scheduled");
            Check.Equal(CalendarIdentifier.ISO8601Calendar, scheduled[0].repeatCalendar, "its calendar");
            NotificationHost.Pump();
            Check.Equal(0, NotificationServices.localNotificationCount, "not due yet");
            NotificationServices.CancelAllLocalNotifications();
            notification.alertBody = "Now";
            notification.fireDate = DateTime.UtcNow.AddSeconds(-1);
            NotificationServices.ScheduleLocalNotification(notification);
            NotificationHost.Pump();
            Check.Equal(1, NotificationServices.localNotificationCount, "due, received");
            Check.Equal("Now", NotificationServices.GetLocalNotification(0).alertBody, "the received one");
            Check.Equal(0, NotificationServices.scheduledLocalNotifications.Length, "left the schedule");
            Check.Raises<IlvarException>(() => NotificationServices.GetLocalNotification(-1), "Index out of bounds.", "below the list");
            NotificationServices.ClearLocalNotifications();
        }

        public static void TheDeviceTokenArrivesAfterRegistration()
        {
            NotificationHost.Reset();
            NotificationServices.RegisterForRemoteNotificationTypes(RemoteNotificationType.Alert | RemoteNotificationType.Badge);
            Check.True(NotificationServices.deviceToken == null, "null before the delegate reports it");
            Check.True(NotificationServices.registrationError == null, "no error");
            NotificationHost.Pump();
            byte[] token = NotificationServices.deviceToken;
            Check.True(token != null && token.Length == 32, "the token");
            Check.Equal(5, (int)NotificationServices.enabledRemoteNotificationTypes, "the types");
            NotificationServices.UnregisterForRemoteNotifications();
            Check.True(NotificationServices.deviceToken == null, "cleared by unregistering");
        }
    }
}
