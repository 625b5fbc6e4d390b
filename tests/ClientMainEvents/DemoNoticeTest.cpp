// The demo data's bulletin notices: the "notice=" lines the local platform
// server pushes to each Bulletin session.
#include <gtest/gtest.h>

#include "PlatformServerDemo.h"
#include "PlatformServerDemoHall.h"

namespace {

// Two commas split a line, and the text keeps whatever follows the second, so "2001|2002 ,7,text,
// with commas" gives id 7 and "text, with commas"; the blank before the first comma is tolerated.
// A line is refused for a missing field, an empty area between bars, an id of 0, an empty text, or
// an id such as 99999999999 that does not fit in 32 bits.
TEST(DemoNotice, LinesParseIntoAreasIdAndText)
{
    struct Case
    {
        const char *Value;
        bool Ok;
        std::vector<uint32_t> Areas;
        uint32_t Id;
        const char *Text;
    } cases[] = {
        {"0,1,Welcome", true, {0}, 1, "Welcome"},
        {"2001|2002 ,7,text, with commas", true, {2001, 2002}, 7, "text, with commas"},
        {"x,1,text", false, {}, 0, ""},
        {"1||2,3,text", false, {}, 0, ""},
        {"0,0,text", false, {}, 0, ""},
        {"0,1,", false, {}, 0, ""},
        {"0,1", false, {}, 0, ""},
        {"0,99999999999,text", false, {}, 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Value);
        kit::TDemoNotice n;
        // A wrong verdict ends the whole test, so the fields below are compared after a successful
        // parse alone.
        ASSERT_EQ(kit::ParseDemoNotice(c.Value, n), c.Ok);
        if (!c.Ok)
            continue;
        EXPECT_EQ(n.AreaIds, c.Areas);
        EXPECT_EQ(n.NoticeId, c.Id);
        EXPECT_EQ(n.Text, c.Text);
    }
}

TEST(DemoNotice, DataFileKeepsGoodLinesAndNamesBadOnes)
{
    std::vector<std::string> errors;
    // The middle line has x as its id and drops out, so the third line becomes Notices[1]. The
    // error counts input lines from 1, bad ones included.
    const kit::TDemoData d = kit::ParseDemoData("notice=0,1,Hello\nnotice=0,x,Bad\nnotice=5|6,2,Areas\n", &errors);
    ASSERT_EQ(d.Notices.size(), 2u);
    EXPECT_EQ(d.Notices[0].Text, "Hello");
    EXPECT_EQ(d.Notices[1].AreaIds, (std::vector<uint32_t>{5, 6}));
    EXPECT_EQ(errors, std::vector<std::string>{"line 2: notice needs area ids,notice id,text"});
}

} // namespace

namespace {

// The first comma ends the id and later ones belong to the text, while each bar turns into a
// carriage return: "7,Title|first, line|second" becomes three lines under id 7.
TEST(DemoLoginBroadcast, LinesParseIntoIdAndTextWithItsLineBreaks)
{
    struct Case
    {
        const char *Value;
        bool Ok;
        uint32_t Id;
        const char *Text;
    } cases[] = {
        {"1,Hello", true, 1, "Hello"},
        {"7,Title|first, line|second", true, 7, "Title\rfirst, line\rsecond"},
        {"0,text", false, 0, ""},
        {"x,text", false, 0, ""},
        {"3,", false, 0, ""},
        {"3", false, 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Value);
        kit::TDemoLoginBroadcast b;
        ASSERT_EQ(kit::ParseDemoLoginBroadcast(c.Value, b), c.Ok);
        if (!c.Ok)
            continue;
        EXPECT_EQ(b.MessageId, c.Id);
        EXPECT_EQ(b.Text, c.Text);
    }
    std::vector<std::string> errors;
    // Id 0 is refused here as in the table, and the good line before it is kept.
    const kit::TDemoData d = kit::ParseDemoData("loginbroad=2,Hi\nloginbroad=0,No\n", &errors);
    ASSERT_EQ(d.LoginBroadcasts.size(), 1u);
    EXPECT_EQ(errors, std::vector<std::string>{"line 2: loginbroad needs message id,text"});
}

} // namespace
