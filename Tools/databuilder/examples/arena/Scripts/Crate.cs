using IlvarEngine;

namespace Arena
{
    // A crate warms from its material's colour to red as shots hit it. The colour is its own
    // material's (renderer.material, a copy made at the first use): the other crates, which share
    // the asset, keep theirs. Its label counts the hits.
    public class Crate : MonoBehaviour
    {
        public int HitCount { get; private set; }

        Color m_Start;
        TextMesh m_Label;

        void Start()
        {
            m_Start = renderer.sharedMaterial.color;
            m_Label = GetComponentInChildren<TextMesh>();
        }

        public void Hit()
        {
            ++HitCount;
            float heat = Mathf.Clamp01(HitCount / 200f);
            renderer.material.color = Color.Lerp(m_Start, new Color(1f, 0.1f, 0.05f, 1f), heat);
            if (m_Label != null)
                m_Label.text = name + ": " + HitCount;
        }
    }
}
