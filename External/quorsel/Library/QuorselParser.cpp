/*
 * Recursive-descent parser that turns the scanner's tokens into a ParserShader tree, looking one
 * token ahead. Render state is inherited through a stack: a category, subshader or pass pushes a
 * copy of the enclosing state, changes it with state commands and pops it at its closing brace,
 * and a pass keeps the copy it ended with. The first syntax error is reported and makes the whole
 * call chain return false; there is no recovery, and what was already stored in the shader stays
 * there. The text must have been given to BeginScan, and the error list to SetParseErrorList,
 * before ParseQuorsel runs, because it does neither itself.
 */
#include "External/quorsel/Library/QuorselParser.h"

#include "External/quorsel/Library/ParseDriver.h"
#include "External/quorsel/Library/ParseTree.h"
#include "External/quorsel/Library/QuorselLexer.h"
#include "Runtime/GfxDevice/ShaderErrors.h"
#include "Runtime/Shaders/QuorselGlobals.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/Word.h"


namespace Quorsel
{
namespace
{
// Borrowed, never deleted here: the list must stay alive, or be replaced by null, for as long as
// reports can arrive. With null, reports are dropped.
ShaderErrors* gParseErrors = nullptr;

// The parse-stack budget: a category nests five entries deeper than its parent, the rest of a
// shader never needs more than the base.
const int kParseStackLimit = 10000;
const int kParseStackBase = 16;
const int kParseStackPerCategory = 5;

// Works on its own copy, so the caller's string is untouched. Pass names go through here, which
// makes spellings that differ only in letter case equal.
std::string UpperCase(std::string text)
{
    for (char& c : text)
        c = ToUpper(c);
    return text;
}

// Maps "vp" to 1 up to "dp" to 5, and anything else to -1. The comparison is case-sensitive and
// slot 0 is never returned. The result indexes programSlots, so kShaderTypeCount has to be at
// least 6.
int ProgramSlotOfType(const std::string& type)
{
    static const char* const kTypes[] = {"vp", "fp", "gp", "hp", "dp"};
    for (int i = 0; i < 5; ++i)
    {
        if (type == kTypes[i])
            return i + 1;
    }
    return -1;
}

// Tags given again in an inner or later block keep the value they already have.
void MergeTagsKeepingExisting(ParserTagMap& into, const ParserTagMap& tags)
{
    // emplace does nothing when the key is present, and that is what makes the first value win.
    // With a tag set to 1 in a category and to 2 in a pass inside it, the pass ends up with 1.
    // Assigning through [] would reverse this.
    for (const auto& [key, value] : tags)
        into.emplace(key, value);
}

// Holds the state of one parse and is used once: Run neither resets the stack, the program slots
// nor the recorded result.
class Parser
{
public:
    Parser(ParserShader& parsed, const ParserState& root, int platformCode) : shader(parsed), rootState(root), platform(platformCode) {}
    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;

    // A false return from the parse functions only means "stop"; the reason is in `result`. The
    // fallback to kParseSyntaxError makes sure that a failure which recorded no reason is not
    // returned as success.
    int Run()
    {
        if (!ParseShader())
            return result != kParseOK ? result : kParseSyntaxError;
        return kParseOK;
    }

private:
    // ---- Tokens ----

    int Peek()
    {
        if (!hasLookahead)
        {
            lookahead = NextToken();
            hasLookahead = true;
        }
        return lookahead;
    }
    // Only drops the pending token; nothing is scanned until the next Peek. The value of the
    // dropped token therefore stays readable until then, and GetScanLine does not move on yet.
    void Consume() { hasLookahead = false; }
    bool Accept(int token)
    {
        if (Peek() != token)
            return false;
        Consume();
        return true;
    }
    // Returns false in all cases, so callers can write `return Fail()`. Only the first failure is
    // reported, and a result that was recorded earlier is not overwritten.
    bool Fail()
    {
        if (result == kParseOK)
        {
            ReportParseError("syntax error");
            result = kParseSyntaxError;
        }
        return false;
    }
    bool Expect(int token) { return Accept(token) || Fail(); }
    bool ExpectText(int token, std::string& out)
    {
        if (Peek() != token)
            return Fail();
        // A copy is needed because the scanner reuses its one TokenValue, and the next token with
        // text replaces it.
        out = GetTokenValue().text;
        Consume();
        return true;
    }
    // Leaves `out` unchanged when the token is of another kind, so a default stored there by the
    // caller survives a failure.
    bool ExpectInteger(int token, int& out)
    {
        if (Peek() != token)
            return Fail();
        out = GetTokenValue().integer;
        Consume();
        return true;
    }
    bool ExpectNumber(float& out)
    {
        if (Peek() != Tok::NUMBER)
            return Fail();
        out = GetTokenValue().number;
        Consume();
        return true;
    }
    // For values that the tree keeps as int although the scanner delivers them as float: 200.7
    // becomes 200. Whole numbers above 16777216 may already have been rounded to a neighbouring
    // float.
    bool ExpectTruncated(int& out)
    {
        float number = 0.0f;
        if (!ExpectNumber(number))
            return false;
        out = TruncateToInt(number);
        return true;
    }

