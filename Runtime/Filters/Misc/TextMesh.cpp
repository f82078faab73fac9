/*
 * Turns a text string and its layout settings into a mesh and keeps the mesh renderer on the same
 * game object pointing at it. Setters, loading and the global refresh hook all end in ApplyToMesh,
 * which fetches a generated block from the text-mesh cache and copies it, transformed, into one
 * mesh that the component creates on demand and owns. AssignMeshToRenderer does only the linking
 * step, so a newly added component can be connected without a rebuild.
 */
#include "Runtime/Filters/Misc/TextMesh.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Filters/Misc/Font.h"
#include "Runtime/Filters/Renderer/MeshRenderer.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/IMGUI/TextMeshGenerator.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

#include <vector>

namespace
{
const int kTextMeshHideFlags = 13;

// Installed as a hook by InitializeClass. It calls ApplyToMesh directly because the setters would
// skip the work: no field of the text has changed.
void RefreshEveryTextMesh()
{
    std::vector<Object*> meshes;
    Object::FindAllDerivedObjects(ClassID(TextMesh), &meshes, false);
    for (Object* object : meshes)
        static_cast<TextMesh*>(object)->ApplyToMesh();
}
} // namespace

TextMesh::TextMesh(MemLabelIdentifier label, ObjectCreationMode mode) : Component(label, mode) {}

TextMesh::~TextMesh()
{
    // The mesh is created by GetMesh for this component alone and renderers merely reference it,
    // so it goes away with the text.
    DestroySingleObject(m_Mesh);
}

void TextMesh::InitializeClass()
{
    GameObject::RegisterMessageHandler(ClassID(TextMesh), kOnDidAddComponent, &TextMesh::DidAddComponent, ClassID(Component));
    SetRefreshAllTextMeshesFunction(&RefreshEveryTextMesh);
}

void TextMesh::Reset()
{
    // Text, font, font size, font style and the rich-text flag are left as they are, and nothing
    // is rebuilt here.
    Super::Reset();
    m_OffsetZ = 0.0f;
    m_CharacterSize = 1.0f;
    m_LineSpacing = 1.0f;
    m_Anchor = 0;
    m_Alignment = 0;
    m_TabSize = 4.0f;
}

template<class TransferFunction>
void TextMesh::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    transfer.Transfer(m_Text, "m_Text");
    transfer.Transfer(m_OffsetZ, "m_OffsetZ");
    transfer.Transfer(m_CharacterSize, "m_CharacterSize");
    transfer.Transfer(m_LineSpacing, "m_LineSpacing");
    transfer.Transfer(m_Anchor, "m_Anchor");
    transfer.Transfer(m_Alignment, "m_Alignment");
    transfer.Transfer(m_TabSize, "m_TabSize");
    transfer.Transfer(m_FontSize, "m_FontSize");
    transfer.Transfer(m_FontStyle, "m_FontStyle");
    transfer.Transfer(m_RichText, "m_RichText");
    // Pads after the single bool so that the font reference starts on an aligned position; reading
    // and writing share this order.
    transfer.Align();
    transfer.Transfer(m_Font, "m_Font");
}

void TextMesh::CompleteLoad(int mode)
{
    Super::CompleteLoad(mode);
    GameObject* gameObject = GetGameObject();
    // Without an active game object no mesh is built at load; a later setter call or refresh does
    // it then.
    if (gameObject != nullptr && gameObject->IsActive())
    {
        AssignMeshToRenderer();
        ApplyToMesh();
    }
}

Font* TextMesh::GetFont() const
{
    // The fallback is not stored, so GetFontReference still reports an empty reference while the
    // built-in font is in use.
    Font* font = m_Font;
    return font != nullptr ? font : GetBuiltinFont();
}

Mesh* TextMesh::GetMesh()
{
    // Creation is put off until the first caller needs the mesh; later calls return the same one.
    // The new object goes through Reset and CompleteLoad before it is handed out.
    if (m_Mesh == nullptr)
    {
        m_Mesh = static_cast<Mesh*>(Object::CreateByClassID(ClassID(Mesh)));
        m_Mesh->Reset();
        m_Mesh->CompleteLoad(4);
        m_Mesh->SetHideFlags(kTextMeshHideFlags);
    }
    return m_Mesh;
}

