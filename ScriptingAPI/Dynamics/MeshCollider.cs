using System.Runtime.CompilerServices;

namespace IlvarEngine
{
    // A collider made from a mesh: triangles for static geometry and kinematic bodies, or with
    // "convex" the mesh's convex hull, which moving bodies can use.
    public sealed class MeshCollider : Collider
    {
        public MeshCollider() {}

        // Null when the collider has no mesh; a destroyed mesh assigned here removes the shape.
        public extern Mesh sharedMesh
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        // Setting either flag rebuilds the shape, even to the value it has.
        public extern bool convex
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern bool smoothSphereCollisions
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
    }
}
