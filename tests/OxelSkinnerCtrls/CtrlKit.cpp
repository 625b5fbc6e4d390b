/*
 * Draws the pictures of the test skin in code, encodes them as PNG or BMP, packs them with an XML
 * description into a skin file and activates that file through a skin manager. SetUp runs the base
 * fixture and then LoadSkin, which a test can call again with another description; each call
 * builds the same pictures, saves a new file and switches the one manager over to it. The sizes
 * given to Strip in LoadSkin and the Bounds in the XML describe the same pictures, so they have to
 * change together. The pointer helpers build on one another: Click is Press followed by Release,
 * and both of these start with MoveTo.
 */
#include "CtrlKit.h"

#include "SkinWriter.h"
#include "vcl/Graphics.h"

using namespace vcl;
using namespace win;

namespace ctrltest {

// Has to equal the TransColor="255,0,255" of the keyed entries in the XML, otherwise their corners
// would be drawn in magenta. No frame colour, border shade or lighter row of the strips built here
// comes out as this value, so only corners are keyed.
const TColor KeyColor = RGB(255, 0, 255);

// Index must not be negative. From 8 on the colours repeat, so a strip needs at most eight frames
// for each to be distinct; pc.png uses exactly eight.
TColor FrameColor(int Index)
{
    static const TColor colours[] = {RGB(90, 160, 220), RGB(240, 190, 60), RGB(200, 60, 60),  RGB(150, 150, 150),
                                     RGB(60, 170, 90),  RGB(150, 90, 200), RGB(40, 200, 200), RGB(230, 120, 170)};
    return colours[Index % 8];
}

namespace {

// Adds Delta to red, green and blue separately and clamps each to 0..255, so a channel of 40 with
// -70 gives 0 and one of 240 with +30 gives 255 instead of wrapping round.
TColor Shade(TColor C, int Delta)
{
    auto ch = [&](int Shift) {
        int v = int((C >> Shift) & 0xFF) + Delta;
        return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
    };
    return RGB(ch(0), ch(8), ch(16));
}

} // namespace

// Frame f of row r starts at pixel (f * W, r * H), which makes the whole surface Count * W by Rows
// * H.
TSurface Strip(int Count, int W, int H, int Border, int Rows)
{
    TSurface s(Count * W, Rows * H);
    for (int r = 0; r < Rows; ++r)
        for (int f = 0; f < Count; ++f)
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x) {
                    // With Border 2 and W 20 the ring covers columns 0, 1, 18 and 19. With Border
                    // 0 no pixel is an edge and the frame is one flat colour.
                    const bool edge = x < Border || y < Border || x >= W - Border || y >= H - Border;
                    const bool corner = (x == 0 || x == W - 1) && (y == 0 || y == H - 1);
                    // Row shift and border shade add up before clamping. Frame 0 is (90,160,220):
                    // its border in row 0 is (20,90,150), its inside in row 1 is (120,190,250),
                    // and its border in row 1 is shifted by -40.
                    const TColor c = Shade(FrameColor(f), r * 30 + (edge ? -70 : 0));
                    // Every frame has its own four transparent corners, not just the strip as a
                    // whole. Alpha 0 is also the mark by which BmpOf finds the pixels to key.
                    s.Row(r * H + y)[f * W + x] = ColorToPixel(COLORREF(c), corner ? 0 : 255);
                }
    return s;
}

// Goes through a file because WritePng takes a path. The bytes are read into the result before dir
// goes out of scope.
std::string PngOf(const TSurface &S)
{
    kit::TempDir dir;
    const std::string path = dir.File("p.png");
    kit::WritePng(path, S, true);
    return ReadFileBytes(path);
}

// A 24-bit bitmap has no alpha channel, so transparency can only be carried by a colour that the
// skin description names as TransColor.
std::string BmpOf(const TSurface &S, TColor Key)
{
    TBitmap b;
    b.SetPixelFormat(pf24bit);
    b.SetSize(S.Width(), S.Height());
    for (int y = 0; y < S.Height(); ++y)
        for (int x = 0; x < S.Width(); ++x) {
            // The alpha sits in the top byte. Only a value of exactly 0 is replaced by Key; any
            // other pixel keeps its colour and loses its alpha.
            const TPixel p = S.Row(y)[x];
            b.Canvas()->SetPixel(x, y, (p >> 24) == 0 ? Key : TColor(PixelToColor(p)));
        }
    return b.SaveToBytes();
}

