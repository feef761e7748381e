/*
 * Turns factory test entries into a paged text document and a saved protocol file. Entries collect
 * their lines through AddText. BuildDocument starts a fresh page for each entry, records its page
 * in FirstPage and titles every page the entry fills. AddLine opens further pages whenever
 * LinesPerPage is reached, so LinesPerPage has to be set (for example from ComputePrintLayout)
 * before building. ProtocolFileText writes a contents block from the entries, then every page
 * under a banner, and WriteProtocolFile saves that text.
 */
#include "service/factorytest/factorytestdoc.h"

#include <cstdio>
#include <string_view>

#include "diagnostics/codepage.h"
#include "diagnostics/platform.h"
#include "model/atomicfile.h"
#include "service/maintenance/mtntypes.h"
#include "service/moduleinfo/moduletexts.h"

namespace kvr::service {

namespace {

using diag::Format;

double Corr(std::span<const std::uint8_t> Page, std::size_t Index)
{
    // A signed byte in hundredths of a dB: 0xF6 is -10 and gives -0.10.
    return static_cast<std::int8_t>(Page[Index]) * 0.01;
}

// AD values come from offsets 23 to 26 and DA values from 27 to 30.
void AddAdDa(std::string& Out, std::span<const std::uint8_t> Page, bool WithDa)
{
    Out += "AD  pos.corr (dB)\n";
    for (int i = 0; i < 4; ++i)
        Out += Format("%2i   %5.2f\n", i, Corr(Page, 23 + i));
    if (!WithDa)
        return;
    Out += "DA  neg.corr (dB)\n";
    for (int i = 0; i < 4; ++i)
        Out += Format("%2i   %5.2f\n", i, Corr(Page, 27 + i));
}

} // namespace

void TFactoryTest::AddText(const std::string& Text)
{
    // Example: "a\r\nb\n" gives "a" and "b"; a trailing line feed adds no empty line, empty text
    // adds nothing, and "\n\n" gives two empty lines.
    std::size_t start = 0;
    while (start < Text.size()) {
        std::size_t end = Text.find('\n', start);
        std::string_view piece = std::string_view(Text).substr(start, end == std::string::npos ? std::string::npos : end - start);
        std::string line;
        for (char c : piece)
            if (c != '\r')
                line += c;
        Lines.push_back(std::move(line));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
}

std::string GetEntryName(const TFactoryTest& Entry)
{
    if (Entry.IsCard()) {
        // A Kind outside 0 to 255 gives "(unknown)" without any lookup.
        const TCardTypeRow* row = Entry.Kind >= 0 && Entry.Kind <= 0xFF ? FindCardCode(static_cast<std::uint8_t>(Entry.Kind)) : nullptr;
        return row ? Format("Card %s", row->Name) : "(unknown)";
    }
    const TModuleTypeRow* row = FindModuleType(Entry.Kind);
    // Position is shown one-based, so position 0 prints as 1.
    return row ? Format("Module %s %s%d", row->Name, row->Suffix, Entry.Position + 1) : "(unknown)";
}

std::string ProtocolPath(std::int32_t Serial)
{
    // Example: serial 12345 gives "7300/12/log12345.txt".
    return Format("7300/%02d/log%05d.txt", Serial / 1000, Serial);
}

std::string CorrectionValuesText(std::span<const std::uint8_t> Page, int SlotIndex)
{
    // Only the cards in slot indexes 1 to 8 store correction values.
    if (Page.size() < CardPageSize || SlotIndex < 1 || SlotIndex > 8)
        return {};
    std::string out;
    // The card type is the page's first byte; only the four codes below produce text, and any
    // other code returns an empty string.
    switch (Page[0]) {
    case 50:
        out = "\nCorrection values:\n";
        AddAdDa(out, Page, true);
        out += "MIC     5     10     15     20     25     30     35     40     45     50\n";
        // Four rows of ten values taken from offsets 31 to 70, row i starting at 31 + 10 * i.
        for (int i = 0; i < 4; ++i) {
            out += Format("%2i ", i);
            for (int k = 0; k < 10; ++k)
                out += Format("%7.2f", Corr(Page, 31 + 10 * i + k));
            out += "\n";
        }
        break;
    case 70:
        out = "\nCorrection values:\n";
        AddAdDa(out, Page, true);
        break;
    case 71:
        out = "\nCorrection values:\n";
        AddAdDa(out, Page, false);
        break;
    case 72:
        out = "\nCorrection values:\n";
        // Columns lie 8 bytes apart: the AD rows read 23, 31, 39 and 47 plus i, and the DA rows
        // read 27, 35, 43 and 51 plus i.
        for (int base : {23, 27}) {
            out += base == 23 ? "AD    15dB     18dB     21dB     24dB\n" : "DA    15dB     18dB     21dB     24dB\n";
            for (int i = 0; i < 4; ++i)
                out += Format("%2i   %5.2f    %5.2f    %5.2f    %5.2f\n", i, Corr(Page, base + i), Corr(Page, base + 8 + i),
                              Corr(Page, base + 16 + i), Corr(Page, base + 24 + i));
        }
        break;
    default:
        break;
    }
    return out;
}

void TTextDocument::NewPage()
{
    Pages.emplace_back();
    // Every page is renumbered on each call, so Number always equals the page's position plus one.
    for (std::size_t i = 0; i < Pages.size(); ++i)
        Pages[i].Number = static_cast<std::int32_t>(i + 1);
}

void TTextDocument::AddLine(const std::string& Text)
{
    // With LinesPerPage at 0, the size check always holds, so every line gets a page of its own.
    if (Pages.empty() || static_cast<std::int64_t>(Pages.back().Lines.size()) >= LinesPerPage)
        NewPage();
    Pages.back().Lines.push_back(Text);
}

void BuildDocument(TTextDocument& Doc, std::vector<TFactoryTest>& Entries, const std::string& DeviceName)
{
    Doc.Title = "KVR factory test protocol for " + DeviceName;
    for (TFactoryTest& e : Entries) {
        Doc.NewPage();
        // FirstPage is the one-based number of the page just opened; an entry with no lines still
        // gets that page, which then has no title.
        e.FirstPage = static_cast<std::int32_t>(Doc.Pages.size());
        const std::string title = Format("%s (%05d)", GetEntryName(e).c_str(), e.IsCard() ? e.Number : e.Module);
        for (const std::string& line : e.Lines) {
            Doc.AddLine(line);
            // The title is set on each line's page, so every page an entry spills onto carries the
            // entry's title.
            Doc.Pages.back().Title = title;
        }
    }
}

TPrintLayout ComputePrintLayout(int PageWidth, int PageHeight, bool Landscape)
{
    TPrintLayout l;
    const int a = Landscape ? PageHeight : PageWidth;
    // Landscape scales by the page height instead of the width; for example, a width of 2350 gives
    // Scale 1.0 and LineHeight 45, and a height of 3350 then gives (3350 - 250) / 45 = 68 lines.
    l.Scale = (a - 250) / 2100.0;
    l.LineHeight = static_cast<int>(45 * l.Scale);
    l.LinesPerPage = l.LineHeight > 0 ? static_cast<int>((PageHeight - 250 * l.Scale) / l.LineHeight) : 0;
    return l;
}

std::string ProtocolFileText(const TTextDocument& Doc, const std::vector<TFactoryTest>& Entries, const TProtocolHeader& Header)
{
    std::string text;
    auto line = [&text](const std::string& s) {
        // Embedded line feeds (the heading's) become CR LF as in a text-mode file.
        for (char c : s) {
            if (c == '\n')
                text += "\r\n";
            else
                text += c;
        }
        text += "\r\n";
    };
    // substr cuts the project to four characters and the device to ten; shorter strings pass
    // whole.
    line("Project:  " + Header.ProjectText.substr(0, 4));
    line("Device:  " + Header.DeviceName.substr(0, 10));
    line("");
    // The heading's own line feed adds a blank line after it.
    line("Module" + std::string(62, ' ') + "Page\n");
    // Every printed page number is one above the stored Number, and the total is one above the
    // page count; with three pages the first reads "Page  2/ 4".
    const int total = static_cast<int>(Doc.Pages.size()) + 1;
    for (const TFactoryTest& e : Entries) {
        const std::string name = GetEntryName(e);
        std::string entry = e.IsCard()
            ? Format("   %-20s    Revision: %2d    Serial No. :%6d", name.c_str(), e.Revision, e.Number)
            : Format("%-20s    Processor %05d    Firmware: %02d.%02d.%02d.%02d", name.c_str(), e.Module, e.Version[0],
                     e.Version[1], e.Version[2], e.Version[3]);
        line(Format("%-67s  %2d", entry.c_str(), e.FirstPage + 1));
    }
    line("");
    line("");
    line("");
    const std::string stars(80, '*');
    for (const TOutputPage& p : Doc.Pages) {
        line("");
        line(stars);
        line(Format("Page %2d/%2d - %s", p.Number + 1, total, p.Title.c_str()));
        line(stars);
        line("");
        for (const std::string& l : p.Lines)
            line(l);
    }
    return text;
}

bool WriteProtocolFile(const std::string& Path, const TTextDocument& Doc, const std::vector<TFactoryTest>& Entries,
                       const TProtocolHeader& Header, std::string* Cause)
{
    // Read by people in an editor: UTF-8, not the program's code page.
    const std::string cause = model::WriteWholeFile(Path, diag::TextForPeople(ProtocolFileText(Doc, Entries, Header)));
    // Cause is optional; an empty cause means the write succeeded.
    if (Cause)
        *Cause = cause;
    return cause.empty();
}

std::string ProposedFileName(const std::string& DeviceName)
{
    std::string name = "KVR FT for " + DeviceName + ".TXT";
    // Characters not allowed in file names become underscores: the device "A/B" gives "KVR FT for
    // A_B.TXT".
    for (char& c : name)
        if (c == '/' || c == '\\' || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' || c == '>' || c == '|')
            c = '_';
    return name;
}

} // namespace kvr::service
