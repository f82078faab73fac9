#pragma once
// The live values of shader properties: floats, vectors (also colours), float arrays (matrices),
// textures and compute buffers. Every material owns one; one global sheet holds values set for all
// shaders. Maps are ordered by the signed property number; their nodes never move, so a texture
// entry's pointers to its "_ST" and "_TexelSize" vectors stay valid for the sheet's life (they may
// instead point into the device's built-in vector store for built-in companion names).
//
// The reference count is atomic (sheets may be released on any thread); the contents are written
// and read on the main thread only.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ThreadSharedObject.h"

#include <map>
#include <set>
#include <vector>

class TexEnv;
class Texture;

// The owning material's state: texture environments of the sheet set `propertiesChanged` when the
// texture settings they show change.
struct PropertySheetOwner
{
    bool propertiesChanged = false;
};

namespace Quorsel
{
class PropertySheet : public ThreadSharedObject
{
public:
    struct TextureProperty
    {
        TexEnv* texEnv = nullptr;        // owned by the sheet
        Vector4f* scaleOffsetValue = nullptr; // "_ST": scale x, scale y, offset x, offset y
        Vector4f* texelSizeValue = nullptr;   // "_TexelSize"
    };
    // The first float in the value buffer and the number of floats.
    struct ValueArray
    {
        int offset = 0;
        int count = 0;
    };

    typedef std::map<FastPropertyName, float> Floats;
    typedef std::map<FastPropertyName, Vector4f> Vectors;
    typedef std::map<FastPropertyName, ValueArray> ValueArrays;
    typedef std::map<FastPropertyName, TextureProperty> TexEnvs;
    typedef std::set<FastPropertyName> ColorNames;
    typedef std::map<FastPropertyName, ComputeBufferID> Buffers;

    PropertySheet() = default;
    // Copies every value; each texture gets its own environment (registered with the texture) and
    // keeps its placement. The copy has no owner.
    PropertySheet(const PropertySheet& other);
    PropertySheet& operator=(const PropertySheet&) = delete;
    ~PropertySheet() override;

    // Each setter creates the property when absent, else overwrites it.
    void SetFloat(FastPropertyName name, float value);
    void SetVector(FastPropertyName name, const float value[4]);
    void SetVectorValues(FastPropertyName name, float x, float y, float z, float w);
    // A new vector starts as (0, 0, 0, 0) with only that component set.
    void SetVectorComponent(FastPropertyName name, int component, float value);
    void SetValueArray(FastPropertyName name, int count, const float* values);
    void SetTexture(FastPropertyName name, Texture* texture);
    void SetTextureWithPlacement(FastPropertyName name, Texture* texture, float scaleX, float scaleY, float offsetX, float offsetY,
                                 float centreX, float centreY, float rotation);
    void SetTextureOffset(FastPropertyName name, float x, float y);
    void SetTextureScale(FastPropertyName name, float x, float y);
    void SetTextureRotation(FastPropertyName name, float degrees);
    // Index 0-6 over scale x, y, offset x, y, rotation centre x, y and rotation.
    void SetTexturePlacementComponent(FastPropertyName name, int index, float value);
    void SetBuffer(FastPropertyName name, ComputeBufferID buffer);
    void AddColorName(FastPropertyName name) { colorNames.insert(name); }
    // The texture entry of a name, created (with a default environment and both companions) when
    // absent. The parser uses it to give a property its declared texture environment.
    TextureProperty& GetOrCreateTexEnv(FastPropertyName name);

    TexEnv* GetTexEnv(FastPropertyName name) const;
    const TextureProperty* GetTexEnvData(FastPropertyName name) const;
    // Null when absent; otherwise the first float, with the stored count.
    const float* GetValueArray(FastPropertyName name, int* outCount) const;
    bool IsColorName(FastPropertyName name) const { return colorNames.count(name) != 0; }
    // Colour names alone do not count.
    bool HasProperty(FastPropertyName name) const;
    int GetMemoryUsage() const;
    // This sheet's floats and vectors of a's names become (1 - t) a + t b (b's missing values
    // count as 0).
    void LerpProperties(const PropertySheet& a, const PropertySheet& b, float t);

    void SetOwner(PropertySheetOwner* owner) { this->owner = owner; }
    PropertySheetOwner* GetOwner() const { return owner; }

    const Floats& GetFloatsMap() const { return floats; }
    const Vectors& GetVectorMap() const { return vectors; }
    const ValueArrays& GetValueArrayMap() const { return valueArrays; }
    const std::vector<float>& GetValueBuffer() const { return valueBuffer; }
    const TexEnvs& GetTexEnvsMap() const { return textures; }
    const ColorNames& GetColorNames() const { return colorNames; }
    const Buffers& GetBuffersMap() const { return buffers; }

private:
    Vector4f* DeriveCompanion(FastPropertyName name, const char* suffix, const Vector4f& initial);
    void DeriveCompanions(FastPropertyName name, TextureProperty& entry);
    void AssignTexture(FastPropertyName name, TextureProperty& entry, Texture* texture);
    void UpdateScaleOffset(TextureProperty& entry);
    // Packs the arrays back to back (called when dead floats outnumber live ones).
    void CompactValueBuffer();

    Floats floats;
    Vectors vectors;
    ValueArrays valueArrays;
    std::vector<float> valueBuffer;
    TexEnvs textures;
    ColorNames colorNames;
    Buffers buffers;
    PropertySheetOwner* owner = nullptr;
};
} // namespace Quorsel
