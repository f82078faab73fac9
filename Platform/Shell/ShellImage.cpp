/*
 * Decodes PNG files into RGBA pixels and draws them as one textured quad with a small ES 2.0
 * program. PresentShellImage and DrawShellImage validate their input with CanDraw, choose a
 * framebuffer and pass it to DrawImage; only the first clears and presents. DrawImage switches to
 * the surface's context, builds the program and texture for that one call, draws the corners
 * PlaceQuad computes, then frees both and rebinds the previous framebuffer.
 */
#include "Platform/Shell/ShellImage.h"

#include "Platform/Shell/RenderingSurface.h"
#include "Platform/Shell/ShellGLFunctions.h"
#include "Platform/Shell/ShellPlatformInternal.h"

#include <png.h>

#include <cmath>
#include <cstring>

namespace
{
// LinkImageProgram binds the shader inputs to these indices, and DrawImage feeds its vertex arrays
// to the same ones.
const GLuint kPositionAttribute = 0;
const GLuint kTexcoordAttribute = 1;

const char* const kVertexShader =
    "attribute vec2 a_position;\n"
    "attribute vec2 a_texcoord;\n"
    "varying vec2 v_texcoord;\n"
    "void main()\n"
    "{\n"
    "    v_texcoord = a_texcoord;\n"
    "    gl_Position = vec4(a_position, 0.0, 1.0);\n"
    "}\n";
const char* const kFragmentShader =
    "precision mediump float;\n"
    "uniform sampler2D u_image;\n"
    "varying vec2 v_texcoord;\n"
    "void main()\n"
    "{\n"
    "    gl_FragColor = texture2D(u_image, v_texcoord);\n"
    "}\n";

// Returns a compiled shader that the caller must delete, or 0 with nothing left to free.
GLuint CompileShader(const ShellGLFunctions& gl, GLenum type, const char* source)
{
    GLuint shader = gl.CreateShader(type);
    ReportGLError(ILVAR_SHELL_SOURCE_FILE, __LINE__);
    if (shader == 0)
        return 0;
    GLES_CHK(gl.ShaderSource(shader, 1, &source, nullptr));
    GLES_CHK(gl.CompileShader(shader));
    GLint compiled = 0;
    GLES_CHK(gl.GetShaderiv(shader, GL_COMPILE_STATUS, &compiled));
    if (compiled == 0)
    {
        GLES_CHK(gl.DeleteShader(shader));
        return 0;
    }
    return shader;
}

// The program that copies a texture onto the quad; 0 when it does not build.
GLuint LinkImageProgram(const ShellGLFunctions& gl)
{
    GLuint vertex = CompileShader(gl, GL_VERTEX_SHADER, kVertexShader);
    GLuint fragment = CompileShader(gl, GL_FRAGMENT_SHADER, kFragmentShader);
    // One failed shader is enough to skip the program; the one that compiled is still deleted
    // below.
    GLuint program = vertex != 0 && fragment != 0 ? gl.CreateProgram() : 0;
    ReportGLError(ILVAR_SHELL_SOURCE_FILE, __LINE__);
    if (program != 0)
    {
        GLES_CHK(gl.AttachShader(program, vertex));
        GLES_CHK(gl.AttachShader(program, fragment));
        // Attribute locations take effect at link time, so both are bound before LinkProgram.
        GLES_CHK(gl.BindAttribLocation(program, kPositionAttribute, "a_position"));
        GLES_CHK(gl.BindAttribLocation(program, kTexcoordAttribute, "a_texcoord"));
        GLES_CHK(gl.LinkProgram(program));
        GLint linked = 0;
        GLES_CHK(gl.GetProgramiv(program, GL_LINK_STATUS, &linked));
        if (linked == 0)
        {
            GLES_CHK(gl.DeleteProgram(program));
            program = 0;
        }
    }
    // Attached shaders go with the program.
    if (vertex != 0)
        GLES_CHK(gl.DeleteShader(vertex));
    if (fragment != 0)
        GLES_CHK(gl.DeleteShader(fragment));
    return program;
}

// The quad as a triangle strip of (x, y, u, v): the view's corners turned about the screen's
// centre, in clip space; v = 0 is the image's top row.
void PlaceQuad(const ShellImagePlacement& placement, float vertices[16])
{
    const float cosine = std::cos(placement.angle);
    const float sine = std::sin(placement.angle);
    const float corners[4][2] = {{-1.0f, 1.0f}, {1.0f, 1.0f}, {-1.0f, -1.0f}, {1.0f, -1.0f}};
    for (int i = 0; i < 4; ++i)
    {
        // Points from the centre, y downwards as on screen.
        float x = corners[i][0] * placement.width * 0.5f;
        float y = corners[i][1] * placement.height * 0.5f;
        // With y pointing down, a positive angle turns clockwise: at a quarter turn the point
        // (160, 0) becomes (0, 160), straight below the centre.
        float turnedX = x * cosine - y * sine;
        float turnedY = x * sine + y * cosine;
        // Half the screen maps to 1, and y flips because clip space points up. On a 320 × 480
        // screen, the corner (-160, 240) of an unturned, centred, full-size view becomes (-1, -1)
        // with u = 0 and v = 1, the image's bottom left.
        vertices[i * 4 + 0] = (turnedX + placement.centerX) / (placement.screenWidth * 0.5f);
        vertices[i * 4 + 1] = -(turnedY + placement.centerY) / (placement.screenHeight * 0.5f);
        vertices[i * 4 + 2] = (corners[i][0] + 1.0f) * 0.5f;
        vertices[i * 4 + 3] = (corners[i][1] + 1.0f) * 0.5f;
    }
}

// The checks that return false come before the framebuffer is bound, so a refusal leaves nothing
// drawn. The caller has already run CanDraw.
bool DrawImage(IlvarRenderingSurface* surface, const ShellImage& image, const ShellImagePlacement& placement, unsigned framebuffer,
               int width, int height, bool clear)
{
    ContextSwitchScope scope(surface->context);
    if (!scope.Ok())
        return false;
    // ShellGL chooses its table by the current context, so the context switch has to come first.
    const ShellGLFunctions& gl = ShellGL();
    if (!gl.complete || !gl.programs)
        return false;
    GLint maxSize = 0;
    GLES_CHK(gl.GetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize));
    if (image.width > maxSize || image.height > maxSize)
        return false;
    GLuint program = LinkImageProgram(gl);
    if (program == 0)
        return false;

