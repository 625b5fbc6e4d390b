// The client's message boxes: how each kind looks (golden images, test
// font), the layout rules, the answers by keyboard, close button and
// countdown (a question that closes itself counts as No), the countdown on
// the fake clock, the modeless box freeing itself, and where boxes centre.
#include <cerrno>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FormsKit.h"
#include "MsgBox.h"
#include "win/WinPresenter.h"

using namespace vcl;
using namespace formstest;

namespace {

constexpr TMsgDlgButtons Ok = 1u << mbOK;
constexpr TMsgDlgButtons Cancel = 1u << mbCancel;
constexpr TMsgDlgButtons Yes = 1u << mbYes;
constexpr TMsgDlgButtons No = 1u << mbNo;
constexpr TMsgDlgButtons Help = 1u << mbHelp;

// Layout values of the test font (6 x 13 pixels a letter).
constexpr int HMargin = 24, VMargin = 11, HSpacing = 23, VSpacing = 16;

class MsgBox : public FormsFixture
{
protected:
    std::vector<ox::TOXButton *> ButtonsOf(TBaseDialogForm *Box)
    {
        std::vector<ox::TOXButton *> list;
        for (int i = 0; i < Box->ComponentCount(); ++i)
            if (auto *b = dynamic_cast<ox::TOXButton *>(Box->Components(i)))
                list.push_back(b);
        return list;
    }
    TRect FrameClient(TBaseDialogForm *Box)
    {
        TRect r;
        Box->OXWindow->GetFrameClientRect(r);
        return r;
    }
};

TEST_F(MsgBox, GoldenEachKind)
{
    struct Case
    {
        const char *Golden;
        TMsgDlgType Kind;
        TMsgDlgButtons Buttons;
        int Seconds;
        const char *Text;
    } cases[] = {
        {"clientforms_msgbox_warning", mtWarning, Ok | Cancel, 0, "磁盘空间不足, continue?"},
        {"clientforms_msgbox_error", mtError, Ok, 0, "无法连接到指定的服务器"},
        {"clientforms_msgbox_information", mtInformation, Ok, 5, "Saved."},
        {"clientforms_msgbox_confirmation", mtConfirmation, Yes | No | Cancel, 0, "确定要退出游戏大厅吗?\nLine two"},
        {"clientforms_msgbox_custom", mtCustom, mbAbortRetryIgnore, 0, "Custom text, no icon"},
    };
    Application->Title = "GameHall";
    for (const Case &c : cases) {
        std::unique_ptr<TMessageForm> box(CreateMessageForm(nullptr, c.Text, c.Kind, c.Buttons, 0, c.Seconds));
        box->Show();
        EXPECT_TRUE(kit::GoldenMatch(Shot(box.get()), c.Golden)) << c.Golden;
    }
}

TEST_F(MsgBox, CaptionsByKind)
{
    Application->Title = "GameHall 1.0";
    const std::pair<TMsgDlgType, const char *> cases[] = {{mtWarning, "警告信息"},
                                                          {mtError, "错误信息"},
                                                          {mtInformation, "提示信息"},
                                                          {mtConfirmation, "确认信息"},
                                                          {mtCustom, "GameHall 1.0"}};
    for (const auto &[kind, caption] : cases) {
        std::unique_ptr<TMessageForm> box(CreateMessageForm(nullptr, "x", kind, Ok, 0, 0));
        EXPECT_EQ(box->Caption(), caption);
        EXPECT_EQ(box->BaseCaption, caption);
    }
    std::unique_ptr<TMessageForm> counting(CreateMessageForm(nullptr, "x", mtInformation, Ok, 0, 12));
    EXPECT_EQ(counting->Caption(), "提示信息(12)");
    EXPECT_EQ(counting->BaseCaption, "提示信息");
}

TEST_F(MsgBox, LayoutOfIconTextAndButtons)
{
    // "Hello" is 30 pixels wide and one 13-pixel line
    std::unique_ptr<TMessageForm> box(CreateMessageForm(nullptr, "Hello", mtInformation, Yes | No, 0, 0));
    const TRect client = FrameClient(box.get());
    const int iconTextWidth = 30 + 32 + HSpacing, iconTextHeight = 32;
    EXPECT_EQ(client.Height(), iconTextHeight + 23 + VSpacing + 2 * VMargin);
    TLabel *label = box->Message;
    EXPECT_EQ(label->BoundsRect(), TRect(iconTextWidth - 30 + HMargin, client.Top + VMargin,
                                         iconTextWidth - 30 + HMargin + 30, client.Top + VMargin + 32));
    const std::vector<ox::TOXButton *> buttons = ButtonsOf(box.get());
    ASSERT_EQ(buttons.size(), 2u);
    EXPECT_EQ(buttons[0]->Caption(), "是(&Y)");
    EXPECT_EQ(buttons[1]->Caption(), "否(&N)");
    EXPECT_EQ(buttons[0]->ModalResult(), mrYes);
    EXPECT_EQ(buttons[1]->ModalResult(), mrNo);
    EXPECT_TRUE(buttons[0]->Default());
    EXPECT_TRUE(buttons[1]->Cancel());
    // side by side, centred, in the row under the icon and text
    EXPECT_EQ(buttons[0]->Top(), client.Top + iconTextHeight + VMargin + VSpacing);
    EXPECT_EQ(buttons[1]->Left() - (buttons[0]->Left() + buttons[0]->Width()), 6); // spacing MulDiv(4, 6, 4)
    EXPECT_EQ(buttons[0]->Height(), 23);
    const int group = buttons[1]->Left() + buttons[1]->Width() - buttons[0]->Left();
    EXPECT_EQ(buttons[0]->Left(), (client.Width() - group) / 2);
    // centred on the screen (1024 x 768)
    EXPECT_EQ(box->Left(), 512 - box->Width() / 2);
    EXPECT_EQ(box->Top(), 384 - box->Height() / 2);
}

TEST_F(MsgBox, EdgeLayouts)
{
    // custom: no icon, the text starts at the margin
    std::unique_ptr<TMessageForm> custom(CreateMessageForm(nullptr, "No icon", mtCustom, Ok, 0, 0));
    EXPECT_EQ(custom->Message->Left(), HMargin);
    EXPECT_EQ(custom->FindComponent("Image"), nullptr);

    // a long message wraps at half the screen's width
    std::string words;
    for (int i = 0; i < 60; ++i)
        words += "word ";
    std::unique_ptr<TMessageForm> wrapped(CreateMessageForm(nullptr, words, mtInformation, Ok, 0, 0));
    EXPECT_LE(wrapped->Message->Width(), 512);
    EXPECT_GE(wrapped->Message->Height(), 3 * 13);

    // no buttons: the row is still reserved
    std::unique_ptr<TMessageForm> bare(CreateMessageForm(nullptr, "Hello", mtInformation, 0, 0, 0));
    EXPECT_TRUE(ButtonsOf(bare.get()).empty());
    EXPECT_EQ(FrameClient(bare.get()).Height(), 32 + 23 + VSpacing + 2 * VMargin);

    // there is no help to show: no Help button
    std::unique_ptr<TMessageForm> help(CreateMessageForm(nullptr, "Hello", mtInformation, Ok | Help, 0, 0));
    EXPECT_EQ(ButtonsOf(help.get()).size(), 1u);
}

// A text of short lines gets a box as wide as its widest line; a text wider
// than half the screen wraps there, a run with no blank (a long web address)
// too, wherever it reaches that width.
TEST_F(MsgBox, TheTextWidthIsItsWidestLineAndNeverMoreThanHalfTheScreen)
{
    std::string address = "http://127.0.0.1:18080/share?title=";
    for (int i = 0; i < 40; ++i)
        address += "%E5%A4%AA";
    struct Case
    {
        const char *What;
        std::string Text;
        int Width, Lines;
    } cases[] = {
        {"two short lines", "Line one\r\nSecond line", 11 * 6, 2},
        {"short lines with a blank one", "abc\r\rabcdefgh", 8 * 6, 3},
        // 395 characters of 6 pixels: 85 to a line of 512
        {"an address without blanks", address, 85 * 6, 5},
        {"a blank and then an address", "open " + address, 85 * 6, 6},
    };
    for (const Case &c : cases) {
        std::unique_ptr<TMessageForm> box(CreateMessageForm(nullptr, c.Text, mtInformation, Ok, 0, 0));
        EXPECT_EQ(box->Message->Width(), c.Width) << c.What;
        EXPECT_EQ(box->Message->Height(), std::max(c.Lines * 13, 32)) << c.What;
        EXPECT_EQ(box->Message->Caption(), c.Text) << c.What;
        EXPECT_LE(box->Width(), Screen->WorkAreaWidth()) << c.What;
    }
}

// The share of a quick-rush win without a browser: the address wraps inside
// the box, drawn as it was measured.
TEST_F(MsgBox, GoldenLongAddress)
{
    std::string address = "http://127.0.0.1:18080/bbs/share.asp?t=";
    for (int i = 0; i < 24; ++i)
        address += "%E5%A4%AA";
    std::unique_ptr<TMessageInfoForm> box(
        CreateMessageInfoForm(nullptr, BrowserFailureText(address, "xdg-open", -ENOENT), mtInformation, Ok, 0, 0));
    box->Show();
    EXPECT_LE(box->Width(), 512 + 200);
    EXPECT_TRUE(kit::GoldenMatch(Shot(box.get()), "clientforms_msgbox_long_address"));
}

// A message is text, not a label's caption: an '&' (a web address's
// "&title=") is shown and measured as itself, never taken for the mark of
// an underlined letter, so an address copied by hand from the box is right.
TEST_F(MsgBox, AnAmpersandInTheMessageStaysAsItIs)
{
    // drawn: one box outline per character of the test font, and no underline
    const std::string line = "a=1&b=2&c";
    std::unique_ptr<TMessageForm> box(CreateMessageForm(nullptr, line, mtCustom, Ok, 0, 0));
    box->Show();
    const win::TSurface shot = Shot(box.get());
    const TPoint screen = box->Message->ClientToScreen(TPoint{0, 0});
    const TPoint form = box->ClientToScreen(TPoint{0, 0});
    const int left = screen.X - form.X, top = screen.Y - form.Y;
    const win::COLORREF ink = ColorToRGB(box->Message->Font()->Color());
    std::vector<int> inked;
    for (int x = 0; x < box->Message->Width(); ++x)
        for (int y = 0; y < box->Message->Height(); ++y)
            if (win::PixelToColor(shot.Row(top + y)[left + x]) == ink) {
                inked.push_back(x);
                break;
            }
    std::vector<int> cells;
    for (int c = 0; c < static_cast<int>(line.size()); ++c)
        for (int x = 1; x <= 4; ++x)
            cells.push_back(6 * c + x);
    EXPECT_EQ(inked, cells);
    EXPECT_EQ(box->Message->Width(), static_cast<int>(line.size()) * 6);

    // laid out: a share address of two full lines of 85 and two characters
    // more takes three lines; without its five '&' it would take two
    std::string address = "http://127.0.0.1:18080/share?site=Orlim&title=a&b=c&d=e&f=";
    address += std::string(2 * 85 + 2 - address.size(), 'x');
    ASSERT_EQ(address.size(), 172u);
    std::unique_ptr<TMessageInfoForm> shared(CreateMessageInfoForm(nullptr, address, mtInformation, Ok, 0, 0));
    EXPECT_EQ(shared->Message->Caption(), address);
    EXPECT_EQ(shared->Message->Height(), 3 * 13);
    EXPECT_LE(shared->Message->Width(), Screen->Width() / 2);
}

// Every box keeps inside the work area of the screen it shows on, whatever
// its owner's place or its text's length.
TEST_F(MsgBox, TheBoxStaysInsideTheWorkAreaOfItsScreen)
{
    // two screens side by side, each with a task bar at its bottom
    win::SetScreenModel({{{0, 0, 1024, 768}, {0, 0, 1024, 738}, true}, {{1024, 0, 1824, 600}, {1024, 0, 1824, 570}}});
    std::string tall;
    for (int i = 0; i < 80; ++i)
        tall += "line\r";
    struct Case
    {
        const char *What;
        TRect Owner;
        std::string Text;
        TRect Work;
    } cases[] = {
        {"owner off the left and the top", {-350, -250, 50, 50}, "Hello", {0, 0, 1024, 738}},
        {"owner off the bottom right", {1600, 500, 2000, 900}, "Hello", {1024, 0, 1824, 570}},
        {"owner on the second screen", {1100, 100, 1300, 200}, "Hello", {1024, 0, 1824, 570}},
        {"a text taller than the screen", {100, 100, 500, 400}, tall, {0, 0, 1024, 738}},
    };
    for (const Case &c : cases) {
        TForm *owner = NewForm(c.Owner.Width(), c.Owner.Height());
        owner->SetBounds(c.Owner.Left, c.Owner.Top, c.Owner.Width(), c.Owner.Height());
        owner->Show();
        Pump();
        TRect placed;
        WhileIdle([&] { return ShowMessageDlg(owner, c.Text, mtInformation, Ok, 0, 0); },
                  [&] {
                      if (TMessageForm *box = Showing<TMessageForm>()) {
                          placed = box->BoundsRect();
                          box->ModalResult = mrOk;
                      }
                  });
        EXPECT_GE(placed.Left, c.Work.Left) << c.What;
        EXPECT_GE(placed.Top, c.Work.Top) << c.What;
        EXPECT_LE(placed.Right, c.Work.Right) << c.What;
        EXPECT_LE(placed.Bottom, c.Work.Bottom) << c.What;
        EXPECT_GT(placed.Width(), 0) << c.What;
        owner->Hide();
    }
    // the modeless box as well
    TForm *owner = NewForm(400, 400);
    owner->SetBounds(-300, 500, 400, 400);
    owner->Show();
    ShowInfoMsgOwner(owner, "Hello", 0);
    Pump();
    TMessageInfoForm *box = Showing<TMessageInfoForm>();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->Left(), 0);
    EXPECT_EQ(box->Top() + box->Height(), 738);
    box->Close();
    Pump();
}

