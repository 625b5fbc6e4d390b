#include "win/WinSessionBus.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include <sys/socket.h>

#include <dbus/dbus.h>

namespace win {

namespace {

using TClock = std::chrono::steady_clock;

// A private connection of ours, closed with the object; no other user of
// the library in the process shares it.
class TBusConnection
{
public:
    explicit TBusConnection(const char *Address)
    {
        DBusError error;
        dbus_error_init(&error);
        FConnection = dbus_connection_open_private(Address, &error);
        dbus_error_free(&error);
        if (FConnection)
            dbus_connection_set_exit_on_disconnect(FConnection, FALSE);
    }
    ~TBusConnection()
    {
        if (!FConnection)
            return;
        dbus_connection_close(FConnection);
        dbus_connection_unref(FConnection);
    }
    TBusConnection(const TBusConnection &) = delete;
    TBusConnection &operator=(const TBusConnection &) = delete;

    explicit operator bool() const { return FConnection != nullptr; }
    // The connection's socket, -1 when it has none.
    int Socket() const
    {
        int fd = -1;
        if (!FConnection || !dbus_connection_get_socket(FConnection, &fd))
            return -1;
        return fd;
    }

    // A method of the bus itself, with one text argument or none; its answer
    // (to be unreferenced), null when there is none before Until.
    DBusMessage *AskBus(const char *Method, const char *Argument, TClock::time_point Until)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(Until - TClock::now()).count();
        if (left <= 0)
            return nullptr;
        DBusMessage *call = dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, Method);
        if (!call)
            return nullptr;
        if (Argument && !dbus_message_append_args(call, DBUS_TYPE_STRING, &Argument, DBUS_TYPE_INVALID)) {
            dbus_message_unref(call);
            return nullptr;
        }
        DBusError error;
        dbus_error_init(&error);
        // the wait covers the connection's authentication too
        DBusMessage *reply = dbus_connection_send_with_reply_and_block(FConnection, call, static_cast<int>(left), &error);
        dbus_error_free(&error);
        dbus_message_unref(call);
        return reply;
    }

private:
    DBusConnection *FConnection = nullptr;
};

// The library's own time-out does not cover the connection's greeting: a
// bus that takes the connection and never says a word would hold its wait
// for ever. Once the time is up the watch ends the connection (the socket
// stays open, the library closes it), which ends every wait on it. Ended
// before the connection is closed.
class TConnectionWatch
{
public:
    TConnectionWatch(int Socket, TClock::time_point Until)
        : FThread([this, Socket, Until] {
              std::unique_lock<std::mutex> lock(FLock);
              if (!FWake.wait_until(lock, Until, [this] { return FDone; }) && Socket >= 0)
                  ::shutdown(Socket, SHUT_RDWR);
          })
    {
    }
    ~TConnectionWatch()
    {
        {
            std::lock_guard<std::mutex> lock(FLock);
            FDone = true;
        }
        FWake.notify_one();
        FThread.join();
    }
    TConnectionWatch(const TConnectionWatch &) = delete;
    TConnectionWatch &operator=(const TConnectionWatch &) = delete;

private:
    std::mutex FLock;
    std::condition_variable FWake;
    bool FDone = false;
    std::thread FThread; // last: it starts once the rest is there
};

bool HasOwner(TBusConnection &Bus, const char *Name, TClock::time_point Until)
{
    DBusMessage *reply = Bus.AskBus("NameHasOwner", Name, Until);
    if (!reply)
        return false;
    DBusError error;
    dbus_error_init(&error);
    dbus_bool_t owned = FALSE;
    const bool read = dbus_message_get_args(reply, &error, DBUS_TYPE_BOOLEAN, &owned, DBUS_TYPE_INVALID);
    dbus_error_free(&error);
    dbus_message_unref(reply);
    return read && owned;
}

bool CanBeStarted(TBusConnection &Bus, const char *Name, TClock::time_point Until)
{
    DBusMessage *reply = Bus.AskBus("ListActivatableNames", nullptr, Until);
    if (!reply)
        return false;
    DBusError error;
    dbus_error_init(&error);
    char **names = nullptr;
    int count = 0;
    bool found = false;
    if (dbus_message_get_args(reply, &error, DBUS_TYPE_ARRAY, DBUS_TYPE_STRING, &names, &count, DBUS_TYPE_INVALID)) {
        for (int i = 0; i < count && !found; ++i)
            found = std::strcmp(names[i], Name) == 0;
        dbus_free_string_array(names);
    }
    dbus_error_free(&error);
    dbus_message_unref(reply);
    return found;
}

} // namespace

bool SessionBusNameAvailable(const char *Name, int TimeoutMs)
{
    const char *address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!Name || !address || !*address || TimeoutMs <= 0)
        return false;
    const TClock::time_point until = TClock::now() + std::chrono::milliseconds(TimeoutMs);
    TBusConnection bus(address);
    if (!bus)
        return false;
    const TConnectionWatch watch(bus.Socket(), until);
    // The bus takes no other question before the connection's greeting.
    DBusMessage *hello = bus.AskBus("Hello", nullptr, until);
    if (!hello)
        return false;
    dbus_message_unref(hello);
    return HasOwner(bus, Name, until) || CanBeStarted(bus, Name, until);
}

} // namespace win
