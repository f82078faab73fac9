using System;
using System.Collections;
using System.Collections.Generic;
using IlvarEngine;

// Receives the social plugin's Facebook messages on the object "FacebookManager" and raises its
// class-wide events; the session's token goes to the Graph client. The object is made on the first
// use of the class. Main thread.
public class FacebookManager : CallbackManagerBase
{
    static FacebookManager()
    {
        CallbackManagerBase.Initialize(typeof(FacebookManager));
    }

    public static event Action SessionOpened;
    public static event Action BeforeSessionOpened;
    public static event Action<string> LoginFailed;
    public static event Action<string> DialogCompleted;
    public static event Action<string> DialogFailed;
    public static event Action<object> GraphRequestCompleted;
    public static event Action<string> GraphRequestFailed;
    public static event Action<object> RestRequestCompleted;
    public static event Action<string> RestRequestFailed;
    public static event Action<bool> FacebookComposerCompleted;
    public static event Action ReauthorizationSucceeded;
    public static event Action<string> ReauthorizationFailed;

    // The message's token wins over what the plugin answered while the first event ran.
    public void sessionOpened(string accessToken)
    {
        Fire(BeforeSessionOpened);
        FacebookGraphClient.Instance.AccessToken = accessToken;
        Fire(SessionOpened);
    }

    public void loginFailed(string error) { Fire(LoginFailed, error); }
    public void dialogCompletedWithUrl(string url) { Fire(DialogCompleted, url); }
    public void dialogFailedWithError(string error) { Fire(DialogFailed, error); }

    // Nobody listening: the answer is not even decoded.
    public void graphRequestCompleted(string json)
    {
        if (GraphRequestCompleted != null)
            Fire(GraphRequestCompleted, JsonHelpers.ObjectFromJson(json));
    }

    public void graphRequestFailed(string error) { Fire(GraphRequestFailed, error); }

    public void restRequestCompleted(string json)
    {
        if (RestRequestCompleted != null)
            Fire(RestRequestCompleted, JsonHelpers.ObjectFromJson(json));
    }

    public void restRequestFailed(string error) { Fire(RestRequestFailed, error); }
    public void facebookComposerCompleted(string result) { Fire(FacebookComposerCompleted, result == "1"); }
    public void reauthorizationSucceeded(string empty) { Fire(ReauthorizationSucceeded); }
    public void reauthorizationFailed(string error) { Fire(ReauthorizationFailed, error); }
}