const std::string &TestSkinXml()
{
    // The XML declaration must be the very first characters, so nothing may come between the
    // opening parenthesis and it. Bounds are left, top, width and height: "0,16,48,16" takes the
    // second row of icons.png, which is lighter than the first. Back and back differ only in
    // letter case and point to different rows, so the shade of the icon drawn tells which of them
    // was picked.
    static const std::string xml = R"(<?xml version="1.0"?>
<Skin>
  <ImageFiles>
    <A FileId="btn" FileName="btn.png"/><B FileId="btnk" FileName="btnk.bmp"/>
    <C FileId="tool" FileName="tool.png"/><D FileId="toolk" FileName="toolk.bmp"/>
    <E FileId="bar" FileName="bar.bmp"/><F FileId="sel" FileName="sel.png"/>
    <G FileId="tbbg" FileName="tbbg.bmp"/><H FileId="tbsep" FileName="tbsep.png"/>
    <I FileId="hl" FileName="hl.png"/><J FileId="icons" FileName="icons.png"/>
    <K FileId="pc" FileName="pc.png"/><L FileId="hdr" FileName="hdr.png"/><M FileId="hdr2" FileName="hdr2.png"/>
  </ImageFiles>
  <System>
    <Button><TextColor>0,0,128</TextColor>
      <SliceRule HoriHeadSize="4" HoriTailSize="4" VertHeadSize="4" VertTailSize="4"/>
      <ImageList><Frames FileId="btn" Bounds="0,0,120,12"/></ImageList></Button>
    <Control ControlBorderColor="200,0,0"/>
  </System>
  <Test>
    <KeyedButton><TextColor>255,255,255</TextColor>
      <SliceRule HoriHeadSize="3" HoriTailSize="3" VertHeadSize="3" VertTailSize="3"/>
      <ImageList><Frames FileId="btnk" Bounds="0,0,96,10" TransColor="255,0,255"/></ImageList></KeyedButton>
    <TiledButton><ImageList><Frames FileId="btn" Bounds="0,0,120,12"/></ImageList></TiledButton>
    <Tool FileId="tool" Bounds="0,0,64,28"/>
    <ToolKeyed FileId="toolk" Bounds="0,0,64,28" TransColor="255,0,255"/>
    <Progress CaptionColor="0,0,160" SelBarColor="250,230,120" SelBarWidth="20">
      <SelBarMargins Left="2" Top="2" Right="2" Bottom="2"/>
      <ImageList><Bar FileId="bar" Bounds="36,0,12,8" Mode="Stretch"/><SelBar FileId="sel" Bounds="0,0,6,6" Mode="Tile"/></ImageList>
    </Progress>
    <ToolBar CaptionColor="0,0,0" CaptionHoveredColor="0,0,200" CaptionDisabledColor="128,128,128">
      <Margins Left="3" Top="2"/>
      <ImageList>
        <Background FileId="tbbg" Bounds="0,0,8,8" Mode="Tile"/>
        <Separator FileId="tbsep" Bounds="0,0,4,20"/>
        <Highlighters><Hovered FileId="hl" Bounds="0,0,12,12" SliceRule="HV,3,3,3,3"/>
          <Down FileId="hl" Bounds="12,0,12,12" SliceRule="HV,3,3,3,3"/></Highlighters>
        <Icons><Back FileId="icons" Bounds="0,0,48,16"/><Forward FileId="icons" Bounds="0,16,48,16"/>
          <Stop FileId="icons" Bounds="0,0,16,16"/><back FileId="icons" Bounds="0,16,48,16"/></Icons>
      </ImageList>
    </ToolBar>
    <Pages>
      <PageHeaderSettings Position="Top" Size="16" Type="Image" Gap="2" CaptionColor="0,0,0"/>
      <PageBodySettings BackgroundColor="250,250,240"/>
      <ImageList>
        <TopLeft FileId="pc" Bounds="0,0,4,4"/><TopRight FileId="pc" Bounds="4,0,4,4"/>
        <TopCenter FileId="pc" Bounds="8,0,4,4"/><Left FileId="pc" Bounds="12,0,4,4"/>
        <Right FileId="pc" Bounds="16,0,4,4"/><BottomLeft FileId="pc" Bounds="20,0,4,4"/>
        <BottomRight FileId="pc" Bounds="24,0,4,4"/><BottomCenter FileId="pc" Bounds="28,0,4,4"/>
        <PageHeaders><H1 FileId="hdr" Bounds="0,0,90,16" Place="2,0"/>
          <H2 FileId="hdr2" Bounds="0,0,120,16" Place="34,0"/></PageHeaders>
      </ImageList>
    </Pages>
    <TextPages>
      <PageHeaderSettings Position="top" Size="16" Type="text" Gap="2" CaptionColor="0,0,120"/>
      <PageBodySettings BackgroundColor="240,250,250"/>
      <ImageList>
        <TopCenter FileId="pc" Bounds="8,0,4,4"/><Left FileId="pc" Bounds="12,0,4,4"/>
        <Right FileId="pc" Bounds="16,0,4,4"/><BottomCenter FileId="pc" Bounds="28,0,4,4"/>
        <PageHeaders><Common FileId="hdr" Bounds="0,0,90,16" Place="4,0"/></PageHeaders>
      </ImageList>
    </TextPages>
    <SidePages>
      <PageHeaderSettings Position="Left" Size="30" Type="Text" Gap="1"/>
      <PageBodySettings BackgroundColor="255,255,255"/>
      <ImageList><Left FileId="pc" Bounds="12,0,4,4"/>
        <PageHeaders><Common FileId="hdr" Bounds="0,0,90,16" Place="0,4"/></PageHeaders></ImageList>
    </SidePages>
    <BareTextPages><PageHeaderSettings Type="Text" Size="16"/></BareTextPages>
  </Test>
</Skin>)";
    return xml;
}

