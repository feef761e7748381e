/*
 * Writes a small XML document into a vector of lines, one tag or value per line, indented by one
 * tab per open element. TKVRXML keeps the open element names on a stack: BeginDocument writes the
 * stylesheet line and opens body, OpenNode pushes, CloseNode pops, and EndDocument closes whatever
 * is still open. WriteModuleListXML uses it to list a connected device's module status entries.
 */
#include "service/moduleinfo/smallxml.h"

#include <algorithm>
#include <cctype>

#include "platform/currentprompter.h"
#include "platform/prompter.h"
#include "platform/text1252.h"
#include "service/maintenance/devicelist.h"
#include "service/maintenance/mtntypes.h"

namespace kvr::service {

namespace {
std::string Lower(std::string Text)
{
    std::transform(Text.begin(), Text.end(), Text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return Text;
}

// Trims blanks only, not tabs or line feeds; an all-blank text becomes empty.
std::string TrimXml(const std::string& Text)
{
    const auto first = Text.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return Text.substr(first, Text.find_last_not_of(' ') - first + 1);
}
} // namespace

TKVRXML::TKVRXML(std::vector<std::string>* Out, std::string Sheet) : Output(Out), StyleSheet(std::move(Sheet))
{
    if (!Output)
        throw std::invalid_argument("No valid output buffer assigned");
    Message = [](const std::string& Text) { platform::prompter().showMessage(platform::fromCp1252(Text)); };
}

void TKVRXML::WriteLine(const std::string& Text)
{
    // The indent is taken before OpenNode's push and after CloseNode's pop, so an opening tag and
    // its closing tag line up and the content sits one tab deeper.
    Output->push_back(std::string(Nodes.size(), '\t') + Text);
}

void TKVRXML::BeginDocument()
{
    Nodes.clear();
    WriteLine("<?xml-stylesheet type=\"text/xsl\" href=\"" + StyleSheet + "\"?>");
    OpenNode("body");
}

void TKVRXML::OpenNode(const std::string& Name)
{
    std::string tag(1, '<');
    tag += Lower(Name);
    tag += '>';
    WriteLine(tag);
    Nodes.push_back(Name);
}

// Returns the depth left after closing. On an empty stack it reports the problem and returns 0,
// which is also what ends EndDocument's loop.
int TKVRXML::CloseNode()
{
    if (Nodes.empty()) {
        if (Message)
            Message("Can't close node: already at top-level!");
        return 0;
    }
    const std::string name = Nodes.back();
    Nodes.pop_back();
    WriteLine("</" + Lower(name) + ">");
    return static_cast<int>(Nodes.size());
}

void TKVRXML::AddNode(const std::string& Name, const std::string& Value)
{
    OpenNode(Name);
    WriteLine(Value); // the open element puts it one level deeper
    CloseNode();
}

void TKVRXML::EndDocument()
{
    while (CloseNode() != 0) {
    }
}

void WriteModuleListXML(std::vector<std::string>& Lines, const TDeviceInfo_cza* Device, bool Connected,
                        std::function<void(const std::string&)> Message)
{
    // The body, modlist and mods elements are always written, so a device that is missing or not
    // connected gives an empty list.
    TKVRXML xml(&Lines, "mod.xslt");
    if (Message)
        xml.Message = std::move(Message);
    xml.BeginDocument();
    xml.OpenNode("modlist");
    xml.OpenNode("mods");
    if (Connected && Device) {
        for (const auto& e : Device->Status.Entries) {
            xml.OpenNode("mod");
            // A type byte without a row leaves type and stype empty, while serno and num are still
            // written.
            const TModuleTypeRow* row = FindModuleType(e.B1);
            xml.AddNode("type", row ? TrimXml(row->Name) : std::string());
            xml.AddNode("serno", std::to_string(e.Value));
            xml.AddNode("num", std::to_string(e.B2));
            xml.AddNode("stype", row ? TrimXml(row->Suffix) : std::string());
            xml.CloseNode();
        }
    }
    xml.CloseNode();
    xml.CloseNode();
    xml.EndDocument();
}

} // namespace kvr::service
