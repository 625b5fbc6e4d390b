// The skinned page control: a row (or column) of page headers and a
// bordered page body drawn from the skin. It holds no pages of its own:
// page i is layer i of the layer list named by LayerList.
//
// Headers come in two kinds, chosen by the skin: image headers (one picture
// per page, placed where the skin says) and text headers (one shared
// picture, sliced behind each caption of CaptionList, laid out one after
// the other and optionally sized to their captions). Each header picture
// holds three frames side by side: normal, hot and active.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "OXLayerList.h"
#include "OXSkinMgr.h"
#include "vcl/Classes.h"
#include "vcl/Controls.h"

namespace ox {

enum TOXHeaderPosition { hpLeft = 0, hpRight = 1, hpTop = 2, hpBottom = 3 };
enum TOXHeaderType { htImage = 0, htText = 1 };

class TOXCustomPageControl;

class TOXPageCtrlSkinCacher : public TSkinCacher
{
public:
    explicit TOXPageCtrlSkinCacher(TOXCustomPageControl *Control);

    TOXHeaderPosition HeaderPosition();
    int HeaderSize();
    TOXHeaderType HeaderType();
    int HeaderGap();
    vcl::TColor CaptionColor();
    vcl::TColor BodyColor();
    // The border pieces, by name.
    const TSkinImageElement &TopLeft();
    const TSkinImageElement &TopRight();
    const TSkinImageElement &TopCenter();
    const TSkinImageElement &Left();
    const TSkinImageElement &Right();
    const TSkinImageElement &BottomLeft();
    const TSkinImageElement &BottomRight();
    const TSkinImageElement &BottomCenter();
    int GetPageHeaderCount();
    // An index outside the headers is an assertion failure.
    const TSkinImageElement &GetPageHeader(int Index);

protected:
    void Init() override {}
    void Reload() override;

private:
    enum { pTopLeft, pTopRight, pTopCenter, pLeft, pRight, pBottomLeft, pBottomRight, pBottomCenter, pCount };
    const TSkinImageElement &Piece(int Index);

    TOXCustomPageControl *FControl;
    TOXHeaderPosition FPosition = hpTop;
    int FSize = 0;
    TOXHeaderType FType = htImage;
    int FGap = 0;
    vcl::TColor FCaptionColor = 0;
    vcl::TColor FBodyColor = 0;
    TSkinImageElement FPieces[pCount];
    std::vector<TSkinImageElement> FHeaders;
};

class TOXCustomPageControl : public vcl::TCustomControl
{
public:
    explicit TOXCustomPageControl(vcl::TComponent *AOwner);
    ~TOXCustomPageControl() override;
    VCL_CLASS(TOXCustomPageControl)

    const std::string &NamePathStr() const { return FNamePathStr; }
    void SetNamePathStr(const std::string &Value);
    vcl::TStringList *CaptionList() const { return FCaptionList.get(); }
    // Takes a copy of the lines.
    void SetCaptionList(const vcl::TStrings &Value);
    TOXCustomLayerList *LayerList() const { return FLayerList; }
    void SetLayerList(TOXCustomLayerList *Value);
    bool AutoHeaderSize() const { return FAutoHeaderSize; }
    void SetAutoHeaderSize(bool Value);
    // On (the default): the body reaches back under the header strip by the
    // border piece of that side, so the active header overlaps the border.
    // Off: the body starts where the strip ends.
    bool HeaderOverlap() const { return FHeaderOverlap; }
    void SetHeaderOverlap(bool Value);
    vcl::TFont *ActiveHeaderFont() const { return FActiveHeaderFont.get(); }
    TOXPageCtrlSkinCacher *SkinCacher() const { return FSkinCacher.get(); }

    int ActivePageIndex() const { return FActivePageIndex; }
    // Clamped to -1..count-1; a change switches the layer list and fires
    // OnPageChanged.
    void SetActivePageIndex(int Index);
    int GetPageCount();
    int DownIndex() const { return FDownIndex; }
    int HoverIndex() const { return FHoverIndex; }

    vcl::TRect GetHeaderRect(int Index);
    int HeaderAtPoint(vcl::TPoint P);
    vcl::TRect GetBodyRect();
    vcl::TRect GetPageClientRect();
    int GetAutoHeaderExtent(int Index);

    void AdjustClientRect(vcl::TRect &Rect) override;
    void WndProc(vcl::TMessage &Message) override;

    vcl::TNotifyEvent OnPageChanged;

protected:
    void Notification(vcl::TComponent *AComponent, vcl::TOperation Operation) override;
    void CreateParams(vcl::TCreateParams &Params) override;
    void Paint() override;
    void MouseDown(vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y) override;
    void MouseMove(vcl::TShiftState Shift, int X, int Y) override;
    void MouseUp(vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y) override;

private:
    void PaintOffscreen(vcl::TCanvas *Canvas);
    void DrawBody(vcl::TCanvas *Canvas);
    void DrawBorder(vcl::TCanvas *Canvas);
    void DrawHeaders(vcl::TCanvas *Canvas);
    void DrawHeader(vcl::TCanvas *Canvas, int Index, bool Active);
    void InvalidateHeaders();
    std::string PageCaption(int Index) const;

    std::string FNamePathStr;
    std::unique_ptr<TOXPageCtrlSkinCacher> FSkinCacher;
    int FDownIndex = -1;
    int FHoverIndex = -1;
    int FActivePageIndex = -1;
    std::unique_ptr<vcl::TStringList> FCaptionList;
    TOXCustomLayerList *FLayerList = nullptr;
    bool FAutoHeaderSize = false;
    bool FHeaderOverlap = true;
    bool FLeftHeld = false;
    std::unique_ptr<vcl::TFont> FActiveHeaderFont;
};

class TOXPageControl : public TOXCustomPageControl
{
public:
    explicit TOXPageControl(vcl::TComponent *AOwner) : TOXCustomPageControl(AOwner) {}
    VCL_CLASS(TOXPageControl)
};

} // namespace ox
