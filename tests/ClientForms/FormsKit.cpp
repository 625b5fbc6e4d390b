/*
 * Builds a small skin in memory, loads it for each form test, and drives forms without a user.
 * SetUp paints the bitmaps, writes them with their XML description to a skin file and activates
 * it; TearDown undoes this and removes the hooks a test left in global objects. Modal dialogs are
 * served from the application's idle event, which WhileIdle installs around the call that blocks.
 * Pages without a modal loop are served by TPagePump in rounds, and TBoxAnswers, called on idle
 * turns, closes the boxes that appear meanwhile.
 */
#include "FormsKit.h"

#include <algorithm>

#include "InputFrm.h"
#include "MsgBox.h"
#include "Pump.h"
#include "SkinWriter.h"
#include "vcl/Thread.h"
#include "vcl/Graphics.h"
#include "web/WebBrowserControl.h"

using namespace vcl;

namespace formstest {

// Walks the tree depth first. Only a TWinControl can have children, so other controls are marked
// by their parent's loop and not entered.
void RepaintTree(TWinControl *Control)
{
    Control->Invalidate();
    for (int i = 0; i < Control->ControlCount(); ++i) {
        Control->Controls(i)->Invalidate();
        if (auto *w = dynamic_cast<TWinControl *>(Control->Controls(i)))
            RepaintTree(w);
    }
}

namespace {

// A 24-bit BMP of W x H filled with Fill, then each (rectangle, colour) on top.
std::string SolidBmp(int W, int H, TColor Fill, const std::vector<std::pair<TRect, TColor>> &Pieces = {})
{
    TBitmap b;
    b.SetPixelFormat(pf24bit);
    b.SetSize(W, H);
    b.Canvas()->Brush()->SetColor(Fill);
    b.Canvas()->FillRect(TRect(0, 0, W, H));
    // Pieces are painted in order and later ones cover earlier ones; the button frames rely on
    // this to lay a face over a border.
    for (const auto &[r, c] : Pieces) {
        b.Canvas()->Brush()->SetColor(c);
        b.Canvas()->FillRect(r);
    }
    return b.SaveToBytes();
}

// One frame's keys; its pieces in FileId: x 0..17 the title bar (left,
// centre, right, 6 wide each), 18..29 the sides and bottom (3 wide each).
std::string FrameKeys(const std::string &Name, const std::string &FileId)
{
    // The inactive pieces below use the same bounds as the active ones, so only the caption colour
    // tells an inactive frame. The close button refers to the id "wb", which the skin's ImageFiles
    // list has to declare.
    const std::string f = "FileId=\"" + FileId + "\"";
    return "<" + Name + R"(>
    <Border TopHeightNoMenu="24" TopLeftWidth="6" TopRightWidth="6" LeftWidth="3" RightWidth="3" BottomHeight="3">
      <ImageList>
        <TopLeft )" + f + R"( Bounds="0,0,6,24"/><TopCenter )" + f + R"( Bounds="6,0,6,24" Mode="Stretch"/>
        <TopRight )" + f + R"( Bounds="12,0,6,24"/>
        <TopLeftInactive )" + f + R"( Bounds="0,0,6,24"/><TopCenterInactive )" + f + R"( Bounds="6,0,6,24" Mode="Stretch"/>
        <TopRightInactive )" + f + R"( Bounds="12,0,6,24"/>
        <Left )" + f + R"( Bounds="18,0,3,3" Mode="Stretch"/><Right )" + f + R"( Bounds="21,0,3,3" Mode="Stretch"/>
        <BottomLeft )" + f + R"( Bounds="24,0,3,3"/><BottomRight )" + f + R"( Bounds="24,0,3,3"/>
        <BottomCenter )" + f + R"( Bounds="27,0,3,3" Mode="Stretch"/>
      </ImageList>
    </Border>
    <Background Color="240,240,232"><Margins Left="-1" Right="-1" Top="-1" Bottom="-1"/></Background>
    <WinButtons ShowAllButtons="False">
      <Position><Close Top="5" Size="16,14" RightSpace="5"/></Position>
      <ImageList><Close FileId="wb" Bounds="0,0,64,14"/></ImageList>
    </WinButtons>
    <Settings CaptionTop="6" CaptionLeft="8" CaptionLeftNoIcon="8" DominateTextColor="0,0,0"
      CaptionTextColor="255,255,255" CaptionInactiveTextColor="200,200,200"/>
  </)" + Name + ">";
}

std::string FrameBmp(TColor Title)
{
    // TRect leaves out its right and bottom edges, so the grey piece covers x 18 to 29, and the
    // title colour keeps x 0 to 17.
    return SolidBmp(30, 24, Title, {{TRect(18, 0, 30, 24), 0x00404040}});
}

} // namespace

