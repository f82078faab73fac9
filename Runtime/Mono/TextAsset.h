#pragma once
// An asset holding a text or a block of bytes (class 49), and the base of the assets whose content
// is text (script assets, shaders). Main thread.

#include "Runtime/BaseClasses/NamedObject.h"

#include <string>

class TextAsset : public NamedObject
{
    REGISTER_DERIVED_CLASS(TextAsset, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    TextAsset(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode) {}

    void CompleteLoad(int mode) override {}

    // Stores the text; unless keepAsIs, a text the scripting runtime cannot take as UTF-8 keeps only
    // its bytes 0-126, in order.
    virtual void SetScriptText(const std::string& text, bool keepAsIs);
    virtual void SetScriptText(const std::string& text) { SetScriptText(text, false); }
    // Empty here; script assets answer their class name.
    virtual std::string GetScriptClassName() const { return std::string(); }

    void SetScriptTextRaw(const std::string& text) { m_Script = text; }
    const std::string& GetScriptText() const { return m_Script; }
    const std::string& GetPathName() const { return m_PathName; }
    void SetPathName(const std::string& path) { m_PathName = path; }

private:
    std::string m_PathName;
    std::string m_Script;
};

int RegisterClass_TextAsset();
