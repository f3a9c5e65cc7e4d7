/*
 * Gives tests a shared QApplication, time-limited event loops and a small HTTP server on the
 * loopback address. The server has no thread of its own: it accepts, reads and answers from Qt
 * signals, so a test must keep events running, for instance with pumpUntil or pumpFor, for a
 * request to be served. Incoming bytes collect per socket in buffers_ until the headers and the
 * announced body are there; the request is then recorded and handed to the handler, whose bytes go
 * back as they are.
 */
#include "servicestest.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QNetworkProxy>

#include <cstdlib>

#include "libs/platform/gevent.h"

void ensureTestApplication()
{
    static QApplication* app = nullptr;
    if (app)
        return;
    // The environment has to be settled before the QApplication below is constructed, because Qt
    // picks its platform plugin there.
    if (!std::getenv("DISPLAY"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // No proxy may carry a test's loopback request anywhere else.
    for (const char* name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY",
                             "all_proxy", "ALL_PROXY"})
        unsetenv(name);
    // Without a session bus, the toolkit's accessibility bridge would try to
    // start one and can stall the first widget; fail fast instead.
    if (!std::getenv("DBUS_SESSION_BUS_ADDRESS"))
        setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent-brivane-test-bus", 1);
    // QApplication keeps references to argc and argv, so they must live as long as it does; hence
    // the statics.
    static int argc = 1;
    static char arg0[] = "services_tests";
    static char* argv[] = {arg0, nullptr};
    app = new QApplication(argc, argv);
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
}

bool pumpUntil(const std::function<bool()>& done, int ms, bool tick)
{
    QElapsedTimer clock;
    clock.start();
    // The condition is tested before the clock, so one that already holds succeeds even with ms =
    // 0, and the last round of events still counts.
    while (!done()) {
        if (clock.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (tick)
            gevent_Tick();
    }
    return true;
}

void pumpFor(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

QByteArray ServedRequest::header(const QByteArray& name) const
{
    for (const auto& h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    return QByteArray();
}

LoopbackHttpServer::LoopbackHttpServer()
{
    // Port 0 lets the system pick a free port, which port() then reports.
    server_.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server_, &QTcpServer::newConnection, this,
                     [this] { onConnection(); });
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    server_.close();
    // keys() returns a separate list, so the disconnected handler may remove entries from buffers_
    // while abort() runs in this loop.
    for (QTcpSocket* s : buffers_.keys())
        s->abort();
}

QByteArray LoopbackHttpServer::url(const char* path) const
{
    return "http://127.0.0.1:" + QByteArray::number(port()) + path;
}

QByteArray LoopbackHttpServer::answer(int status, const QByteArray& body,
                                      const QList<QPair<QByteArray, QByteArray>>& headers)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + " Status\r\n";
    out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    out += "Connection: close\r\n";
    for (const auto& h : headers)
        out += h.first + ": " + h.second + "\r\n";
    out += "\r\n";
    out += body;
    return out;
}

void LoopbackHttpServer::onConnection()
{
    // One newConnection signal can stand for several waiting sockets, so take them until none is
    // left.
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
        ++connections_;
        socket->setParent(this);
        buffers_[socket] = QByteArray();
        QObject::connect(socket, &QTcpSocket::readyRead, this,
                         [this, socket] { onData(socket); });
        QObject::connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            buffers_.remove(socket);
            // The socket is still emitting its signal here, so it may only be deleted later.
            socket->deleteLater();
        });
    }
}

void LoopbackHttpServer::onData(QTcpSocket* socket)
{
    QByteArray& buffer = buffers_[socket];
    buffer += socket->readAll();
    const int end = buffer.indexOf("\r\n\r\n");
    if (end < 0)
        return;
    ServedRequest request;
    // Splitting at '\n' leaves a '\r' on the lines, which trimmed() takes off.
    const QList<QByteArray> lines = buffer.left(end).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    request.path = first.value(1);
    int length = 0;
    for (int i = 1; i < lines.size(); ++i) {
        const int colon = lines[i].indexOf(':');
        if (colon < 0)
            continue;
        const QByteArray name = lines[i].left(colon).trimmed();
        const QByteArray value = lines[i].mid(colon + 1).trimmed();
        request.headers.append({name, value});
        if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
            length = value.toInt();
    }
    // The 4 is the blank line's "\r\n\r\n". With end = 50 and length = 10, 64 bytes are needed;
    // until then the next readyRead parses again from the start.
    if (buffer.size() < end + 4 + length)
        return;
    request.body = buffer.mid(end + 4, length);
    buffer.clear();
    requests_.push_back(request);
    const QByteArray reply =
        handler_ ? handler_(request) : answer(200, QByteArray("ok"));
    if (!reply.isEmpty()) {
        socket->write(reply);
        // Closes only after the written reply has gone out, unlike abort().
        socket->disconnectFromHost();
    }
}
