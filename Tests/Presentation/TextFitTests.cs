using IlvarEngine;
using IlvarGame.Presentation;

namespace IlvarTests
{
    public static class TextFitTests
    {
        // A text mesh of character size 1 with a fitting behaviour, subscribed (active).
        static FitTextMesh Fitted(string text)
        {
            return Scene.Add<FitTextMesh>("fitted", fit =>
            {
                fit.gameObject.AddComponent<MeshRenderer>();
                TextMesh mesh = fit.gameObject.AddComponent<TextMesh>();
                mesh.text = text;
                mesh.characterSize = 1f;
                fit.maxCharacterSize = 100f;
            });
        }

        public static void TheCharacterSizeFitsTheBoxWidthOrOneAndAHalfItsHeight()
        {
            PresentationHost.NewCase();
            FitTextMesh fit = Fitted("FIT ME");
            Vector3 size = fit.textRenderer.bounds.size;
            Check.True(size.x > 0f && size.y > 0f, "the text has bounds: " + size);
            // box (in units of the text's own size), largest size, character size after the fit
            object[][] cases = {
                new object[] { 0.5f, 2f, 100f, 0.5f },   // the width rules
                new object[] { 2f, 1f, 100f, 1.5f },     // 1.5 times the height rules
                new object[] { 2f, 1f, 1.2f, 1.2f },     // capped
                new object[] { 3f, 2f, 100f, 3f },       // the tie keeps the width's ratio
            };
            foreach (object[] row in cases)
            {
                fit.textMesh.characterSize = 1f;
                fit.box = new Vector3(size.x * (float)row[0], size.y * (float)row[1], 0f);
                fit.maxCharacterSize = (float)row[2];
                fit.layoutPending = true;
                fit.UpdateLayout();
                Check.Near((float)row[3], fit.textMesh.characterSize, 1e-4, "box " + row[0] + " x " + row[1] + ", at most " + row[2]);
                Check.False(fit.layoutPending, "the layout done");
            }
            Scene.Destroy(fit);
            TestHost.TakeLogMessages();
        }

        public static void EmptyAndBlankTextsKeepTheirSize()
        {
            PresentationHost.NewCase();
            FitTextMesh fit = Fitted("");
            fit.textMesh.characterSize = 0.7f;
            fit.layoutPending = true;
            fit.RefreshText();
            Check.False(fit.layoutPending, "an empty text clears the pending layout");
            Check.Equal(0.7f, fit.textMesh.characterSize, "and is not fitted");
            fit.textMesh.text = "   ";
            fit.UpdateLayout();
            Check.Equal(0.7f, fit.textMesh.characterSize, "zero-width bounds leave the size");
            Scene.Destroy(fit);
            TestHost.TakeLogMessages();
        }

        public static void HeavyLanguagesAreBoldAndARepeatedLanguageChangesNothing()
        {
            PresentationHost.NewCase();
            FitTextMesh fit = Fitted("Text");
            for (int language = 0; language <= 13; ++language)
            {
                fit.OnLanguageChanged((ELanguageID)language);
                bool bold = language == 8 || language == 9 || language == 10 || language == 12;
                Check.Equal(bold ? FontStyle.Bold : FontStyle.Normal, fit.textMesh.fontStyle, "language " + language);
                Check.Equal((ELanguageID)language, fit.appliedLanguage, "applied " + language);
            }
            fit.textMesh.fontStyle = FontStyle.Bold;
            fit.textMesh.text = "changed";
            fit.layoutPending = false;
            fit.OnLanguageChanged(ELanguageID.Turkish);
            Check.Equal(FontStyle.Bold, fit.textMesh.fontStyle, "the same language: the style stays");
            Check.False(fit.layoutPending, "no layout due");

            fit.textLocked = true;
            fit.textCase = TextCase.Upper;
            fit.OnLanguageChanged(ELanguageID.English);
            Check.Equal(FontStyle.Normal, fit.textMesh.fontStyle, "locked: the style still follows");
            Check.Equal("changed", fit.textMesh.text, "and the text stays");
            fit.textLocked = false;
            fit.RefreshText();
            Check.Equal("CHANGED", fit.textMesh.text, "unlocked: the case applies");
            fit.useColor = true;
            fit.color = new Color(1f, 0.5f, 0f, 1f);
            fit.RefreshText();
            Check.Equal("<color=#FF7F00>CHANGED</color>", fit.textMesh.text, "the colour markup");
            Check.True(fit.textMesh.richText, "rich text on");
            Scene.Destroy(fit);
            TestHost.TakeLogMessages();
        }

        public static void LabelsWriteCapitalsOnceTheMeshIsFound()
        {
            PresentationHost.NewCase();
            TextLabel bare = Scene.Add<TextLabel>("bare", null);
            bare.SetText("Mixed Case");
            Check.Equal("Mixed Case", bare.GetText(), "no mesh: kept as given");

            TextLabel label = Scene.Add<TextLabel>("label", l =>
            {
                l.gameObject.AddComponent<MeshRenderer>();
                l.gameObject.AddComponent<TextMesh>().characterSize = 0.8f;
                l.gameObject.AddComponent<FitTextMesh>();
            });
            PresentationHost.RunFrame();
            label.SetText("Mixed Case i");
            Check.Equal("MIXED CASE I", label.GetText(), "capitals");
            Check.Equal("MIXED CASE I", label.textMesh.text, "on the mesh");
            Check.Equal(0.8f, label.GetComponent<FitTextMesh>().maxCharacterSize, "the mesh's size is the fitting's largest");
            Check.Equal(label.renderer.bounds.center, TextLabel.GetRendererBoundsCenter(label), "the bounds' centre");
            Scene.Destroy(bare);
            Scene.Destroy(label);
            TestHost.TakeLogMessages();
        }
    }
}