    GLint viewport[4] = {0, 0, 0, 0};
    GLES_CHK(gl.GetIntegerv(GL_VIEWPORT, viewport));
    GLint boundFramebuffer = 0;
    GLES_CHK(gl.GetIntegerv(GL_FRAMEBUFFER_BINDING, &boundFramebuffer));
    GLES_CHK(gl.BindFramebuffer(GL_FRAMEBUFFER, framebuffer));
    GLES_CHK(gl.Viewport(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height)));
    // Each of these could drop or clip the quad, and the scissor would also limit the clear. They
    // stay off afterwards, which is GL's default.
    const GLenum off[] = {GL_DEPTH_TEST, GL_STENCIL_TEST, GL_SCISSOR_TEST, GL_CULL_FACE};
    for (GLenum capability : off)
        GLES_CHK(gl.Disable(capability));
    if (clear)
    {
        GLES_CHK(gl.ClearColor(placement.clearColor[0], placement.clearColor[1], placement.clearColor[2], placement.clearColor[3]));
        GLES_CHK(gl.Clear(GL_COLOR_BUFFER_BIT));
    }

    GLuint texture = 0;
    GLES_CHK(gl.GenTextures(1, &texture));
    GLES_CHK(gl.ActiveTexture(GL_TEXTURE0));
    GLES_CHK(gl.BindTexture(GL_TEXTURE_2D, texture));
    // Sides of any length: no mipmaps, clamped.
    GLES_CHK(gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR));
    GLES_CHK(gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR));
    GLES_CHK(gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE));
    GLES_CHK(gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE));
    // Rows are width × 4 bytes, so GL's default unpack alignment of 4 expects no padding between
    // them.
    GLES_CHK(gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, image.width, image.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, image.pixels.data()));

    float vertices[16];
    PlaceQuad(placement, vertices);
    // With no buffer bound, VertexAttribPointer takes an address in client memory; with one bound,
    // the address would be read as an offset into it. GL reads the array at DrawArrays, so
    // vertices must live until then.
    GLES_CHK(gl.BindBuffer(GL_ARRAY_BUFFER, 0));
    GLES_CHK(gl.UseProgram(program));
    GLint sampler = gl.GetUniformLocation(program, "u_image");
    ReportGLError(ILVAR_SHELL_SOURCE_FILE, __LINE__);
    // Texture unit 0, where the image was bound above.
    GLES_CHK(gl.Uniform1i(sampler, 0));
    GLES_CHK(gl.VertexAttribPointer(kPositionAttribute, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float), vertices));
    // Each vertex is four floats, and the texture coordinates start after x and y.
    GLES_CHK(gl.VertexAttribPointer(kTexcoordAttribute, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float), vertices + 2));
    GLES_CHK(gl.EnableVertexAttribArray(kPositionAttribute));
    GLES_CHK(gl.EnableVertexAttribArray(kTexcoordAttribute));
    GLES_CHK(gl.Enable(GL_BLEND));
    // The pixels are not premultiplied, so the colour is scaled by its alpha here: white at alpha
    // 0.5 over black gives 0.5.
    GLES_CHK(gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA));
    GLES_CHK(gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4));

    GLES_CHK(gl.Disable(GL_BLEND));
    GLES_CHK(gl.BlendFunc(GL_ONE, GL_ZERO));
    GLES_CHK(gl.DisableVertexAttribArray(kPositionAttribute));
    GLES_CHK(gl.DisableVertexAttribArray(kTexcoordAttribute));
    GLES_CHK(gl.UseProgram(0));
    GLES_CHK(gl.BindTexture(GL_TEXTURE_2D, 0));
    GLES_CHK(gl.DeleteTextures(1, &texture));
    GLES_CHK(gl.DeleteProgram(program));
    GLES_CHK(gl.Viewport(viewport[0], viewport[1], viewport[2], viewport[3]));
    GLES_CHK(gl.BindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(boundFramebuffer)));
    return true;
}

