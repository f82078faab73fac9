#include "Runtime/GfxDevice/BuiltinShaderParams.h"

#include <cstring>

BuiltinShaderParamValues::BuiltinShaderParamValues()
{
    memset(vectors, 0, sizeof(vectors));
    memset(matrices, 0, sizeof(matrices));
    memset(instanceVector, 0, sizeof(instanceVector));
    for (int i = 0; i < 4; ++i)
        vectors[kShaderVecLightPosition0 + i][0] = 1.0f;
}

void BuiltinShaderParamValues::SetVectorParam(int index, const float value[4])
{
    memcpy(vectors[index], value, sizeof(vectors[index]));
}

void BuiltinShaderParamValues::SetVectorParam(int index, float x, float y, float z, float w)
{
    const float value[4] = {x, y, z, w};
    SetVectorParam(index, value);
}

void BuiltinShaderParamValues::SetMatrixParam(int index, const float matrix[16])
{
    memcpy(matrices[index], matrix, sizeof(matrices[index]));
}

void BuiltinShaderParamValues::SetInstanceVectorParam(const float value[4])
{
    memcpy(instanceVector, value, sizeof(instanceVector));
}

bool BuiltinShaderParamIndices::CheckMatrixParam(const char* name, int index, int rowCount, int colCount)
{
    int entry;
    if (!IsInstanceMatrixParam(name, &entry))
        return false;
    mat[entry].gpuIndex = index;
    mat[entry].rows = static_cast<SInt16>(rowCount);
    mat[entry].cols = static_cast<SInt16>(colCount);
    return true;
}

bool BuiltinShaderParamIndices::CheckVectorParam(const char* name, int index, int dim)
{
    int entry;
    if (!IsInstanceVectorParam(name, &entry))
        return false;
    vec[entry].gpuIndex = index;
    vec[entry].dim = static_cast<SInt16>(dim);
    return true;
}
