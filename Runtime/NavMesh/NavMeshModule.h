#pragma once
// The navigation classes' registration stubs in class order, for the player's and the data
// builder's module hooks (AddModuleClassRegistration(&RegisterNavMeshClasses)).

void RegisterNavMeshClasses();
