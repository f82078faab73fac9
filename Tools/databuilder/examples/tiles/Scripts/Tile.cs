using IlvarEngine;

namespace Tiles
{
    // One tile of the board, made from the resources' prefab: a press on it tells the board, and
    // it lights up while the pointer is over it.
    public class Tile : MonoBehaviour
    {
        Board m_Board;
        Color m_Colour;

        public int Number { get; private set; }

        public void Setup(Board board, int number, int cells)
        {
            m_Board = board;
            Number = number;
            float t = (number - 1f) / Mathf.Max(1, cells - 2);
            m_Colour = new Color(0.9f - 0.6f * t, 0.55f, 0.2f + 0.7f * t, 1f);
            GetComponent<Renderer>().material.color = m_Colour;
        }

        void OnMouseDown()
        {
            if (m_Board != null)
                m_Board.Pressed(this);
        }

        void OnMouseEnter()
        {
            GetComponent<Renderer>().material.color = Color.Lerp(m_Colour, Color.white, 0.5f);
        }

        void OnMouseExit()
        {
            GetComponent<Renderer>().material.color = m_Colour;
        }
    }
}
