using System.Collections;
using System.Collections.Generic;
using IlvarEngine;
using IlvarGame;
using IlvarGame.Presentation;
using Object = IlvarEngine.Object;
using Random = IlvarEngine.Random;
using SpriteSheetAnimator = IlvarGame.SpriteSheetAnimator;
using TextureScroller = IlvarGame.TextureScroller;
using QuadAnchor = IlvarGame.QuadAnchor;

namespace IlvarTests
{
    // The scenes' dressing: the scene light, parallax, wall shadows, stretch lines, spline ribbons
    // and followers, quad cards and sprite sheets.
    public static class SceneryTests
    {
        const string kPlainShader = "Shader \"Plain\" { Properties { _MainTex (\"Base\", 2D) = \"white\" {} } SubShader { Pass { SetTexture [_MainTex] } } }";

        static void Near(Vector3 expected, Vector3 actual, string what)
        {
            Check.True((expected - actual).magnitude < 1e-4f, what + ": expected " + expected + ", got " + actual);
        }

        static void Near(Vector2 expected, Vector2 actual, string what)
        {
            Check.True((expected - actual).magnitude < 1e-4f, what + ": expected " + expected + ", got " + actual);
        }

        static Camera MainCamera(Vector3 position)
        {
            GameObject eye = Scene.Make("Camera");
            eye.tag = "MainCamera";
            eye.transform.position = position;
            return (Camera)eye.AddComponent(typeof(Camera));
        }

        static GameObject Drawn(string name)
        {
            GameObject made = Scene.Make(name);
            made.AddComponent(typeof(MeshFilter));
            made.AddComponent(typeof(MeshRenderer));
            made.renderer.material = new Material(kPlainShader);
            return made;
        }

        // An inactive path object with children at the points; started by the first frame.
        static SplinePath Path(params Vector3[] points)
        {
            GameObject holder = Scene.Make("Path");
            holder.SetActive(false);
            holder.AddComponent(typeof(MeshFilter));
            foreach (Vector3 point in points)
            {
                GameObject child = new GameObject("Node");
                child.transform.parent = holder.transform;
                child.transform.position = point;
            }
            SplinePath path = Scene.Add<SplinePath>(holder);
            holder.SetActive(true);
            path.Rebuild();
            return path;
        }

        public static void TheRibbonHasOneQuadPerSegmentLengthWithStretchedTextureCoordinates()
        {
            // segment length, quads
            object[][] cases = {
                new object[] { 0.5f, 20 },
                new object[] { 0.1f, 99 },
                new object[] { 20f, 0 },
            };
            foreach (object[] c in cases)
            {
                Scene.NewCase();
                SplinePath path = Path(Vector3.zero, new Vector3(0f, 0f, 10f));
                int quads = (int)c[1];
                string what = "segment " + c[0];
                Mesh mesh = path.BuildMesh(1f, (float)c[0], 0, new Rect(), new Rect());
                Check.True(mesh != null, what + ": a mesh");
                Check.Equal(4 * quads, mesh.vertices.Length, what + ": vertices");
                Check.Equal(6 * quads, mesh.GetTriangles(0).Length, what + ": indices");
                if (quads != 20)
                    continue;
                Vector2[] uv = mesh.uv;
                for (int i = 0; i < quads; ++i)
                {
                    Check.Near(0.05 * i, uv[4 * i].y, 1e-5, what + ": start v of quad " + i);
                    Check.Near(0.05 * (i + 1), uv[4 * i + 3].y, 1e-5, what + ": end v of quad " + i);
                    Check.Near(1.0, uv[4 * i + 1].x, 0, what + ": right u of quad " + i);
                }
                // Along +z the quads are unturned: the left edge on −x, the ends on the path.
                Near(new Vector3(-0.5f, 0f, 10f), mesh.vertices[4 * quads - 2], what + ": last left vertex");
            }
        }

        public static void TiledRibbonsMarkEveryNthQuadFromTheFirst()
        {
            Rect tile = new Rect(0f, 0f, 0.5f, 0.5f);
            Rect marker = new Rect(0.5f, 0.5f, 0.25f, 0.25f);
            foreach (int every in new[] { 4, 0 })
            {
                Scene.NewCase();
                SplinePath path = Path(Vector3.zero, new Vector3(0f, 0f, 10f));
                path.UvMode = RibbonUvMode.Tiled;
                Vector2[] uv = path.BuildMesh(1f, 1f, every, tile, marker).uv;
                Check.Equal(40, uv.Length, "ten quads");
                for (int i = 0; i < 10; ++i)
                {
                    bool marked = every != 0 && i % every == 0;
                    Rect r = marked ? marker : tile;
                    string what = "every " + every + ", quad " + i;
                    Near(new Vector2(r.x, r.y), uv[4 * i], what + ": first corner");
                    Near(new Vector2(r.x + r.width, r.y + r.height), uv[4 * i + 3], what + ": last corner");
                }
            }
        }

