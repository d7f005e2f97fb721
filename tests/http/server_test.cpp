#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "http/http_connection.h"
#include "http/id_exception.h"
#include "http/id_http_server.h"
#include "tests/support/exchange.h"
#include "tests/support/open_descriptors.h"
#include "tests/support/port_holder.h"
#include "tests/support/socket_client.h"

namespace {

using http::TIdContext;
using http::TIdHTTPRequestInfo;
using http::TIdHTTPResponseInfo;
using test_support::Exchange;
using test_support::OpenDescriptorCount;
using test_support::PortHolder;
using test_support::SocketClient;
using namespace std::chrono_literals;

constexpr auto StopLimit = 10s;

// Replaces the value of the Date line, the one that changes from run to run, once its form
// ("Sun, 06 Nov 1994 08:49:37 GMT") has been checked.
std::string WithFixedDate(std::string answer) {
  const auto begin = answer.find("\r\nDate: ");
  if (begin == std::string::npos) return answer;
  const auto value = begin + 8;
  const auto end = answer.find("\r\n", value);
  const std::string date = answer.substr(value, end - value);
  const std::string form = "Aaa, 00 Aaa 0000 00:00:00 GMT";
  bool matches = date.size() == form.size();
  for (std::size_t i = 0; matches && i < form.size(); ++i) {
    const char c = date[i];
    switch (form[i]) {
      case 'A':
        matches = c >= 'A' && c <= 'Z';
        break;
      case 'a':
        matches = c >= 'a' && c <= 'z';
        break;
      case '0':
        matches = c >= '0' && c <= '9';
        break;
      default:
        matches = c == form[i];
    }
  }
  if (matches) answer.replace(value, end - value, "<date>");
  return answer;
}

// Stops the server on another thread, so that a stop that never returns fails the test.
bool StopsWithin(http::TIdHTTPServer& server, std::chrono::seconds limit) {
  auto stopped = std::async(std::launch::async, [&server] { server.SetActive(false); });
  if (stopped.wait_for(limit) == std::future_status::ready) return true;
  ADD_FAILURE() << "stop did not return";
  stopped.wait();  // the test has failed; wait only so that nothing dangles
  return false;
}

class ServerTest : public testing::Test {
 protected:
  void SetUp() override {
    server_.Settings().DefaultPort = 0;
    server_.Settings().Bindings = {{"127.0.0.1", 0}};
    server_.Settings().ListenQueue = 15;
    server_.SetOnCommandGet(
        [this](TIdContext& context, TIdHTTPRequestInfo& request, TIdHTTPResponseInfo& response) {
          ++calls_;
          if (handler_) handler_(context, request, response);
        });
  }

  void Start() {
    server_.SetActive(true);
    ASSERT_TRUE(server_.Active());
    const auto addresses = server_.ListeningAddresses();
    ASSERT_EQ(addresses.size(), 1u);
    port_ = addresses[0].Port;
    ASSERT_NE(port_, 0);
  }

  void TearDown() override {
    if (server_.Active()) StopsWithin(server_, StopLimit);
  }

  std::string Get(std::string_view request) { return Exchange(port_, request); }

