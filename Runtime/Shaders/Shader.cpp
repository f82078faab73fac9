/*
 * Compiles shader text into a runtime form and falls back to one shared magenta form when the text
 * is unusable. CompleteLoad, SetScript, EnsureParsed and ReparseAllShaders all run Parse, which
 * replaces the compiled form, then PostParse, which chooses subshaders and caches the shadow
 * passes. The form pointer is the shader's own form, the shared one, or null while a compile is
 * pending. Code that frees it must therefore ask UsesErrorForm first, and code that reads it must
 * allow for null.
 */
#include "Runtime/Shaders/Shader.h"

#include "External/quorsel/Library/ParseDriver.h"
#include "External/quorsel/Library/ParseTree.h"
#include "External/quorsel/Library/ShaderAssembly.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ShaderErrors.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Shaders/IntShader.h"
#include "Runtime/Shaders/QuorselGlobals.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Utilities/LogAssert.h"

#include <cstdio>

namespace
{
// One subshader, one pass that culls nothing and outputs magenta through one texture stage.
const std::string kErrorShaderText = std::string("Shader \"Default\" {") + "\t" +
                                     "SubShader { Tags { \"ForceSupported\" = \"True\" } Pass{ Cull Off SetTexture[_Dummy] { "
                                     "constantColor (1,0,1,1) combine constant }}}" +
                                     "\t \n" + "}";

// Shared by every shader whose own text cannot be used; no shader owns it.
Quorsel::IntShader* gErrorShaderForm = nullptr;
// Zero until GetDefault has made the built-in shader object, and again after CleanupShaderRuntime.
SInt32 gDefaultShaderID = 0;

// GetDefault sets these on the built-in object; name lookups in ScriptMapper prefer shaders
// without them.
const int kShaderHiddenBuiltinFlags = 13;

void CompileErrorShaderForm()
{
    // The runtime must be up before the first ParseShader call, and this is the only place that
    // starts it, so the first Shader constructed pays for it.
    InitializeQuorsel();
    Quorsel::ShaderDependencyList dependencies;
    std::unique_ptr<Quorsel::ParserShader> parsed;
    ShaderErrors errors;
    gErrorShaderForm = Quorsel::ParseShader(kErrorShaderText.data(), kErrorShaderText.size(), dependencies, false, parsed, errors,
                                            GetShaderCompilationPlatform());
    // Errors here are only logged; the constructor goes on with whatever form came back.
    if (!errors.GetErrors().empty())
        ErrorString("Default Shader has errors! Something is wrong.");
}

std::vector<Shader*> FindAllShaders()
{
    // The result is a snapshot, so callers can compile or free forms while they walk it.
    std::vector<Object*> objects;
    Object::FindAllDerivedObjects(ClassID(Shader), &objects, false);
    std::vector<Shader*> shaders;
    shaders.reserve(objects.size());
    for (Object* object : objects)
        shaders.push_back(static_cast<Shader*>(object));
    return shaders;
}

void ClearUsersPassCaches(const std::vector<Shader*>& shaders)
{
    for (Shader* shader : shaders)
    {
        // The list is circular, so the walk ends on returning to the head, which is a plain
        // ListElement and must not be cast to ShaderUser.
        ListElement& users = shader->GetUsers();
        for (ListElement* user = users.GetNext(); user != &users; user = user->GetNext())
            static_cast<ShaderUser*>(user)->ClearPassCache();
    }
}
} // namespace

int GetShaderCompilationPlatform()
{
    return IsGfxDevice() ? GetGfxDevice().GetRenderer() : -1;
}

template<class TransferFunction>
void Shader::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Dependencies, "m_Dependencies");
    transfer.Transfer(m_ShaderIsBaked, "m_ShaderIsBaked");
    // Pads the stream after the single-byte flag. The order of these transfers is the data layout,
    // so changing it breaks data already written.
    transfer.Align();
}

IMPLEMENT_CLASS(Shader)
IMPLEMENT_OBJECT_SERIALIZE(Shader)

Shader::Shader(MemLabelIdentifier label, ObjectCreationMode mode) : TextAsset(label, mode)
{
    // The head must be linked to itself before AddUser or any walk of the list, since an empty
    // list is recognised by the head being its own neighbour.
    m_Users.MakeListHead();
    if (gErrorShaderForm == nullptr)
        CompileErrorShaderForm();
    m_ParsedShader = gErrorShaderForm;
    // Off the main thread only the pointer to the shared form is set; choosing subshaders would
    // touch a form that other shaders are using at the same time.
    if (mode != kCreateObjectFromNonMainThread)
        PostParse();
}

