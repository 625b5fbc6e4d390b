// The class library's web browser control over the fake engine: it shows
// the engine's frames, gives it its size, and passes mouse, keys and typed
// text (a GBK character as one piece) on.
#include <algorithm>

#include <gtest/gtest.h>

#include "FormsKit.h"
#include "web/FakeBrowser.h"
#include "web/WebBrowserControl.h"
#include "win/WinPresenter.h"

using namespace vcl;
using namespace formstest;

namespace {

class BrowserControl : public FormsFixture
{
protected:
    void SetUp() override
    {
        FormsFixture::SetUp();
        web::TFakePage page;
        page.Colour = 0xFF3060C0;
        UseFakeBrowsers({{"https://example.test/", page}});
    }
};

TEST_F(BrowserControl, ShowsTheEngineAndPassesInputOn)
{
    TForm *form = NewForm(300, 200);
    auto *browser = new web::TWebBrowser(form);
    browser->SetParent(form);
    browser->SetBounds(10, 10, 200, 120);
    std::vector<std::string> completed;
    browser->OnDocumentComplete = [&](TObject *, const std::string &Url) { completed.push_back(Url); };
    // the engine is made at the first navigation, with the control's size
    EXPECT_EQ(Fake, nullptr);
    EXPECT_FALSE(browser->BrowserCreated());
    EXPECT_TRUE(browser->Navigate("https://example.test/"));
    ASSERT_NE(Fake, nullptr);
    EXPECT_EQ(browser->Browser(), Fake);
    EXPECT_EQ(Fake->Width(), 200);
    EXPECT_EQ(Fake->Height(), 120);
    EXPECT_FALSE(browser->Navigate("ftp://example.test/"));
    EXPECT_EQ(completed, std::vector<std::string>{"https://example.test/"});
    EXPECT_EQ(browser->LocationURL(), "https://example.test/");
    form->Show();
    const win::TSurface shot = Shot(form);
    EXPECT_EQ(win::PixelToColor(shot.Row(50)[50]), 0x00C06030u);

    Fake->Log.clear();
    Click(browser, 20, 30);
    win::InjectChar('a');
    const std::string zhong = "中";
    win::InjectChar(static_cast<unsigned char>(zhong[0]));
    win::InjectChar(static_cast<unsigned char>(zhong[1]));
    Pump();
    const std::vector<std::string> &log = Fake->Log;
    auto has = [&](const std::string &Line) { return std::find(log.begin(), log.end(), Line) != log.end(); };
    EXPECT_TRUE(has("down left 20,30")) << ::testing::PrintToString(log);
    EXPECT_TRUE(has("up left 20,30"));
    EXPECT_TRUE(has("text a"));
    EXPECT_TRUE(has("text " + zhong));
}

TEST_F(BrowserControl, WithoutAnEngineItStaysEmpty)
{
    web::SetBrowserFactory(nullptr);
    TForm *form = NewForm(300, 200);
    auto *browser = new web::TWebBrowser(form);
    browser->SetParent(form);
    EXPECT_EQ(browser->Browser(), nullptr);
    EXPECT_FALSE(browser->Navigate("https://example.test/"));
    EXPECT_EQ(browser->LocationURL(), "");
    form->Show();
    Shot(form); // paints without an engine
}

TEST_F(BrowserControl, ShownWithoutAPageItMakesNoEngine)
{
    TForm *form = NewForm(300, 200);
    auto *browser = new web::TWebBrowser(form);
    browser->SetParent(form);
    browser->SetBounds(10, 10, 200, 120);
    form->Show();
    const win::TSurface shot = Shot(form);
    EXPECT_EQ(win::PixelToColor(shot.Row(50)[50]), 0x00FFFFFFu); // white until a page shows
    Click(browser, 20, 30);
    EXPECT_EQ(Fake, nullptr);
    // a size given before the engine exists is the one it starts with
    browser->SetBounds(10, 10, 150, 90);
    ASSERT_NE(browser->Browser(), nullptr);
    EXPECT_EQ(Fake->Width(), 150);
    EXPECT_EQ(Fake->Height(), 90);
    EXPECT_EQ(browser->Browser(), Fake); // made once
}

} // namespace
