#pragma once
// GLSL programs of the OpenGL ES 2.0 device, made from "!!GLES" texts. One text holds both stages
// ("#ifdef VERTEX" and "#ifdef FRAGMENT" blocks plus shared text); the plain program is linked at
// construction (or, with its build deferred, when it is first chosen: its stages are only compiled
// at construction) and a fog-patched variant per fog mode on the first draw that needs it. The helpers
// below (attribute binding, compiling, error dumps, built-in names, value upload) also serve the
// generated fixed-function programs. Main thread only (the thread that owns the context). This
// header does not include the GL headers: GL names are kept as unsigned.

#include "Runtime/GfxDevice/GpuProgram.h"

#include <string>
#include <vector>

class ChannelAssigns;
class GpuProgramParameters;

class GlslGpuProgramGLES20 : public GpuProgramGL
{
public:
    // `source` is the text after "!!GLES". An empty text makes a supported program with nothing
    // compiled; a failed build leaves it not supported. With `deferBuild` the text is split, its
    // attributes give the subprogram's channels and its stages are compiled (a stage that does not
    // compile leaves it not supported) now; linking waits for BuildPending.
    GlslGpuProgramGLES20(const std::string& source, Quorsel::SubProgram* subprogram, bool deferBuild = false);
    ~GlslGpuProgramGLES20() override;

    void BuildPending() override;

    // Programs of this device are applied by ApplyGlslProgram.
    void ApplyGpuProgram() override {}

    // Binds the variant for the device's current fog mode (making it on first use), uploads the
    // value parameters from the sheet and binds the textures. Answers the fog mode whose variant
    // was used (0 = the plain program).
    int ApplyGlslProgram(const Quorsel::PropertySheet* props);

    Quorsel::SubProgram* GetSubProgram() const { return subProgram; }
    const std::string& GetVertexText() const { return vertexText; }
    unsigned GetGLProgram(int fogMode) const { return static_cast<unsigned>(programNames[fogMode & 3]); }
    bool IsFogVariantFailed(int fogMode) const { return fogVariantFailed[fogMode & 3]; }
    int GetFogColorLocation(int fogMode) const { return fogColorLocations[fogMode & 3]; }
    int GetFogParamsLocation(int fogMode) const { return fogParamsLocations[fogMode & 3]; }

private:
    void SplitText(const std::string& text);
    void Build();
    bool BuildPlainProgram();
    // Compiles each stage of the plain program and drops it; false (logged) when one fails.
    static bool StagesCompile(const std::string& vertex, const std::string& fragment);
    bool CompileAndLink(int fogMode, const std::string& vertex, const std::string& fragment, ChannelAssigns& channels);
    int GetFogVariant(int fogMode);
    void DeleteVariant(int fogMode);

    Quorsel::SubProgram* subProgram = nullptr;
    // The stages' texts until the plain program is linked (then vertexText and sourceText).
    std::string pendingVertex;
    std::string pendingFragment;
    std::string vertexText;
    unsigned vertexShaders[4] = {0, 0, 0, 0};
    unsigned fragmentShaders[4] = {0, 0, 0, 0};
    int fogColorLocations[4] = {-1, -1, -1, -1};
    int fogParamsLocations[4] = {-1, -1, -1, -1};
    bool fogVariantFailed[4] = {false, false, false, false};
    // Set when the text names more vertex attributes than the platform has.
    bool attributesFailed = false;
};

// The program object for a GLSL ES text (the text after "!!GLES"), owned by the subprogram.
GpuProgram* CreateGlslGpuProgramGLES20(const std::string& source, Quorsel::SubProgram* subprogram, bool deferBuild = false);

// Binds the fixed attribute locations of the attributes named anywhere in the text and records the
// mesh channels they take in `channels`; a text naming "TANGENT" twice or more also gets the tangent
// on the first free texture-coordinate input from 7 on. False when an attribute's location is not
// below the platform's vertex attributes ("Shader uses too many vertex attributes for this
// platform" logged; binding stops there). A null `program` only records the channels.
bool BindAttributesFromText(const std::string& text, ChannelAssigns& channels, unsigned program);
// Binds every fixed attribute whose location the platform has (generated programs).
void BindAllFixedAttributes(unsigned program);

// glShaderSource + glCompileShader; on failure dumps the source and log and answers false.
bool CompileShader(unsigned shader, const std::string& source);
// kind 0 and 1: a shader's info log, 2: a program's. Prints the source (when given) and the log
// when the log is not empty.
void DumpGlslError(unsigned object, int kind, const char* source);

// One active uniform of a linked program as the library lists it (names up to 1023 bytes).
struct GlslActiveUniform
{
    std::string name;
    int size = 0;
    unsigned type = 0;
};
// The program's active uniforms, in the library's order.
std::vector<GlslActiveUniform> GetActiveUniforms(unsigned program);

// The engine's built-in name a uniform is registered under ("gl_ModelViewProjectionMatrix" to
// "glstate_matrix_mvp", "_glesLightSource[2].position" to "ilvar_LightPosition2"...), or null.
const char* GetGlslBuiltinUniformName(const char* uniformName);

// Uploads every value parameter of the set from the sheet (then the global sheet, the device's
// built-in values and a fixed default) to the bound program.
void UploadGlslValueParams(const GpuProgramParameters& params, const Quorsel::PropertySheet* props);
