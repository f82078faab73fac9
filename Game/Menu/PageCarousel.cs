using IlvarEngine;
using IlvarGame.Presentation;

namespace IlvarGame
{
    // The swipe strip of a menu page: follows the finger with rubber-banding at both ends, moves
    // at most one slot per press, glides to the chosen slot, highlights it, and presses the end
    // buttons when pulled past an end. On the world page it keeps the scene light, the barrier
    // and the up button in step with the centred world. Main thread.
    public class PageCarousel : PageContent
    {
        public GameObject Content;
        public AnimatedPanel Hint;
        public Camera ViewCamera;
        public MenuButton LowButton;
        public MenuButton HighButton;
        public MenuButton UpButton;
        public MenuButton DownButton;
        public AudioClip SnapClip;
        public ToggleHighlight[] Highlights = new ToggleHighlight[0];
        public MenuPage Page;
        public WorldPanel[] Items = new WorldPanel[0];
        // World units between slots along x.
        public float Spacing = 10f;
        // The last slot lies at Origin + Extent along x.
        public float Extent;
        // Seconds.
        public float SmoothTime = 0.4f;
        public bool Dragging;
        public bool Pressed;
        public Vector3 PressPoint;
        public Vector3 Origin;
        public Vector3 Position;
        public Vector3 End;
        public int PressIndex;
        public int CurrentIndex = -1;
        // Finger movement since the press; the glide's velocity after release.
        public Vector2 Drag;
        public bool SlotChanged;
        // 0 undecided, 1 horizontal, 2 vertical.
        public int Axis;
        // Seconds during which presses are ignored.
        public float Cooldown;

        public const string RevealName = "RevealUnlocked";
        const int kWorldPageKind = 2;
        // World units: the drag that decides the axis, the drag that changes the slot while
        // dragging, and the pull past an end that presses its button.
        const float kAxisThreshold = 0.15f;
        const float kSlotThreshold = 0.2f;
        const float kEndPull = 0.5f;
        const float kSlotCooldown = 0.35f;

        void Reset()
        {
            Origin = Position = End = transform.position;
        }

        void Start()
        {
            Page = GetComponent<MenuPage>();
            Axis = 0;
            Pressed = Active = Dragging = false;
            Vector3 at = transform.position;
            Origin = new Vector3(at.x, at.y, -5f);
            Position = Origin;
            End = Origin + new Vector3(Extent, 0f, 0f);
            CurrentIndex = -1;
            Cooldown = 0f;
            Items = GetComponentsInChildren<WorldPanel>(true);
            ViewCamera = Camera.main;
            SlotChanged = false;
            if (Spacing < 1f)
                Spacing = 10f;
        }

        void OnEnable()
        {
            SlotChanged = false;
            if (Highlights != null)
            {
                foreach (ToggleHighlight highlight in Highlights)
                {
                    if (highlight != null)
                        highlight.ResetHighlight();
                }
            }
            if (Hint != null)
                Hint.SetShown(true);
            if (PlayerPrefs.GetInt(RoundTexts.UnlockedWorldKey, 0) > 0 && Items != null && Items.Length > 0)
                Invoke(RevealName, 2f);
            if (OnWorldPage())
                SelectCurrentWorld(true);
        }

        // The hint is the camera's, not the page's: the page put away (or only drawn once as the
        // menu starts) takes it away at once.
        void OnDisable()
        {
            if (Hint != null)
                Hint.HidePanel();
            Active = false;
            CurrentIndex = -1;
            if (Content != null)
                Position.x = Content.transform.position.x;
        }

        static bool OnWorldPage()
        {
            GameDirector director = GameDirector.Instance;
            return director != null && director.CurrentPage != null && director.CurrentPage.PageKind == kWorldPageKind;
        }

        public void SetPageActive(bool on)
        {
            Active = on;
        }

        public void PressEndButton(MenuButton button)
        {
            if (button != null && GameDirector.Instance != null)
                GameDirector.Instance.PressButton(button, 0f, false);
        }

        // The camera flies to the centred world's slot.
        public override Vector3 ViewPosition()
        {
            return CurrentWorldPosition();
        }

        public Vector3 CurrentWorldPosition()
        {
            int index = SelectCurrentWorld(true);
            return new Vector3(Origin.x + index * Spacing, Origin.y, Position.z);
        }

