using System.Collections.Generic;
using IlvarEngine;
using IlvarGame;
using IlvarGame.Presentation;

namespace IlvarTests
{
    public static class EndlessResultTests
    {
        const string kPlainShader = "Shader \"Plain\" { Properties { _MainTex (\"Base\", 2D) = \"white\" {} } SubShader { Pass { SetTexture [_MainTex] } } }";

        sealed class Card
        {
            public EndlessResultPanel Panel;
            public GameObject Badge;
            public RoundController Round;
            public GameSettings Settings;
        }

        // An endless round ended on the score, the world's stored best, and the card with its
        // labels, badge and friend block under it.
        static Card Setup(int score, int best)
        {
            Scene.NewCase();
            Card card = new Card();
            card.Settings = Scene.Settings();
            card.Round = Scene.Round(1);
            card.Settings.SubmitBestEndless(best);
            card.Round.score = score;
            GameObject holder = Scene.Make("EndlessCard");
            holder.AddComponent(typeof(AudioSource));
            card.Panel = Scene.Add<EndlessResultPanel>(holder);
            card.Panel.ScoreLabel = Under(Scene.Label("Score"), holder);
            card.Panel.BestLabel = Under(Scene.Label("Best"), holder);
            card.Panel.FriendNameLabel = Under(Scene.Label("FriendName"), holder);
            card.Panel.FriendScoreLabel = Under(Scene.Label("FriendScore"), holder);
            card.Badge = Scene.Make("NewBest");
            card.Badge.transform.parent = holder.transform;
            card.Panel.NewBestBadge = card.Badge;
            Scene.Frames(1);
            return card;
        }

        static TextLabel Under(TextLabel label, GameObject holder)
        {
            label.transform.parent.parent = holder.transform;
            return label;
        }

        public static void TheScoreCountsAtItsRateAndABeatenBestCountsUpAfterIt()
        {
            // score, best, rate, seconds of the score's count, new best
            object[][] cases = {
                new object[] { 300, 500, 100f, 3f, false },
                new object[] { 2000, 1500, 500f, 4f, true },
                new object[] { 0, 200, 100f, 0f, false },
            };
            foreach (object[] c in cases)
            {
                int score = (int)c[0], best = (int)c[1];
                Card card = Setup(score, best);
                Check.False(card.Badge.activeSelf, "the card's children hidden until shown");
                card.Panel.Show();
                string what = score + " against " + best;
                Check.Near((float)c[2], card.Panel.CountRate, 1e-3, what + ": rate");
                Check.Equal(System.Math.Max(score, best), card.Settings.GetCurrentWorldBestEndless(), what + ": the best stored when shown");
                Check.Equal(best.ToString(), card.Panel.BestLabel.GetText(), what + ": the earlier best shown");
                Scene.Seconds(1.9f);
                Check.False(card.Badge.activeSelf, what + ": no badge yet");
                Scene.Seconds(0.2f);
                Check.Equal((bool)c[4], card.Badge.activeSelf, what + ": the badge two seconds after Show");
                float counted = 0.3f + (float)c[3];
                if (counted > 2.2f)
                {
                    Scene.Seconds(counted - 2.2f);
                    Check.Equal(1, card.Panel.Phase, what + ": still counting just before the end");
                }
                Scene.Seconds(0.2f);
                Check.Equal((bool)c[4] ? 2 : 3, card.Panel.Phase, what + ": after the score's count");
                Check.Equal(score > 0 ? score.ToString() : RoundTexts.ResultStartText, card.Panel.ScoreLabel.GetText(), what + ": the score shown");
                if ((bool)c[4])
                {
                    Check.Near((float)c[2] * 20f, card.Panel.CountRate, 1e-2, what + ": the best counts twenty times faster");
                    Scene.Seconds(0.25f);
                    Check.Equal(3, card.Panel.Phase, what + ": done");
                }
                Check.Equal(System.Math.Max(score, best).ToString(), card.Panel.BestLabel.GetText(), what + ": the best shown at the end");
            }
        }

        static GameObject Surface(string name, Texture texture)
        {
            GameObject made = Scene.Make(name);
            made.AddComponent(typeof(MeshRenderer));
            made.renderer.material = new Material(kPlainShader);
            made.renderer.material.texture = texture;
            return made;
        }

        public static void TheFriendAboveSharesTheDirectorsPhotoAndNoSharedPhotoIsDestroyed()
        {
            Card card = Setup(300, 500);
            Texture2D shared = new Texture2D(2, 2);
            Texture2D fallback = new Texture2D(2, 2);
            GameDirector director = GameDirector.Instance;
            director.FriendPhotoRenderer = Surface("DirectorPhoto", shared).renderer;
            director.FriendPhotoKey = "friend";
            director.DefaultPhoto = fallback;
            card.Panel.FriendPhoto = Surface("CardPhoto", fallback).renderer;
            ServiceManager services = Scene.Make<ServiceManager>("Services");
            string board = RoundController.LeaderboardId(1);
            ScoreEntry above = new ScoreEntry();
            above.PlayerId = "friend";
            above.Name = "Ann";
            above.Score = 900;
            services.ScoreCache = new Dictionary<string, ScoreEntry[]> { { board, new[] { above } } };
            card.Panel.Show();
            Scene.Frames(1);
            Check.True(card.Panel.FriendPhoto.material.texture == shared, "the director's photo shown");
            Check.Equal("ANN", card.Panel.FriendNameLabel.GetText(), "the friend's name");
            Check.Equal("900", card.Panel.FriendScoreLabel.GetText(), "the friend's score");
            // The next friend has no photo: the default one replaces the shared texture.
            above.PlayerId = "stranger";
            card.Panel.Show();
            Scene.Frames(1);
            Check.True(card.Panel.FriendPhoto.material.texture == fallback, "the default photo for a friend without one");
            Check.True(shared != null && director.FriendPhotoRenderer.material.texture == shared, "the director's photo is never destroyed");
            Check.True(card.Panel.FriendScoreLabel.transform.parent.gameObject.activeSelf, "the friend block shown");
            services.ScoreCache = new Dictionary<string, ScoreEntry[]>();
            card.Panel.Show();
            Check.False(card.Panel.FriendScoreLabel.transform.parent.gameObject.activeSelf, "no friend above: the block hidden");
        }
    }
}
