namespace IlvarGame
{
    // The game's fixed texts: preference keys, the level-name format, achievement, leaderboard and
    // analytics names, device-model texts and the scramble key. Stored keys must never change: a
    // changed text loses what players saved under the old one.
    public static class GameTexts
    {
        // Both scrambled stores scramble with this key.
        public const string ScrambleKey = "Tq8#vL2p!Wm5zR";

        // Per level: prefix + level name. The level name is the format of (world number, level 1..20).
        public const string LevelNameFormat = "W{0}L{1}";
        public const string BestScorePrefix = "LvlBest_";
        public const string StarsPrefix = "LvlStars_";
        public const string BonusPrefix = "LvlBonus_";
        // Per world: prefix + world number.
        public const string UnlockedLevelsPrefix = "WorldUnlocked_";
        public const string MasteredPrefix = "WorldMastered_";
        public const string BestEndlessPrefix = "WorldEndless_";

        public const string UnlockedWorldsKey = "UnlockedWorlds";
        public const string AllWorldsUnlockedKey = "AllWorldsUnlocked";
        public const string ProjectileKindKey = "ProjectileKind";
        public const string CreditsKey = "Credits";
        public const string StatCounterKey = "StatCounter";
        public const string ExtraCounterKey = "ExtraCounter";
        public const string CurrentWorldKey = "CurrentWorld";
        public const string CurrentLevelKey = "CurrentLevel";
        public const string ShareBonusKey = "ShareBonusGiven";
        // The option toggles store the switches under these keys.
        public const string CloudSwitchKey = "OptionCloud";
        public const string SoundSwitchKey = "OptionSound";
        public const string MusicSwitchKey = "OptionMusic";
        // Kept by the full reset: a value only the reset names, the presentation layer's int (the
        // language chosen), the director's push-prompt flag; the director's int that the reset
        // writes 0 under.
        public const string ResetKeptKey = "FirstRunDone";
        public const string PresentationKeptKey = Presentation.PresentationTexts.LanguageIndexKey;
        public const string PushPromptKey = "PushPromptDone";
        public const string DirectorResetKey = "LaunchCount";

        // A changed iCloud key is merged when its plain text contains one of these.
        public static readonly string[] MergedKeyTexts = {
            BonusPrefix, MasteredPrefix, BestEndlessPrefix, UnlockedLevelsPrefix, UnlockedWorldsKey, AllWorldsUnlockedKey,
        };

        public const string MenuSceneName = "Menu";

        // Device model texts: screen-height corrections and the touch-scale override.
        public const string ModelTabletLarge = "iPad3";
        public const string ModelTabletSmall = "iPad2";
        public const string ModelTabletMini = "iPad1";
        public const string ModelDesktop = "Mac";

        // Achievements: mastering a world is the prefix + the world number.
        public const string WorldCompleteAchievementPrefix = "ach.world.complete.";

        // Leaderboards: the main one, the statistic one, and world d's (d = 1..5 low, d + 5 high).
        public const string MainBoard = "board.total";
        public const string StatBoard = "board.targets";
        public const string LowWorldBoardPrefix = "board.world.";
        public const string HighWorldBoardPrefix = "board.world.extra.";

        // Analytics events.
        public const string EventSoundOn = "Option_Sound_On";
        public const string EventSoundOff = "Option_Sound_Off";
        public const string EventMusicOn = "Option_Music_On";
        public const string EventMusicOff = "Option_Music_Off";
        public const string EventCloudOn = "Option_iCloud_On";
        public const string EventCloudOff = "Option_iCloud_Off";
        public const string EventWorldMasteredPrefix = "World_Mastered_";

        public const string PictureFolder = "Pictures/";

        // The achievement counters' preference keys and each counter's achievements, in threshold order.
        public static readonly string[] CounterKeys = {
            "Count_Throws", "Count_Targets", "Count_Combos", "Count_Explosions", "Count_DirectHits",
            "Count_Switches", "Count_BonusLevels", "Count_Chains", "Count_ScoreTargets", "Count_Splashes",
            "Count_Spinners", "Count_Shatters", "Count_PoweredHits", "Count_TwoHits",
        };
        public static readonly string[][] CounterAchievements = {
            new[] { "ach.throws.1000", "ach.throws.9999" },
            new[] { "ach.targets.100", "ach.targets.2500", "ach.targets.10000" },
            new[] { "ach.combos.20", "ach.combos.100" },
            new[] { "ach.explosions.10", "ach.explosions.250", "ach.explosions.1000" },
            new[] { "ach.directhits.50", "ach.directhits.500" },
            new[] { "ach.switches.100" },
            new[] { "ach.bonuslevels.50", "ach.bonuslevels.100" },
            new[] { "ach.chains.50" },
            new[] { "ach.scoretargets.50", "ach.scoretargets.250", "ach.scoretargets.1000" },
            new[] { "ach.splashes.100" },
            new[] { "ach.spinners.50" },
            new[] { "ach.shatters.50", "ach.shatters.200" },
            new[] { "ach.poweredhits.50" },
            new[] { "ach.twohits.25" },
        };

        // The service manager's preferences: the player (scrambled), the caches as XML (plain), the
        // Game Center player identifier the score cache is kept under (plain).
        public const string PlayerKey = "GcPlayer";
        public const string FriendsKey = "GcFriends";
        public const string AchievementsKey = "GcAchievements";
        public const string ScoresKeyPrefix = "GcScores_";
        public const string ChallengedPrefix = "GcChallenged_";
        public const string GameCenterPlayerKey = "GcPlayerId";
        // Alert texts (localization keys).
        public const string NoInternetTitle = "alert.nointernet.title";
        public const string NoInternetMessage = "alert.nointernet.message";
        public const string OkButton = "alert.ok";
        public const string SaveLostTitle = "alert.savelost.title";
        public const string SaveLostMessage = "alert.savelost.message";
        public const string LevelNotLoadedTitle = "alert.levelnotloaded.title";
        public const string LevelNotLoadedMessage = "alert.levelnotloaded.message";
        public const string NoGameCenterTitle = "alert.nogamecenter.title";
        public const string NoGameCenterMessage = "alert.nogamecenter.message";
        public const string NoGameCenterButton = "alert.nogamecenter.button";
        // Photo files are named after the player identifier with ":" written as "_".
        public const string PhotoNameFrom = "_";
        public const string PhotoNameTo = ":";
        public const string PhotoPathRemoved = "file://";

        // The flag files: persistent data folder + folder + name + extension, one JSON member.
        public const string FlagFolder = "/GameFlags/";
        public const string FlagExtension = ".json";
        public const string FlagMember = "value";
    }
}