Shader::~Shader()
{
    // The shared form outlives any single shader, so only a form of its own is deleted.
    if (!UsesErrorForm())
        delete m_ParsedShader;
    // Each removal changes what GetNext answers, so the loop takes the first user until only the
    // head is left. Users that outlive the shader then hold no link into freed memory.
    while (m_Users.GetNext() != &m_Users)
        m_Users.GetNext()->RemoveFromList();
    m_Users.RemoveFromList();
}

bool Shader::UsesErrorForm() const
{
    return m_ParsedShader == gErrorShaderForm;
}

void Shader::DropCompiledShader()
{
    // Leaves the pointer null, so the caller must install another form or set m_NeedsParsing. The
    // shadow passes are cleared too, because they point into the form that was just freed.
    if (!UsesErrorForm())
        delete m_ParsedShader;
    m_ParsedShader = nullptr;
    m_ShadowCasterPass = nullptr;
    m_ShadowCollectorPass = nullptr;
}

bool Shader::ReleaseEngineResources()
{
    // The shared form keeps its resources, since other shaders may still draw with it.
    if (m_ParsedShader != nullptr && !UsesErrorForm())
        m_ParsedShader->ReleaseResources();
    return true;
}

void Shader::CompleteLoad(int mode)
{
    Super::CompleteLoad(mode);
    Parse(GetScriptText().data(), GetScriptText().size());
    PostParse();
}

void Shader::PrepareOnLoadingThread()
{
    // A shader with a form of its own, or with none, is left as it is.
    if (!UsesErrorForm())
        return;
    // The pointer is dropped without a delete because the form is shared. Until Parse runs, the
    // null makes queries answer their defaults, for example -1 from GetMaximumLOD.
    m_ParsedShader = nullptr;
    m_ShadowCasterPass = nullptr;
    m_ShadowCollectorPass = nullptr;
    m_NeedsParsing = true;
}

bool Shader::SetScript(const std::string& text)
{
    SetScriptTextRaw(text);
    m_ShadowCasterPass = nullptr;
    m_ShadowCollectorPass = nullptr;
    Parse(text.data(), text.size());
    PostParse();
    return !UsesErrorForm();
}

void Shader::Parse(const char* text, size_t length)
{
    // Cleared before compiling, so an EnsureParsed call that comes back to this shader during its
    // own compile returns at once instead of recursing.
    m_NeedsParsing = false;
    DropCompiledShader();
    ShaderErrors errors;
    std::unique_ptr<Quorsel::ParserShader> parsed;
    // Raised only around ParseShader, which may look up other shaders by name and so reach this
    // one again through a cycle.
    m_Parsing = true;
    m_ParsedShader = Quorsel::ParseShader(text, length, m_Dependencies, m_ShaderIsBaked, parsed, errors, GetShaderCompilationPlatform());
    m_Parsing = false;
    // The parse tree is not needed once the runtime form exists, so it is freed here rather than
    // at the end of the method.
    parsed.reset();
    m_ShadowCasterPass = nullptr;
    m_ShadowCollectorPass = nullptr;
    // The name comes from a global that the parser sets, so it has to be copied before another
    // compile overwrites it.
    m_ShaderName = Quorsel::GetCurrentShaderName();

    // Without fixed-function passes the support check drops passes one by one; a subshader left
    // with shadow passes only draws its lit part with the error shader's pass.
    if (!gGraphicsCaps.hasFixedFunction && m_ParsedShader != nullptr && gErrorShaderForm != nullptr &&
        !m_ParsedShader->GetSubShaders().empty() && !gErrorShaderForm->GetSubShaders().empty())
    {
        Quorsel::SubShader& active = m_ParsedShader->GetActiveSubShader();
        if (active.HasOnlyShadowPassesLeft())
        {
            ConsolePrintf("Unsupported: %s\n", m_ShaderName.c_str());
            active.InsertPassAtFront(gErrorShaderForm->GetActiveSubShader().GetPass(0));
        }
    }
    // No form at all counts as unsupported and is only printed; a form without subshaders is
    // logged as an error against this object. Both end on the shared form, which makes IsSupported
    // false.
    if (m_ParsedShader == nullptr)
    {
        ConsolePrintf("Unsupported: %s\n", m_ShaderName.c_str());
        m_ParsedShader = gErrorShaderForm;
    }
    else if (m_ParsedShader->GetSubShaders().empty())
    {
        char message[255];
        // snprintf cuts a long shader name, so the message never exceeds 254 characters and its
        // terminator.
        snprintf(message, sizeof(message), "No valid subshaders in '%s'.shader", m_ShaderName.c_str());
        LogMessage(message, 0, "", 0, kError, GetInstanceID());
        // The empty form belongs to this shader and must be freed before the pointer is redirected
        // to the shared one.
        DropCompiledShader();
        m_ParsedShader = gErrorShaderForm;
    }
}

