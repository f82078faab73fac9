using System;
using System.Collections;
using System.Collections.Generic;
using System.Text;
using IlvarEngine;
using Object = IlvarEngine.Object;

public enum HttpMethodKind
{
    Get = 0,
    Post = 1,
    Put = 2,
}

// The empty behaviour that runs the REST clients' request coroutines.
public class RestClientHost : MonoBehaviour
{
}

// Base of the web-service clients: a request names a path below BaseUrl, a method, parameters and a
// completion that receives (error text, null) or (null, the body, decoded when it is JSON). Requests
// run as coroutines on a hidden persistent host object, so plain client objects can use WWW. Main
// thread only.
public class RestClientBase
{
    public const string HostObjectName = "RestClientHost";
    private const string kMethodOverrideHeader = "X-HTTP-Method-Override";

    // Put in front of every path as it is (no separator added).
    public string BaseUrl;
    public bool LogRequests;
    public bool TreatResponseAsJson;

    private GameObject m_HostObject;
    private MonoBehaviour m_HostBehaviour;

    public virtual void HandleResponse(WWW request, Action<string, object> callback)
    {
        string error = request.error;
        if (error != null)
        {
            callback(error, null);
            return;
        }
        string body = request.text;
        if (IsJsonResponse(request))
        {
            object decoded;
            try
            {
                decoded = JsonCodec.Decode(body);
            }
            catch (FormatException)
            {
                // A number or \u escape that does not convert: undecodable like any other body.
                decoded = null;
            }
            callback(null, decoded ?? body);
            return;
        }
        callback(null, body);
    }

    // PUT travels as a POST carrying the override header.
    public virtual Hashtable HeadersForMethod(HttpMethodKind method)
    {
        if (method != HttpMethodKind.Put)
            return null;
        Hashtable headers = new Hashtable();
        headers[kMethodOverrideHeader] = "PUT";
        return headers;
    }

    public virtual WWW BuildRequest(string path, HttpMethodKind method, Dictionary<string, object> parameters)
    {
        StringBuilder url = new StringBuilder(BaseUrl + path);
        WWWForm form = method != HttpMethodKind.Get ? new WWWForm() : null;
        if (parameters != null && parameters.Count > 0)
        {
            if (method == HttpMethodKind.Get)
            {
                string separator = path.Contains("?") ? "&" : "?";
                foreach (KeyValuePair<string, object> entry in parameters)
                {
                    string value = entry.Value as string;
                    if (value == null)
                        continue;
                    url.Append(separator).Append(WWW.EscapeURL(entry.Key)).Append('=').Append(WWW.EscapeURL(value));
                    separator = "&";
                }
            }
            else
            {
                foreach (KeyValuePair<string, object> entry in parameters)
                {
                    if (entry.Value is string)
                        form.AddField(entry.Key, (string)entry.Value);
                    else if (entry.Value is byte[])
                        form.AddBinaryData(entry.Key, (byte[])entry.Value);
                }
            }
        }
        if (LogRequests)
            Debug.Log("REST request: " + url);
        return form != null ? new WWW(url.ToString(), form) : new WWW(url.ToString());
    }

    // The request's coroutine, not started.
    public virtual IEnumerator Send(string path, HttpMethodKind method, Dictionary<string, object> parameters, Action<string, object> callback)
    {
        return new RestRequestRoutine(this, path, method, parameters, callback);
    }

    // Found by name, or made and kept across level loads, when none is held or it was destroyed.
    public virtual GameObject HostObject
    {
        get
        {
            if (m_HostObject == null)
            {
                m_HostObject = GameObject.Find(HostObjectName);
                if (m_HostObject == null)
                {
                    m_HostObject = new GameObject(HostObjectName);
                    Object.DontDestroyOnLoad(m_HostObject);
                }
            }
            return m_HostObject;
        }
        set { m_HostObject = value; }
    }

    public MonoBehaviour HostBehaviour
    {
        get
        {
            if (m_HostBehaviour == null)
                m_HostBehaviour = HostObject.AddComponent<RestClientHost>();
            return m_HostBehaviour;
        }
        set { m_HostBehaviour = value; }
    }

