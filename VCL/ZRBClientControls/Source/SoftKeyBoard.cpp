/*
 * Builds an on-screen keyboard from picture buttons and turns clicks on them into text or key
 * strokes. The constructor creates the keys and ties each to KeyClick through its Tag; the picture
 * setters then supply the key size, which ArrangeKeys needs before it can place anything or set
 * captions. Each arrangement rotates the three character rows by amounts taken from RowShift. A
 * character key types the first character of the caption it shows, so FShifted, SetCaptions and
 * KeyClick have to stay in step.
 */
#include "SoftKeyBoard.h"

#include <algorithm>
#include <random>

#include "win/WinUser.h"

using namespace vcl;

namespace {

// Character keys: digits, letters, then the punctuation row.
const char *const GNormalCaptions[TSoftKeyBoradPanel::CharKeyCount] = {
    "1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "a", "b", "c", "d", "e", "f",
    "g", "h", "i", "j", "k", "l", "m", "n", "o", "p", "q", "r", "s", "t", "u", "v",
    "w", "x", "y", "z", "`", "-", "=", "[", "]", "\\", ";", "'", ",", ".", "/"};
// Runs parallel to GNormalCaptions: the same index must name the same key, as with index 0 for "1"
// and "!" or index 36 for "`" and "~". SetCaptions swaps one table for the other, so an entry
// moved in one has to move in both.
const char *const GShiftedCaptions[TSoftKeyBoradPanel::CharKeyCount] = {
    "!", "@", "#", "$", "%", "^", "&", "*", "(", ")", "A", "B", "C", "D", "E", "F",
    "G", "H", "I", "J", "K", "L", "M", "N", "O", "P", "Q", "R", "S", "T", "U", "V",
    "W", "X", "Y", "Z", "~", "_", "+", "{", "}", "|", ":", "\"", "<", ">", "?"};
// Ordered as ShiftKey, SpaceKey, BackKey, EnterKey, since SetCaptions looks them up by i -
// ShiftKey; key 49 reads entry 2, "Back".
const char *const GFixedCaptions[4] = {"Shift", "Space", "Back", "Enter"};

// First key and key count of the three character rows.
constexpr int GRowFirst[3] = {0, 16, 32};
// The counts add up to CharKeyCount (16 + 16 + 15 = 47) and each first key follows the previous
// row's last. The third row is one key short, which leaves its last place to Enter.
constexpr int GRowCount[3] = {16, 16, 15};

// Bound must be at least 1, because Bound - 1 would wrap round for 0; ArrangeKeys passes 16 or 15.
unsigned SystemShift(unsigned Bound)
{
    // getrandom underneath: nothing an observer of the clock could replay
    std::random_device source;
    // The distribution includes both ends, so Bound 16 yields 0 to 15.
    return std::uniform_int_distribution<unsigned>(0, Bound - 1)(source);
}

bool HasGraphic(TPicture *P)
{
    return P && P->Graphic() && !P->Graphic()->Empty();
}

} // namespace

// Creates all keys up front with no size for the panel; they get their places when ArrangeKeys
// runs with a known key size.
TSoftKeyBoradPanel::TSoftKeyBoradPanel(TComponent *AOwner) : TCustomControl(AOwner), RowShift(SystemShift)
{
    SetColor(TColor(0xFFFFFF));
    for (int i = 0; i < KeyCount; ++i) {
        auto *key = new TPictureButton(this);
        key->SetParent(this);
        // KeyClick reads the Tag back to learn which key was clicked, so it must equal the index
        // in Keys.
        key->Tag = i;
        // a quick second click on a key is a second key press, not a double click
        key->ControlStyle &= ~csDoubleClicks;
        key->OnClick = [this](TObject *Sender) { KeyClick(Sender); };
        key->CommFont()->SetName("Arial");
        key->CommFont()->SetColor(FKeyFontColor);
        // Makes the caption use CommFont, set up just above, instead of the plain CommSize.
        key->SetBUseFont(true);
        if (i == SpaceKey)
            key->SetCommX(52);
        else if (i == BackKey)
            key->SetCommX(18);
        else if (i == EnterKey)
            key->SetCommX(15);
        else
            key->SetCommX(5);
        key->SetCommY(i == EnterKey ? 23 : 2);
        Keys[size_t(i)] = key;
    }
    SetBounds(Left(), Top(), 0, 0);
}

