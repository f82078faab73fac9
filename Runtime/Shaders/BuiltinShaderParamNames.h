#pragma once
// The built-in shader parameter names: values the graphics device keeps itself rather than a
// property sheet. Five lists; a name's number is its position in its list, and aliases map further
// names onto existing numbers. Lookups are exact, case-sensitive matches. The lists are constant
// tables, so any thread may read them.

// Built-in vectors (tag 0x40000000 in a FastPropertyName).
enum BuiltinShaderVectorParam
{
    kShaderVecLightColor0 = 0,          // 0-7
    kShaderVecLightPosition0 = 8,       // 8-15
    kShaderVecLightSpotDirection0 = 16, // 16-23
    kShaderVecLightAtten0 = 24,         // 24-31
    kShaderVecLightModelAmbient = 32,
    kShaderVecProjectionParams = 36,
    kShaderVecFFColor = 101,
    kShaderVecFFTextureEnvColor0 = 102, // 102-109
    kShaderVecFFMatEmission = 110,
    kShaderVecFFMatAmbient = 111,
    kShaderVecFFMatDiffuse = 112,
    kShaderVecFFMatSpecular = 113,
    kShaderVecFFMatShininess = 114,
    kShaderVecFFAlphaTestRef = 115,
    kShaderVecFFFogColor = 116,
    kShaderVecFFFogParams = 117,
    kShaderVecCount = 118,
};

// Built-in matrices (tag 0x80000000).
enum BuiltinShaderMatrixParam
{
    kShaderMatView = 0,
    kShaderMatProj = 1,
    kShaderMatViewProj = 2,
    kShaderMatCount = 15,
};

// Built-in textures (tag 0xC0000000).
enum BuiltinShaderTexEnvParam
{
    kShaderTexEnvWhite = 0,
    kShaderTexEnvCount = 14,
};

// Per-draw matrices: bound to GPU program parameters only, never tagged.
enum BuiltinShaderInstanceMatrixParam
{
    kShaderInstanceMatMVP = 0,
    kShaderInstanceMatMV = 1,
    kShaderInstanceMatM = 2,
    kShaderInstanceMatInvM = 3,
    kShaderInstanceMatTransMV = 4,
    kShaderInstanceMatInvTransMV = 5,
    kShaderInstanceMatTexture0 = 6, // 6-13
    kShaderInstanceMatNormalMatrix = 14,
    kShaderInstanceMatCount = 15,
};

// The per-draw scale vector "ilvar_Scale".
enum BuiltinShaderInstanceVectorParam
{
    kShaderInstanceVecScale = 0,
    kShaderInstanceVecCount = 1,
};

// Name to number; false (and *outIndex unchanged) when the name is not in the list.
bool IsVectorBuiltinParam(const char* name, int* outIndex);
bool IsMatrixBuiltinParam(const char* name, int* outIndex);
bool IsTexEnvBuiltinParam(const char* name, int* outIndex);
bool IsInstanceMatrixParam(const char* name, int* outIndex);
bool IsInstanceVectorParam(const char* name, int* outIndex);

// Number to primary name (never an alias); null for a number outside the list.
const char* GetBuiltinVectorParamName(int index);
const char* GetBuiltinMatrixParamName(int index);
const char* GetBuiltinTexEnvParamName(int index);
