#pragma once
// A texture environment: what a texture property shows (texture ID, dimension, the texture itself),
// its placement (scale, offset, rotation about a centre), its texture matrix and its coordinate
// generation. Environments live in property sheets, in the device's built-in store and in the
// global defaults; one registers with the texture it shows, so that the texture can push mip-bias and
// UV-scale changes into it. Main thread only.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderValues.h"

#include <string>

class Texture;
namespace Quorsel
{
class PropertySheet;
}

// One texture stage as the device takes it: bits 0-3 of `flags` the dimension, 4-7 the generation
// mode, bit 8 the identity-matrix flag.
struct TextureStageDescription
{
    TextureID textureID;
    int unitArgument = 0;
    float mipBias = 0.0f;
    UInt32 flags = 0;
    Matrix4x4f matrix = Matrix4x4f::identity;

    int GetDimension() const { return static_cast<int>(flags & 0xF); }
    int GetTexGen() const { return static_cast<int>((flags >> 4) & 0xF); }
    bool IsIdentityMatrix() const { return (flags & 0x100) != 0; }
};

class TexEnv
{
public:
    TexEnv();
    // From a parsed texture property: the default texture name is interned; a non-empty matrix
    // name binds the matrix to that property (and the matrix is then not known to be identity).
    TexEnv(const std::string& matrixName, const std::string& defaultTextureName, int dimension, int texGen);
    // Copies everything but the owner sheet, the "_ST" pointer and the registration, then registers
    // with the source's texture.
    TexEnv(const TexEnv& other);
    TexEnv& operator=(const TexEnv&) = delete;
    // Unregisters from its texture.
    ~TexEnv();

    // Shows a texture (or none when `texture` is null, which leaves the registration alone). An ID
    // of 0 takes the effective ID of the default texture name. A dimension that differs from the
    // declared one (unless that is "any") is reported; the texture stays assigned.
    void SetTexture(TextureID id, int dimension, Texture* texture, Vector4f* scaleOffset);
    // As SetTexture; a mismatch is reported naming the property (the sheet's form of the message).
    void SetTextureForProperty(TextureID id, int dimension, Texture* texture, Vector4f* scaleOffset, const char* propertyName);
    // Binds a device texture directly (lights, projectors): no registration, mip bias 0, no "_ST".
    void SetTextureID(TextureID id, float uvScaleX, float uvScaleY);
    // The built-in textures: shows the texture (or none) and writes its texel vector (texel width,
    // texel height, device width, device height) to `outTexelSize` and to the device's built-in
    // vector of that number (-1 for none).
    void SetFromTexture(Texture* texture, Vector4f* outTexelSize, int builtinVectorIndex);

    // Pushed by the texture; both mark the owner sheet's properties changed.
    void SetMipBias(float bias);
    // Also rewrites "_ST" x and y as scale times UV scale.
    void SetUVScale(float x, float y);

    // Placement. Values within 1e-6 of the identity placement keep the identity flag.
    void SetScale(float x, float y);
    void SetOffset(float x, float y);
    void SetRotationCentre(float x, float y);
    void SetRotation(float degrees);
    // Index 0-6 over scale x, y, offset x, y, centre x, y, rotation.
    void SetPlacementComponent(int index, float value);
    void SetMatrix(const float matrix[16]);
    // Identity matrix and placement, no matrix property.
    void ResetMatrix();
    void SetTexGen(int mode) { m_TexGen = mode; }

    // The stage description for the device; a missing texture shows the built-in default of the
    // declared dimension.
    void PrepareStage(int unitArgument, const Quorsel::PropertySheet* props, TextureStageDescription& outStage);
    static void ApplyStage(int unit, int samplerArgument, const TextureStageDescription& stage);
    static bool IsTexGenSupported(int mode);

    // Kept by Texture::AddTexEnvUser and RemoveTexEnvUser.
    void SetUsedTexture(Texture* texture, int index)
    {
        m_UsedTexture = texture;
        m_UsedTextureIndex = index;
    }
    Texture* GetUsedTexture() const { return m_UsedTexture; }
    int GetUsedTextureIndex() const { return m_UsedTextureIndex; }

