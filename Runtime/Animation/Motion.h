#pragma once
// The abstract base of everything an animator can play (class 207); animation clips are the only
// kind. A motion keeps mutual links with its users (the animator controllers that reference it) and
// tells them when it changed. Main thread.

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/UsersList.h"

struct MessageIdentifier;

class Motion : public NamedObject
{
    REGISTER_DERIVED_CLASS(Motion, NamedObject)
public:
    Motion(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    // Every linked user drops its link first.
    ~Motion() override;

    // The native message to the owner of every linked user.
    void NotifyUsers(const MessageIdentifier& message);
    UsersList& GetUsers() { return m_Users; }

protected:
    UsersList m_Users{this};
};

int RegisterClass_Motion();
