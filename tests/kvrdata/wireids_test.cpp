// Where a device keeps its identity, by its firmware version.
#include "kvrdata/wireids.h"

#include <gtest/gtest.h>

TEST(WireIds, FirmwareFrom500To519KeepsTheIdentityInTheImage)
{
    struct Case {
        std::uint32_t firmware;
        bool inImage;
    } const cases[] = {
        {0x04FFFFFF, false}, {0x05000000, true}, {0x05130A00, true},
        {0x0513FFFF, true},  {0x05140000, false}, {0x05630000, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kvr::wire::IdentityInImage(c.firmware), c.inImage) << std::hex << c.firmware;
}

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& Path)
{
    std::ifstream in(Path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The hexadecimal literals of a piece of code with exactly Digits digits.
std::vector<std::uint32_t> HexLiterals(const std::string& Code, std::size_t Digits)
{
    std::vector<std::uint32_t> values;
    for (std::size_t at = Code.find("0x"); at != std::string::npos; at = Code.find("0x", at + 2)) {
        std::size_t end = at + 2;
        while (end < Code.size() && std::isxdigit(static_cast<unsigned char>(Code[end])))
            ++end;
        const bool alone = at == 0 || !std::isalnum(static_cast<unsigned char>(Code[at - 1]));
        if (alone && end - at - 2 == Digits)
            values.push_back(static_cast<std::uint32_t>(std::stoul(Code.substr(at + 2, Digits), nullptr, 16)));
    }
    return values;
}

} // namespace

// A block ID, block class or datagram type of the device link is written once, in the wire
// vocabulary; every other place names it. The sweep takes the vocabulary's own constants (those
// named ...ID, ...Class or ...Type) and looks for their numbers in the code that talks to devices:
// as an ID, as a class with one module or every module, or as a class's high half next to a shift.
TEST(WireIds, EveryBlockIdIsNamedFromTheVocabulary)
{
    const fs::path root = KVR_SOURCE_DIR;
    const std::vector<fs::path> vocabulary = {root / "src/kvrdata/wireids.h", root / "src/diagnostics/errorreportids.h"};
    std::map<std::uint32_t, std::string> ids;
    std::map<std::uint32_t, std::string> classes;
    for (const fs::path& file : vocabulary) {
        std::istringstream text(ReadText(file));
        std::string line;
        while (std::getline(text, line)) {
            // inline constexpr std::uint32_t NameID = 0x...;
            const auto equals = line.find(" = 0x");
            const auto nameStart = line.rfind(' ', equals == std::string::npos ? 0 : equals - 1);
            if (equals == std::string::npos || line.find("constexpr") == std::string::npos || nameStart == std::string::npos)
                continue;
            const std::string name = line.substr(nameStart + 1, equals - nameStart - 1);
            const auto values = HexLiterals(line.substr(equals), 8);
            const auto endsWith = [&](const std::string& Tail) { return name.size() > Tail.size() && name.ends_with(Tail); };
            if (values.size() == 1 && endsWith("Class"))
                classes[values[0]] = name;
            else if (values.size() == 1 && (endsWith("ID") || endsWith("Type")))
                ids[values[0]] = name;
        }
    }
    ASSERT_GT(ids.size() + classes.size(), 30u) << "the vocabulary was read";

    const auto named = [&](std::uint32_t Value) -> std::string {
        if (const auto id = ids.find(Value); id != ids.end())
            return id->second;
        const std::uint32_t low = Value & 0xFFFF;
        if (const auto cls = classes.find(Value & 0xFFFF0000u); cls != classes.end() && (low == 0 || low == 0xFFFF))
            return cls->second;
        return {};
    };
    std::vector<std::string> found;
    for (const char* folder : {"src/app", "src/client", "src/commserver", "src/diagnostics", "src/kvrdata", "src/service"}) {
        for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
            const fs::path& path = entry.path();
            if (!entry.is_regular_file() || (path.extension() != ".cpp" && path.extension() != ".h") ||
                std::find(vocabulary.begin(), vocabulary.end(), path) != vocabulary.end())
                continue;
            std::ifstream in(path);
            std::string line;
            for (int number = 1; std::getline(in, line); ++number) {
                const std::string code = line.substr(0, line.find("//"));
                const std::string where = fs::relative(path, root).string() + ":" + std::to_string(number) + " ";
                for (const std::uint32_t value : HexLiterals(code, 8))
                    if (const std::string name = named(value); !name.empty())
                        found.push_back(where + name);
                if (code.find("<< 16") == std::string::npos && code.find(">> 16") == std::string::npos)
                    continue;
                for (const std::uint32_t value : HexLiterals(code, 4))
                    if (const auto cls = classes.find(value << 16); cls != classes.end())
                        found.push_back(where + cls->second);
            }
        }
    }
    EXPECT_TRUE(found.empty()) << ::testing::PrintToString(found);
}
