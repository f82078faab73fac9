using System;
using IlvarEngine;

namespace DataBuilderTests
{
    // A script whose fields a description sets.
    public class Spawner : MonoBehaviour
    {
        public int count = 1;
        public string label = "";
        public int[] waves;
        public Transform anchor;
    }

    // A script whose field initializer throws whenever an instance is made.
    public class BrokenSpawner : MonoBehaviour
    {
        public int count = Refuse();

        static int Refuse()
        {
            throw new InvalidOperationException("no spawner in a build");
        }
    }
}
