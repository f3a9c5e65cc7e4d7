/*
 * Runs HTTP requests through one shared QNetworkAccessManager, created when the first startable
 * request comes, and turns what each reply reports into queued events. start registers a Request
 * in the map of the shared State and connects the reply's signals to onProgress and onFinished,
 * which pack their findings into records for the queue; deliver later passes them to the user's
 * callback. A Request stays in the map until its final event is delivered or it is closed, and
 * whoever takes it out frees it. Nothing here is locked, so the calls, the Qt signals and
 * gevent_Tick belong on one thread.
 */
#include "ghttp.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPair>
#include <QString>
#include <QUrl>
#ifndef QT_NO_SSL
#include <QSslError>
#endif

#include <climits>
#include <cstdlib>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "glog.h"

namespace {

const size_t kDefaultMaxResponseSize = size_t(64) << 20;

enum Operation { OP_GET, OP_POST, OP_PUT, OP_DELETE };

// Owned through the map in State. Its address is also the user data of its queue entries and is
// captured by the reply's signal handlers, so it may be freed only after the entries are purged or
// delivered and the reply is disconnected.
struct Request {
  int id = 0;
  PlatformEventCallback callback = nullptr;
  void* udata = nullptr;
  // Null until the transfer starts and again once detachReply has let go of it; the signal
  // handlers test it first.
  QNetworkReply* reply = nullptr;
  // Set before the reply is aborted or dropped for its size, so that onFinished ends the request
  // with an error.
  bool tooLarge = false;
};

struct State {
  QNetworkAccessManager* manager = nullptr;
  // An entry stays while its final event waits in the queue, which lets ghttp_Close still find and
  // purge it.
  std::map<int, Request*> requests;
  int nextId = 1;
  bool ignoreSslErrors = false;
  size_t maxResponseSize = kDefaultMaxResponseSize;
};

State& state() {
  static State s;
  return s;
}

// Any negative count becomes -1, the mark for an unknown size; 3000000000 becomes INT_MAX,
// 2147483647.
int clampToInt(qint64 n) {
  if (n < 0) return -1;
  return n > INT_MAX ? INT_MAX : int(n);
}

// Every queued event carries the request as user data, so closing one request
// purges exactly its own entries. The final event hands the request over to
// this call, which frees it even when the callback raises.
void deliver(int type, void* event, void* udata) {
  Request* r = static_cast<Request*>(udata);
  PlatformEventCallback callback = r->callback;
  void* target = r->udata;
  std::unique_ptr<Request> finished;
  // Progress leaves the request registered. For a final event the id leaves the map before the
  // callback runs, so a ghttp_Close of that id from inside the callback finds nothing and cannot
  // free the request twice.
  if (type != GHTTP_PROGRESS_EVENT) {
    state().requests.erase(r->id);
    finished.reset(r);
  }
  // The request may be closed or freed by the callback: nothing below reads it.
  if (callback) callback(type, event, target);
}

// A finished reply may still be inside its own signal: it goes later. A
// running one is closed from outside its signals (the queue's callbacks run
// only in gevent_Tick), so it goes now, which also aborts its transfer.
void detachReply(Request* r, bool running) {
  QNetworkReply* reply = r->reply;
  if (!reply) return;
  // The pointer is cleared and the signals are cut before the reply goes; otherwise the abort of a
  // running transfer could come back into onFinished and queue an event for a request about to be
  // freed.
  r->reply = nullptr;
  QObject::disconnect(reply, nullptr, nullptr, nullptr);
  if (running)
    delete reply;
  else
    reply->deleteLater();
}

void queueError(Request* r) {
  gevent_EnqueueEvent(deliver, GHTTP_ERROR_EVENT, nullptr, 0, r);
}

// The response record points into its own block; moved by the queue's copy.
void fixupResponse(void* copy, const void* source, size_t) {
  auto* c = static_cast<ghttp_ResponseEvent*>(copy);
  // The source is needed only for its address. With the source at 1000 and the copy at 5000 the
  // delta is 4000, so a name at 1100 moves to 5100. The loop ends at the null name, which must
  // stay null and is not shifted.
  const std::ptrdiff_t delta =
      static_cast<const char*>(copy) - static_cast<const char*>(source);
  c->data = static_cast<const char*>(c->data) + delta;
  for (ghttp_Header* h = c->headers; h->name; ++h) {
    h->name += delta;
    h->value += delta;
  }
}

// Builds one block holding the record, the header table with its terminator, the body, and then
// each name and value with its NUL. A single block lets the queue copy it whole, and fixupResponse
// then needs only one offset for every pointer.
void queueResponse(Request* r, const QByteArray& body, int status,
                   const QList<QPair<QByteArray, QByteArray>>& headers) {
  const size_t count = size_t(headers.size());
  // The table needs one more pair than there are headers, for the null terminator. On a 64-bit
  // build with the table at offset 24 and 16 bytes a pair, two headers give 24 + 3 * 16 = 72 bytes
  // before the body.
  const size_t head = offsetof(ghttp_ResponseEvent, headers) + (count + 1) * sizeof(ghttp_Header);
  size_t total = head + size_t(body.size());
  for (const auto& h : headers) total += size_t(h.first.size()) + size_t(h.second.size()) + 2;
  // Allocated in max_align_t units so that the record at the front is aligned, rounding up: with a
  // 16-byte unit, 100 bytes take 115 / 16 = 7 units. The queue is still given the exact total.
  const size_t words = (total + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t);
  std::unique_ptr<std::max_align_t[]> block(new std::max_align_t[words]);
  char* base = reinterpret_cast<char*>(block.get());
  auto* record = reinterpret_cast<ghttp_ResponseEvent*>(base);
  char* p = base + head;
  if (!body.isEmpty()) std::memcpy(p, body.constData(), size_t(body.size()));
  // For an empty body this is a non-null pointer with size 0. No NUL follows the body, so readers
  // must go by the size.
  record->data = p;
  record->size = size_t(body.size());
  record->httpStatusCode = status;
  p += body.size();
  ghttp_Header* out = record->headers;
  for (const auto& h : headers) {
    std::memcpy(p, h.first.constData(), size_t(h.first.size()));
    p[h.first.size()] = '\0';
    out->name = p;
    p += h.first.size() + 1;
    std::memcpy(p, h.second.constData(), size_t(h.second.size()));
    p[h.second.size()] = '\0';
    out->value = p;
    p += h.second.size() + 1;
    ++out;
  }
  out->name = nullptr;
  out->value = nullptr;
  gevent_EnqueueEventWithFixup(deliver, GHTTP_RESPONSE_EVENT, base, total, r, fixupResponse);
}

// An answer from the server, whatever its status, is a response; a failure
// below HTTP is an error.
bool isHttpAnswer(QNetworkReply::NetworkError error) {
  // The tests lean on the order of Qt's error enum, where content and server errors form two
  // closed ranges. A 404 falls in the first and a 500 in the second; a refused connection is in
  // neither.
  if (error == QNetworkReply::NoError) return true;
  if (error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownContentError)
    return true;
  return error >= QNetworkReply::InternalServerError && error <= QNetworkReply::UnknownServerError;
}

void onFinished(Request* r) {
  QNetworkReply* reply = r->reply;
  if (!reply) return;
  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  const QNetworkReply::NetworkError error = reply->error();
  QByteArray body;
  // A reply without a status code is an error too, even when Qt reports no failure.
  bool ok = !r->tooLarge && isHttpAnswer(error) && status.isValid();
  if (ok) {
    // Checks the bytes actually held, in case no progress report went over the limit. A body of
    // exactly the limit is kept.
    if (size_t(reply->bytesAvailable()) > state().maxResponseSize) {
      ok = false;
      r->tooLarge = true;
    } else {
      body = reply->readAll();
    }
  }
  const auto headers = reply->rawHeaderPairs();
  // Status, error, body and headers have been read by now, since the reply is out of reach after
  // this. It is passed as not running because this code runs inside the reply's own finished
  // signal.
  detachReply(r, false);
  if (r->tooLarge)
    glog_w("HTTP response of request %d over %zu bytes: dropped", r->id,
           state().maxResponseSize);
  if (ok)
    queueResponse(r, body, status.toInt(), headers);
  else
    queueError(r);
}

void onProgress(Request* r, qint64 received, qint64 total) {
  if (!r->reply) return;
  const qint64 cap = qint64(state().maxResponseSize);
  // The announced total counts as well, so with a cap of 1000 an announced 5000 stops the transfer
  // at the first report instead of after 1000 bytes. An unknown total is -1 and never exceeds the
  // cap.
  if (received > cap || total > cap) {
    // Must come before the abort, because onFinished runs inside that call and reads the flag.
    r->tooLarge = true;
    QNetworkReply* reply = r->reply;
    reply->abort();  // finishes at once: the error is queued from there
    return;
  }
  ghttp_ProgressEvent record{clampToInt(received), total < 0 ? -1 : clampToInt(total)};
  gevent_EnqueueEvent(deliver, GHTTP_PROGRESS_EVENT, &record, sizeof record, r);
}

// A null list is valid and means no extra headers; a name paired with a null value is refused.
bool headersValid(const ghttp_Header* headers) {
  if (!headers) return true;
  for (const ghttp_Header* h = headers; h->name; ++h) {
    if (!ghttp_IsValidHeaderName(h->name, std::strlen(h->name))) return false;
    if (!h->value || !ghttp_IsValidHeaderValue(h->value, std::strlen(h->value))) return false;
  }
  return true;
}

// Header names are case-insensitive in HTTP, so a caller's "content-type" counts as
// "Content-Type".
bool hasHeader(const ghttp_Header* headers, const char* name) {
  if (!headers) return false;
  for (const ghttp_Header* h = headers; h->name; ++h)
    if (QByteArray(h->name).compare(name, Qt::CaseInsensitive) == 0) return true;
  return false;
}

// Ids run from 1 to INT_MAX and then start again at 1, which keeps 0 and negative numbers out.
// After a wrap, ids still in the map are skipped: with 1 and 2 pending, the next one is 3.
int nextId() {
  State& s = state();
  for (;;) {
    const int id = s.nextId;
    s.nextId = s.nextId == INT_MAX ? 1 : s.nextId + 1;
    if (!s.requests.count(id)) return id;
  }
}

// Registers the request before checking the arguments, so that a refused one also has an id and a
// place in the map from which its queued error is delivered.
int start(Operation op, const char* url, const ghttp_Header* headers, const void* body,
          size_t bodySize, PlatformEventCallback callback, void* udata) {
  State& s = state();
  auto* r = new Request;
  r->id = nextId();
  r->callback = callback;
  r->udata = udata;
  s.requests[r->id] = r;

  QUrl target;
  // The body limit is INT_MAX because its length is cast to int below. A null body is accepted
  // only with size 0.
  bool startable = QCoreApplication::instance() != nullptr && url != nullptr &&
                   headersValid(headers) && bodySize <= size_t(INT_MAX) &&
                   (body != nullptr || bodySize == 0);
  if (startable) {
    // Strict mode rejects a malformed URL instead of repairing it.
    target = QUrl(QString::fromUtf8(url), QUrl::StrictMode);
    const QString scheme = target.scheme().toLower();
    startable = target.isValid() && (scheme == "http" || scheme == "https") &&
                !target.host().isEmpty();
  }
  if (!startable) {
    queueError(r);
    return r->id;
  }

  if (!s.manager) {
    s.manager = new QNetworkAccessManager();
    // A host that never calls ghttp_Cleanup must not leave the manager's
    // threads running into the runtime's teardown.
    static bool registered = false;
    // Registered once, although the manager may be rebuilt many times. state() was constructed
    // before this point, so at exit its destructor runs after ghttp_Cleanup, which still needs it.
    if (!registered) {
      registered = true;
      std::atexit(ghttp_Cleanup);
    }
  }
  QNetworkRequest request(target);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       QNetworkRequest::NoLessSafeRedirectPolicy);
  if (headers)
    for (const ghttp_Header* h = headers; h->name; ++h)
      request.setRawHeader(QByteArray(h->name), QByteArray(h->value));
  const QByteArray data = bodySize ? QByteArray(static_cast<const char*>(body), int(bodySize))
                                   : QByteArray();
  // A Content-Type given by the caller wins; the form type is only the default for POST and PUT,
  // even when the body is empty.
  if ((op == OP_POST || op == OP_PUT) && !hasHeader(headers, "Content-Type"))
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QByteArray("application/x-www-form-urlencoded"));

  QNetworkReply* reply = nullptr;
  switch (op) {
    case OP_GET: reply = s.manager->get(request); break;
    case OP_POST: reply = s.manager->post(request, data); break;
    case OP_PUT: reply = s.manager->put(request, data); break;
    case OP_DELETE: reply = s.manager->deleteResource(request); break;
  }
  r->reply = reply;
  // The handlers capture the bare request pointer. That holds because detachReply disconnects them
  // before the request can be freed, both when it finishes and when it is closed.
  QObject::connect(reply, &QNetworkReply::finished, reply, [r] { onFinished(r); });
  QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                   [r](qint64 received, qint64 total) { onProgress(r, received, total); });
