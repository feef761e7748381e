// Every text of the printed lists fits its column: the sample project, given the widest texts
// its fields can hold (names, labels, sources, in "W" and in "M"), printed on a printer that
// measures in its own font as the PDF printer does, and each text measured against the first
// rule, frame edge or text on its right, and a text drawn clipped against its clip.
#include <QString>

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <limits>
#include <set>

#include "gfx/recordingcanvas.h"
#include "model/cardrecords.h"
#include "model/channelname.h"
#include "model/logicaccess.h"
#include "model/outputchannels.h"
#include "model/potaccess.h"
#include "model/summingbuses.h"
#include "platform/printercanvas.h"
#include "reports/printrun.h"
#include "printfixture.h"

namespace kvr::reports::test {
namespace {

// A recorded page that measures text in the printer's font, not in the fixed table.
class FontPage : public gfx::RecordingCanvas {
public:
    explicit FontPage(int Resolution) : RecordingCanvas(Resolution), FSurface(Resolution) {}
    int TextWidth(std::string_view Text) override
    {
        FSurface.Canvas().font() = font();
        return FSurface.Canvas().TextWidth(Text);
    }
    int TextHeight(std::string_view Text) override
    {
        FSurface.Canvas().font() = font();
        return FSurface.Canvas().TextHeight(Text);
    }

private:
    platform::MeasureSurface FSurface;
};

// A4 portrait at 600 dpi, as the PDF printer's pages.
class FontPrinter : public platform::Printer {
public:
    struct Job {
        std::string Title;
        std::deque<FontPage> Pages;
    };
    FontPrinter() : FMeasure(600), FCanvas(600) { FCanvas.SetMeasure(&FMeasure.Canvas()); }
    bool Printing() const override { return FPrinting; }
    bool HasPrinter() const override { return true; }
    void SetOrientation(platform::PrinterOrientation O) override
    {
        if (!FPrinting)
            FOrientation = O;
    }
    platform::PrinterOrientation Orientation() const override { return FOrientation; }
    int PageWidth() const override { return FOrientation == platform::PrinterOrientation::Portrait ? 4960 : 7016; }
    int PageHeight() const override { return FOrientation == platform::PrinterOrientation::Portrait ? 7016 : 4960; }
    int Resolution() const override { return 600; }
    void SetTitle(const std::string& T) override { FTitle = T; }
    const std::string& Title() const override { return FTitle; }
    void BeginDoc() override
    {
        if (FPrinting)
            return;
        FPrinting = true;
        Jobs.emplace_back();
        Jobs.back().Title = FTitle;
        NewPage();
    }
    void NewPage() override
    {
        if (!FPrinting)
            return;
        Jobs.back().Pages.emplace_back(600);
        FCanvas.SetTarget(&Jobs.back().Pages.back());
    }
    void EndDoc() override
    {
        FPrinting = false;
        FCanvas.SetTarget(nullptr);
    }
    gfx::Canvas& Canvas() override { return FCanvas; }

