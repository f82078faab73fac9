using System.Collections.Generic;
using IlvarEngine;

// Base of quick test screens: buttons in one or two full-height columns, single buttons in the
// bottom corners, and toggle buttons whose state is remembered by label. Call from OnGUI.
public class DemoGuiBase : MonoBehaviour
{
    private static readonly Color kOnColor = new Color(1f, 0.9215686f, 0.0156863f, 1f);

    protected Dictionary<string, bool> m_ToggleStates = new Dictionary<string, bool>();
    protected float m_ColumnWidth;
    protected float m_ButtonHeight;

    public float ColumnWidth
    {
        get { return m_ColumnWidth; }
    }

    public float ButtonHeight
    {
        get { return m_ButtonHeight; }
    }

    protected bool IsLargeScreen()
    {
        return Screen.width >= 960 || Screen.height >= 960;
    }

    protected void BeginColumn()
    {
        m_ColumnWidth = Screen.width / 2 - 15;
        m_ButtonHeight = IsLargeScreen() ? 70f : 30f;
        GUIStyle button = GUI.skin.buttonStyle;
        button.margin = new RectOffset(0, 0, 10, 0);
        button.stretchWidth = true;
        button.fixedHeight = m_ButtonHeight;
        button.wordWrap = false;
        GUILayout.BeginArea(new Rect(10f, 10f, m_ColumnWidth, Screen.height));
        GUILayout.BeginVertical();
    }

    protected void EndColumn()
    {
        EndColumn(false);
    }

    protected void EndColumn(bool startSecond)
    {
        GUILayout.EndVertical();
        GUILayout.EndArea();
        if (startSecond)
            BeginRightColumn();
    }

    protected void BeginRightColumn()
    {
        GUILayout.BeginArea(new Rect(Screen.width - m_ColumnWidth - 10f, 10f, m_ColumnWidth, Screen.height));
        GUILayout.BeginVertical();
    }

    protected bool BottomRightButton(string text, float width)
    {
        return GUI.Button(new Rect(Screen.width - width - 10f, Screen.height - m_ButtonHeight - 10f, width, m_ButtonHeight), text);
    }

    protected bool BottomLeftButton(string text, float width)
    {
        return GUI.Button(new Rect(10f, Screen.height - m_ButtonHeight - 10f, width, m_ButtonHeight), text);
    }

    protected bool BottomCenterButton(string text, float width)
    {
        return GUI.Button(new Rect(Screen.width / 2 - width / 2f, Screen.height - m_ButtonHeight - 10f, width, m_ButtonHeight), text);
    }

    // A label seen for the first time starts on; a press flips it. Shows label while on.
    protected bool ToggleButton(string label, string otherLabel)
    {
        bool on = ToggleState(label);
        GUIStyle button = GUI.skin.buttonStyle;
        if (on)
        {
            button.fontStyle = FontStyle.BoldAndItalic;
            GUI.contentColor = kOnColor;
        }
        else
        {
            button.fontStyle = FontStyle.Bold;
            GUI.contentColor = Color.red;
        }
        string shown = on ? label : otherLabel;
        if (GUILayout.Button(shown))
            m_ToggleStates[label] = shown != label;
        button.fontStyle = FontStyle.Normal;
        GUI.contentColor = Color.white;
        return m_ToggleStates[label];
    }

    protected bool ToggleState(string label)
    {
        if (!m_ToggleStates.ContainsKey(label))
            m_ToggleStates[label] = true;
        return m_ToggleStates[label];
    }
}
