using System;
using System.Collections.Generic;
using System.Reflection;
using System.Runtime.CompilerServices;
using IlvarEngine;
using IlvarGame;
using IlvarGame.Presentation;
using Object = IlvarEngine.Object;

namespace IlvarTests
{
    // The frame loop, the clock, touches and the preferences (Tests/Game/Round/RoundTests.cpp).
    public static class RoundHost
    {
        // A fresh preferences folder, real time 0, nothing logged; returns the folder.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string NewCase();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string[] TakeAnalyticsEvents();

        // One frame of the given seconds of game and real time.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Frame(float seconds);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void AdvanceRealtime(float seconds);

        // One fixed step: FixedUpdate, the physics world's step, its contacts and triggers.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void PhysicsStep();

        // Finger 0 or 1; phase 0 began, 1 moved, 3 ended; screen pixels, origin bottom left.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Touch(int finger, int phase, float x, float y);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void RegisterScript(Type scriptClass);

        // The build's scenes and the loaded one's index (-1 after NewCase: a play scene).
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetLoadedScene(string[] scenes, int index);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetNotificationTypes(int types);

        // The general plugin's and Game Center's calls since the last take.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string[] TakeServiceCalls();
    }

    // What the general plugin was asked for, read from (and taking) the service call log.
    public static class PluginRequests
    {
        // The types of the last push registration; 0 when none.
        public static int TakeRequestedNotificationTypes()
        {
            const string prefix = "RegisterForRemoteNotifications(";
            int types = 0;
            foreach (string call in RoundHost.TakeServiceCalls())
            {
                if (call.StartsWith(prefix))
                    types = int.Parse(call.Substring(prefix.Length, call.Length - prefix.Length - 1));
            }
            return types;
        }

        // The launch count of the last review prompt armed; 0 when none.
        public static int TakeReviewLaunches()
        {
            const string prefix = "AskForReview(";
            int launches = 0;
            foreach (string call in RoundHost.TakeServiceCalls())
            {
                if (call.StartsWith(prefix))
                    launches = int.Parse(call.Substring(prefix.Length, call.IndexOf(',') - prefix.Length));
            }
            return launches;
        }
    }

    // A small play scene built by each case, and torn down by the next NewCase.
    public static class Scene
    {
        static readonly List<GameObject> s_Made = new List<GameObject>();
        public const float Step = 1f / 60f;

        // Clears what the last case left, resets the game's class-wide state and starts a case.
        public static void NewCase()
        {
            foreach (GameObject made in s_Made)
            {
                if (made != null)
                    Object.DestroyImmediate(made);
            }
            s_Made.Clear();
            foreach (Action<string> listener in s_Listeners)
                RoundStats.Reported -= listener;
            s_Listeners.Clear();
            foreach (GameObject left in Object.FindObjectsOfType(typeof(GameObject)))
                Object.DestroyImmediate(left);
            RoundHost.NewCase();
            RoundController.GameMode = 0;
            RoundController.Instance = null;
            RoundController.StageRestart = false;
            RoundController.WallClock = () => DateTime.Now;
            GameDirector.Instance = null;
            GameDirector.BounceOnArrival = false;
            IlvarGame.Spawner.Instance = null;
            GameSettings.Instance = null;
            Time.timeScale = 1f;
            TestHost.TakeLogMessages();
        }

        public static GameObject Make(string name)
        {
            GameObject made = new GameObject(name);
            s_Made.Add(made);
            return made;
        }

        public static T Add<T>(GameObject target) where T : Component
        {
            if (typeof(MonoBehaviour).IsAssignableFrom(typeof(T)))
                RoundHost.RegisterScript(typeof(T));
            return (T)target.AddComponent(typeof(T));
        }

        public static T Make<T>(string name) where T : Component
        {
            return Add<T>(Make(name));
        }

        public static void Frames(int count)
        {
            for (int i = 0; i < count; ++i)
                RoundHost.Frame(Step);
        }

        // Frames of one step until the seconds have passed.
        public static void Seconds(float seconds)
        {
            Frames(Mathf.CeilToInt(seconds / Step - 0.001f));
        }

        // A director on a play scene (the round counts bodies only while one lives).
        public static GameDirector Director()
        {
            return Make<GameDirector>("Director");
        }

        // A round controller with a director; the round is running (BeginRound has run).
        public static RoundController Round(int mode)
        {
            RoundController.GameMode = mode;
            Director();
            RoundController round = Make<RoundController>("Round");
            Frames(1);
            round.BeginRound();
            return round;
        }

