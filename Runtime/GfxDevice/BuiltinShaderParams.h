#pragma once
// The device's store of built-in shader parameter values (the values behind the built-in names),
// and the table of built-in parameter locations of one linked program.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Shaders/BuiltinShaderParamNames.h"
#include "Runtime/Shaders/TexEnv.h"

// Indexed by the low 30 bits of a built-in FastPropertyName. Main thread only.
class BuiltinShaderParamValues
{
public:
    // All zero, except the x of the first four light positions, so that lights not set yet still
    // have a non-zero direction.
    BuiltinShaderParamValues();

    const Vector4f& GetVectorParam(int index) const { return vectors[index]; }
    void SetVectorParam(int index, const Vector4f& value) { vectors[index] = value; }
    // Property sheets keep pointers to built-in companion vectors ("..._TexelSize").
    Vector4f& GetWritableVectorParam(int index) { return vectors[index]; }

    const Matrix4x4f& GetMatrixParam(int index) const { return matrices[index]; }
    void SetMatrixParam(int index, const Matrix4x4f& matrix) { matrices[index] = matrix; }

    // The built-in textures' environments, set up in place (TexEnv::SetFromTexture).
    const TexEnv& GetTexEnvParam(int index) const { return textures[index]; }
    TexEnv& GetWritableTexEnvParam(int index) { return textures[index]; }

    // The per-draw vector "ilvar_Scale" = (0, 0, 0, inverse scale).
    const Vector4f& GetInstanceVectorParam() const { return instanceVector; }
    void SetInstanceVectorParam(const Vector4f& value) { instanceVector = value; }

private:
    Vector4f vectors[kShaderVecCount];
    Matrix4x4f matrices[kShaderMatCount];
    TexEnv textures[kShaderTexEnvCount];
    Vector4f instanceVector;
};

// Where a linked program wants each per-draw built-in value; location -1 = not used.
struct BuiltinShaderParamIndices
{
    struct MatrixParamData
    {
        int gpuIndex = -1;
        SInt16 rows = 0;
        SInt16 cols = 0;
    };
    struct VectorParamData
    {
        int gpuIndex = -1;
        SInt16 dim = 0;
    };

    MatrixParamData mat[kShaderInstanceMatCount];
    VectorParamData vec[kShaderInstanceVecCount];

    // Records a location under a per-draw name (exact, case-sensitive). False, and the table
    // unchanged, when the name is not one of the per-draw names.
    bool CheckMatrixParam(const char* name, int index, int rowCount, int colCount);
    bool CheckVectorParam(const char* name, int index, int dim);
};
