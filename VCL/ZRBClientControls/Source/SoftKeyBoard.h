// The on-screen keyboard: a panel of 51 picture keys with which a password
// can be typed by mouse. Every arrangement turns the character keys of each
// row round by a random amount, so clicks at fixed places on the screen do
// not tell which characters were typed. Characters go into the attached
// skinned edit at its caret; Back and Enter are sent as typed keys, so the
// focused control deletes or confirms as from the keyboard.
//
// Keys 0-46 are the character keys (rows of 16, 16 and 15), 47 Shift,
// 48 Space, 49 Back and 50 Enter.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "OXEdit.h"
#include "PictureButton.h"
#include "vcl/Controls.h"

class TSoftKeyBoradPanel : public vcl::TCustomControl
{
public:
    static constexpr int KeyCount = 51;
    static constexpr int CharKeyCount = 47;
    enum : int { ShiftKey = 47, SpaceKey = 48, BackKey = 49, EnterKey = 50 };

    explicit TSoftKeyBoradPanel(vcl::TComponent *AOwner);
    ~TSoftKeyBoradPanel() override;
    VCL_CLASS(TSoftKeyBoradPanel)

    // 0: no target, the keys do nothing; 1: the attached edit.
    uint8_t TargetKind = 0;

    // Attaches the edit (nil or the attached one: nothing) and leaves its
    // caret at the end of its text.
    void SetEdit(ox::TOXEdit *Edit);
    ox::TOXEdit *Edit() const { return FEdit; }

    vcl::TColor KeyFontColor() const { return FKeyFontColor; }
    void SetKeyFontColor(vcl::TColor Color);

    // The pictures; each setter copies its picture and ignores nil. The
    // character keys' normal picture gives the key size.
    void SetKeyPicture(vcl::TPicture *Picture);
    void SetKeyMovePicture(vcl::TPicture *Picture);
    void SetShiftPicture(vcl::TPicture *Picture);
    void SetShiftMovePicture(vcl::TPicture *Picture);
    void SetSpacePicture(vcl::TPicture *Picture);
    void SetSpaceMovePicture(vcl::TPicture *Picture);
    void SetBackSpacePicture(vcl::TPicture *Picture);
    void SetBackSpaceMovePicture(vcl::TPicture *Picture);
    void SetEnterPicture(vcl::TPicture *Picture);
    void SetEnterMovePicture(vcl::TPicture *Picture);

    // Sizes the panel to 16 x 4 key places and, once the key size is known,
    // lays the keys out with fresh row shifts and sets their captions.
    void ArrangeKeys();

    TPictureButton *Key(int Index) const { return Keys[size_t(Index)]; }
    bool Shifted() const { return FShifted; }
    int KeyWidth() const { return FKeyWidth; }
    int KeyHeight() const { return FKeyHeight; }
    int Gap() const { return FGap; }

    // The row shifts come from this source, given the number of keys in the
    // row (answers 0 to Bound - 1). By default the system's random source,
    // which no clock seeds; tests set their own.
    std::function<unsigned(unsigned Bound)> RowShift;

    // The captions of character key Index (0-46), normal and shifted.
    static const char *NormalCaption(int Index);
    static const char *ShiftedCaption(int Index);

    void KeyClick(vcl::TObject *Sender);

protected:
    void Paint() override;

private:
    void SetCaptions();

    std::array<TPictureButton *, KeyCount> Keys{};
    ox::TOXEdit *FEdit = nullptr;
    bool FShifted = false;
    int FKeyWidth = 0;
    int FKeyHeight = 0;
    int FGap = 0;
    vcl::TColor FKeyFontColor = 0;
};
