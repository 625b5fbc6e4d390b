// The class library's list view (report style) with a column header drawn
// by the control itself: a background colour or picture, a text colour, and
// separators as colour lines or a picture, on a header 16 pixels high. The
// room pages show their user lists in it.
//
// The header is a window of its own; the list view replaces that window's
// procedure with its own once its window exists (keeping the old one for
// every message it does not paint itself) and puts the old one back before
// the header goes.
#pragma once

#include <memory>
#include <string>

#include "vcl/ComCtrls.h"

constexpr int ZRBListViewHeaderHeight = 16;

class TZRBCustomListView : public vcl::TCustomListView
{
public:
    explicit TZRBCustomListView(vcl::TComponent *AOwner);
    ~TZRBCustomListView() override;
    VCL_CLASS(TZRBCustomListView)
    void Loaded() override;

    // Plain fields: changing them does not repaint.
    vcl::TColor HeaderBgColor = 0x323232;
    vcl::TColor HeaderFontColor = vcl::clWhite;
    vcl::TColor HeaderSplitColor = 0x808080;
    vcl::TPicture *HeaderBgPicture() const { return FHeaderBgPicture.get(); }
    void SetHeaderBgPicture(vcl::TPicture *Value) { FHeaderBgPicture->Assign(Value); }
    vcl::TPicture *HeaderSplitPicture() const { return FHeaderSplitPicture.get(); }
    void SetHeaderSplitPicture(vcl::TPicture *Value) { FHeaderSplitPicture->Assign(Value); }

    // Text as a header cell shows it in Width pixels of Canvas's font: the
    // whole text when it fits, else the longest prefix (whole characters,
    // at least one) followed by "...".
    static std::string FitCaption(vcl::TCanvas *Canvas, const std::string &Text, int Width);

protected:
    void CreateWnd() override;
    void DestroyWnd() override;

private:
    void HookHeader();
    void UnhookHeader();
    win::LRESULT HeaderWndProc(win::HWND Wnd, win::UINT Msg, win::WPARAM W, win::LPARAM L);
    void DrawHeader(win::HDC Dc);

    win::HWND FHeaderHandle = nullptr;
    win::WNDPROC FHeaderOldProc = nullptr;
    win::WNDPROC FHeaderNewProc = nullptr;
    std::unique_ptr<vcl::TPicture> FHeaderBgPicture;
    std::unique_ptr<vcl::TPicture> FHeaderSplitPicture;
};

class TZRBListView : public TZRBCustomListView
{
public:
    using TZRBCustomListView::TZRBCustomListView;
    VCL_CLASS(TZRBListView)
};
