/*
 * Packs each override as a small record plus a run of floats in one shared array, so a float
 * followed by a matrix gets offsets 0 and 1 and leaves 17 values.
 */
#include "Runtime/Shaders/MaterialPropertyBlock.h"

#include <algorithm>

void MaterialPropertyBlock::AddProperty(FastPropertyName name, const float* data, uint8_t rows, uint8_t cols, int32_t arraySize)
{
    const int32_t offset = static_cast<int32_t>(values.size());
    if (properties.size() == properties.capacity())
        properties.reserve(std::max<size_t>(properties.capacity() * 2, 1));
    properties.push_back(Property{name, rows, cols, arraySize, offset});

    // A negative array size stores no floats, which agrees with GetValueCount.
    const size_t count = static_cast<size_t>(rows) * static_cast<size_t>(std::max(arraySize, 0)) * cols;
    if (values.capacity() < offset + count)
        values.reserve(offset + count);
    values.insert(values.end(), data, data + count);
}

void MaterialPropertyBlock::Clear()
{
    properties.clear();
    values.clear();
}
