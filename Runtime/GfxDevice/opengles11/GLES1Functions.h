#pragma once
// The OpenGL ES 1.1 entry points the fixed-function device uses, as one table filled through the
// context layer's lookup (as the OpenGL ES 2.0 device's gGL). Device code calls GL only through
// gGLES1, so a test can install a lookup that records or fakes any call, then reload the table.
// Only the files of this folder include the OpenGL ES 1.1 headers.
// Main thread only (the thread that owns the current context).

#include "Platform/GLContext/GLContext.h"

#include <GLES/gl.h>
#include <GLES/glext.h>

// (return type, name without "gl", parameter list). Core functions: loading fails without them.
#define ILVAR_GLES1_CORE_FUNCTIONS(X) \
    X(void, ActiveTexture, (GLenum texture)) \
    X(void, AlphaFunc, (GLenum func, GLfloat ref)) \
    X(void, BindBuffer, (GLenum target, GLuint buffer)) \
    X(void, BindTexture, (GLenum target, GLuint texture)) \
    X(void, BlendFunc, (GLenum sfactor, GLenum dfactor)) \
    X(void, BufferData, (GLenum target, GLsizeiptr size, const void* data, GLenum usage)) \
    X(void, Clear, (GLbitfield mask)) \
    X(void, ClearColor, (GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha)) \
    X(void, ClearDepthf, (GLfloat d)) \
    X(void, ClearStencil, (GLint s)) \
    X(void, ClientActiveTexture, (GLenum texture)) \
    X(void, Color4f, (GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha)) \
    X(void, ColorMask, (GLboolean red, GLboolean green, GLboolean blue, GLboolean alpha)) \
    X(void, ColorPointer, (GLint size, GLenum type, GLsizei stride, const void* pointer)) \
    X(void, CompressedTexImage2D, (GLenum target, GLint level, GLenum internalformat, GLsizei width, GLsizei height, GLint border, GLsizei imageSize, const void* data)) \
    X(void, CopyTexSubImage2D, (GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint x, GLint y, GLsizei width, GLsizei height)) \
    X(void, CullFace, (GLenum mode)) \
    X(void, DeleteBuffers, (GLsizei n, const GLuint* buffers)) \
    X(void, DeleteTextures, (GLsizei n, const GLuint* textures)) \
    X(void, DepthFunc, (GLenum func)) \
    X(void, DepthMask, (GLboolean flag)) \
    X(void, Disable, (GLenum cap)) \
    X(void, DisableClientState, (GLenum array)) \
    X(void, DrawArrays, (GLenum mode, GLint first, GLsizei count)) \
    X(void, DrawElements, (GLenum mode, GLsizei count, GLenum type, const void* indices)) \
    X(void, Enable, (GLenum cap)) \
    X(void, EnableClientState, (GLenum array)) \
    X(void, Finish, (void)) \
    X(void, Flush, (void)) \
    X(void, Fogf, (GLenum pname, GLfloat param)) \
    X(void, Fogfv, (GLenum pname, const GLfloat* params)) \
    X(void, Fogx, (GLenum pname, GLfixed param)) \
    X(void, FrontFace, (GLenum mode)) \
    X(void, GenBuffers, (GLsizei n, GLuint* buffers)) \
    X(void, GenTextures, (GLsizei n, GLuint* textures)) \
    X(GLenum, GetError, (void)) \
    X(void, GetFloatv, (GLenum pname, GLfloat* data)) \
    X(void, GetIntegerv, (GLenum pname, GLint* data)) \
    X(const GLubyte*, GetString, (GLenum name)) \
    X(void, Hint, (GLenum target, GLenum mode)) \
    X(void, LightModelf, (GLenum pname, GLfloat param)) \
    X(void, LightModelfv, (GLenum pname, const GLfloat* params)) \
    X(void, Lightf, (GLenum light, GLenum pname, GLfloat param)) \
    X(void, Lightfv, (GLenum light, GLenum pname, const GLfloat* params)) \
    X(void, LoadIdentity, (void)) \
    X(void, LoadMatrixf, (const GLfloat* m)) \
    X(void, Materialf, (GLenum face, GLenum pname, GLfloat param)) \
    X(void, Materialfv, (GLenum face, GLenum pname, const GLfloat* params)) \
    X(void, MatrixMode, (GLenum mode)) \
    X(void, NormalPointer, (GLenum type, GLsizei stride, const void* pointer)) \
    X(void, PixelStorei, (GLenum pname, GLint param)) \
    X(void, PolygonOffset, (GLfloat factor, GLfloat units)) \
    X(void, ReadPixels, (GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, void* pixels)) \
    X(void, Scissor, (GLint x, GLint y, GLsizei width, GLsizei height)) \
    X(void, StencilFunc, (GLenum func, GLint ref, GLuint mask)) \
    X(void, StencilMask, (GLuint mask)) \
    X(void, StencilOp, (GLenum fail, GLenum zfail, GLenum zpass)) \
    X(void, TexCoordPointer, (GLint size, GLenum type, GLsizei stride, const void* pointer)) \
    X(void, TexEnvf, (GLenum target, GLenum pname, GLfloat param)) \
    X(void, TexEnvfv, (GLenum target, GLenum pname, const GLfloat* params)) \
    X(void, TexEnvi, (GLenum target, GLenum pname, GLint param)) \
    X(void, TexImage2D, (GLenum target, GLint level, GLint internalformat, GLsizei width, GLsizei height, GLint border, GLenum format, GLenum type, const void* pixels)) \
    X(void, TexParameteri, (GLenum target, GLenum pname, GLint param)) \
    X(void, TexSubImage2D, (GLenum target, GLint level, GLint xoffset, GLint yoffset, GLsizei width, GLsizei height, GLenum format, GLenum type, const void* pixels)) \
    X(void, VertexPointer, (GLint size, GLenum type, GLsizei stride, const void* pointer)) \
    X(void, Viewport, (GLint x, GLint y, GLsizei width, GLsizei height))

