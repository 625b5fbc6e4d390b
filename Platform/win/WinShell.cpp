/*
 * Maps shell services onto the Linux desktop: finding the user's folders from the home folder and
 * the XDG settings, handing web addresses to a browser program, and writing launcher files. Folder
 * paths are worked out afresh on each call, while the browser program and its failure handler are
 * shared state behind g_browserLock. A launcher's texts are first checked for control characters,
 * then quoted and escaped in two layers, and the file is opened only when the whole text is ready.
 */
#include "win/WinShell.h"

#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "win/WinGbkText.h"
#include "win/WinPath.h"
#include "win/WinFiles.h"
#include "win/WinProcess.h"

namespace win {

namespace {

// A non-empty HOME wins over the user database. In the fallback the strings of pw lie in buf, so
// the path must be copied into the result before both go out of scope. An unknown user, or an
// entry too large for buf, gives an empty string.
std::string HomeDir()
{
    if (const char *h = std::getenv("HOME"); h && *h)
        return h;
    struct passwd pw
    {
    };
    struct passwd *res = nullptr;
    char buf[4096];
    if (::getpwuid_r(::getuid(), &pw, buf, sizeof buf, &res) == 0 && res && res->pw_dir)
        return res->pw_dir;
    return {};
}

// An empty or relative value counts as unset. Trailing slashes go but a lone "/" stays, so
// "/data/" gives "/data".
std::string EnvOr(const char *Name, const std::string &Fallback)
{
    const char *v = std::getenv(Name);
    std::string s = v && *v == '/' ? std::string(v) : Fallback;
    while (s.size() > 1 && s.back() == '/')
        s.pop_back();
    return s;
}

// XDG_DESKTOP_DIR from user-dirs.dirs: a quoted absolute path or one that
// starts with $HOME/.
std::string XdgDesktopDir(const std::string &Home)
{
    std::ifstream in(EnvOr("XDG_CONFIG_HOME", Home + "/.config") + "/user-dirs.dirs");
    std::string line;
    // The first usable line wins; a value without both quotes, or neither absolute nor under
    // $HOME, is passed over. A file that cannot be opened yields no lines and so ends in the
    // default.
    while (std::getline(in, line)) {
        const std::string key = "XDG_DESKTOP_DIR=";
        if (line.compare(0, key.size(), key) != 0)
            continue;
        std::string v = line.substr(key.size());
        if (v.size() < 2 || v.front() != '"' || v.back() != '"')
            continue;
        v = v.substr(1, v.size() - 2);
        // Cutting five characters drops "$HOME" and keeps the slash: "$HOME/Desk" with Home
        // "/home/u" gives "/home/u/Desk".
        if (v.compare(0, 6, "$HOME/") == 0)
            return Home + v.substr(5);
        if (v == "$HOME")
            return Home;
        if (!v.empty() && v[0] == '/')
            return v;
    }
    return Home + "/Desktop";
}

std::mutex g_browserLock;
std::string g_browser; // empty: xdg-open
TBrowserFailureHandler g_browserFailure;

// The bytes must be read as unsigned: with a signed char the GBK bytes from 0x80 up would be
// negative and count as control characters.
bool HasControl(std::string_view S)
{
    for (unsigned char c : S)
        if (c < 0x20 || c == 0x7F)
            return true;
    return false;
}

// Splits a command-line tail at blanks; double quotes group blanks and are
// dropped.
std::vector<std::string> SplitArguments(std::string_view S)
{
    std::vector<std::string> out;
    std::string cur;
    // have tells an empty quoted argument from no argument: a "b c" "" gives three arguments, the
    // last one empty, while a run of blanks adds none. An unclosed quote runs to the end of the
    // text.
    bool quoted = false, have = false;
    for (char c : S) {
        if (c == '"') {
            quoted = !quoted;
            have = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (have)
                out.push_back(std::move(cur));
            cur.clear();
            have = false;
        } else {
            cur += c;
            have = true;
        }
    }
    if (have)
        out.push_back(std::move(cur));
    return out;
}

// One argument of an Exec line: always quoted, with the quoting rule's
// escapes and "%" doubled.
std::string ExecQuote(std::string_view Arg)
{
    // For example 5$ 10% becomes "5\$ 10%%", quotes included; a single % would start a field code
    // in an Exec line.
    std::string out = "\"";
    for (char c : Arg) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            out += '\\';
        if (c == '%')
            out += '%';
        out += c;
    }
    out += '"';
    return out;
}

// The string-value escape of desktop entries (applied over everything).
std::string EntryEscape(std::string_view S)
{
    // Exec values pass through here after ExecQuote, so their backslashes double once more: a
    // quoted \$ is stored as \\$, and the reader undoes the two layers in reverse order.
    std::string out;
    for (char c : S) {
        if (c == '\\')
            out += '\\';
        out += c;
    }
    return out;
}

} // namespace

