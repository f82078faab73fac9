using System;
using IlvarEngine;

namespace IlvarTests
{
    // The layout tree's entries and groups measured and placed directly.
    public static class GUILayoutEntryTests
    {
        internal static GUIStyle Margins(int left, int right, int top, int bottom)
        {
            GUIStyle style = new GUIStyle();
            style.margin = new RectOffset(left, right, top, bottom);
            return style;
        }

        // A fixed entry: no stretch.
        internal static LayoutEntry Fixed(float minWidth, float maxWidth, float height, GUIStyle style)
        {
            LayoutEntry e = new LayoutEntry(minWidth, maxWidth, height, height, style);
            e.stretchWidth = 0;
            e.stretchHeight = 0;
            return e;
        }

        internal static LayoutGroup Row(params LayoutEntry[] children)
        {
            LayoutGroup g = new LayoutGroup();
            g.isVertical = false;
            foreach (LayoutEntry c in children)
                g.Add(c);
            return g;
        }

        internal static void LayOut(LayoutGroup g, float x, float width)
        {
            g.CalcWidth();
            g.SetHorizontal(x, width);
            g.CalcHeight();
            g.SetVertical(0, g.maxHeight);
        }

        public static void OptionsSetLimitsInArrayOrderAndKeepAZeroMaximum()
        {
            LayoutEntry raised = new LayoutEntry(0, 30, 0, 0, GUIStyle.none, new[] { GUILayout.MinWidth(50) });
            Check.Equal(50f, raised.maxWidth, "a min width above the max raises the max");
            LayoutEntry lowered = new LayoutEntry(30, 40, 0, 0, GUIStyle.none, new[] { GUILayout.MaxWidth(20) });
            Check.Equal(20f, lowered.minWidth, "a max width below the min lowers the min");
            Check.Equal(0, lowered.stretchWidth, "and stops the width stretching");
            Check.Equal(1, new LayoutEntry(30, 40, 0, 0, GUIStyle.none, null).stretchWidth, "the empty style stretches across");
            LayoutEntry noMax = new LayoutEntry(50, 0, 0, 0, GUIStyle.none, new[] { GUILayout.ExpandWidth(true) });
            Check.Equal(0f, noMax.maxWidth, "a maximum of 0 stays 0 below the minimum");
            LayoutEntry both = new LayoutEntry(0, 0, 0, 0, GUIStyle.none, new[] { GUILayout.Width(40), GUILayout.MinHeight(12), GUILayout.ExpandHeight(true) });
            Check.Equal(new Vector4(40, 40, 12, 12), new Vector4(both.minWidth, both.maxWidth, both.minHeight, both.maxHeight), "fixed width, min height");
            Check.Equal(1, both.stretchHeight, "expanded height");
            Check.Equal(0, new LayoutEntry(0, 0, 0, 0, GUIStyle.none, new[] { GUILayout.ExpandWidth(false) }).stretchWidth, "ExpandWidth(false) weighs 0");

            LayoutGroup g = new LayoutGroup();
            g.ApplyOptions(new[] { new LayoutOption(LayoutOptionKind.Spacing, 6), GUILayout.MaxHeight(30) });
            Check.Equal(6f, g.spacing, "kind 13 sets a group's spacing");
            Check.True(g.heightOptionGiven && !g.widthOptionGiven, "a height option is noted as such");
            Check.Throws<InvalidCastException>(() => new LayoutEntry(0, 0, 0, 0, GUIStyle.none, new[] { new LayoutOption(LayoutOptionKind.StretchWidth, 1f) }),
                                               "a float for an integer kind");
            Check.Throws<InvalidCastException>(() => new LayoutEntry(0, 0, 0, 0, GUIStyle.none, new[] { new LayoutOption(LayoutOptionKind.FixedWidth, 1) }),
                                               "an integer for a size kind");
        }

        public static void AnUnstyledRowCollapsesMarginsAndMovesTheOuterOnesOutward()
        {
            LayoutEntry a = Fixed(10, 10, 10, Margins(4, 4, 1, 2));
            LayoutEntry b = Fixed(10, 10, 10, Margins(8, 8, 3, 1));
            LayoutGroup row = Row(a, b);
            LayOut(row, 0, 28);
            Check.Equal(28f, row.minWidth, "the children and the gap of 8 between them, no padding");
            Check.Equal(new Vector4(4, 8, 1, 1), new Vector4(row.ownMargin.left, row.ownMargin.right, row.ownMargin.top, row.ownMargin.bottom),
                        "the outer margins become the group's (top and bottom the smaller ones)");
            Check.Equal(0f, a.rect.x, "first child at the group's x");
            Check.Equal(18f, b.rect.x, "second after the collapsed gap of 8");

            GUIStyle padded = new GUIStyle();
            padded.padding = new RectOffset(10, 0, 0, 0);
            LayoutGroup styled = Row(Fixed(10, 10, 10, Margins(4, 4, 0, 0)), Fixed(10, 10, 10, Margins(8, 8, 0, 0)));
            styled.style = padded;
            LayOut(styled, 0, 46);
            Check.Equal(46f, styled.minWidth, "padding left max(10, 4), right max(0, 8)");
            Check.Equal(10f, styled.entries[0].rect.x, "10 inside");
            Check.Equal(0, styled.ownMargin.left, "the style's own margin is kept");
        }

