using System;
using IlvarEngine;

namespace EndToEndTests
{
    // On a ball dropped on a terrain: after three seconds of 50 Hz capture frames prints where the
    // ball rests and where the terrain says it should (the terrain's y, its height under the ball
    // and the ball's radius), then quits.
    public class TerrainBallRest : MonoBehaviour
    {
        private const int kFrames = 150;
        private int m_Frames;

        void Update()
        {
            if (++m_Frames != kFrames)
                return;
            Terrain terrain = Terrain.activeTerrain;
            Vector3 position = GetComponent<Rigidbody>().position;
            float radius = ((SphereCollider)GetComponent(typeof(SphereCollider))).radius;
            float expected = terrain.transform.position.y + terrain.HeightAtWorldPosition(position) + radius;
            Console.WriteLine("Ball height: " + position.y.ToString("F3") + " expected: " + expected.ToString("F3"));
            Application.Quit();
        }
    }
}
