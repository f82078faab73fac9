using IlvarEngine;
using IlvarGame.Presentation;
using Random = IlvarEngine.Random;

namespace IlvarGame
{
    // A body of the menu world the player hits with a finger: a tap pushes it at the touched point.
    // It sounds on impacts and once per fall, and is switched off once it has fallen out of the
    // world (y at or below -40).
    public class TapPushBody : MonoBehaviour
    {
        public SoundPlayer Sounds;
        public bool FallSoundPlayed;

        const float kFallLine = -30f;
        const float kGoneLine = -40f;

        void Start()
        {
            Sounds = GetComponent<SoundPlayer>();
        }

        void Update()
        {
            Rigidbody body = rigidbody;
            if (body == null)
                return;
            Camera main = Camera.main;
            if (Input.GetMouseButtonDown(0) && main != null && collider != null)
            {
                RaycastHit hit;
                if (collider.Raycast(main.ScreenPointToRay(Input.mousePosition), out hit, 100f))
                {
                    Vector3 dir = (body.position - main.transform.position).normalized;
                    Vector3 force = (dir - hit.normal) * 0.5f * Random.Range(60f, 100f);
                    body.AddForceAtPosition(force, hit.point, ForceMode.Impulse);
                    if (Sounds != null)
                        Sounds.Play();
                }
            }
            if (body.velocity.sqrMagnitude > 2f && transform.parent != null)
                transform.parent = null;
            float y = body.position.y;
            if (y <= kGoneLine)
            {
                body.gameObject.SetActive(false);
                return;
            }
            if (y > kFallLine)
            {
                FallSoundPlayed = false;
            }
            else if (!FallSoundPlayed && Sounds != null)
            {
                FallSoundPlayed = true;
                Sounds.Play();
            }
        }

        void OnCollisionEnter(Collision collision)
        {
            if (Sounds != null && collision.relativeVelocity.sqrMagnitude > 1f)
                Sounds.Play();
        }
    }

    // Where the pointer went down in this frame's press. A touch that began and moved on within
    // one frame (a quick drag at a low frame rate) is reported as began where it already is: with
    // one finger down the press is where it began, its position less its movement in the frame.
    public static class PointerPress
    {
        public static Vector3 Position()
        {
            if (Input.touchCount == 1)
            {
                Touch touch = Input.GetTouch(0);
                if (touch.phase == TouchPhase.Began)
                    return new Vector3(touch.position.x - touch.deltaPosition.x, touch.position.y - touch.deltaPosition.y, 0f);
            }
            return Input.mousePosition;
        }
    }

    // A flat collider that reads a swipe across it (world units on its surface) and presses the
    // button of the swipe's direction; a tie between the axes counts as vertical.
    public class SwipeSelector : MonoBehaviour
    {
        public Camera InputCamera;
        public MenuButton Left;
        public MenuButton Right;
        public MenuButton Up;
        public MenuButton Down;
        public float Threshold = 0.25f;
        public Vector3 StartPoint;
        public bool Dragging;

        bool HitsOwnCollider(Vector3 pointer, out RaycastHit hit)
        {
            hit = new RaycastHit();
            return InputCamera != null && collider != null && collider.Raycast(InputCamera.ScreenPointToRay(pointer), out hit, 100f);
        }

        void Update()
        {
            GameDirector director = GameDirector.Instance;
            if (director == null || !director.InputAllowed())
            {
                Dragging = false;
                return;
            }
            if (Input.GetMouseButtonUp(0))
                Dragging = false;
            RaycastHit hit;
            if (Input.GetMouseButtonDown(0) && HitsOwnCollider(PointerPress.Position(), out hit))
            {
                Dragging = true;
                StartPoint = hit.point;
            }
            if (!Dragging || !Input.GetMouseButton(0) || !HitsOwnCollider(Input.mousePosition, out hit))
                return;
            Vector3 d = hit.point - StartPoint;
            if (Mathf.Abs(d.y) < Mathf.Abs(d.x))
            {
                if (d.x < -Threshold)
                    Select(Left);
                else if (d.x > Threshold)
                    Select(Right);
            }
            else
            {
                if (d.y < -Threshold)
                    Select(Down);
                else if (d.y > Threshold)
                    Select(Up);
            }
        }

        public void Select(MenuButton target)
        {
            if (target == null)
                return;
            Dragging = false;
            if (GameDirector.Instance != null)
            {
                GameDirector.Instance.PressButton(target, 0f, false);
                PropActions.Report("SwipeSelector");
            }
        }
    }
}