TEST_F(MsgBox, FocusIndexTakesTheFirstTabPlace)
{
    for (int focus : {0, 1}) {
        std::unique_ptr<TMessageForm> box(CreateMessageForm(nullptr, "Hello", mtConfirmation, Yes | No, focus, 0));
        const std::vector<ox::TOXButton *> buttons = ButtonsOf(box.get());
        EXPECT_EQ(buttons[focus]->TabOrder(), 0) << focus;
        box->Show();
        Pump();
        EXPECT_EQ(box->ActiveControl(), buttons[focus]) << focus;
    }
}

TEST_F(MsgBox, AnswersByKeyboardAndCloseButton)
{
    struct Case
    {
        const char *What;
        TMsgDlgButtons Buttons;
        std::function<void(TMessageForm *)> Act;
        int Expected;
    } cases[] = {
        {"Enter presses the default OK", Ok | Cancel, [](TMessageForm *) { win::InputKeyPress(win::VK_RETURN); },
         mrOk},
        {"Enter presses the default Yes", Yes | No, [](TMessageForm *) { win::InputKeyPress(win::VK_RETURN); },
         mrYes},
        {"Escape presses Cancel", Ok | Cancel, [](TMessageForm *) { win::InputKeyPress(win::VK_ESCAPE); },
         mrCancel},
        {"Escape on a question is No", Yes | No, [](TMessageForm *) { win::InputKeyPress(win::VK_ESCAPE); }, mrNo},
        {"closing a question is No", Yes | No, [](TMessageForm *Box) { Box->OXWindow->CloseButtonClick(); }, mrNo},
        {"closing Abort/Retry/Ignore is Abort", mbAbortRetryIgnore,
         [](TMessageForm *Box) { Box->OXWindow->CloseButtonClick(); }, mrAbort},
        {"closing a lone OK is Cancel", Ok, [](TMessageForm *Box) { Box->Close(); }, mrCancel},
    };
    for (const Case &c : cases) {
        bool acted = false;
        const int result = WhileIdle([&] { return ShowMessageDlg(nullptr, "Hello", mtConfirmation, c.Buttons, 0, 0); },
                                     [&] {
                                         if (TMessageForm *box = Showing<TMessageForm>(); box && !acted) {
                                             acted = true;
                                             c.Act(box);
                                         }
                                     });
        EXPECT_EQ(result, c.Expected) << c.What;
        EXPECT_EQ(Showing<TMessageForm>(), nullptr) << c.What;
    }
}

