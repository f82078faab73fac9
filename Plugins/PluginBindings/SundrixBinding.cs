using System;
using System.Collections;
using System.Collections.Generic;
using System.Globalization;
using System.Runtime.InteropServices;
using IlvarEngine;

// The photo source the general plugin offers.
public enum PhotoPromptType
{
    Camera = 0,
    Album = 1,
    CameraAndAlbum = 2,
}

// The general plugin's calls: dialogs, pages, composers, photos, notifications, identifiers. Each
// reaches its entry point only on the iPhone player; elsewhere it does nothing and answers the
// neutral value. Answers come back as SundrixManager's events. Main thread.
public static class SundrixBinding
{
    // What GetCurrentLanguage answers off the device.
    public const string OffDeviceLanguage = "en";
    const float kDefaultJpegQuality = 0.8f;
    const string kSizeSeparator = ",";

    static bool OnDevice
    {
        get { return Application.platform == RuntimePlatform.IPhonePlayer; }
    }

    [DllImport("__Internal")]
    [return: MarshalAs(UnmanagedType.I1)]
    static extern bool _sundrixApplicationCanOpenUrl(string url);
    [DllImport("__Internal")]
    static extern string _sundrixGetCurrentLanguage();
    [DllImport("__Internal")]
    static extern string _sundrixGetLocalizedString(string key, string defaultValue);
    [DllImport("__Internal")]
    static extern void _sundrixShowAlertWithTitleMessageAndButtons(string title, string message, string buttonTitlesJson);
    [DllImport("__Internal")]
    static extern void _sundrixSetPromptColors(uint border, uint gradientTop, uint gradientBottom);
    [DllImport("__Internal")]
    static extern void _sundrixShowPromptWithOneField(string title, string message, string placeholder, [MarshalAs(UnmanagedType.I1)] bool autocorrect);
    [DllImport("__Internal")]
    static extern void _sundrixShowPromptWithTwoFields(string title, string message, string placeholder1, string placeholder2,
                                                       [MarshalAs(UnmanagedType.I1)] bool autocorrect);
    [DllImport("__Internal")]
    static extern void _sundrixShowWebPage(string url, [MarshalAs(UnmanagedType.I1)] bool showControls);
    [DllImport("__Internal")]
    [return: MarshalAs(UnmanagedType.I1)]
    static extern bool _sundrixIsEmailAvailable();
    [DllImport("__Internal")]
    [return: MarshalAs(UnmanagedType.I1)]
    static extern bool _sundrixIsSMSAvailable();
    [DllImport("__Internal")]
    static extern void _sundrixShowMailComposer(string to, string subject, string body, [MarshalAs(UnmanagedType.I1)] bool isHtml);
    [DllImport("__Internal")]
    static extern void _sundrixShowMailComposerWithAttachment(string filePath, string mimeType, string attachmentName, string to, string subject, string body,
                                                              [MarshalAs(UnmanagedType.I1)] bool isHtml);
    [DllImport("__Internal")]
    static extern void _sundrixShowSMSComposer(string recipientsJson, string body);
    [DllImport("__Internal")]
    static extern void _sundrixShowActivityView();
    [DllImport("__Internal")]
    static extern void _sundrixHideActivityView();
    [DllImport("__Internal")]
    static extern void _sundrixShowBezelActivityViewWithLabel(string label);
    [DllImport("__Internal")]
    static extern void _sundrixShowBezelActivityViewWithImage(string label, string imagePath);
    [DllImport("__Internal")]
    static extern void _sundrixAskForReview(int launchCount, float hoursBetweenPrompts, string title, string message, string appStoreId);
    [DllImport("__Internal")]
    static extern void _sundrixAskForReviewImmediately(string title, string message, string appStoreId);
    [DllImport("__Internal")]
    static extern void _sundrixSetPopoverPoint(float x, float y);
    [DllImport("__Internal")]
    static extern void _sundrixPromptForPhoto(float scaleFactor, int promptType, float jpegQuality, [MarshalAs(UnmanagedType.I1)] bool allowsEditing);
    [DllImport("__Internal")]
    static extern void _sundrixResizeImageAtPath(string path, float width, float height);
    [DllImport("__Internal")]
    static extern string _sundrixGetImageSize(string path);
    [DllImport("__Internal")]
    static extern void _sundrixSaveImageToPhotoAlbum(string path);
    [DllImport("__Internal")]
    static extern void _sundrixSetUrbanAirshipCredentials(string key, string secret, string alias);
    [DllImport("__Internal")]
    static extern void _sundrixRegisterForRemoteNotifications(int types);
    [DllImport("__Internal")]
    static extern int _sundrixGetEnabledRemoteNotificationTypes();
    [DllImport("__Internal")]
    static extern int _sundrixGetBadgeCount();
    [DllImport("__Internal")]
    static extern void _sundrixSetBadgeCount(int count);
    [DllImport("__Internal")]
    static extern int _sundrixGetStatusBarOrientation();
    [DllImport("__Internal")]
    static extern string _sundrixUniqueDeviceIdentifier();
    [DllImport("__Internal")]
    static extern string _sundrixUniqueGlobalDeviceIdentifier();
    [DllImport("__Internal")]
    static extern void _sundrixInlineWebViewShow(int x, int y, int width, int height);
    [DllImport("__Internal")]
    static extern void _sundrixInlineWebViewClose();
    [DllImport("__Internal")]
    static extern void _sundrixInlineWebViewSetUrl(string url);
    [DllImport("__Internal")]
    static extern void _sundrixInlineWebViewSetFrame(int x, int y, int width, int height);

