/*
 * Defines the TransformListener class for the object model and registers it when the test model
 * starts.
 */
#include "Tests/Transform/TransformTestSupport.h"

#include "Tests/BaseClasses/ObjectModelTestSupport.h"

IMPLEMENT_CLASS_WITH_INIT(TransformListener, &TransformListener::InitializeClass, nullptr, nullptr)

void EnsureTransformClasses()
{
    objectmodeltest::StartObjectModel([] { RegisterClass_TransformListener(); });
}
