#pragma once
// Internal calls of the managed navigation classes: NavMeshAgent (63), OffMeshLinkData (1),
// NavMesh (10), OffMeshLink (5), NavMeshPath (5) and NavMeshObstacle (6), each table in managed
// declaration order. A receiver resolves to an engine component of the declaring class or raises
// NullReferenceException; NavMeshHit, OffMeshLinkData and vectors cross by reference in their
// native layouts. Misuse of a placed or unplaced agent is the component's own logged error. Main
// thread.

#include "Runtime/ExportGenerated/InternalCall.h"

InternalCallTable GetNavMeshAgentBindings();
InternalCallTable GetOffMeshLinkDataBindings();
InternalCallTable GetNavMeshBindings();
InternalCallTable GetOffMeshLinkBindings();
InternalCallTable GetNavMeshPathBindings();
InternalCallTable GetNavMeshObstacleBindings();
