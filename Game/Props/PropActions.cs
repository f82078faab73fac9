using System;

namespace IlvarGame
{
    // Told each time a special prop, a special projectile, a level mechanism or a presentation
    // behaviour does what it is there for (a vase breaks, a barrel blows up, a belt carries a body,
    // an effect camera hands its picture over, the lighting relights the probes...), by the
    // behaviour's class name. The round's statistics and the autoplayer listen; nothing is told when no one
    // listens. Main thread only.
    public static class PropActions
    {
        public static event Action<string> Acted;

        public static void Report(string kind)
        {
            Action<string> acted = Acted;
            if (acted != null)
                acted(kind);
        }
    }
}
