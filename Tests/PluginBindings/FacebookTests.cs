using System;
using System.Collections;
using System.Collections.Generic;
using System.IO;
using IlvarEngine;

namespace IlvarTests
{
    public static class FacebookTests
    {
        const string kSettings = "{\"facebook\": {\"FacebookAppID\": \"4242\", \"user\": {\"id\": \"7\", \"name\": \"Ada\"}, " +
                                 "\"friends\": [{\"id\": \"8\", \"name\": \"Bo\"}, {\"id\": \"9\", \"name\": \"Cy\"}]}}";

        static string Screens()
        {
            return string.Join(" / ", PluginHost.Screens());
        }

        static string Pauses()
        {
            return string.Join(" ", PluginHost.TakePauses());
        }

        static int OutboxFiles(string kind)
        {
            string folder = PluginHost.Outbox();
            return Directory.Exists(folder) ? Directory.GetFiles(folder, "*." + kind + ".json").Length : 0;
        }

        // A case with the local account set up and a session opened through the sign-in screen.
        static void SignedIn()
        {
            PluginHost.NewCase();
            PluginHost.WriteSettings(kSettings);
            FacebookBinding.Login();
            PluginHost.Tap(1, null);
            PluginHost.RunFrame();
            PluginHost.TakePauses();
            Plugins.Logs();
        }

        public static void TheOpenedSessionsTokenReachesTheGraphClient()
        {
            PluginHost.NewCase();
            PluginHost.WriteSettings(kSettings);
            // The binding's own subscriber comes first and takes the plugin's token: none yet.
            Check.False(FacebookBinding.IsSessionValid(), "no session");
            string duringBefore = "not raised";
            Action before = () => duringBefore = FacebookGraphClient.Instance.AccessToken ?? "null";
            FacebookManager.BeforeSessionOpened += before;
            try
            {
                PluginHost.PostMessage("FacebookManager", "sessionOpened", "T");
                PluginHost.RunFrame();
                Check.Equal("null", duringBefore, "the plugin's token while the first event ran");
                Check.Equal("T", FacebookGraphClient.Instance.AccessToken, "the message's token");

                // Signing in through the screen opens a kept session whose token the client holds.
                int opened = 0;
                Action counted = () => ++opened;
                FacebookManager.SessionOpened += counted;
                try
                {
                    FacebookBinding.Login(new[] { "email", "user_likes" }, "lite");
                    Check.Equal("facebookLogin|Log in to Facebook|Continue as Ada (email, user_likes)|Cancel,Log In", Screens(), "the sign-in screen");
                    Check.Equal("lite", PlayerPrefs.GetString("kFacebookUrlSchemeKey"), "the URL-scheme suffix, kept in the user defaults");
                    Check.True(PluginHost.Tap(1, null), "logged in");
                    Check.Equal("pause resume", Pauses(), "paused while the screen was up");
                    PluginHost.RunFrame();
                    string token = FacebookBinding.GetAccessToken();
                    Check.Equal(1, opened, "opened");
                    Check.True(token != null && token.Length > 0 && token == FacebookGraphClient.Instance.AccessToken, "the session's token: " + token);
                    Check.Equal("List`1[\"email\", \"user_likes\"]", Plugins.Describe(FacebookBinding.GetSessionPermissions()), "permissions");
                    Check.Equal(600, Convert.ToInt32(Convert.ToString(PluginHost.FileMode(PluginHost.LibraryFolder() + "/FacebookSession.json"), 8)), "user-only");

                    // Open already: the token again, no screen.
                    FacebookBinding.Login();
                    Check.Equal("", Screens(), "no second screen");
                    PluginHost.RunFrame();
                    Check.Equal(2, opened, "opened again");
                    Check.Equal(token, FacebookGraphClient.Instance.AccessToken, "the same token");

                    FacebookBinding.Logout();
                    Check.False(FacebookBinding.IsSessionValid(), "logged out");
                    Check.Equal("", FacebookGraphClient.Instance.AccessToken, "the client's token cleared");
                }
                finally
                {
                    FacebookManager.SessionOpened -= counted;
                }
            }
            finally
            {
                FacebookManager.BeforeSessionOpened -= before;
            }
        }