// Extension functions: looked up only when their extension is listed (null otherwise).
#define ILVAR_GLES1_EXTENSION_FUNCTIONS(X) \
    X(void, BindFramebufferOES, (GLenum target, GLuint framebuffer)) \
    X(void, BindRenderbufferOES, (GLenum target, GLuint renderbuffer)) \
    X(GLenum, CheckFramebufferStatusOES, (GLenum target)) \
    X(void, DeleteFramebuffersOES, (GLsizei n, const GLuint* framebuffers)) \
    X(void, DeleteRenderbuffersOES, (GLsizei n, const GLuint* renderbuffers)) \
    X(void, FramebufferRenderbufferOES, (GLenum target, GLenum attachment, GLenum renderbuffertarget, GLuint renderbuffer)) \
    X(void, FramebufferTexture2DOES, (GLenum target, GLenum attachment, GLenum textarget, GLuint texture, GLint level)) \
    X(void, GenFramebuffersOES, (GLsizei n, GLuint* framebuffers)) \
    X(void, GenRenderbuffersOES, (GLsizei n, GLuint* renderbuffers)) \
    X(void, GenerateMipmapOES, (GLenum target)) \
    X(void, GetFramebufferAttachmentParameterivOES, (GLenum target, GLenum attachment, GLenum pname, GLint* params)) \
    X(void, RenderbufferStorageOES, (GLenum target, GLenum internalformat, GLsizei width, GLsizei height)) \
    X(void, GenVertexArraysOES, (GLsizei n, GLuint* arrays)) \
    X(void, BindVertexArrayOES, (GLuint array)) \
    X(void, DeleteVertexArraysOES, (GLsizei n, const GLuint* arrays))

struct GLES1Functions
{
#define ILVAR_GLES1_MEMBER(ret, name, params) ret(GL_APIENTRY* name) params = nullptr;
    ILVAR_GLES1_CORE_FUNCTIONS(ILVAR_GLES1_MEMBER)
    ILVAR_GLES1_EXTENSION_FUNCTIONS(ILVAR_GLES1_MEMBER)
#undef ILVAR_GLES1_MEMBER
};

extern GLES1Functions gGLES1;

// Fills the core part of gGLES1 through the context layer's lookup; false (and an error logged)
// when a core function is missing. Clears the extension part, and makes gGLES1.GetString the one
// the renderer information and the extension queries read.
bool LoadGLES1Functions();

// Looks up the extension functions whose extensions QueryGLExtension lists.
void LoadGLES1ExtensionFunctions();
