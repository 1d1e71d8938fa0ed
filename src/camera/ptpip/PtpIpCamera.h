#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// How the test camera behaves.
struct TPtpIpCameraConfig {
    // Which body it behaves as: a generic PTP camera, a Nikon DSLR (D3400) or
    // a Canon EOS (700D), as libgphoto2 2.5.30 drives them.
    enum class TPersonality { Generic, Nikon, Eos } Personality = TPersonality::Generic;
    int Port = 0;             // TCP port on 127.0.0.1; 0 takes a free one
    int Capacity = 50;        // pictures the card holds
    int Stored = 0;           // pictures on the card at the start
    bool Full = false;        // the card reports no room whatever it holds
    int IdleSeconds = 60;     // stops after this long without a packet
    long Rate = 0;            // bytes a second of picture data; 0 is as fast as possible
    long Skew = 0;            // seconds the card's pictures are dated after the camera's clock
    int Buffer = 4;           // pictures the camera's memory holds before it is busy
    int Busy = 0;             // the next this many capture requests answer DeviceBusy
    int AfFail = 0;           // the next this many captures fail to focus (nikon, eos)
    long Grow = 0;            // bytes a picture is longer than its ObjectInfo says (negative: shorter)
    std::string Record;       // a folder that gets a copy of every file a capture makes ("": none)
    // What happens halfway through the next picture transfer: nothing, the
    // camera closes its connection and stops listening (switched off), or it
    // stops answering and keeps the connection open (out of radio range).
    enum class TVanish { Never, Drop, Stall } VanishInTransfer = TVanish::Never;
    int LiveViewFps = 30;     // live view frames a second (nikon, eos)
    int LiveViewWidth = 960, LiveViewHeight = 640; // live view frame size: 960x640 or 1920x1080
};

// Parses "key=value;..." (personality = generic|nikon|eos, port, capacity,
// stored, full, idle, rate, skew, buffer, busy, affail, grow, record, vanish =
// never|drop|stall, lvfps, lvsize = 960x640|1920x1080). Raises std::invalid_argument naming the bad item.
TPtpIpCameraConfig ParsePtpIpCameraConfig(const std::string& text);

// A digital camera on the network, speaking PTP over TCP/IP to one initiator
// at a time: the init handshake, sessions, one storage with a DCIM folder,
// object handles and info, GetObject, GetPartialObject, DeleteObject, capture
// and device properties with their descriptions, as the chosen personality
// has them (see TPtpDevice). Its pictures are the simulator's specimen,
// developed with the current properties.
//
// It listens on 127.0.0.1 only and serves from a thread of its own until
// Stop(), destruction, or IdleSeconds without a packet.
class TPtpIpCamera {
public:
    // Raises std::runtime_error when it cannot listen.
    explicit TPtpIpCamera(const TPtpIpCameraConfig& config);
    ~TPtpIpCamera();
    TPtpIpCamera(const TPtpIpCamera&) = delete;
    TPtpIpCamera& operator=(const TPtpIpCamera&) = delete;

    int Port() const { return port_; }
    // The libgphoto2 port of this camera: "ptpip:127.0.0.1:PORT:PORT".
    std::string PortPath() const;

    void Stop();
    bool Running() const { return running_; }
    void WaitUntilStopped();

    // Switched off at once: every connection closed, nothing listens.
    void Vanish();
    // What the card and the camera's memory hold: "card=NAME,NAME memory=N".
    std::string Contents() const;

    struct TState;

private:
    void Serve();

    std::unique_ptr<TState> state_;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<bool> running_{false};
    std::thread thread_;
};
