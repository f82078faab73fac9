using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;

namespace IlvarEngine
{
    // Automatic layout's trees and passes. One tree per script instance and per window, each in a
    // LayoutCache: the layout event records an entry per request and lays the tree out at its end;
    // every later event makes the same requests in the same order and gets the rects back.
    public class GUILayoutUtility
    {
        internal sealed class LayoutCache
        {
            internal LayoutGroup currentGroup;
            internal Stack<LayoutGroup> openGroups;
            internal LayoutGroup floatingGroups;

            internal LayoutCache()
            {
                currentGroup = new LayoutGroup();
                openGroups = new Stack<LayoutGroup>();
                openGroups.Push(currentGroup);
                floatingGroups = new LayoutGroup();
            }
        }

        internal static readonly Dictionary<int, LayoutCache> layoutCaches = new Dictionary<int, LayoutCache>();
        internal static readonly Dictionary<int, LayoutCache> windowCaches = new Dictionary<int, LayoutCache>();
        // A view of the selected cache: its three references, copied in.
        internal static readonly LayoutCache activeCache = new LayoutCache();
        internal static readonly Rect placeholderRect = new Rect(0, 0, 1, 1);
        internal static GUIStyle s_SpaceStyle;

        // Entries in this style are spaces; it never stretches.
        internal static GUIStyle spaceStyle
        {
            get
            {
                if (s_SpaceStyle == null)
                    s_SpaceStyle = new GUIStyle();
                s_SpaceStyle.stretchWidth = false;
                return s_SpaceStyle;
            }
        }

        internal static LayoutGroup currentGroup { get { return activeCache.currentGroup; } }

        internal static LayoutCache SelectCache(int id, bool isWindow)
        {
            Dictionary<int, LayoutCache> map = isWindow ? windowCaches : layoutCaches;
            LayoutCache cache;
            if (!map.TryGetValue(id, out cache))
            {
                cache = new LayoutCache();
                map[id] = cache;
            }
            activeCache.currentGroup = cache.currentGroup;
            activeCache.openGroups = cache.openGroups;
            activeCache.floatingGroups = cache.floatingGroups;
            return cache;
        }

        // The layout event starts a new tree; the others reuse the one it built.
        internal static void BeginPass(int instanceID)
        {
            LayoutCache cache = SelectCache(instanceID, false);
            if (Event.current.type == EventType.Layout)
                NewTree(cache, new LayoutGroup());
            else
                Reselect(cache);
        }

        internal static void BeginWindowPass(int windowID, GUIStyle style, LayoutOption[] options)
        {
            LayoutCache cache = SelectCache(windowID, true);
            if (Event.current.type == EventType.Layout)
            {
                LayoutGroup root = new LayoutGroup();
                // A window declared without a style lays out as unstyled.
                root.style = style != null ? style : GUIStyle.none;
                root.windowID = windowID;
                if (options != null)
                    root.ApplyOptions(options);
                NewTree(cache, root);
            }
            else
                Reselect(cache);
        }

        private static void NewTree(LayoutCache cache, LayoutGroup root)
        {
            cache.currentGroup = activeCache.currentGroup = root;
            cache.openGroups.Clear();
            cache.openGroups.Push(root);
            cache.floatingGroups = activeCache.floatingGroups = new LayoutGroup();
        }

        private static void Reselect(LayoutCache cache)
        {
            activeCache.currentGroup = cache.currentGroup;
            activeCache.openGroups = cache.openGroups;
            activeCache.floatingGroups = cache.floatingGroups;
        }

        // End of the layout event: a script's root fills the screen at most; a window's root is laid
        // out at the window.
        internal static void LayoutPass()
        {
            LayoutGroup root = activeCache.currentGroup;
            if (root.windowID == -1)
            {
                root.CalcWidth();
                root.SetHorizontal(0, LayoutEntry.Min((float)Screen.width, root.maxWidth));
                root.CalcHeight();
                root.SetVertical(0, LayoutEntry.Min((float)Screen.height, root.maxHeight));
            }
            else
                LayoutTopGroup(root);
            LayoutFloatingGroups(activeCache.floatingGroups);
        }

        internal static void LayoutToScreen()
        {
            LayoutGroup root = activeCache.currentGroup;
            root.CalcWidth();
            root.SetHorizontal(0, Screen.width);
            root.CalcHeight();
            root.SetVertical(0, Screen.height);
            LayoutFloatingGroups(activeCache.floatingGroups);
        }

        // Lays a script's tree out to the width; answers its minimum height.
        internal static float LayoutToWidth(float width)
        {
            LayoutGroup root = activeCache.currentGroup;
            if (root != null && root.windowID == -1)
            {
                root.CalcWidth();
                root.SetHorizontal(0, width);
                root.CalcHeight();
                root.SetVertical(0, LayoutEntry.Min((float)Screen.height, root.maxHeight));
                float h = root.minHeight;
                LayoutFloatingGroups(activeCache.floatingGroups);
                return h;
            }
            if (root != null)
                LayoutTopGroup(root);
            return 0;
        }

