#pragma once
// Internal calls of WWW (20) and Caching (20), in managed declaration order. A managed WWW's first
// field holds the engine download, on which it owns one reference until DestroyWWW; every instance
// call on a shell without one raises NullReferenceException "WWW class has already been
// disposed.". A cached request's data is only reachable as its asset bundle; data the security
// policy withholds raises SecurityException. Main thread, except the finalizer's DestroyWWW.

#include "Runtime/ExportGenerated/InternalCall.h"

InternalCallTable GetWWWBindings();
InternalCallTable GetCachingBindings();
