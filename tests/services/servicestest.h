#pragma once
// Shared pieces of the platform service tests: one Qt application for the
// process, and an HTTP server on 127.0.0.1 that records what it gets and
// answers from a handler. Nothing here talks to any other address.
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>
#include <vector>

// The Qt application (with widgets) the tests share; made on first use.
void ensureTestApplication();

// Runs Qt's events and the platform queue until `done` holds or `ms` pass.
bool pumpUntil(const std::function<bool()>& done, int ms = 5000, bool tick = true);
// Runs Qt's events (not the platform queue) for `ms`.
void pumpFor(int ms);

struct ServedRequest {
  QByteArray method;
  QByteArray path;
  QList<QPair<QByteArray, QByteArray>> headers;
  QByteArray body;
  QByteArray header(const QByteArray& name) const;
};

class LoopbackHttpServer : public QObject {
public:
  // Gets each complete request; returns the whole raw answer, or an empty
  // array to hold the connection open without answering.
  typedef std::function<QByteArray(const ServedRequest&)> Handler;

  LoopbackHttpServer();
  ~LoopbackHttpServer() override;
  void setHandler(Handler handler) { handler_ = std::move(handler); }
  quint16 port() const { return server_.serverPort(); }
  QByteArray url(const char* path) const;
  const std::vector<ServedRequest>& requests() const { return requests_; }
  int connections() const { return connections_; }

  static QByteArray answer(int status, const QByteArray& body,
                           const QList<QPair<QByteArray, QByteArray>>& headers = {});

private:
  void onConnection();
  void onData(QTcpSocket* socket);

  QTcpServer server_;
  Handler handler_;
  std::vector<ServedRequest> requests_;
  QMap<QTcpSocket*, QByteArray> buffers_;
  int connections_ = 0;
};
