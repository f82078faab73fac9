using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using IlvarEngine;

namespace IlvarTests
{
    // The local back ends and the frame loop (Tests/Game/GameTests.cpp).
    public static class GameHost
    {
        // A fresh data folder on the device, the iCloud store available and empty; returns the folder.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string NewCase();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetCloudAvailable(bool available);

        // "<name> timed" or "<name> untimed", in order.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string[] TakeAnalyticsEvents();

        // Plugin messages, then the behaviours' Update.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void RunFrame();
    }

    public static class Game
    {
        // Runs a class-wide constructor again, as at the class's first use in a new run.
        public static void Restart(Type type)
        {
            type.TypeInitializer.Invoke(null, null);
        }

        public static int CountStartingWith(string[] logs, string prefix)
        {
            int count = 0;
            foreach (string entry in logs)
            {
                if (entry.StartsWith(prefix))
                    ++count;
            }
            return count;
        }
    }
}
