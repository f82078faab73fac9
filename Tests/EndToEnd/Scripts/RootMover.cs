using System;
using IlvarEngine;

namespace EndToEndTests
{
    // Takes the root motion of its animator: each call moves the object one unit along z and prints
    // the animator's delta position.
    public class RootMover : MonoBehaviour
    {
        void OnAnimatorMove()
        {
            Animator animator = GetComponent<Animator>();
            Vector3 delta = animator.deltaPosition;
            transform.position = transform.position + new Vector3(0, 0, 1);
            Console.WriteLine("Root moved to " + transform.position.z.ToString("R") + " by " + delta.x.ToString("R"));
        }
    }
}
