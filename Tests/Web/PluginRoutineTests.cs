using System;
using System.Collections;
using System.Collections.Generic;
using System.IO;
using IlvarEngine;
using Object = IlvarEngine.Object;

namespace IlvarTests
{
    public static class PluginRoutineTests
    {
        // What a routine yields, step by step: "end" (WaitForEndOfFrame), "1s" (WaitForSeconds), "frame" (null).
        static string Kind(object yielded)
        {
            if (yielded == null)
                return "frame";
            if (yielded is WaitForEndOfFrame)
                return "end";
            if (yielded is WaitForSeconds)
                return "1s";
            return yielded.GetType().Name;
        }

        static string NewFileName()
        {
            return "shot-" + Guid.NewGuid().ToString("N") + ".png";
        }

        public static void ScreenshotWaitsAtMostItsFrameLimitThenGivesUp()
        {
            int[][] cases = {
                // target frame rate, frames allowed
                new[] {30, 900},
                new[] {0, 300},
                new[] {15, 300},
                new[] {60, 1800},
            };
            int saved = Application.targetFrameRate;
            WebHost.SetHardwareModel("iPhone5,1");
            foreach (int[] c in cases)
            {
                Application.targetFrameRate = c[0];
                Check.Equal(c[1], ScreenshotRoutine.FrameLimit(), "limit at " + c[0]);
                ScreenshotRoutine routine = new ScreenshotRoutine(NewFileName());
                TestHost.TakeLogMessages();
                Check.True(routine.MoveNext() && Kind(routine.Current) == "end", "first the end of the frame");
                int frames = 0;
                while (routine.MoveNext())
                {
                    Check.Equal("frame", Kind(routine.Current), "frame by frame");
                    if (++frames > 10000)
                        break;
                }
                // The capture never appears: the wait for it, then as long again for its length.
                Check.Equal(2 * c[1], frames, "frames at rate " + c[0]);
                Check.False(routine.Captured, "not captured");
                string[] logs = TestHost.TakeLogMessages();
                Check.True(logs.Length == 1 && logs[0].Contains(routine.FileName), "one notice: " + string.Join(" | ", logs));
            }
            Application.targetFrameRate = saved;
            WebHost.SetHardwareModel(null);
        }

        public static void ScreenshotEndsOnceTheFileLengthHolds()
        {
            object[][] cases = {
                // hardware model, generation, the yields up to the end
                new object[] {"iPad3,1", 12, "end 1s frame"},
                new object[] {"iPad3,3", 12, "end 1s frame"},
                new object[] {"iPhone5,1", 13, "end frame"},
                new object[] {"iPad3,4", 16, "end frame"},
                new object[] {"iPad99,1", 10002, "end 1s frame"},
            };
            foreach (object[] c in cases)
            {
                WebHost.SetHardwareModel((string)c[0]);
                Check.Equal((int)c[1], (int)iPhone.generation, "generation of " + c[0]);
                string name = NewFileName();
                string path = ScreenshotRoutine.FullPath(name);
                File.WriteAllBytes(path, new byte[] {1, 2, 3});
                ScreenshotRoutine routine = new ScreenshotRoutine(name);
                List<string> yields = new List<string>();
                while (routine.MoveNext() && yields.Count < 10)
                    yields.Add(Kind(routine.Current));
                Check.Equal(c[2], string.Join(" ", yields.ToArray()), "yields on " + c[0]);
                Check.True(routine.Captured, "captured on " + c[0]);
                File.Delete(path);
            }
            WebHost.SetHardwareModel(null);

            // The file grows between checks: done after two equal non-zero lengths.
            string growing = NewFileName();
            string growingPath = ScreenshotRoutine.FullPath(growing);
            ScreenshotRoutine grow = new ScreenshotRoutine(growing);
            Check.True(grow.MoveNext() && grow.MoveNext(), "waiting for the file");
            File.WriteAllBytes(growingPath, new byte[] {1});
            int[] appends = { 2, 0 };
            int checks = 0;
            bool running = true;
            while ((running = grow.MoveNext()) && checks < 5)
            {
                if (checks < appends.Length && appends[checks] > 0)
                    File.AppendAllText(growingPath, new string('x', appends[checks]));
                ++checks;
            }
            Check.False(running, "ended");
            // Seen: the file's arrival (1 byte, then the frame ends), 3 bytes, 3 bytes again.
            Check.Equal(2, checks, "frames until the length held");
            File.Delete(growingPath);

            string empty = NewFileName();
            File.WriteAllBytes(ScreenshotRoutine.FullPath(empty), new byte[0]);
            ScreenshotRoutine zero = new ScreenshotRoutine(empty);
            List<string> zeroYields = new List<string>();
            while (zero.MoveNext())
                zeroYields.Add(Kind(zero.Current));
            Check.Equal("end", string.Join(" ", zeroYields.ToArray()), "an empty file ends on the first check");
            File.Delete(ScreenshotRoutine.FullPath(empty));
        }

