using System;
using System.Runtime.Serialization;

namespace IlvarEngine
{
    // Raised by the engine when it refuses an operation on behalf of a script.
    [Serializable]
    public class IlvarException : Exception
    {
        public IlvarException() : base("An engine error occurred.") {}
        public IlvarException(string message) : base(message) {}
        public IlvarException(string message, Exception innerException) : base(message, innerException) {}
        protected IlvarException(SerializationInfo info, StreamingContext context) : base(info, context) {}
    }
}
