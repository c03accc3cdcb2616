#include "ControlConnection.h"

namespace {
// How often a missing emulator is looked for again.
constexpr int kRetryMs = 500;
} // namespace

ControlConnection::ControlConnection(const QString &socketPath, QObject *parent)
    : QObject(parent), socketPath_(socketPath) {
    retry_.setInterval(kRetryMs);
    retry_.setSingleShot(true);
    connect(&retry_, &QTimer::timeout, this, &ControlConnection::tryConnect);
    connect(&socket_, &QLocalSocket::connected, this, [this] { emit connectedChanged(true); });
    connect(&socket_, &QLocalSocket::disconnected, this, [this] {
        pending_.clear();
        emit connectedChanged(false);
        retry_.start();
    });
    connect(&socket_, &QLocalSocket::errorOccurred, this, [this] {
        if (socket_.state() == QLocalSocket::UnconnectedState) {
            retry_.start();
        }
    });
    connect(&socket_, &QLocalSocket::readyRead, this, &ControlConnection::readLines);
    tryConnect();
}

ControlConnection::~ControlConnection() {
    QObject::disconnect(&socket_, nullptr, this, nullptr);
    retry_.stop();
}

bool ControlConnection::isConnected() const {
    return socket_.state() == QLocalSocket::ConnectedState;
}

void ControlConnection::tryConnect() {
    if (socket_.state() == QLocalSocket::UnconnectedState) {
        socket_.connectToServer(socketPath_);
    }
}

void ControlConnection::send(const QString &command) {
    if (!isConnected()) {
        return;
    }
    pending_.enqueue(command);
    socket_.write(command.toUtf8() + '\n');
}

void ControlConnection::readLines() {
    while (socket_.canReadLine()) {
        QString line = QString::fromUtf8(socket_.readLine());
        line.chop(1);
        if (line.startsWith(QLatin1String("event "))) {
            emit eventReceived(line.mid(6));
        } else if (!pending_.isEmpty()) {
            emit replied(pending_.dequeue(), line);
        } else {
            emit replied(QString(), line); // a refusal of the connection itself
        }
    }
}
