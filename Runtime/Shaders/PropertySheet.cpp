/*
 * Stores the named values that passes read: floats, vectors, float arrays packed in one buffer,
 * textures and compute buffers. A texture entry owns its TexEnv and points to two companion
 * vectors, "_ST" for scale and offset and "_TexelSize" for its size, which live in this sheet's
 * vectors or, for built-in names, in the device. The texture setters first get or create the
 * entry, then change the environment, then bring the companions in line, so shaders see the same
 * placement through either path.
 */
#include "Runtime/Shaders/PropertySheet.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Shaders/BuiltinShaderParamNames.h"
#include "Runtime/Shaders/TexEnv.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace Quorsel
{
// The plain maps are copied first, so the companion vectors already exist when the textures are
// rebuilt. Each environment is cloned and its companions are derived anew, because the source's
// pointers lead into the source's own vectors.
PropertySheet::PropertySheet(const PropertySheet& other)
    : ThreadSharedObject(), floats(other.floats), vectors(other.vectors), valueArrays(other.valueArrays),
      valueBuffer(other.valueBuffer), colorNames(other.colorNames), buffers(other.buffers)
{
    for (const auto& [name, source] : other.textures)
    {
        TextureProperty& entry = textures[name];
        entry.texEnv = new TexEnv(*source.texEnv);
        entry.texEnv->SetOwnerSheet(this);
        DeriveCompanions(name, entry);
        // The copy's environment feeds the copy's own "_ST", so texture UV-scale changes reach it.
        entry.texEnv->SetScaleOffsetVector(entry.scaleOffsetValue);
        if (source.scaleOffsetValue != nullptr)
            *entry.scaleOffsetValue = *source.scaleOffsetValue;
        if (source.texelSizeValue != nullptr)
            *entry.texelSizeValue = *source.texelSizeValue;
    }
}

// Just the environments are owned by the entries; the companion pointers lead into the vectors or
// the device and must not be deleted.
PropertySheet::~PropertySheet()
{
    for (auto& [name, entry] : textures)
        delete entry.texEnv;
}

void PropertySheet::SetFloat(FastPropertyName name, float value)
{
    floats[name] = value;
}

void PropertySheet::SetVector(FastPropertyName name, const float value[4])
{
    vectors[name] = Vector4f(value[0], value[1], value[2], value[3]);
}

void PropertySheet::SetVectorValues(FastPropertyName name, float x, float y, float z, float w)
{
    vectors[name] = Vector4f(x, y, z, w);
}

void PropertySheet::SetVectorComponent(FastPropertyName name, int component, float value)
{
    if (component < 0 || component > 3)
        return;
    // A missing vector is created first, so its other components start at the default.
    vectors[name][component] = value;
}

void PropertySheet::SetValueArray(FastPropertyName name, int count, const float* values)
{
    // A null pointer is accepted only with a count of zero.
    if (count < 0 || (count > 0 && values == nullptr))
        return;
    ValueArrays::iterator found = valueArrays.find(name);
    if (found == valueArrays.end() || found->second.count < count)
    {
        // Appended; a grown array leaves its old floats behind unreferenced.
        const bool moved = found != valueArrays.end();
        ValueArray& array = valueArrays[name];
        array.offset = static_cast<int>(valueBuffer.size());
        array.count = count;
        valueBuffer.insert(valueBuffer.end(), values, values + count);
        if (moved)
        {
            // Compacts once the abandoned floats outnumber the live ones. A single array growing
            // from 4 to 5 leaves 4 dead against 5 live and stays; growing on to 6 makes 9 dead
            // against 6 live, and the buffer shrinks from 15 floats to 6.
            size_t live = 0;
            for (const auto& entry : valueArrays)
                live += static_cast<size_t>(entry.second.count);
            if (valueBuffer.size() - live > live)
                CompactValueBuffer();
        }
        return;
    }
    // An array that fits is overwritten in place. Its count becomes the new capacity: after
    // shrinking from 4 to 3, setting 4 values again appends.
    std::copy(values, values + count, valueBuffer.begin() + found->second.offset);
    found->second.count = count;
}

void PropertySheet::CompactValueBuffer()
{
    std::vector<std::pair<int, ValueArray*>> order;
    for (auto& entry : valueArrays)
        order.emplace_back(entry.second.offset, &entry.second);
    // Working in offset order keeps the arrays in their buffer order: 3 floats at offset 4 and 2
    // at offset 9 move to 0 and 3. The array pointers hold because nothing is inserted into the
    // map meanwhile.
    std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<float> packed;
    for (auto& [offset, array] : order)
    {
        const int newOffset = static_cast<int>(packed.size());
        packed.insert(packed.end(), valueBuffer.begin() + offset, valueBuffer.begin() + offset + array->count);
        array->offset = newOffset;
    }
    valueBuffer.swap(packed);
}

// Answers where the companion vector lives. The texture entry keeps this pointer, so the vectors
// map must keep its elements at fixed addresses and a companion must not be erased while its
// texture entry exists.
Vector4f* PropertySheet::DeriveCompanion(FastPropertyName name, const char* suffix, const Vector4f& initial)
{
    const std::string text = std::string(name.GetName()) + suffix;
    int builtinIndex = -1;
    if (IsVectorBuiltinParam(text.c_str(), &builtinIndex))
    {
        // Null without a device; DeriveCompanions tries again the next time the texture is set. A
        // built-in vector is shared through the device and does not receive the initial value.
        if (!IsGfxDevice())
            return nullptr;
        return &GetGfxDevice().GetBuiltinParamValues().GetWritableVectorParam(builtinIndex);
    }
    // An existing vector keeps its value.
    return &vectors.emplace(FastPropertyName(text.c_str()), initial).first->second;
}

void PropertySheet::DeriveCompanions(FastPropertyName name, TextureProperty& entry)
{
    if (entry.scaleOffsetValue == nullptr)
        entry.scaleOffsetValue = DeriveCompanion(name, "_ST", Vector4f(1, 1, 0, 0));
    if (entry.texelSizeValue == nullptr)
        entry.texelSizeValue = DeriveCompanion(name, "_TexelSize", Vector4f(1, 1, 1, 1));
}

PropertySheet::TextureProperty& PropertySheet::GetOrCreateTexEnv(FastPropertyName name)
{
    TexEnvs::iterator found = textures.find(name);
    if (found != textures.end())
    {
        // Companions that could not be derived earlier, for want of a device, are filled in now.
        DeriveCompanions(name, found->second);
        return found->second;
    }
    TextureProperty entry;
    entry.texEnv = new TexEnv();
    entry.texEnv->SetOwnerSheet(this);
    DeriveCompanions(name, entry);
    return textures.emplace(name, entry).first->second;
}

void PropertySheet::UpdateScaleOffset(TextureProperty& entry)
{
    if (entry.scaleOffsetValue != nullptr)
        *entry.scaleOffsetValue = entry.texEnv->GetScaleOffsetValue();
}

void PropertySheet::AssignTexture(FastPropertyName name, TextureProperty& entry, Texture* texture)
{
    TexEnv& texEnv = *entry.texEnv;
    if (texture != nullptr)
    {
        texEnv.SetTextureForProperty(texture->GetTextureID(), texture->GetDimension(), texture, entry.scaleOffsetValue, name.GetName());
        // Texel size goes in x and y, the GL width and height in z and w; with no texture all four
        // are 1.
        if (entry.texelSizeValue != nullptr)
            *entry.texelSizeValue = Vector4f(texture->GetTexelSizeX(), texture->GetTexelSizeY(),
                                             static_cast<float>(texture->GetGLWidth()), static_cast<float>(texture->GetGLHeight()));
    }
    else
    {
        texEnv.SetTexture(TextureID(), kTexDimNone, nullptr, entry.scaleOffsetValue);
        if (entry.texelSizeValue != nullptr)
            *entry.texelSizeValue = Vector4f(1, 1, 1, 1);
    }
}

void PropertySheet::SetTexture(FastPropertyName name, Texture* texture)
{
    TextureProperty& entry = GetOrCreateTexEnv(name);
    AssignTexture(name, entry, texture);
    // Has to follow the assignment, so that the value is read from the environment with the new
    // texture in place.
    UpdateScaleOffset(entry);
}

void PropertySheet::SetTextureWithPlacement(FastPropertyName name, Texture* texture, float scaleX, float scaleY, float offsetX,
                                            float offsetY, float centreX, float centreY, float rotation)
{
    TextureProperty& entry = GetOrCreateTexEnv(name);
    AssignTexture(name, entry, texture);
    entry.texEnv->SetOffset(offsetX, offsetY);
    entry.texEnv->SetScale(scaleX, scaleY);
    entry.texEnv->SetRotationCentre(centreX, centreY);
    entry.texEnv->SetRotation(rotation);
    // One update after all the placement calls carries the final scale and offset into "_ST".
    UpdateScaleOffset(entry);
}

void PropertySheet::SetTextureOffset(FastPropertyName name, float x, float y)
{
    TextureProperty& entry = GetOrCreateTexEnv(name);
    entry.texEnv->SetOffset(x, y);
    if (entry.scaleOffsetValue != nullptr)
    {
        // The offset takes the z and w of "_ST" as given, while the scale in x and y is multiplied
        // by the texture's UV scale.
        entry.scaleOffsetValue->z = x;
        entry.scaleOffsetValue->w = y;
    }
}

void PropertySheet::SetTextureScale(FastPropertyName name, float x, float y)
{
    TextureProperty& entry = GetOrCreateTexEnv(name);
    entry.texEnv->SetScale(x, y);
    if (entry.scaleOffsetValue != nullptr)
    {
        // The environment keeps the plain scale and "_ST" the product: a scale of 2 with a UV
        // scale of 0.5 stores 1.
        entry.scaleOffsetValue->x = x * entry.texEnv->GetUVScaleX();
        entry.scaleOffsetValue->y = y * entry.texEnv->GetUVScaleY();
    }
}

void PropertySheet::SetTextureRotation(FastPropertyName name, float degrees)
{
    // Rotation has no place in "_ST", so the companion stays as it is.
    GetOrCreateTexEnv(name).texEnv->SetRotation(degrees);
}

void PropertySheet::SetTexturePlacementComponent(FastPropertyName name, int index, float value)
{
    if (index < 0 || index > 6)
        return;
    TextureProperty& entry = GetOrCreateTexEnv(name);
    entry.texEnv->SetPlacementComponent(index, value);
    // Indices 0 and 1 are the scale and 2 and 3 the offset, in the order of "_ST"; 4 to 6 reach
    // the environment alone.
    if (entry.scaleOffsetValue == nullptr || index > 3)
        return;
    if (index == 0)
        value *= entry.texEnv->GetUVScaleX();
    else if (index == 1)
        value *= entry.texEnv->GetUVScaleY();
    (*entry.scaleOffsetValue)[index] = value;
}

void PropertySheet::SetBuffer(FastPropertyName name, ComputeBufferID buffer)
{
    buffers[name] = buffer;
}

TexEnv* PropertySheet::GetTexEnv(FastPropertyName name) const
{
    TexEnvs::const_iterator found = textures.find(name);
    return found != textures.end() ? found->second.texEnv : nullptr;
}

const PropertySheet::TextureProperty* PropertySheet::GetTexEnvData(FastPropertyName name) const
{
    TexEnvs::const_iterator found = textures.find(name);
    return found != textures.end() ? &found->second : nullptr;
}

// The pointer leads into the shared buffer and holds only until a SetValueArray call appends or
// compacts. For an unknown name the count is left untouched.
const float* PropertySheet::GetValueArray(FastPropertyName name, int* outCount) const
{
    ValueArrays::const_iterator found = valueArrays.find(name);
    if (found == valueArrays.end())
        return nullptr;
    if (outCount != nullptr)
        *outCount = found->second.count;
    return valueBuffer.data() + found->second.offset;
}

bool PropertySheet::HasProperty(FastPropertyName name) const
{
    // Companions kept in the vectors count as properties too, so a texture's "_ST" name is found
    // unless it is built-in.
    return floats.count(name) != 0 || vectors.count(name) != 0 || valueArrays.count(name) != 0 || textures.count(name) != 0 ||
           buffers.count(name) != 0;
}

int PropertySheet::GetMemoryUsage() const
{
    return 172 + static_cast<int>(valueBuffer.size()) + 20 * static_cast<int>(vectors.size()) + 12 * static_cast<int>(valueArrays.size()) +
           16 * static_cast<int>(textures.size()) + 8 * static_cast<int>(floats.size() + colorNames.size() + buffers.size());
}

// Blends by the names in a: one that b lacks fades towards the default, so 4 at t = 0.25 gives 3,
// and one found only in b is not visited. The weight is used unclamped, so the caller limits it.
void PropertySheet::LerpProperties(const PropertySheet& a, const PropertySheet& b, float t)
{
    for (const auto& [name, value] : a.floats)
    {
        Floats::const_iterator other = b.floats.find(name);
        const float bValue = other != b.floats.end() ? other->second : 0.0f;
        floats[name] = (1.0f - t) * value + t * bValue;
    }
    for (const auto& [name, value] : a.vectors)
    {
        Vectors::const_iterator other = b.vectors.find(name);
        const Vector4f bValue = other != b.vectors.end() ? other->second : Vector4f();
        Vector4f& result = vectors[name];
        for (int i = 0; i < 4; ++i)
            result[i] = (1.0f - t) * value[i] + t * bValue[i];
    }
}
} // namespace Quorsel
