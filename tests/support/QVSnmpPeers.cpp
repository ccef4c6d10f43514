/*
 * Supplies SNMP version 1 agents on loopback for tests. SnmpdPeer runs a real snmpd whose values
 * come from a text table, while ScriptedAgent forks a child that decodes each request and sends
 * back the packets a script returns. Packets come either from the hand-written BER functions,
 * which can also produce unusual forms, or from Answer, which encodes with net-snmp. DeviceTable
 * is the common source of values for both agents. The forked child shares no memory with the test,
 * so what it received travels back through requests.log.
 */
#include "QVSnmpPeers.h"

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <thread>

#include "QVTestFolder.h"

extern char** environ;

#ifndef QV_TEST_SUPPORT_DIR
#error "QV_TEST_SUPPORT_DIR must name the folder of the support sources"
#endif
#ifndef QV_SNMPD
#define QV_SNMPD "/usr/sbin/snmpd"
#endif
#ifndef QV_PYTHON
#define QV_PYTHON "/usr/bin/python3"
#endif

namespace qvtest {

const char kProfileEntryOid[] = "1.3.6.1.4.1.47215.1.1.1.1.6.13.1.1";
const char kTestCommunity[] = "glimor";

std::string OidText(const Oid& oid) {
  std::string text;
  for (size_t i = 0; i < oid.size(); ++i) {
    if (i) text += '.';
    text += std::to_string(oid[i]);
  }
  return text;
}

// Empty parts are skipped, so a leading dot makes no difference: ".1.3.6" and "1.3.6" give the
// same result. A part that is not a number makes stoul throw.
Oid OidFromText(const std::string& text) {
  Oid oid;
  std::stringstream ss(text);
  std::string part;
  while (std::getline(ss, part, '.'))
    if (!part.empty()) oid.push_back(std::stoul(part));
  return oid;
}

Oid Concat(const Oid& a, const Oid& b) {
  Oid out(a);
  out.insert(out.end(), b.begin(), b.end());
  return out;
}

Oid ProfileEntry() { return OidFromText(kProfileEntryOid); }

// The order in the name differs from the order of the parameters: column 3, row 2 and ignored 5
// append .3.5.2 to the entry.
Oid ProfileValueOid(unsigned long column, unsigned long row, unsigned long ignored) {
  return Concat(ProfileEntry(), {column, ignored, row});
}

// The library reads these variables when it initialises, so this must be called before that
// happens. The function-local statics do the work once, on the first call, and keep the folder
// until the process exits.
const std::string& IsolateSnmpClient() {
  static TempFolder folder("qvsnmpclient");
  static const bool done = [] {
    const std::string& f = folder.path();
    folder.MakeFolder("persist");
    folder.MakeFolder("mibs");
    setenv("SNMPCONFPATH", f.c_str(), 1);
    setenv("SNMP_PERSISTENT_DIR", (f + "/persist").c_str(), 1);
    setenv("MIBDIRS", (f + "/mibs").c_str(), 1);
    setenv("MIBS", "", 1);
    return true;
  }();
  (void)done;
  return folder.path();
}

// ---------------------------------------------------------------- BER

namespace ber {

// Lengths below 128 take one byte; larger ones take a count byte followed by the length in
// big-endian order. So 5 gives 05, 200 gives 81 C8 and 300 gives 82 01 2C. longForm forces the
// second form on small lengths too: 5 becomes 81 05.
Packet Length(size_t n, bool longForm) {
  if (n < 0x80 && !longForm) return Packet{static_cast<uint8_t>(n)};
  Packet bytes;
  for (size_t v = n; v; v >>= 8) bytes.insert(bytes.begin(), static_cast<uint8_t>(v & 0xff));
  // Only a forced long form of zero gets here without any bytes; it becomes 81 00.
  if (bytes.empty()) bytes.push_back(0);
  bytes.insert(bytes.begin(), static_cast<uint8_t>(0x80 | bytes.size()));
  return bytes;
}

// The content must be complete before it is wrapped, because its length is written in front of it;
// nested values are therefore built from the inside out.
Packet Tlv(uint8_t tag, const Packet& content) {
  Packet out{tag};
  Packet length = Length(content.size());
  out.insert(out.end(), length.begin(), length.end());
  out.insert(out.end(), content.begin(), content.end());
  return out;
}

// Writes every byte of the value in big-endian order and then drops leading bytes that only repeat
// the sign. 128 becomes 02 02 00 80, keeping the zero because 80 alone would read as negative, and
// -1 becomes 02 01 FF.
Packet Integer(long value) {
  Packet bytes;
  unsigned long v = static_cast<unsigned long>(value);
  for (int i = 0; i < static_cast<int>(sizeof v); ++i) bytes.insert(bytes.begin(), static_cast<uint8_t>(v >> (8 * i)));
  // Minimal two's complement form.
  while (bytes.size() > 1 && ((bytes[0] == 0x00 && !(bytes[1] & 0x80)) || (bytes[0] == 0xff && (bytes[1] & 0x80))))
    bytes.erase(bytes.begin());
  return Tlv(0x02, bytes);
}

Packet Octets(const std::string& bytes) { return Tlv(0x04, Packet(bytes.begin(), bytes.end())); }

Packet ObjectId(const Oid& oid) {
  Packet content;
  // Writes seven bits per byte, highest group first, with the top bit set on all but the last
  // byte: 47215 becomes 82 F0 6F.
  auto put = [&content](unsigned long v) {
    Packet group{static_cast<uint8_t>(v & 0x7f)};
    for (v >>= 7; v; v >>= 7) group.insert(group.begin(), static_cast<uint8_t>(0x80 | (v & 0x7f)));
    content.insert(content.end(), group.begin(), group.end());
  };
  // The first two numbers share one value, so 1.3 is encoded as 43. An identifier of one number is
  // encoded as if the second were 0, and an empty one gives no content at all.
  if (oid.size() >= 2) {
    put(oid[0] * 40 + oid[1]);
    for (size_t i = 2; i < oid.size(); ++i) put(oid[i]);
  } else if (oid.size() == 1) {
    put(oid[0] * 40);
  }
  return Tlv(0x06, content);
}

Packet Null(uint8_t tag) { return Packet{tag, 0x00}; }

Packet Join(const std::vector<Packet>& parts) {
  Packet out;
  for (const Packet& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

Packet VarBind(const Oid& name, const Packet& value) { return Tlv(0x30, Join({ObjectId(name), value})); }

// Nests the variable list in the PDU and the PDU in the message, each with its own length. The
// leading Integer(0) is the version field, which is 0 for SNMP version 1.
Packet Message(const std::string& community, uint8_t pduTag, long reqid, long errstat, long errindex,
               const std::vector<Packet>& varbinds) {
  Packet pdu = Tlv(pduTag, Join({Integer(reqid), Integer(errstat), Integer(errindex), Tlv(0x30, Join(varbinds))}));
  return Tlv(0x30, Join({Integer(0), Octets(community), pdu}));
}

}  // namespace ber

// ---------------------------------------------------------------- encoding with the library

Varbind IntegerValue(const Oid& name, long value) { return Varbind{name, ASN_INTEGER, value, {}}; }
Varbind TextValue(const Oid& name, const std::string& bytes) { return Varbind{name, ASN_OCTET_STR, 0, bytes}; }
Varbind ExceptionValue(const Oid& name, uint8_t type) { return Varbind{name, type, 0, {}}; }

// Builds a response that repeats the request's id, by which the client matches it to its question.
// An empty packet means that the library could not create or encode it.
Packet Answer(const SnmpRequest& request, const std::vector<Varbind>& vars, long errstat, long errindex) {
  netsnmp_session session;
  snmp_sess_init(&session);
  session.version = SNMP_VERSION_1;
  // A local copy is needed because the session only points at these bytes; it has to last until
  // snmp_build is done.
  std::string community = request.community.empty() ? kTestCommunity : request.community;
  session.community = reinterpret_cast<u_char*>(community.data());
  session.community_len = community.size();

  netsnmp_pdu* pdu = snmp_pdu_create(SNMP_MSG_RESPONSE);
  if (!pdu) return {};
  pdu->version = SNMP_VERSION_1;
  pdu->reqid = request.reqid;
  pdu->msgid = request.reqid;
  pdu->errstat = errstat;
  pdu->errindex = errindex;
  for (const Varbind& v : vars) {
    // Types outside the two branches, such as ASN_NULL and the exceptions, keep a null value of
    // length 0.
    const void* value = nullptr;
    size_t length = 0;
    if (v.type == ASN_INTEGER || v.type == ASN_COUNTER || v.type == ASN_GAUGE || v.type == ASN_TIMETICKS ||
        v.type == ASN_UINTEGER) {
      value = &v.integer;
      length = sizeof v.integer;
    } else if (v.type == ASN_OCTET_STR) {
      value = v.bytes.data();
      length = v.bytes.size();
    }
    snmp_pdu_add_variable(pdu, v.name.data(), v.name.size(), v.type, value, length);
  }
  size_t capacity = 2048, offset = 0;
  // snmp_build takes the address of this pointer and may enlarge the buffer, so it must come from
  // malloc and be released through the updated pointer.
  u_char* buffer = static_cast<u_char*>(malloc(capacity));
  Packet out;
  if (buffer && snmp_build(&buffer, &capacity, &offset, &session, pdu) == 0) {
    // The library encodes from the end of its buffer backwards.
    out.assign(buffer + capacity - offset, buffer + capacity);
  }
  free(buffer);
  snmp_free_pdu(pdu);
  return out;
}

std::vector<Varbind> DeviceTableVarbinds(const std::vector<DeviceProfile>& rows) {
  std::vector<Varbind> out;
  for (const AgentValue& v : DeviceTable(rows)) {
    if (v.type == "string")
      out.push_back(TextValue(OidFromText(v.oid), v.value));
    else
      out.push_back(IntegerValue(OidFromText(v.oid), std::stol(v.value)));
  }
  return out;
}

// Finds the first value strictly after name, which need not exist itself. Vectors compare number
// by number and a prefix sorts before its extensions, which is the order GETNEXT requires. The
// list must be sorted, and the pointer returned leads into it.
const Varbind* NextValue(const std::vector<Varbind>& sortedValues, const Oid& name) {
  auto it = std::upper_bound(sortedValues.begin(), sortedValues.end(), name,
                             [](const Oid& n, const Varbind& v) { return n < v.name; });
  return it == sortedValues.end() ? nullptr : &*it;
}

Packet SoundAnswer(const std::vector<Varbind>& sortedValues, const SnmpRequest& request) {
  std::vector<Varbind> found;
  for (const Oid& name : request.names) {
    const Varbind* v = nullptr;
    // GETNEXT takes the successor of each name; every other command is looked up by exact name.
    if (request.command == SNMP_MSG_GETNEXT) {
      v = NextValue(sortedValues, name);
    } else {
      for (const Varbind& candidate : sortedValues)
        if (candidate.name == name) v = &candidate;
    }
    // One missing name fails the whole answer, as version 1 demands: the names come back with null
    // values and a one-based error index. If the third name is missing, found holds two values and
    // the index is 3.
    if (!v) {
      std::vector<Varbind> echo;
      for (const Oid& n : request.names) echo.push_back(Varbind{n, ASN_NULL, 0, {}});
      return Answer(request, echo, SNMP_ERR_NOSUCHNAME, static_cast<long>(found.size() + 1));
    }
    found.push_back(*v);
  }
  return Answer(request, found);
}

AgentScript SoundAgent(std::vector<Varbind> values) {
  // NextValue searches by bisection, so the values are sorted once here. The script owns its copy,
  // and the caller's list need not outlive this call.
  std::sort(values.begin(), values.end(), [](const Varbind& a, const Varbind& b) { return a.name < b.name; });
  return [values](const SnmpRequest& request, int) { return std::vector<Packet>{SoundAnswer(values, request)}; };
}

// Decodes in two steps: the first reads the version and community and returns where the PDU
// begins, the second parses the PDU from there with the length that remains. On failure out is
// left untouched.
static bool DecodeRequest(const uint8_t* bytes, size_t length, SnmpRequest* out) {
  std::vector<u_char> copy(bytes, bytes + length);
  u_char community[256];
  // Holds the buffer size going in and the real length of the community coming out.
  size_t communityLength = sizeof community;
  long version = -1;
  size_t remaining = length;
  u_char* data = snmp_comstr_parse(copy.data(), &remaining, community, &communityLength, &version);
  if (!data) return false;
  netsnmp_pdu* pdu = snmp_pdu_create(0);
  if (!pdu) return false;
  const bool ok = snmp_pdu_parse(pdu, data, &remaining) == 0;
  if (ok) {
    out->version = version;
    out->community.assign(reinterpret_cast<char*>(community), communityLength);
    out->command = pdu->command;
    out->reqid = pdu->reqid;
    // The names are copied out before the PDU, which owns them, is freed.
    for (netsnmp_variable_list* v = pdu->variables; v; v = v->next_variable)
      out->names.emplace_back(v->name, v->name + v->name_length);
  }
  snmp_free_pdu(pdu);
  return ok;
}

// ---------------------------------------------------------------- UDP helpers

static int BoundLoopbackSocket(int* port) {
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel pick a free port, which getsockname then reads back. The caller owns
  // the descriptor.
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    close(fd);
    return -1;
  }
  *port = ntohs(addr.sin_port);
  return fd;
}

// Sends one GET to 127.0.0.1:port; true when any datagram comes back in time.
static bool AnswersGet(int port, int waitMilliseconds) {
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  to.sin_port = htons(static_cast<uint16_t>(port));
  // 0xA0 is the tag of a GET. The content of the answer does not matter, so even an error response
  // shows that the agent is up.
  Packet probe = ber::Message(kTestCommunity, 0xA0, 4242, 0, 0, {ber::VarBind(ProfileValueOid(1, 1), ber::Null())});
  bool answered = false;
  if (sendto(fd, probe.data(), probe.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) ==
      static_cast<ssize_t>(probe.size())) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, waitMilliseconds) == 1 && (p.revents & POLLIN)) {
      uint8_t buffer[2048];
      answered = recv(fd, buffer, sizeof buffer, 0) > 0;
    }
  }
  close(fd);
  return answered;
}

