namespace IlvarEngine
{
    // The joints' value records: each has the engine record's layout, since the internal calls copy it
    // byte for byte. Angles in degrees, angular speeds in degrees per second.

    public struct JointMotor
    {
        private float m_TargetVelocity;
        private float m_Force;
        // The first byte of a 4-byte slot the engine reads as an int; the rest stays 0.
        private bool m_FreeSpin;

        public float targetVelocity { get { return m_TargetVelocity; } set { m_TargetVelocity = value; } }

        public float force { get { return m_Force; } set { m_Force = value; } }

        public bool freeSpin { get { return m_FreeSpin; } set { m_FreeSpin = value; } }
    }

    public struct JointSpring
    {
        public float spring;
        public float damper;
        // An angle for a hinge.
        public float targetPosition;
    }

    // The hardness values are only ever written by the engine, through the record's bytes.
#pragma warning disable 169
    public struct JointLimits
    {
        private float m_Min;
        private float m_MinBounce;
        // The engine's own; a record built by a script keeps 0.
        private float m_MinHardness;
        private float m_Max;
        private float m_MaxBounce;
        private float m_MaxHardness;

        public float min { get { return m_Min; } set { m_Min = value; } }

        public float minBounce { get { return m_MinBounce; } set { m_MinBounce = value; } }

        public float max { get { return m_Max; } set { m_Max = value; } }

        public float maxBounce { get { return m_MaxBounce; } set { m_MaxBounce = value; } }
    }
#pragma warning restore 169

    public struct SoftJointLimit
    {
        private float m_Limit;
        private float m_Bounciness;
        private float m_Spring;
        private float m_Damper;

        public float limit { get { return m_Limit; } set { m_Limit = value; } }

        public float spring { get { return m_Spring; } set { m_Spring = value; } }

        public float damper { get { return m_Damper; } set { m_Damper = value; } }

        public float bounciness { get { return m_Bounciness; } set { m_Bounciness = value; } }

        // Another name of bounciness.
        public float bounce { get { return m_Bounciness; } set { m_Bounciness = value; } }
    }

    public struct JointDrive
    {
        private JointDriveMode m_Mode;
        private float m_PositionSpring;
        private float m_PositionDamper;
        private float m_MaximumForce;

        public JointDriveMode mode { get { return m_Mode; } set { m_Mode = value; } }

        public float positionSpring { get { return m_PositionSpring; } set { m_PositionSpring = value; } }

        public float positionDamper { get { return m_PositionDamper; } set { m_PositionDamper = value; } }

        public float maximumForce { get { return m_MaximumForce; } set { m_MaximumForce = value; } }
    }
}