    void SetOwnerSheet(Quorsel::PropertySheet* sheet) { m_OwnerSheet = sheet; }
    Quorsel::PropertySheet* GetOwnerSheet() const { return m_OwnerSheet; }
    void SetScaleOffsetVector(Vector4f* scaleOffset) { m_ScaleOffsetValue = scaleOffset; }
    // (scale x times UV scale x, scale y times UV scale y, offset x, offset y).
    Vector4f GetScaleOffsetValue() const;
    void SetMatrixName(FastPropertyName name)
    {
        m_MatrixName = name;
        m_IdentityMatrix = false;
    }
    void SetDeclaredDimension(int dimension) { m_DeclaredDim = dimension; }

    int GetTexDim() const { return m_TexDim; }
    int GetDeclaredDimension() const { return m_DeclaredDim; }
    TextureID GetGivenTextureID() const { return m_TextureID; }
    TextureID GetEffectiveTextureID() const { return m_EffectiveTextureID; }
    int GetTexGen() const { return m_TexGen; }
    float GetMipBias() const { return m_MipBias; }
    float GetUVScaleX() const { return m_UVScaleX; }
    float GetUVScaleY() const { return m_UVScaleY; }
    const Matrix4x4f& GetMatrix() const { return m_Matrix; }
    FastPropertyName GetMatrixName() const { return m_MatrixName; }
    bool IsIdentityMatrix() const { return m_IdentityMatrix; }
    FastPropertyName GetDefaultTextureName() const { return m_DefaultTextureName; }
    float GetScaleX() const { return m_ScaleX; }
    float GetScaleY() const { return m_ScaleY; }
    float GetOffsetX() const { return m_OffsetX; }
    float GetOffsetY() const { return m_OffsetY; }
    float GetRotationCentreX() const { return m_CentreX; }
    float GetRotationCentreY() const { return m_CentreY; }
    float GetRotation() const { return m_Rotation; }

private:
    void AssignTexture(TextureID id, int dimension, Texture* texture, Vector4f* scaleOffset, const char* propertyName);
    // Values within 1e-6 of the identity value snap to it and leave the identity flag alone.
    void StorePlacementPair(float& outX, float& outY, float x, float y, float identityValue);
    void ComputeTextureMatrix();
    void MarkOwnerChanged();
    void Unregister();

    int m_TexDim = kTexDimNone;
    int m_DeclaredDim = kTexDimAny;
    TextureID m_TextureID;
    TextureID m_EffectiveTextureID;
    Texture* m_UsedTexture = nullptr;
    int m_UsedTextureIndex = 0;
    Quorsel::PropertySheet* m_OwnerSheet = nullptr;
    Vector4f* m_ScaleOffsetValue = nullptr;
    float m_UVScaleX = 1.0f;
    float m_UVScaleY = 1.0f;
    float m_MipBias = 0.0f;
    Matrix4x4f m_Matrix = Matrix4x4f::identity;
    FastPropertyName m_MatrixName;
    float m_ScaleX = 1.0f;
    float m_ScaleY = 1.0f;
    float m_OffsetX = 0.0f;
    float m_OffsetY = 0.0f;
    float m_CentreX = 0.0f;
    float m_CentreY = 0.0f;
    float m_Rotation = 0.0f; // degrees
    bool m_IdentityMatrix = true;
    int m_TexGen = kTexGenDisabled;
    FastPropertyName m_DefaultTextureName;
};

// The display name of a dimension code ("NONE", "1D", "2D", "3D", "cubemap", "any").
const char* GetTextureDimensionName(int dimension);

namespace Quorsel
{
// One fixed-function texture stage of a pass. The combiner words encode the stage's combine
// expression for the colour and the alpha channel.
struct TextureBinding
{
    FastPropertyName texName;
    FastPropertyName matrixName;
    UInt32 combColor = 0x01010000;
    UInt32 combAlpha = 0x01050004;
    VectorVal constantColor = VectorVal(0, 0, 0, 0);
    bool hasConstantColor = false;
};

// The environment a stage shows: the texture lookup (any dimension) of its texture property; a
// stage with a matrix property binds the found environment's matrix to it.
TexEnv* GetStageTexEnv(const TextureBinding& stage, const PropertySheet* props);
} // namespace Quorsel
