using System;
using System.Collections.Generic;
using System.Reflection;
using IlvarEngine;
using Object = IlvarEngine.Object;

namespace IlvarTests
{
    // Records the mouse messages its game object receives: "<game object> <message>".
    public class MouseReceiver : MonoBehaviour
    {
        public static readonly List<string> s_Heard = new List<string>();
        public bool destroyOnClick;

        private void Hear(string message)
        {
            s_Heard.Add(gameObject.name + " " + message);
        }

        private void OnMouseUpAsButton()
        {
            Hear("OnMouseUpAsButton");
            if (destroyOnClick)
                Object.DestroyImmediate(gameObject);
        }

        private void OnMouseDown() { Hear("OnMouseDown"); }
        private void OnMouseDrag() { Hear("OnMouseDrag"); }
        private void OnMouseUp() { Hear("OnMouseUp"); }
        private void OnMouseEnter() { Hear("OnMouseEnter"); }
        private void OnMouseOver() { Hear("OnMouseOver"); }
        private void OnMouseExit() { Hear("OnMouseExit"); }
    }

    // One scene per case: orthographic engine cameras at z = -10 looking along +z at boxes on the
    // plane z = 0, aimed so that screen point p (window 800 x 600) lies over world (p.x, p.y) / 100.
    // A at screen (100, 100), B at (300, 100).
    public static class MouseEventTests
    {
        private static readonly List<GameObject> s_Made = new List<GameObject>();
        private static readonly Rect kScreen = new Rect(0f, 0f, 800f, 600f);
        private static int s_Depth;

        private const int kSkybox = 1;
        private const int kDepthOnly = 3;
        private const int kNothing = 4;

        private static GameObject Make(string name, Vector3 position, bool receiver)
        {
            GameObject gameObject = new GameObject(name);
            gameObject.transform.position = position;
            if (receiver)
                gameObject.AddComponent(typeof(MouseReceiver));
            s_Made.Add(gameObject);
            return gameObject;
        }

        private static GameObject Box(string name, Vector3 position)
        {
            GameObject gameObject = Make(name, position, true);
            gameObject.AddComponent("BoxCollider");
            return gameObject;
        }

        // Shows the camera's pixels in the rectangle with screen p still over world p / 100.
        private static void Aim(Camera camera, Rect pixelRect)
        {
            camera.pixelRect = pixelRect;
            camera.orthographicSize = pixelRect.height / 200f;
            camera.aspect = pixelRect.width / pixelRect.height;
            camera.transform.position = new Vector3(pixelRect.center.x / 100f, pixelRect.center.y / 100f, -10f);
        }

        // Cameras come in the order they are made (by depth).
        private static Camera MakeCamera(string name, int clearFlags)
        {
            Camera camera = (Camera)Make(name, Vector3.zero, false).AddComponent(typeof(Camera));
            camera.orthographic = true;
            camera.farClipPlane = 100f;
            camera.clearFlags = (CameraClearFlags)clearFlags;
            camera.depth = s_Depth++;
            Aim(camera, kScreen);
            return camera;
        }

        private static void Begin()
        {
            Scene.RegisterScript(typeof(MouseReceiver));
            Scene.ApplyGUIElementChanges();
            s_Depth = 0;
            // Nothing under the pointer, button up: every slot starts empty.
            Scene.SetMouse(5000f, 5000f, false);
            Scene.SendMouseEvents(0);
            Scene.SendMouseEvents(0);
            MouseReceiver.s_Heard.Clear();
        }

        private static void End()
        {
            foreach (GameObject gameObject in s_Made)
            {
                if (gameObject != null)
                    Object.DestroyImmediate(gameObject);
            }
            s_Made.Clear();
            Scene.ApplyGUIElementChanges();
            Scene.SetMouse(5000f, 5000f, false);
            Scene.SendMouseEvents(0);
            Scene.SendMouseEvents(0);
            MouseReceiver.s_Heard.Clear();
            Check.NothingLogged("no errors");
        }

        // One frame with the pointer at (x, y) and button 0 held or not (held after a frame without:
        // pressed this frame); the messages it sent.
        private static string Frame(float x, float y, bool held, int mouseUsed)
        {
            MouseReceiver.s_Heard.Clear();
            Scene.SetMouse(x, y, held);
            Scene.SendMouseEvents(mouseUsed);
            return string.Join(", ", MouseReceiver.s_Heard.ToArray());
        }

