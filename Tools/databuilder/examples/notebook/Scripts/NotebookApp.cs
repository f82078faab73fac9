using System;
using System.Collections.Generic;
using System.IO;
using System.Text;
using IlvarEngine;

namespace Notebook
{
    public class Note
    {
        public string title = "";
        public string text = "";
        public string lockWord = "";
        public int colour;
        public bool pinned;
        // Not kept: where its window is, and whether it is open.
        public bool open;
        public Rect window;
        public int windowID;
        public readonly TextEditor tools = new TextEditor();
    }

    // The notes app: the list of notes in a scroll view, one window per open note, the settings
    // above the list. Everything is drawn in OnGUI with the app's own skin; the notes are kept in
    // "notes.txt" under the persistent data path, the settings in the preferences.
    public class NotebookApp : MonoBehaviour
    {
        public GUISkin skin;

        public static readonly string[] ColourNames = { "Paper", "Sky", "Mint", "Rose", "Sun" };
        static readonly Color[] Colours = { new Color(0.95f, 0.93f, 0.85f), new Color(0.7f, 0.85f, 1f), new Color(0.7f, 1f, 0.8f),
                                            new Color(1f, 0.75f, 0.8f), new Color(1f, 0.92f, 0.5f) };
        public const int TitleLength = 40;
        const string FileName = "notes.txt";
        const string Header = "notebook 1";

        public readonly List<Note> notes = new List<Note>();
        public string message = "";
        public float fontSize = 16;
        public int listColour;       // the colour the list shows, or all (ColourNames.Length)
        public bool pinnedOnly;
        Vector2 m_ListScroll;
        int m_NextWindowID = 100;
        bool m_Dragging;
        GUIStyle m_Area, m_Title;

        public string FilePath { get { return Path.Combine(Application.persistentDataPath, FileName); } }

        void Awake()
        {
            fontSize = Mathf.Clamp(PlayerPrefs.GetFloat("fontSize", 16), 10, 32);
            listColour = Mathf.Clamp(PlayerPrefs.GetInt("listColour", ColourNames.Length), 0, ColourNames.Length);
            pinnedOnly = PlayerPrefs.GetInt("pinnedOnly", 0) == 1;
            Load();
        }

        // Reads the notes; a file that cannot be read is kept aside under another name and named on
        // the screen, a line that does not fit is left out and counted.
        public void Load()
        {
            notes.Clear();
            string path = FilePath;
            if (Directory.Exists(path))
            {
                message = FileName + " is a folder: the notes cannot be kept";
                return;
            }
            if (!File.Exists(path))
                return;
            string[] lines;
            try
            {
                lines = File.ReadAllText(path, Encoding.UTF8).Split('\n');
            }
            catch (Exception e)
            {
                message = "The notes could not be read (" + e.Message + ")";
                return;
            }
            if (lines.Length == 0 || lines[0] != Header)
            {
                string aside = path + ".damaged";
                try { File.Copy(path, aside, true); } catch (Exception) {}
                message = FileName + " is not a notebook: kept as " + Path.GetFileName(aside) + ", starting empty";
                return;
            }
            int damaged = 0;
            for (int i = 1; i < lines.Length; ++i)
            {
                if (lines[i].Length == 0)
                    continue;
                Note note = Parse(lines[i]);
                if (note == null)
                    ++damaged;
                else
                    notes.Add(note);
            }
            if (damaged > 0)
            {
                // The next save leaves the damaged lines out: the file as it was is kept aside.
                try { File.Copy(path, path + ".damaged", true); } catch (Exception) {}
                message = damaged + " damaged line" + (damaged == 1 ? "" : "s") + " of " + FileName + " left out (kept in " + FileName +
                          ".damaged)";
            }
        }

        static Note Parse(string line)
        {
            string[] parts = line.Split('\t');
            int colour;
            if (parts.Length != 5 || !int.TryParse(parts[0], out colour) || colour < 0 || colour >= ColourNames.Length ||
                (parts[1] != "0" && parts[1] != "1"))
                return null;
            Note note = new Note { colour = colour, pinned = parts[1] == "1" };
            if (!Unescape(parts[2], out note.title) || !Unescape(parts[3], out note.lockWord) || !Unescape(parts[4], out note.text))
                return null;
            if (note.title.Length > TitleLength)
                note.title = WholeCharacters(note.title.Substring(0, TitleLength));
            return note;
        }

        // A maximum length counts UTF-16 units: a cut through an emoji leaves half of its pair,
        // which no file keeps; the half goes.
        public static string WholeCharacters(string s)
        {
            return s.Length > 0 && char.IsHighSurrogate(s[s.Length - 1]) ? s.Substring(0, s.Length - 1) : s;
        }

