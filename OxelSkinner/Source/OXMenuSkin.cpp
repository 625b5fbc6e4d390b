// Menu skin values, the menu font and the two painters.
#include "OXMenu.h"

#include <algorithm>
#include <cmath>
#include <strings.h>

#include "OXOxelBitmap.h"
#include "OXUtils.h"
#include "vcl/Menus.h"
#include "win/WinFont.h"
#include "win/WinGdi.h"
#include "win/WinMenu.h"

namespace ox {

using vcl::TColor;
using vcl::TRect;

// ---------------------------------------------------------------- skin values

namespace {

TNamePath MenuKey(const char *Name)
{
    return {"System", "Menu", Name};
}

// Values that belong to one style lie a level deeper, under the name of that style.
TNamePath MenuKey(const char *Style, const char *Name)
{
    return {"System", "Menu", Style, Name};
}

} // namespace

// Each call refreshes first and returns the same object. A reference kept by a caller therefore
// shows the new values after a reload.
const TOXMenuSkinValues &TOXMenuSkinCacher::Values()
{
    Refresh(false);
    return FValues;
}

void TOXMenuSkinCacher::Reload()
{
    TSkinParser *p = GetSkinMgr()->Parser();
    TOXMenuSkinValues &v = FValues;
    const std::string style = p->GetString(MenuKey("MenuStyle"));
    // The comparison ignores case. Any other text, a missing entry included, selects the classical
    // style.
    v.MenuStyle = strcasecmp(style.c_str(), "BlurGlass") == 0 ? msBlurGlass : msClassical;
    // The default for a missing colour or number is 0, so a skin without the size entries gives
    // items of height 0.
    auto color = [&](const TNamePath &Key) { return p->GetColor(Key, 0); };
    auto integer = [&](const TNamePath &Key) { return p->GetInteger(Key, 0); };
    v.MenuItemTextColor = color(MenuKey("MenuItemTextColor"));
    v.MenuItemDisabledTextColor = color(MenuKey("MenuItemDisabledTextColor"));
    v.MenuItemSelectedTextColor = color(MenuKey("MenuItemSelectedTextColor"));
    v.MenuItemSelectedBackColor = color(MenuKey("MenuItemSelectedBackColor"));
    v.MenuItemSelectedBorderColor = color(MenuKey("MenuItemSelectedBorderColor"));
    v.MenuItemTextLeftMargin = integer(MenuKey("MenuItemTextLeftMargin"));
    v.MenuItemTextRightMargin = integer(MenuKey("MenuItemTextRightMargin"));
    v.MenuItemHeight = integer(MenuKey("MenuItemHeight"));
    v.MenuItemSeparatorHeight = integer(MenuKey("MenuItemSeparatorHeight"));
    v.MenuPopupBackColor = color(MenuKey("MenuPopupBackColor"));
    v.MenuPopupShowShadow = p->GetBoolean(MenuKey("MenuPopupShowShadow"), false);
    v.MenuPopupBdrTopLeftOuterColor = color(MenuKey("MenuPopupBdrTopLeftOuterColor"));
    v.MenuPopupBdrRigBottOuterColor = color(MenuKey("MenuPopupBdrRigBottOuterColor"));
    v.MenuPopupBdrTopLeftMiddleColor = color(MenuKey("MenuPopupBdrTopLeftMiddleColor"));
    v.MenuPopupBdrRigBottMiddleColor = color(MenuKey("MenuPopupBdrRigBottMiddleColor"));
    v.MenuPopupBdrTopLeftInnerColor = color(MenuKey("MenuPopupBdrTopLeftInnerColor"));
    v.MenuPopupBdrRigBottInnerColor = color(MenuKey("MenuPopupBdrRigBottInnerColor"));
    // The entries of both styles are read whatever MenuStyle says; each painter uses its own.
    v.MenuItemSeparatorLine1Color = color(MenuKey("Classical", "MenuItemSeparatorLine1Color"));
    v.MenuItemSeparatorLine2Color = color(MenuKey("Classical", "MenuItemSeparatorLine2Color"));
    v.MenuPopupIconBarBackColor = color(MenuKey("Classical", "MenuPopupIconBarBackColor"));
    v.MenuItemSelectedBackDotColor = color(MenuKey("BlurGlass", "MenuItemSelectedBackDotColor"));
    v.MenuPopupBackColorAdjustLow = integer(MenuKey("BlurGlass", "MenuPopupBackColorAdjustLow"));
    v.MenuPopupBackColorAdjustHigh = integer(MenuKey("BlurGlass", "MenuPopupBackColorAdjustHigh"));
}

// ---------------------------------------------------------------- module state

namespace {

// Cacher and Font exist while RefCount is above zero. Skinner stays null until GetMenuSkinner is
// first called.
struct TMenuModule
{
    int RefCount = 0;
    std::unique_ptr<TOXMenuSkinCacher> Cacher;
    std::unique_ptr<TOXMenuSkinner> Skinner;
    std::unique_ptr<vcl::TFont> Font;
};

// Never freed: menus owned by forms that the application frees late may
// still ask for it.
TMenuModule &Module()
{
    static TMenuModule *m = new TMenuModule;
    return *m;
}

// The module initializes itself on first use (it has no start-up hook of
// its own), and again on a use after its last finalization.
void EnsureInitialized()
{
    if (Module().RefCount == 0)
        InitializeOXMenu();
}

bool FontInstalled(const std::string &Name)
{
    win::TFontMatch match;
    // MatchFont may settle for a similar font, so the name counts as installed only when the match
    // is exact.
    return win::MatchFont(Name, false, false, win::DEFAULT_CHARSET, match) && match.Exact;
}

} // namespace

void InitializeOXMenu()
{
    TMenuModule &m = Module();
    // The count goes up before the objects are made, so a getter called in the meantime does not
    // start a second initialization. Later calls only count.
    if (m.RefCount++ > 0)
        return;
    m.Cacher = std::make_unique<TOXMenuSkinCacher>();
    m.Font = std::make_unique<vcl::TFont>();
    // Must follow the creation of the font, because SetupMenuFont returns at once without one.
    SetupMenuFont();
}

void FinalizeOXMenu()
{
    TMenuModule &m = Module();
    // Extra calls at zero are ignored, so the count never goes negative. Only the call that brings
    // it to zero frees the objects, and pointers handed out by the getters are invalid from then
    // on.
    if (m.RefCount == 0 || --m.RefCount > 0)
        return;
    m.Skinner.reset();
    m.Font.reset();
    m.Cacher.reset();
}

TOXMenuSkinCacher *GetMenuSkinCacher()
{
    EnsureInitialized();
    return Module().Cacher.get();
}

vcl::TFont *GetMenuFont()
{
    EnsureInitialized();
    return Module().Font.get();
}

void SetupMenuFont()
{
    vcl::TFont *font = Module().Font.get();
    if (!font)
        return;
    // The system's menu font supplies the character set in the first case, and the face and height
    // as well in the last.
    const win::LOGFONTA screenMenu = win::MenuFont();
    const uint8_t os = GetOSVersionCode();
    if (os >= 6 && FontInstalled("Tahoma")) {
        font->SetName("Tahoma");
        font->SetSize(8);
        font->SetCharset(screenMenu.lfCharSet);
    } else if (win::GetSystemDefaultLCID() == 2052 && FontInstalled("宋体")) {
        font->SetName("宋体");
        font->SetSize(9);
        font->SetCharset(134); // GB2312
    } else {
        font->SetName(screenMenu.lfFaceName);
        // Height instead of size here: lfHeight is in logical units, whereas SetSize in the other
        // branches takes points.
        font->SetHeight(screenMenu.lfHeight);
        font->SetCharset(screenMenu.lfCharSet);
    }
    // Bold or italic from the system's menu font is not taken over. Black is only the starting
    // colour, since the painters set the text colour for each item.
    font->SetStyle(vcl::TFontStyles());
    font->SetColor(vcl::clBlack);
}

TOXMenuSkinner *GetMenuSkinner()
{
    const uint8_t style = GetMenuSkinCacher()->Values().MenuStyle;
    TMenuModule &m = Module();
    const bool blur = style == msBlurGlass;
    TOXMenuSkinner *s = m.Skinner.get();
    // The type of the existing painter is compared with the style just read, so a skin change
    // takes effect at the next call. The old painter is freed then, so callers should fetch the
    // pointer anew and not keep it.
    if (!s || (blur ? !dynamic_cast<TOXBlurGlassMenuSkinner *>(s) : !dynamic_cast<TOXClassicalMenuSkinner *>(s))) {
        m.Skinner.reset();
        if (blur)
            m.Skinner = std::make_unique<TOXBlurGlassMenuSkinner>();
        else
            m.Skinner = std::make_unique<TOXClassicalMenuSkinner>();
    }
    return m.Skinner.get();
}

// ---------------------------------------------------------------- shapes

namespace {

// A solid triangle pointing right: its tip Size pixels right of Location,
// its back edge 2 * Size high, in the canvas's pen and brush.
void DrawArrowRight(vcl::TCanvas *C, vcl::TPoint Location, int Size)
{
    // With Size 3 at 89,8 the corners are 89,8 and 92,11 and 89,14, so the tip lies Size pixels
    // below Location.
    C->Polygon({Location, vcl::TPoint{Location.X + Size, Location.Y + Size}, vcl::TPoint{Location.X, Location.Y + 2 * Size}});
}

// A check mark Size + 1 pixels thick whose bend lies at Location: a short
// stroke down-right into the bend and a long one up-right out of it; with
// Shadow, the mark is drawn first one pixel lower in a grey.
void DrawCheckMark(vcl::TCanvas *C, vcl::TPoint Location, int Size, bool Shadow)
{
    auto stroke = [&](int Dy, TColor Color) {
        const TColor old = C->Pen()->Color();
        C->Pen()->SetColor(Color);
        // Each pass draws the same line one pixel lower. For a bend at 10,12 and Size 2, the first
        // runs from 6,8 to 10,12 and up to 19,3. LineTo leaves out its end point, so the last
        // pixel is 18,4.
        for (int i = 0; i <= Size; ++i) {
            const int x = Location.X, y = Location.Y + Dy + i;
            C->MoveTo(x - 2 * Size, y - 2 * Size);
            C->LineTo(x, y);
            C->LineTo(x + 4 * Size + 1, y - 4 * Size - 1);
        }
        C->Pen()->SetColor(old);
    };
    if (Shadow)
        stroke(1, vcl::clGray);
    // Takes the colour from the pen, which is right only because stroke restored it after the
    // shadow.
    stroke(0, C->Pen()->Color());
}

TColor ItemTextColor(const TOXMenuSkinValues &V, const TOXMenuItem *Item)
{
    // Disabled wins over selected, so a selected but disabled item keeps the disabled colour.
    if (!Item->ObjectEnabled())
        return V.MenuItemDisabledTextColor;
    return Item->Selected() ? V.MenuItemSelectedTextColor : V.MenuItemTextColor;
}

void SetPenAndBrush(vcl::TCanvas *C, TColor Pen, TColor Brush)
{
    C->Pen()->SetStyle(vcl::psSolid);
    C->Pen()->SetWidth(1);
    C->Pen()->SetColor(Pen);
    C->Brush()->SetStyle(vcl::bsSolid);
    C->Brush()->SetColor(Brush);
}

void FillRectColor(vcl::TCanvas *C, const TRect &R, TColor Color)
{
    C->Brush()->SetStyle(vcl::bsSolid);
    C->Brush()->SetColor(Color);
    C->FillRect(R);
}

// The sub-menu arrow and the check mark, shared by both painters.
void DrawItemMarks(TOXMenuItem *Item, int CheckX)
{
    const TOXMenuSkinValues &v = GetMenuSkinCacher()->Values();
    vcl::TCanvas *c = Item->Canvas();
    TOXMenuControlObject *obj = Item->MenuObject();
    const int h = Item->Height();
    const TColor text = ItemTextColor(v, Item);
    // The menu object is used without a check; the painters return before this call when there is
    // none. For an item 22 high the arrow starts at y = 8 and its tip is at 11, the middle.
    if (obj->HasSubItems()) {
        SetPenAndBrush(c, text, text);
        DrawArrowRight(c, vcl::TPoint{Item->Width() - 11, h / 2 - 3}, 3);
    }
    if (obj->GetChecked()) {
        SetPenAndBrush(c, text, text);
        // The grey shadow is drawn only with black text.
        DrawCheckMark(c, vcl::TPoint{CheckX, h / 2 + 1}, 2, text == 0);
    }
}

bool DrawsSelection(TOXMenuItem *Item)
{
    // Requires a menu object only if the item is selected and enabled, and ObjectEnabled has then
    // already confirmed one.
    return Item->Selected() && Item->ObjectEnabled() && !Item->MenuObject()->IsLine();
}

} // namespace

// ---------------------------------------------------------------- base painter

void TOXMenuSkinner::DrawPopupItem(TOXMenuItem *Item)
{
    // The background covers the whole item, so the text has to be drawn after it.
    DrawPopupItemBack(Item);
    DrawPopupItemText(Item);
}

void TOXMenuSkinner::DrawPopupItemText(TOXMenuItem *Item)
{
    TOXMenuControlObject *obj = Item->MenuObject();
    if (!obj || obj->IsLine())
        return;
    const TOXMenuSkinValues &v = GetMenuSkinCacher()->Values();
    vcl::TCanvas *c = Item->Canvas();
    c->SetFont(Item->Font());
    // A clear brush lets the background show through between the letters.
    c->Brush()->SetStyle(vcl::bsClear);
    c->Font()->SetColor(ItemTextColor(v, Item));
    win::RECT r = Item->TextRect;
    win::DrawTextA(c->Handle(), Item->Caption().c_str(), -1, &r, win::DT_NOCLIP);
    auto *itemObj = dynamic_cast<TOXMenuItemObject *>(obj);
    vcl::TCustomAction *action = itemObj ? itemObj->Action() : nullptr;
    if (action && action->ShortCut() != 0) {
        const std::string text = vcl::ShortCutToText(action->ShortCut());
        TRect s = Item->ShortCutRect;
        // Moves the measured rectangle so that it ends at the right margin. In an item 200 wide
        // with a margin of 20, a shortcut of width 40 gets dx = 140 and spans 140 to 180.
        const int dx = Item->Width() - v.MenuItemTextRightMargin - s.Right;
        win::RECT rs{s.Left + dx, s.Top, s.Right + dx, s.Bottom};
        win::DrawTextA(c->Handle(), text.c_str(), -1, &rs, win::DT_RIGHT);
    }
}

void TOXMenuSkinner::DrawPopupBorder(TOXPopupMenuBar *Bar)
{
    const TOXMenuSkinValues &v = GetMenuSkinCacher()->Values();
    vcl::TCanvas *c = Bar->Canvas();
    const int w = Bar->Width(), h = Bar->Height();
    c->Pen()->SetStyle(vcl::psSolid);
    c->Pen()->SetWidth(1);
    const TColor topLeft[3] = {v.MenuPopupBdrTopLeftOuterColor, v.MenuPopupBdrTopLeftMiddleColor,
                               v.MenuPopupBdrTopLeftInnerColor};
    const TColor rightBottom[3] = {v.MenuPopupBdrRigBottOuterColor, v.MenuPopupBdrRigBottMiddleColor,
                                   v.MenuPopupBdrRigBottInnerColor};
    // Draws three frames of one pixel each, from the outside in. The right and bottom lines come
    // second and so own the top right and bottom left corners. LineTo leaves out its end point,
    // which is why the bottom line aims at i - 1 in order to reach i.
    for (int i = 0; i < 3; ++i) {
        c->Pen()->SetColor(topLeft[i]);
        c->MoveTo(w - 1 - i, i);
        c->LineTo(i, i);
        c->LineTo(i, h - 1 - i);
        c->Pen()->SetColor(rightBottom[i]);
        c->MoveTo(w - 1 - i, i);
        c->LineTo(w - 1 - i, h - 1 - i);
        c->LineTo(i - 1, h - 1 - i);
    }
}

void TOXMenuSkinner::ArrangePopupItems(TOXPopupMenuBar *Bar)
{
    const int b = Bar->MenuBorderWidth;
    int y = b, widest = 0;
    for (int i = 0; i < Bar->GetMenuItemCount(); ++i) {
        TOXMenuItem *item = Bar->GetMenuItem(i);
        if (!item->Visible() || !item->MenuObject() || !item->MenuObject()->GetVisible())
            continue;
        // The position goes in first because UpdateBounds keeps Left and Top and replaces only the
        // size. The height is added to y after that, once it is up to date.
        item->SetBounds(b, y, item->Width(), item->Height());
        item->UpdateBounds();
        widest = std::max(widest, item->Width());
        y += item->Height();
    }
    // The common width is known only after the first pass. All items get it, so that backgrounds
    // and selection reach across the popup.
    for (int i = 0; i < Bar->GetMenuItemCount(); ++i) {
        TOXMenuItem *item = Bar->GetMenuItem(i);
        item->SetBounds(item->Left(), item->Top(), widest, item->Height());
    }
    // With a border of 3, item heights of 22, 8 and 22 and a widest item of 121, the bar becomes
    // 127 by 58. With no visible item only the borders remain.
    Bar->SetBounds(Bar->Left(), Bar->Top(), 2 * b + widest, y + b);
}

// ---------------------------------------------------------------- Classical

void TOXClassicalMenuSkinner::DrawPopupItemBack(TOXMenuItem *Item)
{
    const TOXMenuSkinValues &v = GetMenuSkinCacher()->Values();
    vcl::TCanvas *c = Item->Canvas();
    const int w = Item->Width(), h = Item->Height();
    // With a left text margin of 30 the icon column is 25 wide, leaving 5 pixels before the text.
    const int iconBar = v.MenuItemTextLeftMargin - 5;
    FillRectColor(c, TRect(0, 0, iconBar, h), v.MenuPopupIconBarBackColor);
    FillRectColor(c, TRect(iconBar, 0, w, h), v.MenuPopupBackColor);
    TOXMenuControlObject *obj = Item->MenuObject();
    if (!obj)
        return;
    if (DrawsSelection(Item)) {
        SetPenAndBrush(c, v.MenuItemSelectedBorderColor, v.MenuItemSelectedBackColor);
        // Painted over both columns, so the selection covers the icon column as well.
        c->Rectangle(0, 0, w, h);
    }
    if (obj->IsLine()) {
        // A separator starts to the right of the icon column only if that column has a colour of
        // its own. Otherwise it runs across nearly the whole width.
        const int x0 = v.MenuPopupIconBarBackColor != v.MenuPopupBackColor ? iconBar + 3 : 3;
        const int x1 = w - 3, y = h / 2;
        c->Pen()->SetStyle(vcl::psSolid);
        c->Pen()->SetWidth(1);
        c->Pen()->SetColor(v.MenuItemSeparatorLine1Color);
        c->MoveTo(x0, y);
        c->LineTo(x1, y);
        c->Pen()->SetColor(v.MenuItemSeparatorLine2Color);
        c->MoveTo(x0, y + 1);
        c->LineTo(x1, y + 1);
    }
    DrawItemMarks(Item, iconBar / 2 - 4);
}

// ---------------------------------------------------------------- BlurGlass

void TOXBlurGlassMenuSkinner::PreparePopupBack(TOXPopupMenuBar *Bar)
{
    const TOXMenuSkinValues &v = GetMenuSkinCacher()->Values();
    vcl::TBitmap *back = Bar->BackBitmap();
    const int w = Bar->Width(), h = Bar->Height();
    back->SetSize(w, h);
    // "The desktop" is the platform's composed screen: our own windows over
    // the desktop colour, never another program's pixels.
    win::HDC screen = win::GetDC(nullptr);
    // Copies what lies on the screen under the bar, so the bar must already have its final
    // position and must not be visible yet.
    win::BitBlt(back->Canvas()->Handle(), 0, 0, w, h, screen, Bar->Left(), Bar->Top(), win::SRCCOPY);
    win::ReleaseDC(nullptr, screen);
    for (int i = 0; i < Bar->GetMenuItemCount(); ++i) {
        TOXMenuItem *item = Bar->GetMenuItem(i);
        if (item->MenuObject() && item->MenuObject()->IsLine())
            FillRectColor(back->Canvas(), TRect(0, item->Top() + 5, w, item->Top() + 20), TColor(0xDFDFDF));
    }
    TOxelBitmap a;
    // The picture has to be taken into a before back is filled with the plain colour below.
    // Afterwards b holds that colour, the blurred picture is blended into it, and the result
    // returns to back.
    a.Assign(back);
    a.Diffuse(25);
    a.Blur(3);
    FillRectColor(back->Canvas(), TRect(0, 0, w, h), v.MenuPopupBackColor);
    TOxelBitmap b;
    b.Assign(back);
    b.BlendFrom(&a, 120, false);
    back->Assign(&b);

    const int low = std::clamp(v.MenuPopupBackColorAdjustLow, 0, 255);
    const int high = std::clamp(v.MenuPopupBackColorAdjustHigh, 0, 255);
    // Maps 0 to 255 linearly onto low to high: with 100 and 200, the value 0 gives 100, 128 gives
    // 150 and 255 gives 200. Both limits were clamped, so the result fits into a byte.
    auto squeeze = [&](int C) { return std::min(255, static_cast<int>(std::trunc((high - low) * C / 255.0 + low))); };
    vcl::TCanvas *c = back->Canvas();
    const int cw = Bar->ClientWidth(), ch = Bar->ClientHeight();
    // Paints cells of 2 by 2 pixels in steps of 3, at 1, 4, 7 and so on, and leaves one-pixel
    // lines at 0, 3, 6 untouched as the lattice. Each cell takes its colour from its own top left
    // pixel, which no earlier cell has painted.
    for (int x = 1; x < cw; x += 3)
        for (int y = 1; y < ch; y += 3) {
            int r, g, bl;
            SplitRGB(c->Pixels(x, y), r, g, bl);
            FillRectColor(c, TRect(x, y, x + 2, y + 2), win::RGB(uint8_t(squeeze(r)), uint8_t(squeeze(g)), uint8_t(squeeze(bl))));
        }
}

void TOXBlurGlassMenuSkinner::DrawPopupItemBack(TOXMenuItem *Item)
{
    const TOXMenuSkinValues &v = GetMenuSkinCacher()->Values();
    TOXPopupMenuBar *bar = Item->PopupBar();
    vcl::TCanvas *c = Item->Canvas();
    const int w = Item->Width(), h = Item->Height();
    if (bar)
        c->CopyRect(TRect(0, 0, w, h), bar->BackBitmap()->Canvas(), Item->BoundsRect());
    TOXMenuControlObject *obj = Item->MenuObject();
    if (!obj)
        return;
    if (DrawsSelection(Item)) {
        SetPenAndBrush(c, v.MenuItemSelectedBorderColor, v.MenuItemSelectedBackColor);
        c->Rectangle(1, 1, w - 1, h);
        c->Brush()->SetColor(v.MenuItemSelectedBackDotColor);
        for (int y = 1; y < h; y += 3)
            for (int x = 1; x < w; x += 3) {
                // The four corner dots are left out, which makes the selection look rounded. In an
                // item 121 wide the last column of dots starts at 118 = w - 3, matching the 3k + 1
                // widths from UpdateBounds.
                const bool cornerX = x == 1 || x == w - 3, cornerY = y == 1 || y == h - 2;
                if (!(cornerX && cornerY))
                    c->FillRect(TRect(x, y, x + 2, y + 2));
            }
    }
    if (obj->IsLine()) {
        // Keeps the line at the same place within the lattice wherever the item lies: a Top of 24
        // gives y = 7 and a Top of 25 gives y = 6, both row 31 of the bar.
        const int y = 7 - Item->Top() % 3;
        for (int x = 10, pairs = 0;; x += 6) {
            c->SetPixel(x, y, TColor(0x999999));
            c->SetPixel(x + 1, y + 1, TColor(0xFFFFFF));
            // Stops after 16 pairs, or earlier when the next would pass w - 9. At a width of 60
            // the pairs run from x = 10 to 46, which makes seven.
            if (++pairs >= 16 || x + 6 > w - 9)
                break;
        }
    }
    DrawItemMarks(Item, Item->TextRect.Left / 2 - 4);
}

void TOXBlurGlassMenuSkinner::DrawPopupBorder(TOXPopupMenuBar *Bar)
{
    TOXMenuSkinner::DrawPopupBorder(Bar);
    const int b = Bar->MenuBorderWidth, w = Bar->Width(), h = Bar->Height();
    // This is the row below the last item that ArrangePopupItems adds. No item paints it, so it is
    // filled from the backdrop. With a border of 3 and a height of 59 it is row 55.
    const TRect row(b, h - b - 1, w - b, h - b);
    Bar->Canvas()->CopyRect(row, Bar->BackBitmap()->Canvas(), row);
}

void TOXBlurGlassMenuSkinner::ArrangePopupItems(TOXPopupMenuBar *Bar)
{
    TOXMenuSkinner::ArrangePopupItems(Bar);
    // One more row at the bottom gives the lattice its closing line; DrawPopupBorder above depends
    // on it.
    Bar->SetBounds(Bar->Left(), Bar->Top(), Bar->Width(), Bar->Height() + 1);
}

} // namespace ox
