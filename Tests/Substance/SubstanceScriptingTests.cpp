// The procedural-material scripting classes in the embedded runtime.
#include "Runtime/ExportGenerated/ProceduralMaterialBindings.h"
#include "Runtime/Mono/ScriptingObjectLink.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Substance/ProceduralMaterial.h"
#include "Runtime/Substance/ProceduralTexture.h"
#include "Runtime/Substance/SubstanceArchive.h"
#include "Runtime/Substance/SubstanceModule.h"
#include "Runtime/Substance/SubstanceSystem.h"
#include "Tests/Common/MonoTestHost.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace
{
// Builds the material natively and returns its managed wrapper, which is how the fixture's managed
// class obtains one. It has a single "$time" input, one output texture and an archive with no
// package bytes, so reading properties and animating need no real package.
ScriptingObjectPtr MakeMaterial()
{
    // The system is created by the first call and shared by later ones, so a test may ask for
    // several materials.
    if (GetSubstanceSystem() == nullptr)
        CreateSubstanceSystem();
    ProceduralMaterial* material = static_cast<ProceduralMaterial*>(Object::CreateByClassID(ClassID(ProceduralMaterial)));
    material->SetName("Wall");
    material->SetFlags(kProceduralAnimated);
    material->SetLoadingBehavior(0);
    SubstanceInput time;
    time.name = "$time";
    time.internalType = 0;
    material->GetInputs().push_back(time);
    ProceduralTexture* texture = static_cast<ProceduralTexture*>(Object::CreateByClassID(ClassID(ProceduralTexture)));
    texture->SetName("Wall_solid");
    texture->SetFormat(1);
    material->GetTextureReferences().push_back(PPtr<ProceduralTexture>(texture));
    SubstanceArchive* archive = static_cast<SubstanceArchive*>(Object::CreateByClassID(ClassID(SubstanceArchive)));
    material->SetPackage(archive);
    // Resolving comes after the texture and package are set, since a material resolved with no
    // outputs is marked broken and would then ignore requests.
    material->ResolveDependencies(false);
    return GetManagedWrapper(material);
}

// Hands the time straight to the native material, so a managed test chooses the clock value itself
// instead of waiting for frames.
void Animate(ScriptingObjectPtr material, float time)
{
    ScriptingObjectToReference<ProceduralMaterial>(material).UpdateAnimation(time);
}

// Each name joins the managed class and method to the native function that serves it. A renamed
// method on either side has to be renamed here too.
const InternalCall kFixtureCalls[] = {
    {"IlvarTests.SubstanceFixture::MakeMaterial", InternalCallEntry<&MakeMaterial>()},
    {"IlvarTests.SubstanceFixture::Animate", InternalCallEntry<&Animate>()},
};

// The comma expression runs the installation while static objects are initialized, before any test
// starts, and then yields true. The constant exists only to trigger that call.
const bool kHostInstalled = (MonoTestHost::InstallEnvironment("IlvarSubstanceTests.dll", {InternalCallTable(kFixtureCalls)},
                                                              &RegisterSubstanceClasses),
                             true);
} // namespace

// The managed names are gathered as material first, then texture, because the binding table is one
// list in that order. Moving an entry in either place fails the comparison.
TEST(SubstanceScripting, BothClassesDeclareTheirCallsInTableOrder)
{
    std::vector<std::string> declared = MonoTestHost::ManagedInternalCallNames("ProceduralMaterial");
    const std::vector<std::string> texture = MonoTestHost::ManagedInternalCallNames("ProceduralTexture");
    declared.insert(declared.end(), texture.begin(), texture.end());
    std::vector<std::string> bound;
    for (const InternalCall& call : GetProceduralMaterialBindings())
        bound.push_back(call.name);
    // The count is checked on its own because two empty lists would also compare equal.
    EXPECT_EQ(bound.size(), 41u);
    EXPECT_EQ(declared, bound);
}

// The assertions live in the managed class of this name; this test only runs them in the embedded
// runtime.
TEST(SubstanceScripting, ScriptsReadAndDriveMaterials)
{
    MonoTestHost::RunManagedTests("SubstanceScriptingTests");
}
