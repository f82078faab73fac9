using System.Collections.Generic;
using IlvarEngine;

namespace Duel
{
    // A paddle at one end of the table. Its owner moves it: along the point under the pointer
    // while the mouse button is held, or after the ball at a paddle's pace in autoplay. The other
    // side sees it through its network view's state.
    public class Paddle : MonoBehaviour
    {
        public const float HalfSize = 1f, Speed = 3.2f;
        public bool hostSide = true;

        static readonly List<Paddle> s_All = new List<Paddle>();
        public static int Count { get { return s_All.Count; } }
        public static IEnumerable<Paddle> All { get { return s_All; } }

        void OnEnable() { s_All.Add(this); }
        void OnDisable() { s_All.Remove(this); }

        bool Mine { get { return hostSide ? Network.isServer : networkView.isMine; } }

        void Update()
        {
            if (!Mine)
                return;
            float target = transform.position.x, pace = 12f;
            if (DuelGame.Autoplay)
            {
                DuelBall ball = DuelBall.Live;
                if (ball == null)
                    return;
                target = ball.transform.position.x;
                pace = Speed;
            }
            else if (Input.GetMouseButton(0) && Input.mousePosition.y < Screen.height - 60 && Input.mousePosition.y > 60)
            {
                Ray ray = Camera.main.ScreenPointToRay(Input.mousePosition);
                float enter;
                if (new Plane(Vector3.up, transform.position).Raycast(ray, out enter))
                    target = ray.GetPoint(enter).x;
            }
            Vector3 position = transform.position;
            float limit = DuelGame.HalfWidth - HalfSize;
            position.x = Mathf.Clamp(Mathf.MoveTowards(position.x, target, pace * Time.deltaTime), -limit, limit);
            transform.position = position;
        }
    }
}
