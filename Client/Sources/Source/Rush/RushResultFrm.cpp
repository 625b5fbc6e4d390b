/*
 * Defers a modal show through a 10 ms timer, so that ShowModal returns to its caller at once.
 * Leave notes the picked level and ends the modal loop through ModalResult; the timer handler then
 * enters that level. CloseResult clears that note together with the entry function, so a dialog
 * closed by it enters nothing.
 */
#include "RushResultFrm.h"

#include "vcl/Tracker.h"

using namespace vcl;

TRushResultForm::TRushResultForm(TComponent *AOwner) : TBaseForm(AOwner), ShowModalTimer(new TTimer(this))
{
    ShowModalTimer->SetEnabled(false);
    ShowModalTimer->SetInterval(10);
    ShowModalTimer->SetOnTimer([this](TObject *Sender) { ShowModalTimerTimer(Sender); });
}

int TRushResultForm::ShowModal()
{
    if (!Visible())
        ShowModalTimer->SetEnabled(true);
    return 1;
}

void TRushResultForm::CloseResult()
{
    ShowModalTimer->SetEnabled(false);
    FEnter = nullptr;
    FPendingLevel.reset();
    FCur.reset();
    ForgetLevels();
    if (Visible())
        ModalResult = mrCancel;
}

void TRushResultForm::ShowModalTimerTimer(TObject *)
{
    ShowModalTimer->SetEnabled(false);
    if (Visible())
        return;
    BeforeShow();
    FPendingLevel.reset();
    // The form may be destroyed inside its modal loop; no field may be read after that.
    const TTracker alive(this);
    TBaseForm::ShowModal();
    if (alive.Deleted())
        return;
    // The level is entered once the dialog is gone: the page's questions
    // (entry case, queue answers) then stand on their own.
    if (FPendingLevel && FEnter) {
        const uint32_t level = *FPendingLevel;
        FPendingLevel.reset();
        // The copy stays callable if CloseResult clears FEnter during the call.
        TRushLevelEntry enter = FEnter;
        enter(level);
    }
}

void TRushResultForm::Leave(const std::optional<TRushResultLevel> &Level)
{
    if (Level && Level->Enterable)
        FPendingLevel = Level->LevelId;
    ModalResult = mrCancel;
}
