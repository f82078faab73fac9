using System;
using System.Collections;
using System.Collections.Generic;
using System.Globalization;
using System.IO;
using IlvarEngine;

public delegate void TextureCallback(Texture2D texture);

public delegate void TextCallback(string text);

// Captures the screen to a file below the persistent data path and ends once the file is complete:
// it has had the same non-zero length on two consecutive frames. Captured tells whether it was.
public class ScreenshotRoutine : IEnumerator
{
    public const string PathSeparator = "/";
    private readonly IEnumerator m_Steps;

    public ScreenshotRoutine(string fileName)
    {
        FileName = fileName;
        m_Steps = Steps();
    }

    public string FileName { get; private set; }
    public bool Captured { get; private set; }

    public static string FullPath(string fileName)
    {
        return Application.persistentDataPath + PathSeparator + fileName;
    }

    // 300 frames, or 30 seconds' worth at a target frame rate above 15.
    public static int FrameLimit()
    {
        int rate = Application.targetFrameRate;
        return rate > 15 ? 30 * rate : 300;
    }

    // The third-generation iPad (and an iPad the engine does not know) writes its files late.
    public static bool NeedsExtraSecond(iPhoneGeneration generation)
    {
        return generation == iPhoneGeneration.iPad3Gen || generation == iPhoneGeneration.iPadUnknown;
    }

    private IEnumerator Steps()
    {
        yield return new WaitForEndOfFrame();
        Application.CaptureScreenshot(FileName);
        string path = FullPath(FileName);
        int limit = FrameLimit();
        int frames = 0;
        while (!File.Exists(path) && frames < limit)
        {
            ++frames;
            yield return null;
        }
        if (NeedsExtraSecond(iPhone.generation))
            yield return new WaitForSeconds(1.0f);
        // A capture that never appears would hold the caller for ever: a second limit ends it.
        long lastLength = 0;
        int missing = 0;
        while (true)
        {
            if (!File.Exists(path))
            {
                if (missing >= limit)
                {
                    Debug.Log("The screenshot " + path + " was not written");
                    yield break;
                }
                ++missing;
                yield return null;
                continue;
            }
            long length = new FileInfo(path).Length;
            if (length == lastLength)
            {
                Captured = true;
                yield break;
            }
            lastLength = length;
            yield return null;
        }
    }

    public object Current
    {
        get { return m_Steps.Current; }
    }

    public bool MoveNext()
    {
        return m_Steps.MoveNext();
    }

    public void Reset()
    {
        throw new NotSupportedException();
    }
}

// The plugin bindings' waiting operations: each returns the coroutine that the caller runs.
public static class PluginCoroutines
{
    public const string ImageExtension = ".png";
    public const string ImageMediaType = "image/png";
    public const string AttachmentName = "screenshot.png";
    public const string TagPrefix = "&t=";
    public const string TagSeparator = ",";

    // The push service's registration address: {0} the application key, {1} the device
    // identifier, {2} the push token. Empty (the default): nothing is sent.
    public static string PushServiceAddressFormat = "";

    public static IEnumerator MailScreenshotRoutine(MonoBehaviour host, string to, string subject, string body, bool isHtml)
    {
        if (Application.platform != RuntimePlatform.IPhonePlayer)
            yield break;
        string fileName = Guid.NewGuid().ToString() + ImageExtension;
        ScreenshotRoutine capture = new ScreenshotRoutine(fileName);
        yield return host.StartCoroutine(capture);
        if (!capture.Captured)
            yield break;
        SundrixBinding.ShowMailComposerWithAttachment(ScreenshotRoutine.FullPath(fileName), ImageMediaType, AttachmentName, to, subject, body, isHtml);
    }

    // Both callbacks may be called for one request: the error text and then a texture.
    public static IEnumerator ImageDownloadRoutine(string url, TextureCallback onImage, TextCallback onError)
    {
        WWW request = new WWW(url);
        try
        {
            yield return request;
            if (request.error != null && onError != null)
                onError(request.error);
            Texture2D texture = request.texture;
            if (texture != null && onImage != null)
                onImage(texture);
        }
        finally
        {
            request.Dispose();
        }
    }

