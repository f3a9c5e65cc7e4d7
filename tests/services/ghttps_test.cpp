// Certificate checks: a loopback TLS server with a self-signed certificate
// (test data, made for 127.0.0.1 only) is refused until certificate errors
// are ignored, and refused again once the flag is reset.
#include <gtest/gtest.h>

#include <QFile>
#include <QHostAddress>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>

#include <memory>
#include <string>
#include <vector>

#include "libs/platform/gevent.h"
#include "libs/platform/ghttp.h"
#include "servicestest.h"

namespace {

// A small TLS server answers each complete request with 200 and counts it, while fetch() makes one
// request and returns the type of its final event. The test runs fetch() three times, with the
// ignore flag off, on and off again, and compares the results with the server's count. The count
// shows whether a request got past the handshake. record() and fetch() share g_types, so fetches
// must run one after another.
class TlsServer : public QTcpServer {
public:
    TlsServer()
    {
        QFile cert(QString(BRIVANE_TEST_DATA_DIR) + "/data/selfsigned-cert.pem");
        QFile key(QString(BRIVANE_TEST_DATA_DIR) + "/data/selfsigned-key.pem");
        cert.open(QIODevice::ReadOnly);
        key.open(QIODevice::ReadOnly);
        cert_ = QSslCertificate(cert.readAll());
        key_ = QSslKey(key.readAll(), QSsl::Rsa);
        listen(QHostAddress::LocalHost, 0);
    }
    int answered = 0;

protected:
    void incomingConnection(qintptr descriptor) override
    {
        // The server is the parent, so sockets still open are deleted along with it.
        auto* socket = new QSslSocket(this);
        socket->setSocketDescriptor(descriptor);
        socket->setLocalCertificate(cert_);
        socket->setPrivateKey(key_);
        // A request may come in pieces, so the bytes gather until the blank line that ends its
        // head. The buffer belongs to the server and not to the socket, which suits one request at
        // a time.
        QObject::connect(socket, &QSslSocket::readyRead, socket, [this, socket] {
            buffer_ += socket->readAll();
            if (!buffer_.contains("\r\n\r\n"))
                return;
            buffer_.clear();
            ++answered;
            socket->write(LoopbackHttpServer::answer(200, "secret"));
            socket->disconnectFromHost();
        });
        // Comes last, once the certificate, key and handler are in place for the handshake.
        socket->startServerEncryption();
    }

private:
    QSslCertificate cert_;
    QSslKey key_;
    QByteArray buffer_;
};

std::vector<int> g_types;
void record(int type, void*, void*)
{
    if (type != GHTTP_PROGRESS_EVENT)
        g_types.push_back(type);
}

// Returns -1 if no final event came in time, which keeps a timeout apart from a reported error.
int fetch(const std::string& url)
{
    g_types.clear();
    ghttp_Get(url.c_str(), nullptr, record, nullptr);
    pumpUntil([] { return !g_types.empty(); }, 10000);
    return g_types.empty() ? -1 : g_types[0];
}

TEST(HttpsTest, SelfSignedIsRefusedUnlessCertificateErrorsAreIgnored)
{
    ensureTestApplication();
    // Without TLS support every fetch would fail, and the refusals would prove nothing.
    if (!QSslSocket::supportsSsl())
        GTEST_SKIP() << "no TLS library";
    gevent_Init();
    std::unique_ptr<TlsServer> server(new TlsServer);
    ASSERT_TRUE(server->isListening());
    const std::string url = "https://127.0.0.1:" + std::to_string(server->serverPort()) + "/";

    EXPECT_EQ(fetch(url), GHTTP_ERROR_EVENT);
    ghttp_IgnoreSSLErrors();
    EXPECT_EQ(fetch(url), GHTTP_RESPONSE_EVENT);
    EXPECT_EQ(server->answered, 1);
    ghttp_ResetIgnoreSSLErrors();
    // Checked again: no connection or TLS session of before is resumed.
    EXPECT_EQ(fetch(url), GHTTP_ERROR_EVENT);
    // Still 1: the third request was stopped before it reached the server's handler.
    EXPECT_EQ(server->answered, 1);
    ghttp_Cleanup();
    server.reset();
    gevent_Cleanup();
}

}  // namespace
