using IlvarEngine;
using Object = IlvarEngine.Object;

namespace IlvarGame
{
    // A stage's own settings: the star thresholds, the par time of the time bonus and its tutorial.
    public class StageInfo : MonoBehaviour
    {
        public Object[] tutorialPages = new Object[0];
        public GameObject tutorialPrefab;
        public int oneStarScore;
        public int twoStarScore;
        public int threeStarScore;
        // Seconds.
        public float parTime = 20f;
        public int bonusThreshold = 500;
        public bool tutorialPending;

        void Awake()
        {
            if (RoundController.Instance != null)
                RoundController.Instance.stageInfo = this;
            tutorialPending = tutorialPages != null && tutorialPages.Length > 0 && !RoundController.StageRestart;
        }

        void Start()
        {
            if (RoundController.Instance != null && RoundController.Instance.stageInfo == null)
                RoundController.Instance.stageInfo = this;
        }

        public int Rate(int score)
        {
            if (score >= threeStarScore)
                return 3;
            if (score >= twoStarScore)
                return 2;
            if (score >= oneStarScore)
                return 1;
            return 0;
        }
    }
}
