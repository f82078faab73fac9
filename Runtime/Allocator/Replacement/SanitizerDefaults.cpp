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
extern "C" const char* __tsan_default_suppressions()
{
    return "race:swrast_dri.so\n"
           "mutex:swrast_dri.so\n";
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
