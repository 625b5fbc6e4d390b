// The popup that lists the player's tokens per level, or, when he holds
// none, tells what tokens are for and how to get them. The caller fills the
// two lists (one row per level) and calls Popup under the control it
// belongs to.
#pragma once

#include "BaseFrm.h"
#include "OXButton.h"
#include "vcl/Classes.h"

class TRushLingPaiDetailForm : public TBaseForm
{
public:
    // Height of the popup without tokens, and its fixed part with them.
    static constexpr int EmptyHeight = 247;
    static constexpr int RowsBaseHeight = 133;

    explicit TRushLingPaiDetailForm(vcl::TComponent *AOwner);
    ~TRushLingPaiDetailForm() override;
    VCL_CLASS(TRushLingPaiDetailForm)

    // Closes a showing popup first; shows nothing when the two lists differ
    // in length. Centred under the span Left..Left+Width, 110 below Top,
    // its height following the rows (never past the screen's work area).
    void Popup(int Left, int Top, int Width);
    // The height for Rows rows of tokens (none: the explanation's).
    static int HeightFor(int Rows);

    void OXWindowCustomDraw(vcl::TObject *Sender, vcl::TCanvas *Canvas);
    void OKButtonClick(vcl::TObject *Sender);

    bool HasTokens() const { return FHasTokens; }

    ox::TOXButton *OKButton;
    std::unique_ptr<vcl::TStringList> LevelNames;
    std::unique_ptr<vcl::TStringList> TokenCounts;

private:
    bool FHasTokens = false;
};

// The popup of the run, made on first use (owned by the application).
TRushLingPaiDetailForm *GetRushLingPaiDetailForm();
// The popup when it was made already, else null (nothing is made).
TRushLingPaiDetailForm *RushLingPaiDetailFormIfMade();
