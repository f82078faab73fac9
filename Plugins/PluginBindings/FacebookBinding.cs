using System;
using System.Collections;
using System.Collections.Generic;
using System.Runtime.InteropServices;
using IlvarEngine;

// The social plugin's Facebook calls: the session, web dialogs, requests made with the session and
// the system composer. Each reaches its entry point only on the iPhone player; elsewhere it does
// nothing and answers the neutral value. Answers come back as FacebookManager's events; the Graph
// client's token follows the session. Main thread.
public static class FacebookBinding
{
    const string kPermissionSeparator = ",";

    static FacebookBinding()
    {
        // The first use of the manager makes its receiving object.
        FacebookManager.BeforeSessionOpened += RefreshGraphToken;
    }

    static bool OnDevice
    {
        get { return Application.platform == RuntimePlatform.IPhonePlayer; }
    }

    [DllImport("__Internal")]
    static extern void _facebookInit();
    [DllImport("__Internal")]
    static extern string _facebookGetAppLaunchUrl();
    [DllImport("__Internal")]
    static extern void _facebookSetSessionLoginBehavior(int behavior);
    [DllImport("__Internal")]
    static extern void _facebookEnableFrictionlessRequests();
    [DllImport("__Internal")]
    static extern void _facebookRenewCredentialsForAllFacebookAccounts();
    [DllImport("__Internal")]
    [return: MarshalAs(UnmanagedType.I1)]
    static extern bool _facebookIsLoggedIn();
    [DllImport("__Internal")]
    static extern string _facebookGetFacebookAccessToken();
    [DllImport("__Internal")]
    static extern string _facebookGetSessionPermissions();
    [DllImport("__Internal")]
    static extern void _facebookLoginUsingDeprecatedAuthorizationFlowWithRequestedPermissions(string permissions, string urlSchemeSuffix);
    [DllImport("__Internal")]
    static extern void _facebookLoginWithRequestedPermissions(string permissions, string urlSchemeSuffix);
    [DllImport("__Internal")]
    static extern void _facebookReauthorizeWithReadPermissions(string permissions);
    [DllImport("__Internal")]
    static extern void _facebookReauthorizeWithPublishPermissions(string permissions, int defaultAudience);
    [DllImport("__Internal")]
    static extern void _facebookLogout();
    [DllImport("__Internal")]
    static extern void _facebookShowDialog(string dialogType, string optionsJson);
    [DllImport("__Internal")]
    static extern void _facebookRestRequest(string restMethod, string httpMethod, string parametersJson);
    [DllImport("__Internal")]
    static extern void _facebookGraphRequest(string graphPath, string httpMethod, string parametersJson);
    [DllImport("__Internal")]
    [return: MarshalAs(UnmanagedType.I1)]
    static extern bool _facebookIsFacebookComposerSupported();
    [DllImport("__Internal")]
    [return: MarshalAs(UnmanagedType.I1)]
    static extern bool _facebookCanUserUseFacebookComposer();
    [DllImport("__Internal")]
    static extern void _facebookShowFacebookComposer(string message, string imagePath, string link);

    // BeforeSessionOpened's subscriber: the Graph client takes the plugin's token.
    public static void RefreshGraphToken()
    {
        FacebookGraphClient.Instance.AccessToken = GetAccessToken();
    }

    public static void Init()
    {
        if (OnDevice)
            _facebookInit();
        FacebookGraphClient.Instance.AccessToken = GetAccessToken();
    }

    public static string GetAppLaunchUrl()
    {
        return OnDevice ? _facebookGetAppLaunchUrl() : "";
    }

    public static void SetSessionLoginBehavior(int behavior)
    {
        if (OnDevice)
            _facebookSetSessionLoginBehavior(behavior);
    }

    public static void EnableFrictionlessRequests()
    {
        if (OnDevice)
            _facebookEnableFrictionlessRequests();
    }

    public static void RenewCredentialsForAllFacebookAccounts()
    {
        if (OnDevice)
            _facebookRenewCredentialsForAllFacebookAccounts();
    }

    public static bool IsSessionValid()
    {
        return OnDevice && _facebookIsLoggedIn();
    }

    // The name older scripts use.
    public static bool IsLoggedIn()
    {
        return IsSessionValid();
    }

    public static string GetAccessToken()
    {
        return OnDevice ? _facebookGetFacebookAccessToken() : "";
    }

    public static List<object> GetSessionPermissions()
    {
        if (!OnDevice)
            return new List<object>();
        return JsonHelpers.ListFromJson(_facebookGetSessionPermissions());
    }

    public static void LoginUsingDeprecatedAuthorizationFlow(string[] permissions)
    {
        LoginUsingDeprecatedAuthorizationFlow(permissions, null);
    }

    public static void LoginUsingDeprecatedAuthorizationFlow(string[] permissions, string urlSchemeSuffix)
    {
        if (OnDevice)
            _facebookLoginUsingDeprecatedAuthorizationFlowWithRequestedPermissions(Join(permissions), urlSchemeSuffix ?? "");
    }

    public static void Login()
    {
        Login(new string[0], null);
    }

    public static void Login(string[] permissions)
    {
        Login(permissions, null);
    }

    public static void Login(string[] permissions, string urlSchemeSuffix)
    {
        if (!OnDevice)
            return;
        string joined = permissions == null || permissions.Length == 0 ? "" : Join(permissions);
        _facebookLoginWithRequestedPermissions(joined, urlSchemeSuffix ?? "");
    }

    public static void ReauthorizeWithReadPermissions(string[] permissions)
    {
        if (OnDevice)
            _facebookReauthorizeWithReadPermissions(Join(permissions));
    }

    public static void ReauthorizeWithPublishPermissions(string[] permissions, int defaultAudience)
    {
        if (OnDevice)
            _facebookReauthorizeWithPublishPermissions(Join(permissions), defaultAudience);
    }

    public static void Logout()
    {
        if (OnDevice)
            _facebookLogout();
        FacebookGraphClient.Instance.AccessToken = "";
    }

    public static void ShowDialog(string dialogType, Dictionary<string, string> options)
    {
        if (OnDevice)
            _facebookShowDialog(dialogType, PluginJson.EncodeDictionary(options));
    }

    public static void RestRequest(string restMethod, string httpMethod, Hashtable parameters)
    {
        if (!OnDevice)
            return;
        string json = PluginJson.EncodeTable(parameters);
        if (json != null)
            _facebookRestRequest(restMethod, httpMethod, json);
    }

    public static void GraphRequest(string graphPath, string httpMethod, Hashtable parameters)
    {
        if (!OnDevice)
            return;
        string json = PluginJson.EncodeTable(parameters);
        if (json != null)
            _facebookGraphRequest(graphPath, httpMethod, json);
    }

    public static bool IsFacebookComposerSupported()
    {
        return OnDevice && _facebookIsFacebookComposerSupported();
    }

    public static bool CanUserUseFacebookComposer()
    {
        return OnDevice && _facebookCanUserUseFacebookComposer();
    }

    public static void ShowFacebookComposer(string message)
    {
        ShowFacebookComposer(message, null, null);
    }

    public static void ShowFacebookComposer(string message, string imagePath, string link)
    {
        if (OnDevice)
            _facebookShowFacebookComposer(message ?? "", imagePath ?? "", link ?? "");
    }

    static string Join(string[] permissions)
    {
        return string.Join(kPermissionSeparator, permissions ?? new string[0]);
    }
}
