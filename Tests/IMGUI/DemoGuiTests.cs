using System;
using System.Reflection;
using IlvarEngine;
using Object = IlvarEngine.Object;

namespace IlvarTests
{
    // The kit's demo screen base with its layout steps open to the test.
    public class DemoGuiProbe : DemoGuiBase
    {
        public bool lastToggle;

        public void Column(string label, string otherLabel)
        {
            BeginColumn();
            lastToggle = ToggleButton(label, otherLabel);
            EndColumn();
        }

        public bool State(string label) { return ToggleState(label); }
        public bool Large() { return IsLargeScreen(); }
    }

    public static class DemoGuiTests
    {
        static string LastShownText()
        {
            GUIContent temp = (GUIContent)typeof(GUIContent).GetField("s_Text", BindingFlags.Static | BindingFlags.NonPublic).GetValue(null);
            return temp.text;
        }

        // A layout pass, then the event at the mouse position, as the GUI manager runs a behaviour's OnGUI.
        static void Pass(EventType type, float x, float y, GUISkin skin, Action onGUI)
        {
            foreach (EventType e in new[] { EventType.Layout, type })
            {
                Passes.Run(e, x, y, () => {
                    GUIUtility.BeginGUI(0, 4711, 1);
                    GUI.skin = skin;
                    onGUI();
                    GUIUtility.EndGUI(1);
                    return 0;
                });
            }
        }

        public static void ColumnsFitTheScreenAndTogglesFlipOnAPress()
        {
            GUIStyleProbe.RegisterScript(typeof(GUISkin));
            GUIStyleProbe.RegisterScript(typeof(DemoGuiProbe));
            GUISkin skin = ScriptableObject.CreateInstance<GUISkin>();
            // Looking a style up makes the skin's styles.
            skin.FindStyle("buttonStyle");
            GameObject host = new GameObject("demo");
            DemoGuiProbe probe = host.AddComponent<DemoGuiProbe>();
            try
            {
                int[][] screens = {
                    // width, height, column width, button height
                    new[] {640, 960, 305, 70},
                    new[] {960, 640, 465, 70},
                    new[] {320, 480, 145, 30},
                    new[] {641, 959, 305, 30},
                };
                foreach (int[] s in screens)
                {
                    GUIBindingProbe.SetScreenSize(s[0], s[1]);
                    Pass(EventType.Repaint, -100, -100, skin, () => probe.Column("S", "T"));
                    Check.Equal(s[2] + " " + s[3], probe.ColumnWidth + " " + probe.ButtonHeight, "on " + s[0] + " x " + s[1]);
                }

                GUIBindingProbe.SetScreenSize(640, 960);
                Pass(EventType.Repaint, -100, -100, skin, () => probe.Column("A", "B"));
                Check.Equal("A", LastShownText(), "a new label starts on and shows itself");
                Check.True(probe.lastToggle, "on");
                GUIStyle button = skin.buttonStyle;
                Check.Equal("70 10 0 0 0 True False", button.fixedHeight + " " + button.margin.top + " " + button.margin.left + " " + button.margin.right + " " +
                                                       button.margin.bottom + " " + button.stretchWidth + " " + button.wordWrap, "the button style set up");
                Check.Equal(FontStyle.Normal, button.fontStyle, "the font style put back");
                Check.Equal(Color.white, GUI.contentColor, "the content colour put back");

                // The button: x 10, y 10 + its 10-pixel top margin, 305 wide, 70 high.
                Pass(EventType.MouseDown, 100, 50, skin, () => probe.Column("A", "B"));
                Pass(EventType.MouseUp, 100, 50, skin, () => probe.Column("A", "B"));
                Check.False(probe.lastToggle, "a press turns it off");
                Pass(EventType.Repaint, -100, -100, skin, () => probe.Column("A", "B"));
                Check.Equal("B", LastShownText(), "off shows the other label");
                Check.False(probe.State("A"), "remembered by its label");
                Check.True(probe.State("new"), "an unseen label is on");
            }
            finally
            {
                Object.DestroyImmediate(host);
                Object.DestroyImmediate(skin);
                LayoutPasses.DropCaches();
                typeof(GUI).GetField("s_Skin", BindingFlags.Static | BindingFlags.NonPublic).SetValue(null, null);
                GUIUtility.hotControl = 0;
            }
        }
    }
}
