using System;
using IlvarEngine;

namespace TransformPlayerTests
{
    // On the root of a chain of transforms: prints the chain's depth and the world position of its
    // last node once the scene has started, and the frames it saw.
    public class ChainDepth : MonoBehaviour
    {
        private int m_Frames;

        void Start()
        {
            Transform node = transform;
            int depth = 1;
            while (node.childCount > 0)
            {
                node = node.GetChild(0);
                ++depth;
            }
            Vector3 end = node.position;
            Console.WriteLine("Chain depth " + depth + ", last node at " + end.x + " " + end.y + " " + end.z);
        }

        void Update()
        {
            ++m_Frames;
            Console.WriteLine("Chain frame " + m_Frames);
        }
    }
}
