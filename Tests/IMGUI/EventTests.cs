using System;
using System.Reflection;
using IlvarEngine;

namespace IlvarTests
{
    public static class GUIProbe
    {
        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
        public static extern IntPtr CurrentEventRecord();

        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
        public static extern void SetKeyDownEvent(int keyCode);
    }

    public static class EventTests
    {
        static Event Borrowing(IntPtr record)
        {
            ConstructorInfo constructor = typeof(Event).GetConstructor(BindingFlags.Instance | BindingFlags.NonPublic, null, new[] { typeof(IntPtr) }, null);
            return (Event)constructor.Invoke(new object[] { record });
        }

        static IntPtr RecordOf(Event e)
        {
            return (IntPtr)typeof(Event).GetField("m_Ptr", BindingFlags.Instance | BindingFlags.NonPublic).GetValue(e);
        }

        public static void FieldsRoundTripAndModifierBitsAreIndependent()
        {
            Event e = new Event();
            Check.Equal(EventType.Ignore, e.rawType, "a new event is ignore");
            Check.Equal("", e.commandName, "a new command name");
            e.mousePosition = new Vector2(3f, 4f);
            e.delta = new Vector2(-1f, 2.5f);
            e.button = 2;
            e.pressure = 0.75f;
            e.clickCount = 2;
            e.character = '\u20AC';
            e.keyCode = KeyCode.F5;
            e.commandName = "Copy";
            Check.Equal(new Vector2(3f, 4f), e.mousePosition, "mouse position");
            Check.Equal(new Vector2(-1f, 2.5f), e.delta, "delta");
            Check.Equal(2, e.button, "button");
            Check.Equal(0.75f, e.pressure, "pressure");
            Check.Equal(2, e.clickCount, "click count");
            Check.Equal('\u20AC', e.character, "a character above one byte");
            Check.Equal(KeyCode.F5, e.keyCode, "key code");
            Check.Equal("Copy", e.commandName, "command name");
            e.commandName = null;
            Check.Equal("", e.commandName, "a null name is none");

            e.modifier16 = true;
            Check.Equal((EventModifiers)16, e.modifiers, "numeric sets only bit 16");
            Check.True(e.numeric && !e.shift, "read back");
            e.shift = true;
            e.modifier16 = false;
            Check.Equal(EventModifiers.Shift, e.modifiers, "clearing keeps shift");
            e.modifiers = (EventModifiers)64;
            Check.True(e.modifier64 && e.functionKey && !e.modifier32, "bit 64");

            e.commandName = "Copy";
            Event copy = new Event(e);
            e.commandName = "Paste";
            Check.Equal("Copy", copy.commandName, "a copy owns its name");
            Check.Equal(KeyCode.F5, copy.keyCode, "a copy has the fields");
            Check.Throws<ArgumentException>(() => new Event((Event)null), "copying null");

            e.type = EventType.KeyDown;
            e.Use();
            Check.Equal(EventType.Used, e.rawType, "Use");
        }

        public static void ANullRecordRaisesWithAnEmptyMessage()
        {
            Event empty = Borrowing(IntPtr.Zero);
            Check.Raises<NullReferenceException>(() => { int b = empty.button; }, "", "get_button");
            Check.Raises<NullReferenceException>(() => { empty.commandName = "x"; }, "", "set_commandName");
            Check.Raises<NullReferenceException>(() => { Vector2 p = empty.mousePosition; }, "", "mousePosition");
            Check.Raises<NullReferenceException>(() => empty.Use(), "", "Use");
            Check.Raises<NullReferenceException>(() => new Event(empty), "", "a copy of a null record");
        }

        public static void CurrentFallsBackToTheMasterEventAndPointsTheGUIStateAtIt()
        {
            typeof(Event).GetMethod("Internal_MakeMasterEventCurrent", BindingFlags.Static | BindingFlags.NonPublic).Invoke(null, null);
            Event master = Event.current;
            Check.True(master != null, "the master event exists");
            Check.Equal(RecordOf(master), GUIProbe.CurrentEventRecord(), "the state reads the master record");

            Event mine = new Event();
            Event.current = mine;
            Check.True(ReferenceEquals(mine, Event.current), "set");
            Check.Equal(RecordOf(mine), GUIProbe.CurrentEventRecord(), "the state follows");
            Event.current = null;
            Check.True(ReferenceEquals(master, Event.current), "null gives the master event");
            Check.Equal(RecordOf(master), GUIProbe.CurrentEventRecord(), "and its record");
        }

