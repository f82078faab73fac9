using IlvarEngine;

namespace Painter
{
    // On the main camera: draws the brush's outline round the pointer with GL lines after the
    // camera's picture, while the pointer is on the canvas.
    public class BrushOutline : MonoBehaviour
    {
        const string LineShader = "Shader \"Painter/Lines\" { SubShader { Pass { Cull Off ZWrite Off ZTest Always " +
                                  "BindChannels { Bind \"vertex\", vertex Bind \"color\", color } } } }";
        Material m_Lines;
        PainterGame m_Game;
        public bool Drawn { get; private set; }

        void Start()
        {
            m_Lines = new Material(LineShader);
            m_Game = (PainterGame)FindObjectOfType(typeof(PainterGame));
        }

        void OnPostRender()
        {
            Drawn = false;
            int x, y;
            if (m_Game == null || m_Game.Current != Tool.Brush || !m_Game.CanvasPixel(Input.mousePosition, out x, out y))
                return;
            Vector3 middle = m_Game.CanvasWorld(x, y);
            float radius = m_Game.BrushRadius * m_Game.canvas.transform.lossyScale.x / PainterGame.Side;
            m_Lines.SetPass(0);
            GL.PushMatrix();
            GL.Begin(GL.LINES);
            GL.Color(new Color(0f, 0f, 0f, 1f));
            const int Segments = 24;
            for (int i = 0; i < Segments; ++i)
            {
                float a = i * 2f * Mathf.PI / Segments, b = (i + 1) * 2f * Mathf.PI / Segments;
                GL.Vertex(middle + new Vector3(Mathf.Cos(a), Mathf.Sin(a), -0.02f) * radius);
                GL.Vertex(middle + new Vector3(Mathf.Cos(b), Mathf.Sin(b), -0.02f) * radius);
            }
            GL.End();
            GL.PopMatrix();
            Drawn = true;
        }
    }
}
