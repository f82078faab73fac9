using System;
using IlvarEngine;

namespace IlvarGame.Presentation
{
    // Keeps its camera's rendering path on the quality option in force, from start-up to tear-down.
    public class RenderPathCamera : MonoBehaviour
    {
        void Start()
        {
            ApplyRenderingPath();
            DeviceQuality.QualityChanged += new Action(ApplyRenderingPath);
        }

        void OnDestroy()
        {
            DeviceQuality.QualityChanged -= new Action(ApplyRenderingPath);
        }

        public void ApplyRenderingPath()
        {
            if (camera != null && DeviceQuality.current != null)
            {
                camera.renderingPath = (RenderingPath)DeviceQuality.current.renderingPath;
                PropActions.Report("RenderPathCamera");
            }
        }

        void OnPreCull()
        {
            Shader.globalMaximumLOD = DeviceQuality.currentMaximumLOD;
        }
    }
}
