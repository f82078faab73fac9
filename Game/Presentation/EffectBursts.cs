using IlvarEngine;

namespace IlvarGame.Presentation
{
    // A one-shot effect: each time it is shown its particle systems play again from the start, and
    // with ShakeCamera the main camera's shaker shakes from where the camera stands. The shake
    // waits for the first frame shown, so that a copy spawned and hidden at once (the explosion a
    // prop keeps for its blast) does not shake the camera.
    public class EffectBurst : MonoBehaviour
    {
        public bool ShakeCamera;
        bool m_ShakePending;

        void OnEnable()
        {
            foreach (ParticleSystem system in GetComponentsInChildren<ParticleSystem>())
            {
                system.Clear();
                system.Play();
            }
            m_ShakePending = ShakeCamera;
        }

        void Update()
        {
            if (!m_ShakePending)
                return;
            m_ShakePending = false;
            Camera main = Camera.main;
            Shaker shaker = main != null ? main.GetComponent<Shaker>() : null;
            if (shaker == null)
                return;
            shaker.RestPosition = shaker.transform.position;
            shaker.Shake();
        }
    }

    // Shows the slow motion: while the round runs slower than real time, the object (a tinted
    // pane) hangs just in front of the main camera, filling its view; otherwise it is not drawn.
    // With a lighting controller in the scene, the lighting moves to SlowPreset as the slow motion
    // begins and back to NormalPreset as it ends, through the controller's first transition.
    public class SlowMotionTint : MonoBehaviour
    {
        // World units in front of the camera.
        public float Distance = 0.5f;
        // The mood the slow motion leaves and comes back to: the level's own (the controller's
        // target as the slow motion begins), else this one.
        public string NormalPreset = "";
        public string SlowPreset = "";
        bool m_Slow;
        string m_LevelPreset;

        void ChangeLighting(bool slow)
        {
            LightingController lighting = LightingController.Instance;
            if (lighting == null || string.IsNullOrEmpty(SlowPreset))
                return;
            if (slow)
                m_LevelPreset = lighting.targetPreset != null && lighting.targetPreset.name != SlowPreset ? lighting.targetPreset.name : NormalPreset;
            string normal = string.IsNullOrEmpty(m_LevelPreset) ? NormalPreset : m_LevelPreset;
            if (string.IsNullOrEmpty(normal))
                return;
            lighting.SelectTransition(0, slow ? SlowPreset : normal, slow ? normal : SlowPreset);
            lighting.transitionTime = 0f;
            lighting.Play();
        }

        void LateUpdate()
        {
            Renderer shown = renderer;
            if (shown == null)
                return;
            Camera main = Camera.main;
            RoundController round = RoundController.Instance;
            bool slow = main != null && round != null && !round.paused && Time.timeScale > 0f && Time.timeScale < 0.99f;
            shown.enabled = slow;
            if (slow != m_Slow)
            {
                m_Slow = slow;
                ChangeLighting(slow);
            }
            if (!slow)
                return;
            Transform view = main.transform;
            transform.position = view.position + view.forward * Distance;
            transform.rotation = view.rotation;
        }
    }

    // The won result's celebration: its bursts are shown again when the result card shows
    // (the card's clip sends Show).
    public class CelebrationBurst : MonoBehaviour
    {
        public GameObject[] Bursts = new GameObject[0];

        void Show()
        {
            foreach (GameObject burst in Bursts)
            {
                if (burst == null)
                    continue;
                burst.SetActive(false);
                burst.SetActive(true);
            }
        }
    }
}
