/*
 * Serializes a text asset and replaces its text, reducing text the runtime rejects to its ASCII
 * bytes.
 */
#include "Runtime/Mono/TextAsset.h"

#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

template<class TransferFunction>
void TextAsset::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The stream carries the text first.
    transfer.Transfer(m_Script, "m_Script", 1);
    transfer.Transfer(m_PathName, "m_PathName", 1);
}

IMPLEMENT_CLASS(TextAsset)
IMPLEMENT_OBJECT_SERIALIZE(TextAsset)

void TextAsset::SetScriptText(const std::string& text, bool keepAsIs)
{
    m_Script = text;
    if (keepAsIs || IsValidManagedStringText(text.data(), text.size()))
        return;
    m_Script.clear();
    for (char c : text)
    {
        // Where char is signed, bytes from 0x80 up are negative and would pass this test without
        // the cast.
        if (static_cast<unsigned char>(c) < 127)
            m_Script += c;
    }
}
