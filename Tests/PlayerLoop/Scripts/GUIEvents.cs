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
}
