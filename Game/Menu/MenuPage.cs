using System.Collections.Generic;
using IlvarEngine;
using IlvarGame.Presentation;

namespace IlvarGame
{
    // What a page's content offers the director: the active flag it sets on arrival and clears on
    // leaving, a view position (kind 2 pages follow it) and a refresh. The world carousel is one.
    public class PageContent : MonoBehaviour
    {
        public bool Active;

        public virtual Vector3 ViewPosition()
        {
            return transform.position;
        }

        public virtual void Refresh()
        {
        }
    }

    // A place in the 3D world that the camera goes to: a menu screen, or a panel of the play scene.
    // Its kind selects the director's button handler.
    public class MenuPage : MonoBehaviour
    {
        public GameObject BackPage;
        public SpinItem[] SpinItems = new SpinItem[0];
        public List<GameObject> RevealObjects = new List<GameObject>();
        public PageContent PageContent;
        public Component KindThreeExtra;
        public int PageKind;
        public bool HintVisible = true;
        public Vector3 OffsetShort = Vector3.zero;
        public Vector3 OffsetTall;
        // Degrees.
        public Vector3 ViewAngles;
        public Vector3 StoredPosition;

        // Portrait height/width ratios of 4:3 and 16:9.
        const float kShortRatio = 1.333f;
        const float kTallRatio = 1.778f;

        void Start()
        {
            StoredPosition = transform.position;
            if (PageKind == 3)
                KindThreeExtra = GetComponent<PageContent>();
            if (PageContent == null)
                PageContent = GetComponent<PageContent>();
        }

        public Vector3 ViewPosition()
        {
            if (PageContent == null)
                return transform.position;
            if (PageKind == 2)
                return PageContent.ViewPosition();
            PageContent.Refresh();
            return transform.position;
        }

        public Vector3 ViewOffset()
        {
            float t = Mathf.InverseLerp(kShortRatio, kTallRatio, (float)Screen.height / Screen.width);
            return Vector3.Lerp(OffsetShort, OffsetTall, t);
        }

        public Vector3 CaptureCameraAngles()
        {
            Camera main = Camera.main;
            if (main != null)
                ViewAngles = main.transform.eulerAngles;
            return ViewAngles;
        }

        public void StartSpinning()
        {
            SetSpin(4f);
        }

        public void StopSpinning()
        {
            SetSpin(0f);
        }

        void SetSpin(float speed)
        {
            if (SpinItems == null)
                return;
            foreach (SpinItem item in SpinItems)
            {
                if (item != null)
                    item.spinSpeed = speed;
            }
        }

        public void RevealAll()
        {
            foreach (GameObject item in RevealObjects)
            {
                if (item != null && !item.activeSelf)
                    item.SetActive(true);
            }
        }
    }
}
