/*
 * Checks the reader of skin containers against files composed in memory by a writer kit. A
 * container is a fixed head with signature, version, member count and description size, followed
 * by the compressed description and the member records. Loading from a stream has three outcomes:
 * success, a quiet refusal of an unknown head, or an exception for damage found later. Loading
 * from a file folds the last two into false. The filer starts over on each load, and the last test
 * fixes the writer's own byte layout so that the two cannot drift apart together.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "OXSkinFiler.h"
#include "SkinWriter.h"
#include "TestUtil.h"
#include "vcl/Classes.h"
#include "vcl/SysUtils.h"

namespace {

const std::string Xml = "<?xml version=\"1.0\"?><Skin Name=\"默认\"/>";
// Only the first bytes resemble a picture. The tests compare member data byte for byte, so no real
// image is needed.
const std::string Bmp = "BM" + std::string(60, '\x11');
const std::string Png = "\x89PNG\r\n\x1A\n" + std::string(100, '\x22');

// Rejected means the head was too short or not recognised, and Raised means the head was accepted
// but something after it was broken. The difference exists only for streams.
enum class Outcome { Loaded, Rejected, Raised };

// Loads container bytes through a memory stream: Loaded (true), Rejected
// (false) or Raised (an exception).
Outcome LoadBytes(ox::TSkinFiler &Filer, const std::string &Bytes)
{
    vcl::TStringStream Stream(Bytes);
    try {
        return Filer.LoadFromStream(&Stream) ? Outcome::Loaded : Outcome::Rejected;
    } catch (const vcl::Exception &) {
        return Outcome::Raised;
    }
}

// The same bytes through a file: LoadFromFile never raises.
bool LoadFile(ox::TSkinFiler &Filer, const std::string &Bytes)
{
    kit::TempDir Dir;
    std::string Path = Dir.File("Test.skn");
    vcl::WriteFileBytes(Path, Bytes);
    return Filer.LoadFromFile(Path);
}

// Lists the member names in index order, so that count, order and spelling are checked in one
// comparison.
std::vector<std::string> Names(const ox::TSkinFiler &Filer)
{
    std::vector<std::string> V;
    for (int i = 0; i < Filer.GetMemberCount(); ++i)
        V.push_back(Filer.GetMember(i)->Name);
    return V;
}

} // namespace

TEST(OXSkinFiler, OneMember)
{
    kit::SkinWriter W;
    W.SetDescription(Xml).AddMember("Button.bmp", Bmp);
    ox::TSkinFiler Filer;
    ASSERT_TRUE(LoadFile(Filer, W.Build()));
    EXPECT_EQ(Filer.Description(), Xml); // GBK bytes kept as they are
    ASSERT_EQ(Filer.GetMemberCount(), 1);
    EXPECT_EQ(Filer.GetMember(0)->Name, "Button.bmp");
    EXPECT_EQ(Filer.GetMember(0)->Data, Bmp);
    EXPECT_EQ(Filer.IndexOfMember("BUTTON.BMP"), 0);
    // Case is ignored in lookups, but the name must match in full, extension included.
    EXPECT_EQ(Filer.IndexOfMember("Button"), -1);
    Filer.Clear();
    EXPECT_EQ(Filer.Description(), "");
    EXPECT_EQ(Filer.GetMemberCount(), 0);
    // Clear has to empty the name lookup too, or it would still point at a member that is gone.
    EXPECT_EQ(Filer.IndexOfMember("Button.bmp"), -1);
}

TEST(OXSkinFiler, ManyMembersInFileOrder)
{
    kit::SkinWriter W;
    W.SetDescription(Xml);
    std::vector<std::string> Expected;
    for (int i = 0; i < 40; ++i) {
        std::string Name = "Images\\Item" + std::to_string(i) + (i % 2 ? ".png" : ".bmp");
        W.AddMember(Name, (i % 2 ? Png : Bmp) + std::to_string(i));
        Expected.push_back(Name);
    }
    W.AddMember("名字.bmp", Bmp);
    Expected.push_back("名字.bmp");
    // The name field is 80 bytes wide, so this name fills it with no padding left to mark its end.
    std::string Longest(80, 'n');
    W.AddMember(Longest, Png);
    Expected.push_back(Longest);
    ox::TSkinFiler Filer;
    ASSERT_TRUE(LoadFile(Filer, W.Build()));
    EXPECT_EQ(Names(Filer), Expected);
    EXPECT_EQ(Filer.GetMember(7)->Data, Png + "7");
    EXPECT_EQ(Filer.IndexOfMember("images\\ITEM39.PNG"), 39);
    EXPECT_EQ(Filer.IndexOfMember("名字.BMP"), 40);
    // There are 40 numbered members plus two more, so 41 is the last valid index.
    EXPECT_THROW(Filer.GetMember(42), vcl::EAssertionFailed);
    EXPECT_THROW(Filer.GetMember(-1), vcl::EAssertionFailed);
}

TEST(OXSkinFiler, DescriptionAndMemberCountEdges)
{
    struct Case
    {
        const char *What;
        kit::SkinWriter Writer;
        std::string Description;
        std::vector<std::string> Members;
    };
    std::vector<Case> Cases;
    // An empty raw description writes no bytes at all, whereas SetDescription("") in the last case
    // writes a compressed stream that inflates to nothing. Both must load as an empty text.
    Cases.push_back({"no members, a description", kit::SkinWriter().SetDescription(Xml), Xml, {}});
    Cases.push_back({"empty description, members still read",
                     kit::SkinWriter().SetRawDescription("").AddMember("a.bmp", Bmp),
                     "",
                     {"a.bmp"}});
    Cases.push_back({"negative description size reads no bytes",
                     kit::SkinWriter().SetRawDescription("").SetDescriptionSize(-5).AddMember("a.bmp", Bmp),
                     "",
                     {"a.bmp"}});
    Cases.push_back({"negative member count",
                     kit::SkinWriter().SetDescription(Xml).SetMemberCount(-1).AddMember("a.bmp", Bmp),
                     Xml,
                     {}});
    Cases.push_back(
        {"fewer members declared than written: the rest is trailing",
         kit::SkinWriter().SetDescription(Xml).SetMemberCount(1).AddMember("a.bmp", Bmp).AddMember("b.bmp", Bmp),
         Xml,
         {"a.bmp"}});
    Cases.push_back({"trailing bytes are ignored",
                     kit::SkinWriter().SetDescription(Xml).AddMember("a.bmp", Bmp).SetTrailer("garbage after the end"),
                     Xml,
                     {"a.bmp"}});
    Cases.push_back({"empty member name", kit::SkinWriter().SetDescription(Xml).AddMember("", Bmp), Xml, {""}});
    // The explicit length 8 is needed because a plain literal would end at the embedded NUL and
    // the junk after it would never reach the version field.
    Cases.push_back({"version padded with NULs only up to the first NUL counts",
                     kit::SkinWriter().SetVersion(std::string("1.0\0junk", 8)).SetDescription(Xml),
                     Xml,
                     {}});
    Cases.push_back({"an empty description stream inflates to nothing", kit::SkinWriter().SetDescription(""), "", {}});
    for (Case &C : Cases) {
        ox::TSkinFiler Filer;
        ASSERT_EQ(LoadBytes(Filer, C.Writer.Build()), Outcome::Loaded) << C.What;
        EXPECT_EQ(Filer.Description(), C.Description) << C.What;
        EXPECT_EQ(Names(Filer), C.Members) << C.What;
    }
}

TEST(OXSkinFiler, DuplicateNamesKeepTheFirst)
{
    kit::SkinWriter W;
    // The third name differs from the first only in case. It is dropped without failing the load,
    // so two members remain and the data is still "first".
    W.SetDescription(Xml).AddMember("a.bmp", "first").AddMember("b.bmp", "b").AddMember("A.BMP", "second");
    ox::TSkinFiler Filer;
    ASSERT_TRUE(LoadFile(Filer, W.Build()));
    EXPECT_EQ(Names(Filer), (std::vector<std::string>{"a.bmp", "b.bmp"}));
    EXPECT_EQ(Filer.IndexOfMember("A.bmp"), 0);
    EXPECT_EQ(Filer.GetMember(0)->Data, "first");
}

TEST(OXSkinFiler, WrongSignatureOrVersionIsRejected)
{
    const std::vector<std::pair<std::string, std::string>> Heads = {
        {"oxelskinner", "1.0"},  {"OXELSKINNER", "1.0"}, {"OxelSkinneR", "1.0"}, {"", "1.0"},
        {"OxelSkinnerX", "1.0"}, // only 11 bytes are written: still a match
        {"OxelSkinner", "1.00"}, {"OxelSkinner", "1.1"}, {"OxelSkinner", ""},    {"OxelSkinner", " 1.0"},
        {"OxelSkinner", "1.0 "},
    };
    for (const auto &[Sig, Ver] : Heads) {
        kit::SkinWriter W;
        W.SetSignature(Sig).SetVersion(Ver).SetDescription(Xml).AddMember("a.bmp", Bmp);
        ox::TSkinFiler Filer;
        // The signature field holds 11 bytes, so "OxelSkinnerX" loses its last letter when written
        // and matches. The version is compared exactly, with no trimming of spaces and no numeric
        // reading, so "1.00" and "1.0 " are refused.
        bool Good = Sig.substr(0, 11) == "OxelSkinner" && Ver == "1.0";
        EXPECT_EQ(LoadBytes(Filer, W.Build()), Good ? Outcome::Loaded : Outcome::Rejected) << Sig << "/" << Ver;
        EXPECT_EQ(Filer.GetMemberCount(), Good ? 1 : 0);
        EXPECT_EQ(LoadFile(Filer, W.Build()), Good);
    }
}

TEST(OXSkinFiler, TruncatedAtEverySectionBoundary)
{
    kit::SkinWriter W;
    W.SetDescription(Xml).AddMember("a.bmp", Bmp).AddMember("b.png", Png);
    const std::string Full = W.Build();
    std::vector<size_t> Cuts = W.Boundaries();
    ASSERT_EQ(Cuts.back(), Full.size());
    // The boundaries are five starts in the head and description, four for each of the two members
    // (name length, name, data size, data) and the end of the file: 5 + 8 + 1 = 14.
    ASSERT_EQ(Cuts.size(), 5u + 2 * 4 + 1);
    // The last boundary is the complete file, which would load, so it is taken out.
    Cuts.pop_back();
    // Also a cut one byte into every section that has bytes.
    for (size_t i = 0, n = Cuts.size(); i < n; ++i)
        Cuts.push_back(Cuts[i] + 1);
    for (size_t Cut : Cuts) {
        ox::TSkinFiler Filer;
        std::string Bytes = Full.substr(0, Cut);
        // A stream shorter than the head cannot be recognised and is refused quietly. From there
        // on the head is complete, so missing bytes count as damage.
        Outcome Expected = Cut < ox::TSkinFiler::HeadSize ? Outcome::Rejected : Outcome::Raised;
        EXPECT_EQ(LoadBytes(Filer, Bytes), Expected) << "cut at " << Cut;
        EXPECT_FALSE(LoadFile(Filer, Bytes)) << "cut at " << Cut;
    }
    ox::TSkinFiler Filer;
    EXPECT_TRUE(LoadFile(Filer, Full));
}

TEST(OXSkinFiler, PartialLoadKeepsWhatWasReadUntilClear)
{
    kit::SkinWriter W;
    W.SetDescription(Xml).AddMember("a.bmp", Bmp).AddMember("b.png", Png);
    std::string Bytes = W.Build();
    Bytes.resize(Bytes.size() - 3); // cut inside the last member's data
    ox::TSkinFiler Filer;
    // The first member was complete before the damage and stays available, but the half-read one
    // does not appear. A caller that must not see partial contents has to call Clear after a
    // failure.
    EXPECT_EQ(LoadBytes(Filer, Bytes), Outcome::Raised);
    EXPECT_EQ(Filer.Description(), Xml);
    EXPECT_EQ(Names(Filer), (std::vector<std::string>{"a.bmp"}));
    // The next load starts from an empty filer.
    EXPECT_EQ(LoadBytes(Filer, kit::SkinWriter().SetDescription("<x/>").Build()), Outcome::Loaded);
    EXPECT_EQ(Filer.Description(), "<x/>");
    EXPECT_EQ(Filer.GetMemberCount(), 0);
    // Even a refused load drops the earlier contents first, so the old description is gone.
    EXPECT_EQ(LoadBytes(Filer, "short"), Outcome::Rejected);
    EXPECT_EQ(Filer.Description(), "");
}

TEST(OXSkinFiler, BadMemberRecordsFail)
{
    // Puts the bad record after a good description and a good member, so the failure comes from
    // the record under test. The optional values replace the name length or data size that is
    // written, which allows a field to disagree with the bytes that follow.
    auto Raw = [](std::string Name, std::string Compressed, std::optional<int> NameLength = {},
                  std::optional<int32_t> Size = {}) {
        kit::SkinWriter::Member M;
        M.Name = std::move(Name);
        M.Compressed = std::move(Compressed);
        M.NameLength = NameLength;
        M.Size = Size;
        return kit::SkinWriter().SetDescription(Xml).AddMember("ok.bmp", Bmp).AddRawMember(M);
    };
    struct Case
    {
        const char *What;
        kit::SkinWriter Writer;
    };
    std::vector<Case> Cases = {
        {"data size 0", Raw("a.bmp", "", {}, 0)},
        {"data size 0 with bytes after it", Raw("a.bmp", kit::ZlibCompress(Bmp), {}, 0)},
        {"negative data size", Raw("a.bmp", kit::ZlibCompress(Bmp), {}, -1)},
        {"data size beyond the file", Raw("a.bmp", kit::ZlibCompress(Bmp), {}, 0x7FFFFFFF)},
        {"name length above 80", Raw(std::string(80, 'n'), kit::ZlibCompress(Bmp), 81)},
        {"name length 255", Raw("a.bmp", kit::ZlibCompress(Bmp), 255)},
        {"data that is not zlib", Raw("a.bmp", Bmp)},
        {"zlib data with a bad checksum", Raw("a.bmp",
                                              [] {
                                                  std::string Z = kit::ZlibCompress(Bmp);
                                                  // A zlib stream ends with a checksum of the inflated
                                                  // data. Flipping one bit in its last byte leaves the
                                                  // compressed data readable, so the error is found
                                                  // only if the checksum is really verified.
                                                  Z.back() ^= 1;
                                                  return Z;
                                              }())},
        {"zlib data cut short", Raw("a.bmp", kit::ZlibCompress(Bmp).substr(0, 10))},
        {"more members declared than written",
         kit::SkinWriter().SetDescription(Xml).SetMemberCount(3).AddMember("a.bmp", Bmp)},
        {"huge member count", kit::SkinWriter().SetDescription(Xml).SetMemberCount(0x7FFFFFFF)},
        {"description that is not zlib", kit::SkinWriter().SetRawDescription(Xml)},
        {"description size beyond the file", kit::SkinWriter().SetDescription(Xml).SetDescriptionSize(0x7FFFFFFF)},
    };
    for (Case &C : Cases) {
        ox::TSkinFiler Filer;
        EXPECT_EQ(LoadBytes(Filer, C.Writer.Build()), Outcome::Raised) << C.What;
        EXPECT_FALSE(LoadFile(Filer, C.Writer.Build())) << C.What;
    }
}

TEST(OXSkinFiler, NameFieldKeepsOnlyTheDeclaredLength)
{
    kit::SkinWriter::Member M;
    M.Name = "abc.bmp-and-padding-that-is-not-part-of-the-name";
    // Seven is the length of "abc.bmp". The name field has a fixed width, and what stands after
    // the declared length must not leak into the name.
    M.NameLength = 7;
    M.Compressed = kit::ZlibCompress(Bmp);
    ox::TSkinFiler Filer;
    ASSERT_EQ(LoadBytes(Filer, kit::SkinWriter().AddRawMember(M).Build()), Outcome::Loaded);
    EXPECT_EQ(Names(Filer), (std::vector<std::string>{"abc.bmp"}));
}

TEST(OXSkinFiler, DecompressionBombFails)
{
    // About a megabyte of zlib data that would inflate to 1 GiB.
    std::string Bomb = kit::ZlibZeros(uint64_t(1) << 30);
    // Confirms that the input really is small, so that a limit on file size alone would not catch
    // it.
    ASSERT_LT(Bomb.size(), 2u << 20);
    kit::SkinWriter::Member M;
    M.Name = "bomb.bmp";
    M.Compressed = Bomb;
    std::string Bytes = kit::SkinWriter().SetDescription(Xml).AddRawMember(M).Build();
    ox::TSkinFiler Filer;
    vcl::TStringStream Stream(Bytes);
    // The exact exception type is checked here, which LoadBytes would hide by folding every
    // vcl::Exception into Raised.
    EXPECT_THROW(Filer.LoadFromStream(&Stream), ox::EZDecompressionError);
    EXPECT_EQ(Filer.GetMemberCount(), 0);
    EXPECT_FALSE(LoadFile(Filer, Bytes));

    // The same as a description.
    kit::SkinWriter D;
    D.SetRawDescription(Bomb);
    EXPECT_EQ(LoadBytes(Filer, D.Build()), Outcome::Raised);
}

TEST(OXSkinFiler, InflateLimitIsInclusive)
{
    // One mebibyte instead of the default keeps the two buffers needed to hit the exact edge
    // small.
    const size_t Limit = 1 << 20;
    ox::TSkinFiler Filer;
    EXPECT_EQ(Filer.InflateLimit(), ox::TSkinFiler::DefaultInflateLimit);
    Filer.SetInflateLimit(Limit);
    kit::SkinWriter::Member At;
    At.Name = "at.bmp";
    At.Compressed = kit::ZlibZeros(Limit);
    EXPECT_EQ(LoadBytes(Filer, kit::SkinWriter().AddRawMember(At).Build()), Outcome::Loaded);
    EXPECT_EQ(Filer.GetMember(0)->Data, std::string(Limit, '\0'));
    kit::SkinWriter::Member Over = At;
    // One byte over the limit must fail, while the member above that inflates to exactly the limit
    // is accepted.
    Over.Compressed = kit::ZlibZeros(Limit + 1);
    EXPECT_EQ(LoadBytes(Filer, kit::SkinWriter().AddRawMember(Over).Build()), Outcome::Raised);
}

TEST(OXSkinFiler, StreamIsReadFromItsStartAndMissingFileFails)
{
    std::string Bytes = kit::SkinWriter().SetDescription(Xml).AddMember("a.bmp", Bmp).Build();
    vcl::TStringStream Stream(Bytes);
    // The position is moved into the middle of the container on purpose. Loading has to rewind, or
    // it would read a wrong head and refuse it.
    Stream.SetPosition(40);
    ox::TSkinFiler Filer;
    EXPECT_TRUE(Filer.LoadFromStream(&Stream));
    EXPECT_EQ(Filer.GetMemberCount(), 1);

    kit::TempDir Dir;
    // A file that cannot be opened gives false like a damaged one, with no exception.
    EXPECT_FALSE(Filer.LoadFromFile(Dir.File("Missing.skn")));
}

TEST(SkinWriterKit, ZlibZerosInflatesToZeros)
{
    // The sizes cover nothing, a single byte, a round power of two and one just past a power of
    // two. The largest is about 2 MiB, below the 4 MiB limit passed to ZInflate.
    for (uint64_t Count : {uint64_t(0), uint64_t(1), uint64_t(1000), uint64_t(1) << 20, (uint64_t(1) << 21) + 5}) {
        std::string Out = ox::ZInflate(kit::ZlibZeros(Count), size_t(4) << 20);
        EXPECT_EQ(Out, std::string(static_cast<size_t>(Count), '\0')) << Count;
    }
}

TEST(SkinWriterKit, LayoutFieldsAtTheirOffsets)
{
    // Hand-checked bytes: the writer must not merely agree with the reader.
    kit::SkinWriter W;
    kit::SkinWriter::Member M;
    M.Name = "ab";
    M.Compressed = "XYZ";
    // The count has four different bytes so that their order in the file is visible: low byte
    // first gives 04 03 02 01. "XYZ" is not valid zlib data, which does not matter because this
    // container is never loaded.
    W.SetRawDescription("DD").AddRawMember(M).SetMemberCount(0x01020304);
    std::string B = W.Build();
    // The head is 11 + 11 + 4 + 4 = 30 bytes, the description 2, the member record 1 + 80 + 4 = 85
    // and its data 3, which makes 120.
    ASSERT_EQ(B.size(), 30u + 2 + 85 + 3);
    EXPECT_EQ(B.substr(0, 11), "OxelSkinner");
    // The length is given explicitly because the padding consists of NULs, at which a plain
    // literal would stop.
    EXPECT_EQ(B.substr(11, 11), std::string("1.0\0\0\0\0\0\0\0\0", 11));
    EXPECT_EQ(B.substr(22, 4), "\x04\x03\x02\x01");
    EXPECT_EQ(B.substr(26, 4), std::string("\x02\0\0\0", 4));
    EXPECT_EQ(B.substr(30, 2), "DD");
    EXPECT_EQ(B[32], '\x02');
    EXPECT_EQ(B.substr(33, 80), "ab" + std::string(78, '\0'));
    EXPECT_EQ(B.substr(113, 4), std::string("\x03\0\0\0", 4));
    EXPECT_EQ(B.substr(117), "XYZ");
    EXPECT_EQ(W.Boundaries(), (std::vector<size_t>{0, 11, 22, 26, 30, 32, 33, 113, 117, 120}));
}