        public static void SigningInNeedsTheApplicationAndTheUsersYes()
        {
            PluginHost.NewCase();
            List<string> failed = new List<string>();
            Action<string> onFailed = error => failed.Add(error);
            FacebookManager.LoginFailed += onFailed;
            try
            {
                FacebookBinding.Login();
                Check.Equal("", Screens(), "no application identifier: nothing");
                PluginHost.WriteSettings(kSettings);
                FacebookBinding.LoginUsingDeprecatedAuthorizationFlow(new[] { "user_likes" });
                Check.True(Screens().Contains("(user_likes, email)"), "the deprecated flow asks for email too: " + Screens());
                PluginHost.Tap(0, null);
                PluginHost.RunFrame();
                Check.Equal("The user cancelled the login", string.Join(" | ", failed.ToArray()), "cancelled");
                Check.False(FacebookBinding.IsSessionValid(), "no session");
            }
            finally
            {
                FacebookManager.LoginFailed -= onFailed;
            }
        }

        public static void OffTheDeviceNothingIsReachedButTheTokenIsStillSet()
        {
            SignedIn();
            PluginHost.SetOnDevice(false);
            try
            {
                FacebookGraphClient.Instance.AccessToken = "kept";
                FacebookBinding.Init();
                Check.Equal("", FacebookGraphClient.Instance.AccessToken, "Init sets the off-device token");
                Check.False(FacebookBinding.IsSessionValid() || FacebookBinding.CanUserUseFacebookComposer(), "no session, no composer");
                List<object> permissions = FacebookBinding.GetSessionPermissions();
                Check.True(permissions != null && permissions.Count == 0, "an empty list, not null");
                FacebookBinding.ShowFacebookComposer("m");
                FacebookBinding.GraphRequest("me", "GET", new Hashtable());
                Check.Equal("", Screens(), "no screen");
                Check.Equal(0, PluginHost.QueuedMessageCount(), "no answer");
            }
            finally
            {
                PluginHost.SetOnDevice(true);
            }
        }

        public static void TheComposerAnswersTrueOnlyForASentPost()
        {
            PluginHost.NewCase();
            Check.False(FacebookBinding.CanUserUseFacebookComposer(), "no account on the device");
            FacebookBinding.ShowFacebookComposer("m");
            Check.Equal("", Screens(), "no composer without an account");
            PluginHost.WriteSettings(kSettings);
            Check.True(FacebookBinding.IsFacebookComposerSupported() && FacebookBinding.CanUserUseFacebookComposer(), "the local account");
            List<string> heard = new List<string>();
            Action<bool> completed = sent => heard.Add(sent ? "true" : "false");
            FacebookManager.FacebookComposerCompleted += completed;
            try
            {
                string[][] messages = {
                    new[] { "1", "true" },
                    new[] { "0", "false" },
                    new[] { "yes", "false" },
                };
                foreach (string[] row in messages)
                {
                    heard.Clear();
                    PluginHost.PostMessage("FacebookManager", "facebookComposerCompleted", row[0]);
                    PluginHost.RunFrame();
                    Check.Equal(row[1], string.Join(" ", heard.ToArray()), "\"" + row[0] + "\"");
                }

                // The local composer: paused while up, resumed before the answer; a post lands in the outbox.
                List<string> order = new List<string>();
                Action<bool> ordered = sent => order.Add(sent + " after " + Pauses());
                FacebookManager.FacebookComposerCompleted += ordered;
                try
                {
                    FacebookBinding.ShowFacebookComposer("Look", "/no/such/image.png", "http://example.invalid/");
                    Check.Equal("facebookComposer|Facebook|Look|Cancel,Post", Screens(), "the composer");
                    PluginHost.Tap(1, null);
                    PluginHost.RunFrame();
                    FacebookBinding.ShowFacebookComposer("Not this");
                    PluginHost.Tap(0, null);
                    PluginHost.RunFrame();
                    Check.Equal("True after pause resume | False after pause resume", string.Join(" | ", order.ToArray()), "answers");
                    Check.Equal(1, OutboxFiles("composer"), "the sent post only");
                }
                finally
                {
                    FacebookManager.FacebookComposerCompleted -= ordered;
                }
            }
            finally
            {
                FacebookManager.FacebookComposerCompleted -= completed;
            }
        }

        public static void AGraphAnswerNobodyListensToIsNotDecoded()
        {
            PluginHost.NewCase();
            Plugins.Logs();
            PluginHost.PostMessage("FacebookManager", "graphRequestCompleted", "{not json");
            PluginHost.RunFrame();
            Check.Equal("", string.Join(" | ", Plugins.Logs()), "nothing decoded, nothing logged");

            List<string> results = new List<string>();
            Action<object> completed = result => results.Add(Plugins.Describe(result));
            FacebookManager.GraphRequestCompleted += completed;
            try
            {
                PluginHost.PostMessage("FacebookManager", "graphRequestCompleted", "{not json");
                PluginHost.PostMessage("FacebookManager", "graphRequestCompleted", "");
                PluginHost.PostMessage("FacebookManager", "graphRequestCompleted", "{\"a\": [1]}");
                PluginHost.RunFrame();
                Check.Equal("null | null | Hashtable{a: ArrayList[1]}", string.Join(" | ", results.ToArray()), "decoded when listened to");
                Check.Equal(2, Plugins.Logs().Length, "the decoder's lines");
            }
            finally
            {
                FacebookManager.GraphRequestCompleted -= completed;
            }
        }

