using System;
using System.Collections;
using System.Collections.Generic;
using System.Globalization;
using System.Text;
using IlvarEngine;
using Object = IlvarEngine.Object;

// One request of a Graph batch: its method, relative address and parameters.
public class FacebookBatchRequest
{
    public Dictionary<string, string> parameters = new Dictionary<string, string>();
    Dictionary<string, object> m_Request = new Dictionary<string, object>();

    public FacebookBatchRequest(string relativeUrl, string method)
    {
        m_Request["method"] = (method ?? "").ToUpperInvariant();
        m_Request["relative_url"] = relativeUrl;
    }

    public void AddParameter(string key, string value)
    {
        parameters[key] = value;
    }

    // The body is form text: keys and values are escaped, so a value holding "&" or "=" cannot add
    // parameters of its own.
    public Dictionary<string, object> ToRequestDictionary()
    {
        if (parameters.Count > 0)
        {
            StringBuilder body = new StringBuilder();
            foreach (KeyValuePair<string, string> entry in parameters)
                body.Append(WWW.EscapeURL(entry.Key ?? "")).Append('=').Append(WWW.EscapeURL(entry.Value ?? "")).Append('&');
            body.Length -= 1;
            m_Request["body"] = body.ToString();
        }
        return m_Request;
    }
}

// The social network's Graph client: its own web requests, run as coroutines on its host
// behaviour and signed with the session's access token. Main thread.
public class FacebookGraphClient : RestClientBase
{
    // Where the Graph and the legacy REST calls go: settings, on this machine unless set.
    public static string GraphBaseAddress = "http://127.0.0.1:8765/graph/";
    public static string LegacyRestBaseAddress = "http://127.0.0.1:8765/rest/";

    const string kTokenName = "access_token";
    const string kScoresEdge = "/scores";
    const string kOAuthPath = "oauth/access_token";
    const string kNoTokenToExtend = "The access token cannot be extended: there is none";
    const string kNoAppToken = "A score cannot be posted without the application's access token (GetAppAccessToken)";
    const string kNoUser = "A score cannot be posted without a user identifier";

    static FacebookGraphClient s_Instance;

    public static FacebookGraphClient Instance
    {
        get
        {
            if (s_Instance == null)
                s_Instance = new FacebookGraphClient();
            return s_Instance;
        }
    }

    public string AccessToken { get; set; }
    public string AppAccessToken { get; set; }

    public FacebookGraphClient()
    {
        BaseUrl = GraphBaseAddress;
        LogRequests = false;
        TreatResponseAsJson = true;
    }

    public override IEnumerator Send(string path, HttpMethodKind method, Dictionary<string, object> parameters, Action<string, object> callback)
    {
        if (parameters == null)
            parameters = new Dictionary<string, object>();
        if (!parameters.ContainsKey(kTokenName))
            parameters[kTokenName] = AccessToken;
        return base.Send(path, method, parameters, callback);
    }

    public void GraphRequest(string path, Action<string, object> completion)
    {
        GraphRequest(path, HttpMethodKind.Get, null, completion);
    }

    public void GraphRequest(string path, HttpMethodKind method, Action<string, object> completion)
    {
        GraphRequest(path, method, null, completion);
    }

    public void GraphRequest(string path, HttpMethodKind method, Dictionary<string, object> parameters, Action<string, object> completion)
    {
        HostBehaviour.StartCoroutine(Send(path, method, parameters, completion));
    }

    public void BatchRequest(IEnumerable<FacebookBatchRequest> requests, Action<string, object> completion)
    {
        ArrayList descriptions = new ArrayList();
        foreach (FacebookBatchRequest request in requests)
            descriptions.Add(request.ToRequestDictionary());
        Dictionary<string, object> parameters = new Dictionary<string, object>();
        parameters["batch"] = JsonHelpers.ListToJson(descriptions);
        GraphRequest("", HttpMethodKind.Post, parameters, completion);
    }

