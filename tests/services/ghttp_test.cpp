// The HTTP family against a server on 127.0.0.1: methods, headers and bodies
// both ways, statuses, progress, failures, refusals and closing.
#include <gtest/gtest.h>

#include <QHostAddress>
#include <QTcpServer>

#include <algorithm>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "libs/platform/gevent.h"
#include "libs/platform/ghttp.h"
#include "servicestest.h"

namespace {

// Requests go through the ghttp_ functions to a loopback server whose handler each test can
// replace, and the events that come back are copied by record() into the shared g_events. A
// request may give several progress events but ends in one response or error, so tests wait on
// finals() instead of on the size of the vector. Waiting normally delivers events; the closing
// tests turn that off in order to catch events while they are still queued. The fixture clears
// g_events and tears down the client before the server.
struct Received {
    int type;
    void* udata;
    std::string body;
    int status = 0;
    std::multimap<std::string, std::string> headers;
    int loaded = 0, total = 0;
};

std::vector<Received> g_events;

void record(int type, void* event, void* udata)
{
    Received r{type, udata, {}, 0, {}, 0, 0};
    if (type == GHTTP_RESPONSE_EVENT) {
        auto* e = static_cast<ghttp_ResponseEvent*>(event);
        // Copies by length, since a body may hold zero bytes, and into the record's own string,
        // since tests read it after the callback has returned.
        r.body.assign(static_cast<const char*>(e->data), e->size);
        r.status = e->httpStatusCode;
        // The header array has no count; an entry with a null name ends it.
        for (const ghttp_Header* h = e->headers; h->name; ++h)
            r.headers.emplace(h->name, h->value);
    } else if (type == GHTTP_PROGRESS_EVENT) {
        auto* e = static_cast<ghttp_ProgressEvent*>(event);
        r.loaded = e->bytesLoaded;
        r.total = e->bytesTotal;
    }
    g_events.push_back(r);
}

// Counts the events that end a request, responses and errors alike; each comparison adds 1 or 0.
// The count starts afresh whenever a test clears g_events.
int finals()
{
    int n = 0;
    for (const Received& r : g_events)
        n += r.type != GHTTP_PROGRESS_EVENT;
    return n;
}

// Fixture that gives each test a new server and an empty event list. Tests derived from it share
// the library's global state, so whatever they change there has to be undone in TearDown.
class HttpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureTestApplication();
        served.reset(new LoopbackHttpServer);
        gevent_Init();
        g_events.clear();
    }
    void TearDown() override
    {
        // The network manager goes with the test, not at process exit.
        ghttp_Cleanup();
        // Passing 0 brings back the default cap, so a test that fails halfway cannot leave its
        // small cap to the next one.
        ghttp_SetMaxResponseSize(0);
        gevent_Cleanup();
        // The server goes last, once no request can still be talking to it.
        served.reset();
    }
    // Pumps until at least n requests have ended since g_events was last cleared; false means the
    // wait ran out, so callers assert on it before they read any event.
    bool waitFinals(int n) { return pumpUntil([n] { return finals() >= n; }); }

    // Made once the Qt application exists.
    std::unique_ptr<LoopbackHttpServer> served;
    LoopbackHttpServer& server() { return *served; }
    int a = 0, b = 0;
};

const char kBinary[] = "zero\0byte\0body";
// The length is given because the body has zero bytes inside: 4 + 1 + 4 + 1 + 4 = 14 bytes, which
// is sizeof less the closing zero. Taken as a C string it would end after "zero".
const QByteArray kBinaryBody(kBinary, sizeof kBinary - 1);

