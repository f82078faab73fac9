using System;
using IlvarEngine;

namespace EndToEndTests
{
    // Prints what the level's camera and light hold as the first frame starts ("Camera near N far F",
    // "Light intensity I"), and after three frames the time of the scene's particle system
    // ("Particle time T"); then quits.
    public class LoadRepairProbe : MonoBehaviour
    {
        private int m_Updates;

        void Start()
        {
            GameObject camera = GameObject.Find("Camera");
            if (camera != null && camera.camera != null)
                Console.WriteLine("Camera near " + camera.camera.nearClipPlane + " far " + camera.camera.farClipPlane);
            GameObject light = GameObject.Find("Light");
            if (light != null && light.light != null)
                Console.WriteLine("Light intensity " + light.light.intensity);
        }

        void Update()
        {
            if (++m_Updates < 3)
                return;
            GameObject particles = GameObject.Find("Particles");
            if (particles != null && particles.particleSystem != null)
                Console.WriteLine("Particle time " + particles.particleSystem.time);
            Application.Quit();
        }
    }
}