        public static void StraightPathsAlongXTurnEveryQuadAQuarterAboutUp()
        {
            // path end, sign of z on the left edge
            object[][] cases = {
                new object[] { new Vector3(10f, 0f, 0f), 1f },
                new object[] { new Vector3(-10f, 0f, 0f), -1f },
            };
            foreach (object[] c in cases)
            {
                Scene.NewCase();
                SplinePath path = Path(Vector3.zero, (Vector3)c[0]);
                Vector3[] vertices = path.BuildMesh(2f, 1f, 0, new Rect(), new Rect()).vertices;
                float side = (float)c[1];
                for (int i = 0; i < 10; ++i)
                {
                    string what = "towards " + c[0] + ", quad " + i;
                    Vector3 left = vertices[4 * i + 2];
                    Vector3 right = vertices[4 * i + 3];
                    Check.Near(side, left.z, 1e-4, what + ": left edge");
                    Check.Near(-side, right.z, 1e-4, what + ": right edge");
                    Check.Near(left.x, right.x, 1e-4, what + ": edge across the path");
                }
            }
        }

        public static void PointsOutsideTheRangeGiveTheEndsAndCoincidentNodesGiveNoNaN()
        {
            Scene.NewCase();
            SplinePath path = Path(new Vector3(1f, 0f, 0f), new Vector3(4f, 2f, 0f), new Vector3(9f, 0f, 3f));
            Near(new Vector3(9f, 0f, 3f), path.GetPoint(1.5f), "past the end");
            Near(new Vector3(1f, 0f, 0f), path.GetPoint(-0.1f), "before the start");
            Vector3 middle = path.GetPoint(path.Nodes[0].Length / path.TotalLength);
            Near(new Vector3(4f, 2f, 0f), middle, "the middle node at its share of the length");

            // Two children at one place: no NaN in the curve, the follower or the ribbon.
            Scene.NewCase();
            SplinePath doubled = Path(Vector3.zero, new Vector3(0f, 0f, 5f), new Vector3(0f, 0f, 5f), new Vector3(5f, 0f, 10f));
            for (float t = 0f; t <= 1f; t += 0.05f)
            {
                Vector3 p = doubled.GetPoint(t);
                Check.False(float.IsNaN(p.x) || float.IsNaN(p.y) || float.IsNaN(p.z), "a point at " + t);
            }
            foreach (Vector3 v in doubled.BuildMesh(1f, 0.5f, 0, new Rect(), new Rect()).vertices)
                Check.False(float.IsNaN(v.x) || float.IsNaN(v.z), "a ribbon vertex");

            // One node gives that node, none the path's own position.
            Scene.NewCase();
            SplinePath single = Path(new Vector3(2f, 3f, 4f));
            Near(new Vector3(2f, 3f, 4f), single.GetPoint(0.5f), "one node");
            Check.True(single.BuildMesh(1f, 0.5f, 0, new Rect(), new Rect()) == null, "no ribbon on one node");
            Scene.NewCase();
            SplinePath empty = Path();
            empty.transform.position = new Vector3(-1f, 0f, 0f);
            Near(new Vector3(-1f, 0f, 0f), empty.GetPoint(0.5f), "no node");
        }

        public static void AFollowerWrapsItsProgressOnlyBeyondTwoAndStopDisablesIt()
        {
            // progress, after one frame without speed
            float[][] cases = {
                new[] { 2f, 2f },
                new[] { 2.3f, 0.3f },
                new[] { -2.5f, -0.5f },
            };
            foreach (float[] c in cases)
            {
                Scene.NewCase();
                SplinePath path = Path(Vector3.zero, new Vector3(10f, 0f, 0f));
                SplineFollower follower = Scene.Make<SplineFollower>("Follower");
                follower.Path = path;
                follower.Curve = new AnimationCurve(new Keyframe(0f, 0f), new Keyframe(1f, 1f));
                follower.Speed = 0f;
                follower.PlayOnStart = true;
                Scene.Frames(1);
                follower.Progress = c[0];
                Scene.Frames(1);
                Check.Near(c[1], follower.Progress, 1e-5, "progress " + c[0]);
                Near(path.GetPoint(follower.Curve.Evaluate(c[1])), follower.transform.position, "progress " + c[0] + ": on the path");
            }
            SplineFollower stopped = Scene.Make<SplineFollower>("Stopped");
            Scene.Frames(1);
            Check.Equal(1, TestHost.TakeLogMessages().Length, "one error for the missing path");
            stopped.Stop();
            stopped.Play();
            Check.Equal(FollowState.Playing, stopped.State, "playing again");
            Check.False(stopped.enabled, "still disabled");
        }

