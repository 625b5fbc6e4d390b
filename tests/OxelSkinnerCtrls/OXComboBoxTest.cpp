// The skinned combo box: its frame, button and arrow in the skin's colours,
// and the auto-complete over ASCII and Chinese entries, in characters.
#include "CtrlFixture.h"
#include "OXComboBox.h"
#include "vcl/GbkText.h"
#include "vcl/WideText.h"
#include "win/WinComboBox.h"
#include "win/WinEdit.h"

using namespace ox;
using namespace vcl;

namespace {

// Selections are byte positions and a Chinese character takes two bytes in GBK, so 北京 has the
// length 4. Expected item indexes are places in the list that NewCombo fills.
class OXComboBoxTest : public ctrlfix::ControlTest
{
protected:
    TOXComboBox *NewCombo(int Y = 10, TComboBoxStyle Style = csDropDown)
    {
        auto *c = Place<TOXComboBox>(10, Y, 150, 21);
        c->SetStyle(Style);
        // The order fixes the indexes the tests expect: apple 0, apricot 1, banana 2, 北京 3, 北海 4,
        // 上海 5, Beta 6.
        for (const char *item : {"apple", "apricot", "banana", "北京", "北海", "上海", "Beta"})
            c->Items()->Add(item);
        return c;
    }
    // The edit field's selection in bytes.
    static std::pair<int, int> Sel(TOXComboBox *C)
    {
        win::DWORD s = 0, e = 0;
        // The edit field writes both ends through the pointers; the end is the position after the
        // last selected byte.
        win::SendMessageA(C->EditHandle(), win::EM_GETSEL, win::WPARAM(&s), win::LPARAM(&e));
        return {int(s), int(e)};
    }
    static void SetSel(TOXComboBox *C, int S, int E)
    {
        // Equal values only place the caret and select nothing.
        win::SendMessageA(C->EditHandle(), win::EM_SETSEL, win::WPARAM(S), win::LPARAM(E));
    }
};

TEST(ComboPositions, BytesAndCharactersOfGbkText)
{
    // Four characters in 1 + 2 + 2 + 1 = 6 bytes, so offsets in bytes and in characters part after
    // the first letter.
    const std::string t = "a北京b";
    EXPECT_EQ(GbkCharsBefore(t, 0), 0);
    EXPECT_EQ(GbkCharsBefore(t, 1), 1);
    EXPECT_EQ(GbkCharsBefore(t, 3), 2);
    EXPECT_EQ(GbkCharsBefore(t, 2), 2) << "inside a character counts it as before";
    EXPECT_EQ(GbkCharsBefore(t, 6), 4);
    // An offset past the end is cut to the whole text.
    EXPECT_EQ(GbkCharsBefore(t, 99), 4);
    const WideString w = GbkToWide(t);
    EXPECT_EQ(GbkBytesOf(w, 0), 0u);
    // The first two characters are a and 北, 1 + 2 = 3 bytes.
    EXPECT_EQ(GbkBytesOf(w, 2), 3u);
    EXPECT_EQ(GbkBytesOf(w, 4), 6u);
    // A count past the end gives the full 6 bytes.
    EXPECT_EQ(GbkBytesOf(w, 9), 6u);
}

TEST_F(OXComboBoxTest, SkinOptionsAndButtonWidth)
{
    TOXComboBox *c = NewCombo();
    Form->Show();
    OXComboBox::TSkinOptions *o = c->SkinOptions();
    EXPECT_EQ(o->BorderColor(), ctrlfix::SkinBorder);
    EXPECT_EQ(o->ArrowColor(), ctrlfix::SkinArrow);
    EXPECT_EQ(o->ButtonColor(), ctrlfix::SkinButton);
    EXPECT_EQ(o->DisableColor(), ctrlfix::SkinDisable);
    EXPECT_EQ(o->GetColor(4), clNone);
    EXPECT_GE(c->ButtonWidth(), 16);
    EXPECT_EQ(c->Color(), clWhite);
    EXPECT_EQ(c->ItemHeight(), 13);
    EXPECT_FALSE(c->ControlStyle & csFixedHeight);

    o->SetAutoSetSkin(false);
    EXPECT_EQ(o->ButtonColor(), clBtnFace);
    // Index 2 is the button colour. While it has its default it does not count as stored, and
    // setting it changes that.
    EXPECT_FALSE(o->IsColorStored(2));
    o->SetButtonColor(clYellow);
    EXPECT_TRUE(o->IsColorStored(2));
    // Paints the button before the pixels are read.
    Form->Update();
    const int x = c->ClientWidth() - c->ButtonWidth() + 2; // inside the button, off the arrow
    EXPECT_EQ(PixelOf(c, x, 3), clYellow) << "a stored colour repaints at once";
    EXPECT_EQ(PixelOf(c, 0, 0), 0u) << "the frame in the stored (default) border colour";
}

TEST_F(OXComboBoxTest, FrameButtonAndArrowInEachState)
{
    Form->SetColor(0x00F8F6F5);
    TOXComboBox *normal = NewCombo(10);
    normal->SetText("apple");
    TOXComboBox *disabled = NewCombo(40);
    disabled->SetText("北京");
    disabled->SetEnabled(false);
    TOXComboBox *list = NewCombo(70, csDropDownList);
    // The entry 上海.
    list->SetItemIndex(5);
    TOXComboBox *simple = NewCombo(100, csSimple);
    // The simple style keeps its list open below the field, so it needs more than the height of
    // one line.
    simple->SetHeight(60);
    simple->SetText("banana");
    Form->Show();
    Form->Update();
    EXPECT_EQ(PixelOf(normal, 0, 0), ctrlfix::SkinBorder);
    // The frame is one pixel wide, so (1, 1) is the first pixel inside it and shows the fill.
    EXPECT_EQ(PixelOf(normal, 1, 1), clWhite);
    EXPECT_EQ(PixelOf(disabled, 1, 1), ctrlfix::SkinDisable);
    win::TSurface img;
    ASSERT_TRUE(win::CaptureWindow(Form->Handle(), img));
    EXPECT_TRUE(kit::GoldenMatch(img, "oxcombobox_states"));

    normal->SetDroppedDown(true);
    // Paints at once, so the capture shows the button in its dropped state.
    normal->Repaint();
    ASSERT_TRUE(win::CaptureWindow(normal->Handle(), img));
    EXPECT_TRUE(kit::GoldenMatch(img, "oxcombobox_dropped"));
    normal->SetDroppedDown(false);
}

// One row of the key table: the field before, the keys, and the field afterwards. The keys are
// sent one at a time with a pump after each, so each of them meets the result of the one before.
struct TypedCase
{
    std::string Name;
    std::string Start;                // the field's text before typing
    int SelFrom, SelTo;               // its selection, bytes (-1: at the end)
    std::vector<std::string> Keys;    // text typed ("\b" for Backspace)
    std::string Text;                 // the field afterwards
    // The selected part is what the completion added: after typing a, apple has 1 to 5 selected.
    // Equal values mean a bare caret.
    int ExpectSelFrom, ExpectSelTo;   // bytes
    int Index;                        // ItemIndex afterwards
};

TEST_F(OXComboBoxTest, AutoCompleteKeyTable)
{
    // Some rows need tracing. With b and x, the b completes to banana with its tail selected, x
    // replaces the tail, and the text bx matches nothing while ItemIndex stays at 2. With 北 and
    // Backspace, the completed 京 goes and is not offered again, so the index is -1. In 北京x the
    // first Backspace removes x and the second both bytes of 京. In the last row p replaces the
    // selection from byte 2, and the text app finds apple.
    const TypedCase cases[] = {
        {"first letter", "", -1, -1, {"a"}, "apple", 1, 5, 0},
        {"narrowing", "", -1, -1, {"a", "p", "r"}, "apricot", 3, 7, 1},
        {"no such item keeps the key", "", -1, -1, {"b", "x"}, "bx", 2, 2, 2},
        {"letter case of what was typed stays", "", -1, -1, {"B", "a"}, "Banana", 2, 6, 2},
        {"Chinese character", "", -1, -1, {"北"}, "北京", 2, 4, 3},
        {"two Chinese characters", "", -1, -1, {"北", "海"}, "北海", 4, 4, 4},
        {"Chinese after ASCII item miss", "", -1, -1, {"上"}, "上海", 2, 4, 5},
        {"backspace takes the completion", "", -1, -1, {"北", "\b"}, "北", 2, 2, -1},
        {"backspace takes a whole character", "北京x", -1, -1, {"\b", "\b"}, "北", 2, 2, -1},
        {"backspace at the start changes nothing", "北京", 0, 0, {"\b"}, "北京", 0, 0, -1},
        {"backspace in an empty field", "", -1, -1, {"\b"}, "", 0, 0, -1},
        {"typing over a selection searches its start", "apricot", 2, 7, {"p"}, "apple", 3, 5, 0},
    };
    for (const TypedCase &c : cases) {
        SCOPED_TRACE(c.Name);
        // Each row gets a new box, deleted at the end of the loop, so no text, selection or index
        // carries over to the next row.
        TOXComboBox *box = NewCombo();
        int changes = 0;
        box->OnChange = [&](TObject *) { ++changes; };
        Form->Show();
        box->SetFocus();
        box->SetText(c.Start);
        // In bytes, as the selection is; -1 in the table puts the caret here.
        const int len = int(c.Start.size());
        SetSel(box, c.SelFrom < 0 ? len : c.SelFrom, c.SelTo < 0 ? len : c.SelTo);
        // Forgets any change reported by setting the start text, so only the keys count.
        changes = 0;
        int backspaces = 0;
        for (const std::string &k : c.Keys) {
            // Backspace goes in as a key press, everything else as text.
            if (k == "\b") {
                win::InputKeyPress(win::VK_BACK);
                ++backspaces;
            } else
                win::InputText(k);
            Pump();
        }
        EXPECT_EQ(box->Text(), c.Text) << kit::Utf8(box->Text());
        EXPECT_EQ(Sel(box), std::make_pair(c.ExpectSelFrom, c.ExpectSelTo));
        EXPECT_EQ(box->ItemIndex(), c.Index);
        if (backspaces) {
            // A lower bound, because letters report changes too. It also covers the rows where
            // Backspace finds nothing to delete.
            EXPECT_GE(changes, backspaces) << "every Backspace reports a change";
        }
        delete box;
    }
}

TEST_F(OXComboBoxTest, ALoneLeadByteWaitsForItsSecondByte)
{
    TOXComboBox *box = NewCombo();
    Form->Show();
    box->SetFocus();
    const std::string bei = "北";
    // Lead bytes of GBK lie above 0x7F and char may be signed, so without the cast the value could
    // turn negative.
    win::InjectChar(static_cast<unsigned char>(bei[0]));
    Pump();
    EXPECT_EQ(box->Text(), "");
    EXPECT_EQ(box->ItemIndex(), -1);
    win::InjectChar(static_cast<unsigned char>(bei[1]));
    Pump();
    // In the key table the same character sent through InputText is completed to 北京 at once; sent
    // as two single bytes it stays alone until the next character.
    EXPECT_EQ(box->Text(), "北") << "the second byte completes the character, not an item";
    win::InputText("京");
    Pump();
    EXPECT_EQ(box->Text(), "北京");
    EXPECT_EQ(box->ItemIndex(), 3);
}

TEST_F(OXComboBoxTest, AutoDropDownOpensOnAKeyAndTabClosesIt)
{
    TOXComboBox *box = NewCombo();
    box->AutoDropDown = true;
    int selects = 0;
    box->OnSelect = [&](TObject *) { ++selects; };
    Form->Show();
    box->SetFocus();
    win::InputText("a");
    Pump();
    EXPECT_TRUE(box->DroppedDown());
    EXPECT_EQ(selects, 1);
    // Sent straight to the edit field and handled before the call returns, so the check needs no
    // pump.
    win::SendMessageA(box->EditHandle(), win::WM_CHAR, win::VK_TAB, 0);
    EXPECT_FALSE(box->DroppedDown());
}

TEST_F(OXComboBoxTest, DropDownListKeepsTheSystemKeyboard)
{
    TOXComboBox *box = NewCombo(10, csDropDownList);
    Form->Show();
    box->SetFocus();
    win::InputText("b");
    Pump();
    // This style has no edit field, so the completion has nothing to work on and the key is left
    // to the system.
    EXPECT_EQ(box->EditHandle(), nullptr);
    EXPECT_EQ(box->Filter(), WideString()) << "no completion of ours without an edit field";
}

} // namespace