void TextMesh::ApplyToMesh()
{
    Mesh& mesh = *GetMesh();
    // Counts every run, including refreshes that lead to the same result.
    ++m_Rebuilds;
    const UTF16String text(m_Text.c_str());
    Font* font = GetFont();
    CachedTextMesh* record =
        CachedTextMesh::Get(text, font, m_Anchor, m_Alignment, 0.0f, m_TabSize, m_LineSpacing, m_RichText, false, m_FontSize, m_FontStyle);
    const float w = record->GetRect().width, h = record->GetRect().height;
    Vector2f offset = record->GetTextOffset(Rectf(0.0f, 0.0f, -w, 2.0f * h));
    // Moves the block right by half its width for alignment 1 and by all of it for 2; other values
    // add nothing. With w = 40 the shifts are 20 and 40 pixels.
    if (m_Alignment == 1)
        offset.x += w * 0.5f;
    else if (m_Alignment == 2)
        offset.x += w;
    const float s = m_CharacterSize * (font != nullptr ? font->GetPixelScale() : 0.1f);
    Matrix4x4f translate, scale;
    // The scale applies to the vertices first, so the pixel offset has to be multiplied by s here,
    // while m_OffsetZ goes in unscaled. With character size 1 and pixel scale 0.1, a vertex at
    // (10, 20) scales to (1, -2), and an offset of 40 then adds 4.
    translate.SetTranslate(Vector3f(s * offset.x, s * offset.y, m_OffsetZ));
    scale.SetScale(Vector3f(s, -s, s));
    const Matrix4x4f matrix = translate * scale;
    if (record->GetMesh() != nullptr)
    {
        mesh.CopyTransformed(*record->GetMesh(), matrix);
        AABB bounds;
        TransformAABBByMatrix(mesh.GetBounds(), matrix, bounds);
        mesh.SetBounds(bounds);
    }
    GameObject* gameObject = GetGameObject();
    MeshRenderer* renderer = gameObject != nullptr ? static_cast<MeshRenderer*>(gameObject->FindComponentByClassID(ClassID(MeshRenderer))) : nullptr;
    if (renderer != nullptr)
        renderer->SetSharedMesh(PPtr<Mesh>(&mesh));
}

void TextMesh::AssignMeshToRenderer()
{
    GameObject* gameObject = GetGameObject();
    if (gameObject == nullptr || !gameObject->IsActive())
        return;
    MeshRenderer* renderer = static_cast<MeshRenderer*>(gameObject->FindComponentByClassID(ClassID(MeshRenderer)));
    // GetMesh runs only once a renderer is found, so an object without one does not get a mesh
    // created here.
    if (renderer != nullptr)
        renderer->SetSharedMesh(PPtr<Mesh>(GetMesh()));
}

void TextMesh::DidAddComponent(Object* receiver, int, MessageData&)
{
    static_cast<TextMesh*>(receiver)->AssignMeshToRenderer();
}

// The field is stored before ApplyToMesh runs, because the rebuild reads its settings from the
// members.
#define TEXT_MESH_SETTER(NAME, TYPE, FIELD)  \
    void TextMesh::NAME(TYPE value)          \
    {                                        \
        if (FIELD == value)                  \
            return;                          \
        FIELD = value;                       \
        ApplyToMesh();                       \
    }
TEXT_MESH_SETTER(SetText, const std::string&, m_Text)
TEXT_MESH_SETTER(SetFont, PPtr<Font>, m_Font)
TEXT_MESH_SETTER(SetFontSize, int, m_FontSize)
TEXT_MESH_SETTER(SetFontStyle, int, m_FontStyle)
TEXT_MESH_SETTER(SetOffsetZ, float, m_OffsetZ)
TEXT_MESH_SETTER(SetAlignment, int, m_Alignment)
TEXT_MESH_SETTER(SetAnchor, int, m_Anchor)
TEXT_MESH_SETTER(SetCharacterSize, float, m_CharacterSize)
TEXT_MESH_SETTER(SetLineSpacing, float, m_LineSpacing)
TEXT_MESH_SETTER(SetTabSize, float, m_TabSize)
TEXT_MESH_SETTER(SetRichText, bool, m_RichText)
#undef TEXT_MESH_SETTER

IMPLEMENT_CLASS_WITH_INIT(TextMesh, &TextMesh::InitializeClass, nullptr, nullptr)
IMPLEMENT_OBJECT_SERIALIZE(TextMesh)
