#pragma once
// Which class handles which native message, fixed at start-up: per-class handler records and a
// class x message bit matrix, bit (classID + C * messageID), so that a dispatch costs one bit test per
// component. Built on the main thread at start-up and read-only afterwards.

#include "Runtime/BaseClasses/MessageIdentifier.h"

#include <map>
#include <string>
#include <vector>

// A specific or generic handler: handler(receiver, message ID, data).
typedef void MessageHandlerFunction(Object* receiver, int messageID, MessageData& data);
// Whether this particular object really handles the message (script components); data is empty.
typedef bool CanHandleMessageFunction(Object* receiver, int messageID, MessageData& data);

// A member function as a handler: MemberMessageHandler<Collider, &Collider::OnLayersChanged>.
template<class T, void (T::*Method)(MessageData&)>
void MemberMessageHandler(Object* receiver, int, MessageData& data)
{
    (static_cast<T*>(receiver)->*Method)(data);
}

// The handlers of one class, indexed by message ID.
struct ClassMessageHandlers
{
    std::vector<MessageHandlerFunction*> handlers;
    // The parameter class each handler was registered with; 0 = unchecked.
    std::vector<int> parameterClasses;
    MessageHandlerFunction* generic = nullptr;
    CanHandleMessageFunction* canHandle = nullptr;

    void Register(int messageID, MessageHandlerFunction* handler, int parameterClass);
    void RegisterAll(MessageHandlerFunction* handler, CanHandleMessageFunction* canHandleCallback);
    MessageHandlerFunction* GetHandler(int messageID) const
    {
        return size_t(messageID) < handlers.size() ? handlers[size_t(messageID)] : nullptr;
    }
    // Takes every handler of base whose slot here is still empty, and base's generic handler when
    // this class has none.
    void Inherit(const ClassMessageHandlers& base);
};

class MessageHandler
{
public:
    // Numbers the definitions: names in byte-wise order get 0, 1, 2...; definitions marked
    // kTakesNoMessageID keep -1. Later definitions of a name that disagree with the first are logged
    // and the first stays. Writes each definition's ID into its record.
    void NumberMessages(const std::vector<MessageIdentifier*>& definitions);

    // Takes the per-class records (index = class ID), lets every registered class inherit from its
    // bases and builds the matrix.
    void Initialize(std::vector<ClassMessageHandlers>& records);

    int GetMessageCount() const { return int(m_Messages.size()); }
    int GetClassCount() const { return m_ClassCount; }
    // The numbered copy of message messageID; messageID must be below GetMessageCount.
    const MessageIdentifier& MessageIDToIdentifier(int messageID) const { return m_Messages[size_t(messageID)]; }
    const char* MessageIDToName(int messageID) const { return m_Messages[size_t(messageID)].messageName; }
    int MessageIDToParameter(int messageID) const { return m_Messages[size_t(messageID)].parameterClassID; }
    // -1 for a name that took no number.
    int MessageNameToID(const std::string& name) const;

    // One matrix test; false for a class or message outside the matrix.
    bool HasMessageCallback(int classID, int messageID) const
    {
        if (unsigned(classID) >= unsigned(m_ClassCount) || unsigned(messageID) >= unsigned(m_Messages.size()))
            return false;
        const size_t bit = size_t(classID) + size_t(m_ClassCount) * size_t(messageID);
        return (m_Bits[bit >> 5] & (1u << (bit & 31))) != 0;
    }
    // The same test for loops that ask about many classes for one message: the message's row once
    // (messageID must be below GetMessageCount), then one bit per class.
    size_t GetMessageRow(int messageID) const { return size_t(m_ClassCount) * size_t(messageID); }
    bool HasMessageCallbackInRow(size_t row, int classID) const
    {
        if (unsigned(classID) >= unsigned(m_ClassCount))
            return false;
        const size_t bit = row + size_t(classID);
        return (m_Bits[bit >> 5] & (1u << (bit & 31))) != 0;
    }
    // The class's handler for the message: its specific one, else its generic one. Null when the
    // class has none.
    MessageHandlerFunction* GetHandler(int classID, int messageID) const;
    // True when the class has a specific handler for the message.
    bool HasSpecificHandler(int classID, int messageID) const;
    CanHandleMessageFunction* GetCanHandle(int classID) const;
    // Switches one class's delivery of one message off, or back on when the class has a handler for
    // it (the physics write-back silences the colliders' "OnTransformChanged" meanwhile).
    void SetMessageCallback(int classID, int messageID, bool enabled);

private:
    std::vector<MessageIdentifier> m_Messages;
    std::map<std::string, int> m_NameToID;
    std::vector<ClassMessageHandlers> m_Records;
    std::vector<UInt32> m_Bits;
    int m_ClassCount = 0;
};