        private static string Frame(float x, float y, bool held)
        {
            return Frame(x, y, held, 0);
        }

        private static void Saw(string expected, string actual, string what)
        {
            Check.Equal(expected, actual, what);
        }

        // One of the dispatch's static slot arrays, kept between frames.
        private static Array HitSlots(string name)
        {
            FieldInfo field = EngineMembers.Class("IlvarEngine.SendMouseEvents").GetField(name, BindingFlags.NonPublic | BindingFlags.Static);
            return field != null ? (Array)field.GetValue(null) : null;
        }

        // "empty", or "<object> through <camera>", per slot.
        private static string Slots(Array slots)
        {
            List<string> described = new List<string>();
            foreach (object hit in slots)
            {
                object target = EngineMembers.Get(hit, "target");
                object camera = EngineMembers.Get(hit, "camera");
                if (target == null && camera == null)
                    described.Add("empty");
                else
                    described.Add((target != null ? ((GameObject)target).name : "null") + " through " + (camera != null ? ((Camera)camera).name : "null"));
            }
            return string.Join(", ", described.ToArray());
        }

        public static void HitSlotsAreTwoPairsPerArrayKeptAcrossFrames()
        {
            Begin();
            Array lastHit = HitSlots("s_LastHit");
            Array pressed = HitSlots("s_MouseDownHit");
            Check.True(lastHit != null && pressed != null && !ReferenceEquals(lastHit, pressed), "two arrays");
            if (lastHit == null || pressed == null)
                return;
            Type record = lastHit.GetType().GetElementType();
            Check.True(record.IsValueType && record.GetField("target").FieldType == typeof(GameObject) && record.GetField("camera").FieldType == typeof(Camera),
                       "records of a game object and a camera");
            Check.Equal(2, lastHit.Length, "two last-hit slots");
            Check.Equal(2, pressed.Length, "two pressed slots");
            Check.Equal("empty, empty", Slots(lastHit), "nothing hit");
            Check.Equal("empty, empty", Slots(pressed), "nothing pressed");

            MakeCamera("camera", kSkybox);
            Box("A", new Vector3(1f, 1f, 0f));
            Frame(100f, 100f, true);
            Check.Equal("empty, A through camera", Slots(lastHit), "the collider's slot hit");
            Check.Equal("empty, A through camera", Slots(pressed), "and pressed");
            Frame(600f, 100f, true);
            Check.Equal("empty, empty", Slots(lastHit), "moved off");
            Check.Equal("empty, A through camera", Slots(pressed), "still held");
            Frame(600f, 100f, false);
            Check.Equal("empty, empty", Slots(pressed), "released");
            Check.True(ReferenceEquals(HitSlots("s_LastHit"), lastHit) && ReferenceEquals(HitSlots("s_MouseDownHit"), pressed), "the same arrays every frame");
            End();
        }

        public static void AChildColliderReportsToTheRigidBodysGameObject()
        {
            Begin();
            MakeCamera("camera", kSkybox);
            GameObject body = Make("Body", new Vector3(1f, 1f, 0f), true);
            body.AddComponent(typeof(Rigidbody));
            GameObject child = Make("Child", new Vector3(1f, 1f, 0f), true);
            child.transform.parent = body.transform;
            child.AddComponent("BoxCollider");
            Saw("Body OnMouseEnter, Body OnMouseOver", Frame(100f, 100f, false), "hover");
            Saw("Body OnMouseDown, Body OnMouseOver", Frame(100f, 100f, true), "press");
            End();
        }

        public static void PressDragAndReleaseElsewhereSendsNoClick()
        {
            Begin();
            MakeCamera("camera", kSkybox);
            Box("A", new Vector3(1f, 1f, 0f));
            Box("B", new Vector3(3f, 1f, 0f));
            string[][] frames = {
                new[] { Frame(100f, 100f, false), "A OnMouseEnter, A OnMouseOver" },
                new[] { Frame(100f, 100f, true), "A OnMouseDown, A OnMouseOver" },
                new[] { Frame(200f, 100f, true), "A OnMouseDrag, A OnMouseExit" },
                new[] { Frame(300f, 100f, true), "A OnMouseDrag, B OnMouseEnter, B OnMouseOver" },
                new[] { Frame(300f, 100f, false), "A OnMouseUp, B OnMouseOver" },
                new[] { Frame(300f, 100f, false), "B OnMouseOver" },
            };
            for (int i = 0; i < frames.Length; ++i)
                Saw(frames[i][1], frames[i][0], "frame " + i);
            End();
        }

