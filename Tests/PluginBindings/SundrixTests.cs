using System;
using System.Collections;
using System.Collections.Generic;
using System.IO;
using IlvarEngine;
using Object = IlvarEngine.Object;

namespace IlvarTests
{
    public static class SundrixTests
    {
        static string Screens()
        {
            return string.Join(" / ", PluginHost.Screens());
        }

        static string Pauses()
        {
            return string.Join(" ", PluginHost.TakePauses());
        }

        public static void OffTheDeviceEveryCallAnswersTheNeutralValueAndReachesNothing()
        {
            PluginHost.NewCase();
            PluginHost.SetOnDevice(false);
            try
            {
                Check.Equal(1, SundrixBinding.GetStatusBarOrientation(), "orientation");
                Check.Equal(SundrixBinding.OffDeviceLanguage, SundrixBinding.GetCurrentLanguage(), "language");
                Check.Equal(Vector2.zero, SundrixBinding.GetImageSize("/nowhere.png"), "image size");
                Check.False(SundrixBinding.IsEmailAvailable() || SundrixBinding.IsSMSAvailable() || SundrixBinding.CanOpenUrl("http://a"), "availability");
                Check.Equal("", SundrixBinding.GetUniqueDeviceIdentifier(), "identifier");
                Check.Equal("", SundrixBinding.GetLocalizedString("k", "d"), "localized");
                Check.Equal(0, SundrixBinding.GetEnabledRemoteNotificationTypes() + SundrixBinding.GetBadgeCount(), "types and badge");
                SundrixBinding.ShowAlertWithTitleMessageAndButton("t", "m", "OK");
                SundrixBinding.ShowSMSComposer("body");
                SundrixBinding.ShowWebPage("http://a", true);
                SundrixBinding.RegisterForRemoteNotifications(7);
                SundrixBinding.AskForReviewImmediately("t", "m", "1");
                Check.Equal("", Screens(), "no screen");
                Check.Equal("", string.Join(" ", PluginHost.TakePluginCalls()), "no entry reached");
                Check.Equal(0, PluginHost.QueuedMessageCount(), "no answer");
            }
            finally
            {
                PluginHost.SetOnDevice(true);
            }
        }

        public static void AnAlertHoldsThePlayerPausedUntilItsButtonIsTapped()
        {
            PluginHost.NewCase();
            List<string> heard = new List<string>();
            Action<string> clicked = title => heard.Add(title + " after " + Pauses());
            SundrixManager.AlertButtonClicked += clicked;
            try
            {
                SundrixBinding.ShowAlertWithTitleMessageAndButtons("T", "M", new string[0]);
                Check.Equal("ShowAlert(T, M, [])", string.Join(" ", PluginHost.TakePluginCalls()), "an empty list passes []");
                Check.Equal("alert|T|M|", Screens(), "shown without buttons");
                Check.False(PluginHost.Tap(0, null), "no button to tap");
                PluginHost.Tap(-1, null);
                PluginHost.NewCase();
                SundrixBinding.ShowAlertWithTitleMessageAndButtons("Title", "Message", new[] { "Yes", "No" });
                Check.Equal("pause", Pauses(), "paused while up");
                Check.True(PluginHost.Tap(1, null), "tapped");
                PluginHost.RunFrame();
                Check.Equal("No after resume", string.Join(" | ", heard.ToArray()), "resumed before the answer");
                Check.Equal("", Screens(), "closed");
            }
            finally
            {
                SundrixManager.AlertButtonClicked -= clicked;
            }
        }