        public static void QuadsLieInTheirPlaneAroundTheirAnchor()
        {
            // orientation, anchor, size, four vertices
            object[][] cases = {
                new object[] { QuadOrientation.RightUp, QuadAnchor.BottomLeft, new Vector2(2f, 1f),
                    new[] { new Vector3(0f, 1f, 0f), new Vector3(2f, 1f, 0f), new Vector3(0f, 0f, 0f), new Vector3(2f, 0f, 0f) } },
                new object[] { QuadOrientation.RightForward, QuadAnchor.Center, new Vector2(1f, 1f),
                    new[] { new Vector3(-0.5f, 0f, 0.5f), new Vector3(0.5f, 0f, 0.5f), new Vector3(-0.5f, 0f, -0.5f), new Vector3(0.5f, 0f, -0.5f) } },
                new object[] { QuadOrientation.LeftUp, QuadAnchor.TopRight, new Vector2(2f, 2f),
                    new[] { new Vector3(2f, 0f, 0f), new Vector3(0f, 0f, 0f), new Vector3(2f, -2f, 0f), new Vector3(0f, -2f, 0f) } },
            };
            foreach (object[] c in cases)
            {
                Scene.NewCase();
                GameObject card = Drawn("Card");
                card.SetActive(false);
                QuadMesh quad = Scene.Add<QuadMesh>(card);
                quad.Orientation = (QuadOrientation)c[0];
                quad.Anchor = (QuadAnchor)c[1];
                quad.Size = (Vector2)c[2];
                quad.UvRect = new Rect(0.25f, 0.5f, 0.25f, 0.5f);
                card.SetActive(true);
                Scene.Frames(1);
                string what = c[0] + " at " + c[1];
                Mesh mesh = ((MeshFilter)card.GetComponent(typeof(MeshFilter))).sharedMesh;
                Check.True(mesh != null && mesh == quad.GeneratedMesh, what + ": the filter's mesh");
                Vector3[] expected = (Vector3[])c[3];
                for (int i = 0; i < 4; ++i)
                    Near(expected[i], mesh.vertices[i], what + ": vertex " + i);
                Vector2[] uv = mesh.uv;
                Near(new Vector2(0.25f, 1f), uv[0], what + ": uv 0");
                Near(new Vector2(0.5f, 1f), uv[1], what + ": uv 1");
                Near(new Vector2(0.25f, 0.5f), uv[2], what + ": uv 2");
                Near(new Vector2(0.5f, 0.5f), uv[3], what + ": uv 3");
                Check.Equal(6, mesh.triangles.Length, what + ": two triangles");
            }
            Scene.NewCase();
            QuadMesh odd = Scene.Add<QuadMesh>(Drawn("Odd"));
            odd.Orientation = (QuadOrientation)6;
            odd.Build();
            Check.True(odd.GeneratedMesh == null, "no quad outside the six planes");
        }

        static SpriteSheetAnimator Sheet(int columns, int rows, SheetEndMode end, params int[][] sequences)
        {
            GameObject card = Drawn("Sheet");
            card.SetActive(false);
            SpriteSheetAnimator sheet = Scene.Add<SpriteSheetAnimator>(card);
            sheet.Columns = columns;
            sheet.Rows = rows;
            sheet.EndMode = end;
            List<SpriteSheetSequence> made = new List<SpriteSheetSequence>();
            foreach (int[] frames in sequences)
            {
                SpriteSheetSequence sequence = new SpriteSheetSequence();
                sequence.Frames = frames;
                made.Add(sequence);
            }
            sheet.Sequences = made.ToArray();
            card.SetActive(true);
            return sheet;
        }

        // The cells the material shows, one per change, over the seconds.
        static List<int> Shown(SpriteSheetAnimator sheet, float seconds)
        {
            List<int> shown = new List<int>();
            Vector2 last = sheet.renderer.material.textureOffset;
            for (int frame = 0; frame < Mathf.CeilToInt(seconds / Scene.Step); ++frame)
            {
                Scene.Frames(1);
                Vector2 now = sheet.renderer.material.textureOffset;
                if (now != last)
                {
                    int column = Mathf.RoundToInt(now.x / sheet.CellWidth);
                    int row = Mathf.RoundToInt(now.y / sheet.CellHeight);
                    shown.Add(row * sheet.Columns + column);
                    last = now;
                }
            }
            return shown;
        }

        public static void SheetsMoveTheOffsetToTheirCellAndLoopFromTheSecondFrame()
        {
            Scene.NewCase();
            SpriteSheetAnimator grid = Sheet(4, 2, SheetEndMode.Loop, new[] { 0 });
            Scene.Frames(1);
            Near(new Vector2(0.25f, 0.5f), grid.renderer.material.textureScale, "a cell's share of the sheet");
            grid.CurrentCell = 5;
            grid.ApplyCell();
            Near(new Vector2(0.25f, 0.5f), grid.renderer.material.textureOffset, "cell 5");

            Scene.NewCase();
            SpriteSheetAnimator looping = Sheet(4, 2, SheetEndMode.Loop, new[] { 3, 4 });
            Scene.Frames(1);
            List<int> cells = Shown(looping, 0.5f);
            Check.True(cells.Count >= 4, "a cell per frame time");
            Check.Equal("4 3 4 3", string.Join(" ", cells.GetRange(0, 4).ConvertAll(x => x.ToString()).ToArray()), "cells shown");

            // A run through the only sequence, then the end mode.
            Scene.NewCase();
            SpriteSheetAnimator held = Sheet(4, 2, SheetEndMode.HoldLast, new[] { 1, 2 });
            Scene.Frames(1);
            Check.Equal("2 1", string.Join(" ", Shown(held, 1f).ConvertAll(x => x.ToString()).ToArray()), "held: cells shown");
            Check.False(held.enabled, "held: disabled on the last sequence's first cell");
            Scene.NewCase();
            SpriteSheetAnimator stopping = Sheet(4, 2, SheetEndMode.StopAtStart, new[] { 1, 2 });
            Scene.Frames(1);
            Check.Equal("2 1", string.Join(" ", Shown(stopping, 1f).ConvertAll(x => x.ToString()).ToArray()), "stop at start: cells shown");
            Check.False(stopping.Playing, "stop at start: stopped on the first cell");

            Scene.NewCase();
            Check.True(Sheet(1, 1, SheetEndMode.Loop) != null, "an empty sheet");
            Scene.Frames(1);
            Check.Equal(1, TestHost.TakeLogMessages().Length, "a warning for the empty animation");
        }

