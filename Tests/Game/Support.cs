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

        // Plugin messages, pending Start calls, then the behaviours' Update.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void RunFrame();

        // The device model string ("iPhone3,1"); the generation follows it. Empty: the machine's.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetHardwareModel(string model);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetSystemVersion(string version);

        // False: no network.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetReachable(bool reachable);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetGameCenterAvailable(bool available);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetGameCenterPlayer(string playerId, bool signsIn);

        // The Game Center and alert calls since the last take: "name(arguments)".
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string[] TakeGameCenterCalls();

        // The iCloud calls since the last take: "name(arguments)".
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string[] TakeCloudCalls();

        // Through the plugins' entry point SendMessageToManaged.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void PostMessage(string objectName, string methodName, string text);
    }

    public static class Game
    {
        // A new run of the game on a fresh data folder: the stores start over and no behaviour of
        // an earlier case is the instance.
        public static string NewRun()
        {
            string root = GameHost.NewCase();
            Restart(typeof(MirroredPrefs));
            Restart(typeof(IlvarGame.ScrambledPrefs));
            Restart(typeof(IlvarGame.ScrambledMirroredPrefs));
            Restart(typeof(IlvarGame.GameSettings));
            IlvarGame.GameSettings.Instance = null;
            IlvarGame.GameSettings.CloudSync = false;
            IlvarGame.GameKeys.Instance = null;
            IlvarGame.ServiceManager.Instance = null;
            IlvarGame.GameDirector.PlayingScene = false;
            IlvarGame.GameDirector.Instance = null;
            IlvarGame.RoundController.GameMode = 0;
            IlvarGame.RoundController.RealDeltaTime = 0f;
            IlvarGame.DataPaths.ClearQueue();
            GameHost.TakeCloudCalls();
            GameHost.TakeGameCenterCalls();
            GameHost.TakeAnalyticsEvents();
            TestHost.TakeLogMessages();
            return root;
        }

        // Worlds "World1".. each available, needing the given stars to unlock (0 when not given).
        public static IlvarGame.WorldDefinition[] Worlds(int count, params int[] starsToUnlock)
        {
            IlvarGame.WorldDefinition[] worlds = new IlvarGame.WorldDefinition[count];
            for (int i = 0; i < count; ++i)
            {
                worlds[i] = new IlvarGame.WorldDefinition();
                worlds[i].SceneName = "World" + (i + 1);
                worlds[i].NameKey = "";
                worlds[i].Available = true;
                worlds[i].StarsToUnlock = i < starsToUnlock.Length ? starsToUnlock[i] : 0;
            }
            return worlds;
        }

        // A GameSettings woken with the worlds set first, as the scene sets them.
        public static IlvarGame.GameSettings Settings(IlvarGame.WorldDefinition[] worlds, bool cloudSync)
        {
            PlayerPrefs.SetInt(IlvarGame.GameTexts.CloudSwitchKey, cloudSync ? 1 : 0);
            GameObject holder = new GameObject("Settings");
            holder.SetActive(false);
            IlvarGame.GameSettings settings = holder.AddComponent<IlvarGame.GameSettings>();
            settings.Worlds = worlds;
            holder.SetActive(true);
            return settings;
        }

        public static void Destroy(Component component)
        {
            if (component != null)
                IlvarEngine.Object.DestroyImmediate(component.gameObject);
        }

        public static string Calls()
        {
            return string.Join(" ", GameHost.TakeGameCenterCalls());
        }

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
