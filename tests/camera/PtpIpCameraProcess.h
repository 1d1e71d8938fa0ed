#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <string>

// The PTP/IP test camera of this build (kavelo-ptpip-camera) in a process of
// its own, as a camera on the network is: libgphoto2 then shares nothing
// with it. It ends with this object, with the test process, or when idle.
// KAVELO_PTPIP_CAMERA, when set, comes before every camera's own settings
// ("personality=eos" runs a test against the EOS body).
class TPtpIpCameraProcess {
public:
    explicit TPtpIpCameraProcess(const std::string& settings)
    {
        const char* bin = std::getenv("KAVELO_BIN_DIR");
        const std::string program = std::string(bin && *bin ? bin : ".") + "/kavelo-ptpip-camera";
        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe failed");
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], STDOUT_FILENO);
            const char* common = std::getenv("KAVELO_PTPIP_CAMERA");
            const std::string all = "idle=120;" + std::string(common ? common : "") + ";" + settings;
            execl(program.c_str(), program.c_str(), "--with-parent", all.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        out_ = out[0];
        if (pid_ < 0)
            throw std::runtime_error("fork failed");
        const std::string line = ReadLine();
        const std::string prefix = "KAVELO_GPHOTO2_PORT=";
        if (line.rfind(prefix, 0) != 0)
            throw std::runtime_error(program + " did not start: \"" + line + "\"");
        port_ = line.substr(prefix.size());
    }

    ~TPtpIpCameraProcess()
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0)
            close(out_);
    }

    TPtpIpCameraProcess(const TPtpIpCameraProcess&) = delete;
    TPtpIpCameraProcess& operator=(const TPtpIpCameraProcess&) = delete;

    // The libgphoto2 port of the camera ("ptpip:127.0.0.1:PORT:PORT").
    const std::string& PortPath() const { return port_; }

    // Switched off: returns once nothing listens any more.
    void Vanish()
    {
        kill(pid_, SIGUSR1);
        if (ReadLine() != "vanished")
            throw std::runtime_error("the test camera did not switch off");
    }

    // What the card and the camera's memory hold: "card=NAME,NAME memory=N",
    // the card's pictures oldest first, and the pictures waiting in the
    // camera's memory for the computer to fetch them.
    std::string Contents()
    {
        kill(pid_, SIGUSR2);
        return ReadLine();
    }

private:
    // One line of the camera's output; a silent camera is a failed test, not a hang.
    std::string ReadLine()
    {
        std::string line;
        for (;;) {
            pollfd p{out_, POLLIN, 0};
            const int ready = poll(&p, 1, 30000);
            if (ready < 0 && errno == EINTR)
                continue; // a signal for this process, not the camera's answer
            if (ready <= 0)
                return line;
            char c = 0;
            const ssize_t n = read(out_, &c, 1);
            if (n < 0 && errno == EINTR)
                continue;
            if (n != 1 || c == '\n')
                return line;
            line += c;
        }
    }

    pid_t pid_ = -1;
    int out_ = -1;
    std::string port_;
};
