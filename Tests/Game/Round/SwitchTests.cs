namespace IlvarTests
{
    public static class SwitchTests
    {
    }
}
