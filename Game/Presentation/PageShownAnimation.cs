using IlvarEngine;

namespace IlvarGame.Presentation
{
    // Plays its object's animation from the start whenever the page it sits on is shown (the
    // director broadcasts the page-shown message to the page's object and everything below it).
    // The clip's events run the page's operations in the scene's order: the result card's Show,
    // then its PlayIntro.
    public class PageShownAnimation : MonoBehaviour
    {
        void OnPageShown()
        {
            Animation played = animation;
            if (played == null || played.clip == null)
                return;
            played.Stop();
            played.Play(played.clip.name);
        }
    }
}
