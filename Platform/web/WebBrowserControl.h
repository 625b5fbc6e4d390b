// The class library's web browser control: a windowed control that shows a
// browser engine (WebBrowser.h) in its client area and hands it the
// control's size, mouse, keys and focus. The engine comes from the factory
// the program installs (the WebKitGTK engine in the program, the fake in
// tests); without a factory the control stays empty and Navigate fails.
// The engine is made when it is first needed (a navigation, or a call of
// Browser()), not with the control: a form holding a browser it has not
// shown yet costs nothing of the engine.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "vcl/Controls.h"
#include "web/WebBrowser.h"

namespace web {

using TBrowserFactory = std::function<std::unique_ptr<TBrowser>()>;
// The engine every control created from now on gets; an empty factory
// leaves new controls without one.
void SetBrowserFactory(TBrowserFactory Factory);

class TWebBrowser : public vcl::TWinControl
{
public:
    explicit TWebBrowser(vcl::TComponent *AOwner);
    ~TWebBrowser() override;
    VCL_CLASS(TWebBrowser)

    // The engine (null without a factory), made on the first call. Its
    // events other than the ones this control forwards are the host's to set.
    TBrowser *Browser() const;
    // Whether the engine was made already.
    bool BrowserCreated() const { return FBrowser != nullptr; }
    // False when there is no engine or the address is not allowed.
    bool Navigate(const std::string &Url);
    std::string LocationURL() const;

    // The page has loaded (the engine's document-complete).
    std::function<void(vcl::TObject *Sender, const std::string &Url)> OnDocumentComplete;

    void WndProc(vcl::TMessage &Message) override;

protected:
    void PaintWindow(win::HDC Dc) override;
    void Resize() override;
    void MouseDown(vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y) override;
    void MouseMove(vcl::TShiftState Shift, int X, int Y) override;
    void MouseUp(vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y) override;

private:
    mutable TBrowserFactory FFactory; // the factory in place when the control was made
    mutable std::unique_ptr<TBrowser> FBrowser;
    unsigned char FLeadByte = 0;
};

} // namespace web