        static MenuButton FirstButton(WorldPanel item)
        {
            return item != null && item.Buttons != null && item.Buttons.Length > 0 ? item.Buttons[0] : null;
        }

        public WorldPanel ItemForWorld(int worldNumber)
        {
            if (Items == null)
                return null;
            foreach (WorldPanel item in Items)
            {
                MenuButton first = FirstButton(item);
                if (first != null && first.Value == worldNumber)
                    return item;
            }
            return null;
        }

        // The barrier, the up button and the scene light follow the item's world.
        void FollowItem(WorldPanel item)
        {
            UpButton = null;
            if (item == null)
                return;
            GameDirector director = GameDirector.Instance;
            MenuButton first = FirstButton(item);
            bool open = first != null && !first.Shown;
            if (director != null)
                director.SetBarrierActive(!open);
            if (open)
                UpButton = first;
            if (SceneLight.Instance != null)
                SceneLight.Instance.SetTarget(item.LightColor, item.LightIntensity, item.LightRange);
        }

        public int SelectCurrentWorld(bool move)
        {
            int world = GameSettings.Instance != null ? GameSettings.Instance.CurrentWorld : 0;
            int index = 0;
            if (Items != null)
            {
                for (int i = 0; i < Items.Length; ++i)
                {
                    MenuButton first = FirstButton(Items[i]);
                    if (first != null && first.Value == world + 1)
                    {
                        index = i;
                        break;
                    }
                }
            }
            CurrentIndex = index;
            FollowItem(ItemForWorld(index + 1));
            if (move)
            {
                Position.x = Origin.x + index * Spacing;
                Position.y = Origin.y;
            }
            return index;
        }

        public void SetIndex(int i)
        {
            if (CurrentIndex == i)
                return;
            CurrentIndex = i;
            Cooldown = kSlotCooldown;
            SlotChanged = true;
            if (Highlights != null)
            {
                foreach (ToggleHighlight highlight in Highlights)
                {
                    if (highlight != null)
                        highlight.SetSelected(false);
                }
            }
            WorldPanel item = ItemForWorld(i + 1);
            MenuButton first = FirstButton(item);
            UpButton = first != null && !first.Shown ? first : null;
        }

        // The slot the strip glides to after a drag past its end: chosen as a drag onto it would.
        void ChooseSlot(int i)
        {
            if (OnWorldPage())
                FollowItem(ItemForWorld(i + 1));
            CurrentIndex = i;
        }

        public void RevealUnlocked()
        {
            if (GameDirector.Instance != null)
                GameDirector.Instance.RevealUnlockedWorld();
        }

        Vector3 PageOffset()
        {
            return Page != null ? Page.ViewOffset() : Vector3.zero;
        }

        bool RayOnCollider(Vector3 pointer, out RaycastHit hit)
        {
            hit = new RaycastHit();
            Camera main = Camera.main;
            if (main == null || collider == null)
                return false;
            return collider.Raycast(main.ScreenPointToRay(pointer), out hit, 100f);
        }