    // JSON by its content type (or by TreatResponseAsJson), and only when the body opens an array
    // or object. The type is lowered by the invariant rules ("TEXT/JAVASCRIPT" under a Turkish
    // culture would lower to a dotless i).
    public bool IsJsonResponse(WWW request)
    {
        bool json = TreatResponseAsJson;
        if (!json)
        {
            foreach (KeyValuePair<string, string> header in request.responseHeaders)
            {
                if (header.Key.ToLowerInvariant() != "content-type")
                    continue;
                string value = header.Value.ToLowerInvariant();
                if (value.Contains("/json") || value.Contains("/javascript"))
                    json = true;
            }
        }
        if (json)
        {
            string body = request.text;
            json = body.StartsWith("[", StringComparison.Ordinal) || body.StartsWith("{", StringComparison.Ordinal);
        }
        return json;
    }

    public void StartGet(string path, Action<string, object> callback)
    {
        StartGet(path, null, callback);
    }

    public void StartGet(string path, Dictionary<string, object> parameters, Action<string, object> callback)
    {
        HostBehaviour.StartCoroutine(Send(path, HttpMethodKind.Get, parameters, callback));
    }

    public void StartPost(string path, Action<string, object> callback)
    {
        StartPost(path, null, callback);
    }

    public void StartPost(string path, Dictionary<string, object> parameters, Action<string, object> callback)
    {
        HostBehaviour.StartCoroutine(Send(path, HttpMethodKind.Post, parameters, callback));
    }

    public void StartPut(string path, Action<string, object> callback)
    {
        StartPut(path, null, callback);
    }

    public void StartPut(string path, Dictionary<string, object> parameters, Action<string, object> callback)
    {
        HostBehaviour.StartCoroutine(Send(path, HttpMethodKind.Put, parameters, callback));
    }
}

// One request: builds it, waits for it, logs and hands the answer over, and disposes the request
// however it ends (a throwing callback or a routine dropped half-way included).
public class RestRequestRoutine : IEnumerator, IDisposable
{
    private readonly RestClientBase m_Client;
    private readonly string m_Path;
    private readonly HttpMethodKind m_Method;
    private readonly Dictionary<string, object> m_Parameters;
    private readonly Action<string, object> m_Callback;
    private WWW m_Request;
    private StringBuilder m_HeaderLog;
    private int m_Step;

    public RestRequestRoutine(RestClientBase client, string path, HttpMethodKind method, Dictionary<string, object> parameters, Action<string, object> callback)
    {
        m_Client = client;
        m_Path = path;
        m_Method = method;
        m_Parameters = parameters;
        m_Callback = callback;
    }

    public WWW Request
    {
        get { return m_Request; }
    }

    public object Current
    {
        get { return m_Step == 1 ? m_Request : null; }
    }

    public bool MoveNext()
    {
        if (m_Step == 0)
        {
            m_Step = 2;
            string path = m_Path.StartsWith("/") ? m_Path.Substring(1) : m_Path;
            m_Request = m_Client.BuildRequest(path, m_Method, m_Parameters);
            m_Step = 1;
            return true;
        }
        if (m_Step != 1)
            return false;
        m_Step = 2;
        try
        {
            if (m_Client.LogRequests)
            {
                Debug.Log("REST error: " + m_Request.error);
                Debug.Log("REST response: " + m_Request.text);
                m_HeaderLog = new StringBuilder("REST response headers:\n");
                foreach (KeyValuePair<string, string> header in m_Request.responseHeaders)
                    m_HeaderLog.Append("  ").Append(header.Key).Append(": ").Append(header.Value).Append('\n');
                Debug.Log(m_HeaderLog.ToString());
            }
            if (m_Callback != null)
                m_Client.HandleResponse(m_Request, m_Callback);
        }
        finally
        {
            Dispose();
        }
        return false;
    }

    public void Reset()
    {
        throw new NotSupportedException();
    }

    public void Dispose()
    {
        m_Step = 2;
        if (m_Request != null)
        {
            m_Request.Dispose();
            m_Request = null;
        }
    }
}
