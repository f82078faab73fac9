using System;
using System.Runtime.CompilerServices;

namespace IlvarEngine
{
    // A preference value the store refused to keep.
    public sealed class PreferencesStoreException : Exception
    {
        public PreferencesStoreException(string message) : base(message) {}
    }

    // Values kept between runs in the platform's user-defaults store, by key.
    public sealed class PlayerPrefs
    {
        private PlayerPrefs() {}

        private const string kStoreFailed = "Could not store preference value";

        // Each setter raises PreferencesStoreException when the store refuses the value.
        public static void SetInt(string key, int value)
        {
            if (!TrySetInt(key, value))
                throw new PreferencesStoreException(kStoreFailed);
        }

        public static void SetFloat(string key, float value)
        {
            if (!TrySetFloat(key, value))
                throw new PreferencesStoreException(kStoreFailed);
        }

        public static void SetString(string key, string value)
        {
            if (!TrySetSetString(key, value))
                throw new PreferencesStoreException(kStoreFailed);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern bool TrySetInt(string key, int value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern bool TrySetFloat(string key, float value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern bool TrySetSetString(string key, string value);

        // The stored value, or the default when the key has none or holds another kind of value:
        // each getter reads only what its own setter stores (an integer is no float, a number no
        // string).
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int GetInt(string key, int defaultValue);

        public static int GetInt(string key)
        {
            return GetInt(key, 0);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern float GetFloat(string key, float defaultValue);

        public static float GetFloat(string key)
        {
            return GetFloat(key, 0f);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string GetString(string key, string defaultValue);

        // "" for a missing key, never null.
        public static string GetString(string key)
        {
            return GetString(key, "");
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool HasKey(string key);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void DeleteKey(string key);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void DeleteAll();

        // Writes the store to storage now; it is also written when the player quits.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Save();
    }
}
