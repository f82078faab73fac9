#pragma once
// The object model's start-up for tests, once per process: the engine's classes and the test's
// own, then the start-up passes in the engine's order.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"

namespace objectmodeltest
{
inline void StartObjectModel(void (*registerTestClasses)())
{
    static bool started = false;
    if (started)
        return;
    started = true;
    RegisterAllClasses();
    if (registerTestClasses != nullptr)
        registerTestClasses();
    InitializeAllClasses();
    GameObject::InitializeMessageHandlers();
    InitializeManagerContext();
    CallInitializeClass();
    CallPostInitializeClass();
    GameObject::InitializeMessageIdentifiers();
}
} // namespace objectmodeltest
