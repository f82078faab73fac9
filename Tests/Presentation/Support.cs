using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using IlvarEngine;

namespace IlvarTests
{
    // The device, the local plugins and the frame loop (Tests/Presentation/PresentationTests.cpp).
    public static class PresentationHost
    {
        // A fresh preferences folder on the device, model and languages the defaults, network up.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string NewCase();

        // "iPhone3,1"; the generation follows it.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetHardwareModel(string model);

        // The system's first preferred language ("fr").
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetPreferredLanguage(string code);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetReachable(bool reachable);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetNotificationTypes(int types);

        // "name(arguments)" of the general plugin and the analytics session, in order.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string[] TakePluginCalls();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string[] TakeAnalyticsEvents();

        // Delayed calls and coroutines, pending Start calls, then the behaviours' Update.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void RunFrame();

        // Routes as JSON; returns "http://127.0.0.1:port" (empty when the server did not start).
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string StartServer(string routes);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string[] ServerRequests();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Sleep(int milliseconds);

        // The quality behaviour of a scene the data builder writes (its object inactive), loaded.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern IlvarGame.Presentation.DeviceQuality LoadQualityScene();

        // "name:type" of each stored field of the loaded behaviour's quality options.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string[] QualityOptionLayout();

        // Time.realtimeSinceStartup from now on (the camera groups' clock).
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetRealtime(float seconds);

        // Every enabled camera renders (targets first); the frame's queued meshes go.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void RenderFrame();

        // Application.loadedLevelName.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetLoadedLevelName(string name);

        // The scene's light probes: count probes of 27 zero coefficients each (none for 0).
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void InstallLightProbes(int count);

        // Input.acceleration, in g.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetAcceleration(float x, float y, float z);

        // Screen.orientation: 1 portrait, 2 upside down, 3 landscape left, 4 landscape right.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetOrientation(int orientation);

        // Screen.width and Screen.height, in pixels.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetScreenSize(int width, int height);

        // Finger 0 or 1; phase 0 began, 1 moved, 3 ended; pixels.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Touch(int finger, int phase, float x, float y);

        // The touches posted since the last frame arrive.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void BeginInputFrame();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void EndInputFrame();
    }

    public static class Scene
    {
        public static string PluginCalls()
        {
            return string.Join(" ", PresentationHost.TakePluginCalls());
        }

        // A game object made inactive, given the behaviour, then activated: fields set in between
        // are there when its Awake runs, as a scene's are.
        public static T Add<T>(string name, Action<T> setUp) where T : Component
        {
            GameObject holder = new GameObject(name);
            holder.SetActive(false);
            T added = holder.AddComponent<T>();
            if (setUp != null)
                setUp(added);
            holder.SetActive(true);
            return added;
        }

        public static void Destroy(Component component)
        {
            if (component != null)
                IlvarEngine.Object.DestroyImmediate(component.gameObject);
        }

        public static void Frames(int count)
        {
            for (int i = 0; i < count; ++i)
                PresentationHost.RunFrame();
        }
    }
}
