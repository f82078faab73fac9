using IlvarEngine;

namespace IlvarGame
{
    // The menu panels' types with the members the director calls. They keep what they are given
    // and otherwise do nothing, except that a world card's demolition ends at once (so the input
    // an unlock holds is released).

    // The world page's swiping carousel of world cards.
    public class PageCarousel : PageContent
    {
        public AnimatedPanel Hint;
        // Seconds until the next slot change is accepted.
        public float Cooldown;
        public int Index;

        public void SetIndex(int index)
        {
            Index = index;
        }

        public void SelectCurrentWorldAt()
        {
        }
    }

    // A panel that slides in and out.
    public class AnimatedPanel : MonoBehaviour
    {
        public bool Shown;

        public void SetShown(bool shown)
        {
            Shown = shown;
        }
    }

    // A level-select card; cards appear one after another by this delay (seconds).
    public class LevelCard : MonoBehaviour
    {
        public static float StaggerDelay;
    }

    // The charge that demolishes a world card's lock when its world is unlocked.
    public class DemolitionCharge : MonoBehaviour
    {
        public bool Armed;
        public bool ArmedFlag;

        public void Arm(bool flag)
        {
            Armed = true;
            ArmedFlag = flag;
        }

        // The demolition is over at once: the held input is released.
        public void Begin()
        {
            gameObject.SetActive(true);
            Armed = false;
            if (GameDirector.Instance != null)
                GameDirector.Instance.ReleaseInputBlock();
        }
    }

    // A world's card on the world page; its first button carries the world's number.
    public class WorldPanel : MonoBehaviour
    {
        public MenuButton[] Buttons = new MenuButton[0];
        public DemolitionCharge Demolition;
        public GameObject LockObject;

        public void Demolish()
        {
            if (LockObject != null)
                LockObject.SetActive(false);
            if (Demolition != null)
                Demolition.Begin();
        }
    }
}
