// Run parameters become an argument vector by the shell-free rule, and a
// direct start puts the room's game server in place of its placeholders.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BattleGameStart.h"
#include "TestUtil.h"
#include "win/WinCommandLine.h"

namespace {

using Args = std::vector<std::string>;

struct SplitCase
{
    const char *Text;
    Args Want;
};

TEST(BattleStartArgs, SplitsWithoutAShell)
{
    const SplitCase cases[] = {
        {"", {}},
        {" ", {}},
        {"  a\tb   c ", {"a", "b", "c"}},
        {"-connect 1.2.3.4", {"-connect", "1.2.3.4"}},
        {"\"a b\" c", {"a b", "c"}},
        {"a\"b c\"d", {"ab cd"}},
        {"\"\"", {""}},
        {"a \"\" b", {"a", "", "b"}},
        {"\"unterminated quote", {"unterminated quote"}},
        {"a\\b c\\\\d", {"a\\b", "c\\\\d"}},       // backslashes before no quote stay
        {"\\\"x\\\"", {"\"x\""}},                   // \" is a plain quote
        {"\"a\\\\\" b", {"a\\", "b"}},              // \\" is a backslash, then the quote ends
        {"\"a\\\\\\\" b\"", {"a\\\" b"}},           // \\\" is a backslash and a plain quote
        {"$(rm -rf x); `id` | a > b & c", {"$(rm", "-rf", "x);", "`id`", "|", "a", ">", "b", "&", "c"}},
        {"*.txt ~ %PATH% 'q r'", {"*.txt", "~", "%PATH%", "'q", "r'"}},
        {"名字\\\"", {"名字\""}},
        // A GBK character whose trail byte is a backslash, before a quote.
        {"\x81\x5C\"a b\"", {"\x81\x5C" "a b"}},
    };
    for (const SplitCase &k : cases)
        EXPECT_EQ(win::SplitCommandLine(k.Text), k.Want) << kit::Utf8(k.Text);
}

struct PlaceholderCase
{
    const char *Params;
    Args Want;
};

TEST(BattleStartArgs, DirectStartPlaceholders)
{
    const PlaceholderCase cases[] = {
        // The first address placeholder (here in lower case) and the first
        // port placeholder; the second address placeholder stays.
        {"+connect {ip}:{PORT} -x {IP}", {"+connect", "127.0.0.1:27015", "-x", "{IP}"}},
        {"-s {iP} -p {pOrT} -q {port}", {"-s", "127.0.0.1", "-p", "27015", "-q", "{port}"}},
        {"", {}}, // one blank: no argument
        {"   ", {}},
        {"-nothing", {"-nothing"}},
        {"{Port}{IP}", {"27015127.0.0.1"}},
        {"\"{IP} x\"", {"127.0.0.1 x"}},
        {"{I P} {IP", {"{I", "P}", "{IP"}},
        // Port first in the text: each placeholder is found on its own.
        {"{port} {ip}", {"27015", "127.0.0.1"}},
    };
    for (const PlaceholderCase &k : cases)
        EXPECT_EQ(DirectStartArgs(k.Params, "127.0.0.1", 27015), k.Want) << k.Params;
}

TEST(BattleStartArgs, AValueNeverAddsArguments)
{
    // Whatever the address text holds, it stays inside its one argument.
    EXPECT_EQ(DirectStartArgs("-c {IP} -p {Port}", "1.2.3.4 -evil \"x\"", 0),
              (Args{"-c", "1.2.3.4 -evil \"x\"", "-p", "0"}));
}

TEST(BattleStartArgs, VirtualAddress)
{
    EXPECT_EQ(BattleVirtualAddress(0, 0), "10.1.0.0");
    EXPECT_EQ(BattleVirtualAddress(2, 254), "10.1.2.254");
    EXPECT_EQ(BattleVirtualAddress(255, 255), "10.1.255.255");
}

} // namespace