bool CanDraw(const IlvarRenderingSurface* surface, const ShellImage& image, const ShellImagePlacement& placement)
{
    // The product is taken in size_t because int could overflow for large sides. The size check
    // keeps TexImage2D within the pixel buffer, and the positive screen sides keep PlaceQuad from
    // dividing by zero.
    return surface != nullptr && surface->context != nullptr && image.width > 0 && image.height > 0 &&
           image.pixels.size() == static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 4 &&
           placement.screenWidth > 0.0f && placement.screenHeight > 0.0f;
}
} // namespace

bool LoadShellImagePNG(const std::string& path, ShellImage& image)
{
    image = ShellImage();
    png_image png;
    memset(&png, 0, sizeof(png));
    png.version = PNG_IMAGE_VERSION;
    // libpng frees its state itself when a read fails.
    if (png_image_begin_read_from_file(&png, path.c_str()) == 0)
        return false;
    // Checked before any pixel memory is allocated: 4096 × 4096 × 4 bytes caps it at 64 MiB.
    if (png.width == 0 || png.height == 0 || png.width > static_cast<png_uint_32>(kMaxShellImageSide) ||
        png.height > static_cast<png_uint_32>(kMaxShellImageSide))
    {
        png_image_free(&png);
        return false;
    }
    // PNG_IMAGE_SIZE depends on the format, so the format is set first.
    png.format = PNG_FORMAT_RGBA;
    std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(png));
    if (png_image_finish_read(&png, nullptr, pixels.data(), 0, nullptr) == 0)
        return false;
    image.width = static_cast<int>(png.width);
    image.height = static_cast<int>(png.height);
    // Filled only after a full read, so a failure leaves the image empty.
    image.pixels.swap(pixels);
    return true;
}

bool PresentShellImage(IlvarRenderingSurface* surface, const ShellImage& image, const ShellImagePlacement& placement)
{
    if (!CanDraw(surface, image, placement) || surface->systemFB == 0)
        return false;
    if (!DrawImage(surface, image, placement, surface->systemFB, static_cast<int>(surface->systemW), static_cast<int>(surface->systemH), true))
        return false;
    // A failed draw has already returned, so the drawable is presented only with the image on it.
    PresentRenderingSurface(surface, true);
    BindRenderFramebuffer(surface);
    return true;
}

bool DrawShellImage(IlvarRenderingSurface* surface, const ShellImage& image, const ShellImagePlacement& placement)
{
    if (!CanDraw(surface, image, placement))
        return false;
    unsigned framebuffer = 0;
    int width = 0, height = 0;
    GetPresentedFramebuffer(surface, framebuffer, width, height);
    if (width <= 0 || height <= 0)
        return false;
    return DrawImage(surface, image, placement, framebuffer, width, height, false);
}
