/*
 * Numbers the messages, completes each class's handlers from its bases and condenses the result
 * into one bit per class and message. NumberMessages has to come first, because handlers are
 * registered under the IDs it gives and Initialize sizes the matrix by the message count.
 * Initialize then takes the filled records over. The look-ups read the copied records, while
 * SetMessageCallback changes only the bits, so a handler can be found for a message whose bit is
 * off.
 */
#include "Runtime/BaseClasses/MessageHandler.h"

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/LogAssert.h"

#include <cstring>

// Both vectors grow together, with null and 0 in the gaps, so one index serves both. A second
// registration for an ID replaces the first. messageID must not be negative: for -1 the size
// wanted wraps to 0, nothing grows and the index lies outside the vector.
void ClassMessageHandlers::Register(int messageID, MessageHandlerFunction* handler, int parameterClass)
{
    if (handlers.size() < size_t(messageID) + 1)
    {
        handlers.resize(size_t(messageID) + 1, nullptr);
        parameterClasses.resize(size_t(messageID) + 1, 0);
    }
    handlers[size_t(messageID)] = handler;
    parameterClasses[size_t(messageID)] = parameterClass;
}

void ClassMessageHandlers::RegisterAll(MessageHandlerFunction* handler, CanHandleMessageFunction* canHandleCallback)
{
    generic = handler;
    canHandle = canHandleCallback;
}

// What this class already has stays, so calling it for the nearest base first gives that base
// precedence.
void ClassMessageHandlers::Inherit(const ClassMessageHandlers& base)
{
    if (handlers.size() < base.handlers.size())
    {
        handlers.resize(base.handlers.size(), nullptr);
        parameterClasses.resize(base.handlers.size(), 0);
    }
    for (size_t i = 0; i < base.handlers.size(); ++i)
    {
        if (handlers[i] == nullptr && base.handlers[i] != nullptr)
        {
            // The parameter class travels with the handler, so that Initialize checks an inherited
            // handler as it does the class's own.
            handlers[i] = base.handlers[i];
            parameterClasses[i] = base.parameterClasses[i];
        }
    }
    // The two callbacks move as a pair: a class with its own generic handler keeps its own
    // canHandle, even a null one.
    if (generic == nullptr)
    {
        generic = base.generic;
        canHandle = base.canHandle;
    }
}

namespace
{
bool SameText(const char* a, const char* b)
{
    // strcmp needs two real strings. Two nulls count as equal, null and a text as different.
    if (a == nullptr || b == nullptr)
        return a == b;
    return std::strcmp(a, b) == 0;
}
} // namespace

void MessageHandler::NumberMessages(const std::vector<MessageIdentifier*>& definitions)
{
    // std::string compares as unsigned bytes, shorter first when one is a prefix of the other.
    std::map<std::string, const MessageIdentifier*> sorted;
    for (const MessageIdentifier* definition : definitions)
    {
        if ((definition->options & MessageIdentifier::kTakesNoMessageID) != 0)
            continue;
        // emplace leaves an existing entry untouched, so the first definition of a name is the one
        // numbered, and later ones are only compared with it.
        const auto inserted = sorted.emplace(definition->messageName, definition);
        if (inserted.second)
            continue;
        const MessageIdentifier& first = *inserted.first->second;
        const std::string name = definition->messageName;
        const std::string conflict = "There are conflicting definitions of the message: " + name +
                                     ". The parameter of one message has to be the same across all definitions of that message.";
        if (first.parameterClassID != definition->parameterClassID)
            ErrorString(conflict);
        if (!SameText(first.scriptParameterName, definition->scriptParameterName))
            ErrorString(conflict);
        if (first.options != definition->options)
            ErrorString("There are conflicting options of the message: " + name);
    }

    m_Messages.clear();
    m_NameToID.clear();
    m_Messages.reserve(sorted.size());
    // The map's order makes the IDs depend on the names alone, not on the order in which static
    // initializers added the definitions.
    for (const auto& entry : sorted)
    {
        const int messageID = int(m_Messages.size());
        m_NameToID[entry.first] = messageID;
        m_Messages.push_back(*entry.second);
        m_Messages.back().messageID = messageID;
    }

    // Walks the full list again rather than the map, so that duplicate definitions of a name
    // receive the shared ID too.
    for (MessageIdentifier* definition : definitions)
    {
        const auto found = m_NameToID.find(definition->messageName);
        if (found != m_NameToID.end() && (definition->options & MessageIdentifier::kTakesNoMessageID) == 0)
            definition->messageID = found->second;
    }
}

