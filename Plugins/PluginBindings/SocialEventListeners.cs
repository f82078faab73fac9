using System;
using System.Collections;
using System.Collections.Generic;
using IlvarEngine;

// Logs the Facebook manager's events while enabled (all but BeforeSessionOpened): a component to put
// on an object while trying the plugin out.
public class FacebookEventListener : MonoBehaviour
{
    void OnEnable()
    {
        FacebookManager.SessionOpened += OnSessionOpened;
        FacebookManager.LoginFailed += OnLoginFailed;
        FacebookManager.DialogCompleted += OnDialogCompleted;
        FacebookManager.DialogFailed += OnDialogFailed;
        FacebookManager.GraphRequestCompleted += OnGraphRequestCompleted;
        FacebookManager.GraphRequestFailed += OnGraphRequestFailed;
        FacebookManager.RestRequestCompleted += OnRestRequestCompleted;
        FacebookManager.RestRequestFailed += OnRestRequestFailed;
        FacebookManager.FacebookComposerCompleted += OnComposerCompleted;
        FacebookManager.ReauthorizationSucceeded += OnReauthorizationSucceeded;
        FacebookManager.ReauthorizationFailed += OnReauthorizationFailed;
    }

    void OnDisable()
    {
        FacebookManager.SessionOpened -= OnSessionOpened;
        FacebookManager.LoginFailed -= OnLoginFailed;
        FacebookManager.DialogCompleted -= OnDialogCompleted;
        FacebookManager.DialogFailed -= OnDialogFailed;
        FacebookManager.GraphRequestCompleted -= OnGraphRequestCompleted;
        FacebookManager.GraphRequestFailed -= OnGraphRequestFailed;
        FacebookManager.RestRequestCompleted -= OnRestRequestCompleted;
        FacebookManager.RestRequestFailed -= OnRestRequestFailed;
        FacebookManager.FacebookComposerCompleted -= OnComposerCompleted;
        FacebookManager.ReauthorizationSucceeded -= OnReauthorizationSucceeded;
        FacebookManager.ReauthorizationFailed -= OnReauthorizationFailed;
    }

    void OnSessionOpened() { Debug.Log("Facebook session opened"); }
    void OnLoginFailed(string error) { Debug.Log("Facebook login failed: " + error); }
    void OnDialogCompleted(string url) { Debug.Log("Facebook dialog completed: " + url); }
    void OnDialogFailed(string error) { Debug.Log("Facebook dialog failed: " + error); }

    void OnGraphRequestCompleted(object result)
    {
        Debug.Log("Facebook Graph request completed:");
        DebugDump.LogObject(result);
    }

    void OnGraphRequestFailed(string error) { Debug.Log("Facebook Graph request failed: " + error); }

    void OnRestRequestCompleted(object result)
    {
        Debug.Log("Facebook REST request completed:");
        DebugDump.LogObject(result);
    }

    void OnRestRequestFailed(string error) { Debug.Log("Facebook REST request failed: " + error); }
    void OnComposerCompleted(bool sent) { Debug.Log("Facebook composer completed, post sent: " + sent); }
    void OnReauthorizationSucceeded() { Debug.Log("Facebook reauthorization succeeded"); }
    void OnReauthorizationFailed(string error) { Debug.Log("Facebook reauthorization failed: " + error); }
}

// Logs the Twitter manager's events while enabled.
public class TwitterEventListener : MonoBehaviour
{
    void OnEnable()
    {
        TwitterManager.TwitterLoginSucceeded += OnLoginSucceeded;
        TwitterManager.TwitterLoginFailed += OnLoginFailed;
        TwitterManager.TwitterPostSucceeded += OnPostSucceeded;
        TwitterManager.TwitterPostFailed += OnPostFailed;
        TwitterManager.TwitterHomeTimelineReceived += OnHomeTimelineReceived;
        TwitterManager.TwitterHomeTimelineFailed += OnHomeTimelineFailed;
        TwitterManager.TwitterRequestCompleted += OnRequestCompleted;
        TwitterManager.TwitterRequestFailed += OnRequestFailed;
        TwitterManager.TweetSheetCompleted += OnTweetSheetCompleted;
    }

    void OnDisable()
    {
        TwitterManager.TwitterLoginSucceeded -= OnLoginSucceeded;
        TwitterManager.TwitterLoginFailed -= OnLoginFailed;
        TwitterManager.TwitterPostSucceeded -= OnPostSucceeded;
        TwitterManager.TwitterPostFailed -= OnPostFailed;
        TwitterManager.TwitterHomeTimelineReceived -= OnHomeTimelineReceived;
        TwitterManager.TwitterHomeTimelineFailed -= OnHomeTimelineFailed;
        TwitterManager.TwitterRequestCompleted -= OnRequestCompleted;
        TwitterManager.TwitterRequestFailed -= OnRequestFailed;
        TwitterManager.TweetSheetCompleted -= OnTweetSheetCompleted;
    }

    void OnLoginSucceeded() { Debug.Log("Twitter login succeeded"); }
    void OnLoginFailed(string error) { Debug.Log("Twitter login failed: " + error); }
    void OnPostSucceeded() { Debug.Log("Twitter post succeeded"); }
    void OnPostFailed(string error) { Debug.Log("Twitter post failed: " + error); }

    void OnHomeTimelineReceived(List<object> timeline)
    {
        Debug.Log("Twitter home timeline received with " + (timeline != null ? timeline.Count : 0) + " entries");
        DebugDump.LogObject(timeline);
    }

    void OnHomeTimelineFailed(string error) { Debug.Log("Twitter home timeline failed: " + error); }

    void OnRequestCompleted(object result)
    {
        if (result == null)
        {
            Debug.Log("Twitter request completed without a decoded answer");
            return;
        }
        Debug.Log("Twitter request completed:");
        DebugDump.LogObject(result);
    }

    void OnRequestFailed(string error) { Debug.Log("Twitter request failed: " + error); }
    void OnTweetSheetCompleted(bool sent) { Debug.Log("Tweet sheet completed, tweet sent: " + sent); }
}
