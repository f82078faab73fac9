using IlvarEngine;

namespace IlvarGame
{
    // A hint or pop-up that plays a show or a hide animation with a sound; its own buttons close it
    // (their messages reach Dismiss).
    public class HintAnimator : MonoBehaviour
    {
        public AnimationClip ShowClip;
        public AnimationClip HideClip;
        public AudioClip ShowSound;
        public AudioClip HideSound;

        void Awake()
        {
            foreach (MenuButton button in GetComponentsInChildren<MenuButton>(true))
                button.MessageTarget = gameObject;
            if (animation != null)
                animation.clip = null;
        }

        public void PlayShow()
        {
            Play(ShowClip, ShowSound);
        }

        // Before any show the hint rests as the scene placed it: hiding it then (a menu that opens
        // straight onto a page without the hint) is silent.
        public void PlayHide()
        {
            Play(HideClip, animation != null && animation.clip == null ? null : HideSound);
        }

        // Played once: asking again for the clip already current changes nothing.
        void Play(AnimationClip clip, AudioClip sound)
        {
            Animation anim = animation;
            if (anim == null || anim.clip == clip)
                return;
            anim.clip = clip;
            anim.Play();
            PropActions.Report("HintAnimator");
            if (sound != null)
                AudioSource.PlayClipAtPoint(sound, Vector3.zero);
        }

        public void Dismiss()
        {
            if (RoundController.Instance != null)
                RoundController.Instance.SetPaused(false);
            if (GameDirector.Instance != null)
                GameDirector.Instance.TapOutsideBack = true;
            gameObject.SetActiveRecursively(false);
        }
    }

    // Sends the director to its page (a button's primary message).
    public class PageLink : MonoBehaviour
    {
        public MenuPage Page;

        public void Open()
        {
            if (GameDirector.Instance != null && Page != null)
            {
                GameDirector.Instance.GoToPage(Page);
                PropActions.Report("PageLink");
            }
        }
    }
}