// The keys need no deleting here: they were created with the panel as owner, and a VCL component
// frees what it owns.
TSoftKeyBoradPanel::~TSoftKeyBoradPanel() = default;

const char *TSoftKeyBoradPanel::NormalCaption(int Index)
{
    return Index >= 0 && Index < CharKeyCount ? GNormalCaptions[Index] : "";
}

const char *TSoftKeyBoradPanel::ShiftedCaption(int Index)
{
    return Index >= 0 && Index < CharKeyCount ? GShiftedCaptions[Index] : "";
}

void TSoftKeyBoradPanel::SetEdit(ox::TOXEdit *Edit)
{
    if (!Edit || Edit == FEdit)
        return;
    FEdit = Edit;
    // The caret ends up behind the last character, so the first key clicked appends to text
    // already in the field.
    FEdit->SelectAll();
    FEdit->SetSelStart(int(FEdit->GetText().size()));
}

void TSoftKeyBoradPanel::SetKeyFontColor(TColor Color)
{
    if (Color == FKeyFontColor)
        return;
    FKeyFontColor = Color;
    // Covers the four special keys as well as the character keys. The font is changed in place, so
    // each key is told to repaint.
    for (TPictureButton *key : Keys) {
        key->CommFont()->SetColor(Color);
        key->Invalidate();
    }
}

void TSoftKeyBoradPanel::SetKeyPicture(TPicture *Picture)
{
    if (!Picture)
        return;
    for (int i = 0; i < CharKeyCount; ++i)
        Keys[size_t(i)]->SetCommPicture(Picture);
    // These two values drive the whole grid in ArrangeKeys. The keys do not move until that is
    // called again.
    FKeyWidth = Picture->Width();
    FKeyHeight = Picture->Height();
}

void TSoftKeyBoradPanel::SetKeyMovePicture(TPicture *Picture)
{
    if (!Picture)
        return;
    for (int i = 0; i < CharKeyCount; ++i)
        Keys[size_t(i)]->SetMovePicture(Picture);
}

void TSoftKeyBoradPanel::SetShiftPicture(TPicture *Picture)
{
    if (Picture)
        Keys[ShiftKey]->SetCommPicture(Picture);
}

void TSoftKeyBoradPanel::SetShiftMovePicture(TPicture *Picture)
{
    if (Picture)
        Keys[ShiftKey]->SetMovePicture(Picture);
}

void TSoftKeyBoradPanel::SetSpacePicture(TPicture *Picture)
{
    if (Picture)
        Keys[SpaceKey]->SetCommPicture(Picture);
}

void TSoftKeyBoradPanel::SetSpaceMovePicture(TPicture *Picture)
{
    if (Picture)
        Keys[SpaceKey]->SetMovePicture(Picture);
}

void TSoftKeyBoradPanel::SetBackSpacePicture(TPicture *Picture)
{
    if (Picture)
        Keys[BackKey]->SetCommPicture(Picture);
}

void TSoftKeyBoradPanel::SetBackSpaceMovePicture(TPicture *Picture)
{
    if (Picture)
        Keys[BackKey]->SetMovePicture(Picture);
}

void TSoftKeyBoradPanel::SetEnterPicture(TPicture *Picture)
{
    if (Picture)
        Keys[EnterKey]->SetCommPicture(Picture);
}

void TSoftKeyBoradPanel::SetEnterMovePicture(TPicture *Picture)
{
    if (Picture)
        Keys[EnterKey]->SetMovePicture(Picture);
}

