using System;
using IlvarEngine;

namespace IlvarTests
{
    // Scroll groups, word-wrapped, fixed-ratio and grid entries.
    public static class GUILayoutSizedEntryTests
    {
        static GUIStyle Bar(float fixedWidth, float fixedHeight, int marginLeft, int marginTop)
        {
            GUIStyle s = Passes.Fixed(fixedWidth, fixedHeight);
            s.margin = new RectOffset(marginLeft, 0, marginTop, 0);
            return s;
        }

        static ScrollLayoutGroup View(LayoutEntry content)
        {
            ScrollLayoutGroup g = new ScrollLayoutGroup();
            g.resetOrigin = true;
            g.stretchWidth = g.stretchHeight = 1;
            g.verticalScrollbar = Bar(20, 0, 2, 0);
            g.horizontalScrollbar = Bar(0, 15, 0, 3);
            g.Add(content);
            return g;
        }

        public static void AScrollGroupLetsItsContentBeLargerThanItsRect()
        {
            LayoutEntry wide = GUILayoutEntryTests.Fixed(500, 500, 100, GUIStyle.none);
            ScrollLayoutGroup g = View(wide);
            g.CalcWidth();
            Check.Equal(32f, g.minWidth, "without options it reports at most 32");
            g.SetHorizontal(10, 300);
            Check.True(g.needsHorizontalScrollbar, "the bar is needed");
            Check.Equal(500f, wide.rect.width, "the content 500 wide");
            Check.Equal(0f, wide.rect.x, "from the view's origin");
            Check.Equal(300f, g.rect.width, "the view 300");
            Check.Equal(500f, g.clientWidth, "the client 500");
            g.CalcHeight();
            Check.Equal(new Vector2(32, 118), new Vector2(g.minHeight, g.maxHeight), "the bar's height and margin added, the minimum cut to 32");

            ScrollLayoutGroup limited = View(GUILayoutEntryTests.Fixed(500, 500, 100, GUIStyle.none));
            limited.ApplyOptions(new[] { GUILayout.MinWidth(100) });
            limited.CalcWidth();
            Check.Equal(100f, limited.minWidth, "a min width option holds");

            LayoutEntry tall = new LayoutEntry(10, 10, 500, 500, GUIStyle.none);
            tall.stretchWidth = 1;
            ScrollLayoutGroup view = View(tall);
            view.CalcWidth();
            view.SetHorizontal(0, 300);
            Check.Equal(300f, tall.rect.width, "first laid out across the view");
            view.CalcHeight();
            view.SetVertical(0, 200);
            Check.Equal(278f, tall.rect.width, "laid out again less the vertical bar and its margin");
            Check.Equal(300f, view.rect.width, "the view keeps its width");
            Check.Equal(500f, view.clientHeight, "the client is the content's natural height");
            Check.Equal(200f, view.rect.height, "the view its own");
        }

        public static void SizedEntriesTakeTheirHeightFromTheirWidthOrTheirCells()
        {
            GUIStyle wrap = new GUIStyle();
            wrap.wordWrap = true;
            wrap.padding = new RectOffset(2, 2, 3, 4);
            GUIContent content = new GUIContent("some words");
            WordWrapEntry fixedHeight = new WordWrapEntry(wrap, content, new[] { GUILayout.Height(30) });
            content.text = "changed later";
            Check.Equal("some words", fixedHeight.content.text, "the entry keeps its own copy");
            fixedHeight.rect.width = 50;
            fixedHeight.CalcHeight();
            Check.Equal(new Vector2(30, 30), new Vector2(fixedHeight.minHeight, fixedHeight.maxHeight), "a fixed height option holds");
            WordWrapEntry free = new WordWrapEntry(wrap, content, null);
            free.CalcWidth();
            float min, max;
            wrap.CalcMinMaxWidth(content, out min, out max);
            Check.Equal(new Vector2(min, max), new Vector2(free.minWidth, free.maxWidth), "the style's width range");
            free.rect.width = 60;
            free.CalcHeight();
            float h = wrap.CalcHeight(content, 60);
            Check.Equal(new Vector2(h, h), new Vector2(free.minHeight, free.maxHeight), "the text's height at the placed width");

            AspectEntry aspect = new AspectEntry(2, new[] { GUILayout.Width(200) });
            aspect.CalcWidth();
            aspect.SetHorizontal(0, 200);
            aspect.CalcHeight();
            Check.Equal(100f, aspect.maxHeight, "200 wide at aspect 2");

            GUIStyle cell = Passes.Fixed(10, 10);
            cell.margin = new RectOffset(2, 4, 3, 1);
            GUIContent[] five = { new GUIContent("a"), new GUIContent("b"), new GUIContent("c"), new GUIContent("d"), new GUIContent("e") };
            GridEntry grid = new GridEntry(five, 2, cell, null);
            Check.Equal(3, grid.rows, "five by two: three rows");
            Check.Equal(new Vector4(24, 24, 36, 36), new Vector4(grid.minWidth, grid.maxWidth, grid.minHeight, grid.maxHeight), "cells plus gaps of 4 across, 6 down");
            GridEntry sized = new GridEntry(five, 2, Margins(), new[] { GUILayout.MinWidth(24), GUILayout.MaxWidth(44) });
            Check.Equal(new Vector2(10, 20), new Vector2(sized.minCellWidth, sized.maxCellWidth), "cell widths from the width options");
            GridEntry none = new GridEntry(five, 0, cell, new[] { GUILayout.Width(50) });
            Check.Equal(new Vector4(50, 50, 0, 0), new Vector4(none.minWidth, none.maxWidth, none.minHeight, none.maxHeight), "xCount 0 keeps the option sizes");
            Passes.Run(EventType.Layout, 0, 0, () => {
                Check.Equal(new Rect(0, 0, 0, 0), GridEntry.ReserveGridRect(five, 2, cell, null), "the layout event: an empty rect");
                return 0;
            });
            Passes.Run(EventType.Used, 0, 0, () => {
                Check.Equal(new Rect(0, 0, 1, 1), GridEntry.ReserveGridRect(five, 2, cell, null), "the used event: the placeholder");
                return 0;
            });
            LayoutPasses.DropCaches();
        }

        static GUIStyle Margins()
        {
            GUIStyle s = new GUIStyle();
            s.margin = new RectOffset(2, 4, 3, 1);
            return s;
        }
    }
}
