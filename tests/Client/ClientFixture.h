// An installation folder of its own for each client test.
#pragma once

#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "TestUtil.h"
#include "win/WinFiles.h"

// The installation folder is process-wide, so SetUp saves the old one for TearDown. A derived
// fixture calls this SetUp before it sets a folder of its own.
class ClientInstallTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FOldDir = win::GetInstallDir();
        win::SetInstallDir(Dir.Path());
    }
    void TearDown() override { win::SetInstallDir(FOldDir); }

    // The stream closes at the end of its statement, and chmod then sets Mode exactly, free of the
    // umask.
    void WriteFile(const std::string &Name, const std::string &Data, mode_t Mode = 0644) const
    {
        std::ofstream(Dir.File(Name), std::ios::binary | std::ios::trunc) << Data;
        ::chmod(Dir.File(Name).c_str(), Mode);
    }
    std::string ReadFile(const std::string &Name) const
    {
        return kit::ReadAll(Dir.File(Name));
    }
    // A file that can't be examined gives 0.
    mode_t FileMode(const std::string &Name) const
    {
        struct stat st{};
        return ::stat(Dir.File(Name).c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
    }

    kit::TempDir Dir;

private:
    std::string FOldDir;
};
