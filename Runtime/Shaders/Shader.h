#pragma once
// The shader asset (class 48): the Quorsel text it was made from (its script) and the runtime shader
// compiled from that text. A text that cannot be used draws with the built-in error shader (magenta),
// whose compiled form all such shaders share. The shader keeps its users (materials), its shadow
// caster and collector passes, and follows the shader and global level-of-detail limits.
//
// Main thread, except construction and PrepareOnLoadingThread, which may run on the loading thread.

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/GfxDevice/ListElement.h"
#include "Runtime/Mono/TextAsset.h"

#include <string>
#include <vector>

class ChannelAssigns;

namespace Quorsel
{
class IntShader;
class Pass;
class PropertySheet;
class SubShader;
} // namespace Quorsel

// A material's link in the user list of the shader it uses. The material overrides the two hooks.
class ShaderUser : public ListElement
{
public:
    virtual ~ShaderUser() = default;
    // The level of detail changed: a material whose render queue is not custom takes this queue as
    // its own custom queue.
    virtual void OnShaderQueueChanged(int queue) {}
    // The shader is unloaded: the material drops what it cached per pass.
    virtual void ClearPassCache() {}
};

class Shader : public TextAsset
{
    REGISTER_DERIVED_CLASS(Shader, TextAsset)
    DECLARE_OBJECT_SERIALIZE()
public:
    // The first construction (and the first after CleanupShaderRuntime) starts the shader runtime
    // and compiles the shared error shader form. A new shader uses that form.
    Shader(MemLabelIdentifier label, ObjectCreationMode mode);
    // Frees the compiled shader (never the shared form) and unlinks every user.
    ~Shader() override;

    bool ReleaseEngineResources() override;
    // Compiles m_Script.
    void CompleteLoad(int mode) override;
    // Lets go of the shared form so that CompleteLoad (or EnsureParsed) compiles the text.
    void PrepareOnLoadingThread() override;
    // The name written after the word Shader in the text (not m_Name).
    const char* GetName() const override { return m_ShaderName.c_str(); }
    using TextAsset::SetScriptText;
    void SetScriptText(const std::string& text) override { SetScript(text); }
    std::string GetScriptClassName() const override { return m_ShaderName; }

    // Stores and compiles the text; false when it falls back to the error shader.
    bool SetScript(const std::string& text);
    void Parse(const char* text, size_t length);
    // Chooses the subshaders and finds the shadow caster and collector passes.
    void PostParse();
    // Compiles m_Script when the shader was unloaded or read on the loading thread; the current
    // shader name is the same before and after.
    void EnsureParsed();
    // The first pass of any subshader whose "LIGHTMODE" tag names that light mode; null when none.
    Quorsel::Pass* FindFirstPassWithLightMode(int lightMode) const;

    // False when the shader draws with the error shader.
    bool IsSupported() const;
    // Null between a threaded read and its completion, and after UnloadAllShaders.
    Quorsel::IntShader* GetParsedShader() const { return m_ParsedShader; }
    // While its text compiles: lookups by name do not answer it (a fallback or UsePass cycle ends).
    bool IsParsing() const { return m_Parsing; }
    bool NeedsParsing() const { return m_NeedsParsing; }
    Quorsel::Pass* GetShadowCasterPass() const { return m_ShadowCasterPass; }
    Quorsel::Pass* GetShadowCollectorPass() const { return m_ShadowCollectorPass; }

    // A new sheet with the shader's defaults (one reference for the caller).
    Quorsel::PropertySheet* MakePropertySheet() const;
    // Null for indices outside the shader.
    const ChannelAssigns* ApplyPass(int subShaderIndex, int passIndex, const Quorsel::PropertySheet* props);
    const ChannelAssigns* ApplyShadowCasterPass(int subShaderIndex, const Quorsel::PropertySheet* props);
    const ChannelAssigns* ApplyShadowCollectorPass(int subShaderIndex, const Quorsel::PropertySheet* props);
    bool HasShadowCasterPass(int subShaderIndex) const;
    int GetActiveSubShaderIndex() const;
    // The first subshader whose tags hold the name with the value (tag IDs); -1 when none.
    int GetSubShaderWithTagValue(int tagNameID, int tagValueID) const;
    // The shader the named dependency names, found like a fallback; null when none.
    Shader* GetDependency(const std::string& dependencyName);

    // Appends the user at the end of the list (leaving any list it was in).
    void AddUser(ShaderUser& user);
    ListElement& GetUsers() { return m_Users; }

    int GetMaximumLOD() const;
    void SetMaximumLOD(int lod);
    static int GetGlobalMaximumLOD();
    // Re-chooses the subshaders of every loaded shader when the value changes.
    static void SetGlobalMaximumLOD(int lod);

    std::vector<PPtr<Shader>>& GetDependencies() { return m_Dependencies; }
    bool IsBaked() const { return m_ShaderIsBaked; }
    void SetBaked(bool baked) { m_ShaderIsBaked = baked; }

    // The built-in error shader object (hidden, hide flags 13), made on first use.
    static Shader* GetDefault();
    // Frees every loaded shader's compiled form (they compile again on EnsureParsed).
    static void UnloadAllShaders();
    // Compiles every loaded shader's text again (the built-in error shader excepted).
    static void ReparseAllShaders();
    static void ReloadAllShaders();
    // Frees the shared error shader form (destroying the built-in error shader object first) and
    // shuts the shader runtime down.
    static void CleanupShaderRuntime();
    // The compiled form of the built-in error shader text; null before the first shader.
    static Quorsel::IntShader* GetErrorShaderForm();
    // The 150-byte built-in error shader text.
    static const std::string& GetErrorShaderText();

private:
    bool UsesErrorForm() const;
    // Null outside the compiled shader's subshaders.
    Quorsel::SubShader* SubShaderAt(int index) const;
    // The subshader's own shadow caster (or collector) pass, else the shader's.
    const ChannelAssigns* ApplyShadowPass(int subShaderIndex, const Quorsel::PropertySheet* props, bool caster);
    void UpdateUsersQueue();
    void DropCompiledShader();

    Quorsel::IntShader* m_ParsedShader = nullptr;
    Quorsel::Pass* m_ShadowCasterPass = nullptr;
    Quorsel::Pass* m_ShadowCollectorPass = nullptr;
    // Head of the circular list of users.
    ListElement m_Users;
    std::string m_ShaderName;
    std::vector<PPtr<Shader>> m_Dependencies;
    bool m_ShaderIsBaked = false;
    bool m_NeedsParsing = false;
    bool m_Parsing = false;
};

int RegisterClass_Shader();

// The renderer code shader compilation selects program variants for: the installed device's, or
// -1 without one.
int GetShaderCompilationPlatform();
