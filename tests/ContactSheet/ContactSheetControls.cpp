// The simple controls' section: edits, combo boxes, check boxes and group
// boxes in each of their states, with Chinese captions.
#include "ContactSheet.h"
#include "OXCheckBox.h"
#include "OXComboBox.h"
#include "OXEdit.h"
#include "OXGroupBox.h"

using namespace vcl;

namespace {

// The parent is also passed to the constructor as owner, so it frees the control and callers never
// delete the result. Bounds are set before the parent, so the control joins the body already at
// its final place.
template <class T> T *Put(TWinControl *Parent, int X, int Y, int W, int H)
{
    auto *c = new T(Parent);
    c->SetBounds(X, Y, W, H);
    c->SetParent(Parent);
    return c;
}

// Hands the third check box from BuildControls to FocusControls, which runs only once the form is
// shown.
ox::TOXCheckBox *FocusedCheck = nullptr;

void BuildControls(TWinControl *Body)
{
    // Edits: normal, read-only, disabled, password.
    int y = 0;
    // Tops are 0, 28, 56 and 84, so the last edit ends at 104, clear of the group boxes that start
    // at 116.
    for (int i = 0; i < 4; ++i, y += 28) {
        auto *e = Put<ox::TOXEdit>(Body, 0, y, 150, 20);
        const char *texts[] = {"用户名 Player", "只读 Read-only", "禁用 Disabled", "secret"};
        e->SetText(texts[i]);
        if (i == 1)
            e->SetReadOnly(true);
        if (i == 2)
            e->SetEnabled(false);
        if (i == 3)
            e->SetPasswordChar('*');
    }
    // Combo boxes: drop-down, drop-down list, disabled.
    y = 0;
    for (int i = 0; i < 3; ++i, y += 28) {
        auto *c = Put<ox::TOXComboBox>(Body, 165, y, 150, 21);
        for (const char *item : {"电信一区 Telecom 1", "网通二区 Netcom 2", "Beta"})
            c->Items()->Add(item);
        if (i == 1)
            c->SetStyle(csDropDownList);
        // Selected after the items are added, since an empty list has nothing to select. The
        // drop-down list shows its second item, the other two their first.
        c->SetItemIndex(i == 1 ? 1 : 0);
        if (i == 2)
            c->SetEnabled(false);
    }
    // Check boxes: unchecked, checked, focused, disabled, disabled checked.
    y = 0;
    const char *captions[] = {"记住密码 Remember", "自动登录 Auto log-in", "&Focused 焦点", "禁用 Disabled",
                              "禁用已选 Disabled"};
    for (int i = 0; i < 5; ++i, y += 20) {
        auto *c = Put<ox::TOXCheckBox>(Body, 330, y, 160, 17);
        c->SetCaption(captions[i]);
        c->SetChecked(i == 1 || i == 4);
        // Rows 3 and 4 are disabled; row 4 was also checked above, which gives the disabled
        // checked state.
        if (i >= 3)
            c->SetEnabled(false);
        if (i == 2)
            FocusedCheck = c;
    }
    // Group boxes: frame, top line, disabled.
    auto *g = Put<ox::TOXGroupBox>(Body, 0, 116, 160, 56);
    g->SetCaption("下载 &Download");
    auto *line = Put<ox::TOXGroupBox>(Body, 170, 116, 160, 56);
    line->SetCaption("Top line 顶线");
    line->SetFrameStyle(ox::fsTopLine);
    auto *off = Put<ox::TOXGroupBox>(Body, 340, 116, 160, 56);
    off->SetCaption("禁用 Disabled");
    off->SetEnabled(false);
}

void FocusControls(TWinControl *)
{
    // Cleared after use because each test builds a new sheet, and the pointer must not outlive the
    // form that owns the check box.
    if (FocusedCheck)
        FocusedCheck->SetFocus();
    FocusedCheck = nullptr;
}

} // namespace

// The size follows from the layout: the last group box ends at 340 + 160 = 500 across and 116 + 56
// = 172 down.
GH_CONTACT_SHEET_SECTION(Controls, {"Controls", 200, 500, 176, BuildControls, FocusControls});