        public static void PromptsAnswerWithTheirFieldsJoinedAndTheManagerSplitsThem()
        {
            PluginHost.NewCase();
            List<string> heard = new List<string>();
            Action<string> one = text => heard.Add("one(" + text + ")");
            Action<string, string> two = (a, b) => heard.Add("two(" + a + "," + b + ")");
            Action cancelled = () => heard.Add("cancelled");
            Action<string> clicked = title => heard.Add("clicked " + title);
            SundrixManager.PromptTextEntered += one;
            SundrixManager.PromptTextsEntered += two;
            SundrixManager.PromptCancelled += cancelled;
            SundrixManager.AlertButtonClicked += clicked;
            try
            {
                // message text, raised
                string[][] cases = {
                    new[] { "", "one()" },
                    new[] { "a|||", "two(a,)" },
                    new[] { "a|||b", "two(a,b)" },
                    new[] { "a|||b|||c", "" },
                    new[] { "plain", "one(plain)" },
                };
                foreach (string[] row in cases)
                {
                    heard.Clear();
                    PluginHost.PostMessage("SundrixManager", "alertPromptEnteredText", row[0]);
                    PluginHost.RunFrame();
                    Check.Equal(row[1], string.Join(" ", heard.ToArray()), "\"" + row[0] + "\"");
                }
                // The prompt screen: the texts typed, the button tapped, what is heard.
                object[][] taps = {
                    new object[] { new[] { "name" }, 1, "clicked OK one(name)" },
                    new object[] { new[] { "user", "secret" }, 1, "clicked OK two(user,secret)" },
                    new object[] { new[] { "typed" }, 0, "clicked Cancel cancelled" },
                };
                foreach (object[] tap in taps)
                {
                    heard.Clear();
                    string[] fields = (string[])tap[0];
                    if (fields.Length == 1)
                        SundrixBinding.ShowPromptWithOneField("P", "M", "hint", false);
                    else
                        SundrixBinding.ShowPromptWithTwoFields("P", "M", "user", "password", false);
                    Check.Equal("prompt|P|M|Cancel,OK", Screens(), "a prompt");
                    PluginHost.Tap((int)tap[1], fields);
                    PluginHost.RunFrame();
                    Check.Equal((string)tap[2], string.Join(" ", heard.ToArray()), string.Join(",", fields));
                }
            }
            finally
            {
                SundrixManager.PromptTextEntered -= one;
                SundrixManager.PromptTextsEntered -= two;
                SundrixManager.PromptCancelled -= cancelled;
                SundrixManager.AlertButtonClicked -= clicked;
            }
        }

        public static void ComposersWriteWhatIsSentIntoTheOutbox()
        {
            string root = PluginHost.NewCase();
            List<string> heard = new List<string>();
            Action<string> mail = result => heard.Add("mail " + result);
            Action<string> sms = result => heard.Add("sms " + result);
            SundrixManager.MailComposerFinished += mail;
            SundrixManager.SMSComposerFinished += sms;
            try
            {
                SundrixBinding.ShowSMSComposer("hello");
                Check.Equal("sms|||Cancel,Send", Screens(), "the message composer");
                PluginHost.Tap(1, null);
                SundrixBinding.ShowMailComposer("a@example.com", "Hi", "<b>x</b>", true);
                PluginHost.Tap(0, null);
                string attachment = Path.Combine(root, "shot.png");
                File.WriteAllBytes(attachment, new byte[] { 1, 2, 3, 4 });
                SundrixBinding.ShowMailComposerWithAttachment(attachment, "image/png", "screenshot.png", "b@example.com", "Shot", "see", false);
                PluginHost.Tap(1, null);
                SundrixBinding.ShowMailComposerWithAttachment(Path.Combine(root, "missing.png"), "image/png", "m.png", "c@example.com", "None", "", false);
                Check.Equal("", Screens(), "a missing attachment shows nothing");
                PluginHost.RunFrame();
                Check.Equal("sms Sent | mail Cancelled | mail Sent", string.Join(" | ", heard.ToArray()), "results");
                string[] sent = Directory.GetFiles(PluginHost.Outbox());
                Array.Sort(sent, StringComparer.Ordinal);
                List<string> kinds = new List<string>();
                string eml = null;
                string text = null;
                foreach (string path in sent)
                {
                    kinds.Add(Path.GetExtension(path));
                    if (path.EndsWith(".eml"))
                        eml = File.ReadAllText(path);
                    else
                        text = File.ReadAllText(path);
                }
                kinds.Sort(StringComparer.Ordinal);
                Check.Equal(".eml .sms", string.Join(" ", kinds.ToArray()), "one mail and one message sent, the cancelled one not");
                Check.True(eml.Contains("To: b@example.com") && eml.Contains("filename=\"screenshot.png\"") && eml.Contains("AQIDBA=="), "the mail and its attachment: " + eml);
                Check.True(text.Contains("hello") && !text.Contains("To:"), "no recipients: " + text);
            }
            finally
            {
                SundrixManager.MailComposerFinished -= mail;
                SundrixManager.SMSComposerFinished -= sms;
            }
        }

