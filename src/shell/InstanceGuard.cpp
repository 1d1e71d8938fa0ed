#include "shell/InstanceGuard.h"

#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>

namespace {

QString RuntimeFolder()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    return folder;
}

// A client may send at most one short line; anything longer is dropped.
constexpr qint64 MaxRequestBytes = 64;

} // namespace

TInstanceGuard::TInstanceGuard() = default;

TInstanceGuard::~TInstanceGuard()
{
    if (server_)
        server_->close();
    if (lock_)
        lock_->unlock();
}

QString TInstanceGuard::LockPath()
{
    return RuntimeFolder() + "/" + Name + ".lock";
}

QString TInstanceGuard::SocketPath()
{
    return RuntimeFolder() + "/" + Name;
}

bool TInstanceGuard::Acquire()
{
    lock_ = std::make_unique<QLockFile>(LockPath());
    // Only a dead owner makes a lock stale, never its age.
    lock_->setStaleLockTime(0);
    alreadyRunning_ = !lock_->tryLock(0);
    if (alreadyRunning_)
        lock_.reset();
    return !alreadyRunning_;
}

bool TInstanceGuard::Listen()
{
    if (alreadyRunning_)
        return false;
    server_ = std::make_unique<QLocalServer>();
    // The runtime folder is the user's own; keep the socket so as well.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    // We hold the lock, so a socket file left there is from a dead copy.
    QLocalServer::removeServer(SocketPath());
    if (!server_->listen(SocketPath())) {
        server_.reset();
        return false;
    }
    connect(server_.get(), &QLocalServer::newConnection, this, &TInstanceGuard::OnNewConnection);
    return true;
}

void TInstanceGuard::OnNewConnection()
{
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (socket->bytesAvailable() > MaxRequestBytes && !socket->canReadLine()) {
                socket->abort();
                return;
            }
            while (socket->canReadLine()) {
                const QByteArray line = socket->readLine(MaxRequestBytes).trimmed();
                if (line == ReloadRequest && OnReloadRequest)
                    OnReloadRequest();
            }
        });
    }
}

bool TInstanceGuard::SendReloadRequest(int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(SocketPath());
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(QByteArray(ReloadRequest) + "\n");
    const bool written = socket.waitForBytesWritten(timeoutMs);
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(timeoutMs);
    return written;
}
