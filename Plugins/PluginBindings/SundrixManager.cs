using System;
using System.Collections;
using System.Collections.Generic;
using IlvarEngine;

// Receives the general plugin's messages on the object "SundrixManager" and raises its class-wide
// events. The object is made on the first use of the class. Main thread.
public class SundrixManager : CallbackManagerBase
{
    // Two prompt fields come joined by this.
    public const string FieldSeparator = "|||";

    static SundrixManager()
    {
        CallbackManagerBase.Initialize(typeof(SundrixManager));
    }

    // Written only by the registration answer; never cleared.
    static string s_DeviceToken;
    public static string deviceToken
    {
        get { return s_DeviceToken; }
    }

    // Set by SundrixBinding.SetPushServiceCredentials.
    public static string pushServiceKey;
    public static List<string> pushServiceCategories;

    public static event Action ViewControllerDismissing;
    public static event Action ImagePickerCancelled;
    public static event Action<string> ImageSavedToDocuments;
    public static event Action<string> PhotoAlbumSaveFailed;
    public static event Action PhotoAlbumSaveSucceeded;
    public static event Action<string> AlertButtonClicked;
    public static event Action PromptCancelled;
    public static event Action<string> PromptTextEntered;
    public static event Action<string, string> PromptTextsEntered;
    public static event Action<string> RemoteRegistrationSucceeded;
    public static event Action<string> RemoteRegistrationFailed;
    public static event Action UrbanAirshipRegistrationSucceeded;
    public static event Action<string> UrbanAirshipRegistrationFailed;
    public static event Action<string> PushServiceRegistrationFinished;
    public static event Action<Dictionary<string, object>> RemoteNotificationReceived;
    public static event Action<Dictionary<string, object>> RemoteNotificationReceivedAtLaunch;
    public static event Action<string> MailComposerFinished;
    public static event Action<string> SMSComposerFinished;

    // The push registration's answer: null on success, else the error text.
    internal static void RaisePushServiceRegistrationFinished(string error)
    {
        Action<string> handlers = PushServiceRegistrationFinished;
        if (handlers != null)
            handlers(error);
    }

    // The caller runs the routine on a behaviour of its choice.
    public static IEnumerator LoadTextureFromUrl(string url, Action<Texture2D> loaded, Action<string> failed)
    {
        return PluginCoroutines.ImageDownloadRoutine(url, texture => { if (loaded != null) loaded(texture); },
                                                     error => { if (failed != null) failed(error); });
    }

    public static IEnumerator RegisterWithPushService()
    {
        return PluginCoroutines.PushRegistrationRoutine();
    }

    static void Raise(Action handlers)
    {
        if (handlers != null)
            handlers();
    }

    static void Raise<T>(Action<T> handlers, T argument)
    {
        if (handlers != null)
            handlers(argument);
    }

    public void dismissingViewController(string empty) { Raise(ViewControllerDismissing); }
    public void imagePickerDidCancel(string empty) { Raise(ImagePickerCancelled); }
    public void imageSavedToDocuments(string path) { Raise(ImageSavedToDocuments, path); }
    public void saveImageToPhotoAlbumFailed(string error) { CallbackManagerBase.Fire(PhotoAlbumSaveFailed, error); }
    public void saveImageToPhotoAlbumSucceeded(string empty) { CallbackManagerBase.Fire(PhotoAlbumSaveSucceeded); }
    public void alertViewClickedButton(string title) { Raise(AlertButtonClicked, title); }
    public void alertPromptCancelled(string empty) { Raise(PromptCancelled); }

    public void alertPromptEnteredText(string text)
    {
        string[] parts = (text ?? "").Split(new string[] { FieldSeparator }, StringSplitOptions.None);
        if (parts.Length == 1)
        {
            Raise(PromptTextEntered, parts[0]);
            return;
        }
        if (parts.Length == 2)
        {
            Action<string, string> handlers = PromptTextsEntered;
            if (handlers != null)
                handlers(parts[0], parts[1]);
        }
    }

    public void remoteRegistrationDidSucceed(string token)
    {
        s_DeviceToken = token;
        Raise(RemoteRegistrationSucceeded, token);
        if (pushServiceKey != null)
            StartCoroutine(RegisterWithPushService());
    }

    public void remoteRegistrationDidFail(string error) { Raise(RemoteRegistrationFailed, error); }
    public void urbanAirshipRegistrationDidSucceed(string empty) { Raise(UrbanAirshipRegistrationSucceeded); }
    public void urbanAirshipRegistrationDidFail(string error) { Raise(UrbanAirshipRegistrationFailed, error); }
    public void remoteNotificationWasReceived(string json) { Raise(RemoteNotificationReceived, JsonHelpers.DictionaryFromJson(json)); }
    public void remoteNotificationWasReceivedAtLaunch(string json) { Raise(RemoteNotificationReceivedAtLaunch, JsonHelpers.DictionaryFromJson(json)); }
    public void mailComposerFinishedWithResult(string result) { Raise(MailComposerFinished, result); }
    public void smsComposerFinishedWithResult(string result) { Raise(SMSComposerFinished, result); }
}