TEST_F(HttpTest, EveryMethodCarriesHeadersAndBodiesBothWays)
{
    // The reply repeats the method and body, which lets a response be matched to its request, and
    // sends X-Test back as X-Echo to prove the header made the round trip.
    server().setHandler([](const ServedRequest& req) {
        return LoopbackHttpServer::answer(201, req.method + ":" + req.body,
                                          {{"X-Reply", "yes"}, {"X-Echo", req.header("X-Test")}});
    });
    const ghttp_Header headers[] = {{"X-Test", "a b"}, {"Accept", "*/*"}, {nullptr, nullptr}};
    const std::string url = server().url("/path?q=1").toStdString();

    struct Case {
        const char* method;
        int id;
        std::string body;
    };
    // Filling this list starts all four requests, so they run side by side and may arrive and
    // finish in any order. The checks below therefore search by method and not by position.
    std::vector<Case> cases = {
        {"GET", ghttp_Get(url.c_str(), headers, record, &a), ""},
        {"POST", ghttp_Post(url.c_str(), headers, kBinaryBody.constData(), kBinaryBody.size(),
                            record, &a), kBinaryBody.toStdString()},
        {"PUT", ghttp_Put(url.c_str(), headers, kBinaryBody.constData(), kBinaryBody.size(),
                          record, &a), kBinaryBody.toStdString()},
        {"DELETE", ghttp_Delete(url.c_str(), headers, record, &a), ""},
    };
    ASSERT_TRUE(waitFinals(4));
    EXPECT_EQ(ghttp_PendingCount(), 0u);
    ASSERT_EQ(server().requests().size(), 4u);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        EXPECT_NE(c.id, 0);
        const ServedRequest* seen = nullptr;
        for (const ServedRequest& r : server().requests())
            if (r.method == c.method)
                seen = &r;
        ASSERT_NE(seen, nullptr);
        EXPECT_EQ(seen->path, "/path?q=1");
        EXPECT_EQ(seen->header("X-Test"), "a b");
        EXPECT_EQ(seen->body.toStdString(), c.body);
        const Received* got = nullptr;
        // With position 0, rfind can match only at the very start, so this asks whether the body
        // begins with, say, "PUT:".
        for (const Received& r : g_events)
            if (r.type == GHTTP_RESPONSE_EVENT && r.body.rfind(c.method + std::string(":"), 0) == 0)
                got = &r;
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(got->status, 201);
        EXPECT_EQ(got->body, std::string(c.method) + ":" + c.body);
        EXPECT_EQ(got->udata, &a);
        // The multimap compares names by case, so the lookup also requires the server's spelling
        // to reach the callback unchanged.
        ASSERT_EQ(got->headers.count("X-Reply"), 1u);
        EXPECT_EQ(got->headers.find("X-Reply")->second, "yes");
        EXPECT_EQ(got->headers.find("X-Echo")->second, "a b");
    }
    // Distinct ids, none 0.
    for (size_t i = 0; i < cases.size(); ++i)
        for (size_t j = i + 1; j < cases.size(); ++j)
            EXPECT_NE(cases[i].id, cases[j].id);
}

TEST_F(HttpTest, PostWithoutContentTypeGetsTheFormType)
{
    const std::string url = server().url("/").toStdString();
    ghttp_Post(url.c_str(), nullptr, "a=1", 3, record, &a);
    const ghttp_Header json[] = {{"Content-Type", "application/json"}, {nullptr, nullptr}};
    ghttp_Post(url.c_str(), json, "{}", 2, record, &a);
    ASSERT_TRUE(waitFinals(2));
    ASSERT_EQ(server().requests().size(), 2u);
    std::vector<QByteArray> types;
    for (const ServedRequest& r : server().requests())
        types.push_back(r.header("Content-Type"));
    // The two posts may arrive in either order; sorting puts "application/json" before
    // "application/x-www-form-urlencoded" whichever came first.
    std::sort(types.begin(), types.end());
    EXPECT_EQ(types[0], "application/json");
    EXPECT_EQ(types[1], "application/x-www-form-urlencoded");
}

// A 404 or 500 is still a response, with its status and body. For "/moved" the 302 is followed to
// "/here", so the callback sees 200 and "arrived" and never the redirect itself.
TEST_F(HttpTest, HttpStatusesAreResponsesAndRedirectsAreFollowed)
{
    server().setHandler([this](const ServedRequest& req) {
        if (req.path == "/moved")
            return LoopbackHttpServer::answer(302, "", {{"Location", server().url("/here")}});
        if (req.path == "/here")
            return LoopbackHttpServer::answer(200, "arrived");
        if (req.path == "/fail")
            return LoopbackHttpServer::answer(500, "broken");
        return LoopbackHttpServer::answer(404, "missing");
    });
    struct Case {
        const char* path;
        int status;
        const char* body;
    };
    const Case cases[] = {{"/nothing", 404, "missing"}, {"/fail", 500, "broken"},
                          {"/moved", 200, "arrived"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        g_events.clear();
        // The array made by url() lives only until the end of this statement, so the pointer is
        // good for the call and no longer.
        ghttp_Get(server().url(c.path).constData(), nullptr, record, &a);
        ASSERT_TRUE(waitFinals(1));
        const Received& r = g_events.back();
        EXPECT_EQ(r.type, GHTTP_RESPONSE_EVENT);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.body, c.body);
    }
}