std::string GetShellFolderPath(TShellFolder Folder)
{
    std::string home = HomeDir();
    if (home.empty())
        return {};
    std::string path;
    switch (Folder) {
    case TShellFolder::Desktop:
        path = XdgDesktopDir(home);
        break;
    case TShellFolder::StartMenu:
    case TShellFolder::Programs:
        path = EnvOr("XDG_DATA_HOME", home + "/.local/share") + "/applications";
        break;
    }
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return FromNativePath(path);
}

void SetBrowserProgram(std::string_view Program)
{
    std::lock_guard<std::mutex> guard(g_browserLock);
    g_browser = std::string(Program);
}

std::string GetBrowserProgram()
{
    std::lock_guard<std::mutex> guard(g_browserLock);
    return g_browser.empty() ? std::string("xdg-open") : g_browser;
}

bool IsBrowsableUrl(std::string_view Url)
{
    if (HasControl(Url))
        return false;
    auto starts = [&](std::string_view Prefix) {
        return Url.size() >= Prefix.size() && AnsiSameText(Url.substr(0, Prefix.size()), Prefix);
    };
    return starts("http:") || starts("https:");
}

// An empty Handler switches the reports off, as OpenUrlInBrowser tests it before the call.
void SetBrowserFailureHandler(TBrowserFailureHandler Handler)
{
    std::lock_guard<std::mutex> guard(g_browserLock);
    g_browserFailure = std::move(Handler);
}

bool OpenUrlInBrowser(std::string_view Url)
{
    // The required http prefix also means that the argument cannot begin with "-" and be taken for
    // an option by the browser program.
    if (!IsBrowsableUrl(Url))
        return false;
    // The program is a Linux path or a name looked up in PATH.
    const std::string program = GetBrowserProgram();
    const int started = GetProcessLauncher()->Start(program, {GbkToUtf8(Url)}, {}, true);
    if (started > 0)
        return true;
    // The handler is copied under the lock and called after its release, so it may itself set
    // another handler or browser program; the mutex is not recursive and would otherwise block it.
    TBrowserFailureHandler tell;
    {
        std::lock_guard<std::mutex> guard(g_browserLock);
        tell = g_browserFailure;
    }
    if (tell)
        tell(std::string(Url), program, started);
    return false;
}

std::string ShellLinkFileName(std::string_view LinkFile)
{
    if (AnsiSameText(ExtractFileExt(LinkFile), ".lnk"))
        return ChangeFileExt(LinkFile, ".desktop");
    return std::string(LinkFile);
}

bool SaveShellLink(const TShellLink &Link, std::string_view LinkFile)
{
    if (Link.Target.empty() || LinkFile.empty())
        return false;
    // A line break in one of these texts would end its line in the entry and let the rest be read
    // as a key of its own.
    if (HasControl(Link.Target) || HasControl(Link.Arguments) || HasControl(Link.WorkingDir) ||
        HasControl(Link.Description) || HasControl(LinkFile))
        return false;
    std::string fileName = ShellLinkFileName(LinkFile);
    // The launcher's visible name comes from the file name: "Game.lnk" is written as
    // "Game.desktop" and shown as "Game".
    std::string name = ChangeFileExt(ExtractFileName(fileName), "");
    if (name.empty())
        return false;

    std::string exec = ExecQuote(ResolvePath(Link.Target));
    // Splitting works on the GBK bytes, as no second byte of a GBK character equals a blank, tab
    // or quote. Quoting must wait for UTF-8, since such a byte can equal a backslash.
    for (const auto &a : SplitArguments(Link.Arguments))
        exec += " " + ExecQuote(GbkToUtf8(a));

    std::string text = "[Desktop Entry]\n"
                       "Type=Application\n"
                       "Version=1.0\n";
    text += "Name=" + EntryEscape(GbkToUtf8(name)) + "\n";
    text += "Exec=" + EntryEscape(exec) + "\n";
    if (!Link.WorkingDir.empty())
        text += "Path=" + EntryEscape(ResolvePath(Link.WorkingDir)) + "\n";
    if (!Link.Description.empty())
        text += "Comment=" + EntryEscape(GbkToUtf8(Link.Description)) + "\n";
    text += "Terminal=false\n";

    std::string native = ResolvePath(fileName);
    int fd = ::open(native.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0755);
    if (fd < 0)
        return false;
    size_t done = 0;
    bool ok = true;
    // write may take only part of the text, so done marks where the next call goes on. A result of
    // zero counts as failure, which keeps the loop from spinning.
    while (done < text.size()) {
        ssize_t w = ::write(fd, text.data() + done, text.size() - done);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0) {
            ok = false;
            break;
        }
        done += static_cast<size_t>(w);
    }
    // The mode given to open is cut by the umask and ignored for a file that already exists, so it
    // is set again here. Both calls stand before "&& ok" so that they run after a failed write
    // too, and the descriptor is closed either way.
    ok = ::fchmod(fd, 0755) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    return ok;
}

} // namespace win