        public static void NotificationTextsDecodeToDictionariesOrNull()
        {
            PluginHost.NewCase();
            List<string> heard = new List<string>();
            Action<Dictionary<string, object>> received = values => heard.Add(Plugins.Describe(values));
            Action<Dictionary<string, object>> atLaunch = values => heard.Add("launch " + Plugins.Describe(values));
            SundrixManager.RemoteNotificationReceived += received;
            SundrixManager.RemoteNotificationReceivedAtLaunch += atLaunch;
            try
            {
                string[][] cases = {
                    new[] { "remoteNotificationWasReceived", "", "null" },
                    new[] { "remoteNotificationWasReceived", "[1]", "null" },
                    new[] { "remoteNotificationWasReceived", "{\"alert\":\"hi\",\"badge\":2}", "Dictionary`2{alert: \"hi\", badge: 2}" },
                    new[] { "remoteNotificationWasReceivedAtLaunch", "{\"sound\":\"a\"}", "launch Dictionary`2{sound: \"a\"}" },
                };
                foreach (string[] row in cases)
                {
                    heard.Clear();
                    PluginHost.PostMessage("SundrixManager", row[0], row[1]);
                    PluginHost.RunFrame();
                    Check.Equal(row[2], string.Join(" | ", heard.ToArray()), row[0] + " " + row[1]);
                }
            }
            finally
            {
                SundrixManager.RemoteNotificationReceived -= received;
                SundrixManager.RemoteNotificationReceivedAtLaunch -= atLaunch;
                Plugins.Logs();
            }
        }

        public static void ThePushServiceRegistrationStartsOnlyOnceItHasAKey()
        {
            PluginHost.NewCase();
            List<string> heard = new List<string>();
            Action<string> token = text => heard.Add("token " + text);
            Action<string> finished = error => heard.Add("finished " + (error ?? "null"));
            SundrixManager.RemoteRegistrationSucceeded += token;
            SundrixManager.PushServiceRegistrationFinished += finished;
            try
            {
                SundrixManager.pushServiceKey = null;
                PluginHost.PostMessage("SundrixManager", "remoteRegistrationDidSucceed", "ab01");
                PluginHost.RunFrame();
                PluginHost.RunFrame();
                Check.Equal("ab01", SundrixManager.deviceToken, "stored");
                Check.Equal("token ab01", string.Join(" | ", heard.ToArray()), "no registration without a key");
                heard.Clear();
                SundrixBinding.SetPushServiceCredentials("key", new List<string> { "news" });
                Check.Equal("news", SundrixManager.pushServiceCategories[0], "categories kept");
                SundrixBinding.SetPushServiceCredentials("key");
                Check.True(SundrixManager.pushServiceCategories == null, "and dropped by the key-only form");
                PluginHost.PostMessage("SundrixManager", "remoteRegistrationDidSucceed", "cd02");
                PluginHost.RunFrame();
                PluginHost.RunFrame();
                // No service address is set here: the registration ends with that error.
                Check.Equal("token cd02 | finished No push service address is set", string.Join(" | ", heard.ToArray()), "the registration ran");
            }
            finally
            {
                SundrixManager.pushServiceKey = null;
                SundrixManager.RemoteRegistrationSucceeded -= token;
                SundrixManager.PushServiceRegistrationFinished -= finished;
            }
        }

        public static void TheDevicesOwnRegistrationAnswersWithAToken()
        {
            PluginHost.NewCase();
            List<string> heard = new List<string>();
            Action<string> token = text => heard.Add(text);
            Action<string> failed = text => heard.Add("failed " + text);
            SundrixManager.RemoteRegistrationSucceeded += token;
            SundrixManager.RemoteRegistrationFailed += failed;
            try
            {
                SundrixBinding.RegisterForRemoteNotifications(7);
                PluginHost.RunFrame();
                Check.Equal(1, heard.Count, "one answer");
                Check.True(heard[0].Length == 64 && heard[0].ToLowerInvariant() == heard[0], "a lowercase hexadecimal token: " + heard[0]);
                Check.Equal(heard[0], SundrixManager.deviceToken, "kept");
            }
            finally
            {
                SundrixManager.RemoteRegistrationSucceeded -= token;
                SundrixManager.RemoteRegistrationFailed -= failed;
            }
        }

