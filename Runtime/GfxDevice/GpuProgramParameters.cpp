/*
 * Collects a program's parameters and keeps a name index over the vectors and matrices. Adding one
 * of those only marks the list as changed; the sort waits until MakeReady or a lookup needs it.
 * Textures and buffers stay in the order they were added and never trigger a sort. The size total
 * grows with each listed parameter: one vector and one matrix give 16 + 68 = 84 bytes.
 */
#include "Runtime/GfxDevice/GpuProgramParameters.h"

#include <algorithm>

void GpuProgramParameters::AddVectorParam(int index, int colCount, const char* name)
{
    // A name the built-in table takes is not listed, adds no bytes and leaves the status alone.
    if (builtinLocations.CheckVectorParam(name, index, colCount))
        return;
    ValueParameter param;
    param.name.Init(name);
    param.index = index;
    param.rowCount = 1;
    param.colCount = static_cast<UInt8>(colCount);
    values.push_back(param);
    valuesSize += kVectorValueSize;
    status = kStatusChanged;
}

void GpuProgramParameters::AddMatrixParam(int index, const char* name, int rowCount, int colCount)
{
    if (builtinLocations.CheckMatrixParam(name, index, rowCount, colCount))
        return;
    ValueParameter param;
    param.name.Init(name);
    param.index = index;
    param.rowCount = static_cast<UInt8>(rowCount);
    param.colCount = static_cast<UInt8>(colCount);
    values.push_back(param);
    valuesSize += kMatrixValueSize;
    status = kStatusChanged;
}

void GpuProgramParameters::AddTextureParam(int index, int samplerIndex, const char* name, int dimension)
{
    TextureParameter param;
    param.name.Init(name);
    param.index = index;
    param.samplerIndex = samplerIndex;
    param.dimension = dimension;
    textures.push_back(param);
    valuesSize += kTextureValueSize;
}

void GpuProgramParameters::AddBufferParam(int index, const char* name)
{
    BufferParameter param;
    param.name.Init(name);
    param.index = index;
    buffers.push_back(param);
    valuesSize += kBufferValueSize;
}

void GpuProgramParameters::MakeReady()
{
    if (status == kStatusChanged)
        SortValues();
}

void GpuProgramParameters::SortValues()
{
    // Sorting moves the values, so the old positions are void and the index is rebuilt from
    // nothing.
    nameIndex.clear();
    std::sort(values.begin(), values.end(), [](const ValueParameter& a, const ValueParameter& b) { return a.name.index < b.name.index; });
    for (size_t i = 0; i < values.size(); ++i)
    {
        NameIndex entry;
        entry.name = values[i].name;
        // Position 3 packs to 0x0003FFFF, and shifting right by 16 gives 3 back. The position has
        // 16 bits, so the list must stay within 65536 values.
        entry.packed = 0xFFFFu | (static_cast<UInt32>(i) << 16);
        nameIndex.push_back(entry);
    }
    std::sort(nameIndex.begin(), nameIndex.end(), [](const NameIndex& a, const NameIndex& b) { return a.name.index < b.name.index; });
    status = kStatusReady;
}

// May sort first, hence not const. The returned pointer goes into the vector, so a later add or
// sort can invalidate it.
const GpuProgramParameters::ValueParameter* GpuProgramParameters::FindValueParam(FastPropertyName name)
{
    MakeReady();
    for (const NameIndex& entry : nameIndex)
    {
        if (entry.name == name)
            return &values[entry.packed >> 16];
    }
    return nullptr;
}
