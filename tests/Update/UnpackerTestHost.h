// The unpacker's host of the update tests: the report channel as the hidden
// host window has it, handing the reports to the module's handler.
#pragma once

#include "BackMainFrm.h"
#include "UnpackerChannel.h"
#include "UpdateDM.h"

namespace updatetest {

// The unpacker's reports as the hidden host window hands them on, and the
// quit it asks for.
class TTestHost : public IUnpackerHost
{
public:
    TTestHost()
        : FChannel([this](uint32_t Msg, int32_t W, int32_t L) {
              switch (Msg) {
              case WM_UNPACKER_QUIT:
                  ++Quits;
                  break;
              case WM_UNPACKER_PROGRESS:
                  Call(0, W, L, 0, false);
                  break;
              case WM_UNPACKER_PROGRESS_PHASE1:
                  Call(0, W, L, 1, false);
                  break;
              case WM_UNPACKER_ERROR:
                  Call(L, W, 0, 0, false);
                  break;
              case WM_UNPACKER_FINISHED:
                  Call(0, 0, 0, 0, true);
                  break;
              default:
                  break;
              }
          })
    {
    }
    void SetHandler(THandler H) override { FHandler = std::move(H); }
    int OpenChannel() override { return FChannel.Open(); }
    void ChildStarted() override { FChannel.ChildStarted(); }
    void CloseChannel() override { FChannel.Close(); }
    int64_t WindowHandle() override { return 77; }
    int Quits = 0;

private:
    void Call(int32_t E, int32_t P, int32_t Pos, int32_t Ph, bool F)
    {
        if (FHandler)
            FHandler(E, P, Pos, Ph, F);
    }
    THandler FHandler;
    TUnpackerChannel FChannel;
};

} // namespace updatetest
