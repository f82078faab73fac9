namespace IlvarEngine
{
    // The dialog the engine shows while a user authorization request is pending: a fixed window with
    // a warning icon, a message and three answers. The engine removes it once the request is
    // answered.
    public class UserAuthorizationDialog : MonoBehaviour
    {
        private const int kWidth = 385;
        private const int kHeight = 155;
        private static readonly Color kGrey = new Color(0.9f, 0.9f, 0.9f, 1f);
        private static readonly Color kWhite = new Color(1f, 1f, 1f, 1f);

        private Texture2D warningIcon;
        private Rect windowRect;
        // Built on the first OnGUI and kept: the window pass draws with it after OnGUI returns.
        private GUISkin m_Skin;

        private void Start()
        {
            warningIcon = Resources.GetBuiltinResource(typeof(Texture2D), GUILayoutTexts.WarningIconName) as Texture2D;
            int width = Screen.width, height = Screen.height;
            if (width < kWidth || height < kHeight)
            {
                Debug.LogError(GUILayoutTexts.DialogScreenTooSmall);
                Application.ReplyToUserAuthorizationRequest(false, false);
            }
            windowRect = new Rect(width / 2 - 192, height / 2 - 77, kWidth, kHeight);
        }

        private void OnGUI()
        {
            GUISkin kept = GUI.skin;
            if (m_Skin == null)
                m_Skin = BuildSkin();
            GUI.skin = m_Skin;
            windowRect = GUI.Window(0, windowRect, DoWindow, GUILayoutTexts.DialogTitle);
            GUI.skin = kept;
        }

        private void OnDestroy()
        {
            if (m_Skin != null)
                DestroyImmediate(m_Skin);
        }

        private static Texture2D BuiltinTexture(string name)
        {
            return (Texture2D)Resources.GetBuiltinResource(typeof(Texture2D), name);
        }

        private static GUISkin BuildSkin()
        {
            GUISkin skin = ScriptableObject.CreateInstance<GUISkin>();
            GUIStyle box = new GUIStyle();
            box.normal.background = BuiltinTexture(GUILayoutTexts.BoxTextureName);
            box.normal.textColor = kGrey;
            box.padding = new RectOffset(6, 6, 4, 4);
            box.border = new RectOffset(6, 6, 6, 6);
            box.margin = new RectOffset(4, 4, 4, 4);
            skin.boxStyle = box;

            GUIStyle button = new GUIStyle();
            button.normal.background = BuiltinTexture(GUILayoutTexts.ButtonTextureName);
            button.normal.textColor = kGrey;
            button.hover.background = BuiltinTexture(GUILayoutTexts.ButtonHoverTextureName);
            button.hover.textColor = kWhite;
            button.active.background = BuiltinTexture(GUILayoutTexts.ButtonActiveTextureName);
            button.active.textColor = kGrey;
            button.border = new RectOffset(6, 6, 6, 6);
            button.padding = new RectOffset(8, 8, 4, 4);
            button.margin = new RectOffset(4, 4, 4, 4);
            skin.buttonStyle = button;

            GUIStyle label = new GUIStyle();
            label.normal.textColor = kGrey;
            label.padding = new RectOffset(6, 6, 4, 4);
            label.margin = new RectOffset(4, 4, 4, 4);
            label.alignment = TextAnchor.UpperLeft;
            skin.labelStyle = label;

            GUIStyle window = new GUIStyle();
            window.normal.background = BuiltinTexture(GUILayoutTexts.WindowTextureName);
            window.normal.textColor = kWhite;
            window.border = new RectOffset(8, 8, 18, 8);
            window.padding = new RectOffset(8, 8, 20, 5);
            window.alignment = TextAnchor.UpperCenter;
            window.contentOffset = new Vector2(0, -18);
            skin.windowStyle = window;
            return skin;
        }

        private void DoWindow(int windowID)
        {
            GUILayout.FlexibleSpace();
            GUI.backgroundColor = new Color(0.9f, 0.9f, 0.9f, 0.7f);
            GUIStyle row = GUILayoutTexts.DialogRowStyle;
            GUILayout.BeginHorizontal(row);
            GUILayout.FlexibleSpace();
            GUILayout.BeginVertical();
            GUILayout.FlexibleSpace();
            GUILayout.Label(warningIcon);
            GUILayout.FlexibleSpace();
            GUILayout.EndVertical();
            GUILayout.FlexibleSpace();
            GUILayout.BeginVertical();
            GUILayout.FlexibleSpace();
            GUILayout.Label(GUILayoutTexts.DialogMessage);
            GUILayout.FlexibleSpace();
            GUILayout.EndVertical();
            GUILayout.FlexibleSpace();
            GUILayout.EndHorizontal();
            GUILayout.FlexibleSpace();

            GUI.backgroundColor = kWhite;
            GUILayout.BeginHorizontal();
            if (GUILayout.Button(GUILayoutTexts.DialogDeny))
                Application.ReplyToUserAuthorizationRequest(false, false);
            GUILayout.FlexibleSpace();
            if (GUILayout.Button(GUILayoutTexts.DialogAlwaysAllow))
                Application.ReplyToUserAuthorizationRequest(true, true);
            GUILayout.Space(5);
            if (GUILayout.Button(GUILayoutTexts.DialogAllow))
                Application.ReplyToUserAuthorizationRequest(true, false);
            GUILayout.EndHorizontal();
            GUILayout.FlexibleSpace();
        }
    }
}
