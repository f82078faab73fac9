using System;
using System.Collections.Generic;
using IlvarEngine;

// Receives the social plugin's Twitter messages on the object "TwitterManager" and raises its
// class-wide events; a message nobody listens to is dropped undecoded. The object is made on the
// first use of the class. Main thread.
public class TwitterManager : MonoBehaviour
{
    static TwitterManager()
    {
        CallbackManagerBase.Initialize(typeof(TwitterManager));
    }

    public static event Action TwitterLoginSucceeded;
    public static event Action<string> TwitterLoginFailed;
    public static event Action TwitterPostSucceeded;
    public static event Action<string> TwitterPostFailed;
    public static event Action<List<object>> TwitterHomeTimelineReceived;
    public static event Action<string> TwitterHomeTimelineFailed;
    public static event Action<object> TwitterRequestCompleted;
    public static event Action<string> TwitterRequestFailed;
    public static event Action<bool> TweetSheetCompleted;

    public void twitterLoginSucceeded(string empty)
    {
        if (TwitterLoginSucceeded != null)
            TwitterLoginSucceeded();
    }

    public void twitterLoginDidFail(string error)
    {
        if (TwitterLoginFailed != null)
            TwitterLoginFailed(error);
    }

    public void twitterPostSucceeded(string empty)
    {
        if (TwitterPostSucceeded != null)
            TwitterPostSucceeded();
    }

    public void twitterPostDidFail(string error)
    {
        if (TwitterPostFailed != null)
            TwitterPostFailed(error);
    }

    public void twitterHomeTimelineDidFinish(string json)
    {
        if (TwitterHomeTimelineReceived != null)
            TwitterHomeTimelineReceived(Decoded(() => JsonHelpers.ListFromJson(json)));
    }

    public void twitterHomeTimelineDidFail(string error)
    {
        if (TwitterHomeTimelineFailed != null)
            TwitterHomeTimelineFailed(error);
    }

    public void twitterRequestDidFinish(string json)
    {
        if (TwitterRequestCompleted != null)
            TwitterRequestCompleted(Decoded(() => JsonCodec.DecodeJson(json, true)));
    }

    public void twitterRequestDidFail(string error)
    {
        if (TwitterRequestFailed != null)
            TwitterRequestFailed(error);
    }

    // The service's answer decoded; one that does not convert (a number out of range, an escape that
    // is not hexadecimal) is no value, as any undecodable answer, so the listeners still hear.
    static T Decoded<T>(Func<T> decode) where T : class
    {
        try
        {
            return decode();
        }
        catch (FormatException e)
        {
            Debug.LogError("Twitter: the service's answer did not decode: " + e.Message);
            return null;
        }
    }

    public void tweetSheetCompleted(string result)
    {
        if (TweetSheetCompleted != null)
            TweetSheetCompleted(result == "1");
    }
}
