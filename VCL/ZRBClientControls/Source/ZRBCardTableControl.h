// One card table of a card room: the table picture, a ring of chairs with
// the seated users' faces and names, a ready button, a lock mark and a rule
// caption for tables with a table rule, and the table number below. The
// control only reports clicks (chairs, ready button, right clicks on chairs
// and on the table picture); its page decides what they mean.
//
// The look comes from a skin shared by all tables of a page, whose pictures
// the page loads from the game's own image folder, and from a small colour
// set per control. Without a skin nothing is drawn and every rectangle is
// empty.
//
// A chair's Data is a checked reference to the seated user's record, which
// the page owns: the page keeps its records in shared pointers and the chair
// holds a weak one, so a record the page frees or replaces is simply gone
// for the chair (it draws no lock or rule from it and hands nothing out).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ZuGlobalST.h"
#include "vcl/Controls.h"
#include "vcl/ImgList.h"

class TZRBCustomCardTableControl;
class TZRBChair;

// Pixels reserved below the table picture for the table number.
constexpr int CardTableNumBandHeight = 30;
// A chair's box is this many pixels square.
constexpr int CardChairSize = 35;
// The table picture's top-left corner inside the control.
constexpr int CardTableMargin = 55;
// Most chairs a table takes: the count comes from the game record, and a
// larger one is cut to this (a real game has ten at most).
constexpr int CardTableMaxChairs = 64;

using TClickChairEvent =
    std::function<void(vcl::TObject *Sender, TZRBCustomCardTableControl *Table, TZRBChair *Chair)>;
using TClickReadyBtnEvent = std::function<void(vcl::TObject *Sender, TZRBCustomCardTableControl *Table)>;
using TCalcChairCoordEvent = std::function<void(vcl::TObject *Sender, TZRBCustomCardTableControl *Table,
                                                TZRBChair *Chair, vcl::TPoint &Coord)>;
// X, Y in the control's client coordinates.
using TRightClickChairEvent = std::function<void(int X, int Y, TZRBCustomCardTableControl *Table, TZRBChair *Chair)>;
using TRightClickTableEvent = std::function<void(int X, int Y, TZRBCustomCardTableControl *Table)>;

// The two text colours of one table; a change repaints the table.
class TZRBCardTableCtrlColors : public vcl::TPersistent
{
public:
    explicit TZRBCardTableCtrlColors(vcl::TControl *Owner) : FOwner(Owner) {}
    VCL_CLASS(TZRBCardTableCtrlColors)
    void Assign(vcl::TPersistent *Source) override;

    vcl::TColor UserNameColor() const { return FUserNameColor; }
    void SetUserNameColor(vcl::TColor Value);
    vcl::TColor TableNumColor() const { return FTableNumColor; }
    void SetTableNumColor(vcl::TColor Value);

private:
    vcl::TControl *FOwner;
    vcl::TColor FUserNameColor = 0xFFFFFF;
    vcl::TColor FTableNumColor = 0x00FFFF;
};

// The pictures shared by the tables of one page. Each setter copies the
// picture it is given; the face image list is only referred to, and the
// reference is dropped when that list is freed.
class TZRBCardTableCtrlSkin : public vcl::TComponent
{
public:
    explicit TZRBCardTableCtrlSkin(vcl::TComponent *AOwner);
    ~TZRBCardTableCtrlSkin() override;
    VCL_CLASS(TZRBCardTableCtrlSkin)

    vcl::TPicture *TableWaitingImage() const { return FTableWaitingImage.get(); }
    void SetTableWaitingImage(vcl::TPicture *Value) { FTableWaitingImage->Assign(Value); }
    vcl::TPicture *TableGamingImage() const { return FTableGamingImage.get(); }
    void SetTableGamingImage(vcl::TPicture *Value) { FTableGamingImage->Assign(Value); }
    vcl::TPicture *ChairImage() const { return FChairImage.get(); }
    void SetChairImage(vcl::TPicture *Value) { FChairImage->Assign(Value); }
    vcl::TPicture *ReadyImage() const { return FReadyImage.get(); }
    void SetReadyImage(vcl::TPicture *Value) { FReadyImage->Assign(Value); }
    vcl::TPicture *ReadyBtnNormalImage() const { return FReadyBtnNormalImage.get(); }
    void SetReadyBtnNormalImage(vcl::TPicture *Value) { FReadyBtnNormalImage->Assign(Value); }
    vcl::TPicture *ReadyBtnHoverImage() const { return FReadyBtnHoverImage.get(); }
    void SetReadyBtnHoverImage(vcl::TPicture *Value) { FReadyBtnHoverImage->Assign(Value); }
    vcl::TPicture *LockImage() const { return FLockImage.get(); }
    void SetLockImage(vcl::TPicture *Value) { FLockImage->Assign(Value); }

    vcl::TCustomImageList *UserFaceImageList() const { return FUserFaceImageList; }
    void SetUserFaceImageList(vcl::TCustomImageList *Value);

    int TableNumHeight() const { return CardTableNumBandHeight; }
    // The big room's tables show no number.
    bool ShowTableNum = true;

protected:
    void Notification(vcl::TComponent *AComponent, vcl::TOperation Operation) override;

private:
    std::unique_ptr<vcl::TPicture> FTableWaitingImage, FTableGamingImage, FChairImage, FReadyImage,
        FReadyBtnNormalImage, FReadyBtnHoverImage, FLockImage;
    vcl::TCustomImageList *FUserFaceImageList = nullptr;
};

