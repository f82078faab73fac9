using System;
using System.Collections.Generic;

namespace IlvarEngine
{
    // One state object per GUI control ID, so that a control drawn again in a later event or frame
    // finds the state it left. Never cleared.
    internal static class GUIControlStateCache
    {
        private static readonly Dictionary<int, object> s_States = new Dictionary<int, object>();

        // The stored object when its type is exactly t, else a new one of t stored in its place.
        public static object GetOrCreate(Type t, int controlID)
        {
            object state;
            if (s_States.TryGetValue(controlID, out state) && state != null && state.GetType() == t)
                return state;
            state = Activator.CreateInstance(t);
            s_States[controlID] = state;
            return state;
        }

        // The stored object when it is a t (or derived from it); null when it is not, or when the ID
        // has no entry.
        public static object Query(Type t, int controlID)
        {
            object state;
            if (!s_States.TryGetValue(controlID, out state) || state == null)
                return null;
            return t.IsAssignableFrom(state.GetType()) ? state : null;
        }
    }

    // The name the GUI utility code uses for the same cache.
    internal static class ControlStateRegistry
    {
        public static object GetOrCreate(Type t, int controlID) { return GUIControlStateCache.GetOrCreate(t, controlID); }
        public static object Query(Type t, int controlID) { return GUIControlStateCache.Query(t, controlID); }
    }
}
