/*
 * Keeps a texture binding and its placement together and turns them into the description a device
 * stage takes. Assigning a texture resolves an effective ID, copies the texture's UV scale and mip
 * bias and registers the environment with it; later changes arrive through SetMipBias and
 * SetUVScale. Placement setters update the matrix and track whether it is still known to be
 * identity. For a stage, GetStageTexEnv finds the environment, PrepareStage packs its state and
 * ApplyStage sends the result to the device.
 */
#include "Runtime/Shaders/TexEnv.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/QuorselGlobals.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/LogAssert.h"

#include <cmath>

namespace
{
const float kPlacementEpsilon = 1e-6f;

bool NearlyEqual(float a, float b)
{
    return std::fabs(a - b) <= kPlacementEpsilon;
}

// The effective ID behind a default texture name: the built-in environment for a built-in name,
// else the global sheet's environment of that name.
TextureID DefaultNameTextureID(FastPropertyName name)
{
    if (!name.IsValid())
        return TextureID();
    const TexEnv* texEnv = nullptr;
    if (name.IsBuiltinTexEnv())
    {
        // Without a device there are no built-in values to read, so the name resolves to the empty
        // ID, as does a name the global sheet lacks.
        if (IsGfxDevice())
            texEnv = &GetGfxDevice().GetBuiltinParamValues().GetTexEnvParam(name.BuiltinIndex());
    }
    else if (GetGlobalProperties() != nullptr)
    {
        texEnv = GetGlobalProperties()->GetTexEnv(name);
    }
    return texEnv != nullptr ? texEnv->GetEffectiveTextureID() : TextureID();
}
} // namespace

const char* GetTextureDimensionName(int dimension)
{
    static const char* const kNames[] = {"NONE", "1D", "2D", "3D", "cubemap", "any"};
    // The upper bound relies on kTexDimAny being the last entry of kNames; codes outside the table
    // read as "NONE".
    if (dimension < 0 || dimension > kTexDimAny)
        return "NONE";
    return kNames[dimension];
}

TexEnv::TexEnv() = default;

TexEnv::TexEnv(const std::string& matrixName, const std::string& defaultTextureName, int dimension, int texGen)
{
    m_DefaultTextureName = FastPropertyName(defaultTextureName.c_str());
    if (!matrixName.empty())
    {
        m_MatrixName = FastPropertyName(matrixName.c_str());
        m_IdentityMatrix = false;
    }
    m_TexDim = dimension;
    m_DeclaredDim = dimension;
    m_TexGen = texGen;
}

TexEnv::TexEnv(const TexEnv& other)
    : m_TexDim(other.m_TexDim), m_DeclaredDim(other.m_DeclaredDim), m_TextureID(other.m_TextureID),
      m_EffectiveTextureID(other.m_EffectiveTextureID), m_UVScaleX(other.m_UVScaleX), m_UVScaleY(other.m_UVScaleY),
      m_MipBias(other.m_MipBias), m_Matrix(other.m_Matrix), m_MatrixName(other.m_MatrixName), m_ScaleX(other.m_ScaleX),
      m_ScaleY(other.m_ScaleY), m_OffsetX(other.m_OffsetX), m_OffsetY(other.m_OffsetY), m_CentreX(other.m_CentreX),
      m_CentreY(other.m_CentreY), m_Rotation(other.m_Rotation), m_IdentityMatrix(other.m_IdentityMatrix),
      m_TexGen(other.m_TexGen), m_DefaultTextureName(other.m_DefaultTextureName)
{
    // The copy asks the texture for an entry of its own. Taking over the source's index would make
    // two environments claim the same entry.
    if (other.m_UsedTexture != nullptr)
        other.m_UsedTexture->AddTexEnvUser(this);
}

TexEnv::~TexEnv()
{
    Unregister();
}

void TexEnv::Unregister()
{
    // The texture is given the index it handed out, so pointer and index are cleared only after
    // the removal. A second call then does nothing.
    if (m_UsedTexture != nullptr)
        m_UsedTexture->RemoveTexEnvUser(this, m_UsedTextureIndex);
    m_UsedTexture = nullptr;
    m_UsedTextureIndex = 0;
}

