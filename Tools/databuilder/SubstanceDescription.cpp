#include "Tools/databuilder/SubstanceDescription.h"

#include "Platform/Procedural/ProceduralGenerators.h"
#include "Platform/Procedural/ProceduralPackage.h"

#include <cmath>
#include <initializer_list>

using nlohmann::json;

namespace databuilder
{
namespace
{
bool FailSubstance(std::string& error, const std::string& text)
{
    error = text;
    return false;
}

bool SubstanceKeys(const json& object, std::initializer_list<const char*> allowed, const std::string& where, std::string& error)
{
    if (!object.is_object())
        return FailSubstance(error, where + " must be an object");
    for (auto entry = object.begin(); entry != object.end(); ++entry)
    {
        bool known = entry.key() == "comment";
        for (const char* key : allowed)
            known = known || entry.key() == key;
        if (!known)
            return FailSubstance(error, where + ": unknown key '" + entry.key() + "'");
    }
    return true;
}

bool Unsigned(const json& object, const char* key, uint32_t& out, uint32_t maximum, const std::string& where, std::string& error)
{
    const auto found = object.find(key);
    if (found == object.end())
        return true;
    if (!found->is_number_integer() || found->get<int64_t>() < 0 || found->get<int64_t>() > int64_t(maximum))
        return FailSubstance(error, where + ": \"" + key + "\" must be an integer from 0 to " + std::to_string(maximum));
    out = uint32_t(found->get<int64_t>());
    return true;
}

// A colour as four bytes 0-255, red first.
bool Color(const json& object, const char* key, uint32_t& out, const std::string& where, std::string& error)
{
    const auto found = object.find(key);
    if (found == object.end())
        return true;
    if (!found->is_array() || found->size() != 4)
        return FailSubstance(error, where + ": \"" + key + "\" must be 4 integers from 0 to 255");
    out = 0;
    for (size_t i = 0; i < 4; ++i)
    {
        const json& c = (*found)[i];
        if (!c.is_number_integer() || c.get<int64_t>() < 0 || c.get<int64_t>() > 255)
            return FailSubstance(error, where + ": \"" + key + "\" must be 4 integers from 0 to 255");
        out |= uint32_t(c.get<int64_t>()) << (8 * i);
    }
    return true;
}
bool FiniteNumber(const json& value, float& out)
{
    if (!value.is_number() || !std::isfinite(value.get<double>()) || std::fabs(value.get<double>()) > 1e30)
        return false;
    out = value.get<float>();
    return true;
}

// "params": the generator's parameters by name (ProceduralGenerators.h), missing ones at their
// defaults; for the colour ramp {"stops": [position, r, g, b, a, ...]}.
bool OutputParams(const json& entry, prockit::PackageOutput& output, const std::string& where, std::string& error)
{
    const auto found = entry.find("params");
    if (found == entry.end())
        return true;
    if (!found->is_object())
        return FailSubstance(error, where + ": \"params\" must be an object of named numbers");
    if (output.generator == prockit::kGeneratorRamp)
    {
        if (found->size() != 1 || !found->contains("stops") || !(*found)["stops"].is_array() || (*found)["stops"].empty() ||
            (*found)["stops"].size() % 5 != 0 || (*found)["stops"].size() > prockit::kMaxOutputParams)
            return FailSubstance(error, where + ": the ramp's \"params\" are {\"stops\": [position, r, g, b, a, ...]}, 1 to 12 stops");
        for (const json& value : (*found)["stops"])
        {
            float v = 0.0f;
            if (!FiniteNumber(value, v))
                return FailSubstance(error, where + ": \"stops\" must hold finite numbers");
            output.params.push_back(v);
        }
        return true;
    }
    const std::vector<prockit::GeneratorParam> known = prockit::GeneratorParams(output.generator);
    for (auto item = found->begin(); item != found->end(); ++item)
    {
        bool listed = false;
        for (const prockit::GeneratorParam& param : known)
            listed = listed || item.key() == param.name;
        if (!listed)
            return FailSubstance(error, where + ": the " + prockit::GeneratorName(output.generator) + " generator has no parameter '" + item.key() + "'");
    }
    for (const prockit::GeneratorParam& param : known)
    {
        float v = param.fallback;
        if (found->contains(param.name) && !FiniteNumber((*found)[param.name], v))
            return FailSubstance(error, where + ": \"params\" " + param.name + " must be a finite number");
        output.params.push_back(v);
    }
    return true;
}

// "sources": the UIDs of the outputs the generator reads.
bool OutputSources(const json& entry, prockit::PackageOutput& output, const std::string& where, std::string& error)
{
    const size_t needed = prockit::GeneratorSourceCount(output.generator);
    const auto found = entry.find("sources");
    if (found == entry.end() && needed == 0)
        return true;
    if (found == entry.end() || !found->is_array() || found->size() != needed)
        return FailSubstance(error, where + ": the " + prockit::GeneratorName(output.generator) + " generator reads " + std::to_string(needed) +
                                        " output(s): \"sources\" must list their UIDs");
    for (const json& uid : *found)
    {
        if (!uid.is_number_unsigned() || uid.get<uint64_t>() > 0xFFFFFFFFu)
            return FailSubstance(error, where + ": \"sources\" must be an array of output UIDs");
        output.sources.push_back(uid.get<uint32_t>());
    }
    return true;
}
} // namespace

bool BuildSubstancePackage(const json& description, std::vector<uint8_t>& bytes, std::string& error)
{
    if (!SubstanceKeys(description, {"inputs", "outputs"}, "\"package\"", error))
        return false;
    prockit::Package package;
    if (description.contains("inputs"))
    {
        if (!description["inputs"].is_array())
            return FailSubstance(error, "\"package\": \"inputs\" must be an array");
        size_t index = 0;
        for (const json& entry : description["inputs"])
        {
            const std::string where = "\"package\" input " + std::to_string(index++);
            if (!SubstanceKeys(entry, {"uid", "type", "default"}, where, error))
                return false;
            prockit::PackageInput input;
            if (!Unsigned(entry, "uid", input.uid, 0xFFFFFFFFu, where, error) || !Unsigned(entry, "type", input.type, 10, where, error))
                return false;
            if (entry.contains("default"))
            {
                const json& values = entry["default"];
                if (!values.is_array() || values.size() > 4)
                    return FailSubstance(error, where + ": \"default\" must be up to 4 numbers");
                for (size_t k = 0; k < values.size(); ++k)
                {
                    if (!values[k].is_number() || !std::isfinite(values[k].get<double>()))
                        return FailSubstance(error, where + ": \"default\" must hold finite numbers");
                    input.value[k] = input.type <= 3 ? prockit::FloatToBits(values[k].get<float>()) : uint32_t(int32_t(values[k].get<double>()));
                }
            }
            package.inputs.push_back(input);
        }
    }
    if (description.contains("outputs"))
    {
        if (!description["outputs"].is_array())
            return FailSubstance(error, "\"package\": \"outputs\" must be an array");
        size_t index = 0;
        for (const json& entry : description["outputs"])
        {
            const std::string where = "\"package\" output " + std::to_string(index++);
            if (!SubstanceKeys(entry, {"uid", "width", "height", "generator", "channel", "colorA", "colorB", "reference", "colorInput", "altering", "params", "sources"}, where, error))
                return false;
            prockit::PackageOutput output;
            uint32_t width = 1, height = 1, channel = 0;
            if (!Unsigned(entry, "uid", output.uid, 0xFFFFFFFFu, where, error) || !Unsigned(entry, "width", width, 4096, where, error) ||
                !Unsigned(entry, "height", height, 4096, where, error) || !Unsigned(entry, "channel", channel, 3, where, error) ||
                !Unsigned(entry, "reference", output.referenceUID, 0xFFFFFFFFu, where, error) ||
                !Unsigned(entry, "colorInput", output.colorInputUID, 0xFFFFFFFFu, where, error) ||
                !Color(entry, "colorA", output.colorA, where, error) || !Color(entry, "colorB", output.colorB, where, error))
                return false;
            output.width = uint16_t(width);
            output.height = uint16_t(height);
            output.channel = uint8_t(channel);
            const std::string generator = entry.value("generator", std::string("solid"));
            bool known = false;
            std::string names;
            for (uint8_t g = 0; g < prockit::kGeneratorCount; ++g)
            {
                names += std::string(g == 0 ? "" : ", ") + prockit::GeneratorName(g);
                if (generator == prockit::GeneratorName(g))
                {
                    output.generator = g;
                    known = true;
                }
            }
            if (!known)
                return FailSubstance(error, where + ": \"generator\" must be one of " + names);
            if (!OutputParams(entry, output, where, error) || !OutputSources(entry, output, where, error))
                return false;
            if (entry.contains("altering"))
            {
                if (!entry["altering"].is_array())
                    return FailSubstance(error, where + ": \"altering\" must be an array of input UIDs");
                for (const json& uid : entry["altering"])
                {
                    if (!uid.is_number_unsigned())
                        return FailSubstance(error, where + ": \"altering\" must be an array of input UIDs");
                    output.alteringInputs.push_back(uid.get<uint32_t>());
                }
            }
            package.outputs.push_back(output);
        }
    }
    bytes = prockit::WritePackage(package, false);
    prockit::Package check;
    std::string reason;
    if (!prockit::ReadPackage(bytes.data(), bytes.size(), false, check, reason))
        return FailSubstance(error, "\"package\" is refused by the procedural kit: " + reason);
    return true;
}
} // namespace databuilder