    // The legacy base applies to this request alone: the request composes its address in the
    // routine's first step, which runs inside StartCoroutine.
    public void RestRequest(string restMethod, HttpMethodKind method, Dictionary<string, object> parameters, Action<string, object> completion)
    {
        if (parameters == null)
            parameters = new Dictionary<string, object>();
        if (!parameters.ContainsKey("format"))
            parameters["format"] = "json";
        string saved = BaseUrl;
        BaseUrl = LegacyRestBaseAddress;
        try
        {
            HostBehaviour.StartCoroutine(Send("method/" + restMethod, method, parameters, completion));
        }
        finally
        {
            BaseUrl = saved;
        }
    }

    static Dictionary<string, object> Parameters(params string[] pairs)
    {
        Dictionary<string, object> parameters = new Dictionary<string, object>();
        for (int i = 0; i + 1 < pairs.Length; i += 2)
            parameters[pairs[i]] = pairs[i + 1];
        return parameters;
    }

    public void PostMessage(string message, Action<string, object> completion)
    {
        GraphRequest("me/feed", HttpMethodKind.Post, Parameters("message", message), completion);
    }

    public void PostMessage(string message, string link, string linkName, Action<string, object> completion)
    {
        GraphRequest("me/feed", HttpMethodKind.Post, Parameters("message", message, "link", link, "name", linkName), completion);
    }

    public void PostMessage(string message, string link, string linkName, string linkToImage, string caption, Action<string, object> completion)
    {
        GraphRequest("me/feed", HttpMethodKind.Post, Parameters("message", message, "link", link, "name", linkName, "picture", linkToImage, "caption", caption),
                     completion);
    }

    public void PostImage(byte[] image, string message, Action<string, object> completion)
    {
        PostImageToAlbum(image, message, "me/photos", completion);
    }

    public void PostImageToAlbum(byte[] image, string caption, string albumPath, Action<string, object> completion)
    {
        Dictionary<string, object> parameters = Parameters("message", caption);
        parameters["picture"] = image;
        GraphRequest(albumPath, HttpMethodKind.Post, parameters, completion);
    }

    public void GetFriends(Action<string, object> completion)
    {
        GraphRequest("me/friends", completion);
    }

    // Without a token the completion is called at once with no date, so callers waiting on it
    // are not left waiting for ever.
    public void ExtendAccessToken(string appId, string appSecret, Action<DateTime?> completion)
    {
        if (AccessToken == null)
        {
            Debug.LogError(kNoTokenToExtend);
            if (completion != null)
                completion(null);
            return;
        }
        Dictionary<string, object> parameters = Parameters("client_id", appId, "client_secret", appSecret, "grant_type", "fb_exchange_token",
                                                           "fb_exchange_token", AccessToken);
        GraphRequest(kOAuthPath, HttpMethodKind.Get, parameters, new TokenExchangeHandler(this, completion).Handle);
    }

    public void GetAppAccessToken(string appId, string appSecret, Action<string> completion)
    {
        Dictionary<string, object> parameters = Parameters("client_id", appId, "client_secret", appSecret, "grant_type", "client_credentials");
        GraphRequest(kOAuthPath, HttpMethodKind.Get, parameters, new AppTokenHandler(this, completion).Handle);
    }

    public void PostScore(string userId, int score, Action<bool> completion)
    {
        if (AppAccessToken == null)
        {
            Debug.Log(kNoAppToken);
            if (completion != null)
                completion(false);
            return;
        }
        if (userId == null)
        {
            Debug.Log(kNoUser);
            if (completion != null)
                completion(false);
            return;
        }
        Dictionary<string, object> parameters = Parameters("score", score.ToString(CultureInfo.InvariantCulture), "app_access_token", AppAccessToken,
                                                           kTokenName, AppAccessToken);
        GraphRequest(userId + kScoresEdge, HttpMethodKind.Post, parameters, new BooleanResultHandler(completion).Handle);
    }

    public void GetScores(string userId, Action<string, object> completion)
    {
        GraphRequest(userId + kScoresEdge, completion);
    }

    public void AttachToHost(GameObject host, MonoBehaviour behaviour)
    {
        Object.DontDestroyOnLoad(host);
        HostObject = host;
        HostBehaviour = behaviour;
    }
}