void Shader::PostParse()
{
    if (m_ParsedShader == nullptr)
        return;
    // The choice comes first, so the two searches below see the subshaders as it leaves them.
    m_ParsedShader->ChooseSubShaders();
    m_ShadowCasterPass = FindFirstPassWithLightMode(Quorsel::kLightModeShadowCaster);
    m_ShadowCollectorPass = FindFirstPassWithLightMode(Quorsel::kLightModeShadowCollector);
}

void Shader::EnsureParsed()
{
    if (!m_NeedsParsing)
        return;
    // This compile can be nested inside another shader's. The outer Parse copies the global name
    // only after its ParseShader returns, so without the restore it would take the inner shader's
    // name.
    const std::string savedName = Quorsel::GetCurrentShaderName();
    Parse(GetScriptText().data(), GetScriptText().size());
    PostParse();
    Quorsel::SetCurrentShaderName(savedName);
}

Quorsel::Pass* Shader::FindFirstPassWithLightMode(int lightMode) const
{
    if (m_ParsedShader == nullptr)
        return nullptr;
    // Searches in list order and is not limited to the active subshader: if only the third one has
    // a caster pass, that pass serves the whole shader.
    for (const Quorsel::SubShader* subShader : m_ParsedShader->GetSubShaders())
    {
        if (Quorsel::Pass* pass = subShader->FindPassByLightMode(lightMode))
            return pass;
    }
    return nullptr;
}

bool Shader::IsSupported() const
{
    return !UsesErrorForm();
}

Quorsel::PropertySheet* Shader::MakePropertySheet() const
{
    return m_ParsedShader != nullptr ? m_ParsedShader->MakePropertySheet() : nullptr;
}

Quorsel::SubShader* Shader::SubShaderAt(int index) const
{
    if (m_ParsedShader == nullptr || index < 0 || index >= static_cast<int>(m_ParsedShader->GetSubShaders().size()))
        return nullptr;
    return m_ParsedShader->GetSubShaders()[index];
}

const ChannelAssigns* Shader::ApplyPass(int subShaderIndex, int passIndex, const Quorsel::PropertySheet* props)
{
    const Quorsel::SubShader* subShader = SubShaderAt(subShaderIndex);
    if (subShader == nullptr || passIndex < 0 || passIndex >= subShader->GetListedPassCount())
        return nullptr;
    return subShader->GetPass(passIndex)->ApplyPass(props);
}

const ChannelAssigns* Shader::ApplyShadowPass(int subShaderIndex, const Quorsel::PropertySheet* props, bool caster)
{
    Quorsel::Pass* pass = nullptr;
    if (const Quorsel::SubShader* subShader = SubShaderAt(subShaderIndex))
        pass = caster ? subShader->GetShadowCasterPass() : subShader->GetShadowCollectorPass();
    // Also reached when the index is out of range, so a bad index still gets the shader-wide pass.
    if (pass == nullptr)
        pass = caster ? m_ShadowCasterPass : m_ShadowCollectorPass;
    return pass != nullptr ? pass->ApplyPass(props) : nullptr;
}

const ChannelAssigns* Shader::ApplyShadowCasterPass(int subShaderIndex, const Quorsel::PropertySheet* props)
{
    return ApplyShadowPass(subShaderIndex, props, true);
}

const ChannelAssigns* Shader::ApplyShadowCollectorPass(int subShaderIndex, const Quorsel::PropertySheet* props)
{
    return ApplyShadowPass(subShaderIndex, props, false);
}

bool Shader::HasShadowCasterPass(int subShaderIndex) const
{
    const Quorsel::SubShader* subShader = SubShaderAt(subShaderIndex);
    // A subshader that does not cast shadows overrides the shader-wide pass; an invalid index does
    // not, and falls through to it.
    if (subShader != nullptr && !subShader->CastsShadows())
        return false;
    return (subShader != nullptr && subShader->GetShadowCasterPass() != nullptr) || m_ShadowCasterPass != nullptr;
}

int Shader::GetActiveSubShaderIndex() const
{
    return m_ParsedShader != nullptr ? m_ParsedShader->GetActiveSubShaderIndex() : 0;
}

int Shader::GetSubShaderWithTagValue(int tagNameID, int tagValueID) const
{
    if (m_ParsedShader == nullptr)
        return -1;
    const std::vector<Quorsel::SubShader*>& subShaders = m_ParsedShader->GetSubShaders();
    for (size_t i = 0; i < subShaders.size(); ++i)
    {
        const Quorsel::TagMap& tags = subShaders[i]->GetTags();
        const Quorsel::TagMap::const_iterator found = tags.find(tagNameID);
        if (found != tags.end() && found->second == tagValueID)
            return static_cast<int>(i);
    }
    return -1;
}

