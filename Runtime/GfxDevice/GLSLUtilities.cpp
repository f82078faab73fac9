/*
 * Edits GLSL ES programs as plain text, finding every insertion point by string search rather than
 * by parsing. One path cuts a named conditional block out of a combined source; the other adds fog
 * to a vertex and fragment pair. Fog patching works on copies: it puts declarations in front,
 * computes the factor after the position write, then redirects the fragment output through a
 * temporary. The callers' strings change only after both stages have succeeded. The two search
 * helpers at the end serve the patching and the varying count.
 */
#include "Runtime/GfxDevice/GLSLUtilities.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"

#include <cstring>

namespace
{
// The same identifier is spelled out in the declaration below and in the fog lines of
// PatchGLSLFog, so all of them must change together.
const char kFogTemporary[] = "_patchFragColor";
const char kFogTemporaryDeclaration[] = "lowp vec4 _patchFragColor;\n";

// Fog computation per mode (index mode - 1), written right after the gl_Position statement.
const char* const kVertexFogWithoutRoom[3] = {
    "  _ilvar_FogVar = clamp (_ilvar_FogParams.z * gl_Position.z + _ilvar_FogParams.w, 0.0, 1.0);\n",
    "  float _patchFog = _ilvar_FogParams.y * gl_Position.z;\n"
    "  _ilvar_FogVar = clamp (exp2(-_patchFog), 0.0, 1.0);\n",
    "  float _patchFog = _ilvar_FogParams.x * gl_Position.z;\n"
    "  _patchFog = _patchFog * _patchFog;\n"
    "  _ilvar_FogVar = clamp (exp2(-_patchFog), 0.0, 1.0);\n",
};
// The factor is widened to a vec4 with alpha 1, which makes the premultiplied alpha FogColor.a *
// (1 - 1) = 0, so the fragment's multiply-add leaves alpha alone. With a factor of 0.25 the colour
// becomes 0.25 * colour + 0.75 * fog, the same as the mix form.
const char* const kVertexFogWithRoom[3] = {
    "  _ilvar_FogVar = vec4(clamp (_ilvar_FogParams.z * gl_Position.z + _ilvar_FogParams.w, 0.0, 1.0)); _ilvar_FogVar.a = 1.0;\n"
    "  _ilvar_FogColorPreMul = _ilvar_FogColor * (vec4(1.0)-_ilvar_FogVar);\n",
    "  float _patchFog = _ilvar_FogParams.y * gl_Position.z;\n"
    "  _ilvar_FogVar = vec4(clamp (exp2(-_patchFog), 0.0, 1.0)); _ilvar_FogVar.a = 1.0;\n"
    "  _ilvar_FogColorPreMul = _ilvar_FogColor * (vec4(1.0)-_ilvar_FogVar);\n",
    "  float _patchFog = _ilvar_FogParams.x * gl_Position.z;\n"
    "  _patchFog = _patchFog * _patchFog;\n"
    "  _ilvar_FogVar = vec4(clamp (exp2(-_patchFog), 0.0, 1.0)); _ilvar_FogVar.a = 1.0;\n"
    "  _ilvar_FogColorPreMul = _ilvar_FogColor * (vec4(1.0)-_ilvar_FogVar);\n",
};

// Just past the statement that contains `from`: after its ";" and any line breaks that follow.
// npos when there is no ";" or nothing follows.
size_t StatementEnd(const std::string& text, size_t from)
{
    size_t end = text.find(';', from);
    if (end == std::string::npos)
        return std::string::npos;
    ++end;
    // Skipping the line breaks makes inserted text start on a line of its own. For "a;\n\nb"
    // searched from 0 the answer is 4, the index of "b".
    while (end < text.size() && (text[end] == '\n' || text[end] == '\r'))
        ++end;
    // Reaching the end of the text counts as failure, because a statement inside a function body
    // has at least the closing brace after it.
    return end < text.size() ? end : std::string::npos;
}

bool IsGlslSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
} // namespace

std::string ExtractSection(const std::string& name, std::string& text)
{
    const std::string marker = "#ifdef " + name;
    const size_t markerPos = text.find(marker);
    if (markerPos == std::string::npos)
        return std::string();
    const size_t sectionStart = markerPos + marker.size();

    size_t scan = sectionStart;
    // The marker's own "#ifdef" is already open, so counting starts at 1. A block holding one
    // nested "#if" goes 1, 2, 1, 0, and the "#endif" that brings it to 0 is the matching one.
    int depth = 1;
    size_t endifPos = std::string::npos;
    while (depth > 0)
    {
        endifPos = text.find("#endif", scan);
        if (endifPos == std::string::npos)
            return std::string();
        // Searching for "#if" also finds "#ifdef" and "#ifndef", but never "#endif". Whichever
        // directive comes first is consumed, and the scan resumes just behind it.
        const size_t ifPos = text.find("#if", scan);
        if (ifPos != std::string::npos && ifPos < endifPos)
        {
            ++depth;
            scan = ifPos + 3;
        }
        else
        {
            --depth;
            scan = endifPos + 6;
        }
    }

    std::string section = text.substr(sectionStart, endifPos - sectionStart);
    // Six characters of "#endif" plus the one after it. When the text ends right at "#endif", this
    // is one past the size, and the check below keeps substr from throwing.
    const size_t rest = endifPos + 7;
    text = text.substr(0, markerPos) + (rest < text.size() ? text.substr(rest) : std::string());
    return section;
}

