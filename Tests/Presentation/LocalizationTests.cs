using System.Collections.Generic;
using IlvarEngine;
using IlvarGame;
using IlvarGame.Presentation;

namespace IlvarTests
{
    public static class LocalizationTests
    {
        static LocalizationManager.LanguageData Language(ELanguageID id, bool shared)
        {
            return new LocalizationManager.LanguageData { id = id, usesSharedCharacters = shared };
        }

        static LocalizationManager.TextEntry Row(params string[] cells)
        {
            return new LocalizationManager.TextEntry { cells = cells };
        }

        // Records for languages 0 to 13 (8, 9 and 12 share their characters); rows give cells
        // key, language 0, language 1, ...
        static LocalizationManager Manager(ELanguageID[] cycle, params LocalizationManager.TextEntry[] rows)
        {
            return Scene.Add<LocalizationManager>("Localization", m =>
            {
                m.languageCycle = cycle;
                m.languages = new LocalizationManager.LanguageData[14];
                for (int i = 0; i < 14; ++i)
                    m.languages[i] = Language((ELanguageID)i, i == 8 || i == 9 || i == 12);
                m.textEntries = rows;
            });
        }

        static readonly ELanguageID[] Cycle = { ELanguageID.English, ELanguageID.French, ELanguageID.German };

        public static void TheStartLanguageComesFromTheStoredIndexOrTheDevice()
        {
            // device language, stored index (-1 none), language in force, index stored afterwards
            object[][] cases = {
                new object[] { "fr", -1, ELanguageID.French, 1 },
                new object[] { "sv", -1, ELanguageID.English, 0 },
                new object[] { "de", 3, ELanguageID.English, 3 },
                new object[] { "fr", 2, ELanguageID.German, 2 },
            };
            foreach (object[] row in cases)
            {
                PresentationHost.NewCase();
                PresentationHost.SetPreferredLanguage((string)row[0]);
                int stored = (int)row[1];
                if (stored >= 0)
                    PrefStore.SetInt(PresentationTexts.LanguageIndexKey, stored);
                LocalizationManager manager = Manager(Cycle, Row("KEY"));
                string what = row[0] + ", stored " + stored;
                Check.Equal((ELanguageID)row[2], manager.CurrentLanguage(), what + ": language");
                Check.Equal(stored == 3 ? 0 : (int)row[3], manager.languageIndex, what + ": index");
                Check.Equal((int)row[3], PrefStore.GetInt(PresentationTexts.LanguageIndexKey, -9), what + ": stored");
                Check.True(LocalizationManager.Instance == manager, what + ": the instance");
                Scene.Destroy(manager);
            }
        }

        public static void NextLanguageWrapsAndStoresTheIndex()
        {
            PresentationHost.NewCase();
            PrefStore.SetInt(PresentationTexts.LanguageIndexKey, 2);
            LocalizationManager manager = Manager(Cycle, Row("KEY"));
            manager.NextLanguage();
            Check.Equal(ELanguageID.English, manager.CurrentLanguage(), "wrapped to the first");
            Check.Equal(0, PrefStore.GetInt(PresentationTexts.LanguageIndexKey, -9), "index 0 stored");
            manager.NextLanguage();
            Check.Equal(ELanguageID.French, manager.CurrentLanguage(), "then the second");
            Scene.Destroy(manager);
        }

        public static void LookupsAnswerTheLanguagesCellOrEmpty()
        {
            PresentationHost.NewCase();
            LocalizationManager manager = Manager(Cycle, Row("KEY", "zero", "English", "a", "b", "c", "French"),
                                                  Row("HELLO", "", "Hello", "", "", "", "Bonjour"), Row("HELLO", "", "Second"));
            TestHost.TakeLogMessages();
            Check.Equal("Hello", LocalizationManager.GetText("HELLO"), "the first of two rows under one key");
            Check.Equal("Bonjour", manager.GetText(ELanguageID.French, "HELLO"), "an explicit language");
            Check.Equal("", LocalizationManager.GetText("MISSING"), "an unknown key");
            Check.Equal(1, TestHost.TakeLogMessages().Length, "one error");
            Check.Equal("", manager.GetText(ELanguageID.Turkish, "HELLO"), "a missing column");
            Check.Equal(1, TestHost.TakeLogMessages().Length, "one error");
            Check.Equal("Bonjour", manager.FindText(ELanguageID.French, "HELLO"), "the row search");
            Check.Equal("HELLO", manager.TranslateText("Bonjour", 0, 6), "translated back to the key");
            Check.Equal("HelloSecond", manager.GetAllText(ELanguageID.English), "every row but the header");
            manager.SetText(ELanguageID.English, "HELLO", "Hi");
            Check.Equal("Hi", manager.FindText(ELanguageID.English, "HELLO"), "SetText writes the first row");
            Scene.Destroy(manager);

            LocalizationManager headerOnly = Manager(Cycle, Row("KEY", "zero", "English"));
            Check.Equal("", headerOnly.GetAllText(ELanguageID.English), "a header-only table");
            Scene.Destroy(headerOnly);
            TestHost.TakeLogMessages();
        }

