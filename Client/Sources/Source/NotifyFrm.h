// The client's own small notices: a topmost box without a frame in the
// bottom-right corner of the screen's work area that shows a title and a
// text and closes itself after a few seconds (on the application's timer,
// so on the tick source the program runs on), or at once when clicked.
// Several notices stack upwards. What a notice says comes from a notifier
// object that the notice owns.
//
// The program shows its notices here where the desktop has no
// notification service to take them (the tray's balloons need one).
#pragma once

#include <memory>
#include <string>

#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"

// What a notice says and does when clicked.
class TBaseNotifier
{
public:
    explicit TBaseNotifier(std::string AText = std::string()) : Text(std::move(AText)) {}
    virtual ~TBaseNotifier() = default;
    // The notice's text (GBK; "\r" or "\r\n" break lines).
    virtual std::string GetText() const { return Text; }
    // The bold first line; empty: none.
    virtual std::string GetTitle() const { return {}; }
    // A click on the notice (it closes in any case).
    virtual void Click() {}

    std::string Text;
};

// A notice with a title over its text, doing nothing when clicked.
class TMessageNotifier : public TBaseNotifier
{
public:
    TMessageNotifier(std::string ATitle, std::string AText)
        : TBaseNotifier(std::move(AText)), Title(std::move(ATitle))
    {
    }
    std::string GetTitle() const override { return Title; }

    std::string Title;
};

class TNotifyForm : public vcl::TForm
{
public:
    static constexpr int NoticeWidth = 260;
    static constexpr int MinNoticeHeight = 80;
    static constexpr int Margin = 3; // from the work area's edges and between notices
    static constexpr unsigned CloseInterval = 5000;

    explicit TNotifyForm(vcl::TComponent *AOwner);
    ~TNotifyForm() override;
    VCL_CLASS(TNotifyForm)

    // Takes the notifier, lays the notice out for its text, places it above
    // the notices already on screen and shows it.
    void Popup(std::unique_ptr<TBaseNotifier> Notifier);
    TBaseNotifier *Notifier() const { return FNotifier.get(); }

    vcl::TShape *Border = nullptr;
    vcl::TLabel *TitleLabel = nullptr;
    vcl::TLabel *TextLabel = nullptr;
    vcl::TTimer *CloseTimer = nullptr;

protected:
    void CreateParams(vcl::TCreateParams &Params) override;
    void DoClose(vcl::TCloseAction &Action) override;

private:
    void NoticeClick(vcl::TObject *Sender);

    std::unique_ptr<TBaseNotifier> FNotifier;
};

// Shows a notice for the notifier (owner the application); the notice frees
// itself and its notifier when it closes. Returns it.
TNotifyForm *ShowNotify(std::unique_ptr<TBaseNotifier> Notifier);
// A notice with a title and a text.
TNotifyForm *ShowMessageNotify(const std::string &Title, const std::string &Text);