TEST_F(HttpTest, ProgressComesBeforeTheResponseAndEndsAtTheTotal)
{
    // The body is 300 * 1024 = 307200 bytes, the figure that both the total and the last progress
    // value must reach.
    const QByteArray big(300 * 1024, 'x');
    server().setHandler([&](const ServedRequest&) { return LoopbackHttpServer::answer(200, big); });
    ghttp_Get(server().url("/big").constData(), nullptr, record, &a);
    ASSERT_TRUE(waitFinals(1));
    ASSERT_GE(g_events.size(), 2u);
    EXPECT_EQ(g_events.back().type, GHTTP_RESPONSE_EVENT);
    EXPECT_EQ(g_events.back().body.size(), size_t(big.size()));
    // Starts below 0 so that a first progress event with 0 bytes loaded passes.
    int last = -1;
    // Stops one short of the end, because the last event is the response checked above.
    for (size_t i = 0; i + 1 < g_events.size(); ++i) {
        EXPECT_EQ(g_events[i].type, GHTTP_PROGRESS_EVENT);
        EXPECT_GE(g_events[i].loaded, last);
        last = g_events[i].loaded;
        EXPECT_EQ(g_events[i].total, big.size());
    }
    EXPECT_EQ(last, big.size());
}

TEST_F(HttpTest, ResponsesOverTheCapAreErrors)
{
    // The cap is inclusive: with 1000 set, a body of exactly 1000 bytes is delivered and one of
    // 5000 ends in an error.
    ghttp_SetMaxResponseSize(1000);
    EXPECT_EQ(ghttp_MaxResponseSize(), 1000u);
    server().setHandler([](const ServedRequest& req) {
        return LoopbackHttpServer::answer(200, QByteArray(req.path == "/small" ? 1000 : 5000, 'y'));
    });
    ghttp_Get(server().url("/large").constData(), nullptr, record, &a);
    ASSERT_TRUE(waitFinals(1));
    EXPECT_EQ(g_events.back().type, GHTTP_ERROR_EVENT);
    g_events.clear();
    ghttp_Get(server().url("/small").constData(), nullptr, record, &a);
    ASSERT_TRUE(waitFinals(1));
    EXPECT_EQ(g_events.back().type, GHTTP_RESPONSE_EVENT);
    EXPECT_EQ(g_events.back().body.size(), 1000u);
    ghttp_SetMaxResponseSize(0);
    // 64 << 20 is 67108864 bytes, the default that 0 stands for.
    EXPECT_EQ(ghttp_MaxResponseSize(), size_t(64) << 20);
}

TEST_F(HttpTest, ConnectionFailuresAreErrors)
{
    quint16 closedPort;
    {
        // Listening on port 0 makes the system pick a free port. The probe closes at the end of
        // this block, which leaves a port number where nothing listens and a connection is
        // refused.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        closedPort = probe.serverPort();
    }
    const std::string refused = "http://127.0.0.1:" + std::to_string(closedPort) + "/";
    ghttp_Get(refused.c_str(), nullptr, record, &a);
    // A server that closes after half the announced body.
    server().setHandler([](const ServedRequest&) {
        // The head promises 100 bytes and only 5 follow, so the early close must count as a
        // failure and not as a short 200 response.
        return QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\nshort");
    });
    ghttp_Get(server().url("/cut").constData(), nullptr, record, &b);
    ASSERT_TRUE(waitFinals(2));
    for (const Received& r : g_events) {
        // The cut-off request may report progress before it fails, so only the final events are
        // compared.
        if (r.type != GHTTP_PROGRESS_EVENT) {
            EXPECT_EQ(r.type, GHTTP_ERROR_EVENT);
        }
    }
}

