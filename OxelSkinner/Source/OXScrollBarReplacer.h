// Painted scroll bars over the standard ones. For each replaced windowed
// control the engine lays a painted bar (TOXEmbedScrollBar) over each of its
// window scroll bars, as a sibling window on top, and a square over the
// corner between them. The standard bars keep all their behaviour: a click
// on a painted bar is handed to the control as a click on its non-client
// bar, so arrow repetition, paging and thumb dragging stay the system's. A
// thread hook (WH_CALLWNDPROCRET) watches the messages the replaced
// controls have handled and brings the painted bars up to date after each
// one that can change a scroll bar.
//
// Ownership: a skinned window's TOXScrollBarReplacerList owns one
// TOXScrollBarReplacer per replaced control; a replacer owns its skin cache
// and its two bars and corner (they are children of the control's parent
// without an owner). Freeing a replacer frees its bars and corner. A
// control freed without RemoveControl takes its replacer out of the manager
// at once and frees the replacer's bars and corner; the list drops such a
// replacer at its next change. Nothing keeps a pointer to a freed control,
// replacer, bar or corner.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "OXContainers.h"
#include "OXScrollBarSkinner.h"
#include "vcl/Controls.h"
#include "win/WinScroll.h"

namespace ox {

class TOXScrollBarReplacer;

class TOXEmbedScrollBar : public vcl::TCustomControl
{
public:
    explicit TOXEmbedScrollBar(vcl::TComponent *AOwner);
    ~TOXEmbedScrollBar() override;
    VCL_CLASS(TOXEmbedScrollBar)

    vcl::TWinControl *Control = nullptr; // not owned; cleared when it goes
    uint8_t Kind = sbkHorizontal;
    vcl::TBitmap *Bitmap() const { return FBitmap.get(); }
    win::SCROLLBARINFO LastInfo{};
    bool LastDisabled = false;

protected:
    void CreateParams(vcl::TCreateParams &Params) override;
    void Paint() override;
    void WndProc(vcl::TMessage &Message) override;

private:
    // Hands a press or release to the control's non-client bar.
    void Forward(win::UINT NcMessage);
    std::unique_ptr<vcl::TBitmap> FBitmap;
};

class TOXScrollBarCorner : public vcl::TCustomControl
{
public:
    explicit TOXScrollBarCorner(vcl::TComponent *AOwner);
    VCL_CLASS(TOXScrollBarCorner)

    vcl::TWinControl *Control = nullptr;      // not owned; cleared when it goes
    TOXScrollBarReplacer *Replacer = nullptr; // not owned; cleared when it goes

protected:
    void Paint() override;
    void WndProc(vcl::TMessage &Message) override;
};

class TOXScrollBarReplacer : public vcl::TObject
{
public:
    // Creates the skin cache, the bars and the corner (when the control has
    // a parent), invalidates the control and registers with the manager.
    explicit TOXScrollBarReplacer(vcl::TWinControl *Control);
    // Unregisters, frees the bars, the corner and the skin cache.
    ~TOXScrollBarReplacer() override;

    // Null once the control was freed.
    vcl::TWinControl *Control() const { return FControl; }
    TOXEmbedScrollBar *HorzBar() const { return FHorzBar; }
    TOXEmbedScrollBar *VertBar() const { return FVertBar; }
    TOXScrollBarCorner *Corner() const { return FCorner; }
    TOXScrollBarSkinCacher *SkinCacher() const { return FSkinCacher.get(); }

    void CreateBars();
    // A watched message the control has handled.
    void HandleMessage(win::UINT Message);
    void UpdateBars();

private:
    class TWatch;
    friend class TWatch;
    // The watch heard that one of the pieces was freed.
    void Gone(vcl::TComponent *Component);
    void FreePieces();
    // False when the update stops here (the vertical thumb is being dragged).
    bool UpdateBar(TOXEmbedScrollBar *Bar, TOXScrollBarSkinner &Painter);

    vcl::TWinControl *FControl;
    TOXEmbedScrollBar *FHorzBar = nullptr;
    TOXEmbedScrollBar *FVertBar = nullptr;
    TOXScrollBarCorner *FCorner = nullptr;
    std::unique_ptr<TOXScrollBarSkinCacher> FSkinCacher;
    std::unique_ptr<TWatch> FWatch;
    bool FUpdating = false;
};

class TOXScrollBarReplacerList : public vcl::TObject
{
public:
    TOXScrollBarReplacerList() = default;
    ~TOXScrollBarReplacerList() override;

    // A second call for the same control does nothing.
    void AddControl(vcl::TWinControl *Control);
    // Frees the control's replacer, if there is one.
    void RemoveControl(vcl::TWinControl *Control);
    void Clear();
    TOXScrollBarReplacer *Find(vcl::TWinControl *Control);
    // Replacers whose control is alive.
    int Count();

private:
    // Drops the replacers whose control was freed without RemoveControl.
    void Purge();
    std::map<vcl::TWinControl *, std::unique_ptr<TOXScrollBarReplacer>> FItems;
};

class TOXScrollBarReplacerMgr : public TSyncObject
{
public:
    // Thread-safe; installs the hook for the calling thread.
    TOXScrollBarReplacerMgr();
    // Removes the hook and empties the map.
    ~TOXScrollBarReplacerMgr() override;

    // Any earlier pair of the control is replaced.
    void Register(vcl::TWinControl *Control, TOXScrollBarReplacer *Replacer);
    void Unregister(vcl::TWinControl *Control);
    // Only while the control's pair is this replacer's: a replacer that was
    // replaced by a later one leaves the later one registered.
    void Unregister(vcl::TWinControl *Control, TOXScrollBarReplacer *Replacer);
    // The replacer of the first control (in map order) whose window is Window.
    TOXScrollBarReplacer *FindByHandle(win::HWND Window);
    // Empties the map; frees no replacer.
    void Clear();
    int Count();
    // True: installs the hook for the calling thread when none is installed;
    // False: removes it.
    void SetHook(bool Install);

private:
    TIntMap FMap; // control -> replacer
};

// The engine's manager, created on first use by the user-interface thread
// (which then owns the hook) and freed when the program ends.
TOXScrollBarReplacerMgr *ScrollBarReplacerMgr();

// The messages after which the hook brings a replaced control's bars up to
// date.
bool IsScrollBarWatchedMessage(win::UINT Message);

} // namespace ox
