using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace IlvarEngine
{
    public enum LocationServiceStatus
    {
        Stopped = 0,
        Initializing = 1,
        Running = 2,
        Failed = 3,
    }

    // One location reading: seconds since 1970, degrees and metres.
    [StructLayout(LayoutKind.Sequential)]
    public struct LocationInfo
    {
        private double m_Timestamp;
        private float m_Latitude;
        private float m_Longitude;
        private float m_Altitude;
        private float m_HorizontalAccuracy;
        private float m_VerticalAccuracy;

        public double timestamp { get { return m_Timestamp; } }
        public float latitude { get { return m_Latitude; } }
        public float longitude { get { return m_Longitude; } }
        public float altitude { get { return m_Altitude; } }
        public float horizontalAccuracy { get { return m_HorizontalAccuracy; } }
        public float verticalAccuracy { get { return m_VerticalAccuracy; } }
    }

    // The device's location updates (Input.location).
    public sealed class LocationService
    {
        public LocationService() {}

        public extern bool isEnabledByUser { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public extern LocationServiceStatus status { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        // The last reading; while the service does not run, a console line says so.
        public LocationInfo lastData
        {
            get { LocationInfo value; get_lastData(out value); return value; }
        }
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void get_lastData(out LocationInfo value);

        // Metres.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Start(float desiredAccuracyInMeters, float updateDistanceInMeters);

        public void Start(float desiredAccuracyInMeters)
        {
            Start(desiredAccuracyInMeters, 10f);
        }

        public void Start()
        {
            Start(10f, 10f);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Stop();
    }
}
