using IlvarEngine;

namespace IlvarBench
{
    // The cheapest script callback: what remains is the cost of reaching it.
    public class CountingBehaviour : MonoBehaviour
    {
        public int frames;

        void Update()
        {
            frames++;
        }
    }
}
