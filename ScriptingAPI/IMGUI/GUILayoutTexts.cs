namespace IlvarEngine
{
    // The fixed texts of automatic layout and of the authorization dialog, kept together: the sample
    // texts that size sliders and scrollbars, the messages of layout faults, the layout tree's
    // description, and what the dialog shows and looks up.
    internal static class GUILayoutTexts
    {
        // Measured in the slider or scrollbar style to give those controls their default size.
        internal const string HorizontalSample = "----------";
        internal const string VerticalSliderSample = "|";
        internal const string VerticalScrollbarSample = "|";

        // NextEntry / PeekNextRect past the last entry: cursor, count, raw event type.
        internal const string NextEntryStart = "GUILayout asked for entry ";
        internal const string NextEntryCount = " of a group that holds ";
        internal const string NextEntryEvent = " entries, in event ";
        internal const string NextEntryEnd = "; this event did not make the layout event's calls.";
        // LastRect before the first entry, and past the entries.
        internal const string LastRectNone = "GUILayoutUtility.GetLastRect was asked before any control was laid out in this group.";
        internal const string LastRectStart = "GUILayoutUtility.GetLastRect at entry ";
        internal const string LastRectCount = " of a group that holds ";
        internal const string LastRectEvent = " entries, in event ";
        internal const string LastRectEnd = ".";
        // A group or area opened where the layout event reserved a plain control; the event type follows.
        internal const string NotAGroup = "GUILayout opened a group where the layout event reserved a control, in event ";
        internal const string NotAGroupType = "A layout group must be LayoutGroup or derived from it: ";

        // LayoutEntry.DebugString.
        internal const string Indent = " ";
        internal const string NoStyle = "(no style)";
        internal const string StretchMark = "*";
        internal const string GroupSpacing = " spacing ";
        internal const string GroupOpen = " {";
        internal const string GroupSeparator = "\n";
        internal const string GroupClose = "}";

        // The user authorization dialog.
        internal const string WarningIconName = "WarningSign.psd";
        internal const string BoxTextureName = "GameSkin/box.png";
        internal const string ButtonTextureName = "GameSkin/button.png";
        internal const string ButtonHoverTextureName = "GameSkin/button hover.png";
        internal const string ButtonActiveTextureName = "GameSkin/button active.png";
        internal const string WindowTextureName = "GameSkin/window.png";
        // The message row's style: a slot of the dialog's own skin.
        internal const string DialogRowStyle = "boxStyle";
        internal const string DialogTitle = "Authorization request";
        internal const string DialogMessage = "This content asks to use your\ncamera and microphone.\nDo you want to allow it?";
        internal const string DialogDeny = "Deny";
        internal const string DialogAlwaysAllow = "Always allow";
        internal const string DialogAllow = "Allow";
        internal const string DialogScreenTooSmall = "The screen is too small to show the authorization dialog (it needs 385 x 155 pixels); the request is refused.";
    }
}