  http::TIdHTTPServer server_;
  http::TIdHTTPCommandEvent handler_;
  std::atomic<int> calls_{0};
  std::uint16_t port_ = 0;
};

void AddCrossOriginLines(TIdContext&, TIdHTTPRequestInfo&, TIdHTTPResponseInfo& response) {
  response.CustomHeaders.SetValue("Access-Control-Allow-Origin", "*");
  response.CustomHeaders.SetValue("Access-Control-Max-Age", "86400");
}

TEST_F(ServerTest, GetRoot_AnswerIsFramedByteForByteThenClosed) {
  handler_ = AddCrossOriginLines;
  Start();
  SocketClient client(port_);
  ASSERT_TRUE(client.Send("GET / HTTP/1.1\r\nHost: example.org\r\n\r\n"));
  const std::string answer = client.ReadAll();
  EXPECT_TRUE(client.SawEnd());
  EXPECT_EQ(WithFixedDate(answer),
            "HTTP/1.1 200 OK\r\n"
            "Connection: close\r\n"
            "Content-Length: 0\r\n"
            "Date: <date>\r\n"
            "Access-Control-Allow-Origin: *\r\n"
            "Access-Control-Max-Age: 86400\r\n"
            "\r\n");
}

TEST_F(ServerTest, HandlerSeesDecodedPathHeadersAndPeer) {
  std::string path, host, peer;
  handler_ = [&](TIdContext& context, TIdHTTPRequestInfo& request, TIdHTTPResponseInfo&) {
    path = request.DecodedPath;
    host = request.RequestHeaders.Value("host");
    peer = context.PeerIP;
  };
  Start();
  Get("GET /.well-known/acme-challenge/%74ok?x=1 HTTP/1.1\r\nHost: h\r\n\r\n");
  EXPECT_EQ(path, "/.well-known/acme-challenge/tok");
  EXPECT_EQ(host, "h");
  EXPECT_EQ(peer, "127.0.0.1");
}

TEST_F(ServerTest, BodyAnswerAndHeadAnswerShareTheirHeaderLines) {
  handler_ = [](TIdContext&, TIdHTTPRequestInfo&, TIdHTTPResponseInfo& response) {
    response.BodyText = "token.key-authorization";
  };
  Start();
  const std::string get = WithFixedDate(Get("GET /x HTTP/1.1\r\n\r\n"));
  const std::string head = WithFixedDate(Get("HEAD /x HTTP/1.1\r\n\r\n"));
  const std::string header_block =
      "HTTP/1.1 200 OK\r\n"
      "Connection: close\r\n"
      "Content-Type: text/html; charset=ISO-8859-1\r\n"
      "Content-Length: 23\r\n"
      "Date: <date>\r\n"
      "\r\n";
  EXPECT_EQ(get, header_block + "token.key-authorization");
  EXPECT_EQ(head, header_block);
}

TEST_F(ServerTest, LargeBodyArrivesWhole) {
  const std::string body(3 << 20, 'k');
  handler_ = [&](TIdContext&, TIdHTTPRequestInfo&, TIdHTTPResponseInfo& response) {
    response.BodyText = body;
  };
  Start();
  const std::string answer = Get("GET / HTTP/1.1\r\n\r\n");
  ASSERT_GT(answer.size(), body.size());
  EXPECT_EQ(answer.substr(answer.size() - body.size()), body);
  EXPECT_NE(answer.find("Content-Length: 3145728\r\n"), std::string::npos);
}

struct MethodCase {
  const char* comment;
  const char* request;
  bool reaches_handler;
};

void PrintTo(const MethodCase& c, std::ostream* out) {
  *out << c.comment;
}

class ServerMethods : public ServerTest, public testing::WithParamInterface<MethodCase> {};

TEST_P(ServerMethods, OnlyGetHeadAndPostReachTheHandler) {
  handler_ = AddCrossOriginLines;
  Start();
  const auto& c = GetParam();
  const std::string answer = WithFixedDate(Get(c.request));
  EXPECT_EQ(calls_.load(), c.reaches_handler ? 1 : 0) << c.comment;
  const std::string bare =
      "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 0\r\nDate: <date>\r\n";
  EXPECT_EQ(answer.substr(0, bare.size()), bare) << c.comment;
  if (!c.reaches_handler) {
    EXPECT_EQ(answer, bare + "\r\n") << c.comment;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ServerMethods,
    testing::Values(MethodCase{"GET", "GET / HTTP/1.1\r\n\r\n", true},
                    MethodCase{"HEAD", "HEAD / HTTP/1.1\r\n\r\n", true},
                    MethodCase{"POST with body", "POST / HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc",
                               true},
                    MethodCase{"small letters", "get / HTTP/1.1\r\n\r\n", true},
                    MethodCase{"OPTIONS preflight",
                               "OPTIONS / HTTP/1.1\r\nOrigin: http://a\r\n"
                               "Access-Control-Request-Method: GET\r\n\r\n",
                               false},
                    MethodCase{"PUT", "PUT / HTTP/1.1\r\nContent-Length: 1\r\n\r\nx", false},
                    MethodCase{"DELETE", "DELETE / HTTP/1.1\r\n\r\n", false},
                    MethodCase{"PUT overridden to GET",
                               "PUT / HTTP/1.1\r\nX-HTTP-Method-Override: GET\r\n\r\n", true},
                    MethodCase{"override in small letters",
                               "PUT / HTTP/1.1\r\nx-http-method-override:  head \r\n\r\n", true},
                    MethodCase{"GET overridden to DELETE",
                               "GET / HTTP/1.1\r\nX-HTTP-Method-Override: DELETE\r\n\r\n", false},
                    MethodCase{"empty override keeps the method",
                               "GET / HTTP/1.1\r\nX-HTTP-Method-Override: \r\n\r\n", true}));

TEST_F(ServerTest, OverrideToHeadSendsNoBody) {
  handler_ = [](TIdContext&, TIdHTTPRequestInfo&, TIdHTTPResponseInfo& response) {
    response.BodyText = "abc";
  };
  Start();
  const std::string answer = Get("GET / HTTP/1.1\r\nX-HTTP-Method-Override: HEAD\r\n\r\n");
  EXPECT_NE(answer.find("Content-Length: 3\r\n"), std::string::npos);
  EXPECT_EQ(answer.substr(answer.size() - 4), "\r\n\r\n");
}

TEST_F(ServerTest, HandlerFailure_Gives500WithMessageAndKeepsItsHeaders) {
  handler_ = [](TIdContext&, TIdHTTPRequestInfo&, TIdHTTPResponseInfo& response) {
    response.CustomHeaders.SetValue("Access-Control-Allow-Origin", "*");
    throw std::runtime_error("Cannot open file \"/x/tok\". No such file or directory");
  };
  Start();
  EXPECT_EQ(WithFixedDate(Get("GET /x HTTP/1.1\r\n\r\n")),
            "HTTP/1.1 500 Internal Server Error\r\n"
            "Connection: close\r\n"
            "Content-Type: text/html; charset=ISO-8859-1\r\n"
            "Content-Length: 52\r\n"
            "Date: <date>\r\n"
            "Access-Control-Allow-Origin: *\r\n"
            "\r\n"
            "Cannot open file \"/x/tok\". No such file or directory");
}

TEST_F(ServerTest, NonStandardThrow_Gives500WithAFixedMessage) {
  handler_ = [](TIdContext&, TIdHTTPRequestInfo&, TIdHTTPResponseInfo&) { throw 42; };
  Start();
  const std::string answer = Get("GET / HTTP/1.1\r\n\r\n");
  EXPECT_EQ(answer.rfind("HTTP/1.1 500 Internal Server Error\r\n", 0), 0u) << answer;
  EXPECT_NE(answer.find("\r\n\r\nThe request handler failed."), std::string::npos) << answer;
}

TEST_F(ServerTest, SocketErrorInHandler_EndsWithoutAnAnswer) {
  handler_ = [](TIdContext&, TIdHTTPRequestInfo&, TIdHTTPResponseInfo&) {
    throw http::EIdSocketError(104);
  };
  Start();
  SocketClient client(port_);
  ASSERT_TRUE(client.Send("GET / HTTP/1.1\r\n\r\n"));
  EXPECT_EQ(client.ReadAll(), "");
  EXPECT_FALSE(client.TimedOut());
}

TEST_F(ServerTest, CarriageReturnInAHeaderStaysOnOneLineWhenEchoed) {
  handler_ = [](TIdContext&, TIdHTTPRequestInfo& request, TIdHTTPResponseInfo& response) {
    response.CustomHeaders.SetValue("Access-Control-Allow-Origin",
                                    request.RequestHeaders.Value("Origin"));
  };
  Start();
  const std::string answer = Get("GET / HTTP/1.1\r\nOrigin: http://a\rSet-Cookie: x\r\n\r\n");
  EXPECT_NE(answer.find("\r\nAccess-Control-Allow-Origin: http://a Set-Cookie: x\r\n\r\n"),
            std::string::npos)
      << answer;
}

TEST_F(ServerTest, TwoRequestsOnOneConnection_OnlyTheFirstIsAnswered) {
  Start();
  SocketClient client(port_);
  ASSERT_TRUE(client.Send("GET /1 HTTP/1.1\r\nHost: a\r\n\r\nGET /2 HTTP/1.1\r\nHost: a\r\n\r\n"));
  const std::string answer = client.ReadAll();
  EXPECT_TRUE(client.SawEnd() || client.SawReset());
  EXPECT_EQ(answer.find("HTTP/1.1"), 0u);
  EXPECT_EQ(answer.find("HTTP/1.1", 1), std::string::npos) << answer;
  EXPECT_EQ(calls_.load(), 1);
}

TEST_F(ServerTest, RequestSentOneByteAtATimeIsServed) {
  handler_ = AddCrossOriginLines;
  Start();
  SocketClient client(port_);
  const std::string request =
      "POST /a HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n";
  for (const char c : request) {
    ASSERT_TRUE(client.Send(std::string_view(&c, 1)));
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_EQ(client.ReadAll().rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
  EXPECT_EQ(calls_.load(), 1);
}

// A connection's first bytes are taken before its request is read; a request longer than that
// first receive is read on from where it stopped.
TEST_F(ServerTest, ARequestLongerThanTheFirstReceiveReachesTheHandlerWhole) {
  std::string filler, last;
  handler_ = [&](TIdContext&, TIdHTTPRequestInfo& request, TIdHTTPResponseInfo&) {
    filler = request.RequestHeaders.Value("X-Filler");
    last = request.RequestHeaders.Value("X-Last");
  };
  Start();
  const std::string long_value(3 * http::HttpConnection::FirstReceiveBytes, 'f');
  const std::string answer =
      Get("GET / HTTP/1.1\r\nX-Filler: " + long_value + "\r\nX-Last: seen\r\n\r\n");
  EXPECT_EQ(answer.rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
  EXPECT_EQ(filler, long_value);
  EXPECT_EQ(last, "seen");
}

// Connections take the listener's wait between stops as a time-out of their own; a client that
// pauses longer than that, before and within its request, is still waited for.
TEST_F(ServerTest, AClientPausingLongerThanTheAcceptSliceIsServed) {
  server_.Settings().AcceptSliceMs = 50;
  handler_ = AddCrossOriginLines;
  Start();
  SocketClient client(port_);
  for (const std::string_view part : {"GET / HTTP/1.1\r\n", "Host: a\r\n", "\r\n"}) {
    std::this_thread::sleep_for(200ms);
    ASSERT_TRUE(client.Send(part));
  }
  EXPECT_EQ(client.ReadAll().rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
  EXPECT_EQ(calls_.load(), 1);
}

TEST_F(ServerTest, IdleClientsDoNotBlockOthers) {
  Start();
  std::vector<std::unique_ptr<SocketClient>> idle;
  for (int i = 0; i < 64; ++i) {
    // Paced, so that the listen queue of 15 never overflows into SYN retries.
    std::this_thread::sleep_for(1ms);
    idle.push_back(std::make_unique<SocketClient>(port_));
    ASSERT_TRUE(idle.back()->Connected());
    // A half-sent request holds its connection just like a silent one.
    if (i % 2 == 1) {
      ASSERT_TRUE(idle.back()->Send("GET / HTTP/1.1\r\nHost"));
    }
  }
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(Get("GET / HTTP/1.1\r\n\r\n").rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
  }
  EXPECT_EQ(calls_.load(), 8);
}

TEST_F(ServerTest, StopWithIdleConnectionsReturnsAndClosesThem) {
  Start();
  std::vector<std::unique_ptr<SocketClient>> idle;
  for (int i = 0; i < 32; ++i) {
    std::this_thread::sleep_for(1ms);
    idle.push_back(std::make_unique<SocketClient>(port_));
    ASSERT_TRUE(idle.back()->Connected());
  }
  // Let the listener take them all, so that they are open connections and not waiting ones.
  EXPECT_EQ(Get("GET / HTTP/1.1\r\n\r\n").rfind("HTTP/1.1 200", 0), 0u);
  ASSERT_TRUE(StopsWithin(server_, StopLimit));
  EXPECT_FALSE(server_.Active());
  for (auto& client : idle) EXPECT_TRUE(client->ClosedWithin(2000ms));
  EXPECT_FALSE(SocketClient(port_).Connected());
}

TEST_F(ServerTest, StopWaitsForARunningHandler) {
  std::promise<void> entered;
  std::atomic<bool> finished{false};
  handler_ = [&](TIdContext&, TIdHTTPRequestInfo&, TIdHTTPResponseInfo&) {
    entered.set_value();
    std::this_thread::sleep_for(300ms);
    finished = true;
  };
  Start();
  SocketClient client(port_);
  ASSERT_TRUE(client.Send("GET / HTTP/1.1\r\n\r\n"));
  ASSERT_EQ(entered.get_future().wait_for(5s), std::future_status::ready);
  ASSERT_TRUE(StopsWithin(server_, StopLimit));
  EXPECT_TRUE(finished.load());
}

TEST_F(ServerTest, ServerCanBeStartedAgainAfterAStop) {
  Start();
  ASSERT_TRUE(StopsWithin(server_, StopLimit));
  Start();
  EXPECT_EQ(Get("GET / HTTP/1.1\r\n\r\n").rfind("HTTP/1.1 200", 0), 0u);
}

TEST_F(ServerTest, RestartRightAfterServingBindsTheSamePort) {
  Start();
  for (int i = 0; i < 4; ++i) Get("GET / HTTP/1.1\r\n\r\n");
  const std::uint16_t port = port_;
  ASSERT_TRUE(StopsWithin(server_, StopLimit));
  // The server closed first, so its side of each connection now lingers in TIME_WAIT.
  server_.Settings().Bindings = {{"127.0.0.1", port}};
  ASSERT_NO_THROW(server_.SetActive(true));
  EXPECT_EQ(Get("GET / HTTP/1.1\r\n\r\n").rfind("HTTP/1.1 200", 0), 0u);
}

struct BindFailureCase {
  const char* comment;
  bool held_first;  // the held port is the first binding, else the second
};

void PrintTo(const BindFailureCase& c, std::ostream* out) {
  *out << c.comment;
}

class ServerBindFailure : public ServerTest, public testing::WithParamInterface<BindFailureCase> {};

TEST_P(ServerBindFailure, PortHeldByAnotherListener_FailsAndLeavesNothingOpen) {
  PortHolder holder;
  ASSERT_NE(holder.Port(), 0);
  const http::Binding held{"127.0.0.1", holder.Port()};
  const http::Binding free{"127.0.0.1", 0};
  server_.Settings().Bindings =
      GetParam().held_first ? std::vector{held, free} : std::vector{free, held};
  const int descriptors = OpenDescriptorCount();
  try {
    server_.SetActive(true);
    FAIL() << "start did not fail";
  } catch (const http::EIdCouldNotBindSocket& failure) {
    EXPECT_STREQ(failure.what(), "Could not bind socket. Address and port are already in use.");
  }
  EXPECT_FALSE(server_.Active());
  EXPECT_TRUE(server_.ListeningAddresses().empty());
  EXPECT_EQ(OpenDescriptorCount(), descriptors);
}

INSTANTIATE_TEST_SUITE_P(Table, ServerBindFailure,
                         testing::Values(BindFailureCase{"held port first", true},
                                         BindFailureCase{"held port second", false}));

// Only a missing right gets words of its own; any other refusal keeps the in-use text.
TEST_F(ServerTest, AddressThatCannotBeBoundFailsTheStartWithTheInUseText) {
  server_.Settings().Bindings = {{"192.0.2.1", 0}};  // TEST-NET-1: not an address of this machine
  EXPECT_THROW(
      {
        try {
          server_.SetActive(true);
        } catch (const http::EIdCouldNotBindSocket& failure) {
          EXPECT_STREQ(failure.what(),
                       "Could not bind socket. Address and port are already in use.");
          throw;
        }
      },
      http::EIdCouldNotBindSocket);
  EXPECT_FALSE(server_.Active());
}

TEST_F(ServerTest, ActiveWhileLoadingStartsAtLoaded) {
  server_.BeginLoading();
  server_.SetActive(true);
  EXPECT_FALSE(server_.Active());
  EXPECT_TRUE(server_.ListeningAddresses().empty());
  server_.Loaded();
  EXPECT_TRUE(server_.Active());
  EXPECT_EQ(server_.ListeningAddresses().size(), 1u);
}

TEST_F(ServerTest, FailedStartAtLoadedLeavesTheServerInactive) {
  PortHolder holder;
  server_.Settings().Bindings = {{"127.0.0.1", holder.Port()}};
  server_.BeginLoading();
  server_.SetActive(true);
  EXPECT_THROW(server_.Loaded(), http::EIdCouldNotBindSocket);
  EXPECT_FALSE(server_.Active());
}

TEST_F(ServerTest, Ipv6LoopbackIsServedWhereTheSystemOffersIt) {
  server_.Settings().Bindings = {{"::1", 0}};
  try {
    server_.SetActive(true);
  } catch (const http::EIdException&) {
    GTEST_SKIP() << "no IPv6 loopback here";
  }
  const auto addresses = server_.ListeningAddresses();
  ASSERT_EQ(addresses.size(), 1u);
  EXPECT_EQ(addresses[0].IP, "::1");
  SocketClient client("::1", addresses[0].Port);
  ASSERT_TRUE(client.Send("GET / HTTP/1.1\r\n\r\n"));
  EXPECT_EQ(client.ReadAll().rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
}

// Refusals: each gets its bare answer (or none), never reaches the handler, and leaves the
// server serving.
struct RefusalCase {
  const char* comment;
  std::string request;
  const char* answer_start;  // empty: no answer at all
};

void PrintTo(const RefusalCase& c, std::ostream* out) {
  *out << c.comment;
}

class ServerRefusals : public ServerTest, public testing::WithParamInterface<RefusalCase> {};

std::string HeaderLines(int count) {
  std::string lines;
  for (int i = 0; i < count; ++i) lines += "X-" + std::to_string(i) + ": v\r\n";
  return lines;
}

TEST_P(ServerRefusals, BareAnswerOrNoneThenServingGoesOn) {
  handler_ = AddCrossOriginLines;
  Start();
  const auto& c = GetParam();
  SocketClient client(port_);
  client.Send(c.request);
  const std::string answer = client.ReadAll();
  EXPECT_FALSE(client.TimedOut()) << c.comment;
  if (*c.answer_start == '\0') {
    EXPECT_EQ(answer, "") << c.comment;
  } else {
    EXPECT_EQ(answer.rfind(c.answer_start, 0), 0u) << c.comment << ": " << answer;
    EXPECT_EQ(answer.find("Access-Control"), std::string::npos) << c.comment;
    EXPECT_NE(answer.find("\r\nContent-Length: 0\r\n"), std::string::npos) << c.comment;
  }
  EXPECT_EQ(calls_.load(), 0) << c.comment;
  EXPECT_EQ(Get("GET / HTTP/1.1\r\n\r\n").rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << c.comment;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ServerRefusals,
    testing::Values(
        RefusalCase{"malformed request line", "HELLO\r\n\r\n", "HTTP/1.1 400 Bad Request\r\n"},
        RefusalCase{"over-long request line",
                    "GET /" + std::string(20000, 'a') + " HTTP/1.1\r\n\r\n",
                    "HTTP/1.1 400 Bad Request\r\n"},
        RefusalCase{"over-long header line",
                    "GET / HTTP/1.1\r\nX: " + std::string(20000, 'a') + "\r\n\r\n",
                    "HTTP/1.1 400 Bad Request\r\n"},
        RefusalCase{"Content-Length of 2^63",
                    "POST / HTTP/1.1\r\nContent-Length: 9223372036854775808\r\n\r\n",
                    "HTTP/1.1 400 Bad Request\r\n"},
        RefusalCase{"absurd chunk size",
                    "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nFFFFFFFFFFFFFFFFFF\r\n",
                    "HTTP/1.1 400 Bad Request\r\n"},
        RefusalCase{"unknown transfer coding", "POST / HTTP/1.1\r\nTransfer-Encoding: br\r\n\r\n",
                    "HTTP/1.1 400 Bad Request\r\n"},
        RefusalCase{"unknown expectation",
                    "POST / HTTP/1.1\r\nExpect: something\r\nContent-Length: 1\r\n\r\nx",
                    "HTTP/1.1 417 Expectation Failed\r\n"},
        RefusalCase{"1025 header lines", "GET / HTTP/1.1\r\n" + HeaderLines(1025) + "\r\n", ""}));

TEST_F(ServerTest, ExpectContinue_GetsAnInterimAnswerBeforeTheBody) {
  Start();
  SocketClient client(port_);
  ASSERT_TRUE(client.Send("POST / HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 4\r\n\r\n"));
  const std::string interim = "HTTP/1.1 100 Continue\r\n\r\n";
  EXPECT_EQ(client.ReadExactly(interim.size()), interim);
  ASSERT_TRUE(client.Send("body"));
  EXPECT_EQ(client.ReadAll().rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
  EXPECT_EQ(calls_.load(), 1);
}

TEST_F(ServerTest, ClientsThatVanishMidAnswerDoNotHurtTheServer) {
  const std::string body(8 << 20, 'b');
  handler_ = [&](TIdContext&, TIdHTTPRequestInfo&, TIdHTTPResponseInfo& response) {
    response.BodyText = body;
  };
  Start();
  for (int i = 0; i < 8; ++i) {
    SocketClient client(port_);
    ASSERT_TRUE(client.Send("GET / HTTP/1.1\r\n\r\n"));
    client.ReadExactly(1000);
  }
  EXPECT_EQ(Get("HEAD / HTTP/1.1\r\n\r\n").rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
}

// CPU time of the whole process so far, in milliseconds (read without opening a descriptor).
long ProcessCpuMs() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto ms = [](const timeval& t) { return t.tv_sec * 1000L + t.tv_usec / 1000; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

TEST_F(ServerTest, OutOfDescriptors_ListenerPausesInsteadOfSpinning) {
  Start();
  // The client's socket is made first: once the limit is lowered only the server's accept fails.
  SocketClient client(SocketClient::ConnectLater, "127.0.0.1", port_);
  ASSERT_TRUE(client.Opened());
  rlimit limit{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
  // The lowest free descriptor number as the limit: no new descriptor can be made.
  const int lowest_free = dup(client.Descriptor());
  close(lowest_free);
  const rlimit exhausted{static_cast<rlim_t>(lowest_free), limit.rlim_max};
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &exhausted), 0);
  const bool connected = client.Connect();
  const long before = ProcessCpuMs();
  std::this_thread::sleep_for(1s);
  const long spent = ProcessCpuMs() - before;
  setrlimit(RLIMIT_NOFILE, &limit);
  ASSERT_TRUE(connected);
  // A listener that spins on the failing accept would burn close to the whole second.
  EXPECT_LT(spent, 250);
  // With descriptors back, the waiting connection is taken and served.
  ASSERT_TRUE(client.Send("GET / HTTP/1.1\r\n\r\n"));
  const std::string answer = client.ReadExactly(16);
  EXPECT_EQ(answer.size(), 16u);
  EXPECT_EQ(answer, "HTTP/1.1 200 OK\r");
}

TEST_F(ServerTest, ManyClientsAtOnceAreAllAnswered) {
  handler_ = [](TIdContext&, TIdHTTPRequestInfo& request, TIdHTTPResponseInfo& response) {
    response.BodyText = request.DecodedPath;
  };
  Start();
  std::vector<std::future<bool>> results;
  for (int t = 0; t < 8; ++t) {
    results.push_back(std::async(std::launch::async, [this, t] {
      for (int i = 0; i < 25; ++i) {
        const std::string path = "/" + std::to_string(t) + "-" + std::to_string(i);
        const std::string answer = Get("GET " + path + " HTTP/1.1\r\n\r\n");
        if (answer.size() < path.size() || answer.substr(answer.size() - path.size()) != path) {
          return false;
        }
      }
      return true;
    }));
  }
  for (auto& result : results) EXPECT_TRUE(result.get());
  EXPECT_EQ(calls_.load(), 200);
}

struct BudgetCase {
  const char* comment;
  std::size_t answer_budget_bytes;
  std::size_t request_budget_bytes;
  const char* status_line;
};

void PrintTo(const BudgetCase& c, std::ostream* out) {
  *out << c.comment;
}

class ServerBudgets : public ServerTest, public testing::WithParamInterface<BudgetCase> {};

// The header lines count, in the request budget as the request is read, and in the answer
// budget before the header block is made: a block that does not fit is never made.
TEST_P(ServerBudgets, AnEchoOfA62KbHeaderIsServedOnlyWithRoomForItInBoth) {
  const BudgetCase& c = GetParam();
  server_.Settings().AnswerBudgetBytes = c.answer_budget_bytes;
  server_.Settings().RequestBudgetBytes = c.request_budget_bytes;
  handler_ = [](TIdContext&, TIdHTTPRequestInfo& request, TIdHTTPResponseInfo& response) {
    response.CustomHeaders.SetValue("Access-Control-Allow-Origin",
                                    request.RequestHeaders.Value("Origin"));
  };
  Start();
  const std::string answer =
      Get("GET / HTTP/1.1\r\nHost: t\r\n" + test_support::FoldedOriginHeader(62000) + "\r\n");
  EXPECT_EQ(answer.substr(0, answer.find("\r\n")), c.status_line);
  const bool echoed =
      answer.size() > 62000 &&
      answer.find("Access-Control-Allow-Origin: http://a.example ooo") != std::string::npos;
  EXPECT_EQ(echoed, std::string(c.status_line) == "HTTP/1.1 200 OK");
  // A small request and answer need no room of either.
  EXPECT_TRUE(Get("GET / HTTP/1.1\r\nHost: t\r\n\r\n").starts_with("HTTP/1.1 200 OK\r\n"));
}

INSTANTIATE_TEST_SUITE_P(
    Table, ServerBudgets,
    testing::Values(BudgetCase{"room in both", 256 * 1024, 256 * 1024, "HTTP/1.1 200 OK"},
                    BudgetCase{"an answer budget below the header block", 32 * 1024, 256 * 1024,
                               "HTTP/1.1 503 Service Unavailable"},
                    BudgetCase{"a request budget below the header line", 256 * 1024, 32 * 1024,
                               "HTTP/1.1 503 Service Unavailable"}));

TEST(ServerDefaults, EmptyBindingsListenOnAllIpv4AndIpv6Addresses) {
  http::TIdHTTPServer server;
  server.Settings().DefaultPort = 0;
  server.SetActive(true);
  const auto addresses = server.ListeningAddresses();
  ASSERT_GE(addresses.size(), 1u);
  EXPECT_EQ(addresses[0].IP, "0.0.0.0");
  if (addresses.size() == 2) {
    EXPECT_EQ(addresses[1].IP, "::");
  }
  EXPECT_LE(addresses.size(), 2u);
  EXPECT_TRUE(StopsWithin(server, StopLimit));
}

}  // namespace
