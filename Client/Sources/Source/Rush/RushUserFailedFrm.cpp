/*
 * Shows the text of a failed level and offers to repeat it or to return to the first one. A single
 * form, kept in GFailedForm, is made on first request and refilled by SetLevels before each show.
 * The text is painted by the draw handler from FText, and the level buttons pass their stored
 * level to Leave, which lets the base class enter it after the modal loop.
 */
#include "RushUserFailedFrm.h"

#include "ClientUtils.h"

using namespace vcl;

namespace {

TRushUserFailedForm *GFailedForm = nullptr;

} // namespace

TRushUserFailedForm *GetRushUserFailedForm()
{
    // Quitting and Application matter only when a form has to be made.
    if (!GFailedForm && !Quitting && Application)
        GFailedForm = CreateForm<TRushUserFailedForm>(nullptr);
    return GFailedForm;
}

TRushUserFailedForm *RushUserFailedFormIfMade()
{
    return GFailedForm;
}

TRushUserFailedForm::TRushUserFailedForm(TComponent *AOwner)
    : TRushResultForm(AOwner),
      RepeatCurLevelButton(new ox::TOXButton(this)),
      CloseButton(new ox::TOXButton(this)),
      GotoFirstLevelButton(new ox::TOXButton(this))
{
    SetName("RushUserFailedForm");
    SetCaption("提示信息");
    SetBorderStyle(bsDialog);
    SetDesignSize(334, 192);
    Position = poDesktopCenter;
    SetFrameKey("System.Window_Dialog");
    OXWindow->SetBorderIcons(0);
    OXWindow->OnCustomDraw = [this](TObject *Sender, TCanvas *Canvas) { OXWindowCustomDraw(Sender, Canvas); };

    struct TPlace
    {
        ox::TOXButton *Button;
        const char *Name;
        const char *Caption;
        int Left, Width;
    } places[] = {{RepeatCurLevelButton, "RepeatCurLevelButton", "重复本关", 24, 75},
                  {CloseButton, "CloseButton", "关闭", 240, 75},
                  {GotoFirstLevelButton, "GotoFirstLevelButton", "返回######", 112, 113}};
    for (const TPlace &p : places) {
        p.Button->SetName(p.Name);
        p.Button->SetParent(OXWindow);
        p.Button->SetNamePathStr("System.Button");
        p.Button->SetCaption(p.Caption);
        p.Button->SetBounds(p.Left, 144, p.Width, 23);
    }
    RepeatCurLevelButton->OnClick = [this](TObject *Sender) { RepeatCurLevelButtonClick(Sender); };
    CloseButton->OnClick = [this](TObject *Sender) { CloseButtonClick(Sender); };
    GotoFirstLevelButton->OnClick = [this](TObject *Sender) { GotoFirstLevelButtonClick(Sender); };
}

TRushUserFailedForm::~TRushUserFailedForm()
{
    // Cleared so that the getters don't hand out a destroyed form; the test keeps another instance
    // from clearing the shared pointer.
    if (GFailedForm == this)
        GFailedForm = nullptr;
}

void TRushUserFailedForm::SetLevels(uint32_t Rank, const std::string &Text, const std::optional<TRushResultLevel> &Cur,
                                    const std::optional<TRushResultLevel> &First, TRushLevelEntry Enter)
{
    FRank = Rank;
    FText = Text;
    FCur = Cur;
    FFirst = First;
    FEnter = std::move(Enter);
    RepeatCurLevelButton->SetVisible(FCur && FCur->Enterable);
    // Hidden when the first level is the one just played, as both buttons would then do the same:
    // with id 7 for both, only the repeat button can show.
    GotoFirstLevelButton->SetVisible(FFirst && FFirst->Enterable && !(FCur && FCur->LevelId == FFirst->LevelId));
    // Replaces the constructor's caption. Without a first level the old caption stays, on a button
    // hidden just above.
    if (FFirst)
        GotoFirstLevelButton->SetCaption("返回" + FFirst->Name);
    // FText is painted, not held by a control, so new text needs a repaint.
    OXWindow->Invalidate();
}

void TRushUserFailedForm::OXWindowCustomDraw(TObject *, TCanvas *Canvas)
{
    Canvas->Font()->SetName("宋体");
    Canvas->Font()->SetHeight(-13);
    Canvas->Font()->SetColor(clBlack);
    Canvas->Brush()->SetStyle(bsClear);
    Canvas->TextOut(28, 70, FText);
}

void TRushUserFailedForm::CloseButtonClick(TObject *)
{
    ModalResult = mrCancel;
}

void TRushUserFailedForm::RepeatCurLevelButtonClick(TObject *)
{
    Leave(FCur);
}

void TRushUserFailedForm::GotoFirstLevelButtonClick(TObject *)
{
    Leave(FFirst);
}
