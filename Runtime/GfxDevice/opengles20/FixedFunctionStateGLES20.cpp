/*
 * Orders fixed-function keys for the program and shader caches. Two field-by-field comparisons,
 * one for lighting and colour inputs and one for fog, texture units and alpha test, are combined
 * into three orders. Keys that compare equal in an order share one cache entry, so a field that
 * changes a stage's generated source has to take part in that stage's order.
 */
#include "Runtime/GfxDevice/opengles20/FixedFunctionStateGLES20.h"

namespace
{
// -1 less, 0 equal, 1 greater; the first difference decides.
template <typename T>
int Compare(T a, T b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

int CompareVertexFields(const FixedFunctionStateGLES20& a, const FixedFunctionStateGLES20& b)
{
    // A nonzero result is returned at once; zero falls through to the next field.
    if (int c = Compare(a.lightingEnabled, b.lightingEnabled))
        return c;
    if (int c = Compare(a.specularEnabled, b.specularEnabled))
        return c;
    if (int c = Compare(a.onlyDirectionalLights, b.onlyDirectionalLights))
        return c;
    if (int c = Compare(a.lightCount, b.lightCount))
        return c;
    if (int c = Compare(a.useUniformInsteadOfVertexColor, b.useUniformInsteadOfVertexColor))
        return c;
    if (int c = Compare(a.useVertexColorAsAmbientAndDiffuse, b.useVertexColorAsAmbientAndDiffuse))
        return c;
    return Compare(a.useVertexColorAsEmission, b.useVertexColorAsEmission);
}

// Fog, units in use and the units' fields (combiner words only when asked), then the alpha test
// when asked.
int CompareUnitFields(const FixedFunctionStateGLES20& a, const FixedFunctionStateGLES20& b, bool combiners, bool alphaTest)
{
    if (int c = Compare(a.fogMode, b.fogMode))
        return c;
    if (int c = Compare(a.texUnitCount, b.texUnitCount))
        return c;
    // The counts are equal by now, so a's count bounds both keys. Entries past it are ignored:
    // with a count of 2, only units 0 and 1 can tell keys apart, whatever the later slots hold.
    for (int unit = 0; unit < a.texUnitCount && unit < kMaxSupportedTextureUnitsGLES; ++unit)
    {
        if (int c = Compare(a.texUnitCube[unit], b.texUnitCube[unit]))
            return c;
        if (int c = Compare(a.texUnitGen[unit], b.texUnitGen[unit]))
            return c;
        // The vertex order skips the combiner words, so keys that differ only there find the same
        // vertex shader.
        if (!combiners)
            continue;
        if (int c = Compare(a.texUnitColorCombiner[unit], b.texUnitColorCombiner[unit]))
            return c;
        if (int c = Compare(a.texUnitAlphaCombiner[unit], b.texUnitAlphaCombiner[unit]))
            return c;
    }
    return alphaTest ? Compare(a.alphaTest, b.alphaTest) : 0;
}
} // namespace

FixedFunctionStateGLES20::FixedFunctionStateGLES20()
    : texUnitCount(0), lightingEnabled(false), specularEnabled(true), onlyDirectionalLights(false), lightCount(0), fogMode(0),
      alphaTest(0), useUniformInsteadOfVertexColor(false), useVertexColorAsAmbientAndDiffuse(false), useVertexColorAsEmission(false)
{
    // Every slot gets a value, including those beyond texUnitCount, so no part of a new key is
    // left indeterminate.
    for (int unit = 0; unit < kMaxSupportedTextureUnitsGLES; ++unit)
    {
        texUnitColorCombiner[unit] = 0xFFFFFFFFu;
        texUnitAlphaCombiner[unit] = 0xFFFFFFFFu;
        texUnitCube[unit] = false;
        texUnitGen[unit] = 0;
    }
}

bool FixedFunctionProgramKeyLess::operator()(const FixedFunctionStateGLES20& a, const FixedFunctionStateGLES20& b) const
{
    // The vertex fields decide first, and the unit fields only break ties. Equal keys give false
    // both ways round, which is how std::map recognises a match.
    if (int c = CompareVertexFields(a, b))
        return c < 0;
    return CompareUnitFields(a, b, true, true) < 0;
}

bool FixedFunctionVertexKeyLess::operator()(const FixedFunctionStateGLES20& a, const FixedFunctionStateGLES20& b) const
{
    if (int c = CompareVertexFields(a, b))
        return c < 0;
    return CompareUnitFields(a, b, false, false) < 0;
}

bool FixedFunctionFragmentKeyLess::operator()(const FixedFunctionStateGLES20& a, const FixedFunctionStateGLES20& b) const
{
    // Lighting and colour-source fields are left out, so a lit and an unlit key with equal unit
    // fields share a fragment shader.
    return CompareUnitFields(a, b, true, true) < 0;
}
