using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using IlvarEngine;
using IlvarGame;
using Object = IlvarEngine.Object;

namespace IlvarTests
{
    // The frame loop, the clock and touches (Tests/Presentation/Meshes/MeshTests.cpp).
    public static class MeshHost
    {
        // A fresh preferences folder, real time 0; returns the folder.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string NewCase();

        // One frame: game time moves by seconds, real time by realSeconds.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Frame(float seconds, float realSeconds);

        // Phase 0 began, 1 moved, 3 ended; screen pixels, origin bottom left.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Touch(int phase, float x, float y);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void RegisterScript(Type scriptClass);

        // Points to pixels of the main screen; its dpi is 160 a point.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetScreenScale(float scale);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetDebugBuild(bool debug);
    }

    // Small scenes built by each case and torn down by the next NewCase.
    public static class Stage
    {
        public const float Step = 1f / 60f;

        public static void NewCase()
        {
            foreach (GameObject left in Object.FindObjectsOfType(typeof(GameObject)))
                Object.DestroyImmediate(left);
            MeshHost.NewCase();
            RoundController.Instance = null;
            RoundController.RealDeltaTime = 0f;
            GameDirector.Instance = null;
            Time.timeScale = 1f;
            TestHost.TakeLogMessages();
        }

        public static void Frame()
        {
            MeshHost.Frame(Step, Step);
        }

        public static void Frames(int count)
        {
            for (int i = 0; i < count; ++i)
                Frame();
        }

        // A round controller that never wakes: the shared instance the behaviours read, with its
        // play clock's frame time set by the case.
        public static RoundController IdleRound(float realDeltaTime)
        {
            GameObject holder = new GameObject("Round");
            holder.SetActive(false);
            RoundController round = holder.AddComponent<RoundController>();
            RoundController.Instance = round;
            RoundController.RealDeltaTime = realDeltaTime;
            round.roundStartTime = Time.time;
            return round;
        }

        public static T Add<T>(GameObject holder) where T : Component
        {
            MeshHost.RegisterScript(typeof(T));
            return holder.AddComponent<T>();
        }

        // An object with a mesh filter and renderer and the behaviour, awake but not started.
        public static T WithMesh<T>(string name) where T : Component
        {
            GameObject holder = new GameObject(name);
            holder.AddComponent<MeshFilter>();
            holder.AddComponent<MeshRenderer>();
            return Add<T>(holder);
        }

        public static void Near(Vector3 expected, Vector3 actual, string what)
        {
            if ((expected - actual).magnitude > 1e-4f)
                Check.Fail(what + ": expected " + expected.ToString("F4") + ", got " + actual.ToString("F4"));
        }

        public static void Near(Vector2 expected, Vector2 actual, string what)
        {
            if ((expected - actual).magnitude > 1e-4f)
                Check.Fail(what + ": expected " + expected.ToString("F4") + ", got " + actual.ToString("F4"));
        }

        public static string Join(int[] values)
        {
            return string.Join(" ", Array.ConvertAll(values, v => v.ToString()));
        }
    }
}
