using IlvarEngine;

namespace IlvarGame
{
    // One frame of a drag: finger position (pixels), real time of the sample (seconds), and the
    // touch's own position delta length (pixels) and delta time (seconds) of that frame.
    public class DragSample
    {
        public Vector2 Position;
        public double Time;
        public float DeltaLength;
        public float DeltaTime;

        public DragSample(Vector3 position, float time, float deltaLength, float deltaTime)
        {
            Position = new Vector2(position.x, position.y);
            Time = time;
            DeltaLength = deltaLength;
            DeltaTime = deltaTime;
        }
    }
}
