// The menus' section: an open popup with an open sub-menu, in the skin's own
// style (Classical) and painted by the BlurGlass painter, with a check, a
// radio group, a disabled entry, separators and short-cut texts.
//
// Popups are top-level windows of their own, so the section shows pictures
// of them: they open over the sheet, are captured and closed again.
#include <memory>

#include "ContactSheet.h"
#include "OXMenu.h"
#include "vcl/ActnList.h"
#include "vcl/Forms.h"
#include "win/WinPresenter.h"

using namespace vcl;
using namespace ox;

namespace {

constexpr int StyleHeight = 230;

// What the section shows: the pictures of the popups at their places.
class TMenuPictures : public TCustomControl
{
public:
    using TCustomControl::TCustomControl;
    VCL_CLASS(TMenuPictures)
    std::vector<std::pair<TPoint, std::unique_ptr<TBitmap>>> Pictures;

protected:
    void Paint() override
    {
        Canvas()->Brush()->SetStyle(bsSolid);
        Canvas()->Brush()->SetColor(Color());
        Canvas()->FillRect(TRect(0, 0, Width(), Height()));
        for (auto &[at, picture] : Pictures)
            Canvas()->Draw(at.X, at.Y, picture.get());
        Canvas()->Brush()->SetStyle(bsClear);
        Canvas()->Font()->Assign(Font());
        Canvas()->TextOut(Width() - 80, 8, "Classical");
        Canvas()->TextOut(Width() - 80, StyleHeight + 8, "BlurGlass");
    }
};

// The menu of the pictures, its actions owned by Owner.
void FillMenu(TComponent *Owner, TOXMenuItemObjects *Items)
{
    auto action = [&](const std::string &Caption, TShortCut Key, bool Checked, int Group) {
        auto *a = new TAction(Owner);
        a->SetCaption(Caption);
        a->SetShortCut(Key);
        a->SetChecked(Checked);
        a->SetGroupIndex(Group);
        a->OnExecute = [](TObject *) {};
        return a;
    };
    auto add = [&](TOXMenuItemObjects *To, const std::string &Caption, bool Clickable = true) {
        TOXMenuItemObject *o = To->AddItem();
        o->SetCaption(Caption);
        if (Clickable)
            o->OnClick = [](TObject *) {};
        return o;
    };
    Items->AddItem()->SetAction(action("新建(&N)", ShortCut('N', ssCtrl), false, 0));
    add(Items, "&Open...");
    TOXMenuItemObject *recent = add(Items, "Open &recent", false);
    add(recent->Items(), "Report.txt");
    add(recent->Items(), "大厅记录.txt");
    add(Items, "-", false);
    Items->AddItem()->SetAction(action("&Word wrap", ShortCut('W', ssCtrl | ssShift), true, 0));
    Items->AddItem()->SetAction(action("&Large icons", 0, true, 1));
    Items->AddItem()->SetAction(action("&Small icons", 0, false, 1));
    add(Items, "-", false);
    add(Items, "&Print (nothing to do)", false);
}

std::unique_ptr<TBitmap> Picture(win::HWND Wnd)
{
    win::TSurface s;
    win::CaptureWindow(Wnd, s);
    auto b = std::make_unique<TBitmap>();
    b->SetSize(s.Width(), s.Height());
    for (int y = 0; y < s.Height(); ++y)
        for (int x = 0; x < s.Width(); ++x)
            b->Canvas()->SetPixel(x, y, TColor(win::PixelToColor(s.Row(y)[x])));
    return b;
}

// Paints an open popup with Painter, as a skin of its style would.
void PaintWith(TOXMenuSkinner &Painter, TOXPopupMenuBar *Bar)
{
    Bar->Hide(); // the glass copies what lies under the popup, not the popup
    Bar->MenuBorderWidth = Painter.PopupBorderWidth();
    Painter.ArrangePopupItems(Bar);
    Painter.PreparePopupBack(Bar);
    Bar->Show();
    Painter.PaintPopupBorder(Bar);
    for (int i = 0; i < Bar->GetMenuItemCount(); ++i)
        if (Bar->GetMenuItem(i)->Visible())
            Painter.DrawPopupItem(Bar->GetMenuItem(i));
}

void PaintShadows(TOXPopupMenuBar *Bar)
{
    for (TOXShadowWindow *shadow : {Bar->RightShadow(), Bar->BottomShadow()})
        if (shadow)
            win::UpdateWindow(shadow->Handle());
}

// Opens the menu at the body's point (X, Y) with "Open recent" and its
// first entry selected, and keeps pictures of both popups.
void Shoot(TMenuPictures *Pictures, TOXMenuItemObjects *Items, int X, int Y, TOXMenuSkinner *Painter)
{
    const TPoint origin = Pictures->ClientToScreen(TPoint{0, 0});
    TOXPopupMenuBar root(nullptr);
    root.OpenAt(Items, true, 0, TPoint{origin.X + X, origin.Y + Y});
    TOXMenuItem *recent = root.GetMenuItem(2);
    TOXPopupMenuBar sub(nullptr);
    sub.ParentBar = &root;
    sub.Opener = recent;
    recent->SetSubMenu(&sub);
    recent->SetSelected(true);
    if (Painter)
        PaintWith(*Painter, &root);
    else
        win::UpdateWindow(root.Handle());
    PaintShadows(&root); // before the sub-menu's shadows copy the screen
    sub.OpenAt(recent->MenuObject()->Items(), false, 0, TPoint{});
    sub.GetMenuItem(0)->SetSelected(true);
    if (Painter)
        PaintWith(*Painter, &sub);
    else
        win::UpdateWindow(sub.Handle());
    PaintShadows(&sub);
    auto keep = [&](TWinControl *W) {
        if (!W || !W->HandleAllocated())
            return;
        Pictures->Pictures.emplace_back(TPoint{W->Left() - origin.X, W->Top() - origin.Y}, Picture(W->Handle()));
    };
    for (TOXPopupMenuBar *bar : {&root, &sub}) {
        keep(bar);
        keep(bar->RightShadow());
        keep(bar->BottomShadow());
    }
    recent->SetSubMenu(nullptr);
    sub.CloseSubMenus();
    root.CloseSubMenus();
}

void BuildMenu(TWinControl *Body)
{
    auto *p = new TMenuPictures(Body);
    p->SetBounds(0, 0, Body->Width(), Body->Height());
    p->SetColor(Body->Color());
    p->SetParent(Body);
}

void ShowMenus(TWinControl *Body)
{
    auto *p = static_cast<TMenuPictures *>(Body->Controls(0));
    // the popups and their shadows copy the sheet under them: it must be painted
    GetParentForm(Body)->Update();
    auto *menu = new TOXPopupMenu(p);
    FillMenu(p, menu->Items());
    Shoot(p, menu->Items(), 8, 4, nullptr);
    TOXBlurGlassMenuSkinner glass;
    Shoot(p, menu->Items(), 8, StyleHeight + 4, &glass);
    p->Invalidate();
}

} // namespace

GH_CONTACT_SHEET_SECTION(Menu, {"Menu", 40, 420, 2 * StyleHeight, BuildMenu, ShowMenus});
