using IlvarEngine;
using Random = IlvarEngine.Random;

namespace IlvarGame.Presentation
{
    // Moves the game camera in three small ways: turns it a few degrees as the device tilts, moves it
    // along its local depth while two fingers pinch, and shakes it along a curve on a shake message.
    // isPinching is raised while two fingers are down (taps are ignored then). The lerp factors are
    // per frame. Distances in inches, angles in degrees. Main thread only.
    public class TiltCamera : MonoBehaviour
    {
        public static bool isPinching;

        const float kSmallestNormal = 1.17549435e-38f;
        // Degrees of turn from which the tilt is told as the camera's work.
        const float kNoticedTurn = 0.5f;

        public AnimationCurve shakeCurve = new AnimationCurve();
        public Vector3 smoothedTilt = Vector3.zero;
        public float tiltSmoothing = 0.2f;
        public Vector3 rotationOffset = Vector3.zero;
        public float tiltRangeX = 1f;
        public float tiltRangeY = 0.4f;
        public Vector3 tiltAngles;
        public float tiltScaleX = 13f;
        public float tiltScaleY = 20f;
        public float minZoom = 0.5f;
        public float maxZoom = 2f;
        public float pinchDistance;
        public float pinchStartDistance;
        public Quaternion baseRotation;
        public Vector3 basePosition;
        public float targetZoom;
        public float zoom;
        public Vector3 shakeAmplitude = new Vector3(2f, 1f, 0.1f);
        public float shakeDuration = 2f;
        public float shakeFrequency = 20f;
        public Vector3 shakeOffset;
        public float shakeRemaining;

        void Start()
        {
            isPinching = false;
            pinchDistance = pinchStartDistance = -1f;
            targetZoom = zoom = 1f;
            basePosition = transform.localPosition;
            baseRotation = Quaternion.Euler(rotationOffset) * transform.rotation;
        }

        // A pinch ends with the camera that measures it: a play scene left while two fingers were
        // down (a quit, a restart) would otherwise leave the flag up in the menu, whose taps it
        // ignores, and no tap there would ever be taken again.
        void OnDisable()
        {
            isPinching = false;
        }

        static Vector3 TiltReading(Vector3 a, int orientation)
        {
            switch (orientation)
            {
                case 1: return new Vector3(-(1f + a.z), -a.x, a.z);
                case 2: return new Vector3(-(1f + a.z), a.x, a.z);
                case 3: return new Vector3(a.x, a.y, a.z);
                case 4: return new Vector3(-a.x, -a.y, a.z);
                default: return Vector3.zero;
            }
        }

        void Update()
        {
            Vector3 t = TiltReading(Input.acceleration, (int)Screen.orientation);
            smoothedTilt = Vector3.Lerp(smoothedTilt, t, tiltSmoothing);
            tiltAngles = new Vector3(Mathf.Clamp(smoothedTilt.x, -tiltRangeX, tiltRangeX) * tiltScaleX,
                                     Mathf.Clamp(smoothedTilt.y, -tiltRangeY, tiltRangeY) * tiltScaleY, 0f);
            transform.rotation = baseRotation;
            transform.Rotate(tiltAngles.x, tiltAngles.y, tiltAngles.z);
            if (tiltAngles.sqrMagnitude > kNoticedTurn * kNoticedTurn)
                PropActions.Report("TiltCamera");
            Pinch(GameSettings.ScreenDpi);
            if (shakeRemaining > 0f && shakeDuration > 0f)
                ShakeStep(1f - shakeRemaining / shakeDuration);
            transform.localPosition = new Vector3(basePosition.x, basePosition.y, basePosition.z / zoom) + shakeOffset;
        }

        void Pinch(float dpi)
        {
            if (Input.touchCount < 2)
            {
                pinchDistance = pinchStartDistance = -1f;
                isPinching = false;
                targetZoom = Mathf.Clamp(targetZoom, minZoom, maxZoom);
                if (zoom < targetZoom)
                    zoom = Mathf.Lerp(zoom, targetZoom, 0.2f);
                if (targetZoom < zoom)
                    zoom = Mathf.Lerp(zoom, targetZoom, 0.4f);
                return;
            }
            isPinching = true;
            pinchDistance = Vector2.Distance(Input.GetTouch(0).position, Input.GetTouch(1).position) / dpi;
            float delta;
            if (pinchStartDistance <= 0f)
            {
                pinchStartDistance = pinchDistance;
                delta = 0f;
            }
            else
            {
                delta = pinchStartDistance - pinchDistance;
            }
            // Spreading fingers zoom in at half the rate.
            if (delta < kSmallestNormal)
                delta *= 0.5f;
            delta = Mathf.Clamp(delta, -1f, 1f);
            targetZoom = Mathf.Clamp(1f + delta, minZoom * 0.5f, maxZoom * 10f);
            zoom = Mathf.Lerp(zoom, targetZoom, delta >= 0f ? 0.5f : 0.25f);
        }

        public void StartShake()
        {
            shakeRemaining = shakeDuration;
        }

        public void Shake()
        {
            shakeRemaining = shakeDuration;
        }

        public void StopShake()
        {
            ShakeStep(0f);
            shakeRemaining = 0f;
        }

        public void ShakeStep(float progress)
        {
            shakeRemaining -= Time.deltaTime;
            Vector3 offset = Vector3.zero;
            float c = shakeCurve != null ? shakeCurve.Evaluate(progress) : 0f;
            if (shakeRemaining > 0f)
            {
                float w = shakeFrequency;
                float s = Time.time;
                offset = Vector3.Scale(shakeAmplitude, new Vector3(Mathf.Sin(s * w) * 0.6f, Mathf.Cos(s * w) * 0.6f, Mathf.Sin(s * w) * 0.6f)) * c;
                float x = Random.Range(-0.3f, 0.3f);
                float y = Random.Range(-0.3f, 0.3f);
                float z = Random.Range(-0.3f, 0.3f);
                offset += Vector3.Scale(shakeAmplitude, new Vector3(x, y, z)) * c;
                x = Random.Range(-0.15f, 0.15f);
                y = Random.Range(-0.15f, 0.15f);
                z = Random.Range(-0.15f, 0.15f);
                offset += Vector3.Scale(shakeAmplitude, new Vector3(x, y, z)) * c;
            }
            shakeOffset = new Vector3(offset.x, offset.y, offset.z - c * 5f);
        }
    }
}