        public static void RepeatCountsStayBelowTheirUpperBound()
        {
            Scene.NewCase();
            SpriteSheetAnimator sheet = Sheet(1, 1, SheetEndMode.Loop, new[] { 0 });
            sheet.Sequences[0].MinRepeats = 1;
            sheet.Sequences[0].MaxRepeats = 3;
            bool[] seen = new bool[4];
            Random.seed = 7;
            for (int i = 0; i < 200; ++i)
            {
                sheet.SendMessage("Start");
                seen[Mathf.Clamp(sheet.Sequences[0].Repeats, 0, 3)] = true;
            }
            Check.True(seen[1] && seen[2], "once and twice both drawn");
            Check.False(seen[3] || seen[0], "never three times nor none");
        }

        public static void WallShadowsSlideAndGrowAsTheBodyComesForward()
        {
            // body z, sideways offset, scale factor
            float[][] cases = {
                new[] { 6.9f, 0f, 1f },
                new[] { 9f, 0f, 1f },
                new[] { -8.1f, 5f, 1.15f },
                new[] { -23.1f, 10f, 1.3f },
                new[] { -40f, 10f, 1.3f },
            };
            foreach (float[] c in cases)
            {
                Scene.NewCase();
                GameObject template = Scene.Template("Marker");
                template.transform.localScale = new Vector3(2f, 1f, 1f);
                GameObject body = Scene.Make("Body");
                body.SetActive(false);
                body.transform.position = new Vector3(1f, 2f, c[0]);
                WallShadow shadow = Scene.Add<WallShadow>(body);
                shadow.MarkerPrefab = template;
                body.SetActive(true);
                Scene.Frames(1);
                string what = "at z " + c[0];
                Check.True(shadow.Marker != null, what + ": a marker");
                Near(new Vector3(1f + c[1], 2f, 6.8f), shadow.Marker.transform.position, what + ": marker position");
                Near(new Vector3(2f, 1f, 1f) * c[2], shadow.Marker.transform.localScale, what + ": marker scale");
                Object.DestroyImmediate(shadow.Marker);
            }
            // Rolled with the body: up turned to −x points the shadow's up the same way.
            Scene.NewCase();
            GameObject roller = Scene.Make("Roller");
            roller.SetActive(false);
            WallShadow rolled = Scene.Add<WallShadow>(roller);
            rolled.MarkerPrefab = Scene.Template("Marker");
            roller.transform.rotation = Quaternion.AngleAxis(90f, Vector3.forward);
            roller.SetActive(true);
            Scene.Frames(1);
            Near(Vector3.left, rolled.Marker.transform.up, "rolled marker");
            Object.DestroyImmediate(rolled.Marker);
        }

        public static void ParallaxNumbersItsLayersAndMovesByItsShareOfTheCamera()
        {
            Scene.NewCase();
            Camera main = MainCamera(new Vector3(0f, 0f, -10f));
            GameObject rig = Scene.Make("Rig");
            rig.SetActive(false);
            rig.transform.position = new Vector3(0f, 5f, 20f);
            GameObject first = Drawn("Far");
            GameObject group = Scene.Make("Group");
            GameObject a = Drawn("A");
            GameObject b = Drawn("B");
            a.transform.parent = group.transform;
            b.transform.parent = group.transform;
            GameObject last = Drawn("Near");
            ParallaxLayers parallax = Scene.Add<ParallaxLayers>(rig);
            parallax.Layers = new[] { first, group, last };
            rig.SetActive(true);
            Scene.Frames(1);
            Check.Equal(1000, first.renderer.material.renderQueue, "first layer");
            Check.Equal(1001, a.renderer.material.renderQueue, "a child of the second");
            Check.Equal(1001, b.renderer.material.renderQueue, "the other child of the second");
            Check.Equal(1002, last.renderer.material.renderQueue, "third layer");
            main.transform.position = new Vector3(30f, 10f, -10f);
            Scene.Frames(1);
            Near(new Vector3(3f, 6f, 19f), rig.transform.position, "moved by a tenth of the camera");
        }

        public static void AStretchLineReachesNineteenTenthsOfItsRestOffsetInAboutTwentyFrames()
        {
            Scene.NewCase();
            GameObject holder = Scene.Make("Line");
            holder.SetActive(false);
            holder.AddComponent(typeof(LineRenderer));
            GameObject end = Scene.Make("End");
            end.transform.parent = holder.transform;
            end.transform.localPosition = new Vector3(2f, 0f, 0f);
            StretchLine line = Scene.Add<StretchLine>(holder);
            line.End = end;
            holder.SetActive(true);
            Scene.Frames(11);
            Near(new Vector3(1.9f, 0f, 0f), end.transform.localPosition, "half way after ten steps");
            Scene.Frames(10);
            Near(new Vector3(3.8f, 0f, 0f), end.transform.localPosition, "all the way after twenty");
            Scene.Frames(10);
            Near(new Vector3(3.8f, 0f, 0f), end.transform.localPosition, "stays there");
            line.FadeOut();
            Scene.Frames(10);
            Check.Near(0.5, line.Alpha, 1e-4, "fading a twentieth a frame");
            Scene.Seconds(1f);
            Check.True(holder == null, "gone after a second");
        }