TEST_F(HttpTest, RequestsThatCannotStartEndInAnErrorAndSendNothing)
{
    // Kept in a named string because the cases below hold pointers into it for the whole loop.
    const std::string base = server().url("/").toStdString();
    // Written out as it stands, this value would end its line and add a second header to the
    // request.
    const ghttp_Header crlfValue[] = {{"X-A", "v\r\nX-Injected: 1"}, {nullptr, nullptr}};
    const ghttp_Header lfName[] = {{"X-A\nX-B", "v"}, {nullptr, nullptr}};
    const ghttp_Header colonName[] = {{"X-A: b", "v"}, {nullptr, nullptr}};
    const ghttp_Header emptyName[] = {{"", "v"}, {nullptr, nullptr}};
    const ghttp_Header nullValue[] = {{"X-A", nullptr}, {nullptr, nullptr}};
    struct Case {
        const char* label;
        const char* url;
        const ghttp_Header* headers;
    };
    const Case cases[] = {
        {"line break in a value", base.c_str(), crlfValue},
        {"line break in a name", base.c_str(), lfName},
        {"colon in a name", base.c_str(), colonName},
        {"empty name", base.c_str(), emptyName},
        {"null value", base.c_str(), nullValue},
        {"no url", nullptr, nullptr},
        {"not a url", "http://[::1", nullptr},
        {"space in url", "http://127.0.0.1:1/a b", nullptr},
        {"file scheme", "file:///etc/hostname", nullptr},
        {"ftp scheme", "ftp://127.0.0.1/", nullptr},
        {"no host", "http:///path", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        g_events.clear();
        const int id = ghttp_Get(c.url, c.headers, record, &a);
        // A request refused at once still gets an id other than 0, and its failure comes through
        // the callback like any other, so callers need only one error path.
        EXPECT_NE(id, 0);
        ASSERT_TRUE(waitFinals(1));
        // Exactly one event: no progress and no second error.
        ASSERT_EQ(g_events.size(), 1u);
        EXPECT_EQ(g_events[0].type, GHTTP_ERROR_EVENT);
    }
    // Keeps running a little longer, so that a connection opened late would still show in the
    // count.
    pumpFor(50);
    EXPECT_EQ(server().connections(), 0);
    EXPECT_EQ(ghttp_PendingCount(), 0u);
}

TEST_F(HttpTest, ClosingPurgesQueuedEventsAndAbortsRunningRequests)
{
    server().setHandler([](const ServedRequest& req) {
        // The empty answer for "/hold" is relied on to leave that request without a reply, which
        // keeps it running until it is closed.
        return req.path == "/hold" ? QByteArray() : LoopbackHttpServer::answer(200, "done");
    });
    const int held = ghttp_Get(server().url("/hold").constData(), nullptr, record, &a);
    const int answered = ghttp_Get(server().url("/now").constData(), nullptr, record, &b);
    // The final false keeps this wait from delivering events. A delivered answer would land in
    // g_events and leave nothing in the queue to purge.
    ASSERT_TRUE(pumpUntil([&] { return server().requests().size() == 2; }, 5000, false));
    // Let the answer be read and queued, without delivering it.
    ASSERT_TRUE(pumpUntil([] { return ghttp_PendingCount() == 2 && gevent_PendingCount() > 0; },
                          5000, false));
    pumpFor(30);
    // This request has its answer queued but still counts as pending, so closing it must take the
    // events out of the queue. The held one has no answer yet and must be aborted instead.
    ghttp_Close(answered);
    ghttp_Close(held);
    EXPECT_EQ(gevent_PendingCount(), 0u);
    EXPECT_EQ(ghttp_PendingCount(), 0u);
    pumpFor(50);
    // Anything that outlived the two closes would be delivered here.
    gevent_Tick();
    EXPECT_TRUE(g_events.empty());
    // Closing again, or an id never given, does nothing.
    ghttp_Close(held);
    ghttp_Close(0);
    ghttp_Close(-7);
}

TEST_F(HttpTest, CloseAllEndsEveryRequestAndLaterClosesAreHarmless)
{
    server().setHandler([](const ServedRequest& req) {
        return req.path == "/hold" ? QByteArray() : LoopbackHttpServer::answer(200, "done");
    });
    const int one = ghttp_Get(server().url("/hold").constData(), nullptr, record, &a);
    const int two = ghttp_Post(server().url("/now").constData(), nullptr, "x", 1, record, &b);
    const int bad = ghttp_Get("ftp://127.0.0.1/", nullptr, record, &b);  // its error queued
    ASSERT_TRUE(pumpUntil([&] { return server().requests().size() == 2; }, 5000, false));
    pumpFor(50);
    // All three count, each in another state: one waiting on the server, one answered but not
    // delivered, one refused before sending. A request stays pending until its final event has
    // been delivered.
    EXPECT_EQ(ghttp_PendingCount(), 3u);
    ghttp_CloseAll();
    EXPECT_EQ(ghttp_PendingCount(), 0u);
    EXPECT_EQ(gevent_PendingCount(), 0u);
    // These ids ended with CloseAll, so closing them again must change nothing.
    ghttp_Close(one);
    ghttp_Close(two);
    ghttp_Close(bad);
    pumpFor(50);
    gevent_Tick();
    EXPECT_TRUE(g_events.empty());
    // The family still works afterwards.
    ghttp_Get(server().url("/now").constData(), nullptr, record, &a);
    ASSERT_TRUE(waitFinals(1));
    EXPECT_EQ(g_events.back().type, GHTTP_RESPONSE_EVENT);
}

// Records first, so finals() sees the event even though the call then throws. Progress events pass
// without throwing, so the failure falls on the delivery that ends the request.
void throwing(int type, void* event, void* udata)
{
    record(type, event, udata);
    if (type != GHTTP_PROGRESS_EVENT)
        throw std::runtime_error("listener failed");
}

TEST_F(HttpTest, ACallbackThatThrowsStillEndsItsRequest)
{
    ghttp_Get(server().url("/").constData(), nullptr, throwing, &a);
    ASSERT_TRUE(pumpUntil([] { return gevent_PendingCount() > 0 && ghttp_PendingCount() == 1; },
                          5000, false));
    pumpFor(30);
    bool threw = false;
    // An exception leaves gevent_Tick early and may leave events queued, so the tick is repeated
    // until the final event is recorded or the queue is empty.
    while (finals() == 0 && gevent_PendingCount() > 0) {
        try {
            gevent_Tick();
        } catch (const std::runtime_error&) {
            threw = true;
        }
    }
    EXPECT_TRUE(threw);
    // The request must be let go even though its callback did not return normally.
    EXPECT_EQ(ghttp_PendingCount(), 0u);
}

TEST_F(HttpTest, IgnoringCertificateErrorsIsAFlagThatResets)
{
    EXPECT_EQ(ghttp_IsIgnoringSSLErrors(), 0);
    ghttp_IgnoreSSLErrors();
    EXPECT_EQ(ghttp_IsIgnoringSSLErrors(), 1);
    ghttp_ResetIgnoreSSLErrors();
    EXPECT_EQ(ghttp_IsIgnoringSSLErrors(), 0);
}

TEST(HttpHeaderChecks, NamesAndValues)
{
    // The explicit length 3 keeps the zero byte; built from the bare literal, the string would end
    // after "a".
    const std::string withNul("a\0b", 3);
    EXPECT_TRUE(ghttp_IsValidHeaderName("X-Token", 7));
    EXPECT_FALSE(ghttp_IsValidHeaderName("", 0));
    EXPECT_FALSE(ghttp_IsValidHeaderName("X Y", 3));
    EXPECT_FALSE(ghttp_IsValidHeaderName("X:Y", 3));
    EXPECT_FALSE(ghttp_IsValidHeaderName("X\r", 2));
    // These two bytes are one UTF-8 letter. Names refuse it, while values accept it below along
    // with spaces, colons and tabs.
    EXPECT_FALSE(ghttp_IsValidHeaderName("\xc3\xa9", 2));
    EXPECT_FALSE(ghttp_IsValidHeaderName(withNul.data(), withNul.size()));
    EXPECT_TRUE(ghttp_IsValidHeaderValue("", 0));
    EXPECT_TRUE(ghttp_IsValidHeaderValue("a b: c\t\xc3\xa9", 9));
    EXPECT_FALSE(ghttp_IsValidHeaderValue("a\nb", 3));
    EXPECT_FALSE(ghttp_IsValidHeaderValue("a\rb", 3));
    EXPECT_FALSE(ghttp_IsValidHeaderValue(withNul.data(), withNul.size()));
}

}  // namespace
