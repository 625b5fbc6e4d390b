// Modal loops of forms and of the platform's boxes against what happens
// while they run: the window they block destroyed, a stay-on-top window
// they block, a form whose window cannot be made, and the focus guard on a
// disabled form.
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "UiReset.h"

#include "FakeClock.h"
#include "PostedCalls.h"
#include "vcl/Dialogs.h"
#include "vcl/Edits.h"
#include "vcl/Forms.h"
#include "win/WinDialogs.h"
#include "win/WinPresenter.h"

using namespace vcl;
using namespace win;

namespace {

class TPlainForm : public TForm
{
public:
    explicit TPlainForm(TComponent *Owner) : TForm(Owner) { SetBorderStyle(bsNone); }
};

// Its first window cannot be made (as when the display refuses one).
class TFailingWindowForm : public TPlainForm
{
public:
    using TPlainForm::TPlainForm;
    int Fails = 1;

protected:
    void CreateWnd() override
    {
        if (Fails > 0) {
            --Fails;
            throw EInvalidOperation("Error creating window");
        }
        TPlainForm::CreateWnd();
    }
};

// Sets its own Visible in its constructor, as a form laid out visible does.
class TVisibleMadeForm : public TPlainForm
{
public:
    explicit TVisibleMadeForm(TComponent *Owner) : TPlainForm(Owner)
    {
        SetBounds(500, 400, 120, 80);
        SetVisible(true);
    }
};

class ModalLoop : public ::testing::Test
{
protected:
    void SetUp() override
    {
        kit::ResetUiThread();
    }
    void TearDown() override
    {
        Posted.Reset();
        Owned.clear();
        ResetThreadWindows();
        Application->Reset();
    }
    template <class T = TPlainForm> T *Make(int X, int Y, int W, int H)
    {
        auto *f = CreateForm<T>(nullptr);
        Owned.emplace_back(f);
        f->SetBounds(X, Y, W, H);
        return f;
    }
    // Frees a form made by Make before the fixture does.
    void Free(TCustomForm *F)
    {
        std::erase_if(Owned, [&](const std::unique_ptr<TCustomForm> &O) { return O.get() == F; });
    }
    void Later(std::function<void()> Fn) { Posted.Later(std::move(Fn)); }
    static bool Above(HWND Upper, HWND Lower)
    {
        const std::vector<HWND> tops = GetTopLevelWindows(); // top first
        const auto at = [&](HWND W) { return std::find(tops.begin(), tops.end(), W) - tops.begin(); };
        return at(Upper) < at(Lower);
    }
    std::vector<std::unique_ptr<TCustomForm>> Owned;
    kit::PostedCalls Posted;
    kit::FakeClock Clock{70000};
};

// The window a modal form blocks goes while the form stands (a chat window
// closed by the server): the form stays on the screen, owned by nothing,
// and its loop ends with the player's answer.
TEST_F(ModalLoop, TheBlockedFormDestroyedLeavesTheModalFormUpWithItsAnswer)
{
    TPlainForm *main = Make(50, 50, 700, 500);
    main->Show();
    TPlainForm *room = Make(100, 100, 400, 300);
    room->Show();
    TPlainForm *question = Make(200, 150, 200, 100);
    bool checked = false;
    Later([&] {
        ASSERT_EQ(GetWindow(question->Handle(), GW_OWNER), room->Handle());
        Free(room);
        Later([&] {
            EXPECT_TRUE(IsWindow(question->Handle()));
            EXPECT_TRUE(IsWindowVisible(question->Handle()));
            EXPECT_EQ(GetWindow(question->Handle(), GW_OWNER), nullptr);
            checked = true;
            question->ModalResult = mrOk;
        });
    });
    EXPECT_EQ(question->ShowModal(), mrOk);
    EXPECT_TRUE(checked);
    EXPECT_TRUE(IsWindowEnabled(main->Handle()));
}

// The same for the platform's boxes, whichever way they are asked: the box
// outlives the window it blocks and answers with the key the player pressed.
TEST_F(ModalLoop, APlatformBoxOutlivesTheWindowItBlocks)
{
    const struct
    {
        const char *Name;
        std::function<int()> Ask;
        int Answer; // to Return, on the default button
    } ways[] = {
        {"Application->MessageBox", [] { return Application->MessageBox("离开房间?", "t", MB_YESNO); }, IDYES},
        {"MessageDlg", [] { return MessageDlg("离开房间?", mtConfirmation, mbYesNo, 0); }, mrYes},
    };
    TPlainForm *main = Make(50, 50, 700, 500);
    main->Show();
    for (const auto &way : ways) {
        SCOPED_TRACE(way.Name);
        TPlainForm *room = Make(100, 100, 400, 300);
        room->Show();
        ASSERT_EQ(GetActiveWindow(), room->Handle());
        HWND box = nullptr;
        bool up = false;
        Later([&] {
            box = GetActiveWindow();
            EXPECT_EQ(GetWindow(box, GW_OWNER), room->Handle());
            Free(room);
            Later([&] {
                up = IsWindow(box) && IsWindowVisible(box) && GetWindow(box, GW_OWNER) == nullptr;
                if (up)
                    InputKeyPress(VK_RETURN);
            });
        });
        EXPECT_EQ(way.Ask(), way.Answer);
        EXPECT_TRUE(up);
        EXPECT_FALSE(IsWindow(box));
        Posted.Reset();
        EXPECT_TRUE(IsWindowEnabled(main->Handle()));
    }
}

// A stay-on-top window the box blocks (a welcome note counting down) gives
// way to the box while it runs: the box stands first in the window order and
// takes the click where the two overlap; afterwards the note is on top again.
TEST_F(ModalLoop, APlatformBoxStandsAboveTheStayOnTopWindowItBlocks)
{
    TPlainForm *main = Make(50, 50, 700, 500);
    main->Show();
    TPlainForm *note = Make(300, 230, 200, 120);
    note->SetFormStyle(fsStayOnTop);
    note->ShowNoActivate = true;
    note->Show();
    ASSERT_EQ(GetActiveWindow(), main->Handle());
    bool checked = false;
    Later([&] {
        const HWND box = GetActiveWindow();
        RECT r;
        GetWindowRect(box, &r);
        const POINT inside{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        RECT n;
        GetWindowRect(note->Handle(), &n);
        ASSERT_TRUE(inside.x >= n.left && inside.x < n.right && inside.y >= n.top && inside.y < n.bottom);
        EXPECT_EQ(GetTopLevelWindows().front(), box);
        EXPECT_TRUE(Above(box, note->Handle()));
        EXPECT_EQ(GetAncestor(WindowFromPoint(inside), GA_ROOT), box);
        checked = true;
        InputKeyPress(VK_ESCAPE);
    });
    EXPECT_EQ(Application->MessageBox("离开房间?", "t", MB_OKCANCEL), IDCANCEL);
    EXPECT_TRUE(checked);
    EXPECT_TRUE(GetWindowLongPtrA(note->Handle(), GWL_EXSTYLE) & WS_EX_TOPMOST);
    EXPECT_TRUE(Above(note->Handle(), main->Handle()));
}

// A form whose window cannot be made fails its ShowModal and is left as it
// was: not modal, nothing disabled, and the next ShowModal runs.
TEST_F(ModalLoop, AFormWhoseWindowCannotBeMadeIsNotLeftModal)
{
    TPlainForm *main = Make(50, 50, 700, 500);
    main->Show();
    auto *f = Make<TFailingWindowForm>(200, 150, 200, 100);
    EXPECT_THROW(f->ShowModal(), EInvalidOperation);
    EXPECT_EQ(f->FormState() & fsModal, 0u);
    EXPECT_TRUE(IsWindowEnabled(main->Handle()));
    EXPECT_EQ(GetActiveWindow(), main->Handle());
    Later([&] { f->ModalResult = mrOk; });
    EXPECT_EQ(f->ShowModal(), mrOk);
    EXPECT_EQ(f->FormState() & fsModal, 0u);
}

// A form ended while it is being shown (from its OnShow, or by a message
// served meanwhile: a session end that closes every window of the player)
// does not come up: it stays hidden, its window too, and a modal one's loop
// ends at once with the answer it was given.
TEST_F(ModalLoop, AFormEndedWhileItShowsDoesNotComeUp)
{
    TPlainForm *main = Make(50, 50, 700, 500);
    main->Show();
    const struct
    {
        const char *Name;
        bool Modal;
        std::function<void(TCustomForm *)> End;
    } cases[] = {
        {"hidden", false, [](TCustomForm *F) { F->Hide(); }},
        {"closed", false, [](TCustomForm *F) { F->Close(); }},
        {"modal, cancelled and hidden", true,
         [](TCustomForm *F) {
             F->ModalResult = mrCancel;
             F->Hide();
         }},
        {"modal, closed", true, [](TCustomForm *F) { F->Close(); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        TPlainForm *f = Make(200, 150, 200, 100);
        f->OnShow = [&](TObject *) { c.End(f); };
        int turns = 0;
        Application->OnIdle = [&](TObject *, bool &Done) {
            Done = false; // never wait for a message: the bound below ends a loop that should not run
            if (++turns > 20)
                f->ModalResult = mrAbort;
        };
        if (c.Modal)
            EXPECT_EQ(f->ShowModal(), mrCancel);
        else
            f->Show();
        Application->OnIdle = nullptr;
        EXPECT_FALSE(f->Visible());
        EXPECT_FALSE(IsWindowVisible(f->Handle())) << "the window came up without its form";
        EXPECT_EQ(f->FormState() & fsModal, 0u);
        EXPECT_TRUE(IsWindowEnabled(main->Handle()));
        // it shows again as usual
        f->OnShow = nullptr;
        f->Show();
        EXPECT_TRUE(f->Visible());
        EXPECT_TRUE(IsWindowVisible(f->Handle()));
        Free(f);
    }
}

// Visible set in the constructor: a form made through CreateForm shows once
// its creation hooks ran; one made without it refuses at once, as Show does,
// instead of never appearing.
TEST_F(ModalLoop, VisibleInTheConstructorShowsOnlyAFormMadeThroughCreateForm)
{
    auto *made = CreateForm<TVisibleMadeForm>(nullptr);
    Owned.emplace_back(made);
    EXPECT_TRUE(made->HandleAllocated() && IsWindowVisible(made->Handle()));
    EXPECT_THROW(std::make_unique<TVisibleMadeForm>(nullptr), EInvalidOperation);
}

// The focus guard (CanFocus, then SetFocus) on a control of a shown form
// that is disabled and not active does not throw: the form keeps the control
// as its choice for when it is activated, and the focus stays where it is.
TEST_F(ModalLoop, TheFocusGuardOnADisabledInactiveFormDoesNotThrow)
{
    TPlainForm *main = Make(50, 50, 300, 200);
    TPlainForm *other = Make(400, 50, 300, 200);
    auto *edit = new TEdit(other);
    edit->SetParent(other);
    other->Show();
    main->Show();
    ASSERT_EQ(GetActiveWindow(), main->Handle());
    const HWND focus = GetFocus();
    other->SetEnabled(false);
    EXPECT_NO_THROW({
        if (edit->CanFocus())
            edit->SetFocus();
    });
    EXPECT_EQ(GetFocus(), focus);
    EXPECT_EQ(GetActiveWindow(), main->Handle());
    EXPECT_EQ(other->ActiveControl(), edit);
    other->SetEnabled(true);
    SetActiveWindow(other->Handle());
    EXPECT_EQ(GetFocus(), edit->Handle());
}

} // namespace
