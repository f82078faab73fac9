#pragma once
// A text in the scene (class 102): builds a mesh from its text with the text-mesh generator and
// hands it to the mesh renderer of its game object. The generated block (GUI pixels, y down) is
// placed by the anchor, shifted by the alignment and scaled by the character size times the font's
// pixel scale, y flipped up. Any changed setting rebuilds at once. Main thread only.

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/PPtr.h"

#include <string>

class Font;
class Mesh;

class TextMesh : public Component
{
    REGISTER_DERIVED_CLASS(TextMesh, Component)
    DECLARE_OBJECT_SERIALIZE()
public:
    TextMesh(MemLabelIdentifier label, ObjectCreationMode mode);
    ~TextMesh() override;

    static void InitializeClass();
    void Reset() override;
    void CompleteLoad(int mode) override;

    // Each setter rebuilds only when the value changes.
    void SetText(const std::string& text);
    const std::string& GetText() const { return m_Text; }
    void SetFont(PPtr<Font> font);
    PPtr<Font> GetFontReference() const { return m_Font; }
    // The font, or the built-in one.
    Font* GetFont() const;
    void SetFontSize(int size);
    int GetFontSize() const { return m_FontSize; }
    void SetFontStyle(int style);
    int GetFontStyle() const { return m_FontStyle; }
    void SetOffsetZ(float offset);
    float GetOffsetZ() const { return m_OffsetZ; }
    void SetAlignment(int alignment);
    int GetAlignment() const { return m_Alignment; }
    void SetAnchor(int anchor);
    int GetAnchor() const { return m_Anchor; }
    void SetCharacterSize(float size);
    float GetCharacterSize() const { return m_CharacterSize; }
    void SetLineSpacing(float spacing);
    float GetLineSpacing() const { return m_LineSpacing; }
    void SetTabSize(float size);
    float GetTabSize() const { return m_TabSize; }
    void SetRichText(bool richText);
    bool GetRichText() const { return m_RichText; }

    Mesh* GetMesh();
    void ApplyToMesh();
    void AssignMeshToRenderer();
    // How many times the mesh was rebuilt (for tests).
    int GetRebuildCount() const { return m_Rebuilds; }

private:
    static void DidAddComponent(Object* receiver, int, MessageData& data);

    std::string m_Text;
    float m_OffsetZ = 0.0f;
    float m_CharacterSize = 1.0f;
    float m_LineSpacing = 1.0f;
    SInt16 m_Alignment = 0;
    SInt16 m_Anchor = 0;
    float m_TabSize = 4.0f;
    int m_FontSize = 0;
    int m_FontStyle = 0;
    bool m_RichText = true;
    PPtr<Font> m_Font;
    Mesh* m_Mesh = nullptr;
    int m_Rebuilds = 0;
};

int RegisterClass_TextMesh();