        void Update()
        {
            if (Input.GetMouseButtonUp(0))
            {
                Pressed = false;
                if (SlotChanged)
                {
                    SlotChanged = false;
                    if (SnapClip != null)
                        AudioSource.PlayClipAtPoint(SnapClip, Vector3.zero);
                }
            }
            if (!Active || Content == null)
                return;
            if (Cooldown > 0f)
                Cooldown -= Time.deltaTime;

            GameDirector director = GameDirector.Instance;
            if (director != null && director.InputAllowed() && !DragTrack.Dragging && !TiltCamera.isPinching)
            {
                RaycastHit hit;
                if (Cooldown <= 0f && Input.GetMouseButtonDown(0) && RayOnCollider(PointerPress.Position(), out hit))
                {
                    PressPoint = hit.point;
                    PressIndex = Mathf.RoundToInt((Content.transform.position.x - Origin.x) / Spacing);
                    Drag = Vector2.zero;
                    Pressed = true;
                }
                if (Cooldown <= 0f && Pressed && Input.GetMouseButton(0))
                {
                    if (RayOnCollider(Input.mousePosition, out hit))
                    {
                        Vector3 moved = hit.point - PressPoint;
                        Drag = new Vector2(moved.x, moved.y);
                        if (Axis == 0)
                        {
                            if (Mathf.Abs(Drag.x) > Mathf.Abs(Drag.y))
                            {
                                if (Mathf.Abs(Drag.x) > kAxisThreshold)
                                    Axis = 1;
                            }
                            else if (Mathf.Abs(Drag.y) > kAxisThreshold)
                            {
                                Axis = 2;
                            }
                        }
                        Dragging = true;
                        Vector3 p = Content.transform.position - PageOffset();
                        if (Axis == 1)
                        {
                            p.x -= Drag.x;
                            if (p.x < Origin.x)
                                p.x = (p.x + Origin.x) / 2f;
                            if (p.x > End.x)
                                p.x = (p.x + End.x) / 2f;
                        }
                        else if (Axis == 2)
                        {
                            p.y = (p.y - Drag.y + Origin.y) / 2f;
                        }
                        Position = p;
                    }
                }
                else
                {
                    Dragging = false;
                }
            }

            if (Axis == 1 && Dragging && Mathf.Abs(Drag.x) > kSlotThreshold)
            {
                float s = (Position.x - Origin.x) / Spacing;
                float k = Drag.x > 0f ? Mathf.Ceil(s) - 1f : Mathf.Floor(s) + 1f;
                k = Mathf.Clamp(k, PressIndex - 1, PressIndex + 1);
                int i = Mathf.RoundToInt(k);
                if (i != CurrentIndex)
                {
                    if (OnWorldPage())
                    {
                        FollowItem(ItemForWorld(i + 1));
                        if (i >= 0 && Highlights != null && i < Highlights.Length)
                            SlotChanged = true;
                    }
                    CurrentIndex = i;
                }
            }

            if (!Dragging)
            {
                Vector3 p = Content.transform.position - PageOffset();
                if (Axis == 1)
                {
                    MenuButton pressed = null;
                    if (p.x < Origin.x - kEndPull)
                        pressed = LowButton;
                    else if (p.x > End.x + kEndPull)
                        pressed = HighButton;
                    PressEndButton(pressed);
                    // A drag beyond an end slot that pressed no button there glides back to that
                    // slot, which is then the chosen one: any sideways drag from the first world
                    // chose the slot before it, and the strip came back with no world chosen (no
                    // marker lit, no swipe up into the world, the light and the barrier left).
                    int lastSlot = Mathf.Max(0, Mathf.RoundToInt((End.x - Origin.x) / Spacing));
                    if (pressed == null && (CurrentIndex < 0 || CurrentIndex > lastSlot))
                        ChooseSlot(Mathf.Clamp(CurrentIndex, 0, lastSlot));
                }
                else if (Axis == 2)
                {
                    if (p.y < Origin.y - kEndPull)
                        PressEndButton(DownButton);
                    else if (p.y > End.y + kEndPull)
                        PressEndButton(UpButton);
                }
                float tx = Mathf.Clamp(Origin.x + CurrentIndex * Spacing, Origin.x, End.x);
                float vx = Drag.x;
                Mathf.SmoothDamp(Position.x, tx, ref vx, SmoothTime);
                Drag.x = vx;
                Position.x += vx * Time.deltaTime;
                float ty = Mathf.Clamp(Origin.y, Origin.y, End.y);
                float vy = Drag.y;
                Mathf.SmoothDamp(Position.y, ty, ref vy, SmoothTime);
                Drag.y = vy;
                Position.y += vy * Time.deltaTime;
                if (Highlights != null)
                {
                    int chosen = -1;
                    if (Mathf.Abs(tx - Position.x) <= kSlotThreshold && Highlights.Length > 0 && CurrentIndex >= 0)
                        chosen = Mathf.Clamp(CurrentIndex, 0, Highlights.Length - 1);
                    for (int h = 0; h < Highlights.Length; ++h)
                    {
                        if (Highlights[h] != null)
                            Highlights[h].SetSelected(h == chosen);
                    }
                }
                Axis = 0;
            }

            if (Page != null)
            {
                Vector3 placed = Position + PageOffset();
                Content.transform.position = new Vector3(placed.x, placed.y, Content.transform.position.z);
            }
        }
    }
}