        static void WritePngHeader(string path, int width, int height)
        {
            byte[] bytes = { 0x89, (byte)'P', (byte)'N', (byte)'G', 13, 10, 26, 10, 0, 0, 0, 13, (byte)'I', (byte)'H', (byte)'D', (byte)'R',
                             (byte)(width >> 24), (byte)(width >> 16), (byte)(width >> 8), (byte)width,
                             (byte)(height >> 24), (byte)(height >> 16), (byte)(height >> 8), (byte)height, 8, 6, 0, 0, 0 };
            File.WriteAllBytes(path, bytes);
        }

        public static void ImageSizesComeAsTwoCommaSeparatedNumbers()
        {
            string root = PluginHost.NewCase();
            // plugin answer, size
            object[][] answers = {
                new object[] { "640,960", new Vector2(640, 960) },
                new object[] { "1,2,3", Vector2.zero },
                new object[] { "", Vector2.zero },
                new object[] { "a,b", Vector2.zero },
                new object[] { null, Vector2.zero },
            };
            foreach (object[] row in answers)
                Check.Equal((Vector2)row[1], SundrixBinding.ParseImageSize((string)row[0]), "\"" + row[0] + "\"");
            string png = Path.Combine(root, "a.png");
            WritePngHeader(png, 640, 960);
            string jpeg = Path.Combine(root, "b.jpg");
            // SOI, an APP0 segment, then a baseline frame header: 8 bits, 300 high, 200 wide.
            File.WriteAllBytes(jpeg, new byte[] { 0xFF, 0xD8, 0xFF, 0xE0, 0, 4, 0, 0, 0xFF, 0xC0, 0, 11, 8, 1, 44, 0, 200, 3 });
            File.WriteAllText(Path.Combine(root, "c.png"), "not an image");
            string[][] files = { new[] { "a.png", "(640.0, 960.0)" }, new[] { "b.jpg", "(200.0, 300.0)" }, new[] { "c.png", "(0.0, 0.0)" },
                                 new[] { "missing.png", "(0.0, 0.0)" } };
            foreach (string[] row in files)
                Check.Equal(row[1], SundrixBinding.GetImageSize(Path.Combine(root, row[0])).ToString(), row[0]);
        }

        public static void DeviceIdentifiersAreRandomHexKeptAcrossCalls()
        {
            PluginHost.NewCase();
            string local = SundrixBinding.GetUniqueDeviceIdentifier();
            string global = SundrixBinding.GetUniqueGlobalDeviceIdentifier();
            foreach (string id in new[] { local, global })
            {
                Check.Equal(32, id.Length, id);
                foreach (char c in id)
                    Check.True((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'), id);
            }
            Check.True(local != global, "two identifiers");
            Check.Equal(local, SundrixBinding.GetUniqueDeviceIdentifier(), "kept");
            SundrixBinding.SetBadgeCount(3);
            Check.Equal(3, SundrixBinding.GetBadgeCount(), "badge");
            PluginHost.SetNotificationTypes(5);
            Check.Equal(5, SundrixBinding.GetEnabledRemoteNotificationTypes(), "enabled types");
        }

        public static void TheManagerObjectIsMadeOnceAndPhotoAnswersSkipDestroyedTargets()
        {
            PluginHost.NewCase();
            Action first = () => { };
            Action<string> second = path => { };
            SundrixManager.ImagePickerCancelled += first;
            SundrixManager.ImageSavedToDocuments += second;
            try
            {
                Check.Equal(1, Object.FindObjectsOfType(typeof(SundrixManager)).Length, "one manager");
                Check.True(GameObject.Find("SundrixManager") != null, "named after its class");
            }
            finally
            {
                SundrixManager.ImagePickerCancelled -= first;
                SundrixManager.ImageSavedToDocuments -= second;
            }
        }

        public static void SetGameObjectActiveReachesEveryChild()
        {
            PluginHost.NewCase();
            GameObject root = new GameObject("Root");
            GameObject child = new GameObject("Child");
            GameObject grandChild = new GameObject("GrandChild");
            child.transform.parent = root.transform;
            grandChild.transform.parent = child.transform;
            try
            {
                PluginUtilities.SetGameObjectActive(root, false);
                Check.False(root.activeSelf || child.activeSelf || grandChild.activeSelf, "none active");
                PluginUtilities.SetGameObjectActive(root, true);
                Check.True(root.activeSelf && child.activeSelf && grandChild.activeSelf, "all active");
            }
            finally
            {
                Object.DestroyImmediate(root);
            }
        }
    }
}
