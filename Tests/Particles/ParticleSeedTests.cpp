// The automatic seeds of the module generators, in a process of their own: the counter is
// process-wide and this must be the first system that loads.
#include "Runtime/Particles/ParticleSystem.h"
#include "Tests/DataBuilder/DataFolderTestSupport.h"
#include "Tests/Common/OncePerProcess.h"

#include <gtest/gtest.h>

TEST(ParticleSeeds, SystemsTakeTheNextCounterValuesInitialModuleFirst)
{
    ILVAR_SKIP_WHEN_RUN_BEFORE_IN_THIS_PROCESS("the first run took the counter's first values");
    databuilder::StartObjectModel(nullptr);
    ParticleSystem* first = static_cast<ParticleSystem*>(Object::CreateByClassID(ClassID(ParticleSystem)));
    ParticleSystem* fixed = static_cast<ParticleSystem*>(Object::CreateByClassID(ClassID(ParticleSystem)));
    ParticleSystem* second = static_cast<ParticleSystem*>(Object::CreateByClassID(ClassID(ParticleSystem)));
    first->CompleteLoad(4);
    EXPECT_EQ(first->GetInitialModule().GetRandom().x, 4920u);
    EXPECT_EQ(first->GetShapeModule().GetRandom().x, 4921u);
    EXPECT_EQ(first->GetInitialModule().GetRandom().w, Rand(4920u).w);

    // A fixed seed draws nothing from the counter.
    fixed->GetReadOnlyState().randomSeed = 7;
    fixed->CompleteLoad(4);
    EXPECT_EQ(fixed->GetInitialModule().GetRandom().x, 7u);
    EXPECT_EQ(fixed->GetShapeModule().GetRandom().x, 7u);

    second->CompleteLoad(4);
    EXPECT_EQ(second->GetInitialModule().GetRandom().x, 4922u);
    EXPECT_EQ(second->GetShapeModule().GetRandom().x, 4923u);
    for (ParticleSystem* system : {first, fixed, second})
        DestroySingleObject(system);
}
