/*
 * Checks the frame I/O export. FrameIOCSVLines turns one device's card records, buses and fader
 * channels into semicolon lines of twelve fields, and CSVLine trims a line and pads it to eleven
 * separators. CSVField quotes labels that hold a separator, quote or line break, and
 * WriteFrameIOCSV writes the lines as UTF-8 after a byte-order mark. A fixture device with one
 * card of each kind is compared against a golden file, and the edge cases are checked line by
 * line.
 */
#include "reports/frameiocsv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "model/cardrecords.h"
#include "model/channelname.h"
#include "model/faderaccess.h"
#include "model/logicaccess.h"
#include "model/outputfunctions.h"
#include "model/summingbuses.h"
#include "printfixture.h"

namespace kvr::reports::test {
namespace {

using model::TCardRecord;
using model::TChannelEntry;

// A zero-filled 16-byte GPIO label, the size of one GPIO entry in a card record.
std::array<std::uint8_t, 16> Gpio(const std::string& Label)
{
    std::array<std::uint8_t, 16> entry{};
    std::copy(Label.begin(), Label.end(), entry.begin());
    return entry;
}

// Every test starts from a project holding one frame, device 0, whose pointer the helpers use.
class FrameIOCSVTest : public PrintTest {
protected:
    FrameIOCSVTest()
    {
        AddFrame("Frame 1");
        dev = project.Device(0);
    }
    void Put(int Slot, const TCardRecord& Card) { dev->SetSetupData(static_cast<std::uint8_t>(Slot), model::EncodeCardRecord(Card)); }
    // A card record of the given type holding only the listed channels.
    TCardRecord Card(int Type, std::vector<TChannelEntry> Channels)
    {
        TCardRecord card;
        card.CardType = static_cast<std::uint16_t>(Type);
        card.Channels = std::move(Channels);
        return card;
    }
    // A device with every kind of card, buses, a clean feed, fixed processings and fader channels.
    void BuildFixture()
    {
        // The digital card's channel flag bytes are what the format fields of the PGM and Rec
        // lines are checked against.
        TCardRecord digital = Card(111, {Ch("PGM", model::MakeChannelID(0, 0, 0x80 | 0x2000), 0, 0x80 | 0x10 | 0x03),
                                         Ch("Sat In", model::MakeChannelID(0, 2, 0), -9, 0x20 | 0x04 | 0x08),
                                         Ch("Rec", model::MakeChannelID(0, 3, 0x80), 0, 0x00)});
        digital.GPIOs = {Gpio("Start"), Gpio("Tally")};
        Put(0, digital);
        Put(1, Card(122, {Ch("Mic 1", model::MakeChannelID(1, 0, 0), -6), Ch("Phones", model::MakeChannelID(1, 1, 0x80), -6)}));
        Put(2, Card(223, {Ch("Line", model::MakeChannelID(2, 0, 0), -6), Ch("Line Out", model::MakeChannelID(2, 1, 0x80), 4)}));
        Put(3, Card(123, {Ch("Aux In", model::MakeChannelID(3, 0, 0), 0)}));
        Put(4, Card(222, {Ch("Feed", model::MakeChannelID(4, 1, 0x80), -12)}));
        // A raw GPIO record: byte 3 says five entries, and exactly five 16-byte labels follow.
        std::vector<std::uint8_t> gpio{0x01, 0x37, 0x01, 5};
        for (const char* label : {"GPI 1", "GPO 1", "GPO 2", "GPO 3", "GPI 2"})
            for (std::uint8_t b : Gpio(label))
                gpio.push_back(b);
        dev->SetSetupData(5, gpio);
        dev->SetSetupData(6, std::vector<std::uint8_t>{0x03, 0xE7, 0, 0}); // a type this program does not know
        TCardRecord dsp = Card(model::kCardDSP, {Ch("MADI 1", model::MakeChannelID(9, 0, 0x80), -3),
                                                 Ch("MADI 2", model::MakeChannelID(9, 1, 0), 2)});
        dsp.DSPBytes[1] = 3;
        Put(9, dsp);

        model::AddProgramBus(*dev); // stereo
        model::AddAuxBus(*dev);
        model::TBusRecord aux;
        model::GetBus(*dev, 1, aux);
        // The auxiliary bus is made mono with its first logic off, so the fixture has both a
        // stereo and a mono bus.
        aux.Flags = 0; // mono
        aux.Logic1 = model::OffLogicID;
        model::SetBus(*dev, 1, aux);
        model::AddFixedProcessing(*dev);

        const int first = model::AddFaderChannel(*dev);
        const int second = model::AddFaderChannel(*dev);
        model::TFaderChannel ch;
        model::GetFaderChannel(*dev, first, ch);
        // The first fader channel is exported with its source as 0x4005, as Stereo, at 20 dB and
        // with On Start.
        ch.Source = 0x4005;
        ch.PoolFlags = 0x20 | 0x40; // stereo, on start
        ch.FaderStartLevel = 9;
        ch.OutputMute = 0x05;
        ch.Options = 0x03;
        model::SetFaderChannel(*dev, first, ch);
        model::GetFaderChannel(*dev, second, ch);
        ch.Source = static_cast<std::uint16_t>(model::MakeChannelID(1, 0, 0));
        ch.PoolFlags = 0x80;
        ch.FaderStartLevel = 0;
        // Renumbering the second channel to 149 checks that the export lists channels by their
        // number rather than by their position.
        ch.Number = 149;
        model::SetFaderChannel(*dev, second, ch);
        model::AddCleanFeed(*dev, first);
    }
    std::string Joined()
    {
        // Each line ends in a single newline here, the same form in which the golden file is
        // written.
        std::string text;
        for (const std::string& line : FrameIOCSVLines(project, 0))
            text += line + "\n";
        return text;
    }
    model::TDevice* dev = nullptr;
};

TEST_F(FrameIOCSVTest, GoldenExportOfAFixtureDevice)
{
    BuildFixture();
    model::TFaderChannel ch;
    ASSERT_EQ(1, model::GetFaderChannel(*dev, 149, ch));
    // KVR_TEST_DATA_DIR must be a string literal, because it is joined to the file name at compile
    // time.
    const std::string golden = KVR_TEST_DATA_DIR "/frameio_golden.csv";
    const std::string text = Joined();
    // When KVR_UPDATE_GOLDEN is set, the golden file is rewritten from the current export and the
    // comparison is skipped, so such a run cannot fail on content.
    if (qEnvironmentVariableIsSet("KVR_UPDATE_GOLDEN")) {
        std::ofstream(golden, std::ios::binary) << text;
        GTEST_SKIP() << "golden file written";
    }
    std::ifstream in(golden, std::ios::binary);
    std::stringstream expected;
    expected << in.rdbuf();
    // The comparison is byte-exact: line endings and trailing separators count.
    EXPECT_EQ(expected.str(), text);
}

// CSVLine trims outer spaces, tabs and carriage returns and pads with semicolons to eleven. A
// space after a separator stays, and a line that already holds eleven is left as is.
TEST_F(FrameIOCSVTest, LineRule)
{
    struct Case {
        const char* text;
        const char* line;
    } const cases[] = {
        {"", ";;;;;;;;;;;"},
        {"Device:; Frame 1", "Device:; Frame 1;;;;;;;;;;"},
        {"  \tpadded \r", "padded;;;;;;;;;;;"},
        {"9;Controller", "9;Controller;;;;;;;;;;"},
        {"a;b;c;d;e;f;g;h;i;j;k;l", "a;b;c;d;e;f;g;h;i;j;k;l"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.line, CSVLine(c.text)) << c.text;
}

// The cells of a line as a spreadsheet program reads them: quoted fields whole, quotes doubled.
std::vector<std::string> Cells(const std::string& Line)
{
    // Parsing starts with one empty cell, so an empty line reads as one cell. Inside a quoted
    // field a doubled quote yields one literal quote, any other quote toggles quoting, and only an
    // unquoted semicolon starts a new cell: "say ""hi""" reads as say "hi".
    std::vector<std::string> cells(1);
    bool quoted = false;
    for (std::size_t i = 0; i < Line.size(); ++i) {
        const char c = Line[i];
        if (c == '"' && quoted && i + 1 < Line.size() && Line[i + 1] == '"')
            cells.back() += Line[++i];
        else if (c == '"')
            quoted = !quoted;
        else if (c == ';' && !quoted)
            cells.emplace_back();
        else
            cells.back() += c;
    }
    return cells;
}

// A name that holds the separator, a quote or a line break stays in its cell; the line still
// has its eleven separators besides.
TEST_F(FrameIOCSVTest, NamesWithSeparatorsOrQuotesStayInTheirCells)
{
    // Plain text must stay bare, and anything else must be wrapped in quotes with its inner quotes
    // doubled.
    const struct {
        const char* Label;
        const char* Field;
    } cases[] = {
        {"Out 1", "Out 1"},
        {"Out; \"quoted\"", "\"Out; \"\"quoted\"\"\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\nlines", "\"two\nlines\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CSVField(c.Label), c.Field) << c.Label;
        // The label is also the device name, so the header line's second cell must read back as a
        // space followed by the label.
        project.Device(0)->SetName(c.Label);
        Put(1, Card(122, {Ch(c.Label, model::MakeChannelID(1, 0, 0), -6)}));
        const std::vector<std::string> lines = FrameIOCSVLines(project, 0);
        EXPECT_EQ(Cells(lines[0]), (std::vector<std::string>{"Device:", std::string(" ") + c.Label, "", "", "", "", "",
                                                               "", "", "", "", ""}))
            << lines[0];
        // The card put in slot 1 exports on the line numbered 2, and its sixth cell falls under
        // Label in the slot table header.
        const auto row = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("2;"); });
        ASSERT_NE(row, lines.end());
        const std::vector<std::string> cells = Cells(*row);
        ASSERT_GT(cells.size(), 5u) << *row;
        EXPECT_EQ(cells[5], c.Label) << *row;
        // CountSemicolons must agree with Cells, which holds only if semicolons inside quotes are
        // not counted.
        EXPECT_EQ(CountSemicolons(*row), static_cast<int>(cells.size()) - 1) << *row;
    }
}

TEST_F(FrameIOCSVTest, EdgesOfTheSlotTableAndFaderChannels)
{
    BuildFixture();
    const std::vector<std::string> lines = FrameIOCSVLines(project, 0);
    ASSERT_GE(lines.size(), 5u);
    // The header lines are the device name with the space after its separator kept, the fader
    // count, and then an empty line of eleven separators; the fourth line is not checked.
    EXPECT_EQ("Device:; Frame 1;;;;;;;;;;", lines[0]);
    EXPECT_EQ("FaderCount :;0;;;;;;;;;;", lines[1]);
    EXPECT_EQ(";;;;;;;;;;;", lines[2]);
    EXPECT_EQ("#;Type;Input_Address;Output_Address;Mono_Stereo;Label;Level Adjust;SRC;Mode;Output_Mode;Output_Dither;"
              "GPI Pull Up;;Route Info",
              lines[4]);
    auto has = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
    auto starting = [&](const std::string& start) {
        const auto it = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(start, 0) == 0; });
        return it == lines.end() ? std::string() : *it;
    };
    // With rows numbered by slot from 1, the empty slot 7 reads None, and the unknown card in slot
    // 6 gives no row 7 at all.
    EXPECT_TRUE(has("9;Controller;;;;;;;;;;"));
    EXPECT_TRUE(has("8;None;;;;;;;;;;"));
    EXPECT_EQ(std::string(), starting("7;")); // an unknown card writes nothing
    // An analog output at -6: 0 dBint = -6 dBFS = 12 dBu; a 223 input at -6 is +18 dBu.
    EXPECT_THAT(lines, ::testing::Contains(::testing::HasSubstr("Phones;0dBint = -6dBFS =12dBu;;")));
    EXPECT_THAT(lines, ::testing::Contains(::testing::HasSubstr("Line;18dBu = -6dBFS = 0dBint;;")));
    // A digital output without word length has no such field; 3 gives "24 bit;".
    EXPECT_THAT(lines, ::testing::Contains(::testing::HasSubstr("PGM;0 dBFS = 0dBint;SP/DIF;Consumer;24 bit;")));
    EXPECT_THAT(lines, ::testing::Contains(::testing::HasSubstr("Rec;0 dBFS = 0dBint;AES/EBU;Pro;;")));
    // Fader channels: the stereo one sourced 0x4005, and number 149 is exported too.
    const std::string first = starting("1;'");
    EXPECT_THAT(first, ::testing::HasSubstr(";'0x4005';Stereo;"));
    EXPECT_THAT(first, ::testing::HasSubstr(";'20 dB;On Start;"));
    const std::string last = starting("149;'");
    ASSERT_FALSE(last.empty());
    // The second channel's level 0 prints as -oo dB, and its flag 0x80 prints as Auto Off.
    EXPECT_THAT(last, ::testing::HasSubstr(";'-oo dB;;Auto Off;"));
    EXPECT_EQ(';', last.back()); // no mute function: an empty last field
}

