using System;
using System.Globalization;
using System.Runtime.CompilerServices;
using System.Text;

namespace IlvarEngine
{
    // The running player: quitting it, loading levels, its paths and settings, the page script
    // calls of a web player, the scripts' log handler and the user's authorization of devices.
    public sealed class Application
    {
        private Application() {}

        // Called with each log entry once registered: (message, stack trace, type).
        public delegate void LogHandler(string logString, string stackTrace, LogType type);

        private static LogHandler s_LogHandler;

        // Asks the player to quit: after the current frame it sends OnApplicationQuit, cleans up and
        // ends the process with status 0.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Quit();

        // Withdraws a quit request, also from OnApplicationQuit of a quit that is not forced.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void CancelQuit();

        public static extern int loadedLevel { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public static extern string loadedLevelName { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        // ---- Levels ----

        // The level replaces the current scene in the next frame. An unknown level logs an error
        // and loads nothing.
        public static void LoadLevel(int index)
        {
            LoadLevelAsync(null, index, false, true);
        }

        public static void LoadLevel(string name)
        {
            LoadLevelAsync(name, -1, false, true);
        }

        // Loads in the background; null for an unknown level.
        public static AsyncOperation LoadLevelAsync(int index)
        {
            return LoadLevelAsync(null, index, false, false);
        }

        public static AsyncOperation LoadLevelAsync(string levelName)
        {
            return LoadLevelAsync(levelName, -1, false, false);
        }

        public static AsyncOperation LoadLevelAdditiveAsync(int index)
        {
            return LoadLevelAsync(null, index, true, false);
        }

        public static AsyncOperation LoadLevelAdditiveAsync(string levelName)
        {
            return LoadLevelAsync(levelName, -1, true, false);
        }

        // The level's objects join the current scene in the next frame.
        public static void LoadLevelAdditive(int index)
        {
            LoadLevelAsync(null, index, true, true);
        }

        public static void LoadLevelAdditive(string levelName)
        {
            LoadLevelAsync(levelName, -1, true, true);
        }

        // A name is looked up when the index is -1, an index when the name is null.
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern AsyncOperation LoadLevelAsync(string monoLevelName, int index, bool additive, bool mustCompleteNextFrame);

        public static extern bool isLoadingLevel { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public static extern int levelCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        // Every level of the player is on the device: 1 for a level index of the build, else 0.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern float GetStreamProgressForLevel(int levelIndex);

        public static float GetStreamProgressForLevel(string levelName)
        {
            return GetStreamProgressForLevelByName(levelName);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern float GetStreamProgressForLevelByName(string levelName);

        public static extern int streamedBytes { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool CanStreamedLevelBeLoaded(int levelIndex);

        public static bool CanStreamedLevelBeLoaded(string levelName)
        {
            return CanStreamedLevelBeLoadedByName(levelName);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern bool CanStreamedLevelBeLoadedByName(string levelName);

        // ---- The player ----

        // True while the world runs: always in the player.
        public static extern bool isPlaying { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public static extern bool isEditor { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public static extern bool isWebPlayer { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public static bool isRunningInPlayer
        {
            get { return !isEditor; }
        }

        public static extern RuntimePlatform platform { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        // The image is written at the end of the frame, enlarged by the factor (0 to 16).
        public static void CaptureScreenshot(string filename)
        {
            CaptureScreenshot(filename, 0);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void CaptureScreenshot(string filename, int superSize);

        public static extern bool runInBackground
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void DontDestroyOnLoad(Object mono);

        public static extern string dataPath { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public static extern string streamingAssetsPath { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public static extern string persistentDataPath { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public static extern string temporaryCachePath { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public static extern string srcValue { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public static extern string absoluteURL { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public static string absoluteURLAlias
        {
            get { return absoluteURL; }
        }

        // ---- Calls into the hosting page (a web player's; this player only logs them) ----

        // Calls the page's function with the arguments as script literals.
        public static void ExternalCall(string functionName, params object[] args)
        {
            Internal_ExternalCall(FormatScriptCall(functionName, args));
        }

        // Runs the script text; a statement without its closing ";" gets one.
        public static void ExternalEval(string script)
        {
            if (script.Length > 0 && script[script.Length - 1] != ';')
                script += ';';
            Internal_ExternalCall(script);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void Internal_ExternalCall(string script);

        // name(literal,literal,...);
        private static string FormatScriptCall(string functionName, object[] args)
        {
            StringBuilder builder = new StringBuilder();
            builder.Append(functionName);
            builder.Append('(');
            int count = args != null ? args.Length : 0;
            for (int i = 0; i < count; ++i)
            {
                if (i != 0)
                    builder.Append(',');
                builder.Append(ToScriptLiteral(args[i]));
            }
            builder.Append(");");
            return builder.ToString();
        }

        // Numbers use the invariant culture: the page's script reads "." as the decimal point.
        private static string ToScriptLiteral(object value)
        {
            if (value == null)
                return "null";
            string text = value as string;
            if (text != null)
            {
                StringBuilder quoted = new StringBuilder(text.Length + 2);
                quoted.Append('"');
                foreach (char c in text)
                {
                    switch (c)
                    {
                        case '"': quoted.Append("\\\""); break;
                        case '\\': quoted.Append("\\\\"); break;
                        case '\n': quoted.Append("\\n"); break;
                        case '\r': quoted.Append("\\r"); break;
                        default: quoted.Append(c); break;
                    }
                }
                quoted.Append('"');
                return quoted.ToString();
            }
            if (value is bool)
                return (bool)value ? "true" : "false";
            Array array = value as Array;
            if (array != null)
            {
                StringBuilder list = new StringBuilder();
                list.Append('[');
                bool first = true;
                foreach (object element in array)
                {
                    if (!first)
                        list.Append(',');
                    first = false;
                    list.Append(ToScriptLiteral(element));
                }
                list.Append(']');
                return list.ToString();
            }
            if (value.GetType().IsPrimitive || value is decimal)
                return Convert.ToString(value, CultureInfo.InvariantCulture);
            return value.ToString();
        }

        // ---- Version and settings ----

        // The engine release this player was built as.
        public static extern string ilvarVersion { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern int GetBuildIlvarVersion();

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern int GetNumericIlvarVersion(string version);

        public static extern bool webSecurityEnabled { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public static extern string webSecurityHostUrl { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void OpenURL(string url);

        // Crash testing: 0 and 2 end the process abnormally, 1 logs a fatal error; other modes do
        // nothing.
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void CommitSuicide(int mode);

        // 0 or less: as fast as the display allows.
        public static extern int targetFrameRate
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public static extern SystemLanguage systemLanguage { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        // ---- The scripts' log handler ----

        // Replaces the one handler; it is called on the main thread only. Null removes it.
        public static void RegisterLogCallback(LogHandler handler)
        {
            s_LogHandler = handler;
            SetLogCallbackDefined(handler != null, false);
        }

        // Replaces the one handler; it is called on whatever thread logs.
        public static void RegisterLogCallbackThreaded(LogHandler handler)
        {
            s_LogHandler = handler;
            SetLogCallbackDefined(handler != null, true);
        }

        // Called by the engine for each log entry while a handler is registered.
        private static void CallLogCallback(string logString, string stackTrace, LogType type)
        {
            LogHandler handler = s_LogHandler;
            if (handler != null)
                handler(logString, stackTrace, type);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void SetLogCallbackDefined(bool defined, bool threaded);

        // How much of the loading thread's time level and asset loads may take from the frames.
        public static extern ThreadPriority backgroundLoadingPriority
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public static extern NetworkReachability internetReachability { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        // ---- Device authorization ----

        // Done once the user answered, or at once when the modes are authorized already.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern AsyncOperation RequestUserAuthorization(UserAuthorization mode);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool HasUserAuthorization(UserAuthorization mode);

        internal static void ReplyToUserAuthorizationRequest(bool reply)
        {
            ReplyToUserAuthorizationRequest(reply, false);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void ReplyToUserAuthorizationRequest(bool reply, bool remember);

        internal static int GetUserAuthorizationRequestMode()
        {
            return GetUserAuthorizationRequestMode_Internal();
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern int GetUserAuthorizationRequestMode_Internal();
    }
}
