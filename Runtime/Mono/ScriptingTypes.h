#pragma once
// Opaque handles of the embedded scripting runtime, for code outside Runtime/Mono that holds or
// passes managed values without seeing the runtime's headers. Inside Runtime/Mono they are the
// runtime's own pointer types.

struct _MonoObject;
struct _MonoClass;
struct _MonoMethod;
struct _MonoString;
struct _MonoArray;
struct _MonoImage;
struct _MonoDomain;
struct _MonoException;
struct _MonoReflectionType;
struct _MonoClassField;

typedef struct _MonoObject* ScriptingObjectPtr;
typedef struct _MonoClass* ScriptingClassPtr;
typedef struct _MonoString* ScriptingStringPtr;
typedef struct _MonoArray* ScriptingArrayPtr;
typedef struct _MonoImage* ScriptingImagePtr;
typedef struct _MonoDomain* ScriptingDomainPtr;
typedef struct _MonoException* ScriptingExceptionPtr;
// A reflection System.Type object.
typedef struct _MonoReflectionType* ScriptingSystemTypePtr;
typedef struct _MonoClassField* ScriptingFieldPtr;

// The runtime's method; engine code holds method records (ScriptingMethod) made from it.
typedef struct _MonoMethod* ScriptingRuntimeMethodPtr;
struct ScriptingMethod;
typedef ScriptingMethod* ScriptingMethodPtr;
