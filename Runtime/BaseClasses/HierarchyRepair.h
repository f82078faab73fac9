#pragma once
// The links of loaded game objects and components (a game object's component list, a component's
// game object) and of loaded transforms (parent, children) come from files, and a damaged file can
// make them disagree: a component listed by two game objects, an entry naming an object that is no
// component, a child listed by a transform that is not its parent, a parent loop. Activation and
// destruction follow these links and keep pointers to what they name, so loaded objects are repaired
// before any of them completes.
//
// Main thread only.

#include "Runtime/Serialize/SerializeTypes.h"

#include <cstddef>
#include <vector>

class Component;
class Object;

// The objects of one load: read, in the instance-ID table, none of them completed yet. Afterwards:
// - a game object lists each of its components once, each a live component of a registered class
//   attached to it, under its own class ID, with at most one Transform;
// - a component names no game object, or one that lists it;
// - a transform's parent is a live transform that lists it, its children are live transforms whose
//   parent it is, no chain of parents loops, and a transform in a hierarchy is its game object's
//   Transform;
// - no link joins an asset (a persistent object) and a scene object.
// Each repair logs one error with the instance ID of the object repaired. A game object's components
// are loaded when they are not yet; other neighbours are checked when they are in memory, and one
// that is still to be read is checked by its own load.
// Components that can belong to no game object (they name a missing object or one that is no game
// object, or they are a second Transform, which may have been read as a game object's list was
// resolved) are detached, taken out of any hierarchy and added to orphans, for the caller to drop
// before anything else uses them. (A component that names no game object at all, an asset, is left
// alone.)
void RepairLoadedHierarchyLinks(Object* const* objects, size_t count, std::vector<Component*>& orphans);

// The same objects once repaired and rid of the orphans, still before any of them completes: every
// object's CheckConsistency repairs what the file held (a value out of range or not a number, a
// missing Transform), then the transforms of the load are marked changed with one walk per topmost
// transform (Transform::MarkLoadedSubtreesChanged). objects[i], when objects is given, is the live
// object registered under instanceIDs[i]: the pointers are used as they are until an object leaves
// the instance-ID table (a check destroyed one), and from then on, or when objects is null, each is
// found again by its ID and one that went meanwhile is passed over. classIDs[i], when given with
// the objects, is the class of objects[i]: while the pointers are used as they are, an object whose
// class has nothing to check (Object::ClassChecksConsistency) and is no Transform is not touched.
void CheckLoadedObjects(Object* const* objects, const SInt32* instanceIDs, size_t count, const int* classIDs = nullptr);
