using System;
using System.Collections;
using System.Collections.Generic;
using IlvarEngine;
using IlvarGame.Presentation;

namespace IlvarGame
{
    // Keys, secrets and identifiers of the services, given by the build; empty by default (a
    // binding given an empty one fails by its usual event).
    public static class ServiceBuildSettings
    {
        public static string PushKey = "";
        public static string PushSecret = "";
        public static string TwitterKey = "";
        public static string TwitterSecret = "";
        public static string ProductId = "";
        public static string StoreId = "";
    }

    // Logs the in-app purchase manager's events; buys the game's product on a product list, and
    // releases the busy state (activity view, the director's purchase-finished flag) when a
    // purchase ends or fails.
    public class StoreListener : MonoBehaviour
    {
        const string kLog = "Store: ";
        const string kProductSuffix = " (product)";

        void Awake()
        {
            DontDestroyOnLoad(gameObject);
        }

        // Every event but the purchase-finished one.
        void OnEnable()
        {
            StoreKitManager.ProductListReceived += OnProductList;
            StoreKitManager.ProductListRequestFailed += OnFailedWithAlert;
            StoreKitManager.ProductPurchaseAwaitingConfirmation += OnTransaction;
            StoreKitManager.PurchaseFailed += OnFailedWithAlert;
            StoreKitManager.PurchaseCancelled += OnFailedQuietly;
            StoreKitManager.ReceiptValidationFailed += OnLogOnly;
            StoreKitManager.ReceiptValidationRawResponseReceived += OnLogOnly;
            StoreKitManager.ReceiptValidationSuccessful += OnLogLine;
            StoreKitManager.RestoreTransactionsFailed += OnLogOnly;
            StoreKitManager.RestoreTransactionsFinished += OnLogLine;
            StoreKitManager.PaymentQueueUpdatedDownloads += OnEntries;
        }

        void OnDisable()
        {
            StoreKitManager.ProductListReceived -= OnProductList;
            StoreKitManager.ProductListRequestFailed -= OnFailedWithAlert;
            StoreKitManager.ProductPurchaseAwaitingConfirmation -= OnTransaction;
            StoreKitManager.PurchaseFailed -= OnFailedWithAlert;
            StoreKitManager.PurchaseCancelled -= OnFailedQuietly;
            StoreKitManager.ReceiptValidationFailed -= OnLogOnly;
            StoreKitManager.ReceiptValidationRawResponseReceived -= OnLogOnly;
            StoreKitManager.ReceiptValidationSuccessful -= OnLogLine;
            StoreKitManager.RestoreTransactionsFailed -= OnLogOnly;
            StoreKitManager.RestoreTransactionsFinished -= OnLogLine;
            StoreKitManager.PaymentQueueUpdatedDownloads -= OnEntries;
        }

        void OnProductList(List<StoreKitProduct> products)
        {
            Debug.Log(kLog + "products " + products.Count);
            foreach (StoreKitProduct product in products)
                Debug.Log(kLog + product + kProductSuffix);
            StoreKitBinding.PurchaseProduct(ServiceBuildSettings.ProductId, 1);
        }

        static void ReleaseBusy()
        {
            SundrixBinding.HideActivityView();
            if (GameDirector.Instance != null)
                GameDirector.Instance.PurchaseFinished = true;
        }

        void OnFailedWithAlert(string error)
        {
            Debug.Log(kLog + "failed " + error);
            ReleaseBusy();
            SundrixBinding.ShowAlertWithTitleMessageAndButton(LocalizationManager.GetText(MenuTexts.PurchaseFailedTitle),
                                                              LocalizationManager.GetText(MenuTexts.PurchaseFailedMessage),
                                                              LocalizationManager.GetText(MenuTexts.PurchaseFailedButton));
        }

        void OnFailedQuietly(string error)
        {
            Debug.Log(kLog + "ended " + error);
            ReleaseBusy();
        }

        void OnTransaction(StoreKitTransaction transaction)
        {
            Debug.Log(kLog + "transaction " + transaction);
        }

        void OnLogOnly(string text)
        {
            Debug.Log(kLog + text);
        }

        void OnLogLine()
        {
            Debug.Log(kLog + "done");
        }

        void OnEntries(List<StoreKitDownload> entries)
        {
            Debug.Log(kLog + "entries");
            foreach (StoreKitDownload entry in entries)
                Debug.Log(kLog + entry);
        }
    }

