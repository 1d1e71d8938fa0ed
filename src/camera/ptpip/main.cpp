// kavelo-ptpip-camera: a camera on the network for trying the camera bridge
// without a camera, and for its tests. Prints the libgphoto2 port to use and
// serves until it has been idle for a while, or until SIGTERM or SIGINT.
// SIGUSR1 switches the camera off at once (it then prints "vanished");
// SIGUSR2 prints what the card and the camera's memory hold
// ("card=NAME,NAME memory=N").

#include "camera/ptpip/PtpIpCamera.h"

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <exception>
#include <string>

int main(int argc, char** argv)
{
    std::string settings;
    bool withParent = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "-h" || a == "--help") {
            std::printf("Usage: kavelo-ptpip-camera [--with-parent] [key=value;...]\n"
                        "  personality=generic|nikon|eos   the body it behaves as (generic)\n"
                        "  port=N        TCP port on 127.0.0.1 (default: a free one)\n"
                        "  capacity=N    pictures the card holds (50)\n"
                        "  stored=N      pictures on the card at the start (0)\n"
                        "  full=0|1      the card reports no room\n"
                        "  skew=S        the card's pictures are dated S seconds after the camera's clock\n"
                        "  buffer=N      pictures the camera's memory holds (4)\n"
                        "  busy=N        the next N capture requests answer DeviceBusy\n"
                        "  affail=N      the next N captures fail to focus (nikon, eos)\n"
                        "  grow=B        pictures are B bytes longer than their ObjectInfo says (<0: shorter)\n"
                        "  record=DIR    a copy of every file a capture makes goes to DIR\n"
                        "  idle=S        stop after S seconds without a packet (60)\n"
                        "  rate=B        bytes a second of picture data (0: unlimited)\n"
                        "  vanish=never|drop|stall   halfway through the next download\n"
                        "  lvfps=N       live view frames a second, 5-60 (30; nikon, eos)\n"
                        "  lvsize=960x640|1920x1080  live view frame size (960x640)\n"
                        "  --with-parent stop when the program that started it ends\n");
            return 0;
        }
        if (a == "--with-parent")
            withParent = true;
        else
            settings += a + ";";
    }
    // The signals are taken here, by sigtimedwait, not by handlers.
    sigset_t signals;
    sigemptyset(&signals);
    for (const int s : {SIGTERM, SIGINT, SIGUSR1, SIGUSR2})
        sigaddset(&signals, s);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    const pid_t parent = getppid();
    if (withParent)
        prctl(PR_SET_PDEATHSIG, SIGTERM);
    try {
        TPtpIpCamera camera(ParsePtpIpCameraConfig(settings));
        std::printf("KAVELO_GPHOTO2_PORT=%s\n", camera.PortPath().c_str());
        std::fflush(stdout);
        while (camera.Running()) {
            const timespec turn{0, 200 * 1000 * 1000};
            const int s = sigtimedwait(&signals, nullptr, &turn);
            if (s == SIGTERM || s == SIGINT || (withParent && getppid() != parent))
                break;
            if (s == SIGUSR1) {
                camera.Vanish();
                std::printf("vanished\n");
                std::fflush(stdout);
            }
            if (s == SIGUSR2) {
                std::printf("%s\n", camera.Contents().c_str());
                std::fflush(stdout);
            }
        }
        camera.Stop();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kavelo-ptpip-camera: %s\n", e.what());
        return 1;
    }
    return 0;
}
