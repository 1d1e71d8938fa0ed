#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

// The per-user marker "RARUR_IDAZU": a lock file in the runtime folder (the
// system drops it with the process) and a local socket beside it on which an
// outside program (the setup wizard) may ask the running copy to reload its
// configuration.
class TInstanceGuard : public QObject {
    Q_OBJECT
public:
    static constexpr const char* Name = "RARUR_IDAZU";
    // The one request an outside program may send, as a line.
    static constexpr const char* ReloadRequest = "RELOAD";

    TInstanceGuard();
    ~TInstanceGuard() override;

    // False when another copy holds the lock, or the lock cannot be made.
    bool Acquire();
    bool AlreadyRunning() const { return alreadyRunning_; }

    // Starts listening for requests; only after Acquire succeeded.
    bool Listen();
    // Called on the UI thread for every valid reload request.
    std::function<void()> OnReloadRequest;

    static QString LockPath();
    static QString SocketPath();

    // For outside programs: asks a running copy to reload; false when none
    // answers.
    static bool SendReloadRequest(int timeoutMs = 1000);

private:
    void OnNewConnection();

    std::unique_ptr<QLockFile> lock_;
    std::unique_ptr<QLocalServer> server_;
    bool alreadyRunning_ = true;
};
