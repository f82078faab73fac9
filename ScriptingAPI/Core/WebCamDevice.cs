using System.Runtime.InteropServices;

namespace IlvarEngine
{
    // A camera of the device, as the webcam API lists them.
    [StructLayout(LayoutKind.Sequential)]
    public struct WebCamDevice
    {
        internal string m_Name;
        // Bit 0: the camera faces the user.
        internal int m_Flags;

        public string name
        {
            get { return m_Name; }
        }

        public bool facesUser
        {
            get { return (m_Flags & 1) != 0; }
        }
    }
}
