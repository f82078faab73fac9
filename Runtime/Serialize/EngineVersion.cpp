/*
 * Defines the release string; the header's extern declaration gives this const external linkage.
 */
#include "Runtime/Serialize/EngineVersion.h"

const char kIlvarReleaseString[] = "1.0.0v1";