// One chair of a table. State 0 is empty; any other value is occupied, and 2
// (ready) also shows the ready picture (the pages store the seated user's
// state: 1 seated, 2 ready, 3 playing).
class TZRBChair : public vcl::TObject
{
public:
    explicit TZRBChair(TZRBCustomCardTableControl *ATable);

    TZRBCustomCardTableControl *Table() const { return FTable; }
    int GetIndex() const;
    bool IsEmpty() const { return FState == 0; }
    // (X, Y, X + 35, Y + 35).
    vcl::TRect GetBounds() const;

    uint8_t State() const { return FState; }
    const std::string &UserName() const { return FUserName; }
    int FaceIndex() const { return FFaceIndex; }
    // Each stores the value and repaints the table when it changed.
    void SetState(uint8_t Value);
    void SetUserName(const std::string &Value);
    void SetFaceIndex(int Value);
    // No name, no face, empty; the table repaints.
    void Clear();

    // Top-left corner of the chair's box, set by the table's layout.
    int X = 0;
    int Y = 0;
    // The hover frame is drawn only for highlightable chairs.
    bool Highlightable = true;
    // The seated user's record, owned by the page (see the file comment).
    std::weak_ptr<zu::TCardUserInfo> Data;

private:
    TZRBCustomCardTableControl *FTable;
    uint8_t FState = 0;
    std::string FUserName;
    int FFaceIndex = -1;
};

class TZRBCustomCardTableControl : public vcl::TGraphicControl
{
public:
    explicit TZRBCustomCardTableControl(vcl::TComponent *AOwner);
    ~TZRBCustomCardTableControl() override;
    VCL_CLASS(TZRBCustomCardTableControl)

    int GetChairCount() const { return static_cast<int>(FChairs.size()); }
    // An index outside 0..count-1 is a programming error: an assertion
    // failure (vcl::EAssertionFailed), no chair.
    TZRBChair *GetChair(int Index) const;
    // Frees every chair and makes max(N, 0) new ones (at most
    // CardTableMaxChairs), laid out on the ring.
    void SetChairCount(int N);

    bool Gaming() const { return FGaming; }
    void SetGaming(bool Value);
    bool ShowChairs() const { return FShowChairs; }
    void SetShowChairs(bool Value);
    bool ShowReadyButton() const { return FShowReadyButton; }
    void SetShowReadyButton(bool Value);
    // The table's zero-based index in its room, shown plus one.
    int TableIndex = 0;

    int HoveredChair() const { return FHoveredChair; }
    bool Pressed() const { return FPressed; }
    bool ReadyBtnHovered() const { return FReadyBtnHovered; }
    // Recomputed on every paint: "<entry>入" of the first ruled sitter.
    const std::string &RuleCaption() const { return FRuleCaption; }

    TZRBCardTableCtrlColors *Colors() const { return FColors.get(); }
    void SetColors(TZRBCardTableCtrlColors *Value) { FColors->Assign(Value); }
    TZRBCardTableCtrlSkin *Skin() const { return FSkin; }
    // Stores the reference only: chairs keep their places.
    void SetSkin(TZRBCardTableCtrlSkin *Value);

    // With a skin: (table width + 116, table height + 110 + 30); without one
    // the control's own size.
    vcl::TPoint GetPreferredSize() const;
    // Places the chairs on the ring (only with a skin and chairs).
    void LayoutChairs();
    // The lowest chair whose box holds the point (right and bottom edges
    // outside), -1 for none.
    int ChairAt(int X, int Y) const;

    // All (0, 0, 0, 0) without a skin.
    vcl::TRect GetTableRect() const;
    vcl::TRect CenterInTable(int W, int H) const;
    vcl::TRect GetReadyBtnRect() const;
    vcl::TRect GetLockRect() const;
    bool IsCursorOnReadyBtn();

    void WndProc(vcl::TMessage &Message) override;

    TClickChairEvent OnClickChair;
    TRightClickChairEvent OnRightClickChair;
    TRightClickTableEvent OnRightClickTable;
    TClickReadyBtnEvent OnClickReadyBtn;
    TCalcChairCoordEvent OnCalcChairCoord;

protected:
    void Notification(vcl::TComponent *AComponent, vcl::TOperation Operation) override;
    void Paint() override;
    void MouseDown(vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y) override;
    void MouseMove(vcl::TShiftState Shift, int X, int Y) override;
    void MouseUp(vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y) override;

private:
    void PaintChair(vcl::TCanvas *C, int Index);
    void PaintRule(vcl::TCanvas *C);

    std::vector<std::unique_ptr<TZRBChair>> FChairs;
    bool FGaming = false;
    int FHoveredChair = -1;
    bool FPressed = false;
    bool FReadyBtnHovered = false;
    bool FShowReadyButton = false;
    bool FShowChairs = true;
    std::unique_ptr<TZRBCardTableCtrlColors> FColors;
    TZRBCardTableCtrlSkin *FSkin = nullptr;
    std::string FRuleCaption;
};

class TZRBCardTableControl : public TZRBCustomCardTableControl
{
public:
    using TZRBCustomCardTableControl::TZRBCustomCardTableControl;
    VCL_CLASS(TZRBCardTableControl)
};
