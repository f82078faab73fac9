// The floor of the player's start-up: what any program on this host needs before a first frame of
// the demo, and nothing of the engine. An EGL context on Mesa's surfaceless platform made current,
// the scripting runtime started over the same class libraries, the player's assemblies loaded, and
// the main data file read. It prints "ready" once all of that is done, then shuts the runtime and
// the display down as the player does at its exit.
// Usage: bench_bare_startup_floor <data folder>
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>
#include <mono/jit/jit.h>
#include <mono/metadata/appdomain.h>
#include <mono/metadata/assembly.h>
#include <mono/metadata/mono-config.h>
#include <mono/metadata/threads.h>

#include <cstdio>
#include <string>
#include <vector>

namespace
{
bool StartDisplay(EGLDisplay& display, EGLContext& context)
{
    auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (getPlatformDisplay == nullptr)
        return false;
    display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr))
        return false;
    const EGLint configAttributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT, EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_NONE};
    EGLConfig config;
    EGLint count = 0;
    if (!eglChooseConfig(display, configAttributes, &config, 1, &count) || count == 0 || !eglBindAPI(EGL_OPENGL_ES_API))
        return false;
    const EGLint contextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
    if (context == EGL_NO_CONTEXT || !eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context))
        return false;
    // The driver compiles its first state here, as the player's device creation makes it do.
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glFinish();
    return true;
}

bool ReadFile(const std::string& path, std::vector<char>& bytes)
{
    FILE* file = fopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    fseek(file, 0, SEEK_END);
    bytes.resize(size_t(ftell(file)));
    fseek(file, 0, SEEK_SET);
    const bool read = fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
    fclose(file);
    return read;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: %s <data folder>\n", argv[0]);
        return 2;
    }
    const std::string data = argv[1];
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
    if (!StartDisplay(display, context))
    {
        fprintf(stderr, "no EGL context\n");
        return 1;
    }

    // The player's search paths: assembly root, class libraries, the data folder's Managed.
    const std::string managed = data + "/Managed";
    mono_set_dirs(ILVAR_MONO_ASSEMBLY_ROOT, ILVAR_MONO_CONFIG_DIR);
    mono_set_assemblies_path((std::string(ILVAR_MONO_ASSEMBLY_ROOT) + ":" + ILVAR_MONO_CLASS_LIBRARY_DIR + ":" + managed).c_str());
    mono_config_parse(nullptr);
    MonoDomain* domain = mono_jit_init_version("Floor", "v4.0.30319");
    if (domain == nullptr)
        return 1;
    mono_thread_set_main(mono_thread_current());
    for (const char* assembly : {"IlvarEngine.dll", "IlvarGame.dll"})
        if (mono_domain_assembly_open(domain, (managed + "/" + assembly).c_str()) == nullptr)
        {
            fprintf(stderr, "could not load %s\n", assembly);
            return 1;
        }
    std::vector<char> mainData;
    if (!ReadFile(data + "/mainData", mainData))
    {
        fprintf(stderr, "no mainData\n");
        return 1;
    }
    printf("ready\n");
    fflush(stdout);

    // As the player's shut-down: the runtime marked as shutting down, its final clean-up left to
    // the end of the process (in this collector build it always waits out a 2 s time-out).
    mono_runtime_set_shutting_down();
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display, context);
    eglTerminate(display);
    return 0;
}
