/*
 * Unlinks a motion's users when it dies and passes messages to them.
 */
#include "Runtime/Animation/Motion.h"

#include "Runtime/BaseClasses/MessageIdentifier.h"

Motion::~Motion()
{
    m_Users.Clear();
}

void Motion::NotifyUsers(const MessageIdentifier& message)
{
    m_Users.SendMessage(message);
}

IMPLEMENT_ABSTRACT_CLASS(Motion)
