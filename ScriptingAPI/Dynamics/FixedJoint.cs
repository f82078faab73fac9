namespace IlvarEngine
{
    // Welds its body to the connected body, or to the world, in the placement they have when the
    // joint is made. Everything it has is Joint's.
    public sealed class FixedJoint : Joint
    {
        public FixedJoint() {}
    }
}
