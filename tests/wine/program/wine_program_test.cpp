// The real Windows program under Wine, on port 80 of a network namespace of its own: what it
// serves, its hidden windows, the box of a failed start, and how it ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/artifacts.h"
#include "tests/support/device_names.h"
#include "tests/support/http_answer.h"
#include "tests/support/loopback.h"
#include "tests/support/port_holder.h"
#include "tests/support/socket_client.h"
#include "tests/wine/program/program_checks.h"
#include "tests/wine/program/wine_session.h"

namespace wine_program_test {
namespace {

using test_support::ChildProcess;
using test_support::HttpAnswer;
using test_support::PortHolder;
using test_support::ToolResult;

// This bounds the polling for a window and is not a fixed wait: a box that shows after one second
// is reported at the next poll.
constexpr auto BoxLimit = 30000ms;

const char* const Program = "C:\\ct\\challenge-tray.exe";
const char* const SecondProgram = "C:\\second\\challenge-tray.exe";
const char* const ChallengeFolder = "C:\\ct\\";
constexpr const char* ChallengeToken = "Xq3-tok_EN9";
constexpr const char* KeyAuthorization = "Xq3-tok_EN9.kEy-AuTh_0rization";
// This is a std::string, unlike the constants above, so that `Prefix + ChallengeToken` joins text;
// two `const char*` cannot be added.
const std::string Prefix = "/.well-known/acme-challenge/";

// Quit1 is the program's one menu item, so it has the first command number.
constexpr int Quit1Command = 1;

// A regular expression for the whole text of the box, hence the escaped periods. Only the address
// may vary, as eight upper-case hexadecimal digits.
const char* const BindFailureText =
    "Exception EIdCouldNotBindSocket in module challenge-tray\\.exe at [0-9A-F]{8}\\.\r\n"
    "Could not bind socket\\. Address and port are already in use\\.\r\n";

// The leading line break ends the header before these, so the match starts at the beginning of a
// line. The text is compared with ends_with, so these headers must come last in the head and in
// this order.
const char* const CorsHeaders =
    "\r\nAccess-Control-Allow-Origin: *\r\n"
    "Access-Control-Allow-Headers: *\r\n"
    "Access-Control-Allow-Methods: *\r\n"
    "Access-Control-Allow-Credentials: true\r\n"
    "Access-Control-Expose-Headers: WWW-Authenticate,Access-Control-Allow-Origin\r\n"
    "Access-Control-Max-Age: 86400\r\n";

HttpAnswer Fetch(const std::string& ip, const std::string& request) {
  return test_support::FetchAnswer(ip, HttpPort, request, 20000ms);
}

HttpAnswer Request(const std::string& method, const std::string& target,
                   const std::string& ip = "127.0.0.1") {
  return Fetch(ip,
               method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\n\r\n");
}

// The tests share one session and its drive C:, so a file that one test writes is still there for
// the next unless it is removed. Each program start therefore gets a log name of its own, and
// extra tokens have names of their own.
class WineProgramTest : public testing::Test {
 protected:
  WineSession& Wine() const { return WineSession::Get(); }

  // Writing the file again before each test replaces its content, so no test depends on what an
  // earlier one left in it.
  void SetUp() override { WriteChallengeFile(ChallengeToken, KeyAuthorization); }

  void WriteChallengeFile(const std::string& token, const std::string& content) const {
    // The stream is a temporary: it is flushed and closed at the end of this statement, so the
    // file is whole before the next request asks for it.
    std::ofstream(Wine().OnDriveC("ct/" + token), std::ios::binary) << content;
  }

  void ExpectServesChallenge(const std::string& ip) const {
    SCOPED_TRACE("over " + ip);
    const HttpAnswer answer = Request("GET", Prefix + ChallengeToken, ip);
    EXPECT_EQ(answer.status, 200) << answer.head;
    EXPECT_EQ(answer.body, KeyAuthorization);
  }

  // Asks the running program to end through its application window, and expects exit code 0.
  void EndWith(ChildProcess& running, const std::vector<std::string>& probe_arguments,
               const std::string& log) const {
    // The probe only delivers the request, and its exit code says whether that worked. The program
    // ends in its own time, so its exit is waited for separately.
    const ToolResult asked = Wine().Probe(probe_arguments);
    EXPECT_EQ(asked.exit_code, 0) << asked.output;
    EXPECT_EQ(running.WaitForExit(ExitLimit), 0) << Wine().LogOf(log);
  }

  // Whether a process's log shows the text within the start limit.
  bool WaitForOutput(const std::string& log, const std::string& text) const {
    // The log is read afresh on each round, and the text may stand anywhere in it. Callers include
    // the line end, as in "holding\n", so that a half-written line does not count.
    const auto deadline = std::chrono::steady_clock::now() + StartLimit;
    while (std::chrono::steady_clock::now() < deadline) {
      if (Wine().LogOf(log).find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(RetryInterval);
    }
    return false;
  }

  // The X window id of a window whose name matches, once one shows.
  std::optional<std::string> WaitForWindow(const std::string& name) const {
    const auto deadline = std::chrono::steady_clock::now() + BoxLimit;
    while (std::chrono::steady_clock::now() < deadline) {
      // `name` is a regular expression to xdotool, so callers anchor it with ^ and $ to match a
      // whole title. The search fails while no window matches, which here means trying again; of
      // several ids the first is taken.
      const ToolResult found = Wine().XTool({"xdotool", "search", "--name", name});
      std::smatch id;
      if (found.exit_code == 0 && std::regex_search(found.output, id, std::regex("[0-9]+"))) {
        return id.str();
      }
      std::this_thread::sleep_for(RetryInterval);
    }
    return std::nullopt;
  }

  // Expects the "Application Error" box of a failed start, with the bind failure, and closes it
  // with Enter; the program then ends with exit code 1.
  void ExpectBindFailureBox(ChildProcess& refused, const std::string& log) const {
    const auto box = WaitForWindow("^Application Error$");
    // A failed ASSERT leaves only this helper, not the test that called it, so the caller's later
    // checks still run.
    ASSERT_TRUE(box.has_value()) << Wine().LogOf(log);
    // This must be checked before Enter is pressed: it shows that the program waits for the answer
    // to the box.
    EXPECT_TRUE(refused.Running()) << "ended without waiting for OK";

    // The box as the system sees it: no owner window, task-modal (the program's other windows
    // take no input), one OK button, an icon, and the text.
    const ToolResult seen = Wine().Probe({"box", "Application Error"});
    ASSERT_EQ(seen.exit_code, 0) << seen.output;
    // The probe prints four lines of facts, then "--", then the box's text. With the facts
    // expected below, 55 characters long, the separator is at 55 and the text starts at 58, past
    // the marker's three characters.
    const std::size_t separator = seen.output.find("--\n");
    ASSERT_NE(separator, std::string::npos) << seen.output;
    EXPECT_EQ(seen.output.substr(0, separator),
              "owner: none\nbuttons: 1\nicon: some\nothers disabled: yes\n");
    const std::string text = seen.output.substr(separator + 3);
    EXPECT_TRUE(std::regex_match(text, std::regex(BindFailureText))) << text;
    // Which icon it shows, a screenshot tells.
    const ToolResult shot = Wine().XTool(
        {"import", "-window", "root", test_support::ArtifactPath("wine-" + log + ".png")});
    // The picture has to be taken while the box is open, since Enter closes it. The log name goes
    // into the file name whole, as in "wine-second.log.png".
    EXPECT_EQ(shot.exit_code, 0) << shot.output;

    // Without a window manager nobody gives the box the focus: give it, then press Enter.
    const ToolResult focus = Wine().XTool({"xdotool", "windowfocus", "--sync", *box});
    EXPECT_EQ(focus.exit_code, 0) << focus.output;
    // No window is named here, so the key goes to whichever has the focus. That is why the step
    // before waits, with --sync, until the box has it.
    const ToolResult enter = Wine().XTool({"xdotool", "key", "Return"});
    EXPECT_EQ(enter.exit_code, 0) << enter.output;
    EXPECT_EQ(refused.WaitForExit(ExitLimit), 1) << Wine().LogOf(log);
    EXPECT_EQ(Wine().LogOf(log), "") << "nothing is written on Windows";
  }
};

TEST_F(WineProgramTest, ServesOverIPv4AndIPv6WithHiddenWindowsAndEndsWithZeroOnClose) {
  auto running = StartServing(Program, "serves.log");
  ExpectServesChallenge("127.0.0.1");
  // Checked apart from the program, so that a namespace without ::1 is reported as such and not as
  // a failure to serve.
  ASSERT_TRUE(test_support::HasIPv6Loopback()) << "no IPv6 loopback in the namespace";
  ExpectServesChallenge("::1");

  // The application window: hidden, its caption emptied at start-up.
  const ToolResult application = Wine().Probe({"window", "TApplication"});
  EXPECT_EQ(application.exit_code, 0);
  // Only the first three lines matter here, so anything the probe prints after them is ignored;
  // the main window below is compared in full, with its client size.
  EXPECT_TRUE(application.output.starts_with("visible: no\ncaption: \nowner: none\n"))
      << application.output;
  // The main window: made after the components, hidden, owned by the application window.
  const ToolResult form = Wine().Probe({"window", "TForm2"});
  EXPECT_EQ(form.exit_code, 0);
  EXPECT_EQ(form.output, "visible: no\ncaption: Form2\nowner: TApplication\nclient: 447x201\n");
  ExpectNothingOnTheScreen();

  // Ending stops the listener first: an idle connection is closed without an answer.
  test_support::SocketClient idle("127.0.0.1", HttpPort);
  // The connection must stand before the program is asked to end, or its closing would prove
  // nothing.
  ASSERT_TRUE(idle.Connected());
  EndWith(*running, {"post", "TApplication", "close"}, "serves.log");
  const auto left = idle.ReadToClose(1000ms);
  // No value means that the connection did not close in time; an empty string means that it closed
  // without a byte sent. The two checks tell these apart.
  ASSERT_TRUE(left.has_value()) << "the idle connection is still open";
  EXPECT_EQ(*left, "") << "an idle connection gets no answer";
  EXPECT_EQ(Wine().LogOf("serves.log"), "");
  ExpectPort80Free();
}

TEST_F(WineProgramTest, AnswersLikeTheLinuxProgram) {
  auto running = StartServing(Program, "answers.log");

  {
    SCOPED_TRACE("GET, HEAD and POST reach the handler");
    // The key authorization has 30 characters, so this is the line "Content-Length: 30". The line
    // breaks on both sides keep a longer number, such as 300, from matching.
    const std::string length =
        "\r\nContent-Length: " + std::to_string(std::string(KeyAuthorization).size()) + "\r\n";
    for (const char* method : {"GET", "HEAD", "POST"}) {
      SCOPED_TRACE(method);
      const HttpAnswer answer = Request(method, Prefix + ChallengeToken);
      EXPECT_EQ(answer.status, 200);
      // HEAD has no body but must still announce the length that GET would send, which the next
      // check asks of all three methods.
      EXPECT_EQ(answer.body, std::string(method) == "HEAD" ? "" : KeyAuthorization);
      EXPECT_NE(answer.head.find(length), std::string::npos) << answer.head;
      EXPECT_TRUE(answer.head.ends_with(CorsHeaders)) << answer.head;
    }
  }
  {
    SCOPED_TRACE("another method gets 200 with no body and no cross-origin headers");
    const HttpAnswer answer = Request("PUT", Prefix + ChallengeToken);
    EXPECT_TRUE(answer.head.starts_with("HTTP/1.1 200 OK\r\n")) << answer.head;
    EXPECT_EQ(answer.body, "");
    EXPECT_EQ(answer.head.find("Access-Control-"), std::string::npos) << answer.head;
  }
  {
    SCOPED_TRACE("a missing file");
    const std::string text = Wine().ErrorText(2);
    // An empty system text would leave the expected body without its reason, so the test stops
    // here instead of comparing against it.
    ASSERT_FALSE(text.empty());
    const HttpAnswer answer = Request("GET", Prefix + "no-such-token");
    EXPECT_EQ(answer.status, 500);
    EXPECT_EQ(answer.body,
              "Cannot open file \"" + std::string(ChallengeFolder) + "no-such-token\". " + text);
    EXPECT_EQ(answer.head.find("Access-Control-"), std::string::npos) << answer.head;
  }
  {
    SCOPED_TRACE("concurrent readers, while another reader holds the file");
    std::string content(64 * 1024, '\0');
    // The letters A to Z repeat through all 65536 bytes, ending with P, so a short answer or a
    // wrong byte fails the comparison with the whole content.
    for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>('A' + i % 26);
    WriteChallengeFile("shared-token", content);
    const std::string stop = Wine().OnDriveC("ct/stop-reader");
    auto reader = Wine().StartProbe({"hold", "C:\\ct\\shared-token", "read", "C:\\ct\\stop-reader"},
                                    "reader.log");
    // The clients start only once the probe reports that it has the file open; otherwise the
    // requests could run before there is another reader.
    ASSERT_TRUE(WaitForOutput("reader.log", "holding\n")) << Wine().LogOf("reader.log");
    constexpr int Clients = 16;
    constexpr int RequestsPerClient = 4;
    std::atomic<int> served{0};
    // Each thread writes only its own element and the vector never grows, so no lock is needed. An
    // element keeps its client's last failure; the shared counter is atomic.
    std::vector<std::string> failures(Clients);
    std::vector<std::thread> clients;
    for (int c = 0; c < Clients; ++c) {
      // `c` is captured by value because the loop goes on changing it. The rest is captured by
      // reference, which holds because all threads are joined within this block.
      clients.emplace_back([&, c] {
        for (int r = 0; r < RequestsPerClient; ++r) {
          const HttpAnswer answer = Request("GET", Prefix + "shared-token");
          if (answer.status == 200 && answer.body == content) {
            ++served;
          } else {
            failures[c] = std::to_string(answer.status) + " " + answer.body.substr(0, 200);
          }
        }
      });
    }
    for (std::thread& client : clients) client.join();
    // 16 clients with 4 requests each make 64 whole answers; one refused or incomplete answer
    // lowers the count.
    EXPECT_EQ(served.load(), Clients * RequestsPerClient);
    for (const std::string& failure : failures) EXPECT_TRUE(failure.empty()) << failure;
    // The stop file lets the reader go. It is written only after all clients are joined, so the
    // file stays held during every request.
    std::ofstream(stop) << "stop";
    EXPECT_EQ(reader->WaitForExit(ExitLimit), 0) << Wine().LogOf("reader.log");
  }
  {
    SCOPED_TRACE("a writer that holds the file");
    WriteChallengeFile("written-token", "written whole");
    const std::string text = Wine().ErrorText(32);
    ASSERT_FALSE(text.empty());
    auto writer = Wine().StartProbe(
        {"hold", "C:\\ct\\written-token", "write", "C:\\ct\\stop-writer"}, "writer.log");
    ASSERT_TRUE(WaitForOutput("writer.log", "holding\n")) << Wine().LogOf("writer.log");
    const HttpAnswer refused = Request("GET", Prefix + "written-token");
    EXPECT_EQ(refused.status, 500);
    EXPECT_EQ(refused.body,
              "Cannot open file \"" + std::string(ChallengeFolder) + "written-token\". " + text);
    std::ofstream(Wine().OnDriveC("ct/stop-writer")) << "stop";
    // The writer's exit is awaited before the same file is asked for again: by then its handle is
    // closed, and the 200 below shows that the hold alone caused the refusal.
    EXPECT_EQ(writer->WaitForExit(ExitLimit), 0) << Wine().LogOf("writer.log");
    const HttpAnswer served = Request("GET", Prefix + "written-token");
    EXPECT_EQ(served.status, 200);
    EXPECT_EQ(served.body, "written whole");
  }

  // Log-off: the program consents, then ends by itself with exit code 0.
  const ToolResult asked = Wine().Probe({"end-session", "TApplication"});
  EXPECT_EQ(asked.exit_code, 0) << asked.output;
  // The answer to the query comes first in the probe's output; what follows it is not compared.
  EXPECT_TRUE(asked.output.starts_with("query: 1\n")) << asked.output;
  EXPECT_EQ(running->WaitForExit(ExitLimit), 0) << Wine().LogOf("answers.log");
  ExpectPort80Free();
}

// A name as it stands in a request target: a blank is "%20".
std::string BlanksEscaped(const std::string& name) {
  std::string escaped;
  // Both arms must be strings, hence the one-character string for `c`. "a b" becomes "a%20b";
  // characters other than the blank pass unchanged.
  for (const char c : name) escaped += c == ' ' ? std::string("%20") : std::string(1, c);
  return escaped;
}

TEST_F(WineProgramTest, DeviceNamesAreFileNamesInTheFolderAndNoDeviceIsOpened) {
  auto running = StartServing(Program, "devices.log");
  const std::string not_found = Wine().ErrorText(2);
  ASSERT_FALSE(not_found.empty());
  for (const test_support::DeviceName& c : test_support::DeviceNames) {
    SCOPED_TRACE(c.name);
    // The answer of any missing file: the file in the folder, the system's "not found".
    const HttpAnswer answer = Request("GET", Prefix + BlanksEscaped(c.name));
    EXPECT_EQ(answer.status, 500);
    // The request uses `name`, but the message is expected to show `file_name`, the name the
    // program looks for in its folder.
    EXPECT_EQ(answer.body, "Cannot open file \"" + std::string(ChallengeFolder) + c.file_name +
                               "\". " + not_found);
    EXPECT_EQ(answer.head.find("Access-Control-"), std::string::npos) << answer.head;
  }
  {
    SCOPED_TRACE("a file of such a name is what is served, never the device");
    WriteChallengeFile("COM1", "a file, not a port");
    const HttpAnswer answer = Request("GET", Prefix + "COM1");
    // Removed before the checks, so that it goes even when they fail: a COM1 left behind would be
    // found by a later request for that name, which expects a missing file.
    std::filesystem::remove(Wine().OnDriveC("ct/COM1"));
    EXPECT_EQ(answer.status, 200) << answer.body;
    EXPECT_EQ(answer.body, "a file, not a port");
  }
  EndWith(*running, {"post", "TApplication", "close"}, "devices.log");
}

TEST_F(WineProgramTest, ServesFromAFolderOfAnyNameAndLength) {
  // Five such levels give a folder of 3 + 5 * 61 = 308 characters with "C:\" and the separators,
  // past 260, while each single name stays well within what a file system allows.
  const std::string level(60, 'f');
  struct Case {
    const char* what;
    std::string folder;        // under drive C:, as Linux names it
    std::string shown_folder;  // as a 500 shows it, in the ANSI code page
  };
  // In the first case each of the folder's ten letters is shown as one question mark. Only the
  // message loses the name: the challenge must still be served from the real folder.
  const Case cases[] = {
      // The session's code page (1252) lacks these letters, so the 8-bit calls cannot name the
      // folder at all.
      {"a name outside the code page", "Сертификат/", "C:\\??????????\\"},
      {"a path past 260 characters",
       level + "/" + level + "/" + level + "/" + level + "/" + level + "/",
       "C:\\" + level + "\\" + level + "\\" + level + "\\" + level + "\\" + level + "\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::create_directories(Wine().OnDriveC(c.folder));
    // The program serves from the folder it stands in, so each case needs its own copy there.
    // Without overwrite_existing, a copy left by an earlier run would make copy_file throw.
    std::filesystem::copy_file(CTRAY_WINDOWS_PROGRAM,
                               Wine().OnDriveC(c.folder + "challenge-tray.exe"),
                               std::filesystem::copy_options::overwrite_existing);
    std::ofstream(Wine().OnDriveC(c.folder + ChallengeToken), std::ios::binary) << KeyAuthorization;
    std::string program = "C:\\" + c.folder + "challenge-tray.exe";
    std::replace(program.begin(), program.end(), '/', '\\');
    // `c` must stay a reference into the array, since its distance from the start gives the index:
    // the first case logs to "folder-0.log".
    const std::string log = std::string("folder-") + std::to_string(&c - cases) + ".log";

    auto running = StartServing(program, log);
    ExpectServesChallenge("127.0.0.1");
    const HttpAnswer missing = Request("GET", Prefix + "no-such-token");
    EXPECT_EQ(missing.status, 500);
    EXPECT_EQ(missing.body,
              "Cannot open file \"" + c.shown_folder + "no-such-token\". " + Wine().ErrorText(2));
    // Each copy has to end within its round, because the next one needs the same port.
    EndWith(*running, {"post", "TApplication", "close"}, log);
  }
}

TEST_F(WineProgramTest, SecondCopyShowsTheApplicationErrorBoxAndEndsWithOne) {
  auto serving = StartServing(Program, "first.log");
  // A plain Start, as this copy is not expected to serve. The first is already serving, so the
  // port is taken when the second tries it.
  auto refused = Wine().Start(SecondProgram, "second.log");
  ExpectBindFailureBox(*refused, "second.log");

  // The first copy never noticed; "Quit" ends it.
  ExpectServesChallenge("127.0.0.1");
  EXPECT_TRUE(serving->Running());
  EndWith(*serving, {"post", "TApplication", "command", std::to_string(Quit1Command)}, "first.log");
  ExpectPort80Free();
}

TEST_F(WineProgramTest, PortHeldByAnotherProgramEndsWithOne) {
  std::optional<PortHolder> holder;
  holder.emplace("0.0.0.0", HttpPort);
  // If the port were not really held, the program would simply start and the wait for its box
  // would run out, so this is settled first. The holder lives until the test ends.
  ASSERT_TRUE(holder->Holding());
  auto refused = Wine().Start(Program, "held.log");
  ExpectBindFailureBox(*refused, "held.log");
}

TEST_F(WineProgramTest, StartedMinimisedOrMaximisedShowsNothing) {
  for (const char* show : {"/min", "/max"}) {
    SCOPED_TRACE(show);
    // `show + 1` skips the slash, so "/min" logs to "show-min.log".
    const std::string log = std::string("show-") + (show + 1) + ".log";
    auto running = StartServing(Program, log, show);
    ExpectServesChallenge("127.0.0.1");
    ExpectNothingOnTheScreen();
    EndWith(*running, {"post", "TApplication", "close"}, log);
  }
}

TEST_F(WineProgramTest, RestartRightAfterServingBindsAtOnce) {
  auto first_run = StartServing(Program, "run1.log");
  // The server closes first, so its side of this connection lingers in TIME_WAIT.
  ExpectServesChallenge("127.0.0.1");
  EndWith(*first_run, {"post", "TApplication", "close"}, "run1.log");

  // Started with no pause after the first run ends: a wait here could let the lingering connection
  // expire and hide a bind that fails because of it.
  auto second_run = StartServing(Program, "run2.log");
  EXPECT_TRUE(second_run->Running()) << Wine().LogOf("run2.log");
  ExpectServesChallenge("127.0.0.1");
  EndWith(*second_run, {"post", "TApplication", "close"}, "run2.log");
}

}  // namespace
}  // namespace wine_program_test

int main(int argc, char** argv) {
  // GoogleTest takes its own flags out of the arguments first. The session is then made ready
  // once, before any test runs, because the fixture reaches it through WineSession::Get().
  testing::InitGoogleTest(&argc, argv);
  bool not_built = false;
  if (const std::string problem = wine_program_test::WineSession::SetUp(not_built);
      !problem.empty()) {
    std::fprintf(stderr, "%s\n", problem.c_str());
    // What is not built yet makes the test skip, as the other Wine tests do (CTest code 77).
    return not_built ? 77 : 1;
  }
  return RUN_ALL_TESTS();
}
