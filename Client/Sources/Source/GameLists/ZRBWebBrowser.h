// A browser control that decides itself what its pages may do, from one
// options object: the context menu, the page's scroll bars, scripting and
// images. ActiveX, Java and downloaded controls never run whatever the
// options say (the engine has none, and none is ever fetched), a page gets
// no handle into the program, and a border or flat scroll bars are only
// kept for the form's data.
#pragma once

#include <memory>
#include <string>

#include "vcl/Component.h"
#include "web/WebBrowserControl.h"

class TZRBWebBrowser;

class TUIProperties : public vcl::TPersistent
{
public:
    explicit TUIProperties(TZRBWebBrowser *Owner) : FOwner(Owner) {}
    VCL_CLASS(TUIProperties)

    // False: a right click shows the control's popup menu when it has one,
    // else nothing; the page never sees the click.
    bool EnableContextMenu = false;
    // False: the page's scroll bars are hidden.
    bool EnableScrollBars = false;
    bool FlatScrollBars = false;
    bool Has3DBorder = false;
    // True: a page's request for a new window opens the address in this
    // control (nothing opens a window by itself).
    bool OpenLinksInNewWindow = false;
    bool EnableScripting = false;
    bool ShowImages = true;
    // Kept for the form's data; the engine runs no ActiveX, Java or
    // downloaded control in any case.
    bool ShowActiveX = true;
    bool EnableDownloadActiveX = false;
    bool EnableJava = false;

    // Hands the options to the browser's engine (after a change).
    void Apply();

private:
    TZRBWebBrowser *FOwner;
};

class TZRBWebBrowser : public web::TWebBrowser
{
public:
    explicit TZRBWebBrowser(vcl::TComponent *AOwner);
    ~TZRBWebBrowser() override;
    VCL_CLASS(TZRBWebBrowser)

    TUIProperties *UIProperties() const { return FUIProperties.get(); }

    // The current location (the stored text before the control loaded).
    std::string URL() const;
    // Stores Url and, once loaded, goes there ("about:blank" when empty).
    void SetURL(const std::string &Url);
    // After the form's values are in: goes to the stored address.
    void Loaded();
    bool IsLoaded() const { return FLoaded; }

    // Whether the engine's script dialogs stay unseen.
    void SetSilent(bool Value);

protected:
    void MouseDown(vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y) override;
    void MouseUp(vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y) override;

private:
    std::unique_ptr<TUIProperties> FUIProperties;
    std::string FURL;
    bool FLoaded = false;
};