#ifndef QT_NO_SSL
  QObject::connect(reply, &QNetworkReply::sslErrors, reply, [r](const QList<QSslError>&) {
    // The flag is read when the signal fires, not when the request starts, so a change also
    // affects transfers already under way.
    if (state().ignoreSslErrors && r->reply) r->reply->ignoreSslErrors();
  });
#endif
  return r->id;
}

// The caller must already have taken the request out of the map. Queue entries and signal handlers
// both point at it, so they go first and the memory last.
void closeRequest(Request* r) {
  gevent_RemoveCallback(deliver, r);
  detachReply(r, true);
  delete r;
}

}  // namespace

void ghttp_Init() {}

void ghttp_Cleanup() {
  // Requests go before the manager: replies are children of the manager, and deleting it first
  // would leave their pointers dangling. The size limit and the id counter keep their values, and
  // a later request builds a new manager.
  ghttp_CloseAll();
  State& s = state();
  delete s.manager;
  s.manager = nullptr;
  s.ignoreSslErrors = false;
}

int ghttp_Get(const char* url, const ghttp_Header* headers, PlatformEventCallback callback,
              void* udata) {
  return start(OP_GET, url, headers, nullptr, 0, callback, udata);
}

int ghttp_Post(const char* url, const ghttp_Header* headers, const void* body, size_t bodySize,
               PlatformEventCallback callback, void* udata) {
  return start(OP_POST, url, headers, body, bodySize, callback, udata);
}