        public static void CharacterSetsCollectEveryColumnTheLastIncluded()
        {
            string set = "b";
            LocalizationManager.AppendUniqueCharacters(ref set, "abca");
            Check.Equal("bac", set, "first appearance order, no repeats");

            PresentationHost.NewCase();
            LocalizationManager manager = Manager(Cycle, Row("KEY"));
            manager.languages = new[] { Language(0, false), Language(ELanguageID.English, true), Language(ELanguageID.Polish, false) };
            List<List<string>> rows = new List<List<string>> {
                new List<string> { "K1", "xy", "ab", "pq" },
                new List<string> { "K2", "yz", "bc", "qr" },
                new List<string> { "K3", "z" },
            };
            manager.SetTextRows(rows);
            Check.Equal("xyz", manager.languages[0].characters, "language 0's column");
            Check.Equal("abc", manager.sharedCharacters, "the shared language's column");
            Check.Equal("", manager.languages[1].characters, "nothing of its own");
            Check.Equal("pqr", manager.languages[2].characters, "the last record's column");
            Check.Equal(3, manager.GetTextRows().Count, "the rows read back");
            Scene.Destroy(manager);
        }

        static void Listener(ELanguageID language)
        {
        }

        public static void TheFontReloadsOverThreeFramesWithTheBusyIndicatorOnReloadsOnly()
        {
            PresentationHost.NewCase();
            LocalizationManager manager = Manager(new[] { ELanguageID.English, ELanguageID.Japanese, ELanguageID.Chinese },
                                                  Row("KEY"), Row(PresentationTexts.BusyLabelKey, "", "Loading", "", "", "", "", "", "", "Yomikomi", "Jiazai"));
            manager.languages[1].characters = "Ab";
            manager.sharedCharacters = "xyz";
            TestHost.TakeLogMessages();
            LocalizationManager.LanguageChanged += Listener;
            manager.ApplyLanguage();
            Check.True(manager.font == null, "the load waits a frame");
            PresentationHost.RunFrame();
            Check.True(manager.font != null, "loaded in the next frame");
            Check.True(manager.warmUpText != null && manager.warmUpText.text == "Ab", "the language's characters warmed");
            Check.Equal(FontStyle.Bold, manager.warmUpText.fontStyle, "in bold");
            Check.False(manager.warmUpText.renderer.enabled, "hidden");
            Scene.Frames(2);
            Check.Equal("", Scene.PluginCalls(), "no busy indicator for the first load");

            manager.NextLanguage();
            Check.Equal("ShowBezelActivityView(Yomikomi)", Scene.PluginCalls(), "a reload shows the indicator at once");
            PresentationHost.RunFrame();
            Check.Equal("xyz", manager.warmUpText.text, "the shared characters");
            Check.True(manager.sharedCharactersShown, "shown");
            Check.Equal(FontStyle.Normal, manager.warmUpText.fontStyle, "in the normal style");
            Check.Equal("", Scene.PluginCalls(), "still busy");
            PresentationHost.RunFrame();
            Check.Equal("HideActivityView()", Scene.PluginCalls(), "hidden a frame later");
            PresentationHost.RunFrame();

            Font font = manager.font;
            manager.NextLanguage();
            Scene.Frames(3);
            Check.Equal(ELanguageID.Chinese, manager.CurrentLanguage(), "the next shared language");
            Check.Equal("", Scene.PluginCalls(), "between shared languages: no indicator");
            Check.True(manager.font == font && manager.warmUpText.text == "xyz", "and no reload");
            LocalizationManager.LanguageChanged -= Listener;
            Scene.Destroy(manager);
            TestHost.TakeLogMessages();
        }

