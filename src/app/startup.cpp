/*
 * Start-up and caption helpers. They read the command-line words into a project file or service
 * level, explain each word that goes unused, and split, check and format program versions packed
 * as four 16-bit fields in a 64-bit value.
 */
#include "app/startup.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <span>
#include <string_view>

#include "kvrdata/byteorder.h"
#include "model/project.h"

namespace kvr::app {

std::string FileExtension(const std::string& Name)
{
    // The result includes the dot. A dot before the last separator belongs to a folder name:
    // "C:\\a.b\\proj" gives an empty result, while "proj.kvp" gives ".kvp". Callers compare
    // case-sensitively, so ".KVP" does not match.
    const auto dot = Name.find_last_of('.');
    if (dot == std::string::npos)
        return {};
    const auto separator = Name.find_last_of("/\\:");
    if (separator != std::string::npos && separator > dot)
        return {};
    return Name.substr(dot);
}

StartCommand ParseStartCommand(const std::vector<std::string>& Words)
{
    StartCommand command;
    // Only the first word can name a project file or the service word.
    if (Words.empty())
        return command;
    const std::string& first = Words.front();
    if (FileExtension(first) == ".kvp")
        command.ProjectFile = first;
    else if (first == ServiceWord)
        command.ServiceLevel = 2;
    return command;
}

std::vector<std::string> WordsNotTaken(const std::vector<std::string>& Words)
{
    // The diagnostic output looks for its switches within each word.
    static constexpr std::string_view Switches[] = {"-debug:", "-debughelp", "-csdepth:", "-file:"};
    std::vector<std::string> notTaken;
    for (std::size_t i = 0; i < Words.size(); ++i) {
        const std::string& word = Words[i];
        // Skips the first word exactly when ParseStartCommand would use it.
        if (i == 0 && (FileExtension(word) == ".kvp" || word == ServiceWord))
            continue;
        // Matching is by substring, so any word containing one of the switches counts as taken.
        if (std::any_of(std::begin(Switches), std::end(Switches),
                        [&](std::string_view Switch) { return word.find(Switch) != std::string::npos; }))
            continue;
        std::string why = word.starts_with('-') ? "there is no such switch" : "only the first word names a project file or the service word";
        // A switch name given without its colon gets a hint with the full form. For example,
        // "-csdepth" gets "-csdepth:N".
        for (const std::string_view Form : {"-debug:N", "-csdepth:N", "-file:NAME"})
            if (word == Form.substr(0, Form.find(':')))
                why = "the switch takes its value after a colon: " + std::string(Form);
        if (i == 0 && !word.starts_with('-'))
            why = "it is neither a project file (.kvp) nor the service word";
        notTaken.push_back("\"" + word + "\" is not taken: " + why + ".");
    }
    return notTaken;
}

ProgramVersionParts SplitVersion(std::uint64_t Version)
{
    // Major sits in bits 48–63 and build in bits 0–15. For example, 0x0005000100090007 gives 5.1.9
    // build 7.
    return ProgramVersionParts{static_cast<unsigned>((Version >> 48) & 0xFFFF), static_cast<unsigned>((Version >> 32) & 0xFFFF),
                               static_cast<unsigned>((Version >> 16) & 0xFFFF), static_cast<unsigned>(Version & 0xFFFF)};
}

std::uint64_t EffectiveProgramVersion(const ProgramVersionParts& Parts)
{
    // Major, minor and release must each be below 16 to pack into 4 bits each. That makes 5.1.9
    // equal 0x519, so 5.2.0 (0x520) is kept, while 5.1.8 or any out-of-range part gives the
    // fallback.
    const bool inBounds = Parts.Major < 16 && Parts.Minor < 16 && Parts.Release < 16 && Parts.Build <= 0xFFFF;
    const auto mmr = [](unsigned a, unsigned b, unsigned c) { return (a << 8) | (b << 4) | c; };
    if (!inBounds || mmr(Parts.Major, Parts.Minor, Parts.Release) < mmr(5, 1, 9))
        return FallbackProgramVersion;
    return (std::uint64_t{Parts.Major} << 48) | (std::uint64_t{Parts.Minor} << 32) | (std::uint64_t{Parts.Release} << 16) |
           std::uint64_t{Parts.Build};
}

std::string MainCaption(const std::string& ProjectFileName)
{
    return std::string(ApplicationTitle) + " - " + ProjectFileName;
}

std::string FileStateText(bool Changed, bool Saved)
{
    // "File saved" only after a save: a project just opened or created is saved by nobody.
    return Changed ? "File modified" : Saved ? "File saved" : "";
}

std::string FileInfoText(const ProgramVersionParts& V)
{
    // The text stays well inside 96 characters even with four 10-digit values.
    char text[96];
    std::snprintf(text, sizeof text, "Created with CorDex4:    %u.%u.%u build %u", V.Major, V.Minor, V.Release, V.Build);
    return text;
}

ProgramVersionParts HeaderVersion(const std::uint8_t* Header100)
{
    // Header100 must point to at least 100 bytes, and the 8-byte version is read big-endian at
    // ph::Version within them.
    const std::span<const std::uint8_t> header(Header100, 100);
    return SplitVersion(kvr::readBE64(header, model::ph::Version));
}

std::string AboutVersionText(const ProgramVersionParts& V)
{
    return "Version " + std::to_string(V.Major) + "." + std::to_string(V.Minor) + "." + std::to_string(V.Release) +
           " Build " + std::to_string(V.Build);
}

} // namespace kvr::app
