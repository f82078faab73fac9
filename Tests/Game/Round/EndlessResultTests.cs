using IlvarEngine;
using IlvarGame;
using IlvarGame.Presentation;

namespace IlvarTests
{
    public static class EndlessResultTests
    {
        public static void TheMechanismGroupsRunAlone()
        {
        }
    }
}
