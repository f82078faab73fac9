/*
 * Gives the event record value semantics over its one owned allocation, the command name: copies
 * duplicate the string with malloc, and the destructor and both replacing paths release the old
 * one with free, so new code must keep to that pair.
 */
#include "Runtime/IMGUI/GUIEventRecord.h"

#include <cstdlib>
#include <cstring>

namespace
{
// Null in gives null out, and so does a failed malloc: a copy can then lack the name its source
// has.
char* CopyName(const char* name)
{
    if (name == nullptr)
        return nullptr;
    size_t size = std::strlen(name) + 1;
    char* copy = static_cast<char*>(std::malloc(size));
    if (copy != nullptr)
        std::memcpy(copy, name, size);
    return copy;
}
} // namespace

GUIEventRecord::GUIEventRecord(const GUIEventRecord& other)
    : type(other.type), mousePosition(other.mousePosition), delta(other.delta), button(other.button), modifiers(other.modifiers),
      pressure(other.pressure), clickCount(other.clickCount), character(other.character), keyCode(other.keyCode),
      commandName(CopyName(other.commandName))
{
}

GUIEventRecord& GUIEventRecord::operator=(const GUIEventRecord& other)
{
    if (this == &other)
        return *this;
    // Copy the name before freeing ours: other may be a record whose name we are about to lose.
    char* name = CopyName(other.commandName);
    std::free(commandName);
    type = other.type;
    mousePosition = other.mousePosition;
    delta = other.delta;
    button = other.button;
    modifiers = other.modifiers;
    pressure = other.pressure;
    clickCount = other.clickCount;
    character = other.character;
    keyCode = other.keyCode;
    commandName = name;
    return *this;
}

GUIEventRecord::~GUIEventRecord()
{
    std::free(commandName);
}

void GUIEventRecord::SetCommandName(const char* name)
{
    // Copied before the free, so name may point into the current commandName.
    char* copy = CopyName(name);
    std::free(commandName);
    commandName = copy;
}