static void StopChild(pid_t pid) {
  // An unset id of -1 passed to kill would reach every process this one may signal.
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  // Allows 500 rounds of 10 ms, about 5 s, for an orderly end before the child is killed and
  // reaped.
  for (int i = 0; i < 500; ++i) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

// ---------------------------------------------------------------- snmpd

std::vector<AgentValue> DeviceTable(const std::vector<DeviceProfile>& rows) {
  std::vector<AgentValue> values;
  // Columns form the outer loop because the column precedes the row in the name: all rows of
  // column 1 come first, then those of column 2, as a walk of the table would meet them.
  for (unsigned long column = 1; column <= 7; ++column) {
    for (const DeviceProfile& r : rows) {
      AgentValue v{OidText(ProfileValueOid(column, r.row, r.ignored)), "integer", ""};
      switch (column) {
        case 1: v.value = std::to_string(r.index); break;
        case 2: v.value = std::to_string(r.location); break;
        case 3: v.type = "string"; v.value = r.profileName; break;
        case 4: v.type = "string"; v.value = r.fileName; break;
        case 5: v.value = std::to_string(r.profileClass); break;
        case 6: v.value = "0"; break;
        case 7: v.value = std::to_string(r.availability); break;
      }
      values.push_back(v);
    }
  }
  return values;
}

SnmpdPeer::SnmpdPeer(std::string folder) : folder_(std::move(folder)) { mkdir(folder_.c_str(), 0755); }

SnmpdPeer::~SnmpdPeer() { Stop(); }

std::string SnmpdPeer::address() const { return "127.0.0.1:" + std::to_string(port_); }

bool SnmpdPeer::SetValues(const std::vector<AgentValue>& values) {
  std::string text;
  // One line per value, holding the identifier, the type and the value with single spaces between
  // them, such as "1.3.6 integer 5".
  for (const AgentValue& v : values) text += v.oid + " " + v.type + " " + v.value + "\n";
  return ReplaceTextFile(folder_ + "/table.txt", text);
}

bool SnmpdPeer::Start(std::string* why, double timeoutSeconds) {
  if (running()) return true;
  mkdir(folder_.c_str(), 0755);
  mkdir((folder_ + "/persist").c_str(), 0755);
  const std::string script = ReadTextFile(QV_TEST_SUPPORT_DIR "/profile_table_agent.py");
  if (script.empty() || !WriteTextFile(folder_ + "/profile_table_agent.py", script)) {
    if (why) *why = "cannot copy the pass_persist script";
    return false;
  }
  // A table written by SetValues before Start is kept; an empty one is made only when there is
  // none.
  if (!PathExists(folder_ + "/table.txt")) SetValues({});
  const std::string conf =
      "com2sec qvsec 127.0.0.1 " + std::string(kTestCommunity) + "\n"
      "group qvgroup v1 qvsec\n"
      "view qvview included .1.3.6.1.4.1.47215\n"
      "access qvgroup \"\" v1 noauth exact qvview none none\n"
      "dontLogTCPWrappersConnects yes\n"
      "pass_persist .1.3.6.1.4.1.47215 " QV_PYTHON " " + folder_ + "/profile_table_agent.py " + folder_ +
      "/table.txt\n";
  if (!WriteTextFile(folder_ + "/snmpd.conf", conf)) {
    if (why) *why = "cannot write snmpd.conf";
    return false;
  }
  // The port is free when probed but may be taken before snmpd binds it: then snmpd
  // exits and another port is tried.
  std::string reason;
  for (int attempt = 0; attempt < 5; ++attempt) {
    int port = 0;
    int fd = BoundLoopbackSocket(&port);
    if (fd < 0) continue;
    // The probing socket has to be closed before snmpd can bind the same port.
    close(fd);
    if (StartAt(port, timeoutSeconds, &reason)) return true;
  }
  if (why) *why = reason;
  return false;
}

bool SnmpdPeer::StartAt(int port, double timeoutSeconds, std::string* why) {
  const std::string address = "udp:127.0.0.1:" + std::to_string(port);
  // -f keeps snmpd in the foreground so that the spawned process id remains its own, and -C with
  // -c makes the file written above its only configuration.
  std::vector<std::string> words = {QV_SNMPD, "-f", "-C", "-c", folder_ + "/snmpd.conf", "-I", "-smux",
                                    "-m", "", "-M", "/dev/null", "-Lf", logPath(), address};
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  std::vector<std::string> env;
  // The inherited setting is dropped, because IsolateSnmpClient may have set it for this process
  // and snmpd needs a folder of its own. 20 is the length of the name with its equals sign.
  for (char** e = environ; *e; ++e)
    if (strncmp(*e, "SNMP_PERSISTENT_DIR=", 20) != 0) env.emplace_back(*e);
  env.push_back("SNMP_PERSISTENT_DIR=" + folder_ + "/persist");
  std::vector<char*> envp;
  // Pointers are taken only when the list is complete, since adding a string could move the ones
  // already there.
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, (folder_ + "/snmpd.stderr").c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                   0644);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, QV_SNMPD, &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    if (why) *why = std::string("cannot start " QV_SNMPD ": ") + strerror(rc);
    return false;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
  while (std::chrono::steady_clock::now() < deadline) {
    // Checked before the probe, so that an snmpd that lost its port is noticed first and an answer
    // from the port's new owner is not taken for its own.
    if (waitpid(pid, nullptr, WNOHANG) == pid) {
      if (why) *why = "snmpd exited at start; see " + logPath();
      return false;
    }
    // The probe also paces the loop, waiting up to 100 ms for an answer. pid_ and port_ are set
    // only after one arrives, so a failed attempt leaves the object unchanged.
    if (AnswersGet(port, 100)) {
      pid_ = pid;
      port_ = port;
      return true;
    }
  }
  StopChild(pid);
  if (why) *why = "snmpd did not answer in time; see " + logPath();
  return false;
}