        // Settings over one world of 20 levels (none stored), at its first level.
        public static IlvarGame.GameSettings Settings()
        {
            GameObject holder = Make("Settings");
            holder.SetActive(false);
            IlvarGame.GameSettings settings = Add<IlvarGame.GameSettings>(holder);
            WorldDefinition world = new WorldDefinition();
            world.SceneName = "World1";
            world.NameKey = "World1";
            world.Available = true;
            world.LevelEntries = new GameObject[0];
            settings.Worlds = new[] { world };
            settings.LowEndGenerations = new int[0];
            holder.SetActive(true);
            settings.CurrentWorld = 0;
            settings.CurrentLevel = 0;
            return settings;
        }

        // A text label with its text mesh, under a parent object of its own.
        public static TextLabel Label(string name)
        {
            GameObject parent = Make(name + "Line");
            GameObject label = Make(name);
            label.transform.parent = parent.transform;
            label.AddComponent(typeof(TextMesh));
            return Add<TextLabel>(label);
        }

        // The spawner, its stage loading left out (the case loads what it needs).
        public static IlvarGame.Spawner Spawner()
        {
            IlvarGame.Spawner spawner = Make<IlvarGame.Spawner>("Spawner");
            spawner.enabled = false;
            return spawner;
        }

        // An inactive object to copy: what the spawner and props instantiate.
        public static GameObject Template(string name)
        {
            GameObject template = Make(name);
            template.SetActive(false);
            return template;
        }

        // The one-time achievements reported from now on.
        public static List<string> Reports()
        {
            List<string> reports = new List<string>();
            RoundStats.Reported += reports.Add;
            s_Listeners.Add(reports.Add);
            return reports;
        }

        static readonly List<Action<string>> s_Listeners = new List<Action<string>>();

        // A projectile on the ground: a sphere of radius 0.5 whose body ignores gravity.
        public static IlvarGame.Projectile Projectile(string name, Vector3 position)
        {
            GameObject body = Make(name);
            body.transform.position = position;
            body.tag = RoundTexts.ProjectileTag;
            body.layer = LayerMask.NameToLayer(RoundTexts.ProjectileLayer);
            body.AddComponent(typeof(SphereCollider));
            Rigidbody rb = (Rigidbody)body.AddComponent(typeof(Rigidbody));
            rb.useGravity = false;
            return Add<IlvarGame.Projectile>(body);
        }

        // A body with a box collider at the position, the prop behaviour of T on it.
        public static T Body<T>(string name, Vector3 position) where T : PhysicsProp
        {
            GameObject body = Make(name);
            body.transform.position = position;
            body.AddComponent(typeof(BoxCollider));
            Rigidbody rb = (Rigidbody)body.AddComponent(typeof(Rigidbody));
            rb.useGravity = false;
            return Add<T>(body);
        }

        public static void MoveBody(Component body, Vector3 position)
        {
            body.rigidbody.position = position;
            body.transform.position = position;
        }

        // A collision message as the engine delivers it to `receiver`: the other side, its relative
        // velocity and one contact at the point.
        public static Collision Collision(Component other, Vector3 relativeVelocity, Vector3 point, Vector3 normal)
        {
            Collision collision = new Collision();
            Set(collision, "m_RelativeVelocity", relativeVelocity);
            Set(collision, "m_Rigidbody", other.rigidbody);
            Set(collision, "m_Collider", other.collider);
            object contact = new ContactPoint();
            Set(contact, "m_Point", point);
            Set(contact, "m_Normal", normal);
            Set(contact, "m_OtherCollider", other.collider);
            Set(collision, "m_Contacts", new ContactPoint[] { (ContactPoint)contact });
            return collision;
        }

        public static void Set(object target, string field, object value)
        {
            target.GetType().GetField(field, BindingFlags.Instance | BindingFlags.NonPublic | BindingFlags.Public).SetValue(target, value);
        }

        // Calls a behaviour's own method by name, as the engine's messages do.
        public static object Call(object target, string method, params object[] args)
        {
            MethodInfo found = null;
            for (Type type = target.GetType(); type != null && found == null; type = type.BaseType)
            {
                foreach (MethodInfo candidate in type.GetMethods(BindingFlags.Instance | BindingFlags.NonPublic | BindingFlags.Public | BindingFlags.DeclaredOnly))
                {
                    if (candidate.Name == method && candidate.GetParameters().Length == args.Length)
                        found = candidate;
                }
            }
            if (found == null)
                throw new MissingMethodException(target.GetType().Name, method);
            try
            {
                return found.Invoke(target, args);
            }
            catch (TargetInvocationException e)
            {
                throw e.InnerException;
            }
        }
    }
}