    // The start-up sequence of scene 0: arms the review prompt, marks the first menu to stay on its
    // first page, loads scene 1 and begins its director, then goes.
    public class BootSequence : MonoBehaviour
    {
        public static BootSequence Instance;
        static Action s_Finished;

        public static event Action Finished
        {
            add { s_Finished = (Action)Delegate.Combine(s_Finished, value); }
            remove { s_Finished = (Action)Delegate.Remove(s_Finished, value); }
        }

        void Start()
        {
            Instance = this;
            DontDestroyOnLoad(gameObject);
            SundrixBinding.AskForReview(7, 72f, LocalizationManager.GetText(MenuTexts.ReviewTitle), LocalizationManager.GetText(MenuTexts.ReviewMessage),
                                        ServiceBuildSettings.StoreId);
            PlayerPrefs.SetInt(MenuTexts.BootDoneKey, 1);
            StartCoroutine(Boot());
        }

        // No intro behaviour exists; its step is skipped.
        IEnumerator Boot()
        {
            yield return new WaitForSeconds(1f);
            yield return new WaitForSeconds(0.5f);
            if (LocalizationManager.Instance != null)
                LocalizationManager.Instance.ApplyLanguage();
            yield return new WaitForSeconds(0.5f);
            yield return Application.LoadLevelAsync(1);
            yield return 0;
            yield return new WaitForEndOfFrame();
            yield return new WaitForSeconds(0.25f);
            Action finished = s_Finished;
            if (finished != null)
                finished();
            yield return new WaitForSeconds(0.5f);
            if (GameDirector.Instance != null)
                GameDirector.Instance.BeginScene();
            yield return new WaitForEndOfFrame();
            Destroy(gameObject);
        }

        void OnDestroy()
        {
            if (Instance == this)
                Instance = null;
        }
    }

    // Push registration: the first request (which makes the platform ask) only while
    // notifications are off, the re-registration at start only while they are on.
    public static class PushRegistration
    {
        // Badge, sound and alert.
        const int kTypes = 7;

        public static bool NotificationsEnabled()
        {
            return SundrixBinding.GetEnabledRemoteNotificationTypes() != 0;
        }

        public static void RegisterIfNotEnabled()
        {
            if (!NotificationsEnabled())
                Register();
        }

        public static void RegisterIfEnabled()
        {
            if (NotificationsEnabled())
                Register();
        }

        static void Register()
        {
            SundrixBinding.SetUrbanAirshipCredentials(ServiceBuildSettings.PushKey, ServiceBuildSettings.PushSecret);
            SundrixBinding.RegisterForRemoteNotifications(kTypes);
            Debug.Log("Push: registering");
        }
    }

    // Posts the game's share texts to the two social networks; one instance lives for the run.
    public class SocialShare : MonoBehaviour
    {
        public static SocialShare Instance;
        public static string PendingFacebookText;
        public static string PendingTwitterText;
        public static Action FacebookShared;
        public static Action TwitterShared;

        public string shareImagePath = "";
        public string shareLink = "";
        public string tweetLink = "";
        public string externalLink = "";

        static string Text(string key)
        {
            return LocalizationManager.GetText(key);
        }

        static void Alert(string title, string message)
        {
            SundrixBinding.ShowAlertWithTitleMessageAndButton(title, message, Text(MenuTexts.OkButton));
        }

        void Awake()
        {
            if (Instance != null && Instance != this)
            {
                Destroy(gameObject);
                return;
            }
            Instance = this;
            DontDestroyOnLoad(gameObject);
            FacebookManager.SessionOpened += OnFacebookReady;
            FacebookManager.DialogCompleted += OnFacebookShared;
            FacebookManager.DialogFailed += OnShareFailed;
            FacebookManager.FacebookComposerCompleted += OnFacebookComposerDone;
            TwitterManager.TwitterLoginSucceeded += OnTwitterReady;
            TwitterManager.TwitterPostSucceeded += OnTwitterShared;
            TwitterManager.TwitterPostFailed += OnShareFailed;
            TwitterManager.TweetSheetCompleted += OnTwitterComposerDone;
        }

