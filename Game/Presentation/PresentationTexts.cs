namespace IlvarGame.Presentation
{
    // The presentation's fixed texts: preference keys, resource paths, object and property names,
    // analytics names and log texts. Stored keys must never change: a changed key loses what
    // players saved under the old one.
    public static class PresentationTexts
    {
        public const string QualityLevelMissing = "No quality option for the level ";

        // Meshes: {0} the object, {1} anchors, {2} rings.
        public const string RopeUnbuildable = "Rope {0} needs two anchors and two rings (has {1} anchors, {2} rings): turned off";

        // Objects with this tag are left alone by the props' kill zones.
        public const string KillZoneExemptTag = "Scenery";

        // Localization.
        public const string LanguageIndexKey = "LanguageIndex";
        public const string FontTextureProperty = "_MainTex";
        public const string FontResourcePath = "Fonts/GameFont";
        public const string BuiltinFontName = "Arial.ttf";
        public const string WarmUpObjectName = "FontWarmUp";
        public const string BusyLabelKey = "LOADING";
        public const string TextLookupSeparator = " - text key: ";
        public const string LanguageLookupFormat = "No text for the language {0} under the key {1}";
        public const string DuplicateKeyFormat = "Duplicate localization key {0}: the first entry is kept";
        public const string LocalizedTextureProperty = "_MainTex";
        // {0} the text, {1} {2} {3} red, green and blue, 0..255.
        public const string ColorTemplate = "<color=#{1:X2}{2:X2}{3:X2}>{0}</color>";

        // Bitmap font descriptors: "key=value" tokens between blanks and line ends; a glyph record runs
        // from its start keyword to its channel entry, the line's last.
        public const string GlyphStart = "char";
        public const string GlyphEnd = "chnl";
        public const string TextureWidth = "scaleW";
        public const string TextureHeight = "scaleH";
        public const string GlyphCode = "id";
        public const string GlyphX = "x";
        public const string GlyphY = "y";
        public const string GlyphWidth = "width";
        public const string GlyphHeight = "height";
        public const string GlyphAdvance = "xadvance";
        public const string GlyphOffsetY = "yoffset";
        public const string GlyphOffsetX = "xoffset";
        public static readonly char[] DescriptorSeparators = { ' ', '\n', '\r', '=' };
        public const string DefaultCharacter = "?";
        public const string DescriptorValueError = "Bitmap font descriptor: not a whole number after {0}: \"{1}\"";

        // News banner.
        public const string SeenNewsKey = "NewsSeen";
        public const string DefaultPageUrl = "http://localhost/";
        public const string RequestSuffix = "?t=";
        public const string BannerTextureProperty = "_MainTex";
        public const string BannerDownloadFailed = "News banner: {0} failed: {1}";
        public const string BannerImageUnreadable = "the image cannot be decoded";
        public const string BannerNumberUnreadable = "News banner: {0} from {1}: \"{2}\"";
        public const string BannerLinkRefused = "News banner: page address refused (not an absolute http or https address): \"{0}\"";

        // Application bootstrap.
        public const string NotificationPrefKey = "NotificationsOn";
        public const string DeviceModelEventPrefix = "Device_";
        public const string FocusGainedEvent = "App_Resumed";
        public const string FocusLostEvent = "App_Paused";
        // The analytics service's application key: empty, the events stay in the local back end.
        public const string AnalyticsKey = "";
    }
}