void FormsFixture::SetUp()
{
    StdFixture::SetUp();
    // Every FileId used in the keys needs an entry in ImageFiles, and every FileName there must
    // match a member added to the writer below.
    const std::string xml = R"(<?xml version="1.0"?>
<Skin>
  <ImageFiles><A FileId="win" FileName="win.bmp"/><B FileId="dlg" FileName="dlg.bmp"/>
    <C FileId="login" FileName="login.bmp"/><D FileId="wb" FileName="wb.bmp"/><E FileId="btn" FileName="btn.bmp"/>
  </ImageFiles>
  <System>
  )" + FrameKeys("Window", "win") + FrameKeys("Window_Dialog", "dlg") +
                            FrameKeys("Window_Login", "login") + R"(
  <Button><TextColor>0,0,0</TextColor>
    <SliceRule HoriHeadSize="2" HoriTailSize="2" VertHeadSize="2" VertTailSize="2"/>
    <ImageList><Frames FileId="btn" Bounds="0,0,180,23"/></ImageList>
  </Button>
  </System>
</Skin>)";
    kit::SkinWriter w;
    w.SetDescription(xml);
    w.AddMember("win.bmp", FrameBmp(WindowTitle));
    w.AddMember("dlg.bmp", FrameBmp(DialogTitle));
    w.AddMember("login.bmp", FrameBmp(LoginTitle));
    // The strip is 64 pixels wide, four cells of 16; only the second, x 16 to 31, has a different
    // colour.
    w.AddMember("wb.bmp", SolidBmp(64, 14, 0x002020C0, {{TRect(16, 0, 32, 14), 0x004040E0}}));
    // six button frames: normal, hot, down, disabled, default, focused
    std::vector<std::pair<TRect, TColor>> frames;
    const TColor faces[6] = {0x00D8D8D8, 0x00F0E0D0, 0x00B0B0B0, 0x00E8E8E8, 0x00D8C8B8, 0x00C8D8B8};
    for (int i = 0; i < 6; ++i) {
        // The border goes first and the face on top, 2 pixels in on every side to match the
        // SliceRule. For i = 2 the frame covers x 60 to 89 and the face x 62 to 87.
        frames.push_back({TRect(i * 30, 0, i * 30 + 30, 23), 0x00606060});
        frames.push_back({TRect(i * 30 + 2, 2, i * 30 + 28, 21), faces[i]});
    }
    w.AddMember("btn.bmp", SolidBmp(180, 23, 0, frames));
    const std::string path = Dir.File("Forms.skn");
    w.SaveToFile(path);
    Mgr = std::make_unique<ox::TOXSkinMgr>(nullptr);
    Mgr->SetFileName(path);
    Mgr->SetActive(true);
}

void FormsFixture::UseFakeBrowsers(std::map<std::string, web::TFakePage> Pages)
{
    // Pages is captured by value because the factory runs long after this call has returned. Fake
    // is a plain pointer to an engine the caller of the factory owns, so it is valid only as long
    // as that engine lives.
    web::SetBrowserFactory([this, Pages] {
        auto b = std::make_unique<web::TFakeBrowser>();
        Fake = b.get();
        for (const auto &[url, page] : Pages)
            b->SetPage(url, page);
        return b;
    });
}

void FormsFixture::TearDown()
{
    // The factory and the idle handler may refer to this fixture or to a test's locals, so they go
    // before anything is torn down. The skin manager, made last in SetUp, is released only after
    // the base fixture has finished.
    web::SetBrowserFactory(nullptr);
    Application->OnIdle = nullptr;
    Posted.Reset();
    StdFixture::TearDown();
    Mgr.reset();
}

