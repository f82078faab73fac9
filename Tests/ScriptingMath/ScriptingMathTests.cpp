// The managed math value types of IlvarEngine.dll, run in the embedded runtime against the math
// internal calls. Each test runs one managed group of Tests/ScriptingMath/*.cs.

#include "Runtime/ExportGenerated/MathBindings.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Geometry/Plane.h"
#include "Runtime/Geometry/Ray.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"
#include "Tests/Common/MonoTestHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

namespace
{
// The comma expression gives true whatever the call does; the variable is there to run the
// installation during static initialization, before the tests start. The list of extra internal
// calls is empty: this file adds none of its own.
const bool kHostInstalled = (MonoTestHost::InstallEnvironment("IlvarScriptingMathTests.dll", {}), true);

// Pairs a managed field name with the byte offset of its native counterpart. The names may differ,
// as with "m_XMin" and x in Rectf.
struct FieldMirror
{
    const char* managedField;
    size_t nativeOffset;
};

// One managed value type, the size of its native mirror and the fields to compare.
struct TypeMirror
{
    const char* managedClass;
    size_t nativeSize;
    std::vector<FieldMirror> fields;
};

// Lists the 16 matrix fields in the order of the native array, column by column: the field for row
// r and column c is element r + 4 * c. Element 6 is "m21", row 2 of column 1, at byte 24 from the
// start of m_Data. Sorting the names by row would pair them with the wrong elements.
std::vector<FieldMirror> MatrixFields()
{
    std::vector<FieldMirror> fields;
    static const char* const kNames[16] = {"m00", "m10", "m20", "m30", "m01", "m11", "m21", "m31",
                                           "m02", "m12", "m22", "m32", "m03", "m13", "m23", "m33"};
    for (int i = 0; i < 16; ++i)
        fields.push_back({kNames[i], offsetof(Matrix4x4f, m_Data) + sizeof(float) * i});
    return fields;
}

// The managed structs and their native types must agree byte for byte. Adding, removing or moving
// a field on one side means changing the other side and this table.
TEST(ScriptingMath, ManagedLayoutsMatchTheirNativeMirrors)
{
    const TypeMirror mirrors[] = {
        {"Vector2", sizeof(Vector2f), {{"x", offsetof(Vector2f, x)}, {"y", offsetof(Vector2f, y)}}},
        {"Vector3", sizeof(Vector3f), {{"x", offsetof(Vector3f, x)}, {"y", offsetof(Vector3f, y)}, {"z", offsetof(Vector3f, z)}}},
        {"Vector4", sizeof(Vector4f), {{"x", offsetof(Vector4f, x)}, {"y", offsetof(Vector4f, y)}, {"z", offsetof(Vector4f, z)}, {"w", offsetof(Vector4f, w)}}},
        {"Quaternion", sizeof(Quaternionf), {{"x", offsetof(Quaternionf, x)}, {"y", offsetof(Quaternionf, y)}, {"z", offsetof(Quaternionf, z)}, {"w", offsetof(Quaternionf, w)}}},
        {"Color", sizeof(ColorRGBAf), {{"r", offsetof(ColorRGBAf, r)}, {"g", offsetof(ColorRGBAf, g)}, {"b", offsetof(ColorRGBAf, b)}, {"a", offsetof(ColorRGBAf, a)}}},
        {"Color32", sizeof(ColorRGBA32), {{"r", offsetof(ColorRGBA32, r)}, {"g", offsetof(ColorRGBA32, g)}, {"b", offsetof(ColorRGBA32, b)}, {"a", offsetof(ColorRGBA32, a)}}},
        {"Rect", sizeof(Rectf), {{"m_XMin", offsetof(Rectf, x)}, {"m_YMin", offsetof(Rectf, y)}, {"m_Width", offsetof(Rectf, width)}, {"m_Height", offsetof(Rectf, height)}}},
        {"Matrix4x4", sizeof(Matrix4x4f), MatrixFields()},
        {"Bounds", sizeof(AABB), {{"m_Center", offsetof(AABB, m_Center)}, {"m_Extents", offsetof(AABB, m_Extent)}}},
        {"Ray", sizeof(Ray), {{"m_Origin", offsetof(Ray, m_Origin)}, {"m_Direction", offsetof(Ray, m_Direction)}}},
        {"Plane", sizeof(Plane), {{"m_Normal", offsetof(Plane, normal)}, {"m_Distance", offsetof(Plane, distance)}}},
    };
    for (const TypeMirror& mirror : mirrors)
    {
        // The size is checked besides the offsets because an extra field or padding at the end
        // would leave all the listed offsets unchanged.
        EXPECT_EQ(MonoTestHost::ManagedValueSize(mirror.managedClass), static_cast<long>(mirror.nativeSize)) << mirror.managedClass;
        for (const FieldMirror& field : mirror.fields)
        {
            EXPECT_EQ(MonoTestHost::ManagedFieldOffset(mirror.managedClass, field.managedField), static_cast<long>(field.nativeOffset))
                << mirror.managedClass << "." << field.managedField;
        }
    }
}

// Collects the extern methods of the listed managed types and compares them with the math binding
// table. A type that gains internal calls must be in this list, or its bindings show up as
// surplus.
TEST(ScriptingMath, TheBindingsCoverEveryManagedInternalCallOfTheMathTypes)
{
    std::vector<std::string> managed;
    for (const char* type : {"Vector2", "Vector3", "Vector4", "Quaternion", "Color", "Color32", "Mathf", "Rect", "Matrix4x4", "Bounds", "Ray", "Plane"})
    {
        const std::vector<std::string> names = MonoTestHost::ManagedInternalCallNames(type);
        managed.insert(managed.end(), names.begin(), names.end());
    }
    std::vector<std::string> bound;
    for (const InternalCall& call : GetMathBindings())
        bound.push_back(call.name);
    // Both lists are sorted, so order does not matter here, but duplicates stay: a call missing on
    // one side or bound twice still fails.
    std::sort(managed.begin(), managed.end());
    std::sort(bound.begin(), bound.end());
    // A fixed count, so that the comparison below cannot pass with both lists empty or with the
    // same call lost on both sides.
    EXPECT_EQ(bound.size(), 31u);
    EXPECT_EQ(managed, bound);
}

// One test per managed group, so a failure points to its group. The groups are given as strings,
// so renaming a managed test class is not caught when this file is compiled and must be repeated
// here.
TEST(ScriptingMath, Vector2And3) { MonoTestHost::RunManagedTests("Vector2And3Tests"); }
TEST(ScriptingMath, Vector3InternalCalls) { MonoTestHost::RunManagedTests("Vector3InternalCallTests"); }
TEST(ScriptingMath, Vector4) { MonoTestHost::RunManagedTests("Vector4Tests"); }
TEST(ScriptingMath, ColorAndColor32) { MonoTestHost::RunManagedTests("ColorTests"); }
TEST(ScriptingMath, Quaternion) { MonoTestHost::RunManagedTests("QuaternionTests"); }
TEST(ScriptingMath, Mathf) { MonoTestHost::RunManagedTests("MathfTests"); }
TEST(ScriptingMath, SmoothingReadsTheFrameDeltaTime) { MonoTestHost::RunManagedTests("SmoothDampTests"); }
TEST(ScriptingMath, Rect) { MonoTestHost::RunManagedTests("RectTests"); }
TEST(ScriptingMath, Matrix4x4) { MonoTestHost::RunManagedTests("Matrix4x4Tests"); }
TEST(ScriptingMath, BoundsRayAndPlane) { MonoTestHost::RunManagedTests("BoundsRayPlaneTests"); }
TEST(ScriptingMath, TextForms) { MonoTestHost::RunManagedTests("TextFormTests"); }
}