    // ---- State stack ----

    // Commands only run inside a pushed block, so the root itself is never written.
    ParserState& Top() { return states.empty() ? rootState : *states.back(); }
    // The new state starts as a full copy of the enclosing one, which is how inheritance works
    // here. Each state has its own heap allocation, so a reference from Top() stays valid when the
    // vector grows, but not after the PopState that removes its state.
    void PushState() { states.push_back(std::make_unique<ParserState>(Top())); }
    // Needs a matching PushState, since pop_back on an empty vector is undefined. Error paths
    // return without popping; that is fine because the parse ends there and the vector frees the
    // rest.
    void PopState() { states.pop_back(); }

    // ---- Values ----

    bool ParseFloatValue(ParserFloatValue& out)
    {
        out = ParserFloatValue();
        if (Peek() == Tok::NUMBER)
        {
            out.value = GetTokenValue().number;
            Consume();
            return true;
        }
        std::string name;
        if (!ExpectText(Tok::BRACKET_NAME, name))
            return false;
        out.name = FastPropertyName(name.c_str());
        return true;
    }

    // Takes either one bracketed name for the whole colour or a parenthesised list of three or
    // four components, each of them a number or a name of its own. The reset at the start removes
    // an inherited colour of the other form.
    bool ParseColorValue(ParserColorValue& out)
    {
        out = ParserColorValue();
        if (Peek() == Tok::BRACKET_NAME)
        {
            out.text = GetTokenValue().text;
            out.wholeName = FastPropertyName(out.text.c_str());
            Consume();
            return true;
        }
        if (!Expect('('))
            return false;
        for (int i = 0; i < 3; ++i)
        {
            if ((i > 0 && !Expect(',')) || !ParseFloatValue(out.components[i]))
                return false;
        }
        // The fourth component is optional and defaults to 1, so (0.2, 0.4, 0.6) is stored as 0.2,
        // 0.4, 0.6, 1. When it is given, ParseFloatValue resets this default before storing.
        out.components[3].value = 1.0f;
        if (Accept(',') && !ParseFloatValue(out.components[3]))
            return false;
        return Expect(')');
    }

    // Like the list form of ParseColorValue, but with plain numbers only: a property's default
    // cannot refer to another property. The fourth number is optional and becomes 1.
    bool ParseNumberVector(float out[4])
    {
        if (!Expect('('))
            return false;
        for (int i = 0; i < 3; ++i)
        {
            if ((i > 0 && !Expect(',')) || !ExpectNumber(out[i]))
                return false;
        }
        out[3] = 1.0f;
        if (Accept(',') && !ExpectNumber(out[3]))
            return false;
        return Expect(')');
    }

    // Writes `out` only after one of the two tokens was found.
    bool ParseOnOff(bool& out)
    {
        if (Accept(Tok::On))
            out = true;
        else if (Accept(Tok::Off))
            out = false;
        else
            return Fail();
        return true;
    }

    // A list of IDENTIFIER = IDENTIFIER or STRING = STRING up to the closing brace; a later entry
    // for the same key replaces an earlier one.
    bool ParseTagList(ParserTagMap& out)
    {
        if (!Expect('{'))
            return false;
        while (Peek() == Tok::IDENTIFIER || Peek() == Tok::STRING)
        {
            // Remembering the kind of the key forces the value to be of the same kind: a quoted
            // key with an unquoted value is a syntax error.
            const int kind = Peek();
            std::string key;
            std::string value;
            if (!ExpectText(kind, key) || !Expect('=') || !ExpectText(kind, value))
                return false;
            // Assigning through [] makes the last entry win inside one list. Between lists the
            // rule is the opposite, see MergeTagsKeepingExisting, so the list has to be complete
            // before it is merged.
            out[GetShaderTagID(key)] = GetShaderTagID(value);
        }
        return Expect('}');
    }

    // ---- Shader ----

    bool ParseShader()
    {
        if (!Expect(Tok::Shader) || !ExpectText(Tok::STRING, shader.name))
            return false;
        // Done before anything in the body is parsed, and not undone when the body fails.
        SetCurrentShaderName(shader.name);
        if (!Expect('{') || !ParseProperties() || !ParseShaderItems() || !Expect('}'))
            return false;
        return Expect(Tok::End);
    }

    // The block is optional, but it is only looked for directly after the shader's opening brace;
    // further down the keyword is a syntax error.
    bool ParseProperties()
    {
        if (!Accept(Tok::Properties))
            return true;
        // Collected locally and moved into the shader after the closing brace, so an error inside
        // the block leaves shader.properties as it was.
        std::vector<ParserProperty> properties;
        if (!Expect('{'))
            return false;
        while (Peek() != '}')
        {
            if (!ParseProperty(properties))
                return false;
        }
        Consume();
        shader.properties = std::move(properties);
        return true;
    }

