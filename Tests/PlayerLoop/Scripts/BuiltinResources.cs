using System;
using System.Runtime.CompilerServices;
using IlvarEngine;
using Object = IlvarEngine.Object;

namespace PlayerTests
{
    // The script of the built-in GUI skin entry in the tests' built-in resources file.
    public class SkinStandIn : ScriptableObject {}
    public class OtherScriptable : ScriptableObject {}

    // The scripting host's built-in resource look-up, as a script reaches it.
    public static class BuiltinResources
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern Object Get(Type type, string path);

        static string Describe(Type type, string path)
        {
            try
            {
                Object found = Get(type, path);
                return found == null ? "null" : found.GetType().Name;
            }
            catch (ArgumentException e)
            {
                return "ArgumentException " + e.Message;
            }
        }

        // What each look-up answers, in order.
        public static string Lookups()
        {
            const string skin = "GameSkin/GameSkin.guiskin";
            return string.Join(", ", new string[] {
                Describe(typeof(ScriptableObject), skin),
                Describe(typeof(SkinStandIn), skin),
                Describe(typeof(OtherScriptable), skin),
                Describe(typeof(MonoBehaviour), skin),
                Describe(typeof(ScriptableObject), "GameSkin/NoSuch.guiskin"),
                Describe(typeof(Transform), skin),
                Describe(null, skin),
                Describe(typeof(ScriptableObject), ""),
                Describe(typeof(ScriptableObject), null),
            });
        }
    }
}