TEST_F(MsgBox, CountdownEndsTheBoxAndAQuestionCountsAsNo)
{
    struct Case
    {
        TMsgDlgType Kind;
        TMsgDlgButtons Buttons;
        int Expected;
        std::vector<std::string> Captions;
    } cases[] = {
        {mtInformation, Ok, mrCancel,
         {"提示信息(5)", "提示信息(4)", "提示信息(3)", "提示信息(2)", "提示信息(1)"}},
        {mtConfirmation, Yes | No, mrNo, {"确认信息(2)", "确认信息(1)"}},
    };
    for (const Case &c : cases) {
        std::vector<std::string> captions;
        const int seconds = int(c.Captions.size());
        const int result = WhileIdle([&] { return ShowMessageDlg(nullptr, "Hello", c.Kind, c.Buttons, 0, seconds); },
                                     [&] {
                                         TMessageForm *box = Showing<TMessageForm>();
                                         if (!box)
                                             return;
                                         if (captions.empty() || captions.back() != box->Caption())
                                             captions.push_back(box->Caption());
                                         Clock.Advance(250);
                                     });
        EXPECT_EQ(result, c.Expected);
        EXPECT_EQ(captions, c.Captions);
    }
}

TEST_F(MsgBox, ModelessBoxStaysOnTopAndFreesItself)
{
    ShowMessageInfo(nullptr, "Hello", mtInformation, Ok, 0, 2);
    Pump();
    TMessageInfoForm *box = Showing<TMessageInfoForm>();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->FormStyle(), fsStayOnTop);
    EXPECT_EQ(box->Caption(), "提示信息(2)");
    Clock.Advance(1000);
    Pump();
    EXPECT_EQ(box->Caption(), "提示信息(1)");
    Clock.Advance(1000);
    Pump();
    EXPECT_EQ(Showing<TMessageInfoForm>(), nullptr);
    EXPECT_EQ(Screen->FormCount(), 0);

    // a button closes and frees it too
    ShowInfoMsg("Bye", 0);
    Pump();
    box = Showing<TMessageInfoForm>();
    ASSERT_NE(box, nullptr);
    ox::TOXButton *ok = nullptr;
    for (int i = 0; i < box->ComponentCount(); ++i)
        if (auto *b = dynamic_cast<ox::TOXButton *>(box->Components(i)))
            ok = b;
    ASSERT_NE(ok, nullptr);
    Click(ok, 5, 5);
    Pump();
    EXPECT_EQ(Screen->FormCount(), 0);
}