int MessageHandler::MessageNameToID(const std::string& name) const
{
    const auto found = m_NameToID.find(name);
    return found != m_NameToID.end() ? found->second : -1;
}

void MessageHandler::Initialize(std::vector<ClassMessageHandlers>& records)
{
    // Registered classes are those of the derivation matrix; every class derives from Object.
    int classCount = 0;
    // This finds the highest registered class ID plus one, not how many there are: IDs 1, 4 and 20
    // would give 21. Gaps keep empty records and cost matrix bits, but a class ID can then index
    // directly.
    for (int classID = 0; classID < gClassDerivationStride; ++classID)
    {
        if (Object::ClassIDToRTTI(classID) != nullptr)
            classCount = classID + 1;
    }
    if (records.size() < size_t(classCount))
        records.resize(size_t(classCount));

    for (int classID = 0; classID < classCount; ++classID)
    {
        if (Object::ClassIDToRTTI(classID) == nullptr)
            continue;
        // Nearer bases first, so that their handlers win.
        for (int base = Object::GetSuperClassID(classID); base != 0; base = Object::GetSuperClassID(base))
        {
            if (size_t(base) < records.size())
                records[size_t(classID)].Inherit(records[size_t(base)]);
        }
    }

    m_Records.assign(records.begin(), records.begin() + classCount);
    m_ClassCount = classCount;
    const size_t messageCount = m_Messages.size();
    // Rounded up to whole 32-bit words: 40 classes and 3 messages need 120 bits, and (120 + 31) /
    // 32 gives 4 words.
    m_Bits.assign((size_t(classCount) * messageCount + 31) / 32, 0);

    for (int classID = 0; classID < classCount; ++classID)
    {
        const ClassMessageHandlers& record = m_Records[size_t(classID)];
        for (size_t messageID = 0; messageID < messageCount; ++messageID)
        {
            const MessageIdentifier& message = m_Messages[messageID];
            bool handles = false;
            if (record.GetHandler(int(messageID)) != nullptr)
            {
                const int registered = record.parameterClasses[messageID];
                handles = true;
                if (registered != 0 && registered != message.parameterClassID)
                {
                    ErrorString(Format("The message: %s in the class with classID: %d uses a parameter type that is different from the message's parameter type: %d != %d.",
                                       message.messageName, classID, registered, message.parameterClassID));
                    // A mismatched handler leaves the bit off, and the generic handler is not
                    // tried in its place, since that branch is for classes with no specific
                    // handler.
                    handles = false;
                }
            }
            else if (record.generic != nullptr && (message.options & MessageIdentifier::kSendToScripts) != 0)
                handles = true;
            if (handles)
            {
                // With 200 classes, class 5 and message 3 give bit 5 + 200 * 3 = 605: word 18, bit
                // 29.
                const size_t bit = size_t(classID) + size_t(classCount) * messageID;
                m_Bits[bit >> 5] |= 1u << (bit & 31);
            }
        }
    }
    records.clear();
}

MessageHandlerFunction* MessageHandler::GetHandler(int classID, int messageID) const
{
    if (unsigned(classID) >= m_Records.size())
        return nullptr;
    const ClassMessageHandlers& record = m_Records[size_t(classID)];
    MessageHandlerFunction* handler = record.GetHandler(messageID);
    // The matrix is not consulted, so a handler returned here does not mean that the message is
    // switched on for the class.
    return handler != nullptr ? handler : record.generic;
}

bool MessageHandler::HasSpecificHandler(int classID, int messageID) const
{
    return unsigned(classID) < m_Records.size() && m_Records[size_t(classID)].GetHandler(messageID) != nullptr;
}

// Touches this class's bit alone: derived classes have bits of their own and keep theirs.
// Arguments outside the matrix are ignored.
void MessageHandler::SetMessageCallback(int classID, int messageID, bool enabled)
{
    if (unsigned(classID) >= unsigned(m_ClassCount) || unsigned(messageID) >= unsigned(m_Messages.size()))
        return;
    const size_t bit = size_t(classID) + size_t(m_ClassCount) * size_t(messageID);
    // Enabling without any handler falls to the other branch and clears the bit, so a dispatcher
    // that trusts the bit is not led to a null handler.
    if (enabled && GetHandler(classID, messageID) != nullptr)
        m_Bits[bit >> 5] |= 1u << (bit & 31);
    else
        m_Bits[bit >> 5] &= ~(1u << (bit & 31));
}

CanHandleMessageFunction* MessageHandler::GetCanHandle(int classID) const
{
    return unsigned(classID) < m_Records.size() ? m_Records[size_t(classID)].canHandle : nullptr;
}