Shader* Shader::GetDependency(const std::string& dependencyName)
{
    if (m_ParsedShader == nullptr)
        return nullptr;
    const std::string shaderName = m_ParsedShader->GetDependency(dependencyName);
    if (shaderName.empty())
        return nullptr;
    // For a shader that is not baked, the lookup may append the found shader to m_Dependencies, so
    // this getter can change serialized state.
    return ScriptMapper::FindShaderWithDependencies(shaderName, m_Dependencies, m_ShaderIsBaked);
}

void Shader::AddUser(ShaderUser& user)
{
    // In a circular list, the place before the head is the tail.
    user.InsertBefore(&m_Users);
}

void Shader::UpdateUsersQueue()
{
    if (m_ParsedShader == nullptr)
        return;
    const int queue = m_ParsedShader->GetQueue();
    // The next link is read after the hook returns, so a hook must leave its user in the list.
    for (ListElement* user = m_Users.GetNext(); user != &m_Users; user = user->GetNext())
        static_cast<ShaderUser*>(user)->OnShaderQueueChanged(queue);
}

int Shader::GetMaximumLOD() const
{
    return m_ParsedShader != nullptr ? m_ParsedShader->GetMaximumLOD() : -1;
}

void Shader::SetMaximumLOD(int lod)
{
    // An unchanged limit returns early, which spares the users a needless queue update.
    if (m_ParsedShader == nullptr || m_ParsedShader->GetMaximumLOD() == lod)
        return;
    m_ParsedShader->SetMaximumLOD(lod);
    UpdateUsersQueue();
}

int Shader::GetGlobalMaximumLOD()
{
    return GetGlobalMaximumShaderLOD();
}

void Shader::SetGlobalMaximumLOD(int lod)
{
    if (GetGlobalMaximumShaderLOD() == lod)
        return;
    SetGlobalMaximumShaderLOD(lod);
    for (Shader* shader : FindAllShaders())
    {
        // Each form chooses again under the new limit before its queue is passed on, because a
        // different subshader may bring a different queue.
        if (shader->m_ParsedShader != nullptr)
            shader->m_ParsedShader->ChooseSubShaders();
        shader->UpdateUsersQueue();
    }
}

Shader* Shader::GetDefault()
{
    // The object is remembered by ID and looked up on each call, so no pointer to it is kept here
    // that could go stale.
    if (Shader* existing = dynamic_cast<Shader*>(Object::IDToPointer(gDefaultShaderID)))
        return existing;
    Shader* shader = static_cast<Shader*>(ProduceObject<Shader>(kMemBaseObject, kCreateObjectDefault));
    Object::AssignNewInstanceID(shader);
    shader->Reset();
    shader->m_ParsedShader = gErrorShaderForm;
    shader->PostParse();
    shader->SetHideFlags(kShaderHiddenBuiltinFlags);
    gDefaultShaderID = shader->GetInstanceID();
    return shader;
}

void Shader::UnloadAllShaders()
{
    const std::vector<Shader*> shaders = FindAllShaders();
    // Must come before any form is freed, while whatever the users cached per pass still refers to
    // live passes.
    ClearUsersPassCaches(shaders);
    for (Shader* shader : shaders)
    {
        // Shaders on the shared form have nothing of their own to free and are not marked for
        // parsing.
        if (shader->UsesErrorForm())
            continue;
        shader->DropCompiledShader();
        shader->m_NeedsParsing = true;
    }
}

void Shader::ReparseAllShaders()
{
    for (Shader* shader : FindAllShaders())
    {
        // The built-in object gets its form directly in GetDefault rather than from script text,
        // so it has nothing to compile.
        if (shader->GetInstanceID() == gDefaultShaderID)
            continue;
        shader->Parse(shader->GetScriptText().data(), shader->GetScriptText().size());
        shader->PostParse();
    }
}

void Shader::ReloadAllShaders()
{
    // Unloading first clears the users' pass caches before new forms replace the old ones.
    UnloadAllShaders();
    ReparseAllShaders();
}

void Shader::CleanupShaderRuntime()
{
    // The object goes first, while gErrorShaderForm is still set: its destructor compares against
    // that pointer to know that the form is not its own. In the reverse order the form would be
    // deleted twice.
    if (Shader* builtin = dynamic_cast<Shader*>(Object::IDToPointer(gDefaultShaderID)))
        DestroySingleObject(builtin);
    gDefaultShaderID = 0;
    delete gErrorShaderForm;
    // The null is what makes the next constructed shader start the runtime and compile the form
    // again.
    gErrorShaderForm = nullptr;
    CleanupQuorsel();
}

Quorsel::IntShader* Shader::GetErrorShaderForm()
{
    return gErrorShaderForm;
}

const std::string& Shader::GetErrorShaderText()
{
    return kErrorShaderText;
}