void TexEnv::SetTexture(TextureID id, int dimension, Texture* texture, Vector4f* scaleOffset)
{
    AssignTexture(id, dimension, texture, scaleOffset, nullptr);
}

void TexEnv::SetTextureForProperty(TextureID id, int dimension, Texture* texture, Vector4f* scaleOffset, const char* propertyName)
{
    AssignTexture(id, dimension, texture, scaleOffset, propertyName);
}

void TexEnv::AssignTexture(TextureID id, int dimension, Texture* texture, Vector4f* scaleOffset, const char* propertyName)
{
    m_ScaleOffsetValue = scaleOffset;
    m_TextureID = id;
    // The default name is resolved once, here: if that environment shows another texture later,
    // this effective ID follows only at the next assignment.
    m_EffectiveTextureID = id.m_ID != 0 ? id : DefaultNameTextureID(m_DefaultTextureName);
    m_TexDim = dimension;
    // These defaults must be in place before the null return, or the previous texture's values
    // would stay on an environment that shows none.
    m_UVScaleX = 1.0f;
    m_UVScaleY = 1.0f;
    m_MipBias = 0.0f;
    if (texture == nullptr)
        return;

    m_UVScaleX = texture->GetUVScaleX();
    m_UVScaleY = texture->GetUVScaleY();
    m_MipBias = texture->GetMipMapBias();
    // The old texture is left first: the environment remembers one texture and one index, and
    // registering with the new texture replaces both.
    Unregister();
    texture->AddTexEnvUser(this);

    if (m_DeclaredDim != kTexDimAny && m_DeclaredDim != dimension)
    {
        if (propertyName != nullptr)
            ErrorString(Format("Error assigning %s texture to %s texture property '%s': Dimensions must match",
                               GetTextureDimensionName(dimension), GetTextureDimensionName(m_DeclaredDim), propertyName));
        else
            ErrorString(Format("Error assigning %s texture to %s texture property: Dimensions must match",
                               GetTextureDimensionName(dimension), GetTextureDimensionName(m_DeclaredDim)));
    }
}

void TexEnv::SetTextureID(TextureID id, float uvScaleX, float uvScaleY)
{
    m_EffectiveTextureID = id;
    // From here on the former texture can no longer push its mip bias or UV scale over the values
    // set below.
    Unregister();
    m_UVScaleX = uvScaleX;
    m_UVScaleY = uvScaleY;
    m_MipBias = 0.0f;
    m_ScaleOffsetValue = nullptr;
}

void TexEnv::SetFromTexture(Texture* texture, Vector4f* outTexelSize, int builtinVectorIndex)
{
    if (texture == nullptr)
    {
        // With no texture the function ends here, so neither texel vector is rewritten.
        SetTexture(TextureID(), kTexDimNone, nullptr, nullptr);
        return;
    }
    SetTexture(texture->GetTextureID(), texture->GetDimension(), texture, nullptr);
    const Vector4f texel(texture->GetTexelSizeX(), texture->GetTexelSizeY(), static_cast<float>(texture->GetGLWidth()),
                         static_cast<float>(texture->GetGLHeight()));
    if (outTexelSize != nullptr)
        *outTexelSize = texel;
    if (builtinVectorIndex != -1 && IsGfxDevice())
        GetGfxDevice().GetBuiltinParamValues().SetVectorParam(builtinVectorIndex, texel);
}

void TexEnv::MarkOwnerChanged()
{
    // An environment outside a sheet, or in a sheet without an owner, has nobody to notify.
    if (m_OwnerSheet != nullptr && m_OwnerSheet->GetOwner() != nullptr)
        m_OwnerSheet->GetOwner()->propertiesChanged = true;
}

void TexEnv::SetMipBias(float bias)
{
    m_MipBias = bias;
    MarkOwnerChanged();
}

void TexEnv::SetUVScale(float x, float y)
{
    m_UVScaleX = x;
    m_UVScaleY = y;
    // Only x and y depend on the UV scale: scale 2 with UV scale 0.5 writes 1. The offsets in z
    // and w stay as they are.
    if (m_ScaleOffsetValue != nullptr)
    {
        m_ScaleOffsetValue->x = m_ScaleX * x;
        m_ScaleOffsetValue->y = m_ScaleY * y;
    }
    MarkOwnerChanged();
}