        // The player reports itself as the iPhone player: the routine runs on its host behaviour.
        public static void MailWaitsForTheScreenshotAndOpensTheComposer()
        {
            Check.Equal(RuntimePlatform.IPhonePlayer, Application.platform, "the iPhone player");
            GameObject host = new GameObject("mail host");
            MonoBehaviour behaviour = host.AddComponent<RestClientHost>();
            WebHost.ClearScreenshot();
            WebHost.TakeMailComposers();
            behaviour.StartCoroutine(PluginCoroutines.MailScreenshotRoutine(behaviour, "to@x", "subject", "body", true));
            Check.True(WebHost.FramesUntil(() => WebHost.PendingScreenshotPath() != ""), "a capture asked for");
            string fileName = Path.GetFileName(WebHost.PendingScreenshotPath());
            Check.True(fileName.EndsWith(".png") && fileName.Length == 36 + 4, "a GUID and the image extension: " + fileName);
            string path = ScreenshotRoutine.FullPath(fileName);
            File.WriteAllBytes(path, new byte[] {1, 2, 3});
            string[] composers = new string[0];
            Check.True(WebHost.FramesUntil(() => (composers = WebHost.TakeMailComposers()).Length > 0), "the composer opened");
            Check.Equal(1, composers.Length, "one composer");
            foreach (string part in new[] { "To: to@x", "Subject: subject", "text/html", "body", "image/png", "screenshot.png" })
                Check.True(composers[0].Contains(part), "the mail has " + part + ": " + composers[0]);
            File.Delete(path);

            // A capture that never comes opens nothing.
            WebHost.ClearScreenshot();
            behaviour.StartCoroutine(PluginCoroutines.MailScreenshotRoutine(behaviour, "to@x", "s", "b", false));
            for (int i = 0; i < 700; ++i)
                WebHost.Frame();
            Check.Equal(0, WebHost.TakeMailComposers().Length, "no composer without the file");
            Check.True(WebHost.Log().Contains("was not written"), "the give-up noticed");
            Object.Destroy(host);
            WebHost.ClearScreenshot();
        }

        public static void ImageDownloadsReachTheirCallbacks()
        {
            object[][] cases = {
                // route, images, errors
                new object[] {"/picture.png", "3x2", ""},
                new object[] {"/missing", "", "error"},
            };
            foreach (object[] c in cases)
            {
                List<string> images = new List<string>();
                List<string> errors = new List<string>();
                IEnumerator routine = PluginCoroutines.ImageDownloadRoutine(WebHost.ServerURL((string)c[0]), t => images.Add(t.width + "x" + t.height),
                                                                            e => errors.Add(e));
                Check.True(routine.MoveNext(), "yields the request");
                WWW request = (WWW)routine.Current;
                WebHost.Done(request);
                Check.False(routine.MoveNext(), "then ends");
                Check.Equal(c[1], c[0].Equals("/missing") ? "" : string.Join(",", images.ToArray()), "images of " + c[0]);
                Check.Equal(c[2], errors.Count == 1 ? "error" : "", "errors of " + c[0] + ": " + string.Join(",", errors.ToArray()));
                Check.Throws<NullReferenceException>(() => { bool d = request.isDone; }, "disposed after " + c[0]);
            }
            // Dropped while waiting: the request goes too.
            IEnumerator dropped = PluginCoroutines.ImageDownloadRoutine(WebHost.ServerURL("/slow"), null, null);
            dropped.MoveNext();
            WWW slow = (WWW)dropped.Current;
            ((IDisposable)dropped).Dispose();
            Check.Throws<NullReferenceException>(() => { bool d = slow.isDone; }, "disposed when abandoned");
            TestHost.TakeLogMessages();
        }

