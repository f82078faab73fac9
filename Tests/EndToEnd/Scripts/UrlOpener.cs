using System;
using IlvarEngine;

namespace EndToEndTests
{
    // Asks for a URL with a line break and a delete character in it, then quits.
    public class UrlOpener : MonoBehaviour
    {
        void Start()
        {
            Application.OpenURL("http://example.invalid/a\nForged line\u007f");
            Application.Quit();
        }
    }
}
