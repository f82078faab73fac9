#include "Tests/Transform/TransformTestSupport.h"

IMPLEMENT_CLASS_WITH_INIT(TransformListener, &TransformListener::InitializeClass, nullptr, nullptr)

void EnsureTransformClasses()
{
    static const bool done = [] {
        RegisterAllClasses();
        RegisterClass_Transform();
        RegisterClass_TransformListener();
        InitializeAllClasses();
        GameObject::InitializeMessageHandlers();
        CallInitializeClass();
        CallPostInitializeClass();
        GameObject::InitializeMessageIdentifiers();
        return true;
    }();
    (void)done;
}