    public static bool CanOpenUrl(string url)
    {
        return OnDevice && _sundrixApplicationCanOpenUrl(url);
    }

    public static string GetCurrentLanguage()
    {
        return OnDevice ? _sundrixGetCurrentLanguage() : OffDeviceLanguage;
    }

    public static string GetLocalizedString(string key, string defaultValue)
    {
        return OnDevice ? _sundrixGetLocalizedString(key, defaultValue) : "";
    }

    public static void ShowAlertWithTitleMessageAndButton(string title, string message, string buttonTitle)
    {
        ShowAlertWithTitleMessageAndButtons(title, message, new string[] { buttonTitle });
    }

    public static void ShowAlertWithTitleMessageAndButtons(string title, string message, string[] buttonTitles)
    {
        if (OnDevice)
            _sundrixShowAlertWithTitleMessageAndButtons(title, message, TextListToJson(buttonTitles));
    }

    public static void SetPromptColors(uint borderColor, uint gradientStopOne, uint gradientStopTwo)
    {
        if (OnDevice)
            _sundrixSetPromptColors(borderColor, gradientStopOne, gradientStopTwo);
    }

    public static void ShowPromptWithOneField(string title, string message, string placeHolder, bool autocorrect)
    {
        if (OnDevice)
            _sundrixShowPromptWithOneField(title, message, placeHolder, autocorrect);
    }

    public static void ShowPromptWithTwoFields(string title, string message, string placeHolder1, string placeHolder2, bool autocorrect)
    {
        if (OnDevice)
            _sundrixShowPromptWithTwoFields(title, message, placeHolder1, placeHolder2, autocorrect);
    }

    public static void ShowWebPage(string url, bool showControls)
    {
        if (OnDevice)
            _sundrixShowWebPage(url, showControls);
    }

    public static bool IsEmailAvailable()
    {
        return OnDevice && _sundrixIsEmailAvailable();
    }

    public static bool IsSMSAvailable()
    {
        return OnDevice && _sundrixIsSMSAvailable();
    }

    public static void ShowMailComposer(string toAddress, string subject, string body, bool isHTML)
    {
        if (OnDevice)
            _sundrixShowMailComposer(toAddress, subject, body, isHTML);
    }

    public static void ShowMailComposerWithAttachment(string filePathToAttachment, string attachmentMimeType, string attachmentFilename, string toAddress,
                                                      string subject, string body, bool isHTML)
    {
        if (OnDevice)
            _sundrixShowMailComposerWithAttachment(filePathToAttachment, attachmentMimeType, attachmentFilename, toAddress, subject, body, isHTML);
    }

    // The caller runs the routine on the host.
    public static IEnumerator ShowMailComposerWithScreenshot(MonoBehaviour host, string toAddress, string subject, string body, bool isHTML)
    {
        return PluginCoroutines.MailScreenshotRoutine(host, toAddress, subject, body, isHTML);
    }

    public static void ShowSMSComposer(string body)
    {
        ShowSMSComposer(new string[0], body);
    }

    public static void ShowSMSComposer(string[] recipients, string body)
    {
        if (OnDevice)
            _sundrixShowSMSComposer(TextListToJson(recipients), body);
    }

    public static void ShowActivityView()
    {
        if (OnDevice)
            _sundrixShowActivityView();
    }

    public static void HideActivityView()
    {
        if (OnDevice)
            _sundrixHideActivityView();
    }

    public static void ShowBezelActivityViewWithLabel(string label)
    {
        if (OnDevice)
            _sundrixShowBezelActivityViewWithLabel(label);
    }

    public static void ShowBezelActivityViewWithImage(string label, string imagePath)
    {
        if (OnDevice)
            _sundrixShowBezelActivityViewWithImage(label, imagePath);
    }

    public static void AskForReview(int launchCount, float hoursBetweenPrompts, string title, string message, string iTunesAppId)
    {
        if (OnDevice)
            _sundrixAskForReview(launchCount, hoursBetweenPrompts, title, message, iTunesAppId);
    }

    public static void AskForReviewImmediately(string title, string message, string iTunesAppId)
    {
        if (OnDevice)
            _sundrixAskForReviewImmediately(title, message, iTunesAppId);
    }

    public static void SetPopoverPoint(float xPos, float yPos)
    {
        if (OnDevice)
            _sundrixSetPopoverPoint(xPos, yPos);
    }

