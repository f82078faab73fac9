using IlvarEngine;
using IlvarGame.Presentation;

namespace IlvarGame
{
    // The play page's numbers: the round's throws left and targets left in their counter labels,
    // and, during a stage round, its score (an endless round shows its score on the director's
    // score panel instead, and this label's line, its parent, is hidden). Main thread only.
    public class RoundNumbers : MonoBehaviour
    {
        public CounterLabel ThrowsCounter;
        public CounterLabel TargetsCounter;
        public TextLabel StageScoreLabel;

        int m_ShownScore = -1;

        void Start()
        {
            Transform line = StageScoreLabel != null ? StageScoreLabel.transform.parent : null;
            if (line != null)
                line.gameObject.SetActive(RoundController.GameMode != 1);
        }

        void LateUpdate()
        {
            RoundController round = RoundController.Instance;
            if (round == null)
                return;
            if (ThrowsCounter != null)
                ThrowsCounter.count = Mathf.Max(0, round.throwsLeft);
            if (TargetsCounter != null)
                TargetsCounter.count = Mathf.Max(0, round.targetsLeft);
            int score = round.GetScore();
            if (StageScoreLabel != null && RoundController.GameMode != 1 && score != m_ShownScore)
            {
                m_ShownScore = score;
                StageScoreLabel.SetText(score.ToString());
            }
        }
    }
}