        public static void PushRegistrationSendsItsEscapedValues()
        {
            string saved = PluginCoroutines.PushServiceAddressFormat;
            List<string> finished = new List<string>();
            Action<string> heard = error => finished.Add(error == null ? "null" : "error " + error);
            // The manager's token as the platform's answer sets it (no key yet: no routine of its own).
            SundrixManager.pushServiceKey = null;
            SundrixManager manager = (SundrixManager)Object.FindObjectOfType(typeof(SundrixManager));
            manager.remoteRegistrationDidSucceed("tok en");
            SundrixManager.pushServiceKey = "K&1";
            SundrixManager.PushServiceRegistrationFinished += heard;
            try
            {
                PluginCoroutines.PushServiceAddressFormat = "";
                WebHost.Drive(PluginCoroutines.PushRegistrationRoutine(), 10);
                Check.Equal(0, WebHost.RequestCount("/push"), "no address: nothing sent");
                Check.Equal(1, finished.Count, "the event hears why");
                Check.True(finished[0].StartsWith("error "), "an error text: " + finished[0]);

                PluginCoroutines.PushServiceAddressFormat = WebHost.ServerURL("/push") + "?key={0}&device={1}&token={2}";
                string device = WWW.EscapeURL(SystemInfo.deviceUniqueIdentifier);
                object[][] cases = {
                    // tags, query
                    new object[] {new string[0], "key=K%261&device=" + device + "&token=tok+en"},
                    new object[] {new[] {"a b", "c,d", "e"}, "key=K%261&device=" + device + "&token=tok+en&t=a+b,c%2cd,e"},
                };
                foreach (object[] c in cases)
                {
                    finished.Clear();
                    SundrixManager.pushServiceCategories = new List<string>((string[])c[0]);
                    IEnumerator routine = PluginCoroutines.PushRegistrationRoutine();
                    Check.True(routine.MoveNext(), "yields the request");
                    WWW request = (WWW)routine.Current;
                    WebHost.Done(request);
                    Check.False(routine.MoveNext(), "ends");
                    Check.Equal("GET /push?" + c[1], WebHost.LastRequestLine("/push"), "key, device, token and tags");
                    Check.Equal("null", string.Join(",", finished.ToArray()), "success: no error text");
                    Check.Throws<NullReferenceException>(() => { bool d = request.isDone; }, "disposed");
                }
                SundrixManager.PushServiceRegistrationFinished -= heard;
                finished.Clear();
                WebHost.Drive(PluginCoroutines.PushRegistrationRoutine(), 10);
                Check.Equal(0, finished.Count, "no handlers: not raised");
            }
            finally
            {
                SundrixManager.PushServiceRegistrationFinished -= heard;
                SundrixManager.pushServiceKey = null;
                SundrixManager.pushServiceCategories = null;
                PluginCoroutines.PushServiceAddressFormat = saved;
            }
        }

        public static void TokenHandlersReadTheirAnswers()
        {
            FacebookGraphClient tokens = new FacebookGraphClient();
            List<string> dates = new List<string>();
            TokenExchangeHandler exchange = new TokenExchangeHandler(tokens, date => dates.Add(date.HasValue ? "date" : "none"));
            DateTime before = DateTime.Now;
            DateTime? received = null;
            new TokenExchangeHandler(tokens, date => received = date).Handle(null, "access_token=T&expires=3600");
            Check.Equal("T", tokens.AccessToken, "the token stored");
            Check.True(received.HasValue && Math.Abs((received.Value - before.AddHours(1)).TotalSeconds) < 5, "an hour from now: " + received);

            object[][] failures = {
                // error, result, what the logged error holds
                new object[] {null, "oops=1", "oops=1"},
                new object[] {"the network", null, "the network"},
                new object[] {null, 12.0, ""},
                new object[] {null, "access_token=U&expires=soon", "access_token=U"},
            };
            foreach (object[] f in failures)
            {
                dates.Clear();
                TestHost.TakeLogMessages();
                exchange.Handle((string)f[0], f[1]);
                Check.Equal("none", string.Join(",", dates.ToArray()), "no date for " + f[1]);
                string[] logs = TestHost.TakeLogMessages();
                Check.True(logs.Length == 1 && logs[0].StartsWith("[Error]") && logs[0].Contains((string)f[2]), "one error: " + string.Join(" | ", logs));
            }
            Check.Equal("T", tokens.AccessToken, "the token kept");

            string[][] appCases = {
                // answer, token passed on
                new[] {"access_token=A1", "A1"},
                new[] {"access_token=Xaccess_token=Y", "XY"},
                new[] {"A1", "null"},
                new[] {"xaccess_token=A1", "null"},
            };
            foreach (string[] a in appCases)
            {
                string passed = "unset";
                tokens.AppAccessToken = "old";
                new AppTokenHandler(tokens, t => passed = t ?? "null").Handle(null, a[0]);
                Check.Equal(a[1], passed, "app token of " + a[0]);
                Check.Equal(a[1] == "null" ? "old" : a[1], tokens.AppAccessToken, "stored for " + a[0]);
            }
            string notText = "unset";
            new AppTokenHandler(tokens, t => notText = t ?? "null").Handle("e", null);
            Check.Equal("null", notText, "no text");

            object[][] checks = {
                new object[] {null, true, true},
                new object[] {null, false, false},
                new object[] {"e", true, false},
                new object[] {null, "true", false},
                new object[] {null, null, false},
            };
            foreach (object[] b in checks)
            {
                bool? got = null;
                new BooleanResultHandler(v => got = v).Handle((string)b[0], b[1]);
                Check.Equal(b[2], got.Value, "boolean of " + b[0] + " " + b[1]);
            }
            TestHost.TakeLogMessages();
        }
    }
}
