// The window-frame section: a skinned form of the normal frame and one of the
// dialog frame, each active and inactive. The frames are forms of their own:
// each is built, shown and captured on its own, then freed, and the section
// shows the captures through the form's window region (the rounded top
// corners stay the section's colour).
#include <memory>

#include "ContactSheet.h"
#include "IconBytes.h"
#include "OXButton.h"
#include "OXWindow.h"
#include "vcl/Forms.h"
#include "win/WinPresenter.h"
#include "win/WinUser.h"

using namespace vcl;

namespace {

constexpr int FrameW = 240;
constexpr int FrameH = 110;
constexpr int Gap = 12;

// Shows one captured frame.
class TFrameShot : public TCustomControl
{
public:
    using TCustomControl::TCustomControl;
    win::TSurface Pixels;

protected:
    void Paint() override
    {
        TBitmap b;
        b.SetSize(Pixels.Width(), Pixels.Height());
        for (int y = 0; y < Pixels.Height(); ++y)
            for (int x = 0; x < Pixels.Width(); ++x)
                b.Surface().Row(y)[x] = Pixels.Row(y)[x];
        Canvas()->Draw(0, 0, &b);
    }
};

// A form with the frame of Key, a caption, an icon and one skinned button, its
// pixels where the window region shows them and Background elsewhere.
win::TSurface CaptureFrame(const char *Key, bool Dialog, bool Active, const std::string &Caption, TColor Background)
{
    std::unique_ptr<TForm> form(CreateForm<TForm>(nullptr));
    form->SetBorderStyle(bsNone);
    form->Font()->SetName("宋体");
    form->Font()->SetSize(9);
    form->SetBounds(0, 0, FrameW + 20 - 8, FrameH + 50 - 34);
    form->SetText(Caption);
    TStringStream icon(kit::IconBytes(16, 0xFF2578D6, 0xFF1A5EB0));
    form->Icon()->LoadFromStream(&icon);
    auto *frame = new ox::TOXWindow(form.get());
    frame->SetParent(form.get());
    frame->SetNamePathStr(Key);
    if (Dialog) {
        frame->SetBorderStyle(ox::sbsDialog);
        frame->SetBorderIcons(0);
    }
    auto *ok = new ox::TOXButton(form.get());
    ok->SetNamePathStr("System.Button");
    ok->SetCaption(Dialog ? "确定" : "OK");
    ok->SetBounds(20, 50, 72, 23);
    ok->SetParent(frame);
    frame->Loaded();
    form->Show();
    frame->SetActive(Active);
    form->Update();
    win::TSurface shot;
    win::CaptureWindow(form->Handle(), shot);
    win::HRGN rgn = win::CreateRectRgn(0, 0, 0, 0);
    if (win::GetWindowRgn(form->Handle(), rgn) != win::ERROR_REGION)
        for (int y = 0; y < shot.Height(); ++y)
            for (int x = 0; x < shot.Width(); ++x)
                if (!win::PtInRegion(rgn, x, y))
                    shot.Row(y)[x] = win::ColorToPixel(win::COLORREF(Background), 0xFF);
    win::DeleteObject(rgn);
    return shot;
}

void BuildWindows(TWinControl *Body)
{
    struct Shot
    {
        const char *Key;
        bool Dialog, Active;
        const char *Caption;
    };
    const Shot shots[] = {{"System.Window", false, true, "大厅 Lobby"},
                          {"System.Window", false, false, "大厅 Lobby"},
                          {"System.Window_Dialog", true, true, "提示 Notice"},
                          {"System.Window_Dialog", true, false, "提示 Notice"}};
    int i = 0;
    for (const Shot &s : shots) {
        auto *view = new TFrameShot(Body);
        view->Pixels = CaptureFrame(s.Key, s.Dialog, s.Active, s.Caption, Body->Color());
        view->SetBounds((i % 2) * (FrameW + Gap), (i / 2) * (FrameH + Gap), view->Pixels.Width(),
                        view->Pixels.Height());
        view->SetParent(Body);
        ++i;
    }
}

} // namespace

GH_CONTACT_SHEET_SECTION(Window, {"Window", 300, 2 * FrameW + Gap, 2 * FrameH + Gap, BuildWindows, nullptr});