void SnmpdPeer::Stop() {
  StopChild(pid_);
  pid_ = -1;
}

// ---------------------------------------------------------------- scripted agent

ScriptedAgent::ScriptedAgent(std::string folder, AgentScript script)
    : folder_(std::move(folder)), script_(std::move(script)) {}

ScriptedAgent::~ScriptedAgent() { Stop(); }

std::string ScriptedAgent::address() const { return "127.0.0.1:" + std::to_string(port_); }

// Hex keeps a community with spaces or line breaks a single word in the log: "glimor" becomes
// 676c696d6f72. An empty one is written as "-" so that the field never disappears.
static std::string HexBytes(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out.empty() ? "-" : out;
}

// Reverses HexBytes two digits at a time, turning "-" back into an empty string.
static std::string UnHex(const std::string& text) {
  if (text == "-") return "";
  std::string out;
  for (size_t i = 0; i + 1 < text.size(); i += 2) out += static_cast<char>(std::stoi(text.substr(i, 2), nullptr, 16));
  return out;
}

bool ScriptedAgent::Start() {
  if (pid_ > 0) return true;
  const std::string log = folder_ + "/requests.log";
  // Opened before the fork so that a failure can be reported to the caller, and truncated so that
  // each start begins with an empty log.
  int logFd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
  if (logFd < 0) return false;
  int port = 0;
  // The socket is bound before the fork, so a request sent as soon as Start returns waits in its
  // queue even if the child has not run yet.
  int fd = BoundLoopbackSocket(&port);
  if (fd < 0) {
    close(logFd);
    return false;
  }
  // Empties the standard output buffers first; otherwise the child would inherit unwritten text
  // that could be printed twice.
  fflush(nullptr);
  pid_t pid = fork();
  if (pid < 0) {
    close(fd);
    close(logFd);
    return false;
  }
  if (pid == 0) {
    // The child only answers datagrams until it is killed; it never returns into the
    // test framework.
    std::vector<uint8_t> buffer(70000);
    // number counts decoded requests from 0; a datagram that cannot be decoded does not advance
    // it.
    for (int number = 0;;) {
      sockaddr_in from{};
      socklen_t fromLength = sizeof from;
      ssize_t n = recvfrom(fd, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
      if (n < 0) {
        if (errno == EINTR) continue;
        _exit(1);
      }
      SnmpRequest request;
      std::string line;
      if (!DecodeRequest(buffer.data(), static_cast<size_t>(n), &request)) {
        // An undecodable datagram leaves a bare X in the log and gets no answer; Undecodable
        // counts these lines.
        line = "X\n";
        ssize_t w = write(logFd, line.data(), line.size());
        (void)w;
        continue;
      }
      // The fields are version, command, request id and community in hex, followed by the names.
      // Requests reads them back in exactly this order.
      line = "R " + std::to_string(request.version) + " " + std::to_string(request.command) + " " +
             std::to_string(request.reqid) + " " + HexBytes(request.community);
      for (const Oid& name : request.names) line += " " + OidText(name);
      line += "\n";
      // Logged before the answer goes out, so a client that has its answer will find its request
      // in the log.
      ssize_t w = write(logFd, line.data(), line.size());
      (void)w;
      // The script may return no packets, to stay silent, or several for one request. It runs in
      // the child, so changes it makes to captured variables are not seen by the test.
      for (const Packet& p : script_(request, number++))
        sendto(fd, p.data(), p.size(), 0, reinterpret_cast<sockaddr*>(&from), fromLength);
    }
  }
  // Closes only the parent's copies; the child's descriptors keep the port bound and the log open.
  close(fd);
  close(logFd);
  pid_ = pid;
  port_ = port;
  return true;
}

void ScriptedAgent::Stop() {
  StopChild(pid_);
  pid_ = -1;
}

// Can be called while the agent is running, as it reads the log afresh each time. Lines that do
// not start with R are passed over, and the names run to the end of the line.
std::vector<SnmpRequest> ScriptedAgent::Requests() const {
  std::vector<SnmpRequest> out;
  std::stringstream lines(ReadTextFile(folder_ + "/requests.log"));
  std::string line;
  while (std::getline(lines, line)) {
    std::stringstream words(line);
    std::string kind, community, name;
    words >> kind;
    if (kind != "R") continue;
    SnmpRequest r;
    words >> r.version >> r.command >> r.reqid >> community;
    r.community = UnHex(community);
    while (words >> name) r.names.push_back(OidFromText(name));
    out.push_back(r);
  }
  return out;
}

int ScriptedAgent::Undecodable() const {
  std::stringstream lines(ReadTextFile(folder_ + "/requests.log"));
  std::string line;
  int count = 0;
  while (std::getline(lines, line))
    if (line == "X") ++count;
  return count;
}

}  // namespace qvtest