        public static void GraphRequestsAreAnsweredFromTheLocalAccount()
        {
            SignedIn();
            List<string> results = new List<string>();
            Action<object> completed = result => results.Add(Plugins.Describe(result));
            Action<string> failed = error => results.Add("failed " + error);
            FacebookManager.GraphRequestCompleted += completed;
            FacebookManager.GraphRequestFailed += failed;
            try
            {
                FacebookBinding.GraphRequest("me", "GET", null);
                Check.Equal(0, PluginHost.QueuedMessageCount(), "no parameters: nothing sent");
                Hashtable post = new Hashtable();
                post["message"] = "Hi & bye";
                string[][] cases = {
                    // path, method, what the answer holds
                    new[] { "me", "GET", "\"Ada\"" },
                    new[] { "me/friends", "GET", "name: \"Bo\"" },
                    new[] { "me/feed", "POST", "id: \"7_" },
                    new[] { "me/feed", "GET", "message: \"Hi & bye\"" },
                    new[] { "me/photos", "GET", "failed (#803)" },
                };
                foreach (string[] row in cases)
                {
                    results.Clear();
                    FacebookBinding.GraphRequest(row[0], row[1], row[1] == "POST" ? post : new Hashtable());
                    PluginHost.RunFrame();
                    string answer = string.Join(" | ", results.ToArray());
                    Check.True(results.Count == 1 && answer.Contains(row[2]), row[1] + " " + row[0] + ": " + answer);
                }
                Check.Equal(1, OutboxFiles("post"), "the post in the outbox");
            }
            finally
            {
                FacebookManager.GraphRequestCompleted -= completed;
                FacebookManager.GraphRequestFailed -= failed;
            }
        }

        public static void DialogsAndTheShareSheetAreScreensWhoseSendGoesToTheOutbox()
        {
            SignedIn();
            List<string> heard = new List<string>();
            Action<string> dialogDone = url => heard.Add("done " + url.Substring(0, url.IndexOf('=') + 1));
            Action<string> dialogFailed = error => heard.Add("failed " + error);
            Action<string> shared = activity => heard.Add("shared " + activity);
            Action cancelled = () => heard.Add("cancelled");
            FacebookManager.DialogCompleted += dialogDone;
            FacebookManager.DialogFailed += dialogFailed;
            SharingManager.SharingFinished += shared;
            SharingManager.SharingCancelled += cancelled;
            try
            {
                Dictionary<string, string> options = new Dictionary<string, string>();
                options["message"] = "Join me";
                FacebookBinding.ShowDialog("apprequests", options);
                Check.Equal("facebookDialog|apprequests|Join me|Cancel,Send", Screens(), "the dialog");
                PluginHost.Tap(1, null);
                FacebookBinding.ShowDialog("feed", null);
                PluginHost.Tap(0, null);
                SharingBinding.ShareItems(new[] { "/no/such/file", "http://example.invalid/", "words" });
                PluginHost.Tap(1, null);
                SharingBinding.ShareItems(new[] { "x" }, new[] { "com.apple.UIKit.activity.Mail" });
                PluginHost.Tap(0, null);
                PluginHost.RunFrame();
                Check.Equal("done fbconnect://success?request= | failed The user cancelled the dialog | shared ilvar.activity.SaveToOutbox | cancelled",
                            string.Join(" | ", heard.ToArray()), "answers");
                string[] shares = Directory.GetFiles(PluginHost.Outbox(), "*.share.json");
                Check.Equal(1, shares.Length, "one share");
                string text = File.ReadAllText(shares[0]);
                Check.True(text.Contains("\"text\": \"/no/such/file\"") && text.Contains("\"url\": \"http://example.invalid/\"") && text.Contains("\"text\": \"words\""),
                           "a missing file is shared as text: " + text);
                Check.Equal(1, OutboxFiles("dialog"), "the sent dialog");
            }
            finally
            {
                FacebookManager.DialogCompleted -= dialogDone;
                FacebookManager.DialogFailed -= dialogFailed;
                SharingManager.SharingFinished -= shared;
                SharingManager.SharingCancelled -= cancelled;
            }
        }
    }
}