    std::deque<Job> Jobs;

private:
    platform::MeasureSurface FMeasure;
    platform::PrinterCanvas FCanvas;
    platform::PrinterOrientation FOrientation = platform::PrinterOrientation::Portrait;
    std::string FTitle;
    bool FPrinting = false;
};

class FontPrintService : public platform::PrintService {
public:
    platform::Printer* CurrentPrinter() override { return &Printer; }
    bool ExecuteDialog() override { return true; }
    FontPrinter Printer;
};

struct Overrun {
    std::string Job;
    std::string Text;
    int Right;
    int Room;
};

// The texts of a page that reach the first vertical rule, frame edge or next text on their
// right, or that their clip cuts.
std::vector<Overrun> Overruns(const std::string& Job, FontPage& Page)
{
    std::vector<Overrun> found;
    const auto& ops = Page.ops();
    for (const gfx::Op& t : ops) {
        if (t.kind != gfx::OpKind::Text && t.kind != gfx::OpKind::TextRect)
            continue;
        const gfx::Point at = t.points[0];
        const int mid = at.y + 2; // a rule beside the text crosses its top line
        int room = t.kind == gfx::OpKind::TextRect ? t.rect.right : std::numeric_limits<int>::max();
        auto wall = [&](int x, int top, int bottom) {
            if (x > at.x && std::min(top, bottom) <= mid && std::max(top, bottom) > mid)
                room = std::min(room, x);
        };
        for (const gfx::Op& l : ops) {
            if (l.kind == gfx::OpKind::Line && l.points[0].x == l.points[1].x)
                wall(l.points[0].x, l.points[0].y, l.points[1].y);
            if (l.kind == gfx::OpKind::Rectangle) {
                wall(l.rect.left, l.rect.top, l.rect.bottom);
                wall(l.rect.right, l.rect.top, l.rect.bottom);
            }
            if ((l.kind == gfx::OpKind::Text || l.kind == gfx::OpKind::TextRect) && l.points[0].y == at.y &&
                l.points[0].x > at.x)
                room = std::min(room, l.points[0].x);
        }
        Page.font() = t.font;
        const int right = at.x + Page.TextWidth(t.text);
        if (right >= room)
            found.push_back({Job, t.text, right, room});
    }
    return found;
}

// The sample project with every text the printed lists and their title blocks show as wide as
// its field lets it be, in the letter Wide: project, user and device names, channel and GPIO
// labels, global logic and mute logic names, and the sources named by the global logics and the
// routed outputs.
void Widen(model::TProject& Sample, char Wide)
{
    const auto wide = [Wide](std::size_t n) { return std::string(n, Wide); };
    Sample.SetName(wide(model::ph::NameWidth));
    auto header = Sample.GetHeader();
    std::fill_n(header.begin() + model::ph::UserName, model::ph::UserNameWidth, static_cast<std::uint8_t>(Wide));
    Sample.SetHeader(header);
    Sample.Device(0)->SetName(wide(model::dh::NameWidth));
    Sample.Device(1)->SetName(wide(model::dh::NameWidth));
    // Slot 1: a digital card, stereo outputs and inputs with every option; slot 2: an analog
    // card; the DSP card of the second frame with MADI channels in stereo pairs, out to channel 64.
    model::TCardRecord digital;
    digital.CardType = 111;
    for (int c = 0; c < 8; ++c)
        digital.Channels.push_back(Ch(wide(16), model::MakeChannelID(0, c, (c < 4 ? 0x80 : 0) | 0x2000), -60, 0xFF));
    // Its eight GPIO labels, as wide as the channels'.
    std::array<std::uint8_t, 16> label{};
    label.fill(static_cast<std::uint8_t>(Wide));
    digital.GPIOs.assign(8, label);
    Sample.Device(0)->SetSetupData(0, model::EncodeCardRecord(digital));
    model::TCardRecord analog;
    analog.CardType = 223;
    for (int c = 0; c < 8; ++c)
        analog.Channels.push_back(Ch(wide(16), model::MakeChannelID(1, c, (c % 2 ? 0x80 : 0) | 0x2000), -128));
    Sample.Device(0)->SetSetupData(1, model::EncodeCardRecord(analog));
    model::TCardRecord madi;
    madi.CardType = model::kCardDSP;
    madi.DSPBytes[1] = 2;
    for (int i = 0; i < 64; ++i)
        madi.Channels.push_back(Ch(wide(16), model::MakeChannelID(9, i, (i % 2 ? 0x80 : 0) | 0x2000), -128));
    Sample.Device(1)->SetSetupData(9, model::EncodeCardRecord(madi));

    model::TDevice& frame = *Sample.Device(0);
    for (int m = 0; m < model::kOutputMuteLogics; ++m)
        model::SetMuteLogicName(frame, m, label);
    for (const model::TOutputChannel& output : model::OutputChannels(frame, false))
        model::SetChannelOption(
            frame, {output.ID, static_cast<model::TAudioRef>(model::MakeChannelID(1, 0, 0x2000)), 0x1F, 0});
    for (int gl = 0; gl < 5; ++gl) {
        model::SetGlobalLogicName(Sample, gl, wide(16));
        model::SetGLSource(frame, gl, static_cast<std::uint16_t>(1081 + (gl + 1) % 5));
    }
}

class ListTextFit : public PrintTest {};

TEST_F(ListTextFit, EveryTextOfThePrintedListsEndsBeforeTheNextColumn)
{
    for (const char wide : {'W', 'M'}) {
        model::TProject sample;
        ASSERT_EQ(1, sample.LoadFromDisk(KVR_SAMPLE_PROJECT, true));
        Widen(sample, wide);
        host.FProject = &sample;
        host.FileName = "/home/user/projects/" + std::string(60, wide) + ".kvp";
        FontPrintService service;
        PrintRun run(host, service, DefaultPrintSections());
        run.FormShow();
        for (std::size_t i = 0; i < run.Items.size(); ++i)
            run.SetItemChecked(i, true);
        run.Button3Click();

        std::set<std::string> lists;
        std::vector<Overrun> overruns;
        for (FontPrinter::Job& job : service.Printer.Jobs) {
            const std::string word = job.Title.substr(job.Title.rfind(" - ") + 3);
            if (word != "Audio-List" && word != "MADI-List" && word != "GPIO-List" && word != "Global Logic List" &&
                word != "Output Routing")
                continue;
            lists.insert(word);
            for (FontPage& page : job.Pages) {
                const auto found = Overruns(job.Title, page);
                overruns.insert(overruns.end(), found.begin(), found.end());
            }
        }
        EXPECT_EQ(lists, (std::set<std::string>{"Audio-List", "MADI-List", "GPIO-List", "Global Logic List", "Output Routing"}));
        for (const Overrun& o : overruns)
            ADD_FAILURE() << o.Job.substr(o.Job.rfind(" - ") + 3) << ": \"" << o.Text << "\" ends at " << o.Right
                          << ", its room at " << o.Room;
    }
}

} // namespace
} // namespace kvr::reports::test
