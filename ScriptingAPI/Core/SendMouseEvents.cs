namespace IlvarEngine
{
    // The scripts' mouse messages for mouse button 0 (the first touch on a device): per kind of
    // target, the object under the pointer gets enter, over each frame and exit; the object the
    // button went down on gets down, drag while held, up on release, and up-as-button before that
    // when the release is over it through the same camera. Kind 0 is the GUI element a camera's GUI
    // layer finds, kind 1 the collider a ray from a camera hits. Main thread only.
    internal class SendMouseEvents
    {
        private const int kGUIElementKind = 0;
        private const int kColliderKind = 1;
        // Layer 2 never takes mouse events.
        private const int kIgnoreRaycastMask = 1 << 2;

        private const string kPressMessage = "OnMouseDown";
        private const string kDragMessage = "OnMouseDrag";
        private const string kReleaseMessage = "OnMouseUp";
        private const string kClickMessage = "OnMouseUpAsButton";
        private const string kEnterMessage = "OnMouseEnter";
        private const string kOverMessage = "OnMouseOver";
        private const string kExitMessage = "OnMouseExit";

        // A game object hit through a camera; empty when both are null.
        private struct MouseHit
        {
            public GameObject target;
            public Camera camera;

            public MouseHit(GameObject target, Camera camera)
            {
                this.target = target;
                this.camera = camera;
            }

            // Both still exist.
            public bool valid
            {
                get { return target != null && camera != null; }
            }

            // A receiver may have destroyed the target with an earlier message of this frame.
            public void SendMessage(string name)
            {
                if (target != null)
                    target.SendMessage(name, null, SendMessageOptions.ReceiverOptional);
            }

            public static bool Same(MouseHit a, MouseHit b)
            {
                return a.target == b.target && a.camera == b.camera;
            }
        }

        // Per kind: last frame's hit, and the hit the button went down on until it is released.
        // Kept for the whole run, across level loads: a destroyed target only stops being valid.
        private static readonly MouseHit[] s_LastHit = new MouseHit[2];
        private static readonly MouseHit[] s_MouseDownHit = new MouseHit[2];

        // Called by the frame loop after the GUI's events: mouseUsed 1 when the GUI took the mouse
        // this frame (nothing is hit then).
        private static void DoSendMouseEvents(int mouseUsed, int skipRTCameras)
        {
            MouseHit[] hits = new MouseHit[2];
            Vector3 mousePosition = Input.mousePosition;
            Camera[] cameras = Camera.allCameras;
            if (mouseUsed == 0)
            {
                // A later camera overwrites what an earlier one found.
                foreach (Camera camera in cameras)
                {
                    // A camera that no longer resolves is listed as null.
                    if (camera == null)
                        continue;
                    if (skipRTCameras != 0 && camera.targetTexture != null)
                        continue;
                    if (!camera.pixelRect.Contains(mousePosition))
                        continue;

                    GUILayer layer = camera.GetComponent(typeof(GUILayer)) as GUILayer;
                    if (layer != null)
                    {
                        GUIElement element = layer.HitTest(mousePosition);
                        if (element != null)
                            hits[kGUIElementKind] = new MouseHit(element.gameObject, camera);
                    }

                    int eventMask = camera.eventMask;
                    if (eventMask == 0)
                        continue;

                    float distance = camera.farClipPlane;
                    if (distance > 0f)
                    {
                        Ray ray = camera.ScreenPointToRay(mousePosition);
                        RaycastHit hit;
                        if (Physics.Raycast(ray, out hit, distance, camera.cullingMask & eventMask & ~kIgnoreRaycastMask))
                        {
                            Rigidbody body = hit.rigidbody;
                            GameObject target = body != null ? body.gameObject : hit.collider.gameObject;
                            hits[kColliderKind] = new MouseHit(target, camera);
                            continue;
                        }
                    }
                    // A camera that clears the screen hides what earlier cameras hit.
                    CameraClearFlags clearFlags = camera.clearFlags;
                    if (clearFlags == CameraClearFlags.Skybox || clearFlags == CameraClearFlags.SolidColor)
                        hits[kColliderKind] = new MouseHit();
                }
            }
            for (int kind = 0; kind < hits.Length; ++kind)
                DispatchMouseEvents(kind, hits[kind]);
        }

        private static void DispatchMouseEvents(int kind, MouseHit hit)
        {
            bool down = Input.GetMouseButtonDown(0);
            bool held = Input.GetMouseButton(0);
            if (down)
            {
                // A press over nothing keeps an earlier unreleased press.
                if (hit.valid)
                {
                    s_MouseDownHit[kind] = hit;
                    s_MouseDownHit[kind].SendMessage(kPressMessage);
                }
            }
            else if (!held)
            {
                if (s_MouseDownHit[kind].valid)
                {
                    if (MouseHit.Same(hit, s_MouseDownHit[kind]))
                        s_MouseDownHit[kind].SendMessage(kClickMessage);
                    s_MouseDownHit[kind].SendMessage(kReleaseMessage);
                    s_MouseDownHit[kind] = new MouseHit();
                }
            }
            else if (s_MouseDownHit[kind].valid)
            {
                s_MouseDownHit[kind].SendMessage(kDragMessage);
            }

            if (MouseHit.Same(hit, s_LastHit[kind]))
            {
                if (hit.valid)
                    hit.SendMessage(kOverMessage);
            }
            else
            {
                if (s_LastHit[kind].valid)
                    s_LastHit[kind].SendMessage(kExitMessage);
                if (hit.valid)
                {
                    hit.SendMessage(kEnterMessage);
                    hit.SendMessage(kOverMessage);
                }
            }
            s_LastHit[kind] = hit;
        }
    }
}