        public static void TheSceneLightFollowsTheCameraEasesToItsGoalsAndSwitchesWithQuality()
        {
            Scene.NewCase();
            QualityOption saved = DeviceQuality.current;
            MainCamera(new Vector3(3f, 4f, -10f));
            GameObject holder = Scene.Make("Light");
            holder.SetActive(false);
            Light lamp = (Light)holder.AddComponent(typeof(Light));
            lamp.intensity = 1f;
            lamp.range = 10f;
            lamp.color = Color.white;
            GameObject single = Scene.Make("Single");
            GameObject many = Scene.Make("Many");
            SceneLight sceneLight = Scene.Add<SceneLight>(holder);
            sceneLight.QualityObject = single;
            sceneLight.QualityObjects = new[] { many };
            QualityOption option = new QualityOption();
            option.sceneryObject = false;
            option.sceneryObjects = true;
            DeviceQuality.current = option;
            holder.SetActive(true);
            Scene.Frames(1);
            Check.True(SceneLight.Instance == sceneLight, "the live light");
            Check.False(single.activeSelf, "the single object off with its flag");
            Check.True(many.activeSelf, "the others on with theirs");
            Near(new Vector3(3f, 4f, 0f), holder.transform.position, "at the camera on the stage plane");

            sceneLight.SetTarget(Color.black, 2f, 20f);
            Scene.Frames(1);
            Check.Near(1.08, lamp.intensity, 1e-4, "intensity: 0.08 of the way");
            Check.Near(10.8, lamp.range, 1e-4, "range: 0.08 of the way");
            Check.Near(0.92, lamp.color.r, 1e-4, "colour: 0.08 of the way");
            Scene.Frames(120);
            Check.Near(2.0, lamp.intensity, 1e-3, "a requested intensity holds");
            Check.Near(20.0, lamp.range, 1e-3, "so does the range");

            // The quality change listener, and none left once the light is gone.
            QualityOption other = new QualityOption();
            other.level = CustomQualityLevel.High;
            other.sceneryObject = true;
            other.sceneryObjects = false;
            DeviceQuality.options = new Dictionary<CustomQualityLevel, QualityOption> { { CustomQualityLevel.High, other } };
            DeviceQuality.SetQuality(CustomQualityLevel.High, true);
            Check.True(single.activeSelf, "switched on by the change");
            Check.False(many.activeSelf, "switched off by the change");
            Object.DestroyImmediate(holder);
            single.SetActive(false);
            DeviceQuality.SetQuality(CustomQualityLevel.High, true);
            Check.False(single.activeSelf, "no listener after the light is gone");
            DeviceQuality.options = new Dictionary<CustomQualityLevel, QualityOption>();
            DeviceQuality.current = saved;
        }
        static Rigidbody WakeBody(Vector3 position)
        {
            GameObject leaf = Drawn("Leaf");
            leaf.SetActive(false);
            leaf.transform.position = position;
            leaf.AddComponent(typeof(BoxCollider));
            Rigidbody body = (Rigidbody)leaf.AddComponent(typeof(Rigidbody));
            body.useGravity = false;
            Scene.Add<CameraWakeBody>(leaf);
            leaf.SetActive(true);
            return body;
        }

        public static void WakeBodiesWakeWithinTenUnitsAndSleepBeyond()
        {
            // camera distance, awake
            object[][] cases = {
                new object[] { 10f, true },
                new object[] { 10.01f, false },
                new object[] { 3f, true },
            };
            foreach (object[] c in cases)
            {
                Scene.NewCase();
                Camera main = MainCamera(new Vector3(0f, 0f, -3f));
                Rigidbody body = WakeBody(Vector3.zero);
                Scene.Frames(1);
                main.transform.position = new Vector3(0f, 0f, -(float)c[0]);
                RoundHost.Frame(0f);
                string what = "camera " + c[0] + " away";
                Check.Equal((bool)c[1], !body.isKinematic, what + ": dynamic");
                Check.Equal((bool)c[1], body.renderer.enabled, what + ": shown");
            }
        }

        public static void TheCameraPushesWakeBodiesAlongItsUnlockedMotionOnFramesThatTakeTime()
        {
            // frame seconds, LockY, pushed
            object[][] cases = {
                new object[] { Scene.Step, false, true },
                new object[] { 0f, false, false },
                new object[] { Scene.Step, true, false },
            };
            foreach (object[] c in cases)
            {
                Scene.NewCase();
                Camera main = MainCamera(new Vector3(0f, 0f, -5f));
                Rigidbody body = WakeBody(Vector3.zero);
                CameraWakeBody wake = (CameraWakeBody)body.GetComponent(typeof(CameraWakeBody));
                wake.LockY = (bool)c[1];
                Scene.Frames(1);
                main.transform.position = new Vector3(0f, 0.5f, -5f);
                RoundHost.Frame((float)c[0]);
                RoundHost.PhysicsStep();
                string what = "frame " + c[0] + (wake.LockY ? ", y locked" : "");
                Check.Equal((bool)c[2], body.velocity.y > 1e-4f, what + ": pushed up");
                Check.Near(0.0, body.velocity.x, 1e-5, what + ": nothing sideways");
                Near(new Vector3(0f, 0.5f, -5f), wake.LastCameraPosition, what + ": camera position stored");
            }
        }

