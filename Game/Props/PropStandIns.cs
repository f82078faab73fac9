using IlvarEngine;

namespace IlvarGame
{
    // The slow-motion trigger as the round reads it: the time scale it asks for while registered.
    public class SlowMotionTrigger : MonoBehaviour
    {
        public float TimeFactor = 1f;
    }

    // A bonus target marker: whether it pays bonuses.
    public class ScoreTarget : MonoBehaviour
    {
        public bool Scores;
    }

    // An explosive prop marker (targets that carry one keep their rotation at start).
    public class ExplosiveProp : MonoBehaviour
    {
    }
}
