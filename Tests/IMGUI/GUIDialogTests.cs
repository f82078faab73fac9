using System;
using System.Reflection;
using IlvarEngine;

namespace IlvarTests
{
    // The authorization dialog's start-up checks and its skin, with the screen sizes the shell sets.
    public static class GUIDialogTests
    {
        const BindingFlags Private = BindingFlags.Instance | BindingFlags.NonPublic;

        static UserAuthorizationDialog MakeDialog()
        {
            GUIStyleProbe.RegisterScript(typeof(UserAuthorizationDialog));
            GUIStyleProbe.RegisterScript(typeof(GUISkin));
            GameObject go = new GameObject("dialog");
            return (UserAuthorizationDialog)go.AddComponent(typeof(UserAuthorizationDialog));
        }

        static void Invoke(UserAuthorizationDialog dialog, string message)
        {
            typeof(UserAuthorizationDialog).GetMethod(message, Private).Invoke(dialog, null);
        }

        static Rect WindowRect(UserAuthorizationDialog dialog)
        {
            return (Rect)typeof(UserAuthorizationDialog).GetField("windowRect", Private).GetValue(dialog);
        }

        public static void TooSmallAScreenRefusesTheRequestAtStartUp()
        {
            // (screen, refused, window rect)
            object[][] rows = {
                new object[] { 384, 600, true, new Rect(0, 223, 385, 155), "384 wide" },
                new object[] { 500, 154, true, new Rect(58, 0, 385, 155), "154 high" },
                new object[] { 385, 155, false, new Rect(0, 0, 385, 155), "385 x 155" },
                new object[] { 1024, 768, false, new Rect(320, 307, 385, 155), "1024 x 768" },
            };
            foreach (object[] row in rows)
            {
                string what = (string)row[4];
                GUIBindingProbe.SetScreenSize((int)row[0], (int)row[1]);
                Application.RequestUserAuthorization((UserAuthorization)4);
                Check.Equal(4, Application.GetUserAuthorizationRequestMode(), what + ": pending");
                UserAuthorizationDialog dialog = MakeDialog();
                TestHost.TakeLogMessages();
                Invoke(dialog, "Start");
                string[] logged = TestHost.TakeLogMessages();
                bool refused = (bool)row[2];
                Check.Equal(refused ? 1 : 0, logged.Length, what + ": an error only when refused");
                Check.Equal(refused ? 0 : 4, Application.GetUserAuthorizationRequestMode(), what + ": the request");
                Check.False(Application.HasUserAuthorization((UserAuthorization)4), what + ": nothing granted");
                Check.Equal((Rect)row[3], WindowRect(dialog), what + ": the window");
                if (!refused)
                    Application.ReplyToUserAuthorizationRequest(false, false);
                Drop(dialog.gameObject);
            }
        }

        static void Drop(GameObject go) { IlvarEngine.Object.DestroyImmediate(go); }

        public static void OnGUIBuildsItsSkinOnceAndGivesTheCallersBack()
        {
            GUIBindingProbe.SetScreenSize(1024, 768);
            UserAuthorizationDialog dialog = MakeDialog();
            Invoke(dialog, "Start");
            GUISkin caller = ScriptableObject.CreateInstance<GUISkin>();
            FieldInfo own = typeof(UserAuthorizationDialog).GetField("m_Skin", Private);
            GUISkin first = null;
            EventType[] events = { EventType.Layout, EventType.Repaint, EventType.Layout };
            foreach (EventType type in events)
            {
                Passes.Run(type, 0, 0, () => {
                    GUI.skin = caller;
                    Invoke(dialog, "OnGUI");
                    Check.True(ReferenceEquals(GUI.skin, caller), "the caller's skin after " + type);
                    return 0;
                });
                GUISkin built = (GUISkin)own.GetValue(dialog);
                if (first == null)
                    first = built;
                Check.True(built != null && ReferenceEquals(built, first), "one skin for every event: " + type);
            }
            Check.Equal(new RectOffset(8, 8, 20, 5).ToString(), first.windowStyle.padding.ToString(), "the window style's padding");
            Check.Equal(TextAnchor.UpperCenter, first.windowStyle.alignment, "centred title");
            Check.Equal(new Vector2(0, -18), first.windowStyle.contentOffset, "raised into the frame");
            Check.Equal(new Color(1, 1, 1, 1), first.buttonStyle.hover.textColor, "white hover text");
            Check.True(first.FindStyle("boxStyle") != null, "the message row's style is one of its slots");
            Drop(dialog.gameObject);
            Check.True(first == null, "destroyed with the component");
            typeof(GUI).GetField("s_Skin", BindingFlags.Static | BindingFlags.NonPublic).SetValue(null, null);
        }
    }
}
