using IlvarEngine;

namespace IlvarTests
{
    public static class BoundsRayPlaneTests
    {
        private static readonly Bounds UnitBox = new Bounds(Vector3.zero, new Vector3(2f, 2f, 2f));

        public static void BoundsHoldCenterAndExtents()
        {
            Bounds b = new Bounds(Vector3.zero, new Vector3(2f, 4f, 6f));
            Check.Equal(new Vector3(1f, 2f, 3f), b.extents, "extents");
            Check.Equal(new Vector3(-1f, -2f, -3f), b.min, "min");
            Check.Equal(new Vector3(1f, 2f, 3f), b.max, "max");
            Check.Equal(new Vector3(2f, 4f, 6f), b.size, "size");

            b.SetMinMax(new Vector3(1f, 1f, 1f), new Vector3(-1f, -1f, -1f));
            Check.Equal(new Vector3(-1f, -1f, -1f), b.extents, "min above max gives negative extents");
            Check.Equal(new Vector3(1f, 1f, 1f), b.min, "and keeps the corners");

            Bounds grown = UnitBox;
            grown.Encapsulate(new Vector3(0.5f, 0f, 0f));
            Check.Equal(UnitBox, grown, "a point inside changes nothing");
            grown.Encapsulate(new Vector3(3f, 0f, 0f));
            Check.Equal(new Vector3(-1f, -1f, -1f), grown.min, "encapsulated min");
            Check.Equal(new Vector3(3f, 1f, 1f), grown.max, "encapsulated max");
            grown.Encapsulate(new Bounds(new Vector3(0f, 0f, 5f), new Vector3(2f, 2f, 2f)));
            Check.Equal(new Vector3(3f, 1f, 6f), grown.max, "encapsulated bounds");

            Bounds expanded = UnitBox;
            expanded.Expand(2f);
            Check.Equal(new Vector3(2f, 2f, 2f), expanded.extents, "Expand adds half to each side");
            expanded.Expand(new Vector3(2f, 0f, 0f));
            Check.Equal(new Vector3(3f, 2f, 2f), expanded.extents, "Expand by a vector");
        }

        public static void BoxTestsIncludeTheFaces()
        {
            Check.True(UnitBox.Intersects(new Bounds(new Vector3(2f, 0f, 0f), new Vector3(2f, 2f, 2f))), "boxes sharing a face");
            Check.False(UnitBox.Intersects(new Bounds(new Vector3(2.01f, 0f, 0f), new Vector3(2f, 2f, 2f))), "boxes apart");
            Check.True(UnitBox.Contains(new Vector3(1f, 0f, 0f)), "a point on a face");
            Check.False(UnitBox.Contains(new Vector3(1.0001f, 0f, 0f)), "a point outside");
            Check.Equal(4f, UnitBox.SqrDistance(new Vector3(3f, 0f, 0f)), "SqrDistance along x");
            Check.Equal(0f, UnitBox.SqrDistance(new Vector3(0.5f, 0.5f, 0f)), "SqrDistance inside");
            Check.Equal(3f, UnitBox.SqrDistance(new Vector3(2f, -2f, 2f)), "SqrDistance to a corner");
        }

        public static void RayDistancesToABox()
        {
            float distance;
            Check.True(UnitBox.IntersectRay(new Ray(new Vector3(0f, 0f, -5f), Vector3.forward), out distance), "a ray into the box");
            Check.Equal(4f, distance, "entry distance");
            Check.True(UnitBox.IntersectRay(new Ray(Vector3.zero, Vector3.forward), out distance), "a ray from the center");
            Check.Equal(-1f, distance, "a start inside gives a negative distance");
            Check.False(UnitBox.IntersectRay(new Ray(new Vector3(0f, 0f, -5f), Vector3.back), out distance), "a ray pointing away");
            Check.False(UnitBox.IntersectRay(new Ray(new Vector3(0f, 3f, -5f), Vector3.forward)), "a ray passing beside");
        }