        // Writes all notes to a new file and puts it in the old one's place, so that a write that
        // fails half way leaves the notes saved before.
        public bool Save()
        {
            StringBuilder text = new StringBuilder(Header).Append('\n');
            foreach (Note note in notes)
            {
                text.Append(note.colour).Append('\t').Append(note.pinned ? '1' : '0').Append('\t');
                Escape(text, note.title).Append('\t');
                Escape(text, note.lockWord).Append('\t');
                Escape(text, note.text).Append('\n');
            }
            string path = FilePath, next = path + ".new";
            try
            {
                File.WriteAllText(next, text.ToString(), new UTF8Encoding(false));
                if (File.Exists(path))
                    File.Replace(next, path, null);
                else
                    File.Move(next, path);
            }
            catch (Exception e)
            {
                message = "The notes could not be saved (" + e.Message + ")";
                return false;
            }
            PlayerPrefs.SetFloat("fontSize", fontSize);
            PlayerPrefs.SetInt("listColour", listColour);
            PlayerPrefs.SetInt("pinnedOnly", pinnedOnly ? 1 : 0);
            PlayerPrefs.Save();
            return true;
        }

        static StringBuilder Escape(StringBuilder to, string s)
        {
            foreach (char c in s)
            {
                if (c == '\\') to.Append("\\\\");
                else if (c == '\t') to.Append("\\t");
                else if (c == '\n') to.Append("\\n");
                else if (c == '\r') to.Append("\\r");
                else to.Append(c);
            }
            return to;
        }

        static bool Unescape(string s, out string result)
        {
            StringBuilder to = new StringBuilder(s.Length);
            result = "";
            for (int i = 0; i < s.Length; ++i)
            {
                char c = s[i];
                if (c != '\\')
                {
                    to.Append(c);
                    continue;
                }
                if (++i == s.Length)
                    return false;
                switch (s[i])
                {
                case '\\': to.Append('\\'); break;
                case 't': to.Append('\t'); break;
                case 'n': to.Append('\n'); break;
                case 'r': to.Append('\r'); break;
                default: return false;
                }
            }
            result = to.ToString();
            return true;
        }

        public Note Add(string title, string text)
        {
            Note note = new Note { title = title, text = text, colour = listColour < ColourNames.Length ? listColour : 0 };
            notes.Add(note);
            return note;
        }

        public void Open(Note note)
        {
            if (note.open)
            {
                GUI.FocusWindow(note.windowID);
                return;
            }
            note.open = true;
            note.windowID = m_NextWindowID++;
            int shown = 0;
            foreach (Note other in notes)
                shown += other.open ? 1 : 0;
            float width = Mathf.Min(300, Screen.width - 20);
            note.window = new Rect(10 + 20 * (shown % 5), 150 + 24 * (shown % 5), width, Mathf.Min(340, Screen.height - 160));
        }

        public void Close(Note note)
        {
            note.open = false;
            Save();
        }

        bool Shown(Note note)
        {
            return (!pinnedOnly || note.pinned) && (listColour == ColourNames.Length || note.colour == listColour);
        }

        void OnGUI()
        {
            if (skin != null)
                GUI.skin = skin;
            int size = Mathf.RoundToInt(fontSize);
            if (m_Area == null || m_Area.fontSize != size)
            {
                m_Area = new GUIStyle(GUI.skin.multiLineTextStyle);
                m_Area.fontSize = size;
                m_Title = new GUIStyle(GUI.skin.buttonStyle);
                m_Title.alignment = TextAnchor.MiddleLeft;
            }
            DrawList();
            for (int i = 0; i < notes.Count; ++i)
            {
                Note note = notes[i];
                if (!note.open)
                    continue;
                int index = i;
                note.window = GUI.Window(note.windowID, note.window, id => DrawNote(index), note.title.Length > 0 ? note.title : "(untitled)");
                // A window dragged away keeps its title bar on the screen.
                note.window.x = Mathf.Clamp(note.window.x, 40 - note.window.width, Screen.width - 40);
                note.window.y = Mathf.Clamp(note.window.y, 0, Screen.height - 24);
            }
        }

