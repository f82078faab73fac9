using System;
using IlvarEngine;

namespace EndToEndTests
{
    // Prints in its first Start the notifications received and those still waiting, then quits.
    public class NotificationsAtStart : MonoBehaviour
    {
        void Start()
        {
            string received = "";
            foreach (LocalNotification notification in NotificationServices.localNotifications)
                received += " " + notification.alertBody;
            Console.WriteLine("Received" + received + "; waiting " + NotificationServices.scheduledLocalNotifications.Length);
            Application.Quit();
        }
    }
}
