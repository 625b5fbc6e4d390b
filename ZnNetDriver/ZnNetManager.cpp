/*
 * Builds the network stack, starts and stops it, and publishes it through NetManager and the flags
 * its workers read. Construction only wires the objects together; Start brings up WinSock, the
 * server lists, the UDP port and the workers, in that order. A failure on the way runs the same
 * DoStop that Stop uses.
 */
#include "ZnNetManager.h"

#include "ZnThread.h"
#include "ZnWinSock.h"
#include "ZuDebug.h"
#include "vcl/Forms.h"

namespace zu {

THvNetManager *NetManager = nullptr;

THvNetManager::THvNetManager()
{
    NetManager = this;
    AddrManager = std::make_unique<TServerAddrManager>();
    NetIO = std::make_unique<TNetIO>();
    Driver = std::make_unique<TBizNetDriver>(NetIO.get());
    Business = std::make_unique<THvNetBusiness>();
    Business->SetAddrManager(AddrManager.get());
    Business->SetDriver(Driver.get());
    // Dispatchers made by windows join the gateway's list.
    SetNetEventList(Business->EventList.get());
    SetNetStoppingFlag(&Stopping);
    // The workers also end by themselves once the application terminates.
    SetAppTerminatingFlag(&vcl::Application->TerminatingFlag());
}

THvNetManager::~THvNetManager()
{
    Stop();
    // The list belongs to the gateway, so it is withdrawn before Business is freed; a different
    // list set in the meantime is left alone.
    if (GetNetEventList() == Business->EventList.get())
        SetNetEventList(nullptr);
    Business.reset();
    Driver.reset();
    NetIO.reset();
    AddrManager.reset();
    SetNetStoppingFlag(nullptr);
    SetAppTerminatingFlag(nullptr);
    if (NetManager == this)
        NetManager = nullptr;
}

void THvNetManager::Start(const std::string &ServerListFile)
{
    if (Started)
        return;
    try {
        // Cleared before Driver starts the workers, which read it as the order to end.
        Stopping = false;
        WinSockStartup();
        FWinSockStarted = true;
        AddrManager->LoadServerList(ServerListFile);
        AddrManager->SelectFirst();
        if (!NetIO->OpenUdp(BasePort, PortRange))
            throw vcl::Exception("无法初始化UDP服务器。");
        Driver->Start();
        Started = true;
    } catch (...) {
        DoStop();
        throw;
    }
}

void THvNetManager::Stop()
{
    Stopping = true;
    if (Started) {
        DoStop();
        Started = false;
    }
}

void THvNetManager::DoStop()
{
    Stopping = true;
    // The workers end before their port closes, and WinSock goes last; each step has its own try
    // block, so one failure does not skip the rest.
    try {
        Driver->Stop();
    } catch (...) {
        Swallowed("THvNetManager::DoStop");
    }
    try {
        NetIO->CloseUdp();
    } catch (...) {
        Swallowed("THvNetManager::DoStop");
    }
    try {
        // Only a start-up that counted is undone.
        if (FWinSockStarted) {
            FWinSockStarted = false;
            WinSockCleanup();
        }
    } catch (...) {
        Swallowed("THvNetManager::DoStop");
    }
}

} // namespace zu
