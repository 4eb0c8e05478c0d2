#pragma once

#include <QByteArray>
#include <QNetworkReply>

#include <chrono>
#include <memory>

// Bounds one network reply from outside: its body is read as it arrives, and the reply is aborted
// when the body grows past the cap (or announces a larger length) or the deadline passes, so an
// endless or trickling answer neither fills memory nor holds its caller. Set up right after the
// request is sent; the watch lives with the reply.
class BoundedReply {
public:
    enum class Stop { none, tooLarge, late };

    BoundedReply(QNetworkReply *reply, qint64 cap, std::chrono::milliseconds deadline);

    // Why the reply was aborted, once it has finished.
    Stop stop() const;
    // The whole body once the reply has finished; Stop::tooLarge (and an empty body) when what was
    // left to read passes the cap.
    QByteArray takeBody();

private:
    struct Progress;
    QNetworkReply *_reply;
    qint64 _cap;
    std::shared_ptr<Progress> _progress;
};
