#pragma once
// A material's saved properties: texture environments, floats and colours keyed by property name
// (ordered by property number). They are what a material serializes, and they feed its live sheet:
// when the sheet is built, the saved value of every property the shader declares replaces the
// shader's default. Colours are stored as given (gamma values); the live sheet converts them in
// linear colour space. Transfers run where the material is read; everything else on the main thread.

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Shaders/FastPropertyName.h"

#include <map>

class Texture;
namespace Quorsel
{
class PropertySheet;
}

struct IlvarTexEnv
{
    Vector2f m_Scale = Vector2f(1.0f, 1.0f);
    Vector2f m_Offset = Vector2f(0.0f, 0.0f);
    // Set only at run time (animation); not serialized, so 0 after a read.
    Vector2f m_RotationCentre = Vector2f(0.0f, 0.0f);
    float m_Rotation = 0.0f; // degrees
    PPtr<Texture> m_Texture;

    static const char* GetTypeString() { return "IlvarTexEnv"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

class IlvarPropertySheet
{
public:
    typedef std::map<FastPropertyName, IlvarTexEnv> TexEnvMap;
    typedef std::map<FastPropertyName, float> FloatMap;
    typedef std::map<FastPropertyName, ColorRGBAf> ColorMap;

    // The saved values of every property the sheet holds overwrite the sheet's values (colours
    // converted to linear in linear colour space); other saved entries stay here untouched.
    void ApplyToSheet(Quorsel::PropertySheet& sheet) const;
    // Adds, for every property of a shader's default sheet missing here, an entry with the default
    // (texture environments without texture, scale and offset from the default's matrix). The "_ST"
    // and "_TexelSize" companions of texture properties are not colours and are skipped.
    void AddShaderDefaults(const Quorsel::PropertySheet& defaults);
    // Adds every entry of the other's that this one lacks, with all its values.
    void MergeMissing(const IlvarPropertySheet& other);
    void Clear();

    TexEnvMap m_TexEnvs;
    FloatMap m_Floats;
    ColorMap m_Colors;

    static const char* GetTypeString() { return "IlvarPropertySheet"; }
    // Reading empties each map first; of two entries with one name the first read wins.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};
