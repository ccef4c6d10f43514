// Real SNMP peers for tests, all on 127.0.0.1:
//  - SnmpdPeer: the system's snmpd serving the printer's colour-profile table (or any
//    values under 1.3.6.1.4.1.47215) through a pass_persist script of our own;
//  - ScriptedAgent: a UDP responder in a child process that decodes each request with
//    the SNMP library and answers what a test's script says, including answers no
//    sound agent gives and packets that are no SNMP at all.
// Both are stopped by their process id when the object goes.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qvtest {

using Oid = std::vector<unsigned long>;
using Packet = std::vector<uint8_t>;

std::string OidText(const Oid& oid);  // "1.3.6.1..."
Oid OidFromText(const std::string& text);
Oid Concat(const Oid& a, const Oid& b);

// The printer's colour-profile table: its entry and the OID of one value (entry,
// column, the sub-identifier that the walk ignores, row).
extern const char kProfileEntryOid[];  // "1.3.6.1.4.1.47215.1.1.1.1.6.13.1.1"
Oid ProfileEntry();
Oid ProfileValueOid(unsigned long column, unsigned long row, unsigned long ignored = 1);

// The read community the peers answer to (SNMPv1 only).
extern const char kTestCommunity[];  // "glimor"

// Points this process's SNMP library at a private folder (configuration path,
// persistent folder, MIB folder), so that no system file changes what a test sees.
// Done once per process, before the first walk; returns the folder, where a test
// may put configuration files (e.g. "snmpwalk.conf") before that walk.
const std::string& IsolateSnmpClient();

// ---- snmpd ----

// One value as the pass_persist protocol spells it: numeric OID, type token
// (integer, string, octet = space-separated hex bytes, gauge, ...) and value text.
struct AgentValue {
  std::string oid;
  std::string type;
  std::string value;
};

// One row of the device profile table.
struct DeviceProfile {
  unsigned long row;
  int index;          // column 1
  int location;       // column 2 (4 disk, 5 card)
  std::string profileName;  // column 3
  std::string fileName;     // column 4
  int profileClass;   // column 5
  int availability = 1;     // column 7 (column 6 is served too, with 0)
  unsigned long ignored = 1;
};
// Every column of the rows, as the agent serves them.
std::vector<AgentValue> DeviceTable(const std::vector<DeviceProfile>& rows);

class SnmpdPeer {
 public:
  // folder: where the agent keeps its configuration, table, log and persistent files.
  explicit SnmpdPeer(std::string folder);
  ~SnmpdPeer();
  SnmpdPeer(const SnmpdPeer&) = delete;
  SnmpdPeer& operator=(const SnmpdPeer&) = delete;

  // The values served; may change while the agent runs (it rereads them per request
  // once the file has changed).
  bool SetValues(const std::vector<AgentValue>& values);
  // Starts snmpd at a free UDP port and waits (at most timeoutSeconds) until it
  // answers a GET.  False, with the reason, when it did not come up.
  bool Start(std::string* why = nullptr, double timeoutSeconds = 10.0);
  void Stop();

  bool running() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  int port() const { return port_; }
  std::string address() const;  // "127.0.0.1:<port>"
  std::string logPath() const { return folder_ + "/snmpd.log"; }

 private:
  bool StartAt(int port, double timeoutSeconds, std::string* why);
  std::string folder_;
  pid_t pid_ = -1;
  int port_ = 0;
};

// ---- the scripted agent ----

// Protocol numbers the scripts use (those of SNMPv1 and of the library).
enum : int { kSnmpGet = 0xA0, kSnmpGetNext = 0xA1, kSnmpResponse = 0xA2 };
enum : long { kErrTooBig = 1, kErrNoSuchName = 2, kErrBadValue = 3, kErrReadOnly = 4, kErrGenErr = 5 };
enum : uint8_t {
  kAsnInteger = 0x02, kAsnOctetString = 0x04, kAsnNull = 0x05, kAsnCounter = 0x41, kAsnGauge = 0x42,
  kNoSuchObject = 0x80, kNoSuchInstance = 0x81, kEndOfMibView = 0x82
};

struct SnmpRequest {
  long version = -1;
  std::string community;
  int command = 0;  // 0xA0 GET, 0xA1 GETNEXT
  long reqid = 0;
  std::vector<Oid> names;
};

struct Varbind {
  Oid name;
  uint8_t type;         // 0x02 INTEGER, 0x04 OCTET STRING, 0x05 NULL, 0x80..0x82 exceptions
  long integer = 0;
  std::string bytes;
};
Varbind IntegerValue(const Oid& name, long value);
Varbind TextValue(const Oid& name, const std::string& bytes);
Varbind ExceptionValue(const Oid& name, uint8_t type);

// The answer to a request, encoded by the SNMP library.
Packet Answer(const SnmpRequest& request, const std::vector<Varbind>& vars, long errstat = 0, long errindex = 0);

// Hand-made BER, for the packets that the library would not build.
namespace ber {
Packet Tlv(uint8_t tag, const Packet& content);
// A definite length claiming n bytes, in the long form when asked.
Packet Length(size_t n, bool longForm = false);
Packet Integer(long value);
Packet Octets(const std::string& bytes);
Packet ObjectId(const Oid& oid);
Packet Null(uint8_t tag = 0x05);
Packet Join(const std::vector<Packet>& parts);
Packet VarBind(const Oid& name, const Packet& value);
// A whole SNMPv1 message: version 0, community, a PDU with the tag.
Packet Message(const std::string& community, uint8_t pduTag, long reqid, long errstat, long errindex,
               const std::vector<Packet>& varbinds);
}  // namespace ber

// What the agent sends for a request: any number of datagrams (none: silence).
// number counts the requests received, from 0.
using AgentScript = std::function<std::vector<Packet>(const SnmpRequest& request, int number)>;

// The values of DeviceTable as varbinds.
std::vector<Varbind> DeviceTableVarbinds(const std::vector<DeviceProfile>& rows);
// The first value after name in OID order, or none.
const Varbind* NextValue(const std::vector<Varbind>& sortedValues, const Oid& name);
// A script that behaves as a sound SNMPv1 agent serving the values (any order):
// GETNEXT answers the next value, GET the value itself, and noSuchName (error status
// 2, index 1) where there is none.
AgentScript SoundAgent(std::vector<Varbind> values);
// The sound agent's answer to one request.
Packet SoundAnswer(const std::vector<Varbind>& sortedValues, const SnmpRequest& request);

class ScriptedAgent {
 public:
  // folder: where the agent records the requests it received.
  ScriptedAgent(std::string folder, AgentScript script);
  ~ScriptedAgent();
  ScriptedAgent(const ScriptedAgent&) = delete;
  ScriptedAgent& operator=(const ScriptedAgent&) = delete;

  // Binds 127.0.0.1 at a free UDP port (ready at once) and starts the child.
  bool Start();
  void Stop();
  int port() const { return port_; }
  std::string address() const;
  // The requests received so far, in order (each logged before it is answered).
  std::vector<SnmpRequest> Requests() const;
  // Datagrams received that did not decode as SNMPv1 requests.
  int Undecodable() const;

 private:
  std::string folder_;
  AgentScript script_;
  pid_t pid_ = -1;
  int port_ = 0;
};

}  // namespace qvtest
