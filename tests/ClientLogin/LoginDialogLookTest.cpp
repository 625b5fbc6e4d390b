// The login dialog as the default skin draws it (test font): the skinned
// account and server boxes, password field and check box, and the
// "forgot password" link underlined under the pointer.
#include <filesystem>

#include <gtest/gtest.h>

#include "FormsKit.h"
#include "HvConfigMgr.h"
#include "LoginFrm.h"
#include "ZuEncrypt.h"
#include "win/WinFiles.h"

using namespace vcl;
using namespace formstest;

namespace {

class LoginDialogLook : public FormsFixture
{
protected:
    void SetUp() override
    {
        FormsFixture::SetUp();
        ASSERT_TRUE(std::filesystem::exists(GH_DEFAULT_SKIN)) << "the build makes " << GH_DEFAULT_SKIN;
        Mgr->SetActive(false);
        Mgr->SetFileName(GH_DEFAULT_SKIN);
        Mgr->SetActive(true);
        FOldInstall = win::GetInstallDir();
        win::SetInstallDir(win::FromNativePath(Dir.Path()));
        CreateConfigMgrs();
    }
    void TearDown() override
    {
        FreeConfigMgrs();
        win::SetInstallDir(FOldInstall);
        FormsFixture::TearDown();
    }

private:
    std::string FOldInstall;
};

TEST_F(LoginDialogLook, TheDefaultSkinDrawsTheDialog)
{
    HvConfigMgr->AddLoginUser("carol", zu::HashPassword("carolpw"), true);
    std::unique_ptr<TLoginForm> form(CreateForm<TLoginForm>(nullptr));
    form->Show();
    Pump();
    const win::POINT p = At(form->ForgetPwdHyperLabel, 3, 3);
    win::InjectMouseMove(p.x, p.y);
    Pump();
    ASSERT_TRUE(form->ForgetPwdHyperLabel->Hovering());
    EXPECT_TRUE(kit::GoldenMatch(Shot(form.get()), "login_dialog_default_skin"));
}

} // namespace
