using System;
using System.Collections.Generic;
using System.IO;
using System.Text.RegularExpressions;
using IlvarEngine;

namespace IlvarTests
{
    public static class PhotoTests
    {
        static bool IsJpeg(string path)
        {
            byte[] bytes = File.ReadAllBytes(path);
            return bytes.Length > 2 && bytes[0] == 0xFF && bytes[1] == 0xD8;
        }

        public static void APickedPhotoIsSavedScaledAsAUuidNamedJpegInTheDocuments()
        {
            string root = PluginHost.NewCase();
            Check.True(PluginHost.WritePhoto(Path.Combine(root, "Library/PhotoAlbum/beach.png"), 40, 20), "album photo");
            Check.True(PluginHost.WritePhoto(Path.Combine(root, "Library/PhotoAlbum/notes.txt"), 4, 4), "not listed");
            List<string> heard = new List<string>();
            Action dismissed = () => heard.Add("dismissed");
            Action cancelled = () => heard.Add("cancelled");
            Action<string> saved = path => heard.Add(path);
            SundrixManager.ViewControllerDismissing += dismissed;
            SundrixManager.ImagePickerCancelled += cancelled;
            SundrixManager.ImageSavedToDocuments += saved;
            try
            {
                SundrixBinding.PromptForPhoto(1f);
                Check.Equal("photo|Photos||Cancel,beach.png", string.Join(" / ", PluginHost.Screens()), "the album");
                Check.True(PluginHost.Tap(0, null), "cancel");
                PluginHost.RunFrame();
                Check.Equal("cancelled", string.Join(" | ", heard.ToArray()), "cancelled");
                Check.Equal("pause resume", string.Join(" ", PluginHost.TakePauses()), "paused while up");
                heard.Clear();

                // scale, expected size
                object[][] cases = {
                    new object[] { 1f, new Vector2(40, 20) },
                    new object[] { 0.5f, new Vector2(20, 10) },
                };
                foreach (object[] row in cases)
                {
                    heard.Clear();
                    SundrixBinding.PromptForPhoto((float)row[0], PhotoPromptType.Album, 0.5f, false);
                    Check.True(PluginHost.Tap(1, null), "picked");
                    PluginHost.WaitForPhotos();
                    PluginHost.RunFrame();
                    Check.Equal(2, heard.Count, "dismissed, then saved: " + string.Join(" | ", heard.ToArray()));
                    Check.Equal("dismissed", heard[0], "first");
                    string path = heard[1];
                    Check.Equal(Path.Combine(root, "Documents"), Path.GetDirectoryName(path), "in the documents");
                    Check.True(Regex.IsMatch(Path.GetFileName(path), "^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.jpg$"), "UUID name " + path);
                    Check.True(IsJpeg(path), "a JPEG");
                    Check.Equal((Vector2)row[1], SundrixBinding.GetImageSize(path), "scaled by " + row[0]);
                }

                string resized = heard[1];
                SundrixBinding.ResizeImageAtPath(resized, 8, 6);
                Check.Equal(new Vector2(8, 6), SundrixBinding.GetImageSize(resized), "resized");
                Check.True(IsJpeg(resized), "still a JPEG");
                string png = Path.Combine(root, "Library/PhotoAlbum/beach.png");
                SundrixBinding.ResizeImageAtPath(png, 4, 2);
                Check.True(IsJpeg(png) && SundrixBinding.GetImageSize(png) == new Vector2(4, 2), "a PNG becomes a JPEG");
                SundrixBinding.ResizeImageAtPath(Path.Combine(root, "missing.png"), 4, 2);
                Check.False(File.Exists(Path.Combine(root, "missing.png")), "no file, nothing made");
            }
            finally
            {
                SundrixManager.ViewControllerDismissing -= dismissed;
                SundrixManager.ImagePickerCancelled -= cancelled;
                SundrixManager.ImageSavedToDocuments -= saved;
            }
        }

        public static void TheInlineWebViewAndThePromptColoursAreKept()
        {
            PluginHost.NewCase();
            SundrixBinding.InlineWebViewShow(1, 2, 300, 200);
            SundrixBinding.InlineWebViewSetUrl("http://127.0.0.1/page");
            SundrixBinding.InlineWebViewSetFrame(5, 6, 100, 50);
            Check.Equal("5,6,100,50 http://127.0.0.1/page", PluginHost.InlineWebView(), "shown");
            SundrixBinding.InlineWebViewClose();
            Check.Equal("", PluginHost.InlineWebView(), "closed");

            SundrixBinding.SetPromptColors(0xFF000080u, 0x00FF00FFu, 0x0000FF00u);
            SundrixBinding.ShowPromptWithOneField("P", "M", "hint", false);
            Check.Equal("1.000 0.000 0.000 0.502 0.000 1.000 0.000 1.000 0.000 0.000 1.000 0.000", PluginHost.ScreenColors(), "0xRRGGBBAA");
            PluginHost.Tap(0, null);
            PluginHost.RunFrame();
        }
    }
}
