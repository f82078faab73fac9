using System;
using IlvarEngine;

namespace EndToEndTests
{
    // Draws a button near the bottom left corner of the screen; prints the screen's size whenever it
    // changes and every touch that begins, at its screen point, with whether it fell on the button;
    // prints the Escape key's presses (counting them in the preferences) and releases and
    // Screen.fullScreen when it changes.
    // On an object named "Turning probe" it also turns the screen to landscape in its 300th frame (10 s in, well after the first capture).
    public class WindowProbe : MonoBehaviour
    {
        private int m_Width;
        private int m_Height;
        private int m_Frames;
        private bool m_FullScreen;

        // GUI coordinates: the origin at the top left.
        private static Rect ButtonRect()
        {
            return new Rect(Screen.width * 0.05f, Screen.height * 0.75f, Screen.width * 0.25f, Screen.height * 0.2f);
        }

        void Update()
        {
            if (++m_Frames == 300 && gameObject.name == "Turning probe")
            {
                Screen.orientation = ScreenOrientation.LandscapeLeft;
                Console.WriteLine("Turned");
            }
            if (Input.GetKeyDown(KeyCode.Escape))
            {
                Console.WriteLine("Escape pressed");
                // Kept in memory until the player quits and writes its preferences.
                PlayerPrefs.SetInt("EscapePresses", PlayerPrefs.GetInt("EscapePresses", 0) + 1);
            }
            if (Input.GetKeyUp(KeyCode.Escape))
                Console.WriteLine("Escape released");
            if (Screen.fullScreen != m_FullScreen)
            {
                m_FullScreen = Screen.fullScreen;
                Console.WriteLine("Full screen " + m_FullScreen);
            }
            if (Screen.width != m_Width || Screen.height != m_Height)
            {
                m_Width = Screen.width;
                m_Height = Screen.height;
                Console.WriteLine("Screen " + m_Width + " " + m_Height);
            }
            foreach (Touch touch in Input.touches)
            {
                if (touch.phase != TouchPhase.Began)
                    continue;
                Vector2 point = touch.position;
                bool hit = ButtonRect().Contains(new Vector2(point.x, Screen.height - point.y));
                Console.WriteLine("Touch began at " + point.x + " " + point.y + " on the button " + hit);
            }
        }

        void OnGUI()
        {
            GUI.Button(ButtonRect(), "");
        }
    }
}
