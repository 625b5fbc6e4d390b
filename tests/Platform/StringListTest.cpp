// String lists: plain and sorted lists, name=value access, text and comma
// forms, owned objects, and the hashed list's look-ups (the LAST occurrence
// of a string or name is found).
#include <gtest/gtest.h>

#include "StringsKit.h"

#include "TestUtil.h"
#include "vcl/Classes.h"

using kit::Items;

namespace {

// Counts destructor calls, so the ownership test can tell when a list frees its objects. The tests
// around it check the plain list, its sorted form, name=value lines, text forms, and the hashed
// list. Most work on one list through a chain of changes, so an index expected late in a test
// follows from the lines before it.
class TCounted : public vcl::TObject
{
public:
    explicit TCounted(int &Count) : FCount(Count) {}
    ~TCounted() override { ++FCount; }

private:
    // A reference to the test's own counter, which must outlive the object; the test declares it
    // outside the list's block.
    int &FCount;
};

TEST(StringList, BasicsAndIndexErrors)
{
    vcl::TStringList list;
    EXPECT_EQ(list.Add("b"), 0);
    list.Insert(0, "a");
    list.Add("ｃ");
    EXPECT_EQ(Items(list), (std::vector<std::string>{"a", "b", "ｃ"}));
    EXPECT_EQ(list.IndexOf("B"), 1);  // not case-sensitive by default
    EXPECT_EQ(list.IndexOf("Ｃ"), 2); // GBK letters fold too
    list.SetCaseSensitive(true);
    EXPECT_EQ(list.IndexOf("B"), -1);
    list.Put(1, "x");
    list.Delete(0);
    EXPECT_EQ(Items(list), (std::vector<std::string>{"x", "ｃ"}));
    try {
        list.Get(2);
        FAIL() << "no exception";
    } catch (const vcl::EStringListError &e) {
        EXPECT_EQ(e.Message(), "List index out of bounds (2)");
    }
    // Two strings are left at this point, so index 3 lies beyond the end.
    EXPECT_THROW(list.Insert(3, "z"), vcl::EListError);
    list.Move(1, 0);
    EXPECT_EQ(list[0], "ｃ");
    list.Exchange(0, 1);
    EXPECT_EQ(list[0], "x");
}

TEST(StringList, SortedWithDuplicateRules)
{
    vcl::TStringList list;
    list.Add("pear");
    list.Add("Apple");
    list.Add("fig");
    list.SetSorted(true);
    EXPECT_EQ(Items(list), (std::vector<std::string>{"Apple", "fig", "pear"}));
    // The sorted list compares without regard to case, so apple is a duplicate of Apple and FIG of
    // fig.
    EXPECT_EQ(list.Add("apple"), 0); // dupIgnore: the index of the one there
    EXPECT_EQ(list.Count(), 3);
    list.Duplicates = vcl::dupError;
    EXPECT_THROW(list.Add("FIG"), vcl::EStringListError);
    list.Duplicates = vcl::dupAccept;
    list.Add("FIG");
    EXPECT_EQ(list.Count(), 4);
    // The order becomes Apple, banana, the two figs, pear. That puts pear at 4, and kiwi, which
    // sorts between the figs and pear, would go in at 4 as well.
    EXPECT_EQ(list.Add("banana"), 1);
    int index = -1;
    EXPECT_TRUE(list.Find("PEAR", index));
    EXPECT_EQ(index, 4);
    EXPECT_FALSE(list.Find("kiwi", index));
    EXPECT_EQ(index, 4); // where it would go
    // A sorted list chooses the place itself, so inserting at a given index is an error.
    EXPECT_THROW(list.Insert(0, "x"), vcl::EStringListError);
}

TEST(StringList, NamesAndValues)
{
    vcl::TStringList list;
    list.SetText("a=1\r\nB=2=3\r\nbare\r\n=empty\r\n");
    EXPECT_EQ(list.Names(1), "B");
    EXPECT_EQ(list.ValueFromIndex(1), "2=3");
    EXPECT_EQ(list.Names(2), "");
    EXPECT_EQ(list.Values("b"), "2=3");
    EXPECT_EQ(list.Values("none"), "");
    // Index 3 is "=empty", whose name is empty. The line "bare" has no '=' and is passed over,
    // although Names(2) also returns "".
    EXPECT_EQ(list.IndexOfName(""), 3);
    list.SetValue("a", "9");
    list.SetValue("c", "4");
    list.SetValue("B", ""); // an empty value removes the line
    EXPECT_EQ(Items(list), (std::vector<std::string>{"a=9", "bare", "=empty", "c=4"}));
}

TEST(StringList, TextForms)
{
    vcl::TStringList list;
    const char raw[] = "one\r\ntwo\nthree\rfour\r\n\r\nafter\0ignored";
    // sizeof counts the literal's terminator, hence the - 1. The zero byte inside stays in the
    // string, and SetText must stop there.
    list.SetText(std::string(raw, sizeof raw - 1));
    EXPECT_EQ(Items(list), (std::vector<std::string>{"one", "two", "three", "four", "", "after"}));
    EXPECT_EQ(list.GetText(), "one\r\ntwo\r\nthree\r\nfour\r\n\r\nafter\r\n");

    list.SetCommaText("a, \"b c\",\"say \"\"hi\"\"\",,d");
    EXPECT_EQ(Items(list), (std::vector<std::string>{"a", "b c", "say \"hi\"", "", "d"}));
    EXPECT_EQ(list.GetCommaText(), "a,\"b c\",\"say \"\"hi\"\"\",,d");
    list.Delimiter = '|';
    list.StrictDelimiter = true;
    list.SetDelimitedText("x y|z");
    EXPECT_EQ(Items(list), (std::vector<std::string>{"x y", "z"}));
    EXPECT_EQ(list.GetDelimitedText(), "x y|z");
    list.Clear();
    // One empty string is written as a pair of quotes, which tells it from a list without strings.
    list.Add("");
    EXPECT_EQ(list.GetCommaText(), "\"\"");
}

TEST(StringList, LoadAndSave)
{
    kit::TempDir dir;
    vcl::TStringList list;
    list.Add("中文");
    list.Add("line");
    list.SaveToFile(dir.File("l.txt"));
    vcl::TStringList again;
    again.LoadFromFile(dir.Path() + "\\L.TXT");
    EXPECT_TRUE(again.Equals(list));
}

TEST(StringList, OwnedObjectsAndEvents)
{
    // Three adds and one delete make 4 changes. The adds inside BeginUpdate and EndUpdate are
    // reported together as the fifth. One object is freed by Delete, the other two when the list
    // goes out of scope.
    int freed = 0;
    int changes = 0;
    {
        vcl::TStringList list;
        list.OwnsObjects = true;
        list.OnChange = [&](vcl::TObject *) { ++changes; };
        list.AddObject("a", new TCounted(freed));
        list.AddObject("b", new TCounted(freed));
        list.AddObject("c", new TCounted(freed));
        EXPECT_EQ(changes, 3);
        list.Delete(0);
        EXPECT_EQ(freed, 1);
        list.BeginUpdate();
        list.Add("d");
        list.Add("e");
        EXPECT_EQ(changes, 4);
        list.EndUpdate();
        EXPECT_EQ(changes, 5); // one change for the update
    }
    EXPECT_EQ(freed, 3);
}

TEST(HashedStringList, FindsTheLastOccurrence)
{
    vcl::THashedStringList list;
    list.Add("Sec");
    list.Add("other");
    list.Add("SEC");
    list.Add("组ａ");
    EXPECT_EQ(list.IndexOf("sec"), 2);
    EXPECT_EQ(list.IndexOf("组Ａ"), 3);
    EXPECT_EQ(list.IndexOf("none"), -1);
    // Sec at 0 is the match left after the delete. Inserting sec before it moves Sec to 1, and the
    // last occurrence is again the one found.
    list.Delete(2); // the hash follows every change
    EXPECT_EQ(list.IndexOf("sec"), 0);
    list.Insert(0, "sec");
    EXPECT_EQ(list.IndexOf("SEC"), 1);

    vcl::THashedStringList lines;
    lines.SetText("k=1\r\nbare\r\nK=2\r\n=a\r\nj=3\r\n=b\r\n");
    EXPECT_EQ(lines.IndexOfName("k"), 2);
    EXPECT_EQ(lines.IndexOfName(""), 5); // bare lines have no name
    EXPECT_EQ(lines.IndexOfName("bare"), -1);
    EXPECT_EQ(lines.Values("K"), "2");
    // Index 2 held K=2, the last line named k. Once it is replaced, the look-up must fall back to
    // k=1 at 0.
    lines.Put(2, "x=2");
    EXPECT_EQ(lines.IndexOfName("k"), 0);
}

TEST(HashedStringList, CaseRuleChangeIsSeen)
{
    vcl::THashedStringList list;
    list.Add("abc");
    list.Add("k=v");
    // These look-ups come before the switch on purpose: a hash built under the old case rule would
    // give wrong answers after it if it were kept.
    EXPECT_EQ(list.IndexOf("ABC"), 0);
    EXPECT_EQ(list.IndexOfName("K"), 1);
    list.SetCaseSensitive(true);
    EXPECT_EQ(list.IndexOf("ABC"), -1);
    EXPECT_EQ(list.IndexOf("abc"), 0);
    EXPECT_EQ(list.IndexOfName("K"), -1);
    list.SetCaseSensitive(false);
    EXPECT_EQ(list.IndexOf("ABC"), 0);
}

} // namespace
