// The panel's connection to the emulator's control channel: sends commands,
// pairs each reply with its command, passes event lines on, and connects
// again while the emulator is not there. An emulator is trusted only when the
// socket file and the program listening on it are both the user's own;
// another's is refused (replied() with no command says why) before a byte
// goes either way, and looked for again like a missing one. So is one that
// sends a line longer than kMaxLineBytes, once it has.
#pragma once

#include <QLocalSocket>
#include <QObject>
#include <QQueue>
#include <QString>
#include <QTimer>

class ControlConnection : public QObject {
    Q_OBJECT

  public:
    // The longest line taken from the emulator, its newline not counted. The
    // emulator's lines are far shorter (at most 512 bytes); a peer that sends
    // more without a newline is refused and let go, so that what the panel
    // holds of a connection stays within this.
    static constexpr qint64 kMaxLineBytes = 64 * 1024;

    explicit ControlConnection(const QString &socketPath, QObject *parent = nullptr);
    // Closes the connection without a word to anyone: the owner is going too.
    ~ControlConnection() override;

    const QString &socketPath() const { return socketPath_; }
    bool isConnected() const;
    // Sends one command line; its reply comes with replied(). Nothing is sent
    // while there is no connection.
    void send(const QString &command);

  signals:
    void connectedChanged(bool connected);
    // reply is the whole line, "ok ..." or "error: ..."; with no command, a
    // refusal of the connection itself, by the emulator or by the panel.
    void replied(const QString &command, const QString &reply);
    // An event line: its kind ("paper") and what follows it.
    void eventReceived(const QString &kind, const QString &rest);

  private:
    void tryConnect();
    void readLines();

    QString socketPath_;
    QLocalSocket socket_;
    QTimer retry_;
    QQueue<QString> pending_; // commands sent, in order, awaiting replies
    bool trusted_ = false;    // connected, and the peer is the user's own
};
