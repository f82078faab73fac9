namespace IlvarGame
{
    // Fixed texts of the menu world: localization keys of the dialogs and shares, analytics event
    // names, preference keys and invoked method names.
    public static class MenuTexts
    {
        // Alerts (localization keys). The challenge-sent title and the OK text share the service
        // manager's keys.
        public const string ResetMessage = "alert.reset.message";
        public const string ResetYes = "alert.reset.yes";
        public const string ResetNo = "alert.reset.no";
        public const string ChallengeMessage = "alert.challenge.message";
        public const string ChallengeYes = "alert.challenge.yes";
        public const string ChallengeNo = "alert.challenge.no";
        public const string ChallengeSentTitle = GameTexts.NoGameCenterTitle;
        public const string ChallengeSentMessage = "alert.challenge.sent";
        public const string OkButton = GameTexts.OkButton;
        public const string AlertLogPrefix = "Alert button: ";
        public const string ChallengeSentName = "OnChallengeSent";

        // Store.
        public const string PurchaseFailedTitle = "alert.purchase.title";
        public const string PurchaseFailedMessage = "alert.purchase.message";
        public const string PurchaseFailedButton = "alert.purchase.button";

        // Sharing.
        public const string NoNetworkTitle = GameTexts.NoInternetTitle;
        public const string NoNetworkMessage = GameTexts.NoInternetMessage;
        public const string CannotShareTitle = "alert.share.facebook.title";
        public const string CannotShareMessage = "alert.share.facebook.message";
        public const string CannotTweetTitle = "alert.share.twitter.title";
        public const string CannotTweetMessage = "alert.share.twitter.message";
        public const string ThankYouMessage = "alert.share.thanks";
        public const string ShareFailedTitle = "alert.share.failed.title";
        public const string ShareFailedMessage = "alert.share.failed.message";
        public const string ShareAchievement = "ach.share";
        public const string SharePromptAchievement = "ach.share.prompt";

        // Boot.
        public const string ReviewTitle = "review.title";
        public const string ReviewMessage = "review.message";
        public const string BootDoneKey = RoundTexts.StayOnFirstPageKey;

        // Push registration.
        public const string DeviceTokenKey = "PushDeviceToken";

        // Options.
        public const string OptionKeyPrefix = "Option_";

        // Analytics.
        public const string EventTrackReset = "Menu_Track_Reset";
        public const string EventPromo = "Menu_Promo";
        public const string EventAchievements = "Menu_Achievements";
        public const string EventLeaderboard = "Menu_Leaderboard";
        public const string EventBanner = "Menu_Banner";
        public const string EventConfirmReset = "Options_Reset_Asked";
        public const string EventReset = "Options_Reset";
        public const string EventChallengeAsked = "Challenge_Asked";
        public const string EventChallengePlay = "Challenge_Sent_Level";
        public const string EventChallengeMenu = "Challenge_Sent_Menu";

        // The shop's paid pause (action 19) ends by this invoked method.
        public const string ShopPauseEnd = "EndPaidPause";
    }
}
