// What the rush hall's two result dialogs (the prize of a passed level and
// the notice of a failed one) share: the show a moment after the page asks
// for it (the page never waits on the dialog), the close when the page
// closes, and the level a button picked, entered only once the dialog is
// gone.
//
// A dialog is one form for the whole run, while the rush page and its level
// tiles come and go: it keeps the levels' ids, names and whether they were
// open, never a tile, and enters a level through the function the page gave
// it, which finds the page's tile at that moment (or nothing when the page
// is gone).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "BaseFrm.h"
#include "vcl/ExtCtrls.h"

// A level as a result dialog remembers it.
struct TRushResultLevel
{
    uint32_t LevelId = 0;
    std::string Name;
    bool Enterable = false;
};
// Enters the level with this id as a click on its tile would; given by the
// page that opened the dialog.
using TRushLevelEntry = std::function<void(uint32_t LevelId)>;

class TRushResultForm : public TBaseForm
{
public:
    VCL_CLASS(TRushResultForm)

    // Shows the dialog a moment later (the caller never waits) and returns 1.
    int ShowModal() override;
    // Closes the dialog, drops a show still pending and forgets the page.
    void CloseResult();
    void ShowModalTimerTimer(vcl::TObject *Sender);
    bool ShowPending() const { return ShowModalTimer->Enabled(); }

    vcl::TTimer *ShowModalTimer;

protected:
    explicit TRushResultForm(vcl::TComponent *AOwner);
    // Just before the dialog shows.
    virtual void BeforeShow() {}
    // The levels beside the one played are forgotten (the dialog closes
    // for good).
    virtual void ForgetLevels() {}
    // A button ends the dialog; Level, when open, is entered once the
    // dialog is gone.
    void Leave(const std::optional<TRushResultLevel> &Level);

    std::optional<TRushResultLevel> FCur; // the level played
    TRushLevelEntry FEnter;
    std::optional<uint32_t> FPendingLevel;
};
