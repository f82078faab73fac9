using System;
using System.IO;
using System.Text;
using IlvarEngine;

namespace Notebook
{
    // Plays without a person when ILVAR_NOTEBOOK_AUTOPLAY is set: writes notes in Greek, Cyrillic,
    // Japanese, accented Latin and emoji with combining marks, a title past its maximum length and
    // a locked note, opens their windows, edits one through its text editor's key map and the copy
    // buffer, saves, reads the file back and compares, captures "notebook.png" into the Documents
    // folder and quits. Each step is logged.
    public class NotebookAutopilot : MonoBehaviour
    {
        public NotebookApp app;
        bool m_Active;
        int m_Frame;

        static readonly string[][] Samples = {
            new[] { "Ελληνικά", "Καλημέρα κόσμε: ένα σημείωμα.\nΔεύτερη γραμμή." },
            new[] { "Русский", "Съешь же ещё этих мягких французских булок." },
            new[] { "日本語のメモ", "今日は買い物に行きます。\n牛乳、卵、パン。" },
            new[] { "Café crème", "Über naïve façades: àéîõü ÀÉÎÕÜ ñ ç ß." },
            new[] { "\U0001F4DD e\u0301 a\u0308\u0323 \U0001F44D\U0001F3FD", "Emoji \U0001F600 and marks: n\u0303 o\u0302\u0301." },
        };

        void Start()
        {
            m_Active = !string.IsNullOrEmpty(Environment.GetEnvironmentVariable("ILVAR_NOTEBOOK_AUTOPLAY"));
            if (!m_Active)
                return;
            QualitySettings.vSyncCount = 0;
            Application.targetFrameRate = -1;
            Time.captureFramerate = 15;
            // Starts from no notes: a run is the same every time.
            app.notes.Clear();
            app.message = "";
        }

        static string Fingerprint(NotebookApp app)
        {
            StringBuilder all = new StringBuilder();
            foreach (Note note in app.notes)
                all.Append(note.title).Append('\u0001').Append(note.text).Append('\u0001').Append(note.lockWord).Append('\u0001')
                   .Append(note.colour).Append(note.pinned ? 'p' : '-').Append('\u0002');
            return all.Length + ":" + all.ToString().GetHashCode();
        }

        void Update()
        {
            if (!m_Active)
                return;
            ++m_Frame;
            if (m_Frame == 2)
            {
                foreach (string[] sample in Samples)
                    app.Open(app.Add(sample[0], sample[1]));
                // A title cut at its maximum length through an emoji keeps the whole characters.
                string cut = NotebookApp.WholeCharacters((new string('T', NotebookApp.TitleLength - 1) + "\U0001F600").Substring(0, NotebookApp.TitleLength));
                Note locked = app.Add(cut, "a locked note");
                locked.lockWord = "s3cret";
                locked.pinned = true;
                locked.colour = 3;
                Debug.Log("Notebook: " + app.notes.Count + " notes written, " + CountOpen() + " windows open");
            }
            else if (m_Frame == 6)
            {
                // The Greek note's text edited through a text editor as a script drives one.
                Note greek = app.notes[0];
                TextEditor editor = new TextEditor();
                editor.content = new GUIContent(greek.text);
                editor.multiline = true;
                editor.MoveTextEnd();
                editor.HandleKeyEvent(Event.FromKeyDescription("#left"));
                editor.HandleKeyEvent(Event.FromKeyDescription("#left"));
                editor.HandleKeyEvent(Event.FromKeyDescription("^c"));
                string copied = GUIUtility.systemCopyBuffer;
                editor.MoveTextStart();
                editor.HandleKeyEvent(Event.FromKeyDescription("^v"));
                greek.text = editor.content.text;
                Debug.Log("Notebook: copied \"" + copied + "\", the Greek note now starts \"" + greek.text.Substring(0, 6) + "\"");
            }
            else if (m_Frame == 8)
            {
                bool saved = app.Save();
                string before = Fingerprint(app);
                app.Load();
                string after = Fingerprint(app);
                Debug.Log("Notebook: saved " + saved + ", " + app.notes.Count + " notes read back, " +
                          (before == after ? "the same" : "DIFFERENT (" + before + " / " + after + ")") +
                          (app.message.Length > 0 ? ", message: " + app.message : ""));
                foreach (Note note in app.notes)
                    app.Open(note);
            }
            else if (m_Frame == 12)
            {
                string documents = "notebook.png";  // a name in the Documents folder
                Application.CaptureScreenshot(documents);
                Debug.Log("Notebook: captured " + Path.GetFileName(documents));
            }
            else if (m_Frame == 16)
            {
                Debug.Log("Notebook: done");
                Application.Quit();
            }
        }

        int CountOpen()
        {
            int open = 0;
            foreach (Note note in app.notes)
                open += note.open ? 1 : 0;
            return open;
        }
    }
}