    public static void PromptForPhoto(float scaledToSize)
    {
        PromptForPhoto(scaledToSize, PhotoPromptType.CameraAndAlbum, kDefaultJpegQuality, false);
    }

    public static void PromptForPhoto(float scaledToSize, PhotoPromptType promptType)
    {
        PromptForPhoto(scaledToSize, promptType, kDefaultJpegQuality, false);
    }

    public static void PromptForPhoto(float scaledToSize, PhotoPromptType promptType, float jpegCompression, bool allowsEditing)
    {
        if (OnDevice)
            _sundrixPromptForPhoto(scaledToSize, (int)promptType, jpegCompression, allowsEditing);
    }

    public static void ResizeImageAtPath(string filePath, float width, float height)
    {
        if (OnDevice)
            _sundrixResizeImageAtPath(filePath, width, height);
    }

    public static Vector2 GetImageSize(string filePath)
    {
        if (!OnDevice)
            return Vector2.zero;
        return ParseImageSize(_sundrixGetImageSize(filePath));
    }

    // "<width>,<height>"; anything else is (0, 0).
    public static Vector2 ParseImageSize(string answer)
    {
        if (answer == null)
            return Vector2.zero;
        string[] parts = answer.Split(new string[] { kSizeSeparator }, StringSplitOptions.None);
        float width;
        float height;
        if (parts.Length != 2 || !float.TryParse(parts[0], NumberStyles.Float, CultureInfo.InvariantCulture, out width) ||
            !float.TryParse(parts[1], NumberStyles.Float, CultureInfo.InvariantCulture, out height))
            return Vector2.zero;
        return new Vector2(width, height);
    }

    public static void SaveImageToPhotoAlbum(string filePath)
    {
        if (OnDevice)
            _sundrixSaveImageToPhotoAlbum(filePath);
    }

    public static void SetUrbanAirshipCredentials(string appKey, string appSecret)
    {
        SetUrbanAirshipCredentials(appKey, appSecret, null);
    }

    public static void SetUrbanAirshipCredentials(string appKey, string appSecret, string alias)
    {
        if (OnDevice)
            _sundrixSetUrbanAirshipCredentials(appKey, appSecret, alias);
    }

    // No platform check: the registration coroutine runs on every platform.
    public static void SetPushServiceCredentials(string key)
    {
        SundrixManager.pushServiceKey = key;
        SundrixManager.pushServiceCategories = null;
    }

    public static void SetPushServiceCredentials(string key, List<string> categories)
    {
        SundrixManager.pushServiceKey = key;
        SundrixManager.pushServiceCategories = categories;
    }

    // Bits: badge 1, sound 2, alert 4.
    public static void RegisterForRemoteNotifications(int types)
    {
        if (OnDevice)
            _sundrixRegisterForRemoteNotifications(types);
    }

    public static int GetEnabledRemoteNotificationTypes()
    {
        return OnDevice ? _sundrixGetEnabledRemoteNotificationTypes() : 0;
    }

    public static int GetBadgeCount()
    {
        return OnDevice ? _sundrixGetBadgeCount() : 0;
    }

    public static void SetBadgeCount(int badgeCount)
    {
        if (OnDevice)
            _sundrixSetBadgeCount(badgeCount);
    }

    // 1 portrait, 2 upside down, 3 and 4 landscape.
    public static int GetStatusBarOrientation()
    {
        return OnDevice ? _sundrixGetStatusBarOrientation() : 1;
    }

    public static string GetUniqueDeviceIdentifier()
    {
        return OnDevice ? _sundrixUniqueDeviceIdentifier() : "";
    }

    public static string GetUniqueGlobalDeviceIdentifier()
    {
        return OnDevice ? _sundrixUniqueGlobalDeviceIdentifier() : "";
    }

    public static void InlineWebViewShow(int x, int y, int width, int height)
    {
        if (OnDevice)
            _sundrixInlineWebViewShow(x, y, width, height);
    }

    public static void InlineWebViewClose()
    {
        if (OnDevice)
            _sundrixInlineWebViewClose();
    }

    public static void InlineWebViewSetUrl(string url)
    {
        if (OnDevice)
            _sundrixInlineWebViewSetUrl(url);
    }

    public static void InlineWebViewSetFrame(int x, int y, int width, int height)
    {
        if (OnDevice)
            _sundrixInlineWebViewSetFrame(x, y, width, height);
    }

    // The caller runs the routine; it checks no platform.
    public static IEnumerator TakeScreenShot(string filename)
    {
        return new ScreenshotRoutine(filename);
    }

    // A plain list of the texts as a JSON array; null (read as empty by the plugin) when it cannot
    // be written, which the encoder logs.
    static string TextListToJson(string[] texts)
    {
        return JsonHelpers.ListToJson(new ArrayList(texts ?? new string[0]));
    }
}

public static class PluginUtilities
{
    // The object and all its children.
    public static void SetGameObjectActive(GameObject gameObject, bool state)
    {
        gameObject.SetActiveRecursively(state);
    }
}
