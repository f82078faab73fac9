using System;
using System.Collections.Generic;
using System.Runtime.InteropServices;
using IlvarEngine;

// The social plugin's Twitter calls: signing in, posts, the home timeline, signed API requests and
// the system's tweet sheet. Each reaches its entry point only on the iPhone player; elsewhere it
// does nothing and answers the neutral value. Answers come back as TwitterManager's events. Main
// thread.
public static class TwitterBinding
{
    static bool OnDevice
    {
        get { return Application.platform == RuntimePlatform.IPhonePlayer; }
    }

    [DllImport("__Internal")]
    static extern void _twitterInit(string consumerKey, string consumerSecret);
    [DllImport("__Internal")]
    [return: MarshalAs(UnmanagedType.I1)]
    static extern bool _twitterIsLoggedIn();
    [DllImport("__Internal")]
    static extern string _twitterLoggedInUsername();
    [DllImport("__Internal")]
    static extern void _twitterLogin(string username, string password);
    [DllImport("__Internal")]
    static extern void _twitterShowOauthLoginDialog();
    [DllImport("__Internal")]
    static extern void _twitterLogout();
    [DllImport("__Internal")]
    static extern void _twitterPostStatusUpdate(string status);
    [DllImport("__Internal")]
    static extern void _twitterPostStatusUpdateWithImage(string status, string imagePath);
    [DllImport("__Internal")]
    static extern void _twitterGetHomeTimeline();
    [DllImport("__Internal")]
    static extern void _twitterPerformRequest(string httpMethod, string path, string parametersJson);
    [DllImport("__Internal")]
    [return: MarshalAs(UnmanagedType.I1)]
    static extern bool _twitterIsTweetSheetSupported();
    [DllImport("__Internal")]
    [return: MarshalAs(UnmanagedType.I1)]
    static extern bool _twitterCanUserTweet();
    [DllImport("__Internal")]
    static extern void _twitterShowTweetComposer(string message, string imagePath, string link);

    // The application's own key and secret; every later request is signed with them.
    public static void Init(string consumerKey, string consumerSecret)
    {
        if (OnDevice)
            _twitterInit(consumerKey ?? "", consumerSecret ?? "");
    }

    public static bool IsLoggedIn()
    {
        return OnDevice && _twitterIsLoggedIn();
    }

    // Empty when nobody is signed in; null when the stored login names no user.
    public static string LoggedInUsername()
    {
        return OnDevice ? _twitterLoggedInUsername() : "";
    }

    public static void Login(string username, string password)
    {
        if (OnDevice)
            _twitterLogin(username, password);
    }

    public static void ShowOauthLoginDialog()
    {
        if (OnDevice)
            _twitterShowOauthLoginDialog();
    }

    public static void Logout()
    {
        if (OnDevice)
            _twitterLogout();
    }

    public static void PostStatusUpdate(string status)
    {
        if (OnDevice)
            _twitterPostStatusUpdate(status);
    }

    public static void PostStatusUpdate(string status, string pathToImage)
    {
        if (OnDevice)
            _twitterPostStatusUpdateWithImage(status, pathToImage);
    }

    public static void GetHomeTimeline()
    {
        if (OnDevice)
            _twitterGetHomeTimeline();
    }

    public static void PerformRequest(string methodType, string path, Dictionary<string, string> parameters)
    {
        if (OnDevice)
            _twitterPerformRequest(methodType, path, parameters != null ? PluginJson.EncodeDictionary(parameters) : null);
    }

    public static bool IsTweetSheetSupported()
    {
        return OnDevice && _twitterIsTweetSheetSupported();
    }

    public static bool CanUserTweet()
    {
        return OnDevice && _twitterCanUserTweet();
    }

    public static void ShowTweetComposer(string status)
    {
        ShowTweetComposer(status, null, null);
    }

    public static void ShowTweetComposer(string status, string pathToImage)
    {
        ShowTweetComposer(status, pathToImage, null);
    }

    public static void ShowTweetComposer(string status, string pathToImage, string link)
    {
        if (OnDevice)
            _twitterShowTweetComposer(status, pathToImage, link);
    }
}
