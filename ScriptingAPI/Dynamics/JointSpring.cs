namespace IlvarEngine
{
    // A spring: its constant, its damping and the position it pulls towards (an angle for a hinge;
    // for a wheel's suspension 0 is fully extended and 1 fully compressed). The engine record's
    // layout.
    public struct JointSpring
    {
        public float spring;
        public float damper;
        public float targetPosition;
    }
}