// Declared counts larger than the record must be cut to the entries present. 300 & 0xFF is 44 in
// byte 2, and the bit set in byte 3 carries the other 256. The GPIO record says 20 entries but
// holds two labels of sixteen g.
TEST_F(FrameIOCSVTest, CountsBeyondTheRecordExportOnlyWhatItHolds)
{
    // A DSP card that claims 300 channels and holds one; a GPIO card that claims 20 entries and
    // holds two (both in slots that keep records as stored).
    TCardRecord dsp = Card(model::kCardDSP, {Ch("Only", model::MakeChannelID(9, 0, 0x80))});
    dsp.DSPBytes[1] = 2;
    std::vector<std::uint8_t> record = model::EncodeCardRecord(dsp);
    record[2] = 300 & 0xFF;
    record[3] = static_cast<std::uint8_t>(record[3] | 1);
    dev->SetSetupData(9, record);
    std::vector<std::uint8_t> gpio{0x01, 0x37, 0x00, 20};
    gpio.resize(4 + 2 * 16, 'g');
    // Slot 19 exists only on a device with at least twenty slots; this one has thirty.
    ASSERT_EQ(30, dev->GetSlotCount());
    dev->SetSetupData(19, gpio);
    const std::vector<std::string> lines = FrameIOCSVLines(project, 0);
    auto count = [&](const char* text) {
        return std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
    };
    EXPECT_EQ(1, count(";Only;"));
    // Each 16-byte g label appears on exactly one line, and nothing is read past the record's end.
    EXPECT_EQ(2, count("gggggggggggggggg"));
}