    // Reads one declaration of the form: attributes, name, then description and type in
    // parentheses, an equals sign and the default. The type decides which form of default is
    // accepted.
    bool ParseProperty(std::vector<ParserProperty>& properties)
    {
        int flags = 0;
        while (Peek() == Tok::BRACKET_NAME)
        {
            // Any number of bracketed attributes may come first. Only this one has an effect, in
            // any letter case; others are skipped without an error.
            if (StrICmp(GetTokenValue().text, "HideInInspector") == 0)
                flags |= ParserProperty::kHideInInspector;
            Consume();
        }
        std::string name;
        std::string description;
        if (!ExpectText(Tok::IDENTIFIER, name) || !Expect('(') || !ExpectText(Tok::STRING, description) || !Expect(','))
            return false;

        // The meaning of the slots depends on the type: a colour or vector uses all four, a float
        // only the first, and a range stores its default in the first and its two limits in the
        // second and third.
        float values[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        ParserTextureProperty texture;
        int type = ParserProperty::kColor;
        switch (Peek())
        {
        case Tok::Color:
        case Tok::Vector:
            // The type must be taken before Consume, because the next Peek would already return
            // the closing parenthesis.
            type = Peek() == Tok::Color ? ParserProperty::kColor : ParserProperty::kVector;
            Consume();
            if (!Expect(')') || !Expect('=') || !ParseNumberVector(values))
                return false;
            break;
        case Tok::Float:
            Consume();
            if (!Expect(')') || !Expect('='))
                return false;
            // A float with a vector default is a vector property.
            type = Peek() == '(' ? ParserProperty::kVector : ParserProperty::kFloat;
            // A float declared with the default (1, 2, 3) thus becomes a vector holding 1, 2, 3,
            // 1, while the default 0.5 leaves it a float.
            if (type == ParserProperty::kVector ? !ParseNumberVector(values) : !ExpectNumber(values[0]))
                return false;
            break;
        case Tok::Range:
            type = ParserProperty::kRange;
            Consume();
            // The first closing parenthesis ends the range and the second ends the declaration.
            // Range(0, 2) with default 0.5 gives values 0.5, 0, 2, 0. The default is not compared
            // with the limits here.
            if (!Expect('(') || !ExpectNumber(values[1]) || !Expect(',') || !ExpectNumber(values[2]) || !Expect(')') ||
                !Expect(')') || !Expect('=') || !ExpectNumber(values[0]))
                return false;
            break;
        case Tok::TEXTURE_DIMENSION:
        {
            type = ParserProperty::kTexture;
            const int dimension = GetTokenValue().integer;
            Consume();
            if (!Expect(')') || !Expect('=') || !ExpectText(Tok::STRING, texture.defaultTextureName))
                return false;
            if (Accept('{') && !ParseTextureOptions(texture))
                return false;
            // Stored after the options have been parsed, so the dimension in the declaration wins
            // over one given inside the braces.
            texture.dimension = dimension;
            break;
        }
        default: return Fail();
        }
        AddParserProperty(properties, name, description, type, flags, values, texture);
        return true;
    }

    // Called after the opening brace was consumed, and consumes the closing one. Options may come
    // in any order, and a repeated one replaces the earlier value.
    bool ParseTextureOptions(ParserTextureProperty& texture)
    {
        for (;;)
        {
            switch (Peek())
            {
            case Tok::TEXTURE_DIMENSION:
                texture.dimension = GetTokenValue().integer;
                Consume();
                break;
            case Tok::TexGen:
                Consume();
                if (!ExpectInteger(Tok::TEXGEN_MODE, texture.texGen))
                    return false;
                break;
            case Tok::Matrix:
                Consume();
                if (!ExpectText(Tok::BRACKET_NAME, texture.matrixName))
                    return false;
                break;
            // Accepted without any effect on the property.
            case Tok::LightmapMode: Consume(); break;
            case '}': Consume(); return true;
            default: return Fail();
            }
        }
    }

    // Categories nest by a loop, not by recursion: each open one is a pushed state.
    bool ParseShaderItems()
    {
        int categoryDepth = 0;
        for (;;)
        {
            switch (Peek())
            {
            case Tok::Category:
                Consume();
                // Checked before the state is pushed. With a base of 16 and 5 per level, 1996
                // nested categories need 9996 and pass; the 1997th would need 10001 and is
                // refused. As the loop itself does not recurse, this check is what bounds the
                // nesting.
                if (kParseStackBase + kParseStackPerCategory * (categoryDepth + 1) > kParseStackLimit)
                {
                    ReportParseError("memory exhausted");
                    // Recorded directly instead of through Fail, so Run returns this code and no
                    // additional "syntax error" is reported.
                    result = kParseStackExhausted;
                    return false;
                }
                if (!Expect('{'))
                    return false;
                PushState();
                ++categoryDepth;
                // State commands are read only here, right after the brace. Once a category
                // contains a subshader or another item, a further state command in it falls to the
                // default case and fails.
                if (!ParseStateCommands())
                    return false;
                break;
            case Tok::SubShader:
                if (!ParseSubShader())
                    return false;
                break;
            case Tok::Fallback:
                Consume();
                if (Accept(Tok::Off))
                {
                    shader.fallbackOff = true;
                    break;
                }
                if (!ExpectText(Tok::STRING, shader.fallbackName))
                    return false;
                // A number may follow the fallback name. It has to be well formed, but its value
                // is dropped.
                if (Accept(','))
                {
                    float ignored = 0.0f;
                    if (!ExpectNumber(ignored))
                        return false;
                }
                break;
            case Tok::Dependency:
            {
                Consume();
                std::pair<std::string, std::string> dependency;
                if (!ExpectText(Tok::STRING, dependency.first) || !Expect('=') || !ExpectText(Tok::STRING, dependency.second))
                    return false;
                shader.dependencies.push_back(std::move(dependency));
                break;
            }
            case Tok::CustomEditor:
                Consume();
                if (!ExpectText(Tok::STRING, shader.customEditorName))
                    return false;
                break;
            case '}':
                // At depth 0 the brace belongs to the shader and stays pending for ParseShader. At
                // any other depth it closes the innermost category, and popping restores the state
                // its parent had.
                if (categoryDepth == 0)
                    return true;
                Consume();
                PopState();
                --categoryDepth;
                break;
            default: return Fail();
            }
        }
    }

    // The keyword is still pending on entry and is consumed here. Commands and passes may
    // alternate; a command affects the passes after it but not those before, because each pass
    // took its copy of the state when it was opened.
    bool ParseSubShader()
    {
        Consume();
        if (!Expect('{'))
            return false;
        PushState();
        std::unique_ptr<ParserSubShader> subShader = std::make_unique<ParserSubShader>();
        // The body runs at least once and each round has to end with a pass. An empty subshader,
        // or state commands after the last pass, is therefore a syntax error.
        do
        {
            if (!ParseStateCommands() || !ParsePass(*subShader))
                return false;
        } while (Peek() != '}');
        Consume();
        // Read after the last pass but before PopState, so they include what was inherited from
        // categories and any tags or LOD given between passes.
        subShader->tags = Top().tags;
        subShader->lod = Top().lod;
        PopState();
        shader.subShaders.push_back(std::move(subShader));
        return true;
    }

    // Parses exactly one pass of the three kinds and appends it in source order. Only the ordinary
    // kind opens a state; the other two take nothing from the state stack.
    bool ParsePass(ParserSubShader& subShader)
    {
        switch (Peek())
        {
        case Tok::Pass:
        {
            Consume();
            if (!Expect('{'))
                return false;
            PushState();
            // The slots are shared by the whole parse, and a program command is also accepted in
            // categories and subshaders. Clearing here keeps programs from outside this pass out
            // of it.
            ClearProgramSlots();
            std::unique_ptr<ParserPass> pass = std::make_unique<ParserPass>();
            // The state commands come first and the texture stages after them; a state command
            // after the first stage is a syntax error.
            if (!ParseStateCommands() || !ParseTextureStages(pass->stages) || !Expect('}'))
                return false;
            // Has to be copied before PopState destroys the state. It includes the values
            // inherited from the enclosing blocks, not just those set in the pass.
            pass->state = Top();
            // Moving the pointers hands ownership to the pass and leaves the slots null.
            for (int type = 0; type < kShaderTypeCount; ++type)
                pass->programs[type] = std::move(programSlots[type]);
            PopState();
            subShader.passes.push_back(std::move(pass));
            return true;
        }
        case Tok::GrabPass:
        {
            Consume();
            std::unique_ptr<ParserGrabPass> pass = std::make_unique<ParserGrabPass>();
            if (!Expect('{'))
                return false;
            // Items come in any order. A repeated name or texture string replaces the earlier one,
            // whereas repeated tags keep their first value. These tags start empty, so none are
            // inherited from the subshader.
            for (;;)
            {
                if (Peek() == Tok::Tags)
                {
                    Consume();
                    ParserTagMap tags;
                    if (!ParseTagList(tags))
                        return false;
                    MergeTagsKeepingExisting(pass->tags, tags);
                }
                else if (Accept(Tok::Name))
                {
                    if (!ExpectText(Tok::STRING, pass->name))
                        return false;
                    pass->name = UpperCase(pass->name);
                }
                else if (Peek() == Tok::STRING)
                {
                    pass->textureName = GetTokenValue().text;
                    Consume();
                }
                else
                {
                    break;
                }
            }
            if (!Expect('}'))
                return false;
            subShader.passes.push_back(std::move(pass));
            return true;
        }
        case Tok::UsePass:
        {
            Consume();
            std::string name;
            if (!ExpectText(Tok::STRING, name))
                return false;
            subShader.passes.push_back(std::make_unique<ParserUsePass>(name));
            return true;
        }
        default: return Fail();
        }
    }

    // Reads zero or more stages and keeps their order. The braces are optional, and a stage
    // without them keeps its default settings.
    bool ParseTextureStages(std::vector<ParserTextureStage>& stages)
    {
        while (Accept(Tok::SetTexture))
        {
            ParserTextureStage stage;
            std::string textureName;
            if (!ExpectText(Tok::BRACKET_NAME, textureName))
                return false;
            stage.textureName = FastPropertyName(textureName.c_str());
            if (Accept('{') && !ParseStageItems(stage))
                return false;
            stages.push_back(std::move(stage));
        }
        return true;
    }

    // Called after the opening brace was consumed, and consumes the closing one. When an item is
    // repeated, the last one counts.
    bool ParseStageItems(ParserTextureStage& stage)
    {
        for (;;)
        {
            switch (Peek())
            {
            case Tok::ConstantColor:
                Consume();
                if (!ParseColorValue(stage.constantColor))
                    return false;
                // Only the text is dropped here; a colour given as a bracketed name is still found
                // through wholeName.
                stage.constantColor.text.clear();
                stage.hasConstantColor = true;
                break;
            case Tok::Combine:
            {
                Consume();
                UInt32 color = 0;
                if (!ParseCombiner(color))
                    return false;
                // Without a comma the alpha word is an exact copy of the colour word. A separately
                // written one also gets the bits added below.
                UInt32 alpha = color;
                if (Accept(','))
                {
                    if (!ParseCombiner(alpha))
                        return false;
                    // The alpha variants of its first and last sources.
                    alpha |= 0x40004;
                }
                stage.colorCombiner = color;
                stage.alphaCombiner = alpha;
                break;
            }
            case Tok::Matrix:
            {
                Consume();
                std::string name;
                if (!ExpectText(Tok::BRACKET_NAME, name))
                    return false;
                stage.matrixName = FastPropertyName(name.c_str());
                break;
            }
            case '}': Consume(); return true;
            default: return Fail();
            }
        }
    }

    // A source code 0-7, plus 8 for "One - source".
    bool ParseCombinerSource(int& out)
    {
        // Accept returns false without consuming anything when the prefix is missing, so a plain
        // source goes straight on. Code 2 stays 2, and with the prefix it becomes 10.
        const bool oneMinus = Accept(Tok::One);
        if (oneMinus && !Expect('-'))
            return false;
        if (!ExpectInteger(Tok::COMBINER_SOURCE, out))
            return false;
        if (oneMinus)
            out += 8;
        return true;
    }

    // Scale in bits 24-31, first source 16-23, operation 8-15, last source 0-7.
    bool ParseCombiner(UInt32& word)
    {
        int first = 0;
        int last = 0;
        int operation = 0;
        if (!ParseCombinerSource(first))
            return false;
        if (Accept('*'))
        {
            int middle = 0;
            if (!ParseCombinerSource(middle))
                return false;
            if (Accept('+'))
            {
                // With three sources the middle one shares the operation byte: its code, at most
                // 15, fills the low four bits and the form of the expression the high ones.
                // Sources 1 * 2 + 3 with Double give 0x0201A203.
                operation = (Accept('-') ? 0xC0 : 0xA0) | middle;
                if (!ParseCombinerSource(last))
                    return false;
            }
            else if (Accept('-'))
            {
                operation = 0xE0 | middle;
                if (!ParseCombinerSource(last))
                    return false;
            }
            else
            {
                // A plain product has no third source, so the second one moves into the last
                // position: 1 * 2 is packed as 0x01010102.
                operation = 1;
                last = middle;
            }
        }
        else
        {
            // Stays true when an operator was found, and then a second source is required. With no
            // operator both the operation and the last source stay 0, so source 5 alone gives
            // 0x01050000.
            bool binary = true;
            if (Accept('+'))
                operation = Accept('-') ? 3 : 2;
            else if (Accept('-'))
                operation = 4;
            else if (Accept(Tok::Dot3))
                operation = 6;
            else if (Accept(Tok::Dot3rgba))
                operation = 7;
            else if (Accept(Tok::Lerp))
            {
                int control = 0;
                if (!Expect('(') || !ExpectInteger(Tok::COMBINER_SOURCE, control) || !Expect(')'))
                    return false;
                // The control source goes into the low bits of the operation byte, so code 3 gives
                // 0x83. It is read directly as a source token, which means the "One -" prefix is
                // not accepted for it.
                operation = 0x80 + control;
            }
            else
                binary = false;
            if (binary && !ParseCombinerSource(last))
                return false;
        }
        int scale = 1;
        if (Accept(Tok::Double))
            scale = 2;
        else if (Accept(Tok::Quad))
            scale = 4;
        word = (UInt32(scale) << 24) | (UInt32(first) << 16) | (UInt32(operation) << 8) | UInt32(last);
        return true;
    }

    // ---- State commands ----

    static bool StartsStateCommand(int token)
    {
        switch (token)
        {
        case Tok::LOD:
        case Tok::Name:
        case Tok::Tags:
        case Tok::BindChannels:
        case Tok::Material:
        case Tok::Fog:
        case Tok::Color:
        case Tok::Lighting:
        case Tok::AlphaToMask:
        case Tok::SeparateSpecular:
        case Tok::ZWrite:
        case Tok::ZTest:
        case Tok::AlphaTest:
        case Tok::Cull:
        case Tok::ColorMask:
        case Tok::ColorMaterial:
        case Tok::Blend:
        case Tok::BlendOp:
        case Tok::Offset:
        case Tok::Program: return true;
        default: return false;
        }
    }

    // Stops at the first token that starts no command and leaves it pending for the caller, so an
    // empty list succeeds.
    bool ParseStateCommands()
    {
        while (StartsStateCommand(Peek()))
        {
            if (!ParseStateCommand())
                return false;
        }
        return true;
    }

    // Consumes the keyword and stores its arguments in the top state, so the command acts on the
    // current block and on blocks opened inside it later.
    bool ParseStateCommand()
    {
        const int command = Peek();
        Consume();
        switch (command)
        {
        case Tok::LOD: return ExpectTruncated(Top().lod);
        case Tok::Name:
        {
            std::string name;
            if (!ExpectText(Tok::STRING, name))
                return false;
            Top().name = UpperCase(name);
            return true;
        }
        case Tok::Tags:
        {
            ParserTagMap tags;
            if (!ParseTagList(tags))
                return false;
            MergeTagsKeepingExisting(Top().tags, tags);
            return true;
        }
        case Tok::BindChannels: return ParseBindChannels();
        case Tok::Material: return ParseMaterialBlock();
        case Tok::Fog: return ParseFogBlock();
        case Tok::Color: return ParseColorValue(Top().color);
        case Tok::Lighting: return ParseOnOff(Top().lighting);
        case Tok::AlphaToMask: return ParseOnOff(Top().alphaToMask);
        case Tok::SeparateSpecular: return ParseOnOff(Top().separateSpecular);
        case Tok::ZWrite: return ParseOnOff(Top().zWrite);
        case Tok::ZTest:
            // Off is a token of its own and not a COMPARE_FUNC value, so it is tested first and
            // stored as 0. Alpha testing and culling below follow the same pattern.
            if (Accept(Tok::Off))
            {
                Top().zTest = 0;
                return true;
            }
            return ExpectInteger(Tok::COMPARE_FUNC, Top().zTest);
        case Tok::AlphaTest:
            if (Accept(Tok::Off))
            {
                Top().alphaTest = 0;
                return true;
            }
            return ExpectInteger(Tok::COMPARE_FUNC, Top().alphaTest) && ParseFloatValue(Top().alphaRef);
        case Tok::Cull:
            if (Accept(Tok::Off))
            {
                Top().cullMode = 0;
                return true;
            }
            return ExpectInteger(Tok::CULL_MODE, Top().cullMode);
        case Tok::ColorMask: return ExpectInteger(Tok::COLOR_MASK, Top().colorMask);
        case Tok::ColorMaterial: return ExpectInteger(Tok::COLOR_MATERIAL_MODE, Top().colorMaterial);
        case Tok::Blend: return ParseBlend();
        case Tok::BlendOp:
        {
            int color = 0;
            if (!ExpectInteger(Tok::BLEND_OP, color))
                return false;
            // One operation applies to both colour and alpha; a second one after a comma replaces
            // the alpha part only. Both are stored once the whole command has been read.
            int alpha = color;
            if (Accept(',') && !ExpectInteger(Tok::BLEND_OP, alpha))
                return false;
            Top().blendOp = color;
            Top().blendOpAlpha = alpha;
            return true;
        }
        case Tok::Offset:
        {
            float factor = 0.0f;
            float units = 0.0f;
            if (!ExpectNumber(factor) || !Expect(',') || !ExpectNumber(units))
                return false;
            Top().offsetFactor = factor;
            Top().offsetUnits = units;
            return true;
        }
        case Tok::Program: return ParseProgram();
        default: return Fail();
        }
    }

    // Off stores 1 and 0 for colour as well as alpha, replacing inherited factors. Otherwise one
    // pair of factors serves both, and a second pair after a comma applies to alpha only. The
    // state is written after all factors were read.
    bool ParseBlend()
    {
        ParserState& state = Top();
        if (Accept(Tok::Off))
        {
            state.srcBlend = state.srcBlendAlpha = 1;
            state.dstBlend = state.dstBlendAlpha = 0;
            return true;
        }
        int source = 0;
        int destination = 0;
        if (!ExpectInteger(Tok::BLEND_FACTOR, source) || !ExpectInteger(Tok::BLEND_FACTOR, destination))
            return false;
        int sourceAlpha = source;
        int destinationAlpha = destination;
        if (Accept(',') && (!ExpectInteger(Tok::BLEND_FACTOR, sourceAlpha) || !ExpectInteger(Tok::BLEND_FACTOR, destinationAlpha)))
            return false;
        state.srcBlend = source;
        state.dstBlend = destination;
        state.srcBlendAlpha = sourceAlpha;
        state.dstBlendAlpha = destinationAlpha;
        return true;
    }

    // Needs at least one binding; empty braces are a syntax error. The bindings are collected
    // separately and merged into the current state's channels after the closing brace.
    bool ParseBindChannels()
    {
        if (!Expect('{'))
            return false;
        ParserChannelAssigns bindings;
        do
        {
            std::string source;
            int target = 0;
            if (!Expect(Tok::Bind) || !ExpectText(Tok::STRING, source) || !Expect(',') || !ExpectInteger(Tok::CHANNEL, target))
                return false;
            bindings.Bind(ChannelSourceFromName(source), target, true, GetParseErrorList());
        } while (Peek() != '}');
        Consume();
        Top().channels.Merge(bindings);
        return true;
    }

    // Material and Fog blocks: a copy of the state takes the block's items, then the fields a block
    // of its kind sets go back into the enclosing state.
    template<class ParseItem, class CopyBack>
    bool ParseStateBlock(ParseItem parseItem, CopyBack copyBack)
    {
        if (!Expect('{'))
            return false;
        PushState();
        while (Peek() != '}')
        {
            // The item's keyword is consumed before the callback runs, so the callback sees the
            // value as the next token. At the end of input the callback's default case fails,
            // which ends the loop.
            const int item = Peek();
            Consume();
            if (!parseItem(item, Top()))
                return false;
        }
        Consume();
        // A copy and not a reference, because PopState destroys the state that Top() refers to.
        const ParserState block = Top();
        PopState();
        copyBack(block, Top());
        return true;
    }

    // The first callback reads items into the copied state and the second transfers the five
    // material fields. A new item needs both, or its value is lost when the copy is popped. Items
    // that are not mentioned keep their inherited values.
    bool ParseMaterialBlock()
    {
        return ParseStateBlock(
            [this](int item, ParserState& state) {
                switch (item)
                {
                case Tok::Ambient: return ParseColorValue(state.ambient);
                case Tok::Diffuse: return ParseColorValue(state.diffuse);
                case Tok::Specular: return ParseColorValue(state.specular);
                case Tok::Emission: return ParseColorValue(state.emission);
                case Tok::Shininess: return ParseFloatValue(state.shininess);
                default: return Fail();
                }
            },
            [](const ParserState& block, ParserState& enclosing) {
                enclosing.ambient = block.ambient;
                enclosing.diffuse = block.diffuse;
                enclosing.specular = block.specular;
                enclosing.emission = block.emission;
                enclosing.shininess = block.shininess;
            });
    }

    // Works like ParseMaterialBlock. The colour keyword means the fog colour here, and a range is
    // a start and an end separated by a comma, each a number or a property name.
    bool ParseFogBlock()
    {
        return ParseStateBlock(
            [this](int item, ParserState& state) {
                switch (item)
                {
                case Tok::Color: return ParseColorValue(state.fogColor);
                case Tok::Mode: return ExpectInteger(Tok::FOG_MODE, state.fogMode);
                case Tok::Density: return ParseFloatValue(state.fogDensity);
                case Tok::Range: return ParseFloatValue(state.fogStart) && Expect(',') && ParseFloatValue(state.fogEnd);
                default: return Fail();
                }
            },
            [](const ParserState& block, ParserState& enclosing) {
                enclosing.fogColor = block.fogColor;
                enclosing.fogMode = block.fogMode;
                enclosing.fogDensity = block.fogDensity;
                enclosing.fogStart = block.fogStart;
                enclosing.fogEnd = block.fogEnd;
            });
    }

    // ---- Programs ----

    void ClearProgramSlots()
    {
        for (std::unique_ptr<ParserProgram>& slot : programSlots)
            slot.reset();
    }

    // Reads a program type and its subprograms, then puts the program into its slot, where the
    // enclosing pass collects it. Problems with the type are added to the error list without
    // stopping the parse, so ParseQuorsel can return kParseOK although errors were recorded.
    bool ParseProgram()
    {
        std::string type;
        if (!ExpectText(Tok::STRING, type) || !Expect('{'))
            return false;
        std::unique_ptr<ParserProgram> program = std::make_unique<ParserProgram>();
        while (Accept(Tok::SubProgram))
        {
            std::string platformName;
            const bool named = Peek() == Tok::STRING;
            if (named && !ExpectText(Tok::STRING, platformName))
                return false;
            if (!Expect('{'))
                return false;
            // A subprogram without a platform string passes null rather than an empty name.
            const bool skip = IsSubProgramPlatformSkipped(platform, named ? platformName.c_str() : nullptr);
            // Created even when it will be skipped: its items have to be parsed to find the
            // closing brace, so a syntax error in it still fails the shader.
            std::unique_ptr<ParserSubProgram> subProgram = std::make_unique<ParserSubProgram>();
            if (!ParseSubProgramItems(*subProgram, skip))
                return false;
            if (!skip)
                program->subPrograms.push_back(std::move(subProgram));
        }
        if (!Expect('}'))
            return false;

        ShaderErrors* errors = GetParseErrorList();
        const int slot = ProgramSlotOfType(type);
        // The program is dropped and parsing goes on, since its text was read completely.
        if (slot < 0)
        {
            if (errors != nullptr)
                errors->AddShaderError("Shader program had errors", GetScanLine(), false);
            return true;
        }
        // The duplicate is reported, but the later program still replaces the earlier one. Without
        // an error list the replacement happens silently.
        if (programSlots[slot] != nullptr && errors != nullptr)
            errors->AddShaderError(Format("Shader program of type '%s' already exists", type.c_str()), GetScanLine(), false);
        programSlots[slot] = std::move(program);
        return true;
    }

    // A skipped subprogram (another platform's) is read and dropped; its keywords are not interned.
    bool ParseSubProgramItems(ParserSubProgram& subProgram, bool skip)
    {
        for (;;)
        {
            const int item = Peek();
            if (item == '}')
            {
                Consume();
                return true;
            }
            if (item == Tok::STRING)
            {
                // The program text is a bare string with no keyword. If there are several, the
                // last one is kept.
                subProgram.text = GetTokenValue().text;
                Consume();
                continue;
            }
            // Consumed before the switch, so each case starts at its first argument. `item` still
            // holds the keyword, which lets two keywords share a case.
            Consume();
            std::string name;
            int index = 0;
            switch (item)
            {
            case Tok::Bind:
            {
                std::string source;
                int target = 0;
                if (!ExpectText(Tok::STRING, source) || !ExpectInteger(Tok::CHANNEL, target))
                    return false;
                subProgram.channels.Bind(ChannelSourceFromName(source), target, false, nullptr);
                break;
            }
            case Tok::Float:
                if (!ExpectTruncated(index) || !ExpectText(Tok::BRACKET_NAME, name))
                    return false;
                subProgram.AddValueParameter(name, index, 1);
                break;
            case Tok::Vector:
            case Tok::Matrix:
            {
                if (!ExpectTruncated(index) || !ExpectText(Tok::BRACKET_NAME, name))
                    return false;
                // The count is optional and defaults to 4; a number after the name replaces it. A
                // Float parameter above has the fixed count 1.
                int count = 4;
                if (Peek() == Tok::NUMBER && !ExpectTruncated(count))
                    return false;
                if (item == Tok::Vector)
                    subProgram.AddValueParameter(name, index, count);
                else
                    subProgram.AddMatrixParameter(name, index, count);
                break;
            }
            case Tok::SetTexture:
            {
                int dimension = 0;
                const bool indexed = Peek() == Tok::NUMBER;
                if (indexed && !ExpectTruncated(index))
                    return false;
                if (!ExpectText(Tok::BRACKET_NAME, name) || !ExpectInteger(Tok::TEXTURE_DIMENSION, dimension))
                    return false;
                // With index 3 and a trailing number 1 the texture gets index 3 and sampler 1;
                // without the trailing number both are 3. When no index is written, both are the
                // current size of the texture list, and a trailing number is not accepted.
                int sampler = index;
                if (!indexed)
                    index = sampler = static_cast<int>(subProgram.textures.size());
                else if (Peek() == Tok::NUMBER && !ExpectTruncated(sampler))
                    return false;
                subProgram.AddTextureParameter(name, index, sampler, dimension);
                break;
            }
            case Tok::KeyWords:
            {
                std::vector<std::string> keywords;
                if (!Expect('{'))
                    return false;
                while (Peek() == Tok::STRING)
                {
                    keywords.push_back(GetTokenValue().text);
                    Consume();
                }
                if (!Expect('}'))
                    return false;
                if (!skip)
                    subProgram.SetKeywords(keywords);
                break;
            }
            case Tok::ConstBuffer:
            case Tok::BindCB:
                // The name comes before the index here, the reverse of the value parameters and
                // buffers.
                if (!ExpectText(Tok::STRING, name) || !ExpectTruncated(index))
                    return false;
                if (item == Tok::ConstBuffer)
                    subProgram.AddConstantBuffer(name, index);
                else
                    subProgram.constantBufferBindings.push_back({name, index});
                break;
            case Tok::SetBuffer:
                if (!ExpectTruncated(index) || !ExpectText(Tok::BRACKET_NAME, name))
                    return false;
                subProgram.AddBufferBinding(name, index);
                break;
            default: return Fail();
            }
        }
    }

    // Filled in place while parsing and not rolled back on failure, so it must outlive the parser.
    ParserShader& shader;
    // A copy of the caller's state, used as the starting point when no block is open.
    ParserState rootState;
    int platform;
    std::vector<std::unique_ptr<ParserState>> states;
    // Programs of the pass being parsed, indexed by ProgramSlotOfType; null where there is none.
    std::unique_ptr<ParserProgram> programSlots[kShaderTypeCount];
    // Meaningful only while hasLookahead is true.
    int lookahead = Tok::End;
    bool hasLookahead = false;
    // The first failure, or kParseOK as long as there was none.
    int result = kParseOK;
};
} // namespace

// Expects the scanner to be at the start of the text, and leaves EndScan to the caller. Returns
// kParseOK or the code of the failure; on failure the shader may be partly filled.
int ParseQuorsel(ParserShader& shader, const ParserState& rootState, int platform)
{
    Parser parser(shader, rootState, platform);
    return parser.Run();
}

void SetParseErrorList(ShaderErrors* errors)
{
    gParseErrors = errors;
}

ShaderErrors* GetParseErrorList()
{
    return gParseErrors;
}

// Adds the scanner's current line, which is that of the last token read ahead. The result is 0
// whether or not a list is set, the same value as Tok::End; the parser ignores it.
int ReportParseError(const char* message)
{
    if (gParseErrors != nullptr)
        gParseErrors->AddShaderError(Format("Parse error: %s", message), GetScanLine(), false);
    return 0;
}
} // namespace Quorsel