bool PatchGLSLFog(std::string& vertexSource, std::string& fragmentSource, int fogMode, bool roomForVertexFog)
{
    if (fogMode < 1 || fogMode > 3)
        return false;

    // All edits go to copies, so the early returns below need no undo.
    std::string vertex = vertexSource;
    std::string fragment = fragmentSource;
    // Kept as a string because its length later marks where the program's own text begins in the
    // patched fragment source.
    const std::string fragmentDeclarations = roomForVertexFog
                                                 ? "varying lowp vec4 _ilvar_FogColorPreMul;\nvarying lowp vec4 _ilvar_FogVar;\n"
                                                 : "uniform lowp vec4 _ilvar_FogColor;\nvarying lowp float _ilvar_FogVar;\n";
    if (roomForVertexFog)
        vertex.insert(0, "uniform highp vec4 _ilvar_FogParams;\nuniform lowp vec4 _ilvar_FogColor;\n"
                         "varying lowp vec4 _ilvar_FogColorPreMul;\nvarying lowp vec4 _ilvar_FogVar;\n");
    else
        vertex.insert(0, "uniform highp vec4 _ilvar_FogParams;\nvarying lowp float _ilvar_FogVar;\n");
    fragment.insert(0, fragmentDeclarations);

    const size_t position = vertex.find("gl_Position");
    if (position == std::string::npos)
        return false;
    const size_t vertexInsert = StatementEnd(vertex, position);
    if (vertexInsert == std::string::npos)
        return false;
    vertex.insert(vertexInsert, (roomForVertexFog ? kVertexFogWithRoom : kVertexFogWithoutRoom)[fogMode - 1]);

    // gl_FragData[0] is preferred over gl_FragColor. The name found is remembered so that the
    // final assignment writes the same output the program used.
    std::string output = "gl_FragData[0]";
    size_t write = fragment.find(output);
    if (write == std::string::npos)
    {
        output = "gl_FragColor";
        write = fragment.find(output);
        if (write == std::string::npos)
            return false;
    }
    // The first occurrence starts at `write` and text before it is untouched, so `write` stays
    // valid and now points at the temporary. Reads of the output are redirected as well as writes.
    ReplaceAll(fragment, output, kFogTemporary);

    size_t statementEnd = StatementEnd(fragment, write);
    if (statementEnd == std::string::npos)
        return false;

    // The temporary is declared at the start of the first write's statement. The search stays
    // inside the program's own text: a write with no "{" or ";" before it is not in a function body.
    size_t scope = std::string::npos;
    // Walks backwards from the write to the nearest "{" or ";". Stopping at the length of the
    // inserted declarations keeps their semicolons from being taken for the start of a statement.
    for (size_t i = write; i > fragmentDeclarations.size(); --i)
    {
        const char c = fragment[i - 1];
        if (c == '{' || c == ';')
        {
            scope = i - 1;
            break;
        }
    }
    if (scope == std::string::npos)
        return false;
    // Skipping white space stops at the write at the latest, since the write itself is not a
    // space. The declaration therefore lands before the first use.
    size_t declaration = scope + 1;
    while (declaration < fragment.size() && IsGlslSpace(fragment[declaration]))
        ++declaration;
    // Preprocessor lines between that statement and the write (the "#endif" of a block the
    // previous statement sits in) would hide the declaration from the write: it goes after them,
    // in the write's own region.
    while (declaration < write && fragment[declaration] == '#')
    {
        const size_t end = fragment.find('\n', declaration);
        if (end == std::string::npos || end >= write)
            break;
        declaration = end + 1;
        while (declaration < write && IsGlslSpace(fragment[declaration]))
            ++declaration;
    }
    fragment.insert(declaration, kFogTemporaryDeclaration);
    // The declaration went in ahead of the end of the statement, so that offset moves by the
    // inserted length; otherwise the fog line would land inside the statement.
    statementEnd += strlen(kFogTemporaryDeclaration);

    // A factor of 1 keeps the program's colour and 0 gives pure fog. The mix form touches only
    // rgb, so alpha passes through in both variants.
    std::string fogLine = roomForVertexFog ? "  _patchFragColor = _patchFragColor * _ilvar_FogVar + _ilvar_FogColorPreMul; "
                                           : "  _patchFragColor.rgb = mix (_ilvar_FogColor.rgb, _patchFragColor.rgb, _ilvar_FogVar); ";
    fogLine += output + " = _patchFragColor;\n";
    fragment.insert(statementEnd, fogLine);

    vertexSource.swap(vertex);
    fragmentSource.swap(fragment);
    return true;
}

bool HasRoomForFogVaryings(const std::string& vertexSource)
{
    // With 8 varying vectors, a source with 6 matches passes (6 + 2 = 8) and one with 7 does not.
    return gGraphicsCaps.maxVaryingVectors >= CountOccurrences(vertexSource, "varying ") + 2;
}

bool IsUniformArrayName(const char* name, int length, int arraySize, bool& outEndsWithIndex0)
{
    // The minimum of 4 requires at least one character before "[0]". The suffix is located through
    // `length`, and the flag is written on both outcomes.
    outEndsWithIndex0 = length >= 4 && strncmp(name + length - 3, "[0]", 3) == 0;
    return arraySize > 1 || outEndsWithIndex0;
}

void ReplaceAll(std::string& text, const std::string& find, const std::string& replacement)
{
    if (find.empty())
        return;
    size_t position = 0;
    while ((position = text.find(find, position)) != std::string::npos)
    {
        text.replace(position, find.size(), replacement);
        // Continuing behind the inserted text keeps a replacement that contains `find` from being
        // matched again: "a" to "aa" turns "aa" into "aaaa" and stops.
        position += replacement.size();
    }
}

int CountOccurrences(const std::string& text, const std::string& find)
{
    // An empty string matches at each position and would advance the search by 0, so the loop
    // below would not end.
    if (find.empty())
        return 0;
    int count = 0;
    for (size_t position = text.find(find); position != std::string::npos; position = text.find(find, position + find.size()))
        ++count;
    return count;
}
