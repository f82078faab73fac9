using System;
using IlvarEngine;

namespace PlayerTests
{
    // Records every GUI event its OnGUI sees: the raw type (a control would read the pointer moved
    // away after a lift as ignore) and, for mouse events, the position in GUI pixels ("far" for
    // that pointer).
    public class GUIRecorder : MonoBehaviour
    {
        protected virtual bool UsesMouseDown { get { return false; } }

        void OnGUI()
        {
            Event e = Event.current;
            EventType type = e.rawType;
            string text = "GUI " + type;
            if (type == EventType.MouseDown || type == EventType.MouseUp || type == EventType.MouseDrag)
                text += e.mousePosition.x > 100000f ? " far" : " " + (int)e.mousePosition.x + "," + (int)e.mousePosition.y;
            Record.Call(text);
            if (UsesMouseDown && e.type == EventType.MouseDown)
                e.Use();
        }
    }

    public class GUIMouseUser : GUIRecorder
    {
        protected override bool UsesMouseDown { get { return true; } }
    }

    public class GUIThrower : MonoBehaviour
    {
        void OnGUI()
        {
            if (Event.current.type == EventType.MouseDown)
                throw new InvalidOperationException("OnGUI failed on purpose");
        }
    }

    public static class WindowProbe
    {
        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
        public static extern void DoWindow(int id, float x, float y, float width, float height, GUI.WindowCallback function);
    }

    // Three windows side by side: the first throws in every layout pass, the second leaves through the
    // GUI's exit, the third records.
    public class GUIWindowThrower : MonoBehaviour
    {
        void OnGUI()
        {
            WindowProbe.DoWindow(1, 0, 0, 50, 50, Fails);
            WindowProbe.DoWindow(2, 60, 0, 50, 50, Exits);
            WindowProbe.DoWindow(3, 120, 0, 50, 50, Records);
        }

        void Fails(int id)
        {
            if (Event.current.type == EventType.Layout)
                throw new InvalidOperationException("Window function failed on purpose");
        }

        void Exits(int id)
        {
            if (Event.current.type == EventType.Layout)
            {
                Record.Call("Window 2 Layout");
                GUIUtility.ExitGUI();
            }
        }

        void Records(int id)
        {
            if (Event.current.type == EventType.Layout)
                Record.Call("Window 3 Layout");
        }
    }
}

namespace PlayerTests
{
    // The forms the game's menus use, each recording what it changes.
    public class MenuForms : MonoBehaviour
    {
        bool sound;
        int choice;
        float volume = 0.5f;
        bool skinSeen;

        void OnGUI()
        {
            if (!skinSeen && Event.current.type == EventType.Repaint)
            {
                skinSeen = true;
                Record.Call("Menu skin " + (GUI.skin != null ? GUI.skin.name : "none"));
            }
            GUI.Label(new Rect(10, 10, 200, 20), "Menu");
            GUI.Box(new Rect(5, 40, 310, 200), "Options");
            if (GUI.Button(new Rect(20, 70, 120, 40), "Play"))
                Record.Call("Menu clicked");
            bool toggled = GUI.Toggle(new Rect(20, 120, 120, 24), sound, "Sound");
            if (toggled != sound)
            {
                sound = toggled;
                Record.Call("Menu sound " + sound);
            }
            int picked = GUI.SelectionGrid(new Rect(20, 150, 240, 40), choice, new[] { "A", "B", "C", "D" }, 2);
            if (picked != choice)
            {
                choice = picked;
                Record.Call("Menu choice " + choice);
            }
            volume = GUI.HorizontalSlider(new Rect(20, 205, 200, 20), volume, 0f, 1f);
        }
    }
}

namespace PlayerTests
{
    // Drops what the GUI's statics hold (the current skin, the shared styles, the controls' state
    // objects), so that the finalizers free their native records before the process ends.
    public static class GUIStatics
    {
        public static void Drop()
        {
            const System.Reflection.BindingFlags statics = System.Reflection.BindingFlags.Static | System.Reflection.BindingFlags.NonPublic;
            typeof(GUI).GetField("s_Skin", statics).SetValue(null, null);
            typeof(GUISkin).GetField("current", statics).SetValue(null, null);
            typeof(GUISkin).GetField("s_Error", statics).SetValue(null, null);
            typeof(GUIStyle).GetField("s_None", statics).SetValue(null, null);
            Type cache = typeof(GUI).Assembly.GetType("IlvarEngine.GUIControlStateCache");
            object states = cache.GetField("s_States", statics).GetValue(null);
            states.GetType().GetMethod("Clear").Invoke(states, null);
            // The layout caches hold the styles of their last trees; an empty cache becomes the active one.
            foreach (string map in new[] { "layoutCaches", "windowCaches" })
            {
                object caches = typeof(GUILayoutUtility).GetField(map, statics).GetValue(null);
                caches.GetType().GetMethod("Clear").Invoke(caches, null);
            }
            typeof(GUILayoutUtility).GetMethod("SelectCache", statics).Invoke(null, new object[] { int.MinValue, false });
            object scripts = typeof(GUILayoutUtility).GetField("layoutCaches", statics).GetValue(null);
            scripts.GetType().GetMethod("Clear").Invoke(scripts, null);
        }
    }
}
