using IlvarEngine;

namespace Dancer
{
    // The GUI, laid out with GUILayout in the game's own skin: the dancer's state, a Spin button,
    // the music on or off, and Pause.
    public class DancerGUI : MonoBehaviour
    {
        public Dancer dancer;
        public GUISkin skin;

        void OnGUI()
        {
            if (skin != null)
                GUI.skin = skin;
            GUILayout.BeginArea(new Rect(8, 8, Screen.width - 16, Screen.height * 0.2f));
            GUILayout.BeginHorizontal();
            GUILayout.Box("Spins " + dancer.Spins);
            GUILayout.Label("Speed " + dancer.Speed.ToString("0.0"));
            GUILayout.EndHorizontal();
            GUILayout.BeginHorizontal();
            if (GUILayout.Button("Spin"))
                dancer.Spin();
            AudioSource music = GetComponent<AudioSource>();
            if (GUILayout.Button(music.isPlaying ? "Music off" : "Music on"))
            {
                if (music.isPlaying)
                    music.Stop();
                else
                    music.Play();
            }
            if (GUILayout.Button(Time.timeScale > 0f ? "Pause" : "Resume"))
                Time.timeScale = Time.timeScale > 0f ? 0f : 1f;
            GUILayout.EndHorizontal();
            GUILayout.EndArea();
        }
    }
}