        // A blast's effect shakes the main camera about where it stands when the effect is first
        // drawn, not where the camera stood at start-up; a copy spawned and hidden at once (a
        // prop's kept explosion) does not shake it. The slow-motion pane is drawn in front of the
        // camera only while the running round is slowed.
        public static void BlastsShakeTheCameraWhereItStandsAndTheSlowMotionPaneShowsOnlyWhenSlowed()
        {
            Scene.NewCase();
            Camera main = MainCamera(Vector3.zero);
            Shaker shaker = Scene.Add<Shaker>(main.gameObject);
            shaker.Duration = 0.5f;
            shaker.Amplitude = new Vector3(0.2f, 0.2f, 0f);
            shaker.AmplitudeCurve = new AnimationCurve(new Keyframe(0f, 1f), new Keyframe(1f, 1f));
            Scene.Frames(1);
            main.transform.position = new Vector3(10f, 0f, 0f);
            GameObject blast = Scene.Make("Blast");
            Scene.Add<EffectBurst>(blast).ShakeCamera = true;
            blast.SetActive(false);
            Scene.Frames(3);
            Check.Equal(0f, shaker.Timer, "a copy hidden at once shakes nothing");
            blast.SetActive(true);
            Scene.Frames(5);
            Check.True(shaker.Timer > 0f, "shown, it shakes the camera");
            Near(new Vector3(10f, 0f, 0f), shaker.RestPosition, "about where the camera stands");
            Check.True(Mathf.Abs(main.transform.position.x - 10f) < 0.5f, "the camera stays where it is: " + main.transform.position);

            Scene.NewCase();
            main = MainCamera(new Vector3(0f, 1f, -5f));
            RoundController round = Scene.Round(0);
            GameObject pane = Scene.Make("SlowMotionTint");
            Scene.Add<MeshRenderer>(pane);
            Scene.Add<SlowMotionTint>(pane);
            SlowMotionTrigger slow = Scene.Make<SlowMotionTrigger>("SlowMotion");
            slow.TimeCurve = new AnimationCurve(new Keyframe(0f, 0.3f), new Keyframe(10f, 0.3f));
            slow.Duration = 10f;
            Scene.Frames(1);
            Check.False(pane.renderer.enabled, "not drawn at full speed");
            slow.Activate();
            Scene.Frames(2);
            Check.True(pane.renderer.enabled, "drawn in slow motion");
            Near(new Vector3(0f, 1f, -4.5f), pane.transform.position, "half a unit in front of the camera");
            round.paused = true;
            Scene.Frames(1);
            Check.False(pane.renderer.enabled, "not drawn while the round is paused");
        }

        // The slow motion's pane moves the lighting to its mood and, as it ends, back to the mood
        // the level was in as it began, whatever its own normal preset names.
        public static void TheSlowMotionMoodGoesBackToTheLevelsMood()
        {
            Scene.NewCase();
            MainCamera(new Vector3(0f, 1f, -5f));
            Scene.Round(0);
            GameObject root = new GameObject("Lighting");
            root.SetActive(false);
            GameObject holder = new GameObject(CameraTexts.PresetHolderName);
            holder.transform.parent = root.transform;
            LightingPreset[] presets = new LightingPreset[2];
            string[] names = { "dawn", "dusk" };
            for (int i = 0; i < 2; ++i)
            {
                GameObject owner = new GameObject(names[i]);
                owner.transform.parent = holder.transform;
                presets[i] = owner.AddComponent<LightingPreset>();
                // Coefficients of one count, as a scene's presets have.
                presets[i].probeCoefficients = new float[27];
            }
            LightingController lighting = root.AddComponent<LightingController>();
            // Named as the controller's start-up names them (this host has no light probes, so
            // its start-up stops at their count).
            lighting.presetsByName = new Dictionary<string, LightingPreset> { { "dawn", presets[0] }, { "dusk", presets[1] } };
            root.SetActive(true);
            Scene.Frames(1);
            TestHost.TakeLogMessages();
            // The level's transition: from the dusk up to its dawn.
            lighting.targetPreset = presets[0];
            lighting.previousPreset = presets[1];
            GameObject pane = Scene.Make("SlowMotionTint");
            Scene.Add<MeshRenderer>(pane);
            SlowMotionTint tint = Scene.Add<SlowMotionTint>(pane);
            tint.NormalPreset = "noon";
            tint.SlowPreset = "dusk";
            SlowMotionTrigger slow = Scene.Make<SlowMotionTrigger>("SlowMotion");
            slow.TimeCurve = new AnimationCurve(new Keyframe(0f, 0.3f), new Keyframe(1f, 0.3f));
            slow.Duration = 1f;
            Scene.Frames(1);
            slow.Activate();
            Scene.Frames(2);
            Check.True(lighting.targetPreset == presets[1] && lighting.previousPreset == presets[0], "slow: to the dusk from the level's dawn");
            Scene.Seconds(1.5f);
            Check.True(lighting.targetPreset == presets[0] && lighting.previousPreset == presets[1], "full speed: back to the level's dawn");
        }

        static Shaker MakeShaker(float duration, AnimationCurve curve)
        {
            Shaker shaker = Scene.Make<Shaker>("Shaker");
            shaker.Duration = duration;
            shaker.Amplitude = new Vector3(1f, 1f, 1f);
            shaker.AmplitudeCurve = curve;
            Scene.Frames(1);
            return shaker;
        }

