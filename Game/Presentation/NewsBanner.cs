using System;
using System.Collections;
using System.Globalization;
using IlvarEngine;

namespace IlvarGame.Presentation
{
    // A downloaded news banner: the current item's number, its page address and its image. A
    // number above the one the player has seen shows the badge; the image makes the banner
    // clickable, and a click opens the page in the in-app web view. Coroutines, main thread.
    public class NewsBanner : MonoBehaviour
    {
        public Collider bannerCollider;
        public Renderer bannerRenderer;
        public GameObject newBadge;
        public string imageUrl = "";
        public string numberUrl = "";
        public string linkUrl = "";
        public string pageUrl = PresentationTexts.DefaultPageUrl;
        public int latestNumber = -1;
        public bool imageLoaded;

        public static event Action<int> BannerLoaded;
        public static event Action BannerFailed;

        void Start()
        {
            if (bannerRenderer != null)
                bannerRenderer.enabled = false;
            if (bannerCollider != null)
                bannerCollider.enabled = false;
            if (newBadge != null)
                newBadge.SetActive(false);
            Refresh();
        }

        void OnApplicationPause(bool paused)
        {
            if (!paused && !imageLoaded)
                Refresh();
        }

        void OnLevelWasLoaded(int level)
        {
            Refresh();
        }

        // The director's page-shown message: the banner's page is on screen again.
        void OnPageShown()
        {
            Refresh();
        }

        void OnMouseUpAsButton()
        {
            OpenPage();
        }

        public void Disable()
        {
            enabled = false;
        }

        public void Refresh()
        {
            if (imageUrl == "" || imageUrl == null)
                return;
            if (Application.internetReachability == NetworkReachability.NotReachable)
            {
                RaiseFailed();
                return;
            }
            StartCoroutine(LoadNumber(numberUrl));
        }

        // Every request differs from the one before: the address, a suffix and the time.
        static string RequestAddress(string address)
        {
            return address + PresentationTexts.RequestSuffix + ((double)Time.time).ToString("0.0#####", CultureInfo.InvariantCulture);
        }

        public IEnumerator LoadNumber(string address)
        {
            string request = RequestAddress(address);
            WWW download = new WWW(request);
            yield return download;
            if (download.error != null)
            {
                Debug.Log(string.Format(PresentationTexts.BannerDownloadFailed, request, download.error));
                RaiseFailed();
                yield break;
            }
            string text = download.text;
            int number;
            try
            {
                number = int.Parse(text.Trim(), NumberStyles.Integer, CultureInfo.InvariantCulture);
            }
            catch (Exception e)
            {
                latestNumber = -1;
                Debug.Log(string.Format(PresentationTexts.BannerNumberUnreadable, e.Message, request, Excerpt(text)));
                RaiseFailed();
                yield break;
            }
            if (number == latestNumber)
                yield break;
            int seen = PlayerPrefs.GetInt(PresentationTexts.SeenNewsKey, -1);
            if (seen < 0)
                PlayerPrefs.SetInt(PresentationTexts.SeenNewsKey, number);
            else if (number > seen && newBadge != null)
                newBadge.SetActive(true);
            latestNumber = number;
            StartCoroutine(LoadImage(imageUrl));
            StartCoroutine(LoadLink(linkUrl));
        }

        // The page address is outside input: only an absolute http or https address is taken.
        public IEnumerator LoadLink(string address)
        {
            string request = RequestAddress(address);
            WWW download = new WWW(request);
            yield return download;
            if (download.error != null)
            {
                Debug.Log(string.Format(PresentationTexts.BannerDownloadFailed, request, download.error));
                latestNumber = -1;
                RaiseFailed();
                yield break;
            }
            string page = download.text.Trim();
            if (IsWebAddress(page))
                pageUrl = page;
            else
                Debug.LogWarning(string.Format(PresentationTexts.BannerLinkRefused, Excerpt(page)));
        }

        // The server's text as the log quotes it: a long one is cut, so that an answer of megabytes
        // is not a log line of megabytes.
        static string Excerpt(string text)
        {
            const int shown = 200;
            if (text.Length <= shown)
                return text;
            return text.Substring(0, shown) + "\u2026 (" + text.Length.ToString(CultureInfo.InvariantCulture) + " characters)";
        }

        public static bool IsWebAddress(string text)
        {
            Uri address;
            if (!Uri.TryCreate(text, UriKind.Absolute, out address))
                return false;
            return (address.Scheme == "http" || address.Scheme == "https") && address.Host != "";
        }

        public IEnumerator LoadImage(string address)
        {
            string request = RequestAddress(address);
            WWW download = new WWW(request);
            yield return download;
            if (download.error != null)
            {
                latestNumber = -1;
                Debug.Log(string.Format(PresentationTexts.BannerDownloadFailed, request, download.error));
                RaiseFailed();
                yield break;
            }
            // Bytes that are no picture are a failed download, not a banner (the texture would be
            // the 8 x 8 question mark an undecodable image loads as).
            Texture2D image = new Texture2D(2, 2);
            byte[] bytes = download.bytes;
            if (!IsPicture(bytes) || !image.LoadImage(bytes) || (image.width == 8 && image.height == 8 && image.format == TextureFormat.RGB24))
            {
                latestNumber = -1;
                Debug.Log(string.Format(PresentationTexts.BannerDownloadFailed, request, PresentationTexts.BannerImageUnreadable));
                RaiseFailed();
                yield break;
            }
            if (bannerRenderer != null)
            {
                Material material = bannerRenderer.material;
                if (material != null)
                    material.SetTexture(PresentationTexts.BannerTextureProperty, image);
                bannerRenderer.enabled = true;
            }
            if (bannerCollider != null)
                bannerCollider.enabled = true;
            imageLoaded = true;
            Action<int> loaded = BannerLoaded;
            if (loaded != null)
                loaded(latestNumber);
        }

        // PNG or JPEG, by their first bytes.
        static bool IsPicture(byte[] bytes)
        {
            if (bytes == null || bytes.Length < 4)
                return false;
            bool png = bytes[0] == 0x89 && bytes[1] == 0x50 && bytes[2] == 0x4E && bytes[3] == 0x47;
            bool jpeg = bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
            return png || jpeg;
        }

        static void RaiseFailed()
        {
            Action failed = BannerFailed;
            if (failed != null)
                failed();
        }

        public void Dismiss()
        {
            PlayerPrefs.SetInt(PresentationTexts.SeenNewsKey, latestNumber);
            if (newBadge != null)
                newBadge.SetActive(false);
        }

        public void OpenPage()
        {
            if (latestNumber != -1)
                SundrixBinding.ShowWebPage(pageUrl, false);
        }

        public void MarkNextNumber()
        {
            PlayerPrefs.SetInt(PresentationTexts.SeenNewsKey, latestNumber + 1);
        }

        public void ResetSeenNumber()
        {
            latestNumber = -1;
            PlayerPrefs.SetInt(PresentationTexts.SeenNewsKey, -1);
        }
    }
}
