using IlvarEngine;

namespace IlvarGame
{
    // Keeps pushing a rigid body at this object's position, once per physics step.
    public class ConstantPush : MonoBehaviour
    {
        public Rigidbody target;
        public float strength;
        public Vector3 direction = new Vector3(0f, 0f, 1f);

        void FixedUpdate()
        {
            if (target != null)
                target.AddForceAtPosition(direction * strength, transform.position);
        }
    }
}