        public static void PressAndReleaseOverOneObjectClicksBeforeTheRelease()
        {
            Begin();
            MakeCamera("camera", kSkybox);
            Box("A", new Vector3(1f, 1f, 0f));
            Saw("A OnMouseDown, A OnMouseEnter, A OnMouseOver", Frame(100f, 100f, true), "press on arrival");
            Saw("A OnMouseUpAsButton, A OnMouseUp, A OnMouseOver", Frame(100f, 100f, false), "release");
            // A press over nothing keeps nothing and sends nothing.
            Saw("A OnMouseExit", Frame(600f, 100f, true), "press elsewhere");
            Saw("", Frame(600f, 100f, false), "release elsewhere");
            End();
        }

        public static void ALaterCameraThatClearsHidesAnEarlierCollider()
        {
            int[] clearFlags = { kSkybox, 2, kDepthOnly, kNothing };
            string[] expected = { "", "", "A OnMouseEnter, A OnMouseOver", "A OnMouseEnter, A OnMouseOver" };
            for (int i = 0; i < clearFlags.Length; ++i)
            {
                Begin();
                Camera first = MakeCamera("first", kSkybox);
                Camera later = MakeCamera("later", clearFlags[i]);
                Check.Equal(2, Camera.allCameras.Length, "two cameras");
                Check.True(Camera.allCameras[0] == first && Camera.allCameras[1] == later, "the later camera last");
                // The later camera looks elsewhere: nothing under the pointer for it.
                later.transform.position += new Vector3(50f, 50f, 0f);
                Box("A", new Vector3(1f, 1f, 0f));
                Saw(expected[i], Frame(100f, 100f, false), "clear flags " + clearFlags[i]);
                End();
            }
        }

        public static void GUIElementsComeFirstAndStillCountWithoutAnEventMask()
        {
            Begin();
            Camera camera = MakeCamera("camera", kSkybox);
            GUILayer layer = (GUILayer)camera.gameObject.AddComponent(typeof(GUILayer));
            GameObject panel = Make("Panel", Vector3.zero, true);
            GUIElement element = (GUIElement)panel.AddComponent(typeof(GUITexture));
            // Pixels (50, 50) to (150, 150) of the 800 x 600 window.
            panel.transform.position = new Vector3(100f / 800f, 100f / 600f, 0f);
            panel.transform.localScale = new Vector3(100f / 800f, 100f / 600f, 1f);
            Scene.ApplyGUIElementChanges();
            Check.True(layer.HitTest(new Vector3(100f, 100f, 0f)) == element, "the panel under the pointer");
            Box("A", new Vector3(1f, 1f, 0f));
            Box("B", new Vector3(3f, 1f, 0f));

            Saw("Panel OnMouseEnter, Panel OnMouseOver, A OnMouseEnter, A OnMouseOver", Frame(100f, 100f, false), "both kinds");
            Saw("Panel OnMouseDown, Panel OnMouseOver, A OnMouseDown, A OnMouseOver", Frame(100f, 100f, true), "press");
            Saw("Panel OnMouseDrag, Panel OnMouseExit, A OnMouseDrag, A OnMouseExit, B OnMouseEnter, B OnMouseOver",
                   Frame(300f, 100f, true), "drag to B");
            Saw("Panel OnMouseUp, A OnMouseUp, B OnMouseOver", Frame(300f, 100f, false), "release over B");

            // No event mask: no collider, but the GUI element still.
            camera.eventMask = 0;
            Saw("Panel OnMouseEnter, Panel OnMouseOver, B OnMouseExit", Frame(100f, 100f, false), "event mask 0");
            End();
        }

        public static void CollidersOfLayerTwoNeverTakeMouseEvents()
        {
            Begin();
            MakeCamera("camera", kSkybox);
            GameObject shield = Box("Shield", new Vector3(1f, 1f, -2f));
            shield.layer = 2;
            Box("A", new Vector3(1f, 1f, 0f));
            Saw("A OnMouseEnter, A OnMouseOver", Frame(100f, 100f, false), "through the layer-2 collider");
            shield.layer = 0;
            Saw("A OnMouseExit, Shield OnMouseEnter, Shield OnMouseOver", Frame(100f, 100f, false), "the same collider in layer 0");
            End();
        }

