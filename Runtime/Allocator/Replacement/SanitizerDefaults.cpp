// Linked into every executable of a sanitizer build in place of the allocator replacement: the
// suppressions the sanitizer runtimes read as they start. Only libraries we embed but do not build
// are named, so every report about our own code still stops the run.
#if defined(ILVAR_SANITIZER_BUILD)

// The scripting runtime keeps its metadata until the process ends (it is never shut down all the
// way), and the desktop bus library that the windowing library opens keeps its connection. What
// they hold at exit is not a leak of ours; a leak whose allocation passes through the scripting
// runtime from our code is hidden too, so the scripting host frees what the runtime hands it
// (assembly names, strings) by the runtime's rules.
// The crypto library's per-thread error state, made by its first call on a thread (the store's
// worker signing receipts), stays unfreed at exit even when the thread ends and stops the library
// for itself first (OPENSSL_thread_stop). The library is built without frame pointers, so the
// report's stack ends at its allocator: that is the name given. Our own code holds no object of
// the library across calls (one-shot digests and encodings only).
// The font matching library, started by the first character that no named face holds, keeps its
// configuration for the rest of the process (the font system is not shut down at exit); some of
// its blocks are reachable only through its own state by then. It too is built without frame
// pointers. Every pattern and character set of ours is destroyed after each match.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libmonoboehm-2.0\n"
           "leak:libdbus-1\n"
           "leak:CRYPTO_zalloc\n"
           "leak:libfontconfig\n";
}

// The address sanitizer does not follow the dynamic TLS blocks handed out by __tls_get_addr: with
// this C library its record of them fills with ranges that are no blocks at all, and the leak
// check's stop-the-world at exit then faults reading them ("Tracer caught signal 11") in programs
// that load the GL drivers. Static TLS and the threads' stacks are still scanned.
extern "C" const char* __asan_default_options()
{
    return "intercept_tls_get_addr=0";
}

// The software rasterizer's worker threads synchronise through primitives the thread sanitizer
// cannot see into (the driver is not instrumented), so it reports races between them and the
// thread that waits for their fences.
// The scripting runtime makes its own structures (a method's lock among them) with its own
// allocator and hands them to its other threads through its own atomics, which the sanitizer does
// not see either: the first use of such a structure on another thread (two service callbacks
// calling into scripts at once) is reported as a race with the allocation. Only memory that the
// runtime's allocator made is named; the engine never keeps its own data there.
extern "C" const char* __tsan_default_suppressions()
{
    return "race:swrast_dri.so\n"
           "mutex:swrast_dri.so\n"
           "race:monoeg_g_calloc\n"
           "race:monoeg_malloc0\n";
}

#endif

#if defined(ILVAR_TSAN_BUILD)
#include <dlfcn.h>
#include <errno.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>

extern "C" int __interceptor_pthread_mutex_lock(pthread_mutex_t* mutex);
extern "C" int __interceptor_pthread_mutex_trylock(pthread_mutex_t* mutex);

namespace
{
// The scripting runtime's collector stops the world by signalling each of its threads and waiting
// for every answer, while it holds its allocation lock. The thread sanitizer holds a signal back
// from a thread that waits for a lock until that thread has the lock: a runtime thread that asks
// for the allocation lock during a collection (the finalizer thread, woken by a thread's exit or
// by the last collection's finalizers) would never answer, and the collection would wait for ever.
// That lock is waited for here in short sleeps instead, during which the sanitizer delivers the
// signal. The lock's address is looked up once; a program without the runtime has none.
void* const kUnresolved = reinterpret_cast<void*>(1);
std::atomic<void*> gCollectorLock{kUnresolved};

pthread_mutex_t* CollectorLock()
{
    void* lock = gCollectorLock.load(std::memory_order_acquire);
    if (lock == kUnresolved)
    {
        lock = dlsym(RTLD_DEFAULT, "GC_allocate_ml");
        gCollectorLock.store(lock, std::memory_order_release);
    }
    return static_cast<pthread_mutex_t*>(lock);
}
} // namespace

// The executable's definition takes the place of the sanitizer's for every library; every other
// mutex goes straight to the sanitizer's own.
extern "C" int pthread_mutex_lock(pthread_mutex_t* mutex)
{
    if (mutex != CollectorLock())
        return __interceptor_pthread_mutex_lock(mutex);
    for (;;)
    {
        const int result = __interceptor_pthread_mutex_trylock(mutex);
        if (result != EBUSY)
            return result;
        usleep(20);
    }
}
#endif

#if defined(ILVAR_SANITIZER_BUILD) && !defined(ILVAR_TSAN_BUILD)
// Libraries stay loaded until the process ends, so the leak check at exit still scans the data
// they keep pointers in: the GL driver is unloaded when its display is closed, and every block
// only its globals pointed to would be reported as leaked. The executable's definition takes the
// place of the system's for every library.
extern "C" int dlclose(void*)
{
    return 0;
}
#endif
