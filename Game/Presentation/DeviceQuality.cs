using System;

namespace IlvarGame.Presentation
{
    // The device's quality choices: the physics step the director gives Time.fixedDeltaTime, the
    // normal and short fixed steps (seconds), and which effects are allowed.
    public class DeviceQuality
    {
        public static DeviceQuality current = new DeviceQuality();

        public float physicsStep = 0.02f;
        public float normalStep = 0.02f;
        public float shortStep = 0.01f;
        public bool particlesAllowed = true;
        public bool decorationsAllowed = true;
        public bool impactEffects = true;

        static Action s_Changed;

        public static void AddChangeListener(Action listener)
        {
            s_Changed = (Action)Delegate.Combine(s_Changed, listener);
        }

        public static void RemoveChangeListener(Action listener)
        {
            s_Changed = (Action)Delegate.Remove(s_Changed, listener);
        }

        public static void NotifyChanged()
        {
            Action changed = s_Changed;
            if (changed != null)
                changed();
        }
    }
}
