using IlvarEngine;

namespace Racer
{
    // Follows behind the car after it has moved this frame, turning with it on the level.
    public class ChaseCamera : MonoBehaviour
    {
        public Transform target;
        public float distance = 8f;
        public float height = 3f;
        public float stiffness = 4f;

        void LateUpdate()
        {
            if (target == null)
                return;
            Vector3 back = target.forward;
            back.y = 0f;
            if (back.sqrMagnitude < 0.01f)
                back = Vector3.forward;
            Vector3 wanted = target.position - back.normalized * distance + Vector3.up * height;
            float follow = 1f - Mathf.Exp(-stiffness * Time.deltaTime);
            transform.position = Vector3.Lerp(transform.position, wanted, follow);
            transform.LookAt(target.position + Vector3.up);
        }
    }
}