// ---------------------------------------------------------------- fixture

void CtrlFixture::SetUp()
{
    StdFixture::SetUp();
    // Done before the test body runs, so controls created there find an active skin from the
    // start.
    LoadSkin(TestSkinXml());
}

// Xml may describe other controls, but it can only refer to the member names added below, since
// the pictures do not depend on it.
void CtrlFixture::LoadSkin(const std::string &Xml)
{
    kit::SkinWriter w;
    w.SetDescription(Xml);
    w.AddMember("btn.png", PngOf(Strip(6, 20, 12)));
    w.AddMember("btnk.bmp", BmpOf(Strip(6, 16, 10), KeyColor));
    // 4 frames of 16 by 2 rows of 14 give 64 x 28, the Bounds of Tool and ToolKeyed.
    w.AddMember("tool.png", PngOf(Strip(4, 16, 14, 2, 2)));
    w.AddMember("toolk.bmp", BmpOf(Strip(4, 16, 14, 2, 2), KeyColor));
    // The strip is 48 x 8, and the description takes only its last frame, "36,0,12,8", so the
    // progress bar shows FrameColor(3).
    w.AddMember("bar.bmp", BmpOf(Strip(4, 12, 8, 1), KeyColor));
    w.AddMember("sel.png", PngOf(Strip(1, 6, 6, 1)));
    w.AddMember("tbbg.bmp", BmpOf(Strip(1, 8, 8, 1), KeyColor));
    w.AddMember("tbsep.png", PngOf(Strip(1, 4, 20, 1)));
    w.AddMember("hl.png", PngOf(Strip(2, 12, 12, 3)));
    w.AddMember("icons.png", PngOf(Strip(3, 16, 16, 2, 2)));
    // Eight cells of 4 x 4 without a border, one flat colour for each piece of the page frame; the
    // XML steps through them at x = 0, 4, 8 up to 28.
    w.AddMember("pc.png", PngOf(Strip(8, 4, 4, 0)));
    w.AddMember("hdr.png", PngOf(Strip(3, 30, 16, 2)));
    w.AddMember("hdr2.png", PngOf(Strip(3, 40, 16, 3)));
    // Counts across all tests of the process, so a second load in one test gets a new name and
    // does not overwrite the file the manager has active.
    static int serial = 0;
    const std::string path = Dir.File("Test" + std::to_string(++serial) + ".skn");
    w.SaveToFile(path);
    if (!Mgr)
        Mgr = std::make_unique<ox::TOXSkinMgr>(nullptr);
    // The name changes while the manager is inactive, and the file is already complete on disk
    // when it is activated again.
    Mgr->SetActive(false);
    Mgr->SetFileName(path);
    Mgr->SetActive(true);
}

void CtrlFixture::TearDown()
{
    // The base goes first, so the skin manager still exists while the base fixture takes down its
    // own part.
    StdFixture::TearDown();
    Mgr.reset();
}

TForm *CtrlFixture::NewForm(int W, int H)
{
    TForm *f = StdFixture::NewForm(W, H);
    // Differs from every frame colour, so background showing through a transparent corner can be
    // told from the picture.
    f->SetColor(RGB(210, 220, 200));
    return f;
}

void CtrlFixture::MoveTo(TControl *Control, int X, int Y)
{
    POINT p = At(Control, X, Y);
    InjectMouseMove(p.x, p.y);
    Pump();
}

void CtrlFixture::Press(TControl *Control, int X, int Y)
{
    MoveTo(Control, X, Y);
    // Worked out again after the move, because the messages pumped there can move or resize the
    // control.
    POINT p = At(Control, X, Y);
    InjectMouseButton(MB_LEFT, true, p.x, p.y);
    Pump();
}

void CtrlFixture::Release(TControl *Control, int X, int Y)
{
    // Moving first means that a Press at one point and a Release at another make a drag with a
    // real move in between.
    MoveTo(Control, X, Y);
    POINT p = At(Control, X, Y);
    InjectMouseButton(MB_LEFT, false, p.x, p.y);
    Pump();
    Clock.Advance(1000); // the next press is never a double click
}

void CtrlFixture::Click(TControl *Control, int X, int Y)
{
    Press(Control, X, Y);
    Release(Control, X, Y);
}

} // namespace ctrltest