Vector4f TexEnv::GetScaleOffsetValue() const
{
    return Vector4f(m_ScaleX * m_UVScaleX, m_ScaleY * m_UVScaleY, m_OffsetX, m_OffsetY);
}

void TexEnv::StorePlacementPair(float& outX, float& outY, float x, float y, float identityValue)
{
    // Both values must be near for the pair to snap: (1.0000005, 1) is stored as (1, 1), but
    // (1.0000005, 2) as given. The flag is not set back to true, since another placement value or
    // SetMatrix may have cleared it; ResetMatrix restores it.
    if (NearlyEqual(x, identityValue) && NearlyEqual(y, identityValue))
    {
        outX = identityValue;
        outY = identityValue;
    }
    else
    {
        outX = x;
        outY = y;
        m_IdentityMatrix = false;
    }
    ComputeTextureMatrix();
}

void TexEnv::SetScale(float x, float y)
{
    StorePlacementPair(m_ScaleX, m_ScaleY, x, y, 1.0f);
}

void TexEnv::SetOffset(float x, float y)
{
    StorePlacementPair(m_OffsetX, m_OffsetY, x, y, 0.0f);
}

void TexEnv::SetRotationCentre(float x, float y)
{
    // The identity flag needs no update: at scale 1 and rotation 0 the centre cancels out of the
    // matrix, and a scale or rotation beyond the tolerance has already cleared the flag.
    m_CentreX = x;
    m_CentreY = y;
    ComputeTextureMatrix();
}

void TexEnv::SetRotation(float degrees)
{
    if (!NearlyEqual(degrees, 0.0f))
        m_IdentityMatrix = false;
    m_Rotation = degrees;
    ComputeTextureMatrix();
}

void TexEnv::SetPlacementComponent(int index, float value)
{
    float* const components[] = {&m_ScaleX, &m_ScaleY, &m_OffsetX, &m_OffsetY, &m_CentreX, &m_CentreY, &m_Rotation};
    if (index < 0 || index > 6)
        return;
    // There is no snapping here: the flag is cleared even when the value is the identity one,
    // unlike in SetScale and SetOffset.
    m_IdentityMatrix = false;
    *components[index] = value;
    if (m_Rotation != 0.0f)
    {
        ComputeTextureMatrix();
        return;
    }
    m_Matrix.Get(0, 0) = m_ScaleX;
    m_Matrix.Get(1, 1) = m_ScaleY;
    m_Matrix.Get(0, 3) = m_OffsetX;
    m_Matrix.Get(1, 3) = m_OffsetY;
}

void TexEnv::SetMatrix(const float matrix[16])
{
    m_Matrix = Matrix4x4f(matrix);
    // A matrix property would take precedence over m_Matrix in PrepareStage, so the name is
    // dropped to let the explicit matrix take effect.
    m_MatrixName = FastPropertyName();
    m_IdentityMatrix = false;
}

void TexEnv::ResetMatrix()
{
    m_MatrixName = FastPropertyName();
    m_Matrix = Matrix4x4f::identity;
    m_IdentityMatrix = true;
    m_ScaleX = 1.0f;
    m_ScaleY = 1.0f;
    m_OffsetX = 0.0f;
    m_OffsetY = 0.0f;
    m_CentreX = 0.0f;
    m_CentreY = 0.0f;
    m_Rotation = 0.0f;
}

// Texture coordinates are scaled, rotated about the centre, then offset.
void TexEnv::ComputeTextureMatrix()
{
    float c = 1.0f;
    float s = 0.0f;
    if (m_Rotation != 0.0f)
    {
        // At 90 degrees, with scale 1, centre 0.5 and no offset, c is 0 and s is 1: u becomes v,
        // and v becomes 1 - u.
        const float angle = m_Rotation / 360.0f * 2.0f * 3.1415927f;
        c = std::cos(angle);
        s = std::sin(angle);
    }
    const float sx = m_ScaleX, sy = m_ScaleY, px = m_CentreX, py = m_CentreY;
    m_Matrix.SetZero();
    m_Matrix.Get(0, 0) = c * sx;
    m_Matrix.Get(0, 1) = s * sy;
    // The translation keeps the centre in place before the offset is added. With scale 2, rotation
    // 0 and centre 0.5 it is 0.5 - 2 * 0.5 = -0.5, so u = 0.5 maps to 1 - 0.5 = 0.5.
    m_Matrix.Get(0, 3) = px + m_OffsetX - c * sx * px - s * sy * py;
    m_Matrix.Get(1, 0) = -s * sx;
    m_Matrix.Get(1, 1) = c * sy;
    m_Matrix.Get(1, 3) = py + m_OffsetY + s * sx * px - c * sy * py;
    m_Matrix.Get(2, 2) = 1.0f;
    m_Matrix.Get(3, 3) = 1.0f;
}