        void OnDestroy()
        {
            if (Instance != this)
                return;
            if (TwitterBinding.IsLoggedIn())
                TwitterBinding.Logout();
            TwitterManager.TwitterLoginSucceeded -= OnTwitterReady;
            TwitterManager.TwitterPostSucceeded -= OnTwitterShared;
            TwitterManager.TwitterPostFailed -= OnShareFailed;
            TwitterManager.TweetSheetCompleted -= OnTwitterComposerDone;
            if (FacebookBinding.IsSessionValid())
                FacebookBinding.Logout();
            FacebookManager.SessionOpened -= OnFacebookReady;
            FacebookManager.DialogCompleted -= OnFacebookShared;
            FacebookManager.DialogFailed -= OnShareFailed;
            FacebookManager.FacebookComposerCompleted -= OnFacebookComposerDone;
            Instance = null;
        }

        static bool Online()
        {
            return Application.internetReachability != NetworkReachability.NotReachable;
        }

        public void ShareOnFacebook(string text)
        {
            PendingFacebookText = text;
            if (!Online())
            {
                Alert(Text(MenuTexts.NoNetworkTitle), Text(MenuTexts.NoNetworkMessage));
                return;
            }
            if (!FacebookBinding.IsFacebookComposerSupported())
                return;
            if (!FacebookBinding.CanUserUseFacebookComposer())
            {
                Alert(Text(MenuTexts.CannotShareTitle), Text(MenuTexts.CannotShareMessage));
                return;
            }
            PostPendingFacebook();
        }

        public void PostPendingFacebook()
        {
            if (string.IsNullOrEmpty(PendingFacebookText))
                return;
            FacebookBinding.ShowFacebookComposer(PendingFacebookText, shareImagePath, shareLink);
            PendingFacebookText = null;
        }

        void OnFacebookReady()
        {
            PostPendingFacebook();
        }

        public void ShareOnTwitter(string text)
        {
            if (!Online())
            {
                Alert(Text(MenuTexts.NoNetworkTitle), Text(MenuTexts.NoNetworkMessage));
                return;
            }
            PendingTwitterText = text;
            TwitterBinding.Init(ServiceBuildSettings.TwitterKey, ServiceBuildSettings.TwitterSecret);
            PostPendingTwitter();
        }

        public void PostPendingTwitter()
        {
            if (string.IsNullOrEmpty(PendingTwitterText))
                return;
            if (TwitterBinding.IsTweetSheetSupported())
            {
                if (TwitterBinding.CanUserTweet())
                    TwitterBinding.ShowTweetComposer(PendingTwitterText, shareImagePath, tweetLink);
                else
                    Alert(Text(MenuTexts.CannotTweetTitle), Text(MenuTexts.CannotTweetMessage));
            }
            PendingTwitterText = null;
        }

        void OnTwitterReady()
        {
            PostPendingTwitter();
        }

        void OnFacebookShared(string ignored)
        {
            if (GameKeys.Instance != null)
                GameKeys.Instance.ReportComplete(MenuTexts.ShareAchievement);
            if (GameSettings.Instance != null)
                GameSettings.Instance.GrantShareBonus();
        }

        void OnTwitterShared()
        {
            Alert("", Text(MenuTexts.ThankYouMessage));
            if (GameSettings.Instance != null)
                GameSettings.Instance.GrantShareBonus();
        }

        void OnShareFailed(string error)
        {
            Alert(Text(MenuTexts.ShareFailedTitle), Text(MenuTexts.ShareFailedMessage));
        }

        void OnFacebookComposerDone(bool ok)
        {
            if (ok && FacebookShared != null)
                FacebookShared();
        }

        void OnTwitterComposerDone(bool ok)
        {
            if (ok && TwitterShared != null)
                TwitterShared();
        }

        public void AuthenticateGameCenter()
        {
            if (GameCenterBinding.IsGameCenterAvailable())
                GameCenterBinding.AuthenticateLocalPlayer();
        }

        // Nothing subscribes it: the share-prompt flag stays false.
        public void OnAlertButton(string buttonTitle)
        {
            GameDirector director = GameDirector.Instance;
            if (director == null || !director.SharePromptShown)
                return;
            if (GameKeys.Instance != null)
                GameKeys.Instance.ReportComplete(MenuTexts.SharePromptAchievement);
            if (buttonTitle == Text(MenuTexts.OkButton))
            {
                if (TwitterShared != null)
                    TwitterShared();
                TwitterBinding.PostStatusUpdate(PendingTwitterText);
            }
        }
    }
}