// Places keys by their index and the rolled shift, not by their present position, so it can be
// called again at any time for a new arrangement.
void TSoftKeyBoradPanel::ArrangeKeys()
{
    // The distance from one key's left or top edge to the next. With keys of 24 x 24 and a gap of
    // 0 the panel becomes 384 x 96.
    const int stepX = FKeyWidth + FGap;
    const int stepY = FKeyHeight + FGap;
    SetBounds(Left(), Top(), 16 * stepX, 4 * stepY);
    if (FKeyWidth == 0 && FKeyHeight == 0)
        return;

    for (int row = 0; row < 3; ++row) {
        const unsigned count = unsigned(GRowCount[row]);
        // a source answering out of range still keeps every key in its row
        const unsigned start = (RowShift ? RowShift(count) : 0) % count;
        for (unsigned column = 0; column < count; ++column) {
            // Turns the row round without losing or doubling a key: with 16 keys and start 3,
            // column 0 gets key 3, column 12 key 15 and column 13 wraps to key 0.
            TPictureButton *key = Keys[size_t(GRowFirst[row]) + (start + column) % count];
            key->SetBounds(int(column) * stepX, row * stepY, key->Width(), key->Height());
        }
    }
    // Prefers the width of the normal picture and falls back to the button's own width when there
    // is no graphic.
    auto width = [this](int Key) {
        TPicture *p = Keys[size_t(Key)]->CommPicture();
        return HasGraphic(p) ? p->Width() : Keys[size_t(Key)]->Width();
    };
    TPictureButton *shift = Keys[ShiftKey];
    TPictureButton *space = Keys[SpaceKey];
    TPictureButton *back = Keys[BackKey];
    TPictureButton *enter = Keys[EnterKey];
    shift->SetBounds(0, 3 * stepY, shift->Width(), shift->Height());
    space->SetBounds(width(ShiftKey) + FGap, 3 * stepY, space->Width(), space->Height());
    // Uses space->Left(), so Space has to be placed first.
    back->SetBounds(space->Left() + width(SpaceKey) + FGap, 3 * stepY, back->Width(), back->Height());
    // Right-aligned in the third row, whose 15 keys leave the sixteenth place free.
    enter->SetBounds(Width() - enter->Width(), 2 * stepY, enter->Width(), enter->Height());
    // An Enter picture wider than a key reaches under the third row's last
    // keys (shaped round them): those keys stay on top and take their clicks.
    enter->SendToBack();
    SetCaptions();
}

void TSoftKeyBoradPanel::SetCaptions()
{
    for (int i = 0; i < CharKeyCount; ++i)
        Keys[size_t(i)]->SetCommCaption(FShifted ? GShiftedCaptions[i] : GNormalCaptions[i]);
    for (int i = ShiftKey; i < KeyCount; ++i)
        Keys[size_t(i)]->SetCommCaption(GFixedCaptions[i - ShiftKey]);
}

void TSoftKeyBoradPanel::KeyClick(TObject *Sender)
{
    // The order of the tests matters: Shift, Back and Enter are dealt with first, so that what
    // remains up to SpaceKey is a key that types a character.
    auto *key = dynamic_cast<TPictureButton *>(Sender);
    if (!key || !Visible() || TargetKind != 1)
        return;
    const intptr_t index = key->Tag;
    if (index == ShiftKey) {
        // Shift latches: it stays on over any number of characters until it is clicked again.
        FShifted = !FShifted;
        SetCaptions();
        return;
    }
    if (index == BackKey || index == EnterKey) {
        const win::BYTE vk = index == BackKey ? win::VK_BACK : win::VK_RETURN;
        win::keybd_event(vk, 0, 0, 0);
        // The release must follow the press, or the system would go on treating the key as held
        // down.
        win::keybd_event(vk, 0, win::KEYEVENTF_KEYUP, 0);
        return;
    }
    if (index < 0 || index > SpaceKey || !FEdit)
        return;
    // Reading the caption gives the right character for the current Shift state without a second
    // table lookup.
    const char ch = index == SpaceKey ? ' ' : key->CommCaption().empty() ? '\0' : key->CommCaption()[0];
    if (ch == '\0')
        return;
    const std::string text = FEdit->GetText();
    // a full field keeps what it holds, as typing into it would
    if (FEdit->MaxLength() > 0 && int(text.size()) >= FEdit->MaxLength())
        return;
    // Keeps the caret within the text, as substr throws for a start beyond the end: -1 becomes 0,
    // and 9 in a text of 3 becomes 3.
    const size_t caret = std::min(text.size(), size_t(std::max(0, FEdit->GetSelStart())));
    FEdit->SetText(text.substr(0, caret) + ch + text.substr(caret));
    // Set after the text, to stand behind the new character: "abc" with caret 1 and key 7 gives
    // "a7bc" with caret 2.
    FEdit->SetSelStart(int(caret) + 1);
}

void TSoftKeyBoradPanel::Paint()
{
    Canvas()->Brush()->SetColor(Color());
    Canvas()->FillRect(ClientRect());
}
