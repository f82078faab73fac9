/*
 * Moves material values between their saved form and a live property sheet. Transfer reads and
 * writes the three maps, AddShaderDefaults and MergeMissing fill gaps without touching entries
 * already there, and ApplyToSheet pushes the saved values out. Only names the target sheet already
 * holds are pushed, so entries left over from another shader stay saved without reaching it.
 */
#include "Runtime/Shaders/IlvarPropertySheet.h"

#include "Runtime/Graphics/ColorSpace.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Serialize/SerializeMathTypes.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Shaders/FastPropertyNameTransfer.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/TexEnv.h"

#include <set>
#include <string>
#include <vector>

namespace
{
// Vector and colour nodes of the saved properties carry this meta flag.
const TransferMetaFlags kValueNodeMetaFlags = 0x200000;
} // namespace

// Colour entries: the colour node carries the value meta flag.
template<>
struct SerializeTraits<std::pair<FastPropertyName, ColorRGBAf>>
{
    static const char* GetTypeString() { return "pair"; }
    template<class TransferFunction>
    static void Transfer(std::pair<FastPropertyName, ColorRGBAf>& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.first, "first");
        transfer.Transfer(data.second, "second", kValueNodeMetaFlags);
    }
    static constexpr bool kIsBasicType = false;
    // The name string counts 4 bytes, as in its own traits, and the colour 16 for its four floats.
    static constexpr size_t kMinimumSerializedSize = 4 + 16;
};

// The names and the order of these calls make up the saved layout, which differs from the order of
// the fields in the struct.
template<class TransferFunction>
void IlvarTexEnv::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Texture, "m_Texture");
    transfer.Transfer(m_Scale, "m_Scale", kValueNodeMetaFlags);
    transfer.Transfer(m_Offset, "m_Offset", kValueNodeMetaFlags);
}

template<class TransferFunction>
void IlvarPropertySheet::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(m_TexEnvs, "m_TexEnvs");
    transfer.Transfer(m_Floats, "m_Floats");
    transfer.Transfer(m_Colors, "m_Colors");
}

// The template bodies live in this file, so another kind of transfer needs its own line here
// before other files can link to it.
template void IlvarPropertySheet::Transfer(StreamReader&);
template void IlvarPropertySheet::Transfer(StreamWriter&);
template void IlvarPropertySheet::Transfer(RemapPPtrTransfer&);
template void IlvarPropertySheet::Transfer(TypeTreeBuilder&);

void IlvarPropertySheet::ApplyToSheet(Quorsel::PropertySheet& sheet) const
{
    for (const auto& [name, value] : sheet.GetFloatsMap())
    {
        FloatMap::const_iterator saved = m_Floats.find(name);
        if (saved != m_Floats.end())
            sheet.SetFloat(name, saved->second);
    }

    const bool linear = GetActiveColorSpace() == kLinearColorSpace;
    // The names are copied out first so that the sheet's vector map is not being walked while
    // SetVector changes the sheet. The texture loop below does the same.
    std::vector<FastPropertyName> vectorNames;
    for (const auto& entry : sheet.GetVectorMap())
        vectorNames.push_back(entry.first);
    for (FastPropertyName name : vectorNames)
    {
        ColorMap::const_iterator saved = m_Colors.find(name);
        if (saved == m_Colors.end())
            continue;
        ColorRGBAf color = saved->second;
        // Only names the sheet marks as colours are converted; other vectors go in exactly as
        // saved. Alpha keeps its value in either case.
        if (linear && sheet.IsColorName(name))
            color = ColorRGBAf(GammaToLinear(color.r), GammaToLinear(color.g), GammaToLinear(color.b), color.a);
        const float values[4] = {color.r, color.g, color.b, color.a};
        sheet.SetVector(name, values);
    }

    std::vector<FastPropertyName> textureNames;
    for (const auto& entry : sheet.GetTexEnvsMap())
        textureNames.push_back(entry.first);
    for (FastPropertyName name : textureNames)
    {
        TexEnvMap::const_iterator saved = m_TexEnvs.find(name);
        if (saved == m_TexEnvs.end())
            continue;
        const IlvarTexEnv& env = saved->second;
        // The rotation goes along with scale and offset, so a value set at run time reaches the
        // sheet even though it is not saved.
        sheet.SetTextureWithPlacement(name, env.m_Texture.Deref(), env.m_Scale.x, env.m_Scale.y, env.m_Offset.x, env.m_Offset.y,
                                      env.m_RotationCentre.x, env.m_RotationCentre.y, env.m_Rotation);
    }
}

void IlvarPropertySheet::AddShaderDefaults(const Quorsel::PropertySheet& defaults)
{
    // emplace does nothing when the name is already present, so saved values win over the
    // defaults.
    for (const auto& [name, value] : defaults.GetFloatsMap())
        m_Floats.emplace(name, value);

    std::set<FastPropertyName> companions;
    for (const auto& entry : defaults.GetTexEnvsMap())
    {
        const std::string text = entry.first.GetName();
        // For "_MainTex" this collects "_MainTex_ST" and "_MainTex_TexelSize". Interning them lets
        // the vector loop below compare numbers instead of text.
        companions.insert(FastPropertyName((text + "_ST").c_str()));
        companions.insert(FastPropertyName((text + "_TexelSize").c_str()));
    }
    for (const auto& [name, value] : defaults.GetVectorMap())
    {
        if (companions.count(name) == 0)
            m_Colors.emplace(name, ColorRGBAf(value.x, value.y, value.z, value.w));
    }

    for (const auto& [name, property] : defaults.GetTexEnvsMap())
    {
        if (m_TexEnvs.count(name) != 0)
            continue;
        // A default without a texture environment keeps the struct's own values, scale 1 and
        // offset 0.
        IlvarTexEnv env;
        if (property.texEnv != nullptr)
        {
            const Matrix4x4f& matrix = property.texEnv->GetMatrix();
            // Elements 0 and 5 are the diagonal, and 12 and 13 the translation, in the matrix's
            // flat order.
            env.m_Scale = Vector2f(matrix[0], matrix[5]);
            env.m_Offset = Vector2f(matrix[12], matrix[13]);
        }
        m_TexEnvs.emplace(name, env);
    }
}

void IlvarPropertySheet::MergeMissing(const IlvarPropertySheet& other)
{
    // A range insert skips keys that exist, so this sheet's own entries stay as they are. New
    // texture entries are copied whole, rotation included.
    m_TexEnvs.insert(other.m_TexEnvs.begin(), other.m_TexEnvs.end());
    m_Floats.insert(other.m_Floats.begin(), other.m_Floats.end());
    m_Colors.insert(other.m_Colors.begin(), other.m_Colors.end());
}

void IlvarPropertySheet::Clear()
{
    m_TexEnvs.clear();
    m_Floats.clear();
    m_Colors.clear();
}
