namespace IlvarTests
{
    public static class MechanismTests
    {
    }
}