        internal static void LayoutFloatingGroups(LayoutGroup container)
        {
            foreach (LayoutEntry child in container.entries)
                LayoutTopGroup((LayoutGroup)child);
            container.cursor = 0;
        }

        // Width pass and horizontal placement, then height pass and vertical placement, of a group
        // laid out on its own.
        internal static void LayoutTopGroup(LayoutGroup g)
        {
            if (!g.isWindow)
            {
                // An area's limits are its size, set before the pass.
                float minWidth = g.minWidth, maxWidth = g.maxWidth;
                g.CalcWidth();
                g.SetHorizontal(g.rect.x, LayoutEntry.Clamp(g.maxWidth, minWidth, maxWidth));
                float minHeight = g.minHeight, maxHeight = g.maxHeight;
                g.CalcHeight();
                g.SetVertical(g.rect.y, LayoutEntry.Clamp(g.maxHeight, minHeight, maxHeight));
                return;
            }
            g.CalcWidth();
            Rect w;
            Internal_GetWindowRect(g.windowID, out w);
            g.SetHorizontal(w.x, LayoutEntry.Clamp(w.width, g.minWidth, g.maxWidth));
            g.CalcHeight();
            g.SetVertical(w.y, LayoutEntry.Clamp(w.height, g.minHeight, g.maxHeight));
            Internal_MoveWindow(g.windowID, g.rect);
        }

        internal static LayoutGroup CreateGroup(Type groupType)
        {
            if (groupType == typeof(LayoutGroup))
                return new LayoutGroup();
            if (groupType == typeof(ScrollLayoutGroup))
                return new ScrollLayoutGroup();
            if (groupType == null || !typeof(LayoutGroup).IsAssignableFrom(groupType))
                throw new ArgumentException(GUILayoutTexts.NotAGroupType + groupType);
            return (LayoutGroup)Activator.CreateInstance(groupType);
        }

        internal static LayoutGroup OpenGroup(GUIStyle style, LayoutOption[] options, Type groupType)
        {
            return OpenIn(activeCache.currentGroup, style, options, groupType);
        }

        // The layout event adds a new group to the container; the events after it take the
        // container's next entry. Either way it becomes the current group.
        private static LayoutGroup OpenIn(LayoutGroup container, GUIStyle style, LayoutOption[] options, Type groupType)
        {
            LayoutGroup g;
            EventType type = Event.current.type;
            if (type == EventType.Layout || type == EventType.Used)
            {
                g = CreateGroup(groupType);
                g.style = style;
                if (options != null)
                    g.ApplyOptions(options);
                container.Add(g);
            }
            else
            {
                g = container.NextEntry() as LayoutGroup;
                if (g == null)
                    throw new ArgumentException(GUILayoutTexts.NotAGroup + Event.current.type);
                g.cursor = 0;
            }
            activeCache.openGroups.Push(g);
            activeCache.currentGroup = g;
            return g;
        }

        internal static void CloseGroup()
        {
            RequireOpenGroup();
            activeCache.openGroups.Pop();
            activeCache.currentGroup = activeCache.openGroups.Peek();
        }

        // An End call too many would pop the root the pass lays out in: say which mistake it is,
        // not that a stack is empty.
        internal static void RequireOpenGroup()
        {
            if (activeCache.openGroups.Count <= 1)
                throw new InvalidOperationException("GUILayout: more End calls than Begin calls (an EndHorizontal, EndVertical, " +
                                                    "EndScrollView or EndArea without its Begin)");
        }

        // An area is laid out on its own, among the floating groups.
        internal static LayoutGroup OpenArea(GUIStyle style, Type groupType)
        {
            return OpenIn(activeCache.floatingGroups, style, null, groupType);
        }

        internal static Rect ReserveContentRect(GUIContent content, GUIStyle style, LayoutOption[] options)
        {
            GUIUtility.RequireGUIPass();
            EventType type = Event.current.type;
            if (type == EventType.Layout)
            {
                if (style.heightDependsOnWidth)
                    activeCache.currentGroup.Add(new WordWrapEntry(style, content, options));
                else
                {
                    Vector2 size = style.CalcSize(content);
                    activeCache.currentGroup.Add(new LayoutEntry(size.x, size.x, size.y, size.y, style, options));
                }
                return placeholderRect;
            }
            if (type == EventType.Used)
                return placeholderRect;
            return activeCache.currentGroup.NextEntry().rect;
        }

