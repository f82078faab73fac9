using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace IlvarEngine
{
    public enum EventType
    {
        MouseDown = 0,
        MouseUp = 1,
        MouseMove = 2,
        MouseDrag = 3,
        KeyDown = 4,
        KeyUp = 5,
        Scroll = 6,
        Repaint = 7,
        Layout = 8,
        Ignore = 11,
        Used = 12,
    }

    [Flags]
    public enum EventModifiers
    {
        None = 0,
        Shift = 1,
        Control = 2,
        Alt = 4,
        Command = 8,
        Numeric = 16,
        CapsLock = 32,
        FunctionKey = 64,
    }

    // A GUI event over a native record: the master event owns the record that the GUI state copies
    // every dispatched event into, so Event.current is the event being dispatched.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class Event
    {
        internal IntPtr m_Ptr;
        // Event(IntPtr) borrows a record that the GUI manager or state owns: its finalizer leaves it.
        private bool m_OwnsRecord;

        private static Event s_Current;
        private static Event s_MasterEvent;

        public Event()
        {
            Init();
            m_OwnsRecord = true;
        }

        public Event(Event other)
        {
            if (other == null)
                throw new ArgumentException("Event to copy from is null.");
            InitCopy(other);
            m_OwnsRecord = true;
        }

        internal Event(IntPtr ptr)
        {
            InitPtr(ptr);
        }

        ~Event()
        {
            if (m_OwnsRecord)
                Cleanup();
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void Init();

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void Cleanup();

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void InitCopy(Event other);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void InitPtr(IntPtr ptr);

        public extern EventType rawType
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public extern EventType type
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern EventType GetTypeForControl(int controlID);

        public Vector2 mousePosition
        {
            get { Vector2 value; Internal_GetMousePosition(out value); return value; }
            set { Internal_SetMousePosition(value); }
        }

        public Vector2 delta
        {
            get { Vector2 value; Internal_GetMouseDelta(out value); return value; }
            set { Internal_SetMouseDelta(value); }
        }

        private void Internal_SetMousePosition(Vector2 value)
        {
            INTERNAL_CALL_Internal_SetMousePosition(this, ref value);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_Internal_SetMousePosition(Event self, ref Vector2 value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void Internal_GetMousePosition(out Vector2 value);

        private void Internal_SetMouseDelta(Vector2 value)
        {
            INTERNAL_CALL_Internal_SetMouseDelta(this, ref value);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_Internal_SetMouseDelta(Event self, ref Vector2 value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void Internal_GetMouseDelta(out Vector2 value);

        // A ray for pointer devices; this runtime has none, so it is fixed.
        public Ray pointerRay
        {
            get { return new Ray(Vector3.up, Vector3.up); }
            set {}
        }

        public extern int button
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public extern EventModifiers modifiers
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public extern float pressure
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public extern int clickCount
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public extern char character
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public extern string commandName
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public extern KeyCode keyCode
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        private bool GetModifier(EventModifiers bit)
        {
            return (modifiers & bit) != 0;
        }

        private void SetModifier(EventModifiers bit, bool value)
        {
            if (value)
                modifiers |= bit;
            else
                modifiers &= ~bit;
        }

        public bool shift { get { return GetModifier(EventModifiers.Shift); } set { SetModifier(EventModifiers.Shift, value); } }
        public bool control { get { return GetModifier(EventModifiers.Control); } set { SetModifier(EventModifiers.Control, value); } }
        public bool alt { get { return GetModifier(EventModifiers.Alt); } set { SetModifier(EventModifiers.Alt, value); } }
        public bool command { get { return GetModifier(EventModifiers.Command); } set { SetModifier(EventModifiers.Command, value); } }
        public bool numeric { get { return GetModifier(EventModifiers.Numeric); } set { SetModifier(EventModifiers.Numeric, value); } }
        public bool capsLock { get { return GetModifier(EventModifiers.CapsLock); } set { SetModifier(EventModifiers.CapsLock, value); } }
        public bool functionKey { get { return GetModifier(EventModifiers.FunctionKey); } }

        // The modifier bits under the names native code knows them by.
        public bool modifier4 { get { return alt; } set { alt = value; } }
        public bool modifier8 { get { return command; } set { command = value; } }
        public bool modifier16 { get { return numeric; } set { numeric = value; } }
        public bool modifier32 { get { return capsLock; } set { capsLock = value; } }
        public bool modifier64 { get { return functionKey; } }

        public bool isKey
        {
            get { EventType t = type; return t == EventType.KeyDown || t == EventType.KeyUp; }
        }

        public bool isMouse
        {
            get { EventType t = type; return t == EventType.MouseDown || t == EventType.MouseUp || t == EventType.MouseMove || t == EventType.MouseDrag; }
        }

        public static Event current
        {
            get { return s_Current; }
            set
            {
                s_Current = value != null ? value : s_MasterEvent;
                Internal_SetNativeEvent(s_Current != null ? s_Current.m_Ptr : IntPtr.Zero);
            }
        }

        // Native code calls this before every event it dispatches, then copies the event into the
        // master event's record.
        private static void Internal_MakeMasterEventCurrent()
        {
            if (s_MasterEvent == null)
                s_MasterEvent = new Event();
            s_Current = s_MasterEvent;
            Internal_SetNativeEvent(s_MasterEvent.m_Ptr);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void Internal_SetNativeEvent(IntPtr ptr);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Use();

        // Key names a description may use, lower case, with the key and the character they give.
        private struct NamedKey
        {
            public KeyCode keyCode;
            public char character;
            public NamedKey(KeyCode k, char c) { keyCode = k; character = c; }
        }

        private static Dictionary<string, NamedKey> s_KeyNames;

        private static Dictionary<string, NamedKey> KeyNames()
        {
            if (s_KeyNames != null)
                return s_KeyNames;
            var names = new Dictionary<string, NamedKey>();
            for (int i = 0; i <= 9; ++i)
                names["[" + i + "]"] = new NamedKey(KeyCode.Keypad0 + i, (char)('0' + i));
            names["[.]"] = new NamedKey(KeyCode.KeypadPeriod, '.');
            names["[/]"] = new NamedKey(KeyCode.KeypadDivide, '/');
            names["[*]"] = new NamedKey(KeyCode.KeypadMultiply, '*');
            names["[-]"] = new NamedKey(KeyCode.KeypadMinus, '-');
            names["[+]"] = new NamedKey(KeyCode.KeypadPlus, '+');
            names["[equals]"] = new NamedKey(KeyCode.KeypadEquals, '=');
            names["[enter]"] = new NamedKey(KeyCode.KeypadEnter, '\n');
            names["up"] = new NamedKey(KeyCode.UpArrow, '\0');
            names["down"] = new NamedKey(KeyCode.DownArrow, '\0');
            names["left"] = new NamedKey(KeyCode.LeftArrow, '\0');
            names["right"] = new NamedKey(KeyCode.RightArrow, '\0');
            names["insert"] = new NamedKey(KeyCode.Insert, '\0');
            names["home"] = new NamedKey(KeyCode.Home, '\0');
            names["end"] = new NamedKey(KeyCode.End, '\0');
            names["pgup"] = new NamedKey(KeyCode.PageUp, '\0');
            names["page up"] = new NamedKey(KeyCode.PageUp, '\0');
            names["pgdown"] = new NamedKey(KeyCode.PageDown, '\0');
            names["page down"] = new NamedKey(KeyCode.PageDown, '\0');
            for (int i = 1; i <= 15; ++i)
                names["f" + i] = new NamedKey(KeyCode.F1 + (i - 1), '\0');
            names["space"] = new NamedKey(KeyCode.Space, ' ');
            names["tab"] = new NamedKey(KeyCode.Tab, '\t');
            names["backspace"] = new NamedKey(KeyCode.Backspace, '\b');
            names["delete"] = new NamedKey(KeyCode.Delete, '\0');
            names["escape"] = new NamedKey(KeyCode.Escape, '\0');
            names["return"] = new NamedKey(KeyCode.Return, '\n');
            s_KeyNames = names;
            return names;
        }

        // "^" Control, "#" Shift, "%" Command, "&" Alt, then a key name, one character, or a key
        // code name.
        public static Event FromKeyDescription(string key)
        {
            Event e = new Event();
            e.type = EventType.KeyDown;
            if (string.IsNullOrEmpty(key))
                return e;
            int i = 0;
            EventModifiers modifiers = EventModifiers.None;
            for (; i < key.Length; ++i)
            {
                char c = key[i];
                if (c == '^')
                    modifiers |= EventModifiers.Control;
                else if (c == '#')
                    modifiers |= EventModifiers.Shift;
                else if (c == '%')
                    modifiers |= EventModifiers.Command;
                else if (c == '&')
                    modifiers |= EventModifiers.Alt;
                else
                    break;
            }
            e.modifiers = modifiers;
            string rest = key.Substring(i).ToLowerInvariant();
            NamedKey named;
            if (KeyNames().TryGetValue(rest, out named))
            {
                e.keyCode = named.keyCode;
                e.character = named.character;
                return e;
            }
            if (rest.Length == 1)
            {
                e.character = rest[0];
                e.keyCode = (KeyCode)rest[0];
                if (modifiers != EventModifiers.None)
                    e.character = '\0';
                return e;
            }
            e.keyCode = (KeyCode)Enum.Parse(typeof(KeyCode), rest, true);
            return e;
        }

        public override int GetHashCode()
        {
            int h = 1;
            if (isKey)
                h = (int)keyCode;
            if (isMouse)
                h = mousePosition.GetHashCode();
            return (h * 37) | (int)modifiers;
        }

        public override bool Equals(object obj)
        {
            if (obj == null)
                return false;
            if (ReferenceEquals(this, obj))
                return true;
            if (obj.GetType() != GetType())
                return false;
            Event other = (Event)obj;
            if (type != other.type || modifiers != other.modifiers)
                return false;
            if (isKey)
                return keyCode == other.keyCode;
            if (isMouse)
                return mousePosition == other.mousePosition;
            return false;
        }

        public override string ToString()
        {
            if (isKey)
            {
                if (character == '\0')
                    return string.Format("Event:{0}   Modifiers: {1}   KeyCode: {2}", type, modifiers, keyCode);
                return string.Format("Event:{0}   Character: {1}   Modifiers: {2}   KeyCode: {3}", type, (int)character, modifiers, keyCode);
            }
            if (isMouse)
                return string.Format("Event: {0}   Position: {1} Modifiers: {2}", type, mousePosition, modifiers);
            int raw = (int)type;
            if (raw == 13 || raw == 14)
                return string.Format("Event: {0}  \"{1}\"", type, commandName);
            return "" + type;
        }
    }
}
