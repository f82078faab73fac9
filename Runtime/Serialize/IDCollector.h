#pragma once
// Collecting everything an object keeps alive through strong references (MetaFlagStrongPPtr), for
// the level loader. Main thread only: references are resolved, and loaded when needed, through the
// persistent manager.

#include "Runtime/Serialize/TransferFunctions/RemapPPtrTransfer.h"

#include <set>
#include <vector>

class Object;

class IDCollectorFunctor : public GenerateIDFunctor
{
public:
    // The set is the caller's; it doubles as the visited mark, so cycles end.
    explicit IDCollectorFunctor(std::set<SInt32>* collected) : m_Collected(collected) {}

    // A strong reference to a live or loadable object enters the set, and the references of an
    // object new to the set are visited in turn. Answers the ID unchanged.
    SInt32 GenerateInstanceID(SInt32 instanceID, TransferMetaFlags metaFlags) override;

private:
    std::set<SInt32>* m_Collected;
    // Objects entered but not visited yet: visiting from a list rather than by recursion keeps long
    // reference chains off the stack.
    std::vector<SInt32> m_Pending;
    bool m_Visiting = false;
};

// Adds the object and everything reachable from it through strong references.
void CollectPPtrs(Object& object, std::set<SInt32>& collected);