void TexEnv::PrepareStage(int unitArgument, const Quorsel::PropertySheet* props, TextureStageDescription& outStage)
{
    outStage = TextureStageDescription();
    int dimension = m_TexDim;
    if (m_EffectiveTextureID.m_ID == 0)
    {
        m_EffectiveTextureID = GetDefaultTextureID(m_DeclaredDim);
        if (dimension == kTexDimNone || dimension == kTexDimAny)
            dimension = kTexDim2D;
    }
    outStage.textureID = m_EffectiveTextureID;
    outStage.unitArgument = unitArgument;
    outStage.mipBias = m_MipBias;
    // Each code gets four bits: dimension 2 with generation mode 3 packs to 0x32, and to 0x132
    // when the identity bit is added below.
    outStage.flags = static_cast<UInt32>(dimension & 0xF) | (static_cast<UInt32>(m_TexGen & 0xF) << 4);

    bool identity = m_IdentityMatrix;
    if (m_MatrixName.IsValid())
    {
        int count = 0;
        const float* values = LookupValueArray(props, m_MatrixName, 16, &count, nullptr);
        outStage.matrix = Matrix4x4f::identity;
        for (int i = 0; i < count && i < 16; ++i)
            outStage.matrix[i] = values[i];
        // The property's values are not compared with identity, so the flag is dropped even if
        // they happen to match it.
        identity = false;
    }
    else
    {
        outStage.matrix = m_Matrix;
    }
    if (m_UVScaleX != 1.0f || m_UVScaleY != 1.0f)
    {
        // Scaling rows 0 and 1 over all four columns applies the UV scale after the whole matrix,
        // translation included: an offset of 0.5 with UV scale 0.5 becomes 0.25. Only outStage
        // changes, so repeated calls do not pile the scale up in m_Matrix.
        for (int column = 0; column < 4; ++column)
        {
            outStage.matrix.Get(0, column) *= m_UVScaleX;
            outStage.matrix.Get(1, column) *= m_UVScaleY;
        }
        identity = false;
    }
    if (identity)
        outStage.flags |= 0x100;
}

void TexEnv::ApplyStage(int unit, int samplerArgument, const TextureStageDescription& stage)
{
    GfxDevice& device = GetRealGfxDevice();
    const TextureDimension dimension = static_cast<TextureDimension>(stage.GetDimension());
    device.SetTexture(kShaderFragment, unit, samplerArgument, stage.textureID, dimension, stage.mipBias);
    // Units outside this range still get their texture, but no matrix or coordinate generation.
    if (unit >= 0 && unit < kMaxSupportedTextureUnitsGLES)
        device.SetTextureTransform(unit, dimension, static_cast<TexGenMode>(stage.GetTexGen()), stage.IsIdentityMatrix(), stage.matrix);
}

bool TexEnv::IsTexGenSupported(int mode)
{
    // Both devices generate every mode (sphere and cube-reflection mapping included), so the two
    // modes that hang on a capability elsewhere are always available here.
    return mode >= kTexGenDisabled && mode <= kTexGenCubeNormal;
}

namespace Quorsel
{
TexEnv* GetStageTexEnv(const TextureBinding& stage, const PropertySheet* props)
{
    TexEnv* texEnv = LookupTexEnv(props, stage.texName, kTexDimAny, nullptr);
    // The name is written into the found environment itself, not into a copy, so it stays bound
    // there after this stage and other users of the environment see it too.
    if (texEnv != nullptr && stage.matrixName.IsValid())
        texEnv->SetMatrixName(stage.matrixName);
    return texEnv;
}
} // namespace Quorsel