        // A localized text hidden while the language changes (the main page's words and the options'
        // off markers, while the options page switches it) shows the new language when shown again.
        public static void ATextHiddenDuringAChangeOfLanguageShowsTheNewOneAgain()
        {
            PresentationHost.NewCase();
            PrefStore.SetInt(PresentationTexts.LanguageIndexKey, 0);
            LocalizationManager manager = Manager(Cycle, Row("KEY"), Row("PLAY", "", "Play", "", "", "", "Jouer", "Spielen"));
            FitTextMesh fit = Scene.Add<FitTextMesh>("Play", f =>
            {
                f.gameObject.AddComponent<MeshRenderer>();
                f.gameObject.AddComponent<TextMesh>();
                f.textKey = "PLAY";
            });
            Scene.Frames(1);
            Check.Equal("Play", fit.textMesh.text, "at start");
            fit.gameObject.SetActive(false);
            manager.NextLanguage();
            fit.gameObject.SetActive(true);
            Check.Equal("Jouer", fit.textMesh.text, "shown again after the change");
            Scene.Destroy(fit);
            Scene.Destroy(manager);
            TestHost.TakeLogMessages();
        }

        public static void ALocalizedTextureShowsTheLanguageInForceFromItsActivation()
        {
            PresentationHost.NewCase();
            PresentationHost.SetPreferredLanguage("de");
            Texture english = new Texture2D(4, 4), german = new Texture2D(4, 4);
            Texture[] textures = new Texture[14];
            for (int i = 0; i < 14; ++i)
                textures[i] = i == (int)ELanguageID.German ? german : english;
            LocalizationManager manager = Scene.Add<LocalizationManager>("Localization", m =>
            {
                m.languageCycle = new[] { ELanguageID.English, ELanguageID.German };
                m.languages = new LocalizationManager.LanguageData[14];
                for (int i = 0; i < 14; ++i)
                    m.languages[i] = Language((ELanguageID)i, false);
                m.textEntries = new[] { Row("KEY") };
                m.textureEntries = new[] { new LocalizationManager.TextureEntry { key = "flag", textures = textures } };
            });
            Font builtin = (Font)Resources.GetBuiltinResource(typeof(Font), "Arial.ttf");
            // Activated once the device's language (German) is in force, with the English texture.
            LocalizedMaterialTexture flag = Scene.Add<LocalizedMaterialTexture>("Flag", f =>
            {
                f.textureKey = "flag";
                MeshRenderer shown = f.gameObject.AddComponent<MeshRenderer>();
                shown.material = new Material(builtin.material);
                shown.material.SetTexture(PresentationTexts.LocalizedTextureProperty, english);
            });
            Check.True(flag.material.GetTexture(PresentationTexts.LocalizedTextureProperty) == german, "the language in force at activation");
            manager.NextLanguage();
            Check.True(flag.material.GetTexture(PresentationTexts.LocalizedTextureProperty) == english, "after a change of language");
            Scene.Destroy(flag);
            Scene.Destroy(manager);
            TestHost.TakeLogMessages();
        }

        public static void FontMaterialsScaleByTheLanguage()
        {
            PresentationHost.NewCase();
            LocalizationManager manager = Manager(Cycle, Row("KEY"));
            Font builtin = (Font)Resources.GetBuiltinResource(typeof(Font), "Arial.ttf");
            Material material = new Material(builtin.material);
            material.texture = new Texture2D(64, 32);
            manager.fontMaterials = new[] { material, null };
            manager.baseTexture = new Texture2D(128, 128);
            // language, texture scale
            object[][] cases = {
                new object[] { ELanguageID.English, 2f }, new object[] { ELanguageID.Chinese, 4f },
                new object[] { ELanguageID.ChineseTraditional, 4f }, new object[] { ELanguageID.Japanese, 2f },
            };
            foreach (object[] row in cases)
            {
                manager.currentLanguage = (ELanguageID)row[0];
                manager.UpdateMaterialTextureScale();
                float scale = (float)row[1];
                Vector2 applied = material.GetTextureScale(PresentationTexts.FontTextureProperty);
                Check.Equal(64f * scale / 128f, applied.x, row[0] + ": x");
                Check.Equal(32f * scale / 128f, applied.y, row[0] + ": y");
            }
            Scene.Destroy(manager);
            TestHost.TakeLogMessages();
        }
    }
}
