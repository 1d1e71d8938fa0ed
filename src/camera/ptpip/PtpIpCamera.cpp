/*
 * Serves a simulated camera over PTP/IP on the loopback interface. The constructor binds and
 * listens, then one thread runs Serve until it is stopped, idle too long or switched off. Each
 * turn, Serve polls the listener, command and event sockets and hands one ready socket to Accept,
 * ServeCommand or the event-probe reply. ServeCommand runs one operation in order: request,
 * optional incoming data, the device's Execute, outgoing data, response, then pending events. The
 * device and all connection state are touched only under TState::Lock, which Vanish and Contents
 * also take from other threads.
 */
#include "camera/ptpip/PtpIpCamera.h"

#include "camera/ptpip/PtpCodes.h"
#include "camera/ptpip/PtpData.h"
#include "camera/ptpip/PtpDevice.h"
#include "camera/sim/SimSettings.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <stdexcept>

namespace {

using TClock = std::chrono::steady_clock;

// Nothing the initiator sends is larger; a bigger claim is a broken peer.
constexpr std::uint32_t kMaxPacket = 1u << 20;
// Outgoing data phases are cut into Data packets of at most 64 KiB.
constexpr std::size_t kDataChunk = 64 * 1024;
// A peer that stops reading or writing in the middle of a packet is dropped.
constexpr int kSocketTimeoutSeconds = 5;

// A packet as read, with the 8-byte length and type header stripped.
struct TPacket {
    std::uint32_t Type = 0;
    std::vector<std::uint8_t> Payload;
};

// Setting -1 makes repeated calls harmless and lets the fd >= 0 checks elsewhere see the socket as
// closed.
void CloseFd(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// Retries when a signal interrupts; any other error or a zero-byte send fails. MSG_NOSIGNAL turns
// a closed peer into an error instead of SIGPIPE.
bool WriteAll(int fd, const std::uint8_t* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// A zero-byte read (the peer closed) or the receive timeout from SetTimeouts ends the loop with
// false.
bool ReadAll(int fd, std::uint8_t* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::recv(fd, data, size, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool SendPacket(int fd, std::uint32_t type, const std::vector<std::uint8_t>& payload)
{
    TPtpWriter w;
    // The length counts the 8-byte header too: a 12-byte payload goes out with length 20.
    w.U32(static_cast<std::uint32_t>(8 + payload.size())).U32(type).Bytes(payload.data(), payload.size());
    return WriteAll(fd, w.Data().data(), w.Data().size());
}

// False on end of stream, a timeout or a malformed length.
bool ReadPacket(int fd, TPacket& packet)
{
    std::uint8_t header[8];
    if (!ReadAll(fd, header, sizeof header))
        return false;
    TPtpReader r(header, sizeof header);
    const std::uint32_t length = r.U32();
    packet.Type = r.U32();
    // A length below 8 cannot even cover the header.
    if (length < 8 || length > kMaxPacket)
        return false;
    packet.Payload.resize(length - 8);
    return ReadAll(fd, packet.Payload.data(), packet.Payload.size());
}

// Gives each connection a five-second send and receive timeout and turns off Nagle's delay, so
// short responses leave at once.
void SetTimeouts(int fd)
{
    timeval tv{kSocketTimeoutSeconds, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

} // namespace

// Each key is parsed with its own bounds; an unknown key or value throws std::invalid_argument.
// Checks that span several keys run only after all keys are read, since the keys may come in any
// order.
TPtpIpCameraConfig ParsePtpIpCameraConfig(const std::string& text)
{
    TPtpIpCameraConfig config;
    ForEachSetting(text, [&](std::string_view key, std::string_view value) {
        if (key == "personality") {
            if (value == "generic")
                config.Personality = TPtpIpCameraConfig::TPersonality::Generic;
            else if (value == "nikon")
                config.Personality = TPtpIpCameraConfig::TPersonality::Nikon;
            else if (value == "eos")
                config.Personality = TPtpIpCameraConfig::TPersonality::Eos;
            else
                throw std::invalid_argument("bad value '" + std::string(value) +
                                            "' for personality (generic, nikon, eos)");
        } else if (key == "port")
            config.Port = static_cast<int>(SettingNumber(key, value, 0, 65535));
        else if (key == "capacity")
            config.Capacity = static_cast<int>(SettingNumber(key, value, 0, 9999));
        else if (key == "stored")
            config.Stored = static_cast<int>(SettingNumber(key, value, 0, 9999));
        else if (key == "full")
            config.Full = SettingNumber(key, value, 0, 1) != 0;
        else if (key == "idle")
            config.IdleSeconds = static_cast<int>(SettingNumber(key, value, 1, 86400));
        else if (key == "rate")
            config.Rate = SettingNumber(key, value, 0, 2000000000);
        else if (key == "skew")
            config.Skew = SettingNumber(key, value, -3153600000, 3153600000);
        else if (key == "buffer")
            config.Buffer = static_cast<int>(SettingNumber(key, value, 1, 999));
        else if (key == "busy")
            config.Busy = static_cast<int>(SettingNumber(key, value, 0, 9999));
        else if (key == "affail")
            config.AfFail = static_cast<int>(SettingNumber(key, value, 0, 9999));
        else if (key == "grow")
            config.Grow = SettingNumber(key, value, -1000000000, 1000000000);
        else if (key == "record")
            config.Record = std::string(value);
        else if (key == "vanish") {
            if (value == "never")
                config.VanishInTransfer = TPtpIpCameraConfig::TVanish::Never;
            else if (value == "drop")
                config.VanishInTransfer = TPtpIpCameraConfig::TVanish::Drop;
            else if (value == "stall")
                config.VanishInTransfer = TPtpIpCameraConfig::TVanish::Stall;
            else
                throw std::invalid_argument("bad value '" + std::string(value) + "' for vanish (never, drop, stall)");
        } else if (key == "lvfps")
            config.LiveViewFps = static_cast<int>(SettingNumber(key, value, 5, 60)); // libgphoto2 waits 0.2 s for a Nikon frame
        else if (key == "lvsize")
            LiveViewSizeSetting(key, value, config.LiveViewWidth, config.LiveViewHeight);
        else
            throw std::invalid_argument("unknown setting '" + std::string(key) + "'");
    });
    if (config.Stored > config.Capacity)
        throw std::invalid_argument("stored=" + std::to_string(config.Stored) + " exceeds capacity=" +
                                    std::to_string(config.Capacity));
    // A generic PTP camera has no way to tell the initiator it could not focus.
    if (config.AfFail > 0 && config.Personality == TPtpIpCameraConfig::TPersonality::Generic)
        throw std::invalid_argument("affail needs personality=nikon or eos");
    return config;
}

struct TPtpIpCamera::TState {
    explicit TState(const TPtpIpCameraConfig& c) : Config(c), Device(TPtpDevice::Create(c)) {}

    TPtpIpCameraConfig Config;
    mutable std::mutex Lock; // guards Device and the counters below
    std::unique_ptr<TPtpDevice> Device;
    int Listener = -1;
    int Command = -1;
    int Events = -1;
    // The number given to the current command connection, which an event connection must quote to
    // be accepted.
    std::uint32_t ConnectionNumber = 0;
    int Connections = 0;
    bool Vanished = false;   // switched off: nothing served any more
    bool Stalled = false;    // connection kept, nothing answered
    // Updated for each socket Serve handles; Serve ends after IdleSeconds without any.
    TClock::time_point LastActivity = TClock::now();

    // The listener stays open, so a new initiator can still connect.
    void CloseSession()
    {
        CloseFd(Command);
        CloseFd(Events);
        Device->EndSession();
    }

    // Switched off: every connection closed, nothing listens.
    void SwitchOff()
    {
        Vanished = true;
        CloseSession();
        CloseFd(Listener);
    }
};

TPtpIpCamera::TPtpIpCamera(const TPtpIpCameraConfig& config) : state_(std::make_unique<TState>(config))
{
    TState& s = *state_;
    s.Listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s.Listener < 0)
        throw std::runtime_error(std::string("PTP/IP camera: socket: ") + std::strerror(errno));
    const int on = 1;
    ::setsockopt(s.Listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK); // never reachable from another machine
    // Port 0 lets the system choose; getsockname then reads back the port actually bound.
    address.sin_port = htons(static_cast<std::uint16_t>(config.Port));
    socklen_t length = sizeof address;
    if (::bind(s.Listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(s.Listener, 4) != 0 ||
        ::getsockname(s.Listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // errno is saved before CloseFd can overwrite it.
        const std::string reason = std::strerror(errno);
        CloseFd(s.Listener);
        throw std::runtime_error("PTP/IP camera: cannot listen on 127.0.0.1:" + std::to_string(config.Port) + ": " +
                                 reason);
    }
    port_ = ntohs(address.sin_port);
    running_ = true;
    // The thread starts last, once port_ and running_ are set.
    thread_ = std::thread([this] { Serve(); });
}

TPtpIpCamera::~TPtpIpCamera()
{
    // Serve closes the session and the listener on its way out, so the destructor only has to wait
    // for it.
    Stop();
    WaitUntilStopped();
}

std::string TPtpIpCamera::PortPath() const
{
    // Commands and events share the one port; libgphoto2 takes the event
    // port from a third field and would otherwise use 15740 for it.
    return "ptpip:127.0.0.1:" + std::to_string(port_) + ":" + std::to_string(port_);
}

void TPtpIpCamera::Stop()
{
    // Serve sees the flag at the top of its loop, within one poll timeout of at most 100 ms, and
    // SendData's throttling checks it between sleeps.
    stop_ = true;
}

void TPtpIpCamera::WaitUntilStopped()
{
    if (thread_.joinable())
        thread_.join();
}

void TPtpIpCamera::Vanish()
{
    std::lock_guard<std::mutex> guard(state_->Lock);
    // Serve then leaves at its next turn, as Vanished is set.
    state_->SwitchOff();
}

std::string TPtpIpCamera::Contents() const
{
    std::lock_guard<std::mutex> guard(state_->Lock);
    // Polling first files a picture that was finished meanwhile, so Contents includes it.
    state_->Device->Poll();
    return state_->Device->Contents();
}

namespace {

// Sends an operation's data phase; a transfer may be cut halfway by the
// configured vanishing. Returns false when the connection is gone or cut.
bool SendData(TPtpIpCamera::TState& s, std::uint32_t transaction, const TPtpResult& result,
              const std::atomic<bool>& stop)
{
    // Data comes either from a slice of a file (FileOffset and FileLength) or from the result's
    // own buffer.
    const std::uint8_t* data = result.File ? result.File->data() + result.FileOffset : result.Data.data();
    const std::size_t size = result.File ? result.FileLength : result.Data.size();
    if (!SendPacket(s.Command, ptp::kStartData, TPtpWriter().U32(transaction).U64(size).Data()))
        return false;
    // Vanishing happens halfway through a picture file, counted in the file.
    const bool mayVanish = result.File && s.Config.VanishInTransfer != TPtpIpCameraConfig::TVanish::Never;
    // Half of the whole file, not of the slice. For a 100000-byte file sent from offset 0, the
    // first chunk of 65536 would pass 50000, so it is cut to 50000 and sent as Data, not EndData.
    // A slice starting at 60000 is cut to an empty chunk at once.
    const std::size_t half = result.File ? result.File->size() / 2 : 0;
    std::size_t sent = 0;
    // do-while, so an empty payload still sends one EndData packet.
    do {
        std::size_t chunk = std::min(kDataChunk, size - sent);
        const std::size_t filePos = result.FileOffset + sent;
        const bool vanishNow = mayVanish && filePos + chunk > half;
        if (vanishNow)
            chunk = half > filePos ? half - filePos : 0;
        const bool last = !vanishNow && sent + chunk == size;
        TPtpWriter w;
        w.U32(transaction).Bytes(data + sent, chunk);
        if (!SendPacket(s.Command, last ? ptp::kEndData : ptp::kData, w.Data()))
            return false;
        sent += chunk;
        if (vanishNow) {
            // Drop switches the camera off entirely; Stall keeps the sockets open while Serve
            // stops answering.
            if (s.Config.VanishInTransfer == TPtpIpCameraConfig::TVanish::Drop)
                s.SwitchOff();
            else
                s.Stalled = true;
            return false;
        }
        // Rate is in bytes per second: a 65536-byte chunk at 65536 waits one second.
        if (s.Config.Rate > 0 && chunk > 0) {
            // Throttled in small sleeps, so a stop is not held up.
            const auto until = TClock::now() + std::chrono::microseconds(
                                                   static_cast<long long>(chunk) * 1000000 / s.Config.Rate);
            while (TClock::now() < until && !stop)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    } while (sent < size);
    return true;
}

// Reads the data phase the initiator sends with an operation.
bool ReceiveData(TPtpIpCamera::TState& s, std::vector<std::uint8_t>& data)
{
    TPacket packet;
    // The StartData payload needs its 4-byte transaction and 8-byte total length.
    if (!ReadPacket(s.Command, packet) || packet.Type != ptp::kStartData || packet.Payload.size() < 12)
        return false;
    TPtpReader r(packet.Payload);
    r.U32();
    const std::uint64_t total = r.U64();
    if (total > kMaxPacket)
        return false;
    data.clear();
    while (data.size() < total) {
        if (!ReadPacket(s.Command, packet) || (packet.Type != ptp::kData && packet.Type != ptp::kEndData) ||
            packet.Payload.size() < 4)
            return false;
        // Each Data or EndData payload starts with a 4-byte transaction, which is skipped.
        data.insert(data.end(), packet.Payload.begin() + 4, packet.Payload.end());
        if (packet.Type == ptp::kEndData)
            break;
    }
    // An EndData that arrives early, or data beyond the total, fails here.
    return data.size() == total;
}

// Sends the events the camera has for the initiator.
void SendEvents(TPtpIpCamera::TState& s)
{
    // The device's queue is emptied even without an event connection, and events taken then are
    // not sent.
    for (const TPtpEvent& e : s.Device->TakeEvents()) {
        if (s.Events < 0)
            return;
        TPtpWriter w;
        w.U16(e.Code).U32(e.Transaction);
        for (const std::uint32_t p : e.Params)
            w.U32(p);
        // A failed event send closes only the event socket; the command session goes on.
        if (!SendPacket(s.Events, ptp::kEvent, w.Data()))
            CloseFd(s.Events);
    }
}

void ServeCommand(TPtpIpCamera::TState& s, const std::atomic<bool>& stop)
{
    TPacket packet;
    if (!ReadPacket(s.Command, packet)) {
        s.CloseSession();
        return;
    }
    if (packet.Type == ptp::kProbeRequest) {
        SendPacket(s.Command, ptp::kProbeResponse, {});
        return;
    }
    // At least 10 bytes: data-phase flag, operation code and transaction id.
    if (packet.Type != ptp::kOperationRequest || packet.Payload.size() < 10) {
        s.CloseSession(); // the peer does not speak PTP/IP
        return;
    }
    TPtpReader r(packet.Payload);
    const std::uint32_t dataPhase = r.U32(); // 2: the initiator sends data
    const std::uint16_t operation = r.U16();
    const std::uint32_t transaction = r.U32();
    std::vector<std::uint32_t> params;
    // Up to five 32-bit parameters; any further bytes are ignored.
    while (r.Left() >= 4 && params.size() < 5)
        params.push_back(r.U32());

    std::vector<std::uint8_t> dataOut;
    if (dataPhase == 2 && !ReceiveData(s, dataOut)) {
        s.CloseSession();
        return;
    }
    const TPtpResult result = s.Device->Execute(operation, params, dataOut, transaction);
    if (result.HasData && !SendData(s, transaction, result, stop)) {
        // A transfer cut by vanishing has already switched off or stalled, and a stalled
        // connection must stay open.
        if (!s.Stalled && !s.Vanished)
            s.CloseSession();
        return;
    }
    TPtpWriter w;
    w.U16(result.Code).U32(transaction);
    for (const std::uint32_t p : result.Params)
        w.U32(p);
    if (!SendPacket(s.Command, ptp::kOperationResponse, w.Data())) {
        s.CloseSession();
        return;
    }
    // Events go after the response, so an initiator sees an operation's result before the events
    // it caused.
    SendEvents(s);
}

void Accept(TPtpIpCamera::TState& s)
{
    // The first packet on a new connection decides whether it is a command or an event connection.
    int fd = ::accept4(s.Listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0)
        return;
    SetTimeouts(fd);
    TPacket packet;
    // This read blocks under the lock for up to the socket timeout if the peer sends nothing.
    if (!ReadPacket(fd, packet)) {
        CloseFd(fd);
        return;
    }
    if (packet.Type == ptp::kInitCommandRequest) {
        // A new initiator takes over; an old connection is closed.
        s.CloseSession();
        s.Command = fd;
        // Numbers count up from 1 with each command connection.
        s.ConnectionNumber = static_cast<std::uint32_t>(++s.Connections);
        static const std::uint8_t kGuid[16] = {'K', 'a', 'v', 'e', 'l', 'o', 'P', 'T', 'P', 'I', 'P', 0, 0, 0, 0, 1};
        TPtpWriter w;
        w.U32(s.ConnectionNumber).Bytes(kGuid, sizeof kGuid);
        // The name goes out as one UTF-16 unit per byte, then a zero terminator and a version
        // word.
        for (const char c : std::string("Kavelo PTP/IP test camera"))
            w.U16(static_cast<unsigned char>(c));
        w.U16(0).U32(0x00010000);
        if (!SendPacket(fd, ptp::kInitCommandAck, w.Data()))
            s.CloseSession();
        return;
    }
    // An event connection is taken only while a command session is open and only with its
    // connection number; it replaces any earlier event socket.
    if (packet.Type == ptp::kInitEventRequest && packet.Payload.size() >= 4 && s.Command >= 0 &&
        TPtpReader(packet.Payload).U32() == s.ConnectionNumber) {
        CloseFd(s.Events);
        s.Events = fd;
        if (!SendPacket(fd, ptp::kInitEventAck, {}))
            CloseFd(s.Events);
        return;
    }
    // Anything else gets InitFail with reason 1 and is closed.
    SendPacket(fd, ptp::kInitFail, TPtpWriter().U32(1).Data());
    CloseFd(fd);
}

} // namespace

void TPtpIpCamera::Serve()
{
    TState& s = *state_;
    while (!stop_) {
        pollfd fds[3];
        int n = 0;
        // Set while the device reports a picture still being made, which shortens the poll to 10
        // ms so it is filed soon after it is ready.
        bool developing = false;
        {
            std::lock_guard<std::mutex> guard(s.Lock);
            if (s.Vanished)
                break;
            // A picture that has been developed meanwhile is filed and announced.
            developing = s.Device->Poll();
            if (!s.Stalled)
                SendEvents(s);
            if (std::chrono::duration_cast<std::chrono::seconds>(TClock::now() - s.LastActivity).count() >=
                s.Config.IdleSeconds)
                break;
            // While stalled nothing is polled, so poll only waits out its timeout.
            if (!s.Stalled) {
                for (const int fd : {s.Listener, s.Command, s.Events})
                    if (fd >= 0)
                        fds[n++] = pollfd{fd, POLLIN, 0};
            }
        }
        const int ready = ::poll(fds, static_cast<nfds_t>(n), developing ? 10 : 100);
        if (ready <= 0)
            continue;
        // The lock was released during poll, so Vanish may have run in between; the loop condition
        // checks for that.
        std::lock_guard<std::mutex> guard(s.Lock);
        // One socket a turn: serving it may close and reopen descriptors, so
        // the rest of this poll's answers could name another socket by now.
        for (int i = 0; i < n && !s.Vanished && !s.Stalled; ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            s.LastActivity = TClock::now();
            if (fds[i].fd == s.Listener)
                Accept(s);
            else if (fds[i].fd == s.Command)
                ServeCommand(s, stop_);
            else if (fds[i].fd == s.Events) {
                // The initiator sends nothing here but probes; an end closes the session.
                TPacket packet;
                if (!ReadPacket(s.Events, packet))
                    s.CloseSession();
                else if (packet.Type == ptp::kProbeRequest)
                    SendPacket(s.Events, ptp::kProbeResponse, {});
            }
            // Only the first ready socket is served each turn; the others are picked up by the
            // next poll.
            break;
        }
    }
    std::lock_guard<std::mutex> guard(s.Lock);
    s.CloseSession();
    CloseFd(s.Listener);
    running_ = false;
}
