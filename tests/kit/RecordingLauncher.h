// A process launcher that starts nothing: it records every start request
// and answers with a chosen result. Installed for its lifetime.
#pragma once

#include <string>
#include <vector>

#include "win/WinProcess.h"

namespace kit {

class RecordingLauncher : public win::IProcessLauncher
{
public:
    struct Call
    {
        std::string Program;
        std::vector<std::string> Args;
        std::string WorkingDir;
        bool Detached = false;
    };

    RecordingLauncher() : FPrevious(win::SetProcessLauncher(this)) {}
    ~RecordingLauncher() override { win::SetProcessLauncher(FPrevious); }
    RecordingLauncher(const RecordingLauncher &) = delete;
    RecordingLauncher &operator=(const RecordingLauncher &) = delete;

    int Start(const std::string &Program, const std::vector<std::string> &Args, const std::string &WorkingDir,
              bool Detached) override
    {
        Calls.push_back({Program, Args, WorkingDir, Detached});
        return Result;
    }

    std::vector<Call> Calls;
    int Result = 4242; // a pid, or a negative errno value

private:
    win::IProcessLauncher *FPrevious;
};

} // namespace kit
