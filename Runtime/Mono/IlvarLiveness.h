#pragma once
// The liveness walk: which managed objects scripts can still reach, from the static fields of the
// loaded classes outside the core library and from chosen root objects, reported in batches to the
// engine (the unused-asset collection marks the engine objects behind them).
//
// Built over the runtime's public embedding interface only. A walk keeps no mark in objects: a
// native visited set remembers them (the collector does not move objects), and a managed array held
// by a collector handle keeps every reached object alive until the walk ends. Statics are read from
// the vtables the runtime reported as it made them (InstallLivenessVTableRecorder), which are
// exactly the classes with static storage, generic instances included; reading them runs no static
// constructor and makes no storage for unused classes.
//
// Main thread only. Between Begin and End the other threads that run managed code through the
// engine wait at the managed-code gate (MonoRuntime.h). Threads that scripts start themselves are
// not attached through the engine and the runtime's public interface cannot suspend them: they run
// on during a walk, and a reference such a thread moves meanwhile from an unvisited place to a
// visited one can be missed. The runtime's finalizer thread also runs on; the array keeps what the
// walk reached alive, so nothing it holds is freed under it.

#include "Runtime/Mono/ScriptingTypes.h"

struct LivenessState;

// Called with up to kLivenessReportBatch objects (count > 0) in reached order, on the walking
// thread. It must not allocate managed objects.
typedef void LivenessReportFunction(ScriptingObjectPtr* objects, int count, void* userData);
const int kLivenessReportBatch = 64;

// Records the vtables the runtime makes. Before the runtime starts (InitializeMonoRuntime calls
// it); the vtables made earlier would be missed.
void InstallLivenessVTableRecorder();

// Reported objects are those whose class is filter or derives from it (a null filter reports
// every reached object). hint: the number of objects the caller expects to reach. Closes the
// managed-code gate.
LivenessState* LivenessCalculationBegin(ScriptingClassPtr filter, int hint, LivenessReportFunction* report, void* userData);
// Walks from every static field that can hold references of the recorded classes outside the core
// library (thread and context statics skipped), then reports what this walk added.
void LivenessCalculationFromStatics(LivenessState* state);
// Walks from the root's fields (the root itself is neither recorded nor reported), then reports
// what this walk added. A null root adds nothing.
void LivenessCalculationFromRoot(ScriptingObjectPtr root, LivenessState* state);
// Frees the state and opens the gate again. Each object is reported at most once between Begin
// and End; a later Begin starts afresh.
void LivenessCalculationEnd(LivenessState* state);

// The objects reached so far (tests and the benchmark).
int GetLivenessReachedCount(const LivenessState* state);
