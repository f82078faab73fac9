using System;
using System.Collections;
using System.Collections.Generic;
using System.Reflection;
using IlvarEngine;
using IlvarEngine.SocialPlatforms;
using IlvarEngine.SocialPlatforms.GameCenter;

namespace IlvarTests
{
    // What reaches the scripts' completions, in order; the back end may answer on its workers.
    public static class Recorded
    {
        static readonly List<string> s_Calls = new List<string>();

        public static void Add(string call)
        {
            lock (s_Calls)
                s_Calls.Add(call);
        }

        public static string Take()
        {
            lock (s_Calls)
            {
                string calls = string.Join(" | ", s_Calls.ToArray());
                s_Calls.Clear();
                return calls;
            }
        }

        public static Action<bool> Bool(string name)
        {
            return ok => Add(name + "(" + ok + ")");
        }

        public static Action<IScore[]> Scores(string name)
        {
            return scores => Add(name + "(" + Describe(scores) + ")");
        }

        public static Action<IAchievement[]> Achievements(string name)
        {
            return achievements =>
            {
                List<string> items = new List<string>();
                foreach (IAchievement a in achievements)
                    items.Add(a.id + " " + a.percentCompleted + " " + a.completed);
                Add(name + "([" + string.Join(", ", items.ToArray()) + "])");
            };
        }

        public static Action<IUserProfile[]> Users(string name)
        {
            return users => Add(name + "(" + Describe(users) + ")");
        }

        public static string Describe(IScore[] scores)
        {
            List<string> items = new List<string>();
            foreach (IScore s in scores)
                items.Add(s.userID + " " + s.value + " #" + s.rank);
            return "[" + string.Join(", ", items.ToArray()) + "]";
        }

        public static string Describe(IUserProfile[] users)
        {
            List<string> items = new List<string>();
            foreach (IUserProfile u in users)
                items.Add(u == null ? "null" : u.userName + " " + u.id + " " + u.isFriend + " " + (u.image != null ? u.image.width + "x" + u.image.height : "none"));
            return "[" + string.Join(", ", items.ToArray()) + "]";
        }
    }

    // The platform's internal calls, deliveries and static slots, reached as the back end reaches them.
    public static class Gc
    {
        const BindingFlags kStatic = BindingFlags.Static | BindingFlags.Public | BindingFlags.NonPublic;
        const BindingFlags kInstance = BindingFlags.Instance | BindingFlags.Public | BindingFlags.NonPublic;

        public static object Call(string name, params object[] arguments)
        {
            Type[] types = new Type[arguments.Length];
            for (int i = 0; i < arguments.Length; ++i)
                types[i] = arguments[i].GetType();
            MethodInfo method = typeof(GameCenterPlatform).GetMethod(name, kStatic, null, types, null);
            if (method == null)
                throw new MissingMethodException("GameCenterPlatform", name);
            try
            {
                return method.Invoke(null, arguments);
            }
            catch (TargetInvocationException e)
            {
                throw e.InnerException;
            }
        }

        public static object Slot(string name)
        {
            return typeof(GameCenterPlatform).GetField(name, kStatic).GetValue(null);
        }

        public static void SetSlot(string name, object value)
        {
            typeof(GameCenterPlatform).GetField(name, kStatic).SetValue(null, value);
        }

        // The platform's statics as at start: no completions, empty arrays, no local user, no requests.
        public static void ResetManagedState()
        {
            foreach (FieldInfo field in typeof(GameCenterPlatform).GetFields(kStatic))
            {
                if (field.IsLiteral)
                    continue;
                if (field.FieldType.IsArray)
                    field.SetValue(null, Array.CreateInstance(field.FieldType.GetElementType(), 0));
                else if (typeof(IList).IsAssignableFrom(field.FieldType))
                    field.SetValue(null, Activator.CreateInstance(field.FieldType));
                else
                    field.SetValue(null, null);
            }
        }

        public static List<GcLeaderboard> Requests()
        {
            return (List<GcLeaderboard>)Slot("s_LeaderboardRequests");
        }

        public static object RequestCall(GcLeaderboard request, string name, params object[] arguments)
        {
            MethodInfo method = typeof(GcLeaderboard).GetMethod(name, kInstance);
            try
            {
                return method.Invoke(request, arguments);
            }
            catch (TargetInvocationException e)
            {
                throw e.InnerException;
            }
        }

        public static bool HasNative(GcLeaderboard request)
        {
            return (IntPtr)typeof(GcLeaderboard).GetField("m_InternalLeaderboard", kInstance).GetValue(request) != IntPtr.Zero;
        }
    }
}