        internal static Rect ReserveSizedRect(float minWidth, float maxWidth, float minHeight, float maxHeight, GUIStyle style, LayoutOption[] options)
        {
            EventType type = Event.current.type;
            if (type == EventType.Layout)
            {
                activeCache.currentGroup.Add(new LayoutEntry(minWidth, maxWidth, minHeight, maxHeight, style, options));
                return placeholderRect;
            }
            if (type == EventType.Used)
                return placeholderRect;
            return activeCache.currentGroup.NextEntry().rect;
        }

        // Space for a control: sized by content in a style, or given sizes.
        public static Rect ReserveRect(GUIContent content, GUIStyle style) { return ReserveContentRect(content, style, null); }
        public static Rect ReserveRect(GUIContent content, GUIStyle style, params LayoutOption[] options) { return ReserveContentRect(content, style, options); }
        public static Rect ReserveRect(float width, float height) { return ReserveSizedRect(width, width, height, height, GUIStyle.none, null); }
        public static Rect ReserveRect(float width, float height, GUIStyle style) { return ReserveSizedRect(width, width, height, height, style, null); }
        public static Rect ReserveRect(float width, float height, params LayoutOption[] options) { return ReserveSizedRect(width, width, height, height, GUIStyle.none, options); }
        public static Rect ReserveRect(float width, float height, GUIStyle style, params LayoutOption[] options) { return ReserveSizedRect(width, width, height, height, style, options); }
        public static Rect ReserveRect(float minWidth, float maxWidth, float minHeight, float maxHeight)
        {
            return ReserveSizedRect(minWidth, maxWidth, minHeight, maxHeight, GUIStyle.none, null);
        }
        public static Rect ReserveRect(float minWidth, float maxWidth, float minHeight, float maxHeight, GUIStyle style)
        {
            return ReserveSizedRect(minWidth, maxWidth, minHeight, maxHeight, style, null);
        }
        public static Rect ReserveRect(float minWidth, float maxWidth, float minHeight, float maxHeight, params LayoutOption[] options)
        {
            return ReserveSizedRect(minWidth, maxWidth, minHeight, maxHeight, GUIStyle.none, options);
        }
        public static Rect ReserveRect(float minWidth, float maxWidth, float minHeight, float maxHeight, GUIStyle style, params LayoutOption[] options)
        {
            return ReserveSizedRect(minWidth, maxWidth, minHeight, maxHeight, style, options);
        }

        // The rect of the last control laid out in the current group.
        public static Rect LastReservedRect()
        {
            EventType type = Event.current.type;
            if (type == EventType.Layout || type == EventType.Used)
                return placeholderRect;
            return activeCache.currentGroup.LastRect();
        }

        // The style is accepted and not used.
        public static Rect ReserveAspectRect(float aspect) { return DoReserveAspectRect(aspect, null); }
        public static Rect ReserveAspectRect(float aspect, GUIStyle style) { return DoReserveAspectRect(aspect, null); }
        public static Rect ReserveAspectRect(float aspect, params LayoutOption[] options) { return DoReserveAspectRect(aspect, options); }
        public static Rect ReserveAspectRect(float aspect, GUIStyle style, params LayoutOption[] options) { return DoReserveAspectRect(aspect, options); }

        private static Rect DoReserveAspectRect(float aspect, LayoutOption[] options)
        {
            EventType type = Event.current.type;
            if (type == EventType.Layout)
            {
                activeCache.currentGroup.Add(new AspectEntry(aspect, options));
                return placeholderRect;
            }
            if (type == EventType.Used)
                return placeholderRect;
            return activeCache.currentGroup.NextEntry().rect;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void Internal_GetWindowRect(int windowID, out Rect value);

        internal static void Internal_MoveWindow(int windowID, Rect r)
        {
            INTERNAL_CALL_Internal_MoveWindow(windowID, ref r);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_Internal_MoveWindow(int windowID, ref Rect r);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void GetWindowsBounds(out Rect value);
    }

    // A window opened through GUILayout: its function runs with the window's root group prepared
    // from the wrapper in the layout event.
    internal sealed class LaidOutWindow
    {
        internal readonly GUI.WindowCallback windowFunction;
        internal readonly LayoutOption[] options;
        internal readonly GUIStyle style;
        internal readonly Rect screenRect;

        internal LaidOutWindow(GUI.WindowCallback windowFunction, Rect screenRect, GUIContent content, LayoutOption[] options, GUIStyle style)
        {
            this.windowFunction = windowFunction;
            this.screenRect = screenRect;
            this.options = options;
            this.style = style;
        }

        internal void DoWindow(int windowID)
        {
            LayoutGroup g = GUILayoutUtility.activeCache.currentGroup;
            if (Event.current.type == EventType.Layout)
            {
                g.resetOrigin = true;
                g.rect = screenRect;
                if (options != null)
                    g.ApplyOptions(options);
                g.isWindow = true;
                g.windowID = windowID;
                g.style = style;
            }
            else
                g.cursor = 0;
            windowFunction(windowID);
        }
    }
}
