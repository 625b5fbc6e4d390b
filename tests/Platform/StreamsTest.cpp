// Streams: memory stream growth and reads, string streams, file streams
// through the path rules, and the read and write errors.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "TestUtil.h"
#include "vcl/Classes.h"

namespace {

// Checks that the stream classes keep size, position and content in step through reads, writes,
// seeks and resizes. Read and Seek adjust to what is there, while ReadBuffer and CopyFrom with a
// count need the full amount and throw EReadError otherwise. The position carries over from call
// to call, so the order of the lines within a test matters.
TEST(MemoryStream, WriteSeekReadAndGrowth)
{
    vcl::TMemoryStream s;
    EXPECT_EQ(s.Size(), 0);
    s.WriteBuffer("hello", 5);
    EXPECT_EQ(s.Size(), 5);
    EXPECT_EQ(s.Position(), 5);
    EXPECT_EQ(s.Capacity(), 8192); // rounded up to 8 KiB
    s.SetPosition(1);
    char buf[8] = {};
    EXPECT_EQ(s.Read(buf, 8), 4); // only what is there
    EXPECT_EQ(std::string(buf, 4), "ello");
    EXPECT_EQ(s.Read(buf, 8), 0);
    EXPECT_THROW(s.ReadBuffer(buf, 1), vcl::EReadError);
    EXPECT_EQ(s.Seek(-2, vcl::soEnd), 3);
    // Writing starts at position 3, the second l of hello: LO replaces lo, and ! extends the
    // stream to 6 bytes.
    s.WriteBuffer("LO!", 3);
    EXPECT_EQ(std::string(static_cast<const char *>(s.Memory()), 6), "helLO!");
    s.SetSize(2);
    EXPECT_EQ(s.Size(), 2);
    EXPECT_EQ(s.Position(), 2); // past the end: moved to it
    s.Clear();
    EXPECT_EQ(s.Size(), 0);
    EXPECT_EQ(s.Capacity(), 0);
    EXPECT_EQ(s.Memory(), nullptr);
}

TEST(MemoryStream, CopyFromAndLoad)
{
    vcl::TStringStream source("0123456789");
    vcl::TMemoryStream s;
    EXPECT_EQ(s.CopyFrom(&source, 0), 10); // 0: all of it, from the start
    source.SetPosition(2);
    EXPECT_EQ(s.CopyFrom(&source, 3), 3);
    EXPECT_EQ(std::string(static_cast<const char *>(s.Memory()), 13), "0123456789234");
    // The source stands at 5 after the last copy, so 5 bytes are left where 100 are asked for.
    EXPECT_THROW(s.CopyFrom(&source, 100), vcl::EReadError);

    vcl::TMemoryStream copy;
    copy.LoadFromStream(&s);
    // Compared with s.Size() instead of 13, so the check holds whatever the failed copy left in s.
    EXPECT_EQ(copy.Size(), s.Size());
    EXPECT_EQ(copy.Position(), 0);
}

TEST(StringStream, ReadWriteAndClamp)
{
    vcl::TStringStream s("abc");
    EXPECT_EQ(s.ReadString(2), "ab");
    s.WriteString("XYZ"); // overwrites and extends
    EXPECT_EQ(s.DataString(), "abXYZ");
    EXPECT_EQ(s.Seek(100, vcl::soBeginning), 5);
    EXPECT_EQ(s.Seek(-100, vcl::soCurrent), 0);
    s.SetSize(1);
    EXPECT_EQ(s.DataString(), "a");
    EXPECT_EQ(s.Size(), 1);
}

TEST(FileStream, CreateReadAndErrors)
{
    kit::TempDir dir;
    std::filesystem::create_directory(dir.File("Data"));
    {
        // The inner blocks close each stream before the next one opens the file. The path says
        // data, but the file must appear in the existing Data folder.
        vcl::TFileStream out(dir.Path() + "\\data\\f.bin", vcl::fmCreate);
        out.WriteBuffer("\x00\x01\x02\x03", 4);
        EXPECT_EQ(out.Size(), 4);
    }
    EXPECT_TRUE(std::filesystem::exists(dir.File("Data/f.bin")));
    {
        vcl::TFileStream in(dir.Path() + "\\DATA\\F.BIN", vcl::fmOpenRead | vcl::fmShareDenyWrite);
        char buf[4];
        in.ReadBuffer(buf, 4);
        EXPECT_EQ(std::string(buf, 4), std::string("\x00\x01\x02\x03", 4));
        EXPECT_THROW(in.ReadBuffer(buf, 1), vcl::EReadError);
        EXPECT_EQ(in.Seek(1, vcl::soBeginning), 1);
    }
    {
        vcl::TFileStream rw(dir.File("Data/f.bin"), vcl::fmOpenReadWrite);
        rw.SetSize(2);
        EXPECT_EQ(rw.Size(), 2);
    }
    // The content starts with a zero byte, so the expected string needs its length given.
    EXPECT_EQ(vcl::ReadFileBytes(dir.File("Data/f.bin")), std::string("\x00\x01", 2));
    vcl::WriteFileBytes(dir.File("Data/g.txt"), "GBK 中文");
    EXPECT_EQ(vcl::ReadFileBytes(dir.Path() + "\\Data\\G.txt"), "GBK 中文");

    EXPECT_THROW(vcl::TFileStream(dir.File("missing.bin"), vcl::fmOpenRead), vcl::EFOpenError);
    EXPECT_THROW(vcl::TFileStream(dir.File("Data"), vcl::fmOpenRead), vcl::EFOpenError); // a folder
    EXPECT_THROW(vcl::TFileStream(dir.File("no/such/dir.bin"), vcl::fmCreate), vcl::EFCreateError);
    try {
        vcl::ReadFileBytes(dir.File("missing.bin"));
        FAIL() << "no exception";
    } catch (const vcl::EFOpenError &e) {
        // rfind with position 0 tests for a prefix. The rest of the message is left open because
        // it depends on the path.
        EXPECT_EQ(e.Message().rfind("Cannot open file \"", 0), 0u) << e.Message();
    }
}

} // namespace