int ghttp_Put(const char* url, const ghttp_Header* headers, const void* body, size_t bodySize,
              PlatformEventCallback callback, void* udata) {
  return start(OP_PUT, url, headers, body, bodySize, callback, udata);
}

int ghttp_Delete(const char* url, const ghttp_Header* headers, PlatformEventCallback callback,
                 void* udata) {
  return start(OP_DELETE, url, headers, nullptr, 0, callback, udata);
}

void ghttp_Close(int id) {
  State& s = state();
  auto it = s.requests.find(id);
  if (it == s.requests.end()) return;
  Request* r = it->second;
  s.requests.erase(it);
  closeRequest(r);
}

void ghttp_CloseAll() {
  State& s = state();
  std::map<int, Request*> all;
  // The map is emptied before anything is closed, so it never holds a pointer to a freed request.
  all.swap(s.requests);
  for (auto& entry : all) closeRequest(entry.second);
}

void ghttp_IgnoreSSLErrors() {
  if (!state().ignoreSslErrors)
    glog_w("HTTP: certificate checks are off for every request until the next project");
  state().ignoreSslErrors = true;
}

void ghttp_ResetIgnoreSSLErrors() {
  State& s = state();
  // With the checks already on, pending requests and connections are left alone.
  if (!s.ignoreSslErrors) return;
  s.ignoreSslErrors = false;
  // The manager keeps connections and TLS sessions accepted while checks were
  // off; a resumed session would skip the check. It goes, with any request.
  ghttp_CloseAll();
  delete s.manager;
  s.manager = nullptr;
}

int ghttp_IsIgnoringSSLErrors() { return state().ignoreSslErrors ? 1 : 0; }

int ghttp_IsValidHeaderName(const char* name, size_t length) {
  if (!name || length == 0) return 0;
  for (size_t i = 0; i < length; ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    if (c <= 0x20 || c >= 0x7F || c == ':') return 0;
  }
  return 1;
}

// An empty value passes, as do tabs and bytes above 0x7F.
int ghttp_IsValidHeaderValue(const char* value, size_t length) {
  if (!value) return 0;
  for (size_t i = 0; i < length; ++i)
    if (value[i] == '\r' || value[i] == '\n' || value[i] == '\0') return 0;
  return 1;
}

// The handlers read the limit at each report, so a new value also applies to transfers already
// running.
void ghttp_SetMaxResponseSize(size_t bytes) {
  state().maxResponseSize = bytes ? bytes : kDefaultMaxResponseSize;
}

size_t ghttp_MaxResponseSize() { return state().maxResponseSize; }

size_t ghttp_PendingCount() { return state().requests.size(); }
