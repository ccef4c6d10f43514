// The walk's command line: what the parser refuses or stops at, the options that the
// walk does not let through, the peer word, time-outs and retries, the root; and the
// merge that runs after every one of them.
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>

#include "walk_fixture.h"

extern char** environ;

using namespace qvtest;

namespace {

std::vector<std::string> With(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

AgentScript Silent() {
  return [](const SnmpRequest&, int) { return std::vector<Packet>{}; };
}

AgentScript OneRow() {
  return SoundAgent({IntegerValue(ProfileValueOid(1, 1), 1), IntegerValue(ProfileValueOid(2, 1), 4),
                     TextValue(ProfileValueOid(4, 1), "new.icc"), IntegerValue(ProfileValueOid(5, 1), 1)});
}

}  // namespace

class WalkCommandLine : public ProfileRoot {
 protected:
  void SetUp() override {
    ProfileRoot::SetUp();
    // Before the walk the file holds a printer profile out of the menus (state 2) and
    // one in them (state 4).
    TablesPtr t = NewTables();
    Fill(&t->rgb(), {Profile(1, 2, 1, "out.icc"), Profile(2, 4, 1, "in.icc")});
    Store(*t);
  }
  void StartAgent(AgentScript script) {
    agent_ = std::make_unique<ScriptedAgent>(root_.path(), std::move(script));
    ASSERT_TRUE(agent_->Start());
  }
  size_t Received() {
    agent_->Stop();
    return agent_->Requests().size();
  }
  // What the merge of a failed walk leaves of the file's two profiles.
  void ExpectMergedAsFailed() {
    TablesPtr t = ReadBack();
    ASSERT_EQ(t->rgb().iNum, 1);
    EXPECT_STREQ(t->rgb().litem[0].FileName, "in.icc");
    EXPECT_EQ(t->rgb().litem[0].iInMenu, 6);
  }
  std::unique_ptr<ScriptedAgent> agent_;
};

// ---- the argument parser ----

struct ParserCase {
  const char* name;
  std::vector<std::string> words;  // after the program name
  int result;
};
void PrintTo(const ParserCase& c, std::ostream* os) { *os << c.name; }

class ParserOutcomes : public WalkCommandLine, public ::testing::WithParamInterface<ParserCase> {};

TEST_P(ParserOutcomes, ReturnTheParsersValueAndStillMerge) {
  const ParserCase& c = GetParam();
  EXPECT_EQ(Walk(With({"snmpwalk"}, c.words)), c.result);
  ExpectMergedAsFailed();
}

const ParserCase kParserCases[] = {
    {"Help", {"-h"}, -1},
    {"UnknownVersion", {"-v", "7", "-c", "glimor", "127.0.0.1:9"}, -1},
    {"NoPeer", {"-c", "glimor", "-v", "1"}, -1},
    {"ZeroTimeout", {"-t", "0", "-c", "glimor", "-v", "1", "127.0.0.1:9"}, -1},
    {"UnknownOutputOption", {"-Oz", "-c", "glimor", "-v", "1", "127.0.0.1:9"}, -1},
    {"Version", {"-V"}, -2},
    {"ConfigurationDirectives", {"-H"}, -2},
    {"NoKeyFromAShortPassPhrase",
     {"-v", "3", "-u", "user", "-l", "authNoPriv", "-a", "SHA", "-A", "short", "127.0.0.1:9"}, -2},
};

INSTANTIATE_TEST_SUITE_P(Walk, ParserOutcomes, ::testing::ValuesIn(kParserCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- options the walk keeps away from the parser ----

struct RefusedCase {
  const char* name;
  std::function<std::vector<std::string>(const std::string& target)> options;
};
void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class RefusedOptions : public WalkCommandLine, public ::testing::WithParamInterface<RefusedCase> {};

// The words come from another process: none of them may make the service write or
// read a file of the sender's choosing.
TEST_P(RefusedOptions, AreRefusedBeforeAnythingHappens) {
  StartAgent(OneRow());
  const std::string target = root_.Sub("chosen-by-the-sender");
  std::vector<std::string> words = PaneWords(agent_->address());
  const std::vector<std::string> options = GetParam().options(target);
  words.insert(words.begin() + 1, options.begin(), options.end());
  EXPECT_EQ(Walk(words), -1);
  EXPECT_EQ(Received(), 0u);
  EXPECT_FALSE(PathExists(target));
  ExpectMergedAsFailed();
}

const RefusedCase kRefusedCases[] = {
    {"LogFile", [](const std::string& t) { return std::vector<std::string>{"-Lf", t}; }},
    {"LogFileSeparate", [](const std::string& t) { return std::vector<std::string>{"-L", "f", t}; }},
    {"LogFileWithPriority", [](const std::string& t) { return std::vector<std::string>{"-LF", "7", t}; }},
    {"LogFileInACluster", [](const std::string& t) { return std::vector<std::string>{"-dLf", t}; }},
    {"LogFileAfterAnotherLetter", [](const std::string& t) { return std::vector<std::string>{"-sLf", t}; }},
    {"MibFolder", [](const std::string& t) { return std::vector<std::string>{"-M", t}; }},
    {"MibModules", [](const std::string& t) { return std::vector<std::string>{"-m", t}; }},
    {"ConfigurationLine", [](const std::string& t) { return std::vector<std::string>{"-Y", "persistentDir " + t}; }},
    {"LongOption", [](const std::string& t) { return std::vector<std::string>{"--persistentDir=" + t}; }},
    {"TransportOption", [](const std::string& t) { return std::vector<std::string>{"-T", "localCert=" + t}; }},
};

INSTANTIATE_TEST_SUITE_P(Walk, RefusedOptions, ::testing::ValuesIn(kRefusedCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WalkCommandLine, AnOptionAfterThePeerWordIsRefusedToo) {
  StartAgent(OneRow());
  const std::string target = root_.Sub("late-log");
  std::vector<std::string> words = PaneWords(agent_->address());
  words.push_back("-Lf");
  words.push_back(target);
  EXPECT_EQ(Walk(words), -1);
  EXPECT_EQ(Received(), 0u);
  EXPECT_FALSE(PathExists(target));
}

// ---- the peer word ----

struct PeerCase {
  const char* name;
  std::function<std::string(const std::string& address, const std::string& folder)> peer;
  int result;
  bool reachesTheAgent;
};
void PrintTo(const PeerCase& c, std::ostream* os) { *os << c.name; }

class PeerWords : public WalkCommandLine, public ::testing::WithParamInterface<PeerCase> {};

TEST_P(PeerWords, OnlyUdpReachesAnAgent) {
  const PeerCase& c = GetParam();
  StartAgent(OneRow());
  EXPECT_EQ(Walk(PaneWords(c.peer(agent_->address(), root_.path()))), c.result);
  EXPECT_EQ(Received() > 0, c.reachesTheAgent);
  TablesPtr t = ReadBack();
  if (c.result == 0) {
    EXPECT_EQ(t->rgb().iNum, 3);
    EXPECT_STREQ(t->rgb().litem[2].FileName, "new.icc");
  } else {
    ExpectMergedAsFailed();
  }
}

const PeerCase kPeerCases[] = {
    {"Address", [](const std::string& a, const std::string&) { return a; }, 0, true},
    {"UdpPrefix", [](const std::string& a, const std::string&) { return "udp:" + a; }, 0, true},
    {"UdpPrefixInCapitals", [](const std::string& a, const std::string&) { return "UDP:" + a; }, 0, true},
    {"TcpPrefix", [](const std::string& a, const std::string&) { return "tcp:" + a; }, 1, false},
    {"UnixSocket", [](const std::string&, const std::string& f) { return "unix:" + f + "/socket"; }, 1, false},
    {"BarePath", [](const std::string&, const std::string& f) { return f + "/socket"; }, 1, false},
    {"PortZero", [](const std::string&, const std::string&) { return std::string("127.0.0.1:0"); }, 1, false},
    {"PortTooLarge", [](const std::string&, const std::string&) { return std::string("127.0.0.1:65536"); }, 1, false},
    {"ShellCharacters", [](const std::string& a, const std::string&) { return a + ";id"; }, 1, false},
    {"Empty", [](const std::string&, const std::string&) { return std::string(); }, 1, false},
};

INSTANTIATE_TEST_SUITE_P(Walk, PeerWords, ::testing::ValuesIn(kPeerCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- time-outs and retries ----

TEST_F(WalkCommandLine, NoAgentTimesOutAfterFourTriesOfAQuarterSecond) {
  StartAgent(Silent());
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Walk(PaneWords(agent_->address())), 1);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(Received(), 4u);
  // Four tries of 250 ms; the library's own default (1 s, 5 retries) would take 6 s.
  EXPECT_GE(seconds, 0.95);
  EXPECT_LT(seconds, 3.0);
  ExpectMergedAsFailed();
}

struct RetryCase {
  const char* name;
  std::vector<std::string> options;
  size_t tries;
};
void PrintTo(const RetryCase& c, std::ostream* os) { *os << c.name; }

class GivenTimeouts : public WalkCommandLine, public ::testing::WithParamInterface<RetryCase> {};

// Either option on the command line leaves the session to the parser and the
// library's defaults.
TEST_P(GivenTimeouts, ReplaceTheWalksDefaults) {
  const RetryCase& c = GetParam();
  StartAgent(Silent());
  std::vector<std::string> words = PaneWords(agent_->address());
  words.insert(words.begin() + 1, c.options.begin(), c.options.end());
  EXPECT_EQ(Walk(words), 1);
  EXPECT_EQ(Received(), c.tries);
}

const RetryCase kRetryCases[] = {
    {"NoRetries", {"-r", "0"}, 1},
    {"OneRetryShortTimeout", {"-r", "1", "-t", "0.2"}, 2},
    {"TimeoutOnlyKeepsTheLibrarysRetries", {"-t", "0.1"}, 6},
};

INSTANTIATE_TEST_SUITE_P(Walk, GivenTimeouts, ::testing::ValuesIn(kRetryCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the root ----

TEST_F(WalkCommandLine, ARootThatDoesNotParseFailsWithoutATry) {
  StartAgent(OneRow());
  EXPECT_EQ(Walk(PaneWords(agent_->address(), "1.3.6.1.4.1.47215.bogus")), 1);
  EXPECT_EQ(Received(), 0u);
  ExpectMergedAsFailed();
}

TEST_F(WalkCommandLine, WithoutARootTheWalkStartsAtMib2) {
  StartAgent(OneRow());
  std::vector<std::string> words = PaneWords(agent_->address());
  words.pop_back();
  // The agent's next value after mib-2 lies outside it: nothing is spooled.
  EXPECT_EQ(Walk(words), 0);
  agent_->Stop();
  std::vector<SnmpRequest> requests = agent_->Requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests[0].command, kSnmpGetNext);
  EXPECT_EQ(requests[0].names, std::vector<Oid>{OidFromText("1.3.6.1.2.1")});
  EXPECT_EQ(PlistForSpool.iNum, 0);
}

// ---- nothing on the terminal ----

TEST_F(WalkCommandLine, TheLibrarysReportsPrintNothing) {
  StartAgent(Silent());
  ::testing::internal::CaptureStderr();
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(Walk(PaneWords(agent_->address(), "1.3.6.1.4.1.47215.bogus")), 1);  // snmp_perror
  EXPECT_EQ(Walk(PaneWords("tcp:" + agent_->address())), 1);                  // snmp_sess_perror
  std::vector<std::string> quick = PaneWords(agent_->address());
  quick.insert(quick.begin() + 1, {"-r", "0", "-Cp"});
  EXPECT_EQ(Walk(quick), 1);  // a time-out, with the statistics flag set
  const std::string err = ::testing::internal::GetCapturedStderr();
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(err, "");
  EXPECT_EQ(out, "");
  EXPECT_EQ(Walk({"snmpwalk", "-Cp", "-h"}), -1);  // the flag lives as long as the process
}

// ---- the library's configuration files ----

// The walk registers its flags before the library reads its configuration files, so
// "snmpwalk.conf" sets them as the command line would.  The library reads the files
// once, at the first walk of a process: the case runs in a fresh process of its own.
TEST_F(WalkCommandLine, TheConfigurationFileSetsTheWalkFlags) {
  const char* kMarker = "QV_WALK_FRESH_PROCESS";
  if (!getenv(kMarker)) {
    std::string filter = std::string("--gtest_filter=") + ::testing::UnitTest::GetInstance()->current_test_suite()->name() +
                         "." + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::vector<std::string> words = {"/proc/self/exe", filter};
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    env.push_back(std::string(kMarker) + "=1");
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv.data(), envp.data()), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the case failed in its own process";
    return;
  }
  ASSERT_TRUE(WriteTextFile(IsolateSnmpClient() + "/snmpwalk.conf", "dontCheckOrdering yes\n"));
  // The agent repeats its first answer once; without the flag the walk would stop
  // there with 1.
  const std::vector<Varbind> values = {IntegerValue(ProfileValueOid(1, 1), 1), IntegerValue(ProfileValueOid(1, 2), 2)};
  StartAgent([values](const SnmpRequest& r, int n) {
    return std::vector<Packet>{n == 1 ? Answer(r, {values[0]}) : SoundAnswer(values, r)};
  });
  EXPECT_EQ(Walk(PaneWords(agent_->address())), 0);
  EXPECT_EQ(PlistForSpool.iNum, 3);
}
