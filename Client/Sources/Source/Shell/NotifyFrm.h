// The small notices that slide up above the task bar in the bottom-right
// corner of the screen's work area, stay while the pointer rests on them and
// slide away again. Several notices stack upwards; a new one takes the
// lowest slot no notice on screen holds, so it never covers one. What a
// notice says and does when clicked comes from a notifier object, which the
// notice owns: the forced log-out (the account was logged in elsewhere),
// the Login server's broadcast, and plain messages of the program (the
// tray's close hint where the desktop shows no balloons).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "OXImage.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"

// What a notice says and does when clicked.
class TBaseNotifier
{
public:
    explicit TBaseNotifier(std::string AText = std::string()) : Text(std::move(AText)) {}
    virtual ~TBaseNotifier() = default;
    // The text to show (GBK; "\r", "\n" or "\r\n" break lines).
    virtual std::string GetText() const { return {}; }
    // A click on the notice outside its close button (it hides in any case).
    virtual void Click() {}
    // True: lines too wide for the notice wrap; false: they are cut short
    // with "...".
    virtual bool WrapLines() const { return false; }

    std::string Text;
};

// The account was logged in somewhere else.
class TForceOfflineNotifier : public TBaseNotifier
{
public:
    using TBaseNotifier::TBaseNotifier;
    // The text, or without one the standard two lines.
    std::string GetText() const override;
    // the server's reason is read whole
    bool WrapLines() const override { return true; }
};

// A broadcast of the Login server.
class TBroadNotifier : public TBaseNotifier
{
public:
    using TBaseNotifier::TBaseNotifier;
    std::string GetText() const override { return Text; }
    // the server's text is read whole
    bool WrapLines() const override { return true; }
};

// A title line over a text of the program's own, wrapped to the notice.
class TMessageNotifier : public TBaseNotifier
{
public:
    TMessageNotifier(std::string ATitle, std::string AText)
        : TBaseNotifier(std::move(AText)), Title(std::move(ATitle))
    {
    }
    std::string GetText() const override { return Title.empty() ? Text : Title + "\r" + Text; }
    bool WrapLines() const override { return true; }

    std::string Title;
};

class TNotifyForm : public vcl::TForm
{
public:
    static constexpr int NoticeWidth = 160;
    static constexpr int NoticeHeight = 110;
    // The right edge and the lowest notice's bottom stand this far inside
    // the work area.
    static constexpr int Margin = 3;
    static constexpr unsigned AnimateInterval = 40;
    static constexpr int AnimateStep = 6;
    static constexpr unsigned CloseInterval = 5000;
    static constexpr unsigned LeaveCloseInterval = 500;
    static constexpr int LineHeight = 12;
    static constexpr int FirstLineTop = 38;

    explicit TNotifyForm(vcl::TComponent *AOwner);
    ~TNotifyForm() override;
    VCL_CLASS(TNotifyForm)

    // Takes the notifier, places the notice in the lowest free slot and
    // starts sliding it up. Avoid is a place on the screen no notice may
    // cover (the tray's icon, which the player clicks there); without one,
    // the place SetNoticeKeepClear tells. Where the lowest slot would cover
    // it the slots stack from just above it; a slot that still would gives
    // way to a place beside it: above it, or else to its left.
    void Popup(std::unique_ptr<TBaseNotifier> Notifier, const vcl::TRect *Avoid = nullptr);
    TBaseNotifier *Notifier() const { return FNotifier.get(); }

    // Slot 0 stands on the work area's bottom, slot 1 above it...
    int Slot() const { return FSlot; }
    // The place the notice slides up to.
    const vcl::TRect &TargetRect() const { return FTargetRect; }
    // 0 showing (sliding up or standing), 1 hiding.
    int Direction() const { return FDirection; }
    bool Hovered() const { return FHovered; }
    const vcl::TRect &CloseButtonRect() const { return FCloseButtonRect; }
    // The lines the last paint drew, as drawn (cut or wrapped).
    const std::vector<std::string> &DrawnLines() const { return FDrawnLines; }

    ox::TOXImage *Image = nullptr;
    vcl::TTimer *AnimateTimer = nullptr;
    vcl::TTimer *CloseTimer = nullptr;

    void ImagePaint(vcl::TObject *Sender);
    void ImageClick(vcl::TObject *Sender);
    void ImageMouseEnter(vcl::TObject *Sender);
    void ImageMouseLeave(vcl::TObject *Sender);
    void ImageMouseMove(vcl::TObject *Sender, vcl::TShiftState Shift, int X, int Y);

protected:
    void CreateParams(vcl::TCreateParams &Params) override;
    void DoClose(vcl::TCloseAction &Action) override;

private:
    void AnimateTimerTimer(vcl::TObject *Sender);
    void CloseTimerTimer(vcl::TObject *Sender);
    void StartHiding();
    bool PointerOver();

    std::unique_ptr<TBaseNotifier> FNotifier;
    int FDirection = 0;
    int FSlot = 0;
    vcl::TRect FTargetRect;
    vcl::TRect FCloseButtonRect;
    vcl::TColor FTextColor = 0;
    vcl::TColor FTextHoveredColor = 0;
    bool FHovered = false;
    vcl::TPoint FDownAt{-1, -1};
    std::vector<std::string> FDrawnLines;
};

// The place on the screen the notices keep clear of when they are not
// given one (the tray's icon where the tray stands in the notices' corner
// and reserves no room of the work area): Area says it, false while there
// is none. Null: nowhere.
void SetNoticeKeepClear(std::function<bool(vcl::TRect &Area)> Area);

// Shows a notice for the notifier (owner the application); the notice frees
// itself and its notifier once it has slid away. Returns it.
TNotifyForm *ShowNotify(std::unique_ptr<TBaseNotifier> Notifier, const vcl::TRect *Avoid = nullptr);
// The forced log-out's notice (an empty text: the standard one).
TNotifyForm *ShowForceOfflineNotify(const std::string &Text);
// A broadcast's notice.
TNotifyForm *ShowBroadcastNotify(const std::string &Text);
// A notice with a title and a text of the program's own; Avoid as for Popup.
TNotifyForm *ShowMessageNotify(const std::string &Title, const std::string &Text, const vcl::TRect *Avoid = nullptr);
