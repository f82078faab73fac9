namespace IlvarEngine
{
    // Classes the physics API names before their own parts of it exist; each gets its members when
    // its area lands.
    public class PhysicMaterial : Object {}
}
