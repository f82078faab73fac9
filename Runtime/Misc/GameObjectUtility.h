#pragma once
// The game-object utilities live with the object model.
#include "Runtime/BaseClasses/GameObjectUtility.h"
