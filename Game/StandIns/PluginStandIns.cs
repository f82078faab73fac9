using System;
using System.Collections.Generic;
using IlvarEngine;

// The plugin managers and bindings the menu world calls that the plugin library does not carry
// yet. Each manager receives its plugin's messages by name (object named after the class, through
// the shared callback host) and raises class-wide events; the bindings keep what they were asked
// in plain fields and answer from there (off the device nothing is shown or posted). Main thread.

public class FacebookManager : CallbackManagerBase
{
    static FacebookManager()
    {
        CallbackManagerBase.InitializeManager(typeof(FacebookManager));
    }

    public static event Action SessionOpened;
    public static event Action<string> Shared;
    public static event Action<string> ShareFailed;
    public static event Action<bool> ComposerCompleted;

    public void sessionOpened(string text) { Action h = SessionOpened; if (h != null) h(); }
    public void shared(string text) { Action<string> h = Shared; if (h != null) h(text); }
    public void shareFailed(string text) { Action<string> h = ShareFailed; if (h != null) h(text); }
    public void composerCompleted(string text) { Action<bool> h = ComposerCompleted; if (h != null) h(text == "1" || text == "true"); }
}

public class TwitterManager : CallbackManagerBase
{
    static TwitterManager()
    {
        CallbackManagerBase.InitializeManager(typeof(TwitterManager));
    }

    public static event Action LoggedIn;
    public static event Action Posted;
    public static event Action<string> PostFailed;
    public static event Action<bool> ComposerCompleted;

    public void loggedIn(string text) { Action h = LoggedIn; if (h != null) h(); }
    public void posted(string text) { Action h = Posted; if (h != null) h(); }
    public void postFailed(string text) { Action<string> h = PostFailed; if (h != null) h(text); }
    public void composerCompleted(string text) { Action<bool> h = ComposerCompleted; if (h != null) h(text == "1" || text == "true"); }
}

// Off the device there is no composer and no account: sharing ends at the binding.
public static class FacebookBinding
{
    public static bool LoggedIn;
    public static string LastComposerText;

    public static bool IsComposerSupported() { return false; }
    public static bool CanUserUseComposer() { return false; }
    public static bool IsLoggedIn() { return LoggedIn; }
    public static void Logout() { LoggedIn = false; }

    public static void ShowComposer(string text, string imagePath, string link)
    {
        LastComposerText = text;
    }
}

public static class TwitterBinding
{
    public static bool LoggedIn;
    public static string ConsumerKey = "";
    public static string LastTweetText;
    public static string LastStatus;

    public static void Init(string consumerKey, string consumerSecret) { ConsumerKey = consumerKey ?? ""; }
    public static bool IsTweetSheetSupported() { return false; }
    public static bool CanUserTweet() { return false; }
    public static bool IsLoggedIn() { return LoggedIn; }
    public static void Logout() { LoggedIn = false; }

    public static void ShowTweetComposer(string text, string imagePath, string link)
    {
        LastTweetText = text;
    }

    public static void PostStatusUpdate(string text)
    {
        LastStatus = text;
    }
}