// A modeless box shown while a question of no page stands (a drop message
// over a box that outlives its page): closed in any of its ways it leaves
// the screen at once, though its free waits for the question's loop, and
// the question under it takes the keyboard and the player's answer.
TEST_F(MsgBox, AModelessBoxOverAQuestionAnswersAndGivesTheKeyboardBack)
{
    struct Case
    {
        const char *What;
        std::function<void(TMessageInfoForm *)> Close;
    } cases[] = {
        {"Return", [](TMessageInfoForm *) { win::InputKeyPress(win::VK_RETURN); }},
        {"Escape", [](TMessageInfoForm *) { win::InputKeyPress(win::VK_ESCAPE); }},
        {"its button", [this](TMessageInfoForm *Box) { Click(ButtonsOf(Box).at(0), 5, 5); }},
        {"its close box", [](TMessageInfoForm *Box) { Box->OXWindow->CloseButtonClick(); }},
        {"its countdown",
         [this](TMessageInfoForm *) {
             for (int i = 0; i < 3; ++i) {
                 Clock.Advance(1000);
                 Pump();
             }
         }},
    };
    for (const Case &c : cases) {
        TMessageForm *question = nullptr;
        TMessageInfoForm *drop = nullptr;
        std::unique_ptr<TTracker> dropAlive;
        win::HWND dropWnd = nullptr;
        bool closed = false, leftTheScreen = false, questionActive = false, answered = false;
        int result = -1;
        // asked from a handler, as the program asks: the loop is a nested one
        Posted.Later([&] {
            result = WhileIdle(
                [&] { return ShowMessageDlg(nullptr, "恭喜兑换成功！", mtInformation, Yes | No, 0, 0); },
                [&] {
                    if (!question) {
                        question = Showing<TMessageForm>();
                        if (question) {
                            ShowMessageInfo(nullptr, "与棋牌服务器连接中断！请重新进入房间！", mtWarning, Ok, 0, 3);
                            drop = Showing<TMessageInfoForm>();
                            ASSERT_NE(drop, nullptr);
                            dropAlive = std::make_unique<TTracker>(drop);
                            dropWnd = drop->Handle();
                        }
                        return;
                    }
                    if (!closed) {
                        ASSERT_EQ(win::GetActiveWindow(), dropWnd) << c.What;
                        closed = true;
                        c.Close(drop);
                        Pump();
                        leftTheScreen = dropAlive->Deleted() || (!drop->Visible() && !win::IsWindowVisible(dropWnd));
                        questionActive = win::GetActiveWindow() == question->Handle();
                        return;
                    }
                    if (!answered) {
                        answered = true;
                        win::InputKeyPress(win::VK_RETURN);
                    }
                });
        });
        Pump();
        EXPECT_TRUE(closed) << c.What;
        EXPECT_TRUE(leftTheScreen) << c.What << ": the closed box stays on the screen";
        EXPECT_TRUE(questionActive) << c.What << ": the question under it has no keyboard";
        EXPECT_EQ(result, mrYes) << c.What;
        Pump();
        EXPECT_TRUE(dropAlive && dropAlive->Deleted()) << c.What << ": never freed";
    }
}