        public static void ARowMovesEveryChildByTheSameFractionThenSharesTheRestByWeight()
        {
            LayoutEntry a = Fixed(50, 100, 10, GUIStyle.none), b = Fixed(50, 100, 10, GUIStyle.none), c = Fixed(0, 0, 10, GUIStyle.none);
            c.stretchWidth = 1;
            LayoutGroup row = Row(a, b, c);
            LayOut(row, 0, 300);
            Check.Equal(new Rect(0, 0, 100, 10), a.rect, "first");
            Check.Equal(new Rect(100, 0, 100, 10), b.rect, "second");
            Check.Equal(new Rect(200, 0, 100, 10), c.rect, "the stretching one takes what is beyond every maximum");

            LayoutEntry d = Fixed(50, 100, 10, GUIStyle.none), e = Fixed(20, 60, 10, GUIStyle.none);
            LayoutGroup between = Row(d, e);
            LayOut(between, 0, 115);
            Check.Equal(75f, d.rect.width, "min + (max - min) x 0.5");
            Check.Equal(40f, e.rect.width, "the same fraction for the other");
            Check.Equal(75f, e.rect.x, "placed after the first");

            LayoutEntry f = Fixed(1, 1, 1, GUIStyle.none), h = Fixed(1, 1, 1, GUIStyle.none);
            LayoutGroup halves = Row(f, h);
            LayOut(halves, 10.5f, 2);
            Check.Equal(10f, f.rect.x, "10.5 rounds to 10");
            Check.Equal(12f, h.rect.x, "11.5 rounds to 12");
        }

        public static void AColumnGivesStretchingChildrenItsWidthAndOthersTheirMaximum()
        {
            LayoutEntry narrow = Fixed(50, 80, 10, GUIStyle.none);
            LayoutEntry wide = Fixed(10, 20, 10, GUIStyle.none);
            wide.stretchWidth = 1;
            LayoutEntry space = new LayoutEntry(0, 0, 5, 5, GUILayoutUtility.spaceStyle);
            space.stretchWidth = 2;
            LayoutGroup column = new LayoutGroup();
            column.Add(narrow);
            column.Add(space);
            column.Add(wide);
            LayOut(column, 0, 200);
            Check.Equal(80f, narrow.rect.width, "a child that does not stretch keeps its max");
            Check.Equal(200f, wide.rect.width, "a stretching one spans");
            Check.Equal(3, column.stretchTotalX, "the space's weight counts");
            Check.Equal(80f, column.childrenMaxWidth, "but not its width");
            Check.Equal(new Vector2(0, 15), new Vector2(narrow.rect.y, wide.rect.y), "stacked with the space between");
        }

        public static void SpacesAndSizeOptionsChangeWhatTheGroupMeasures()
        {
            LayoutGroup spaces = Row(new LayoutEntry(10, 10, 0, 0, GUILayoutUtility.spaceStyle), new LayoutEntry(20, 20, 0, 0, GUILayoutUtility.spaceStyle));
            spaces.spacing = 5;
            spaces.CalcWidth();
            Check.Equal(25f, spaces.childrenMinWidth, "only the spaces' widths, less the spacing once");

            // (options of the unstyled column, its min height, its own top margin)
            object[][] rows = {
                new object[] { null, 10f, 3, "margins move outward" },
                new object[] { new[] { GUILayout.Width(100) }, 20f, 0, "a width option keeps them inside" },
            };
            foreach (object[] row in rows)
            {
                LayoutGroup column = new LayoutGroup();
                column.ApplyOptions((LayoutOption[])row[0]);
                column.Add(Fixed(10, 10, 10, Margins(0, 0, 3, 7)));
                column.CalcWidth();
                column.CalcHeight();
                Check.Equal((float)row[1], column.minHeight, (string)row[3]);
                Check.Equal((int)row[2], column.ownMargin.top, (string)row[3] + ", own margin");
            }
            LayoutGroup empty = new LayoutGroup();
            GUIStyle padded = new GUIStyle();
            padded.padding = new RectOffset(3, 4, 5, 6);
            empty.style = padded;
            empty.CalcWidth();
            empty.CalcHeight();
            Check.Equal(new Vector2(7, 11), new Vector2(empty.maxWidth, empty.maxHeight), "an empty group is its padding");
        }

        public static void GroupsHandOutTheirEntriesInOrderAndDescribeThemselves()
        {
            LayoutGroup g = Row(Fixed(1, 1, 1, GUIStyle.none));
            Passes.Run(EventType.Repaint, 0, 0, () => {
                TestHost.TakeLogMessages();
                Check.Equal(new Rect(0, 0, 1, 1), g.LastRect(), "before any entry: the placeholder");
                Check.Equal(1, TestHost.TakeLogMessages().Length, "and an error");
                g.entries[0].rect = new Rect(1, 2, 3, 4);
                Check.Equal(new Rect(1, 2, 3, 4), g.PeekNextRect(), "peek");
                Check.True(ReferenceEquals(g.entries[0], g.NextEntry()), "next");
                Check.Equal(new Rect(1, 2, 3, 4), g.LastRect(), "last");
                try
                {
                    g.NextEntry();
                    Check.Fail("past the entries raises");
                }
                catch (ArgumentException e)
                {
                    Check.True(e.Message.Contains("entry 1 ") && e.Message.Contains("holds 1 ") && e.Message.Contains("Repaint"),
                               "the cursor, the count and the event: " + e.Message);
                }
                return 0;
            });
            string text = g.ToString();
            Check.True(text.Contains("LayoutGroup") && text.Contains("LayoutEntry") && text.Contains("\n  "), "the tree, indented: " + text);
        }
    }
}