        void DrawList()
        {
            GUILayout.BeginArea(new Rect(6, 6, Screen.width - 12, Screen.height - 12));
            GUILayout.BeginHorizontal();
            if (GUILayout.Button("New note", GUILayout.Width(110)))
            {
                Open(Add("", ""));
                Save();
            }
            bool pinned = GUILayout.Toggle(pinnedOnly, "Pinned only");
            if (pinned != pinnedOnly)
            {
                pinnedOnly = pinned;
                Save();
            }
            GUILayout.EndHorizontal();
            GUILayout.BeginHorizontal();
            GUILayout.Label("Text " + Mathf.RoundToInt(fontSize), GUILayout.Width(70));
            float sized = GUILayout.HorizontalSlider(fontSize, 10, 32);
            if (Mathf.RoundToInt(sized) != Mathf.RoundToInt(fontSize))
                PlayerPrefs.SetFloat("fontSize", sized);
            fontSize = sized;
            GUILayout.EndHorizontal();
            string[] filters = new string[ColourNames.Length + 1];
            Array.Copy(ColourNames, filters, ColourNames.Length);
            filters[ColourNames.Length] = "All";
            int shownColour = GUILayout.Toolbar(listColour, filters);
            if (shownColour != listColour)
            {
                listColour = shownColour;
                PlayerPrefs.SetInt("listColour", listColour);
            }
            if (message.Length > 0)
                GUILayout.Label(message);
            m_ListScroll = GUILayout.BeginScrollView(m_ListScroll);
            int count = 0;
            for (int i = 0; i < notes.Count; ++i)
            {
                Note note = notes[i];
                if (!Shown(note))
                    continue;
                ++count;
                GUI.color = Colours[note.colour];
                string first = note.text.Length > 30 ? note.text.Substring(0, 30) : note.text;
                string line = (note.pinned ? "* " : "") + (note.title.Length > 0 ? note.title : "(untitled)") +
                              (note.lockWord.Length > 0 ? "  [locked]" : "  " + first.Replace('\n', ' '));
                if (GUILayout.Button(line, m_Title))
                    Open(note);
                GUI.color = Color.white;
            }
            if (count == 0)
                GUILayout.Label(notes.Count == 0 ? "No notes yet: New note makes one." : "No note of this colour.");
            GUILayout.EndScrollView();
            GUILayout.EndArea();
        }

        void DrawNote(int index)
        {
            Note note = notes[index];
            Rect frame = note.window;
            float w = frame.width - 16;
            GUI.SetNextControlName("title " + note.windowID);
            string title = GUI.TextField(new Rect(8, 24, w - 60, 24), note.title, TitleLength);
            if (GUI.Button(new Rect(w - 44, 24, 52, 24), "Close"))
            {
                Close(note);
                return;
            }
            if (title != note.title)
                note.title = WholeCharacters(title);
            GUI.Label(new Rect(8, 52, 48, 24), "Lock");
            string word = GUI.PasswordField(new Rect(56, 52, w - 138, 24), note.lockWord, '*', 20);
            if (word != note.lockWord)
                note.lockWord = word;
            note.pinned = GUI.Toggle(new Rect(w - 74, 52, 80, 24), note.pinned, "Pin");
            note.colour = GUI.SelectionGrid(new Rect(8, 80, w, 24), note.colour, ColourNames, ColourNames.Length);

            Rect area = new Rect(8, 108, w, frame.height - 168);
            // The field types at its text's end (the on-screen keyboard's way); selecting, copying
            // and pasting go through a text editor of the note's own, over the same text and place.
            TextEditor tools = note.tools;
            Event e = Event.current;
            if (e.type == EventType.MouseDown && area.Contains(e.mousePosition))
            {
                tools.MoveCursorToPoint(e.mousePosition);
                m_Dragging = true;
            }
            GUI.SetNextControlName("text " + note.windowID);
            GUI.color = Colours[note.colour];
            string text = GUI.TextArea(area, note.text, m_Area);
            GUI.color = Color.white;
            if (text != note.text)
                note.text = text;
            if (tools.content.text != note.text)
                tools.content.text = note.text;
            tools.position = area;
            tools.style = m_Area;
            tools.multiline = true;
            if (m_Dragging && e.type == EventType.MouseDrag)
            {
                tools.SelectToPoint(e.mousePosition);
                e.Use();
            }
            else if (e.type == EventType.MouseUp)
                m_Dragging = false;
            GUI.Label(new Rect(8, frame.height - 58, w, 20), tools.HasSelection() ? "Selected: " + tools.SelectedText().Length + " characters" :
                                                                "Cursor at " + tools.cursorIndex + " of " + note.text.Length);

            float y = frame.height - 36;
            string[] keys = { "All", "#left", "#right", "^c", "^x", "^v" };
            string[] labels = { "All", "<", ">", "Copy", "Cut", "Paste" };
            float bw = w / keys.Length;
            for (int k = 0; k < keys.Length; ++k)
            {
                if (!GUI.Button(new Rect(8 + k * bw, y, bw, 26), labels[k]))
                    continue;
                if (k == 0)
                    tools.SelectAll();
                else
                    tools.HandleKeyEvent(Event.FromKeyDescription(keys[k]));
                if (tools.content.text == note.text)
                    continue;
                note.text = tools.content.text;
                // The field's open keyboard goes on from the changed text.
                TextEditor field = (TextEditor)GUIUtility.FindControlState(typeof(TextEditor), GUIUtility.keyboardControl);
                if (field != null && field.touchKeyboard != null && GUI.GetNameOfFocusedControl() == "text " + note.windowID)
                    field.touchKeyboard.text = note.text;
            }
            GUI.DragWindow(new Rect(0, 0, 10000, 22));
        }

        void OnApplicationQuit()
        {
            Save();
        }
    }
}
