#pragma once
// The GL entry points of the shell's surfaces and presents. Internal to Platform/Shell: nothing
// outside this folder sees GL types. Looked up through the context layer's lookup, so a test can
// record or fake any call and then reload the table. Main thread only.

#define GL_GLES_PROTOTYPES 0
#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

// OpenGL ES 3.0 names the 2.0 headers lack (the multisample functions Mesa offers).
#define ILVAR_GL_READ_FRAMEBUFFER 0x8CA8
#define ILVAR_GL_DRAW_FRAMEBUFFER 0x8CA9
#define ILVAR_GL_FRAMEBUFFER_BINDING 0x8CA6
#define ILVAR_GL_MAX_SAMPLES 0x8D57

// (return type, name without "gl", parameters, name on OpenGL ES 1.1, where framebuffer objects
// are an OES extension).
#define ILVAR_SHELL_GL_FUNCTIONS(X) \
    X(GLenum, GetError, (void), "glGetError") \
    X(const GLubyte*, GetString, (GLenum name), "glGetString") \
    X(void, GetIntegerv, (GLenum pname, GLint* data), "glGetIntegerv") \
    X(void, Flush, (void), "glFlush") \
    X(void, Finish, (void), "glFinish") \
    X(void, Viewport, (GLint x, GLint y, GLsizei width, GLsizei height), "glViewport") \
    X(void, ClearColor, (GLfloat r, GLfloat g, GLfloat b, GLfloat a), "glClearColor") \
    X(void, Clear, (GLbitfield mask), "glClear") \
    X(void, Disable, (GLenum cap), "glDisable") \
    X(void, Enable, (GLenum cap), "glEnable") \
    X(GLboolean, IsEnabled, (GLenum cap), "glIsEnabled") \
    X(void, GetFloatv, (GLenum pname, GLfloat* data), "glGetFloatv") \
    X(void, ColorMask, (GLboolean r, GLboolean g, GLboolean b, GLboolean a), "glColorMask") \
    X(void, ReadPixels, (GLint x, GLint y, GLsizei w, GLsizei h, GLenum format, GLenum type, void* pixels), "glReadPixels") \
    X(void, GenTextures, (GLsizei n, GLuint* textures), "glGenTextures") \
    X(void, DeleteTextures, (GLsizei n, const GLuint* textures), "glDeleteTextures") \
    X(void, BindTexture, (GLenum target, GLuint texture), "glBindTexture") \
    X(void, TexParameteri, (GLenum target, GLenum pname, GLint param), "glTexParameteri") \
    X(void, TexImage2D, (GLenum target, GLint level, GLint internalformat, GLsizei width, GLsizei height, GLint border, \
                         GLenum format, GLenum type, const void* pixels), "glTexImage2D") \
    X(void, GenFramebuffers, (GLsizei n, GLuint* framebuffers), "glGenFramebuffersOES") \
    X(void, DeleteFramebuffers, (GLsizei n, const GLuint* framebuffers), "glDeleteFramebuffersOES") \
    X(void, BindFramebuffer, (GLenum target, GLuint framebuffer), "glBindFramebufferOES") \
    X(GLenum, CheckFramebufferStatus, (GLenum target), "glCheckFramebufferStatusOES") \
    X(void, FramebufferRenderbuffer, (GLenum target, GLenum attachment, GLenum rbtarget, GLuint renderbuffer), \
      "glFramebufferRenderbufferOES") \
    X(void, FramebufferTexture2D, (GLenum target, GLenum attachment, GLenum textarget, GLuint texture, GLint level), \
      "glFramebufferTexture2DOES") \
    X(void, GenRenderbuffers, (GLsizei n, GLuint* renderbuffers), "glGenRenderbuffersOES") \
    X(void, DeleteRenderbuffers, (GLsizei n, const GLuint* renderbuffers), "glDeleteRenderbuffersOES") \
    X(void, BindRenderbuffer, (GLenum target, GLuint renderbuffer), "glBindRenderbufferOES") \
    X(void, RenderbufferStorage, (GLenum target, GLenum internalformat, GLsizei width, GLsizei height), \
      "glRenderbufferStorageOES")

