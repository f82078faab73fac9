using System;
using System.Runtime.Serialization;

namespace IlvarEngine
{
    // Raised by the engine when it refuses an operation on behalf of a script.
    [Serializable]
    public class IlvarException : Exception
    {
        public IlvarException() {}
        public IlvarException(string message) : base(message) {}
        public IlvarException(string message, Exception innerException) : base(message, innerException) {}
        protected IlvarException(SerializationInfo info, StreamingContext context) : base(info, context) {}
    }

    // A script used a reference to an engine object that has been destroyed.
    [Serializable]
    public class MissingReferenceException : Exception
    {
        public MissingReferenceException() {}
        public MissingReferenceException(string message) : base(message) {}
        public MissingReferenceException(string message, Exception innerException) : base(message, innerException) {}
        protected MissingReferenceException(SerializationInfo info, StreamingContext context) : base(info, context) {}
    }

    // A script asked a game object for a component it does not have.
    [Serializable]
    public class MissingComponentException : Exception
    {
        public MissingComponentException() {}
        public MissingComponentException(string message) : base(message) {}
        public MissingComponentException(string message, Exception innerException) : base(message, innerException) {}
        protected MissingComponentException(SerializationInfo info, StreamingContext context) : base(info, context) {}
    }

    // A script used a serialized reference field that was never assigned.
    [Serializable]
    public class UnassignedReferenceException : Exception
    {
        public UnassignedReferenceException() {}
        public UnassignedReferenceException(string message) : base(message) {}
        public UnassignedReferenceException(string message, Exception innerException) : base(message, innerException) {}
        protected UnassignedReferenceException(SerializationInfo info, StreamingContext context) : base(info, context) {}
    }
}
