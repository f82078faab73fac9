using System;
using IlvarEngine;
using IlvarEngine.SocialPlatforms;

namespace EndToEndTests
{
    // Signs the local player in through the social facade, prints the board's scores, reports one
    // more and quits once the report is answered.
    public class SocialScore : MonoBehaviour
    {
        private const string kBoard = "e2e.board";
        private bool m_Started;

        void Update()
        {
            if (m_Started)
                return;
            m_Started = true;
            Social.localUser.Authenticate(signedIn => {
                Console.WriteLine("Signed in " + signedIn + " as " + Social.localUser.id);
                if (!signedIn)
                {
                    Application.Quit();
                    return;
                }
                Social.LoadScores(kBoard, scores => {
                    string found = "";
                    foreach (IScore score in scores)
                        found += " " + score.userID + "=" + score.value;
                    Console.WriteLine("Scores:" + found);
                    Social.ReportScore(1234, kBoard, reported => {
                        Console.WriteLine("Reported " + reported);
                        Application.Quit();
                    });
                });
            });
        }
    }
}
