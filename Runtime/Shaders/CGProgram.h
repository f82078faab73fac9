#pragma once
// A program text asset (class 109): the class registry knows it so that files holding such objects
// read; its text is the text asset's. Nothing else in the engine makes or reads it. Main thread.

#include "Runtime/Mono/TextAsset.h"

#include <string>

class CGProgram : public TextAsset
{
    REGISTER_DERIVED_CLASS(CGProgram, TextAsset)
    DECLARE_OBJECT_SERIALIZE()
public:
    CGProgram(MemLabelIdentifier label, ObjectCreationMode mode) : TextAsset(label, mode) {}

    // The second of the two texts (empty: nothing writes either).
    std::string GetScriptClassName() const override { return m_ScriptClassName; }

private:
    [[maybe_unused]] std::string m_ProgramText;
    std::string m_ScriptClassName;
};

int RegisterClass_CGProgram();