        public static void BoundsEqualityAndHash()
        {
            Bounds b = UnitBox;
            Bounds near = new Bounds(new Vector3(5e-6f, 0f, 0f), new Vector3(2f, 2f, 2f));
            Check.True(b == near, "== is tolerant");
            Check.False(b.Equals(near), "Equals is exact");
            Check.Equal(Vector3.zero.GetHashCode() ^ (Vector3.one.GetHashCode() << 2), b.GetHashCode(), "hash");
        }

        public static void RaysKeepTheirDirectionNormalised()
        {
            Check.Equal(new Vector3(0f, 0f, 1f), new Ray(Vector3.zero, new Vector3(0f, 0f, 10f)).direction, "(0, 0, 10)");
            Check.Equal(Vector3.zero, new Ray(Vector3.zero, new Vector3(0f, 0f, 0.000001f)).direction, "a tiny direction becomes zero");
            Ray r = new Ray(new Vector3(1f, 0f, 0f), Vector3.up);
            r.direction = new Vector3(3f, 0f, 4f);
            Check.Equal(new Vector3(0.6f, 0f, 0.8f), r.direction, "the setter normalises");
            Check.Equal(new Vector3(4f, 0f, 4f), r.GetPoint(5f), "GetPoint");
        }

        public static void PlanesFromANormalAndAPoint()
        {
            Plane p = new Plane(new Vector3(0f, 2f, 0f), new Vector3(0f, 3f, 0f));
            Check.Equal(new Vector3(0f, 1f, 0f), p.normal, "normalised normal");
            Check.Equal(-6f, p.distance, "the distance uses the normal as given");
            Check.Equal(-3f, p.GetDistanceToPoint(new Vector3(0f, 3f, 0f)), "GetDistanceToPoint");
            Plane q = new Plane(new Vector3(0f, 3f, 0f), new Vector3(0f, 3f, 1f), new Vector3(1f, 3f, 0f));
            Check.Equal(new Vector3(0f, 1f, 0f), q.normal, "three-point normal");
            Check.Equal(-3f, q.distance, "three-point distance");
            Check.True(q.GetSide(new Vector3(0f, 4f, 0f)), "GetSide above");
            Check.False(q.GetSide(new Vector3(0f, 3f, 0f)), "GetSide on the plane");
            Check.True(q.SameSide(new Vector3(0f, 0f, 0f), new Vector3(5f, 3f, 5f)), "below and on the plane");
            Check.False(q.SameSide(new Vector3(0f, 0f, 0f), new Vector3(0f, 4f, 0f)), "opposite sides");
            Check.False(q.SameSide(new Vector3(0f, float.NaN, 0f), new Vector3(0f, 4f, 0f)), "NaN");
            Plane n = new Plane(new Vector3(0f, 0f, 5f), 2f);
            Check.Equal(new Vector3(0f, 0f, 1f), n.normal, "normal and distance");
            n.normal = new Vector3(0f, 0f, 5f);
            Check.Equal(new Vector3(0f, 0f, 5f), n.normal, "the normal setter does not normalise");
        }

        public static void PlaneRaycastWritesTheDistanceEvenBehind()
        {
            Plane floor = new Plane(Vector3.up, Vector3.zero);
            float enter;
            Check.True(floor.Raycast(new Ray(new Vector3(0f, 5f, 0f), Vector3.down), out enter), "a ray down onto the floor");
            Check.Equal(5f, enter, "enter");
            Check.False(floor.Raycast(new Ray(new Vector3(0f, 5f, 0f), Vector3.right), out enter), "a parallel ray");
            Check.Equal(0f, enter, "enter of a parallel ray");
            Check.False(floor.Raycast(new Ray(new Vector3(0f, 5f, 0f), Vector3.up), out enter), "the plane behind the ray");
            Check.Equal(-5f, enter, "enter behind the ray");
        }
    }
}