        public static void ADispatchedEventIsTheMasterEvent()
        {
            Event mine = new Event();
            Event.current = mine;
            GUIProbe.SetKeyDownEvent((int)KeyCode.Tab);
            Event current = Event.current;
            Check.False(ReferenceEquals(mine, current), "dispatching makes the master event current");
            Check.Equal(EventType.KeyDown, current.rawType, "the dispatched type");
            Check.Equal(KeyCode.Tab, current.keyCode, "the dispatched key");
            Check.Equal(EventType.Ignore, mine.rawType, "the script's event is untouched");
        }

        // A borrowing event's finalizer leaves the record it wraps.
        public static void ABorrowedRecordOutlivesItsWrapper()
        {
            Event owner = new Event();
            owner.clickCount = 7;
            owner.commandName = "kept";
            for (int i = 0; i < 100; ++i)
                Borrowing(RecordOf(owner));
            GC.Collect();
            GC.WaitForPendingFinalizers();
            Event fresh = new Event();
            Check.Equal(7, owner.clickCount, "the owner's record");
            Check.Equal("kept", owner.commandName, "and its name");
            GC.KeepAlive(fresh);
        }

        // Inside a GUI pass whose clip holds the mouse: the types compared are the pass's view of them.
        public static void EqualityAndHashing()
        {
            Passes.Run(EventType.Repaint, 5, 6, () => { CompareEvents(); return 0; });
        }

        static void CompareEvents()
        {
            Event a = Event.FromKeyDescription("a");
            Event b = Event.FromKeyDescription("a");
            b.character = 'Z';
            Check.True(a.Equals(b), "key events equal whatever their characters");
            Check.Equal(a.GetHashCode(), b.GetHashCode(), "and hash alike");
            b.shift = true;
            Check.False(a.Equals(b), "modifiers differ");

            Event r1 = new Event();
            r1.type = EventType.Repaint;
            Event r2 = new Event(r1);
            Check.False(r1.Equals(r2), "two repaint events");
            Check.True(r1.Equals(r1), "one repaint event");
            Check.False(r1.Equals(null), "null");
            Check.False(r1.Equals("Repaint"), "another class");

            Event m1 = new Event();
            m1.type = EventType.MouseDown;
            m1.mousePosition = new Vector2(5f, 6f);
            Event m2 = new Event(m1);
            m2.button = 1;
            Check.True(m1.Equals(m2), "mouse events at one position");
            m2.mousePosition = new Vector2(5f, 7f);
            Check.False(m1.Equals(m2), "at another");
            Check.True(m1.ToString().Contains("MouseDown"), "ToString names the type");
        }

        public static void KeyDescriptions()
        {
            // description, key code, character, modifiers
            object[][] cases =
            {
                new object[] { "a", KeyCode.A, 'a', EventModifiers.None },
                new object[] { "^a", KeyCode.A, '\0', EventModifiers.Control },
                new object[] { "#%&b", KeyCode.B, '\0', EventModifiers.Shift | EventModifiers.Command | EventModifiers.Alt },
                new object[] { "[3]", KeyCode.Keypad3, '3', EventModifiers.None },
                new object[] { "^LEFT", KeyCode.LeftArrow, '\0', EventModifiers.Control },
                new object[] { "f12", KeyCode.F12, '\0', EventModifiers.None },
                new object[] { "#space", KeyCode.Space, ' ', EventModifiers.Shift },
                new object[] { "rightshift", KeyCode.RightShift, '\0', EventModifiers.None },
                new object[] { "", KeyCode.None, '\0', EventModifiers.None },
            };
            foreach (object[] c in cases)
            {
                string key = (string)c[0];
                Event e = Event.FromKeyDescription(key);
                Check.Equal(EventType.KeyDown, e.rawType, key + ": key down");
                Check.Equal(c[1], e.keyCode, key + ": key code");
                Check.Equal(c[2], e.character, key + ": character");
                Check.Equal(c[3], e.modifiers, key + ": modifiers");
            }
            Event nothing = Event.FromKeyDescription(null);
            Check.Equal(EventType.KeyDown, nothing.rawType, "null: key down");
            Check.Throws<ArgumentException>(() => Event.FromKeyDescription("$nokey"), "an unknown key name");
        }

        public static void PointerRayIsFixed()
        {
            Event e = new Event();
            e.pointerRay = new Ray(Vector3.zero, Vector3.forward);
            Check.Equal(Vector3.up, e.pointerRay.origin, "origin");
            Check.Equal(Vector3.up, e.pointerRay.direction, "direction");
        }
    }
}
