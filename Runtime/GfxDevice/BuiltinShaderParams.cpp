/*
 * Sets the starting light positions in the value store and records where a linked program wants
 * its per-draw built-ins.
 */
#include "Runtime/GfxDevice/BuiltinShaderParams.h"

BuiltinShaderParamValues::BuiltinShaderParamValues()
{
    // Relies on the four light position indices being consecutive.
    for (int i = 0; i < 4; ++i)
        vectors[kShaderVecLightPosition0 + i].x = 1.0f;
}

bool BuiltinShaderParamIndices::CheckMatrixParam(const char* name, int index, int rowCount, int colCount)
{
    int entry;
    // entry is read only after the name has matched.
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
