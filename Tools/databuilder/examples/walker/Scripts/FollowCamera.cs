using IlvarEngine;

namespace Walker
{
    // Keeps the camera above and behind the target, looking at it.
    public class FollowCamera : MonoBehaviour
    {
        public Transform target;
        public Vector3 offset = new Vector3(0, 24, -4);

        void LateUpdate()
        {
            if (target == null)
                return;
            transform.position = target.position + offset;
            transform.LookAt(target.position);
        }
    }
}