// OpenGL ES 2.0's drawing with programs, for the pictures the shell draws itself (absent on 1.1).
#define ILVAR_SHELL_GL2_FUNCTIONS(X) \
    X(void, BlendFunc, (GLenum sfactor, GLenum dfactor)) \
    X(void, ActiveTexture, (GLenum texture)) \
    X(void, BindBuffer, (GLenum target, GLuint buffer)) \
    X(GLuint, CreateShader, (GLenum type)) \
    X(void, ShaderSource, (GLuint shader, GLsizei count, const GLchar* const* string, const GLint* length)) \
    X(void, CompileShader, (GLuint shader)) \
    X(void, GetShaderiv, (GLuint shader, GLenum pname, GLint* params)) \
    X(void, DeleteShader, (GLuint shader)) \
    X(GLuint, CreateProgram, (void)) \
    X(void, AttachShader, (GLuint program, GLuint shader)) \
    X(void, BindAttribLocation, (GLuint program, GLuint index, const GLchar* name)) \
    X(void, LinkProgram, (GLuint program)) \
    X(void, GetProgramiv, (GLuint program, GLenum pname, GLint* params)) \
    X(void, UseProgram, (GLuint program)) \
    X(void, DeleteProgram, (GLuint program)) \
    X(GLint, GetUniformLocation, (GLuint program, const GLchar* name)) \
    X(void, Uniform1i, (GLint location, GLint v0)) \
    X(void, VertexAttribPointer, (GLuint index, GLint size, GLenum type, GLboolean normalized, GLsizei stride, const void* pointer)) \
    X(void, EnableVertexAttribArray, (GLuint index)) \
    X(void, DisableVertexAttribArray, (GLuint index)) \
    X(void, DrawArrays, (GLenum mode, GLint first, GLsizei count))

struct ShellGLFunctions
{
#define ILVAR_SHELL_GL_MEMBER(ret, name, params, es1) ret(GL_APIENTRYP name) params = nullptr;
    ILVAR_SHELL_GL_FUNCTIONS(ILVAR_SHELL_GL_MEMBER)
#undef ILVAR_SHELL_GL_MEMBER
#define ILVAR_SHELL_GL2_MEMBER(ret, name, params) ret(GL_APIENTRYP name) params = nullptr;
    ILVAR_SHELL_GL2_FUNCTIONS(ILVAR_SHELL_GL2_MEMBER)
#undef ILVAR_SHELL_GL2_MEMBER
    // Whether every function of the list above was found (never on API level 1).
    bool programs = false;
    // Optional: null where the context lacks them. The multisample pair is OpenGL ES 3.0's
    // (or the APPLE extension's where a driver lists it); discard is GL_EXT_discard_framebuffer.
    void(GL_APIENTRYP RenderbufferStorageMultisample)(GLenum target, GLsizei samples, GLenum internalformat, GLsizei width,
                                                      GLsizei height) = nullptr;
    void(GL_APIENTRYP BlitFramebuffer)(GLint srcX0, GLint srcY0, GLint srcX1, GLint srcY1, GLint dstX0, GLint dstY0, GLint dstX1,
                                       GLint dstY1, GLbitfield mask, GLenum filter) = nullptr;
    void(GL_APIENTRYP ResolveMultisampleFramebufferAPPLE)(void) = nullptr;
    void(GL_APIENTRYP DiscardFramebufferEXT)(GLenum target, GLsizei count, const GLenum* attachments) = nullptr;
    // Whether every function of the list above was found.
    bool complete = false;
    int apiLevel = 0;
};

// The table for the current shell context's API level (level 2 when none is current), loaded on
// first use.
const ShellGLFunctions& ShellGL();
// Forgets the loaded tables (after a test installs or removes a GL lookup).
void ReloadShellGLFunctions();
