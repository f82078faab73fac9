#pragma once
// The named parameters of one GPU program variant: value parameters (vectors and matrices),
// textures and buffers. The shader parser fills it, the GLSL program fills it after linking, and the
// device reads it when it uploads values. Main thread only.

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/Shaders/FastPropertyName.h"

#include <vector>

class GpuProgramParameters
{
public:
    // A vector has rowCount 1 and colCount 1 to 4; a matrix the row and column counts given.
    struct ValueParameter
    {
        FastPropertyName name;
        int index = -1;     // the library's location or register
        int arraySize = 1;
        UInt8 rowCount = 0;
        UInt8 colCount = 0;
    };
    // Position in `values` in the high 16 bits, constant buffer (0xFFFF = none) in the low 16.
    struct NameIndex
    {
        FastPropertyName name;
        UInt32 packed = 0;
    };
    struct TextureParameter
    {
        FastPropertyName name;
        int index = -1;
        int samplerIndex = -1;
        int dimension = kTexDimNone;
    };
    struct BufferParameter
    {
        FastPropertyName name;
        int index = -1;
    };

    enum Status
    {
        kStatusNew = 0,
        kStatusChanged = 1,
        kStatusReady = 2,
    };

    // Bytes a value cache for this list needs per parameter kind.
    enum
    {
        kVectorValueSize = 16,
        kMatrixValueSize = 68,
        kTextureValueSize = 80,
        kBufferValueSize = 4,
    };

    // A name of the per-draw lists goes into the built-in location table instead.
    void AddVectorParam(int index, int colCount, const char* name);
    void AddMatrixParam(int index, const char* name, int rowCount, int colCount);
    // Texture parameter i is bound to texture unit i: the order of adding is kept.
    void AddTextureParam(int index, int samplerIndex, const char* name, int dimension);
    void AddBufferParam(int index, const char* name);

    // Sorts when value parameters changed since the last sort.
    void MakeReady();
    void SortValues();
    // Null when no value parameter has the name.
    const ValueParameter* FindValueParam(FastPropertyName name);

    const std::vector<ValueParameter>& GetValueParams() const { return values; }
    const std::vector<NameIndex>& GetNameIndex() const { return nameIndex; }
    const std::vector<TextureParameter>& GetTextureParams() const { return textures; }
    const std::vector<BufferParameter>& GetBufferParams() const { return buffers; }
    const BuiltinShaderParamIndices& GetBuiltinParams() const { return builtinLocations; }
    int GetValuesSize() const { return valuesSize; }
    int GetStatus() const { return status; }

private:
    std::vector<ValueParameter> values;
    std::vector<NameIndex> nameIndex;
    std::vector<TextureParameter> textures;
    std::vector<BufferParameter> buffers;
    BuiltinShaderParamIndices builtinLocations;
    int valuesSize = 0;
    int status = kStatusNew;
};

static_assert(sizeof(GpuProgramParameters::ValueParameter) == 16, "value parameter record");
static_assert(sizeof(GpuProgramParameters::NameIndex) == 8, "name index record");
static_assert(sizeof(GpuProgramParameters::TextureParameter) == 16, "texture parameter record");
static_assert(sizeof(GpuProgramParameters::BufferParameter) == 8, "buffer parameter record");
