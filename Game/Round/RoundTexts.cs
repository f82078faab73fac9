namespace IlvarGame
{
    // The fixed texts of the round, the props, the projectiles and the director's play pages. The
    // scenes use the tags, layers, object names and message names as they stand; stored keys must
    // never change.
    public static class RoundTexts
    {
        // Tags.
        public const string ProjectileTag = "Projectile";
        public const string SceneryTagA = "Scenery";
        public const string SceneryTagB = "SceneryGlass";
        public const string GroundTag = "Ground";
        public const string FaderTag = "Fader";
        public const string WonPageTag = "PageWon";
        public const string LostPageTag = "PageLost";
        public const string EndlessLostPageTag = "PageLostEndless";
        public const string TutorialPageTag = "PageTutorial";
        // Bodies a magnet projectile pulls.
        public const string MagneticTag = "Magnetic";
        // Objects that use a bonus target up without scoring it.
        public const string SpendTargetTag = "SpendsTarget";

        // Layers.
        public const string ProjectileLayer = "Projectiles";
        public const string LiftLayerA = "Props";
        public const string LiftLayerB = "Default";
        public const string ButtonLayer = "Buttons";
        public const string PropLayer = "Props";
        public const string BackdropLayer = "Backdrop";
        // The layers whose objects set a bomb off or make a collector land: the props, not the
        // ground and platforms of the backdrop a bomb lies on before its throw nor the projectiles
        // lying beside it.
        public static readonly string[] ImpactLayers = { "Default", "TransparentFX", "Water", "Props" };

        // Object names.
        public const string CueSourceName = "CueSource";
        public const string StageEffectsName = "StageEffects";
        public const string BackdropEffectsName = "BackdropEffects";
        public const string StageRootName = "Stage";
        public const string ShadowName = "Shadow";
        public const string CashInHolderName = "CashInHolder";
        public const string LitMarkerName = "Lit";
        public const string UnlitMarkerName = "Unlit";

        // Scenes.
        public const string DirectorScene = "Director";
        public const string LoadingScene = "Loading";
        // Stage scenes: world content and level number ("Stage1-01").
        public const string StageNameFormat = "Stage{0}-{1:00}";
        public const string StageOverrideFormat = "World{0}";
        // World, level and stage scene of a stage that did not load.
        public const string StageNotLoadedFormat =
            "The level {0}-{1:00} could not be loaded: its stage scene \"{2}\" brought no stage (its file is missing or damaged); back to the level page";
        // A scene name holding this is a play scene that the loading banner leaves at once.
        public const string BannerSceneFragment = "Menu";

        // Messages sent by name.
        public const string TriggerMessage = "OnTriggerMessage";
        public const string PrimaryMessage = "Open";
        public const string SecondaryMessage = "Dismiss";
        public const string PageShownMessage = "OnPageShown";
        public const string PageLeftMessage = "OnPageLeft";
        public const string PlayOutroMessage = "PlayOutro";
        public const string ButtonPressedMessage = "OnButtonPressed";
        public const string LevelPageMessage = "OnLevelPageAction";
        // The round's request for a projectile of the current kind (the throw tray's queue).
        public const string ProjectileRequest = "@projectile";
        public const string BreakWithStoredHitMessage = "BreakWithStoredHit";
        public const string StartMovingMessage = "StartMoving";
        public const string ApplyAndSpawnMessage = "ApplyAndSpawn";
        // The texture the belts scroll and the switches show.
        public const string MainTextureProperty = "_MainTex";

        // The score text of a prop's points.
        public const string ScorePrefix = "+";

        // Preference keys.
        public const string MusicOptionKey = GameTexts.MusicSwitchKey;
        public const string NightTotalKey = "NightPlaySeconds";
        public const string UnlockedWorldKey = "UnlockedWorldShown";
        public const string MasteredWorldKey = "MasteredWorldShown";
        public const string StagePlaysPrefix = "StagePlays_";
        public const string StayOnFirstPageKey = "StayOnFirstPage";

        // Achievements.
        public const string NearMissAchievement = "ach.near.miss";
        public const string StagePerfectAchievement = "ach.stage.perfect";
        public const string MaxMultiplierAchievement = "ach.multiplier.max";
        public const string TenMaxRoundsAchievement = "ach.multiplier.ten";
        public const string NightOwlAchievement = "ach.night.owl";
        public const string SecondLapAchievement = "ach.endless.lap2";
        public const string LapInTimeAchievement = "ach.endless.intime";
        public const string FivePoweredAchievement = "ach.powered.five";
        public const string ProjectileOnProjectilePowered = "ach.projectile.hit.powered";
        public const string ProjectileOnProjectile = "ach.projectile.hit";
        public const string TwoHittersAchievement = "ach.target.two";
        public const string ThreeHittersAchievement = "ach.target.three";
        public const string RestingHitAchievement = "ach.target.resting";
        public const string HitCountAchievement = "ach.hitcount";
        public const string TwoProjectileSwitchAchievement = "ach.switch.two";
        public const string ZeroResultAchievement = "ach.result.zero";

        // Analytics events.
        public const string LostEventPrefix = "Level_Lost_W";
        public const string LevelSeparator = "_L";
        public const string LostEventSuffix = "";
        public const string MultiplierEventPrefix = "Multiplier_W";
        public const string MultiplierSeparator = "_x";
        public const string LapEventPrefix = "Endless_Lap_W";
        public const string LapSeparator = "_";
        public const string PlaysSeparator = "_Play_";
        public const string PlaysSuffix = "";
        public const string ResultPrefix = "Stage_W";
        public const string ResultLevelSeparator = "_L";
        public const string ResultBonusSuffix = "_TimeBonus";
        public const string ResultStarsText = "_Stars_";
        public const string LevelNumberFormat = "00";

        public const string NightLogPrefix = "Night play total: ";
        public const string LaunchForwardLine = "Projectile launched forward";
        public const string GlowColourProperty = "_TintColor";
        public const string ResultStartText = "0";
        public const string ResultTitleSeparator = " - ";
        public const string ShareTextKey = "share.score";
        public const string WebPageA = "https://example.invalid/more";
        public const string WebPageB = "https://example.invalid/help";
    }
}
