using System;
using System.Runtime.CompilerServices;

namespace IlvarEngine
{
    // The ad service's error record; the player creates it by class name and sets its fields by name.
    public sealed class ADError
    {
        public int m_Code;
        public string m_Description;
        public string m_Reason;

        public int code { get { return m_Code; } }
        public string description { get { return m_Description; } }
        public string reason { get { return m_Reason; } }
    }

    [Flags]
    public enum ADSizeIdentifier
    {
        Portrait = 1,
        Landscape = 2,
    }

    public enum ADPosition
    {
        Manual = 0,
        Top = 1,
        Bottom = 2,
    }

    // An ad banner shown over the frame once loaded.
    public sealed class ADBannerView
    {
        [NonSerialized] internal IntPtr m_Handle;

        public ADBannerView()
        {
            InitWrapper();
        }

        ~ADBannerView()
        {
            Destroy();
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void InitWrapper();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Show();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Hide();

        public extern ADSizeIdentifier requiredSizeIdentifiers { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern ADSizeIdentifier currentSizeIdentifier { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool autoSize { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        // Screen pixels of the banner's corner.
        public Vector2 position
        {
            get
            {
                Vector2 value;
                INTERNAL_get_position(out value);
                return value;
            }
            set { INTERNAL_set_position(ref value); }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_get_position(out Vector2 value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_set_position(ref Vector2 value);

        public extern ADPosition autoPosition { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        public static Vector2 GetSizeFromSizeIdentifier(ADSizeIdentifier identifier)
        {
            Vector2 value;
            INTERNAL_CALL_GetSizeFromSizeIdentifier(identifier, out value);
            return value;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_GetSizeFromSizeIdentifier(ADSizeIdentifier identifier, out Vector2 value);

        public extern bool visible { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool loaded { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool actionInProgress { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void CancelAction();

        public extern ADError error { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void Destroy();
    }

    // A full-screen ad, presented once loaded.
    public sealed class ADInterstitialAd
    {
        [NonSerialized] internal IntPtr m_Handle;

        public ADInterstitialAd()
        {
            InitWrapper();
        }

        ~ADInterstitialAd()
        {
            Destroy();
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void InitWrapper();

        public extern bool loaded { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool actionInProgress { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void CancelAction();

        // False when nothing is loaded.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool Present();

        public extern bool visible { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern ADError error { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void Destroy();
    }
}