int FormsFixture::WhileIdle(const std::function<int()> &Run, const std::function<void()> &Step, int Limit)
{
    int turns = 0;
    Application->OnIdle = [&](TObject *, bool &Done) {
        // never wait: a step that changes nothing must not stall the loop
        Done = false;
        // Step runs at most Limit times; with 200, turn 201 ends the application instead, so a
        // dialog nobody closes fails the test and does not hang it.
        if (++turns > Limit) {
            Application->Terminate();
            return;
        }
        Step();
    };
    const int result = Run();
    // The handler refers to turns and Step by reference, so it must not stay installed after this
    // function returns.
    Application->OnIdle = nullptr;
    return result;
}

bool TPagePump::PumpUntil(const std::function<bool()> &Condition)
{
    const kit::TRealTimeBound bound;
    while (!bound.Passed())
        if (PumpRound(Condition))
            return true;
    // The last round may have made the condition true after its own check, so it is checked once
    // more. With Rounds at 0, the overload below does nothing but this check.
    return Condition();
}

bool TPagePump::PumpUntil(const std::function<bool()> &Condition, int Rounds)
{
    for (int i = 0; i < Rounds; ++i)
        if (PumpRound(Condition))
            return true;
    return Condition();
}

bool TPagePump::PumpRound(const std::function<bool()> &Condition)
{
    // Closed pages are freed here because no handler of theirs is running between rounds. The
    // condition is tested before anything is served, so a round that makes it true still returns
    // false and the next check reports it.
    FreeClosedPages();
    if (Condition())
        return true;
    Application->ProcessMessages();
    Application->Idle();
    vcl::CheckSynchronize(5);
    return false;
}

void TPagePump::Pass(win::DWORD Ms)
{
    for (win::DWORD t = 0; t < Ms; t += 500) {
        // The last step is shortened to what is left: 1200 ms passes as 500, 500 and 200. Small
        // steps let a timer's effects be served before the clock moves on.
        PumpClock().Advance(std::min<win::DWORD>(500, Ms - t));
        int rounds = 0;
        // The condition counts its own checks and holds on the fourth, so three rounds are served
        // after each step.
        PumpUntil([&] { return ++rounds > 3; });
    }
}

void TBoxAnswers::AnswerBoxes()
{
    // Counts down because deleting an information box takes it out of Screen's list, which would
    // shift the forms after it.
    for (int i = Screen->FormCount() - 1; i >= 0; --i) {
        TCustomForm *f = Screen->Forms(i);
        if (!f->Visible())
            continue;
        // A box stays visible until its modal loop notices the result, so a non-zero ModalResult
        // marks one already answered and keeps its text from being recorded twice.
        if (auto *box = dynamic_cast<TMessageForm *>(f); box && box->ModalResult == 0) {
            Messages.push_back(box->Message->Caption());
            box->ModalResult = BoxAnswer;
        } else if (auto *info = dynamic_cast<TMessageInfoForm *>(f); info && !LeaveInfoBoxes) {
            Messages.push_back(info->Message->Caption());
            delete info;
        } else if (auto *input = dynamic_cast<TInputForm *>(f); input && input->ModalResult == 0) {
            // The count is shared and not refilled: with 2, a single dialog is answered on the
            // third call, and later dialogs at once unless the test sets it again.
            if (HoldInputTurns > 0) {
                --HoldInputTurns;
                continue;
            }
            Prompts.push_back(input->PromptLabel->Caption());
            std::string answer;
            // An empty entry is used up as well, so a test can cancel one dialog and still answer
            // the next.
            if (!InputAnswers.empty()) {
                answer = InputAnswers.front();
                InputAnswers.erase(InputAnswers.begin());
            }
            if (answer.empty()) {
                input->ModalResult = mrCancel;
            } else {
                input->ValueEdit->SetText(answer);
                input->ModalResult = mrOk;
            }
        }
    }
}

bool TBoxAnswers::HasMessage(const std::string &Text) const
{
    // Matches the whole text of a box, not a part of it.
    return std::find(Messages.begin(), Messages.end(), Text) != Messages.end();
}

std::string TBoxAnswers::Shown() const
{
    std::string out;
    for (const std::string &m : Messages)
        out += "[" + kit::Utf8(m) + "] ";
    return out;
}

} // namespace formstest
