#include "ControlConnection.h"

#include "ControlWords.h"
#include "control_channel/protocol.h"

#include "PeerCheck.h"

namespace {
// How often a missing emulator is looked for again.
constexpr int kRetryMs = 500;
} // namespace

ControlConnection::ControlConnection(const QString &socketPath, QObject *parent)
    : QObject(parent), socketPath_(socketPath) {
    retry_.setInterval(kRetryMs);
    retry_.setSingleShot(true);
    connect(&retry_, &QTimer::timeout, this, &ControlConnection::tryConnect);
    connect(&socket_, &QLocalSocket::connected, this, [this] {
        const QString refusal = untrustedPeer(socket_, socketPath_);
        if (!refusal.isEmpty()) {
            // Nothing is sent to it nor read from it; looked for again later.
            socket_.abort();
            emit replied(QString(), refusal);
            retry_.start();
            return;
        }
        trusted_ = true;
        emit connectedChanged(true);
    });
    connect(&socket_, &QLocalSocket::disconnected, this, [this] {
        if (!trusted_) {
            return; // a refused peer: never connected for the panel
        }
        trusted_ = false;
        pending_.clear();
        emit connectedChanged(false);
        retry_.start();
    });
    connect(&socket_, &QLocalSocket::errorOccurred, this, [this] {
        if (socket_.state() == QLocalSocket::UnconnectedState) {
            retry_.start();
        }
    });
    // Never more than one line and its newline waits unread: the rest stays
    // with the peer until a line has been taken.
    socket_.setReadBufferSize(kMaxLineBytes + 1);
    connect(&socket_, &QLocalSocket::readyRead, this, &ControlConnection::readLines);
    // Once the event loop runs: the owner has connected to the signals by
    // then, and sees the first connection or refusal too.
    QMetaObject::invokeMethod(this, &ControlConnection::tryConnect, Qt::QueuedConnection);
}

ControlConnection::~ControlConnection() {
    QObject::disconnect(&socket_, nullptr, this, nullptr);
    retry_.stop();
}

bool ControlConnection::isConnected() const {
    return trusted_ && socket_.state() == QLocalSocket::ConnectedState;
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
    while (trusted_ && socket_.canReadLine()) {
        QByteArray bytes = socket_.readLine();
        bytes.chop(1);
        const QString line = QString::fromUtf8(bytes);
        if (const auto event =
                control::parseEvent({bytes.constData(), static_cast<std::size_t>(bytes.size())})) {
            emit eventReceived(controlWord(event->kind), controlWord(event->rest));
        } else if (!pending_.isEmpty()) {
            emit replied(pending_.dequeue(), line);
        } else {
            emit replied(QString(), line); // a refusal of the connection itself
        }
    }
    if (trusted_ && !socket_.canReadLine() && socket_.bytesAvailable() > kMaxLineBytes) {
        // No emulator sends such a line: whatever is there, it is let go at
        // once (the disconnection is reported first) and looked for again.
        socket_.abort();
        emit replied(QString(),
                     QStringLiteral("Odrzucono połączenie z %1: wiersz dłuższy niż %2 bajtów; "
                                    "rozłączono")
                         .arg(socketPath_)
                         .arg(kMaxLineBytes));
    }
}