TEST_F(MsgBox, CentresOnItsOwnerUnlessItIsMinimised)
{
    TForm *owner = NewForm(400, 300); // at (100, 100)
    owner->Show();
    Pump();
    for (bool minimised : {false, true}) {
        owner->SetWindowState(minimised ? wsMinimized : wsNormal);
        int left = 0, top = 0, width = 0, height = 0;
        WhileIdle([&] { return ShowMessageDlg(owner, "Hello", mtInformation, Ok, 0, 0); },
                  [&] {
                      if (TMessageForm *box = Showing<TMessageForm>()) {
                          left = box->Left(), top = box->Top(), width = box->Width(), height = box->Height();
                          box->ModalResult = mrOk;
                      }
                  });
        const int cx = minimised ? 512 : 300, cy = minimised ? 384 : 250;
        EXPECT_EQ(left, cx - width / 2) << minimised;
        EXPECT_EQ(top, cy - height / 2) << minimised;
    }
}

TEST_F(MsgBox, AnOwnerFreedWhileTheBoxStandsLeavesTheBoxToItsLoop)
{
    // The owner only lends its place: a page or form going while its box
    // stands takes the box with it neither from the screen nor from memory,
    // and the box still answers as the player does.
    TForm *owner = CreateForm<TForm>(nullptr);
    owner->SetBounds(100, 100, 400, 300);
    owner->Show();
    Pump();
    bool freed = false;
    const int result = WhileIdle([&] { return ShowMessageDlg(owner, "Hello", mtConfirmation, Yes | No, 0, 0); },
                                 [&] {
                                     TMessageForm *box = Showing<TMessageForm>();
                                     if (!freed && box) {
                                         freed = true;
                                         delete owner;
                                     } else if (freed && box && box->ModalResult == mrNone) {
                                         box->ModalResult = mrYes;
                                     }
                                 });
    EXPECT_TRUE(freed);
    EXPECT_EQ(result, mrYes);
    EXPECT_EQ(Showing<TMessageForm>(), nullptr);
}

TEST_F(MsgBox, ABrowserFailureIsToldInABoxThatDoesNotWait)
{
    ReportBrowserFailure("http://127.0.0.1/a", "xdg-open", -ENOENT);
    Pump();
    TMessageInfoForm *box = Showing<TMessageInfoForm>();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->Message->Caption(), BrowserFailureText("http://127.0.0.1/a", "xdg-open", -ENOENT));
}

TEST(BrowserFailure, ABrowserThatWillNotStartIsExplainedWithTheAddress)
{
    EXPECT_EQ(BrowserFailureText("http://127.0.0.1:18080/shop", "xdg-open", -ENOENT),
              "没有找到打开网页的程序 xdg-open，无法打开浏览器。\r请在浏览器中打开：\rhttp://127.0.0.1:18080/shop");
    EXPECT_EQ(BrowserFailureText("https://x/", "/opt/b", -EACCES),
              "打开网页的程序 /opt/b 未能启动，无法打开浏览器。\r请在浏览器中打开：\rhttps://x/");
}

} // namespace