        public static void CamerasThatCannotSeeThePointerAreSkipped()
        {
            Begin();
            Scene.ListUnresolvedCamera();
            Camera camera = MakeCamera("camera", kSkybox);
            Check.Equal(2, Camera.allCameras.Length, "two listed");
            Check.True(Camera.allCameras[0] == null && Camera.allCameras[1] == camera, "the unresolved one first, as null");
            Box("A", new Vector3(1f, 1f, 0f));
            GameObject b = Box("B", new Vector3(3f, 1f, 0f));
            Saw("A OnMouseEnter, A OnMouseOver", Frame(100f, 100f, false), "a null camera is passed over");

            // The pointer outside the camera's pixels: its left edge is inside, its right edge not.
            Aim(camera, new Rect(100f, 0f, 200f, 600f));
            Check.True(camera.pixelRect == new Rect(100f, 0f, 200f, 600f), "the camera's pixels");
            Saw("A OnMouseOver", Frame(100f, 100f, false), "left edge");
            Saw("A OnMouseExit", Frame(300f, 100f, false), "right edge");
            Aim(camera, kScreen);
            RenderTexture texture = new RenderTexture(8, 8, 0);
            camera.targetTexture = texture;
            Check.True(camera.targetTexture == texture, "the camera renders into a texture");
            Saw("", Frame(300f, 100f, false), "a camera rendering into a texture");
            camera.targetTexture = null;
            Object.DestroyImmediate(texture);
            camera.farClipPlane = 0f;
            Saw("", Frame(300f, 100f, false), "no far plane");
            camera.farClipPlane = 5f;
            Saw("", Frame(300f, 100f, false), "a far plane short of the collider");
            camera.farClipPlane = 100f;
            camera.cullingMask = ~(1 << 5);
            b.layer = 5;
            Saw("", Frame(300f, 100f, false), "a layer the camera does not draw");
            camera.cullingMask = -1;
            Saw("B OnMouseEnter, B OnMouseOver", Frame(300f, 100f, false), "seen again");
            End();
        }

        public static void WhileTheGUIUsesTheMouseHoveredObjectsExitAndPressesDrag()
        {
            Begin();
            MakeCamera("camera", kSkybox);
            Box("A", new Vector3(1f, 1f, 0f));
            Saw("A OnMouseDown, A OnMouseEnter, A OnMouseOver", Frame(100f, 100f, true), "press");
            Saw("A OnMouseDrag, A OnMouseExit", Frame(100f, 100f, true, 1), "the GUI took the mouse");
            Saw("A OnMouseUp", Frame(100f, 100f, false, 1), "released while the GUI has it: no click");
            Saw("A OnMouseEnter, A OnMouseOver", Frame(100f, 100f, false), "back");
            End();
        }

        public static void DestroyedTargetsGetNothingAndTheStateOutlivesTheScene()
        {
            Begin();
            MakeCamera("camera", kSkybox);
            GameObject a = Box("A", new Vector3(1f, 1f, 0f));
            GameObject kept = Box("Kept", new Vector3(3f, 1f, 0f));
            Saw("A OnMouseDown, A OnMouseEnter, A OnMouseOver", Frame(100f, 100f, true), "press A");
            // The scene around the pointer goes, as a level load's teardown does it.
            Object.DestroyImmediate(a);
            Saw("", Frame(100f, 100f, true), "no drag, no exit for a destroyed object");
            Saw("", Frame(100f, 100f, false), "no release");
            Saw("Kept OnMouseEnter, Kept OnMouseOver", Frame(300f, 100f, false), "hover the kept object");
            Saw("Kept OnMouseOver", Frame(300f, 100f, false), "the hover continues");

            // A receiver that destroys its game object on the click gets no release after it.
            kept.GetComponent<MouseReceiver>().destroyOnClick = true;
            Saw("Kept OnMouseDown, Kept OnMouseOver", Frame(300f, 100f, true), "press");
            Saw("Kept OnMouseUpAsButton", Frame(300f, 100f, false), "destroyed by its own click");
            Saw("", Frame(300f, 100f, false), "gone");
            End();
        }
    }
}
