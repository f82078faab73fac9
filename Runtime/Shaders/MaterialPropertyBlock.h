#pragma once
// Per-draw property overrides: a list of named float values (floats, vectors, colours, matrices)
// that a renderer hands to the device for its next draw, leaving the material untouched. Values
// are raw floats: no colour-space conversion and no textures. Main thread only.

#include "Runtime/Math/Color.h"
#include "Runtime/Shaders/FastPropertyName.h"

#include <cstdint>
#include <vector>

class MaterialPropertyBlock
{
public:
    // 16 bytes. A float is 1 x 1, a vector or colour 1 x 4, a matrix 4 x 4; `arraySize` counts
    // rows-by-columns elements; `offset` is the index of the first float in the value array.
    struct Property
    {
        FastPropertyName name;
        uint8_t rows;
        uint8_t cols;
        int32_t arraySize;
        int32_t offset;
    };

    // Appends a property and rows x cols x arraySize floats; an earlier property of the same
    // name stays (both are kept, in order).
    void AddProperty(FastPropertyName name, const float* data, uint8_t rows, uint8_t cols, int32_t arraySize);
    void AddFloat(FastPropertyName name, float value) { AddProperty(name, &value, 1, 1, 1); }
    void AddVector(FastPropertyName name, const float vector[4]) { AddProperty(name, vector, 1, 4, 1); }
    // Stored as given (no conversion to the active colour space).
    void AddColor(FastPropertyName name, const ColorRGBAf& color) { AddProperty(name, &color.r, 1, 4, 1); }
    void AddMatrix(FastPropertyName name, const float matrix[16]) { AddProperty(name, matrix, 4, 4, 1); }
    // Empties both arrays; their storage stays allocated.
    void Clear();

    bool IsEmpty() const { return properties.empty(); }
    const std::vector<Property>& GetProperties() const { return properties; }
    const std::vector<float>& GetValues() const { return values; }
    // The floats of a property (rows x cols x arraySize of them).
    const float* GetValue(const Property& property) const { return values.data() + property.offset; }
    static int GetValueCount(const Property& property) { return property.arraySize > 0 ? property.rows * property.cols * property.arraySize : 0; }

    // 1 when the block is made for a script.
    uint32_t GetFlags() const { return flags; }
    void SetFlags(uint32_t value) { flags = value; }

private:
    std::vector<Property> properties;
    std::vector<float> values;
    uint32_t flags = 0;
};

static_assert(sizeof(MaterialPropertyBlock::Property) == 16, "property record");