        public static void ShakesEaseBackToRestAndStopShakeTakesOneStepAtTheStart()
        {
            Scene.NewCase();
            // No amplitude at progress 0, full amplitude from 0.01 on.
            AnimationCurve curve = new AnimationCurve(new Keyframe(0f, 0f), new Keyframe(0.01f, 1f), new Keyframe(1f, 1f));
            Shaker shaker = MakeShaker(2f, curve);
            Random.seed = 3;
            shaker.Shake();
            Scene.Frames(5);
            Vector3 shaken = shaker.transform.position;
            Check.True(shaken.magnitude > 1e-4f, "moved while shaking");
            shaker.StopShake();
            Near(shaken * 0.5f, shaker.transform.position, "one step toward rest at progress 0");
            Check.Equal(0f, shaker.Timer, "stopped");
            Scene.Frames(5);
            Near(shaken * 0.5f, shaker.transform.position, "no further step once stopped");

            Scene.NewCase();
            Shaker endless = MakeShaker(0f, new AnimationCurve(new Keyframe(0f, 1f), new Keyframe(1f, 1f)));
            endless.Shake();
            Scene.Frames(30);
            Near(Vector3.zero, endless.transform.position, "no duration: never moves");

            // Targets are shaken, the shaker stays; the shake runs out and they ease back.
            Scene.NewCase();
            GameObject target = Scene.Make("Target");
            target.transform.position = new Vector3(5f, 0f, 0f);
            Shaker remote = Scene.Make<Shaker>("Remote");
            remote.Targets = new[] { target };
            remote.Amplitude = new Vector3(1f, 0f, 0f);
            remote.Duration = 0.5f;
            remote.AmplitudeCurve = new AnimationCurve(new Keyframe(0f, 1f), new Keyframe(1f, 1f));
            Scene.Frames(1);
            remote.Shake();
            Scene.Frames(10);
            Check.True(Mathf.Abs(target.transform.position.x - 5f) > 1e-4f, "the target shaken");
            Near(Vector3.zero, remote.transform.position, "the shaker itself still");
            Scene.Seconds(0.5f);
            Vector3 settled = target.transform.position;
            Check.True(Mathf.Abs(settled.x - 5f) < 1f, "eased back toward rest");
            Scene.Frames(5);
            Near(settled, target.transform.position, "still after the shake");
        }

        public static void TheDemolitionHoldsTheInputUntilTheBlastHasFlownThenRemovesItself()
        {
            Scene.NewCase();
            GameDirector director = Scene.Director();
            GameObject lamp = Scene.Make("Light");
            lamp.SetActive(false);
            lamp.AddComponent(typeof(Light));
            SceneLight sceneLight = Scene.Add<SceneLight>(lamp);
            sceneLight.Backdrop = Drawn("Backdrop");
            lamp.SetActive(true);
            Scene.Frames(1);

            GameObject holder = Scene.Make("Charge");
            holder.SetActive(false);
            List<Rigidbody> bodies = new List<Rigidbody>();
            for (int i = 0; i < 3; ++i)
            {
                GameObject piece = Drawn("Piece" + i);
                piece.transform.parent = holder.transform;
                piece.transform.localPosition = new Vector3(i - 1f, 0.5f, 0f);
                if (i == 2)
                    continue;
                piece.AddComponent(typeof(BoxCollider));
                Rigidbody body = (Rigidbody)piece.AddComponent(typeof(Rigidbody));
                body.isKinematic = true;
                bodies.Add(body);
            }
            DemolitionCharge charge = Scene.Add<DemolitionCharge>(holder);
            charge.AnimationDelay = 0.2f;
            charge.BlastDelay = 0.3f;
            charge.SettleDelay = 0.5f;
            charge.BlastForce = 500f;
            charge.BlastRadius = 5f;
            charge.BlastOffset = new Vector3(0f, -1f, 0f);
            holder.SetActive(true);
            Shader backdrop = sceneLight.Backdrop.renderer.material.shader;
            Check.Equal(2, charge.Bodies.Length, "the children's bodies");
            Check.Equal(DemolitionCharge.NormalBackdropLOD, backdrop.maximumLOD, "backdrop at rest");

            director.InputEnabled = true;
            director.InputBlocked = true;
            charge.Arm(true);
            Check.True(charge.Running, "armed");
            Check.Equal(DemolitionCharge.DimmedBackdropLOD, backdrop.maximumLOD, "backdrop lowered");
            // The sequence's steps, one per resumption; each wait is the engine's.
            IEnumerator steps = (IEnumerator)Scene.Call(charge, DemolitionCharge.SequenceName);
            string[] waits = new string[5];
            for (int i = 0; i < 5; ++i)
            {
                Check.True(steps.MoveNext(), "step " + i);
                waits[i] = steps.Current == null ? "frame" : steps.Current.GetType().Name;
                if (i == 0)
                    Check.False(director.InputEnabled, "input off for the demolition");
                if (i == 1)
                    Check.True(bodies[0].isKinematic, "nothing thrown before the blast");
                if (i == 2)
                {
                    Check.False(bodies[0].isKinematic || bodies[1].isKinematic, "thrown by the blast");
                    Check.True(director.InputBlocked, "held while the bodies fly");
                }
                if (i == 3)
                {
                    Check.False(director.InputBlocked, "unblocked after the blast");
                    Check.True(director.InputEnabled, "input back after the blast");
                    Check.True(charge.Running, "settling");
                }
            }
            Check.Equal("WaitForSeconds WaitForSeconds WaitForSeconds WaitForSeconds frame", string.Join(" ", waits), "the waits");
            Check.Equal(DemolitionCharge.NormalBackdropLOD, backdrop.maximumLOD, "backdrop restored");
            Check.False(charge.Running, "over");
            Check.False(steps.MoveNext(), "the last step");
            Scene.Frames(1);
            Check.True(holder == null, "the charge removed itself");
        }
        static TextureScroller Scroller(params TextureScrollEntry[] entries)
        {
            GameObject holder = Drawn("Scroller");
            holder.SetActive(false);
            TextureScroller scroller = Scene.Add<TextureScroller>(holder);
            scroller.Entries = entries;
            holder.SetActive(true);
            return scroller;
        }

