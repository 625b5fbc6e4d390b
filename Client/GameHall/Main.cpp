// The game-hall client: GameHall [INSTALLATION-FOLDER]
//
// The installation folder holds the server list, the URL table, the skin and
// the settings; without an argument it is the program's own folder. The
// windows show on the desktop (X11); without a display the program says so
// and ends with exit code 1.
#include <cstdio>
#include <filesystem>
#include <string>

#include "ClientUtils.h"
#include "HallStartup.h"
#include "LoginFrm.h"
#include "MainFrm.h"
#include "UserRegFrm.h"
#include "win/WinFiles.h"
#include "win/WinPresenterSdl.h"

int main(int argc, char **argv)
{
    if (argc > 2 || (argc == 2 && (std::string(argv[1]) == "-h" || std::string(argv[1]) == "--help"))) {
        std::fprintf(stderr, "usage: %s [INSTALLATION-FOLDER]\n", argv[0]);
        return 2;
    }
    if (argc == 2) {
        std::error_code error;
        const std::filesystem::path folder = std::filesystem::canonical(argv[1], error);
        if (error || !std::filesystem::is_directory(folder)) {
            std::fprintf(stderr, "GameHall: no installation folder %s\n", argv[1]);
            return 2;
        }
        win::SetInstallDir(win::FromNativePath(folder.string()));
    }
    if (int code = win::StartScreenOrExplain())
        return code;
    TStartupHooks hooks;
    hooks.CreateLoginForms = [] { vcl::Application->CreateForm(UserRegForm); };
    hooks.RunLoginGate = [] { return RunLoginGate(true); };
    hooks.CreateMainForms = [] {
        vcl::Application->CreateForm(MainForm);
        MainForm->Show();
    };
    int code = RunGameHall(hooks);
    win::StopScreenPresenter();
    return code;
}
