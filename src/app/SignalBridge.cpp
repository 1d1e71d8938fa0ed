/*
 * Implements the self-pipe pattern. The constructor opens one non-blocking pipe shared by all
 * instances, installs the handler for SIGTERM and SIGINT, and watches the read end from the event
 * loop. OnReadable then drains the pipe and emits one Qt signal for each byte.
 */
#include "app/SignalBridge.h"

#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

int pipeFds[2] = {-1, -1};

extern "C" void HandleTermination(int signalNumber)
{
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    // Nothing useful to do when the pipe is full: a request is already pending.
    [[maybe_unused]] ssize_t n = ::write(pipeFds[1], &byte, 1);
}

} // namespace

TSignalBridge::TSignalBridge(QObject* parent) : QObject(parent)
{
    // The pipe is made once per process and reused by any later bridge; if pipe2 fails, no handler
    // is installed.
    if (pipeFds[0] < 0) {
        if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0)
            return;
    }
    notifier_ = new QSocketNotifier(pipeFds[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TSignalBridge::OnReadable);

    struct sigaction action = {};
    action.sa_handler = HandleTermination;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

TSignalBridge::~TSignalBridge()
{
    signal(SIGTERM, SIG_DFL);
    signal(SIGINT, SIG_DFL);
}

void TSignalBridge::OnReadable()
{
    unsigned char byte = 0;
    // Because the read end is non-blocking, the loop ends once the pipe is empty, so each pending
    // byte is emitted once.
    while (::read(pipeFds[0], &byte, 1) == 1)
        emit TerminationRequested(byte);
}