        static TextureScrollEntry Entry(Vector2 speed, bool once)
        {
            TextureScrollEntry entry = new TextureScrollEntry();
            entry.Speed = speed;
            entry.Once = once;
            return entry;
        }

        public static void OneShotScrollsApplyOnceThenStopAndRunningOnesWrapBothAxes()
        {
            Scene.NewCase();
            TextureScroller once = Scroller(Entry(new Vector2(1.5f, 0f), true), Entry(new Vector2(0f, 0.25f), true));
            Scene.Frames(1);
            Material material = once.renderer.material;
            Near(new Vector2(1.5f, 0.25f), material.textureOffset, "both applied once, unwrapped");
            Check.True(once.enabled, "still on the frame they ran");
            Scene.Frames(3);
            Near(new Vector2(1.5f, 0.25f), material.textureOffset, "not applied again");
            Check.False(once.enabled, "disabled once all are done");

            Scene.NewCase();
            // 0.6 and 0.3 per frame of 1/60 s.
            TextureScroller running = Scroller(Entry(new Vector2(36f, 18f), false));
            running.renderer.material.textureOffset = new Vector2(0.5f, 0.5f);
            Scene.Frames(1);
            Near(new Vector2(0.1f, 0.8f), running.renderer.material.textureOffset, "x past 1 wraps, y kept as its fraction");
            Scene.Frames(1);
            Near(new Vector2(0.7f, 0.1f), running.renderer.material.textureOffset, "then y past 1 wraps");
        }

        public static void PopScalersShowAtOnceAndHideFortyFiveFramesLater()
        {
            Scene.NewCase();
            GameObject shown = Drawn("Pop");
            shown.transform.localScale = new Vector3(2f, 2f, 2f);
            PopScaler pop = Scene.Add<PopScaler>(shown);
            Scene.Frames(1);
            Near(Vector3.zero, shown.transform.localScale, "starts hidden");
            Check.False(shown.renderer.enabled, "renderer off");
            Check.False(pop.Hide(), "hide while hidden");
            Check.False(pop.Animating || pop.Shown, "nothing changed");
            Check.False(pop.Pulse(), "no pulse while hidden");
            Check.True(pop.Show(), "shown");
            Scene.Frames(1);
            Near(new Vector3(2f, 2f, 2f), shown.transform.localScale, "at rest scale at once");
            Check.True(pop.Show(), "show while shown");
            Check.False(pop.Hide(), "hide reports false");
            Scene.Frames(45);
            Check.True(shown.renderer.enabled, "visible for 45 frames");
            Scene.Frames(1);
            Near(Vector3.zero, shown.transform.localScale, "then shrunk");
            Check.False(shown.renderer.enabled, "and hidden");
        }

        public static void AScreenFitColliderTakesTheScreensAspectAndItsDepth()
        {
            Scene.NewCase();
            GameObject wall = Scene.Make("Wall");
            wall.SetActive(false);
            wall.transform.localPosition = new Vector3(0f, 0f, 4f);
            BoxCollider box = (BoxCollider)wall.AddComponent(typeof(BoxCollider));
            box.size = new Vector3(1f, 2f, 3f);
            ScreenFitCollider fit = Scene.Add<ScreenFitCollider>(wall);
            fit.RemoveAtStart = false;
            wall.SetActive(true);
            Scene.Frames(1);
            float expected = (float)Screen.width / Screen.height * 9.8f + 1f;
            Near(new Vector3(expected, 2f, 3f), box.size, "width over the screen of " + Screen.width + " × " + Screen.height);
            Check.True(Screen.width != Screen.height, "an aspect other than 1");
        }

        public static void ShowcaseItemsRiseOntoTheirArcAndDropWhenHidden()
        {
            Scene.NewCase();
            GameObject holder = Scene.Make("Showcase");
            holder.SetActive(false);
            ItemShowcase showcase = Scene.Add<ItemShowcase>(holder);
            Transform[] items = new Transform[2];
            for (int i = 0; i < 2; ++i)
            {
                GameObject item = Scene.Make("Item" + i);
                item.transform.parent = holder.transform;
                Rigidbody body = (Rigidbody)item.AddComponent(typeof(Rigidbody));
                body.useGravity = false;
                GameObject top = Scene.Make(TagImpactSound.TopTag);
                top.transform.parent = item.transform;
                items[i] = item.transform;
            }
            showcase.Items = items;
            holder.SetActive(true);
            Scene.Frames(1);
            Check.False(items[0].gameObject.activeSelf, "items wait hidden");
            Check.True(showcase.Tops[1] != null && showcase.Tops[1].parent == items[1], "tops found");
            showcase.Show();
            Check.True(items[0].gameObject.activeSelf && items[0].rigidbody.isKinematic, "shown, held");
            RoundHost.AdvanceRealtime(0.001f);
            Scene.Frames(60);
            Near(new Vector3(-4.6985f, 1.7101f, 0f), items[0].localPosition, "first item at −20°");
            Near(new Vector3(-2.8679f, 4.0958f, 0f), items[1].localPosition, "second a further −35°");
            showcase.Hide();
            Check.False(items[0].rigidbody.isKinematic, "handed to physics");
            Check.True(showcase.ShownAt == 0.0, "hidden");
        }
    }
}