TEST_F(FrameIOCSVTest, UnwritablePathLeavesNoFileAndAnOldFileUntouched)
{
    // A missing folder makes the write fail and leaves no file behind.
    QTemporaryDir folder;
    const std::string missing = folder.filePath("no/such/export.csv").toStdString();
    EXPECT_FALSE(WriteFrameIOCSV(project, 0, missing));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(missing)));

    const QString existing = folder.filePath("export.csv");
    // A successful write starts with the UTF-8 byte-order mark, followed by the first line.
    ASSERT_TRUE(WriteFrameIOCSV(project, 0, existing.toStdString()));
    QFile file(existing);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray exported = file.readAll();
    EXPECT_TRUE(exported.startsWith("\xEF\xBB\xBF" "Device:; Frame 1;;;;;;;;;;\n"));
    file.close();
    // A file the user marked read-only is not replaced.
    ASSERT_TRUE(QFile::setPermissions(existing, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    project.Device(0)->SetName("Renamed");
    EXPECT_FALSE(WriteFrameIOCSV(project, 0, existing.toStdString()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), exported);
    file.close();
    // A folder in place of the file: the export fails and the folder stays.
    const QString folderTarget = folder.filePath("taken.csv");
    // A folder at the target path must survive the failed write.
    ASSERT_TRUE(QDir().mkpath(folderTarget));
    EXPECT_FALSE(WriteFrameIOCSV(project, 0, folderTarget.toStdString()));
    EXPECT_TRUE(QFileInfo(folderTarget).isDir());
    // The folder then holds only export.csv and taken.csv, so no temporary file from the failed
    // writes remains.
    EXPECT_EQ(2, QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size()); // no temporary left
}

// The export is read by people in editors and spreadsheets: UTF-8 with a byte-order mark. The
// project keeps its labels in its own code page.
TEST_F(FrameIOCSVTest, TheFileIsUtf8WithAByteOrderMark)
{
    // The label holds single-byte characters in the project's code page, and the written file must
    // hold them as their UTF-8 sequences.
    const std::string label = "Mic \xE4\xDF\x80 1"; // "Mic äß€ 1" as the project holds it
    Put(1, Card(122, {Ch(label, model::MakeChannelID(1, 0, 0), -6)}));
    QTemporaryDir folder;
    const QString name = folder.filePath("export.csv");
    ASSERT_TRUE(WriteFrameIOCSV(project, 0, name.toStdString()));
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF" "Device:; Frame 1;"));
    EXPECT_TRUE(bytes.contains(";Mic \xC3\xA4\xC3\x9F\xE2\x82\xAC 1;")) << bytes.toStdString();
    // Decoding the bytes after the mark as UTF-8 and encoding them again gives the same bytes, so
    // none of them is invalid UTF-8.
    EXPECT_EQ(QString::fromUtf8(bytes.mid(3)).toUtf8(), bytes.mid(3)) << "nothing but UTF-8";
    // FrameIOCSVLines still returns the project's own bytes; conversion to UTF-8 happens only in
    // WriteFrameIOCSV.
    const std::vector<std::string> lines = FrameIOCSVLines(project, 0);
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [&](const std::string& line) { return line.find(";" + label + ";") != std::string::npos; }))
        << "the lines keep the project's code page";
}

} // namespace
} // namespace kvr::reports::test
