/*
 * Shows a modal popup with either a table of levels and token counts or a fixed explanation. The
 * caller fills LevelNames and TokenCounts and then calls Popup, which sets FHasTokens, the height
 * and the position before showing the form. The window's custom draw reads FHasTokens and the
 * lists again at each repaint. One instance is kept in GDetailForm and made on first request.
 */
#include "RushLingPaiDetailFrm.h"

#include <algorithm>

#include "ClientUtils.h"
#include "vcl/Forms.h"

using namespace vcl;

namespace {

// The destructor clears this pointer, so once the application has destroyed the form,
// RushLingPaiDetailFormIfMade gives null and not a dangling address.
TRushLingPaiDetailForm *GDetailForm = nullptr;

constexpr TColor PanelColor = TColor(0xCEF1FF);

// Text in the box, on one line, cut at a word end with an ellipsis when it
// does not fit.
void BoxText(TCanvas *Canvas, const TRect &Box, const std::string &Text, win::UINT Align)
{
    win::RECT r{Box.Left, Box.Top, Box.Right, Box.Bottom};
    // DT_NOPREFIX draws an ampersand in a level name as it is instead of underlining the next
    // letter.
    win::DrawTextA(Canvas->Handle(), Text.c_str(), int(Text.size()), &r,
                   Align | win::DT_SINGLELINE | win::DT_WORD_ELLIPSIS | win::DT_NOPREFIX);
}

} // namespace

TRushLingPaiDetailForm *GetRushLingPaiDetailForm()
{
    // Nothing is made while the program quits or before Application exists, so callers must be
    // ready for null.
    if (!GDetailForm && !Quitting && Application)
        GDetailForm = CreateForm<TRushLingPaiDetailForm>(Application);
    return GDetailForm;
}

TRushLingPaiDetailForm *RushLingPaiDetailFormIfMade()
{
    return GDetailForm;
}

TRushLingPaiDetailForm::TRushLingPaiDetailForm(TComponent *AOwner)
    : TBaseForm(AOwner),
      OKButton(new ox::TOXButton(this)),
      LevelNames(std::make_unique<TStringList>()),
      TokenCounts(std::make_unique<TStringList>())
{
    SetName("RushLingPaiDetailForm");
    SetCaption("详细信息");
    SetBorderStyle(bsNone);
    SetDesignSize(260, EmptyHeight);
    Font()->SetHeight(-11);
    SetFrameKey("System.Window_Dialog");
    OXWindow->SetBorderIcons(0);
    OXWindow->OnCustomDraw = [this](TObject *Sender, TCanvas *Canvas) { OXWindowCustomDraw(Sender, Canvas); };

    OKButton->SetName("OKButton");
    OKButton->SetParent(OXWindow);
    OKButton->SetNamePathStr("System.Button");
    OKButton->SetCaption("确定");
    OKButton->SetBounds(92, 211, 75, 23);
    OKButton->SetAnchors(akLeft | akBottom);
    OKButton->OnClick = [this](TObject *Sender) { OKButtonClick(Sender); };
}

TRushLingPaiDetailForm::~TRushLingPaiDetailForm()
{
    if (GDetailForm == this)
        GDetailForm = nullptr;
}

// A row is 11 high with 4 between rows: three rows give 33 + 8 + 133 = 174. The step of 15 in
// OXWindowCustomDraw must change together with these numbers.
int TRushLingPaiDetailForm::HeightFor(int Rows)
{
    if (Rows <= 0)
        return EmptyHeight;
    return Rows * 11 + (Rows - 1) * 4 + RowsBaseHeight;
}

void TRushLingPaiDetailForm::Popup(int Left, int Top, int Width)
{
    if (Visible())
        ModalResult = mrCancel;
    const int rows = LevelNames->GetCount();
    if (rows != TokenCounts->GetCount())
        return;
    FHasTokens = rows > 0;
    // A long level list would make a popup taller than the screen.
    int height = HeightFor(rows);
    if (Screen && Screen->WorkAreaHeight() > 0)
        height = std::min(height, Screen->WorkAreaHeight());
    SetHeight(height);
    // The offset turns negative when the span is narrower than the popup. A popup 260 wide under a
    // span of 400 at 100 lands at 170, and under a span of 200 at 70.
    SetLeft(Left + (Width - this->Width()) / 2);
    SetTop(Top + 110);
    // The VCL does not allow ShowModal on a form that is already visible.
    if (!Visible())
        ShowModal();
}

void TRushLingPaiDetailForm::OKButtonClick(TObject *)
{
    ModalResult = mrOk;
}

void TRushLingPaiDetailForm::OXWindowCustomDraw(TObject *, TCanvas *Canvas)
{
    Canvas->Brush()->SetStyle(bsSolid);
    Canvas->Brush()->SetColor(PanelColor);
    Canvas->Font()->SetName("宋体");
    Canvas->Font()->SetColor(clBlack);
    if (FHasTokens) {
        Canvas->FillRect(TRect(8, 41, 251, Height() - 45));
        Canvas->Brush()->SetStyle(bsClear);
        Canvas->Font()->SetHeight(-12);
        Canvas->Font()->SetStyle(TFontStyles{fsBold});
        Canvas->TextOut(66, 50, "关次");
        Canvas->TextOut(171, 50, "令牌");
        Canvas->Font()->SetStyle(TFontStyles{});
        // The lists are public and may change between Popup and a repaint, so the shorter one sets
        // the number of rows.
        const int rows = std::min(LevelNames->GetCount(), TokenCounts->GetCount());
        for (int i = 0; i < rows; ++i) {
            // Row 0 stands at 75 and row 2 at 105, the same pitch of 11 + 4 that HeightFor counts
            // with.
            const int y = 75 + 15 * i;
            BoxText(Canvas, TRect(28, y, 128, y + 12), LevelNames->Get(i), win::DT_CENTER);
            BoxText(Canvas, TRect(146, y, 196, y + 12), TokenCounts->Get(i), win::DT_RIGHT);
        }
        return;
    }
    Canvas->FillRect(TRect(8, 41, 251, 193));
    Canvas->Brush()->SetStyle(bsClear);
    Canvas->Font()->SetHeight(-15);
    Canvas->Font()->SetStyle(TFontStyles{fsBold});
    Canvas->TextOut(56, 59, "很遗憾，您没有令牌。");
    Canvas->Font()->SetHeight(-12);
    Canvas->TextOut(21, 93, "令牌使用：");
    Canvas->TextOut(21, 153, "获得方法：");
    Canvas->Font()->SetStyle(TFontStyles{});
    // The lines at x 86 continue to the right of a bold heading; the ones at x 21 start below it
    // at the left edge.
    const struct
    {
        int X, Y;
        const char *Text;
    } lines[] = {{86, 94, "令牌是您参加本活动进入关次"},   {21, 109, "的必要条件，拥有哪一关令牌就可以进入"},
                 {21, 124, "哪一关游戏，每闯一次关需要消耗一个本"}, {21, 139, "关令牌。"},
                 {86, 154, "从资格赛开始，累积或陆续参"},   {21, 168, "赛赢取。"}};
    for (const auto &l : lines)
        Canvas->TextOut(l.X, l.Y, l.Text);
}
