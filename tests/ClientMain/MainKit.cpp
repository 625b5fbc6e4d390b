/*
 * Builds the main window under test from a skin written on the fly and supplies it with fake page
 * frames. SetUp installs the page maker and loads the default skin; a test may load another skin,
 * then calls CreateMain. The fake pages append to one shared PageLog in call order, and TakeLog
 * reads and empties it. LoadSkin turns dotted keys into a tree of nodes, the tree into nested XML
 * and the XML into a skin file that the manager activates. TearDown destroys the window first,
 * then undoes the global hooks.
 */
#include "MainKit.h"

#include "MsgBox.h"
#include "PageFrames.h"
#include "SkinWriter.h"
#include "vcl/Forms.h"
#include "vcl/Graphics.h"

using namespace vcl;

namespace maintest {

TFakePage::TFakePage(TComponent *AOwner, uint8_t AKind, std::vector<std::string> *ALog)
    : TBaseFrame(AOwner), Kind(AKind), Log(ALog)
{
    // named per kind as the real frames are: a fresh page of a kind whose
    // closed page waits to be freed must still be able to take the name
    SetName("FakePage" + std::to_string(AKind));
    Note("new");
}

TFakePage::~TFakePage()
{
    // Freed is optional and points to a flag the test owns, so the test can still read it once the
    // page is gone.
    if (Freed)
        *Freed = true;
}

void TFakePage::Note(const std::string &What)
{
    // to_string takes the uint8_t as an int, so kind 3 closing gives "3:close" and not a raw
    // character.
    Log->push_back(std::to_string(Kind) + ":" + What);
}

void TFakePage::CloseFrame()
{
    Note("close");
    const TTracker alive(this);
    if (OnClose)
        OnClose();
    for (int i = 0; i < CloseServes && alive.Exists(); ++i)
        Application->ProcessMessages();
}

void TFakePage::SetAreaInfo(const std::string &Caption, const zu::TCardGameInfo &Game, const zu::TCardAreaInfo &Area)
{
    // The area's id is not part of the log entry; a test reads it through CurrentAreaId.
    Note("area " + Caption + " " + Game.Name + " " + Area.ServerHost + ":" + std::to_string(Area.ServerPort));
    Host = Area.ServerHost;
    Port = Area.ServerPort;
    AreaId = Area.AreaId;
}

void TFakePage::LoginServer()
{
    // Noted before the hook runs, so whatever the hook makes other pages log comes after this
    // entry.
    Note("login");
    if (OnLogin)
        OnLogin();
}

void TFakePage::LoginServer(const zu::TCardGameInfo &Game)
{
    Note("login " + Game.Name);
    if (OnLogin)
        OnLogin();
}

void TFakePage::ShowSystemNotice(const std::string &Text)
{
    Note("notice " + Text);
    if (OnNotice)
        OnNotice();
}

namespace {

// One element per dotted prefix; the last part of a key is an attribute.
struct TNode
{
    std::map<std::string, std::string> Attrs;
    std::map<std::string, TNode> Children;
};

// Walks the key one dot at a time. "AdBanner.Size.Width" = "400" enters child AdBanner (dot at 8),
// then child Size (dot at 13), and sets attribute Width there. A key without a dot becomes an
// attribute of the root.
void Put(TNode &Root, const std::string &Key, const std::string &Value)
{
    TNode *node = &Root;
    size_t start = 0;
    for (;;) {
        const size_t dot = Key.find('.', start);
        if (dot == std::string::npos) {
            node->Attrs[Key.substr(start)] = Value;
            return;
        }
        // operator[] creates the child on first use and finds it again later, so keys with a
        // common prefix share one element.
        node = &node->Children[Key.substr(start, dot - start)];
        start = dot + 1;
    }
}

// Writes the node's attributes, then its children by recursion, both in the maps' sorted order.
// Values go in unescaped, so they must hold no quotes, ampersands or angle brackets.
std::string Xml(const std::string &Name, const TNode &Node)
{
    std::string s = "<" + Name;
    for (const auto &[k, v] : Node.Attrs)
        s += " " + k + "=\"" + v + "\"";
    s += ">";
    for (const auto &[k, child] : Node.Children)
        s += Xml(k, child);
    return s + "</" + Name + ">";
}

std::string SolidBmp(int W, int H, TColor Fill)
{
    TBitmap b;
    b.SetPixelFormat(pf24bit);
    b.SetSize(W, H);
    b.Canvas()->Brush()->SetColor(Fill);
    b.Canvas()->FillRect(TRect(0, 0, W, H));
    return b.SaveToBytes();
}

} // namespace

void MainFixture::SetUp()
{
    StdFixture::SetUp();
    // The companions and the pending count are globals that outlive a test; they are reset so no
    // test sees what another left.
    MainFormCompanions() = TMainFormCompanions();
    PendingServerOnlineCount = 0;
    SetPageFrameMaker([this](uint8_t Kind, TComponent *Owner) -> TBaseFrame * {
        // MissingKinds is read at each request, so a test can fill it after SetUp.
        for (uint8_t k : MissingKinds)
            if (k == Kind)
                return nullptr;
        return CreateForm<TFakePage>(Owner, Kind, &PageLog);
    });
    LoadSkin();
}

void MainFixture::TearDown()
{
    Main.reset();
    MainForm = nullptr;
    // The maker captures this fixture and must not outlive it.
    SetPageFrameMaker(nullptr);
    MainFormCompanions() = TMainFormCompanions();
    StdFixture::TearDown();
    Mgr.reset();
}

void MainFixture::LoadSkin(const std::map<std::string, std::string> &Values)
{
    // The layout tests' expected boxes derive from these numbers: the 400 x 60 banner with a
    // border of 1 on each side is expected as 402 x 62. Changing a default means changing those
    // tests.
    std::map<std::string, std::string> keys = {
        {"LeftListContent.Width", "240"},
        {"AdBanner.BorderWidth", "1"},
        {"AdBanner.BorderColor", "0,0,255"},
        {"AdBanner.Position.Left", "300"},
        {"AdBanner.Position.Top", "30"},
        {"AdBanner.Size.Width", "400"},
        {"AdBanner.Size.Height", "60"},
        {"AdBanner.HideMinWidth", "0"},
        {"AdBanner.Margins.LeftEdge", "0"},
        {"AdBanner.Margins.RightEdge", "0"},
        {"MainToolBar.ButtonSize.Width", "32"},
        {"MainToolBar.ButtonSize.Height", "30"},
        {"MainToolBar.ButtonGap", "4"},
        {"MainToolBar.Margins.TopEdge", "5"},
        {"MainToolBar.Margins.RightEdge", "120"},
        {"SelfInfoPanel.ImageList.Background.FileId", "img"},
        {"SelfInfoPanel.ImageList.Background.Bounds", "0,0,240,100"},
        {"SelfInfoPanel.Position.Left", "4"},
        {"SelfInfoPanel.Position.Top", "30"},
        {"SelfInfoPanel.DropDownButton.Position.Left", "200"},
        {"SelfInfoPanel.DropDownButton.Position.Top", "8"},
        {"SelfInfoPanel.DropDownButton.Size.Width", "20"},
        {"SelfInfoPanel.DropDownButton.Size.Height", "18"},
        {"SelfInfoPanel.SelfPhoto.Position.Left", "8"},
        {"SelfInfoPanel.SelfPhoto.Position.Top", "8"},
        {"SelfInfoPanel.SelfPhoto.Size.Width", "48"},
        {"SelfInfoPanel.SelfPhoto.Size.Height", "48"},
        {"GameListPageControl.Position.Left", "4"},
        {"GameListPageControl.Position.Top", "2"},
        {"GameListPageControl.Position.BottomEdge", "8"},
        // four image headers: the list's tabs
        {"GameListPageControl.ImageList.PageHeaders.Header1.FileId", "img"},
        {"GameListPageControl.ImageList.PageHeaders.Header1.Bounds", "0,0,40,20"},
        {"GameListPageControl.ImageList.PageHeaders.Header2.FileId", "img"},
        {"GameListPageControl.ImageList.PageHeaders.Header2.Bounds", "0,0,40,20"},
        {"GameListPageControl.ImageList.PageHeaders.Header3.FileId", "img"},
        {"GameListPageControl.ImageList.PageHeaders.Header3.Bounds", "0,0,40,20"},
        {"GameListPageControl.ImageList.PageHeaders.Header4.FileId", "img"},
        {"GameListPageControl.ImageList.PageHeaders.Header4.Bounds", "0,0,40,20"},
        {"MainPageControl.Position.LeftEdge", "4"},
        {"MainPageControl.Position.TopEdge", "84"},
        {"MainPageControl.Position.BottomEdge", "8"},
        {"MainPageControl.Position.RightEdge", "6"},
        {"MainPageControl.PageHeaderSettings.Type", "Text"},
        {"MainPageControl.PageHeaderSettings.Size", "24"},
    };
    // Also adds keys the defaults lack, such as Header1.Hide. Each call starts from the defaults,
    // so overrides from an earlier load do not carry over.
    for (const auto &[k, v] : Values)
        keys[k] = v;
    TNode root;
    for (const auto &[k, v] : keys)
        Put(root, k, v);
    const std::string xml = "<?xml version=\"1.0\"?><Skin><ImageFiles><A FileId=\"img\" FileName=\"img.bmp\"/>"
                            "</ImageFiles><Custom>" +
                            Xml("MainForm", root) + "</Custom></Skin>";
    kit::SkinWriter w;
    w.SetDescription(xml);
    // 240 x 100 matches the Background bounds above; the four headers use the same picture through
    // the id "img".
    w.AddMember("img.bmp", SolidBmp(240, 100, 0x00C0A080));
    // Static, so the count runs on across fixtures and each load writes a new file instead of
    // overwriting an earlier one.
    static int serial = 0;
    const std::string path = Dir.File("Main" + std::to_string(++serial) + ".skn");
    w.SaveToFile(path);
    if (!Mgr)
        Mgr = std::make_unique<ox::TOXSkinMgr>(nullptr);
    // On a second load the manager is still active from the first, so it is switched off before
    // its file name changes.
    Mgr->SetActive(false);
    Mgr->SetFileName(path);
    Mgr->SetActive(true);
}

TMainForm *MainFixture::CreateMain()
{
    // The new window is created before reset destroys the old one; tests that need several in turn
    // reset Main themselves first.
    Main.reset(CreateForm<TMainForm>(nullptr));
    MainForm = Main.get();
    // Answer is read when the question comes, so a test can change it between two questions.
    Main->AskMessage = [this](const std::string &Msg, TMsgDlgType, TMsgDlgButtons, int, int) {
        Messages.push_back(Msg);
        return Answer;
    };
    Main->InfoMessage = [this](const std::string &Msg, int Seconds) {
        Messages.push_back(Msg + " (" + std::to_string(Seconds) + " s)");
    };
    return Main.get();
}

// With "Home" and "Room" open and the second active the result is "Home|[Room]"; without tabs it
// is empty. Needs CreateMain first.
std::string MainFixture::Tabs()
{
    std::string s;
    TStringList *captions = Main->MainPageControl->CaptionList();
    for (int i = 0; i < captions->Count(); ++i) {
        if (i)
            s += "|";
        const std::string c = captions->Strings(i);
        s += i == Main->MainPageControl->ActivePageIndex() ? "[" + c + "]" : c;
    }
    return s;
}

std::string MainFixture::TakeLog()
{
    std::string s;
    for (const std::string &e : PageLog)
        s += (s.empty() ? "" : " ") + e;
    // Cleared so that the next call returns only what the pages logged since this one.
    PageLog.clear();
    return s;
}

} // namespace maintest