    // The registration URL of the general manager's key, tags and push token, its values
    // URL-escaped; null when no address is set.
    public static string PushRegistrationURL()
    {
        if (string.IsNullOrEmpty(PushServiceAddressFormat))
            return null;
        string url = string.Format(CultureInfo.InvariantCulture, PushServiceAddressFormat, WWW.EscapeURL(SundrixManager.pushServiceKey ?? ""),
                                   WWW.EscapeURL(SystemInfo.deviceUniqueIdentifier ?? ""), WWW.EscapeURL(SundrixManager.deviceToken ?? ""));
        IList<string> tags = SundrixManager.pushServiceCategories;
        if (tags != null && tags.Count > 0)
        {
            string[] escaped = new string[tags.Count];
            for (int i = 0; i < tags.Count; i++)
                escaped[i] = WWW.EscapeURL(tags[i] ?? "");
            url += TagPrefix + string.Join(TagSeparator, escaped);
        }
        return url;
    }

    public static IEnumerator PushRegistrationRoutine()
    {
        string url = PushRegistrationURL();
        if (url == null)
        {
            SundrixManager.RaisePushServiceRegistrationFinished("No push service address is set");
            yield break;
        }
        WWW request = new WWW(url);
        try
        {
            yield return request;
            SundrixManager.RaisePushServiceRegistrationFinished(request.error);
        }
        finally
        {
            request.Dispose();
        }
    }
}

// The token handlers' shared literals.
public static class GraphTokenAnswer
{
    public const string TokenPrefix = "access_token=";
    public const string TokenName = "access_token";
    public const string ExpiryName = "expires";
}

// The token extension's answer: "access_token=T&expires=S" stores T and reports now + S seconds.
public class TokenExchangeHandler
{
    private const string kFailure = "The access token could not be extended: ";
    private readonly FacebookGraphClient m_Client;
    private readonly Action<DateTime?> m_Callback;

    public TokenExchangeHandler(FacebookGraphClient client, Action<DateTime?> callback)
    {
        m_Client = client;
        m_Callback = callback;
    }

    public void Handle(string error, object result)
    {
        string text = result as string;
        if (text != null && text.StartsWith(GraphTokenAnswer.TokenPrefix))
        {
            Dictionary<string, string> values = UrlQuery.Parse(text);
            string token;
            string expires;
            double seconds;
            if (values.TryGetValue(GraphTokenAnswer.TokenName, out token) && values.TryGetValue(GraphTokenAnswer.ExpiryName, out expires) &&
                double.TryParse(expires, NumberStyles.Float, CultureInfo.InvariantCulture, out seconds))
            {
                m_Client.AccessToken = token;
                if (m_Callback != null)
                    m_Callback(DateTime.Now.AddSeconds(seconds));
                return;
            }
        }
        Debug.LogError(kFailure + (text != null ? text : error));
        if (m_Callback != null)
            m_Callback(null);
    }
}

// The application token's answer: the text with the prefix removed becomes the client's token.
public class AppTokenHandler
{
    private readonly FacebookGraphClient m_Client;
    private readonly Action<string> m_Callback;

    public AppTokenHandler(FacebookGraphClient client, Action<string> callback)
    {
        m_Client = client;
        m_Callback = callback;
    }

    public void Handle(string error, object result)
    {
        string text = result as string;
        if (text != null && text.StartsWith(GraphTokenAnswer.TokenPrefix))
        {
            m_Client.AppAccessToken = text.Replace(GraphTokenAnswer.TokenPrefix, "");
            if (m_Callback != null)
                m_Callback(m_Client.AppAccessToken);
            return;
        }
        if (m_Callback != null)
            m_Callback(null);
    }
}

// A check's answer: the boolean when it is one and there was no error, else false.
public class BooleanResultHandler
{
    private readonly Action<bool> m_Callback;

    public BooleanResultHandler(Action<bool> callback)
    {
        m_Callback = callback;
    }

    public void Handle(string error, object result)
    {
        if (m_Callback != null)
            m_Callback(error == null && result is bool && (bool)result);
    }
}
