#include "QVDeviceWalk.h"

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>

#include "QVSpoolMerge.h"

static_assert(std::is_same_v<QVSnmpSubId, oid>, "QVSnmpSubId must be the library's oid type");

ProfileRecordTable PlistForSpool;
int32_t numprinted = 0;

namespace {

// ---- the walk flags, in the library's application store ----
enum { kFlagIncludeRequested = 1, kFlagPrintStatistics = 2, kFlagDontCheckOrdering = 3 };

// ---- the device profile table ----
enum { kColumnLength = 16, kValueLength = 18, kRowIndex = 17 };
#define QV_PROFILE_ENTRY 1, 3, 6, 1, 4, 1, 47215, 1, 1, 1, 1, 6, 13, 1, 1
const oid iOidIndexOnDevice[kColumnLength] = {QV_PROFILE_ENTRY, 1};
const oid iOidSourceType[kColumnLength] = {QV_PROFILE_ENTRY, 2};
const oid iOidProfileName[kColumnLength] = {QV_PROFILE_ENTRY, 3};
const oid iOidFileName[kColumnLength] = {QV_PROFILE_ENTRY, 4};
const oid iOidProfileClass[kColumnLength] = {QV_PROFILE_ENTRY, 5};
const oid iOidProfileAvailability[kColumnLength] = {QV_PROFILE_ENTRY, 7};
#undef QV_PROFILE_ENTRY

// The default root when the command line names none: mib-2.
const oid objid_mib[] = {1, 3, 6, 1, 2, 1};

// Per-try time-out and retries of the walk's session when the command line sets
// neither: one request then waits at most about a second.
constexpr long kWalkTimeoutMicroseconds = 250000;
constexpr int kWalkRetries = 3;

// ---- ownership of the library's handles ----
struct PduFree {
  void operator()(netsnmp_pdu* pdu) const { snmp_free_pdu(pdu); }
};
using PduRef = std::unique_ptr<netsnmp_pdu, PduFree>;
struct BytesFree {
  void operator()(u_char* p) const { free(p); }
};
using CommunityRef = std::unique_ptr<u_char, BytesFree>;

bool bPointsIntoWords(const u_char* p, int argc, char* argv[]) {
  if (!p) return true;
  for (int i = 0; i < argc; ++i) {
    const char* w = argv[i];
    if (w && reinterpret_cast<const char*>(p) >= w && reinterpret_cast<const char*>(p) <= w + strlen(w)) return true;
  }
  return false;
}

struct SessionClose {
  void operator()(netsnmp_session* ss) const { snmp_close(ss); }
};
using SessionRef = std::unique_ptr<netsnmp_session, SessionClose>;

void vCountPrinted() {
  if (numprinted < INT32_MAX) ++numprinted;
}

bool bWalkFlag(int which) { return netsnmp_ds_get_boolean(NETSNMP_DS_APPLICATION_ID, which) != 0; }

// ---- the library's messages ----
int iLibraryMessage(int, int, void* serverarg, void*) {
  const auto* message = static_cast<const snmp_log_message*>(serverarg);
  if (message) MyDebugMessage(message->msg, message->priority);
  return SNMPERR_SUCCESS;
}

// Every message of the library (argument errors, session errors, configuration
// warnings) goes to the debug hook instead of the library's default, standard error.
void vRouteLibraryMessages() {
  static bool routed = false;
  if (routed) return;
  routed = true;
  netsnmp_register_loghandler(NETSNMP_LOGHANDLER_CALLBACK, LOG_DEBUG);
  snmp_register_callback(SNMP_CALLBACK_LIBRARY, SNMP_CALLBACK_LOGGING, iLibraryMessage, nullptr);
}

// ---- what the walk accepts from its command line ----
// The words come from a request of another process.  The library's parser would act
// on options that name files, folders or configuration lines (-L log files, -M and
// -m MIB paths, -Y and --long configuration directives, -T transport settings with
// certificate paths); the walk needs none of them, so a command line carrying one is
// refused before the parser sees it.  Every word that looks like an option cluster
// is checked, also one the parser would take as an option's argument, and a cluster
// is read on past every letter except those certain to take the rest of the word as
// their argument: refusing too much is the safe side.
bool bOptionAllowed(const char* word) {
  static const char kWithArgument[] = "OvrtcC";
  static const char kRefused[] = "LMmYT-";
  for (const char* p = word + 1; *p; ++p) {
    if (strchr(kRefused, *p)) return false;
    if (strchr(kWithArgument, *p)) return true;  // the rest of the word is its argument
  }
  return true;
}

bool bCommandLineAllowed(int argc, char* argv[]) {
  for (int i = 1; i < argc; ++i) {
    const char* word = argv[i];
    if (!word) return false;
    if (strcmp(word, "--") == 0) break;  // the parser takes what follows as operands
    if (word[0] == '-' && word[1] != '\0' && !bOptionAllowed(word)) return false;
  }
  return true;
}

bool bPortText(const std::string& s) {
  if (s.empty() || s.size() > 5) return false;
  for (char c : s)
    if (!isdigit(static_cast<unsigned char>(c))) return false;
  const long port = strtol(s.c_str(), nullptr, 10);
  return port >= 1 && port <= 65535;
}

bool bHostText(const std::string& s) {
  if (s.empty() || s.size() > 253) return false;
  for (char c : s) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (!isalnum(u) && u != '.' && u != '-' && u != '_') return false;
  }
  return true;
}

bool bIPv6Text(const std::string& s) {
  if (s.empty() || s.size() > 45) return false;
  for (char c : s) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (!isxdigit(u) && u != ':' && u != '.') return false;
  }
  return true;
}

// The walk speaks SNMP over UDP only.  The library would also open TCP, Unix-socket
// and other transports named by a prefix of the peer word ("tcp:", "unix:/path"), so
// the peer is rewritten with an explicit UDP transport; a peer that is not a host or
// address with an optional port gets no session.
bool bUdpPeerName(const char* peer, std::string* out) {
  if (!peer) return false;
  std::string rest(peer);
  std::string domain;
  const size_t colon = rest.find(':');
  if (colon != std::string::npos) {
    std::string prefix = rest.substr(0, colon);
    for (char& c : prefix) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    if (prefix == "udp") {
      domain = "udp";
      rest.erase(0, colon + 1);
    } else if (prefix == "udp6" || prefix == "udpv6" || prefix == "udpipv6") {
      domain = "udp6";
      rest.erase(0, colon + 1);
    }
  }
  std::string host, port;
  if (!rest.empty() && rest[0] == '[') {
    const size_t close = rest.find(']');
    if (close == std::string::npos) return false;
    host = rest.substr(1, close - 1);
    std::string after = rest.substr(close + 1);
    if (!after.empty()) {
      if (after[0] != ':') return false;
      port = after.substr(1);
      if (!bPortText(port)) return false;
    }
    if (!bIPv6Text(host) || domain == "udp") return false;
    *out = "udp6:[" + host + "]" + (port.empty() ? "" : ":" + port);
    return true;
  }
  const size_t portColon = rest.find(':');
  host = rest.substr(0, portColon);
  if (portColon != std::string::npos) {
    port = rest.substr(portColon + 1);
    if (!bPortText(port)) return false;
  }
  if (!bHostText(host) || domain == "udp6") return false;
  *out = "udp:" + host + (port.empty() ? "" : ":" + port);
  return true;
}

bool bExceptionValue(u_char type) {
  return type == SNMP_NOSUCHOBJECT || type == SNMP_NOSUCHINSTANCE || type == SNMP_ENDOFMIBVIEW;
}

// Every end of a walk runs the spool merge, which rewrites the profile file; a
// command line that never reached the agent counts as a failed walk there.
int iEndWalk(int result) {
  (void)vRestructPlistSpool2Current(result < 0 ? kQVWalkFailed : result);
  return result;
}

}  // namespace

void MyDebugMessage(const char*, int) {}

void optProc(int, char* const*, int opt) {
  if (opt != 'C' || !optarg) return;
  for (const char* p = optarg; *p; ++p) {
    switch (*p) {
      case 'i':
        netsnmp_ds_toggle_boolean(NETSNMP_DS_APPLICATION_ID, kFlagIncludeRequested);
        break;
      case 'p':
        netsnmp_ds_toggle_boolean(NETSNMP_DS_APPLICATION_ID, kFlagPrintStatistics);
        break;
      case 'c':
        netsnmp_ds_toggle_boolean(NETSNMP_DS_APPLICATION_ID, kFlagDontCheckOrdering);
        break;
      default:
        break;
    }
  }
}

void snmp_get_and_print(snmp_session* ss, QVSnmpSubId* theoid, size_t theoid_len) {
  if (!ss || !theoid) return;
  PduRef request(snmp_pdu_create(SNMP_MSG_GET));
  if (!request) return;
  snmp_add_null_var(request.get(), theoid, theoid_len);
  netsnmp_pdu* answer = nullptr;
  // The library owns the request from here on, sent or not.
  const int status = snmp_synch_response(ss, request.release(), &answer);
  PduRef response(answer);
  if (status != STAT_SUCCESS || !response || response->errstat != SNMP_ERR_NOERROR) return;
  for (netsnmp_variable_list* vars = response->variables; vars; vars = vars->next_variable) {
    vCountPrinted();
    print_variable(vars->name, vars->name_length, vars);
  }
}

void vSpoolPlist(const QVSnmpSubId* name, size_t name_length, const variable_list* vars, int reset) {
  if (reset == 1) {
    memset(&PlistForSpool, 0, sizeof PlistForSpool);
    return;
  }
  if (!name || !vars || name_length < kValueLength) return;
  const oid row = name[kRowIndex];
  if (row < 1 || row > kQVTableSlots) return;
  ProfileRecord& record = PlistForSpool.litem[row - 1];

  struct Column {
    const oid* column;
    u_char type;
    int32_t* integer;
    char* text;
  };
  const Column columns[] = {
      {iOidIndexOnDevice, ASN_INTEGER, &record.iIndexOnDevice, nullptr},
      {iOidSourceType, ASN_INTEGER, &record.iLocation, nullptr},
      {iOidProfileName, ASN_OCTET_STR, nullptr, record.ProfileName},
      {iOidFileName, ASN_OCTET_STR, nullptr, record.FileName},
      {iOidProfileClass, ASN_INTEGER, &record.iProfileClass, nullptr},
      {iOidProfileAvailability, ASN_INTEGER, &record.iDriver, nullptr},
  };
  for (const Column& c : columns) {
    if (memcmp(name, c.column, kColumnLength * sizeof(oid)) != 0 || vars->type != c.type) continue;
    if (c.integer) {
      if (!vars->val.integer || vars->val_len < sizeof(long)) return;
      *c.integer = static_cast<int32_t>(static_cast<uint32_t>(*vars->val.integer));
      if (c.column == iOidIndexOnDevice && PlistForSpool.iNum < INT32_MAX) ++PlistForSpool.iNum;
    } else {
      size_t length = 0;
      if (vars->val.string) {
        const size_t limit = vars->val_len < kQVTextField - 1 ? vars->val_len : kQVTextField - 1;
        const void* zero = memchr(vars->val.string, 0, limit);
        length = zero ? static_cast<size_t>(static_cast<const u_char*>(zero) - vars->val.string) : limit;
      }
      memset(c.text, 0, kQVTextField);
      if (length) memcpy(c.text, vars->val.string, length);
    }
    return;
  }
}

int mib_walk(int argc, char* argv[]) {
  vRouteLibraryMessages();
  netsnmp_ds_register_config(ASN_BOOLEAN, "snmpwalk", "includeRequested", NETSNMP_DS_APPLICATION_ID,
                             kFlagIncludeRequested);
  netsnmp_ds_register_config(ASN_BOOLEAN, "snmpwalk", "printStatistics", NETSNMP_DS_APPLICATION_ID,
                             kFlagPrintStatistics);
  netsnmp_ds_register_config(ASN_BOOLEAN, "snmpwalk", "dontCheckOrdering", NETSNMP_DS_APPLICATION_ID,
                             kFlagDontCheckOrdering);
  vSpoolPlist(nullptr, 0, nullptr, 1);

  if (argc < 1 || !argv || !bCommandLineAllowed(argc, argv)) return iEndWalk(kQVWalkRefused);

  // The parser fills the session from the options and the peer word and, at the
  // first walk of the process, initialises the library under "snmpapp" (configuration
  // files and environment included).
  netsnmp_session session;
  const int arg = snmp_parse_args(argc, argv, &session, "C:", optProc);
  // This library reports a key that cannot be derived from an SNMPv3 pass phrase as
  // an error of its own (-3); the walk counts it, like -V and -H, as an early stop.
  if (arg == NETSNMP_PARSE_ARGS_SUCCESS_EXIT || arg == NETSNMP_PARSE_ARGS_ERROR)
    return iEndWalk(kQVWalkStoppedEarly);
  if (arg < 0) return iEndWalk(kQVWalkRefused);
  // The parser hands the community over as a copy of its own, which nothing else
  // frees; snmp_open takes another copy.  A long-running service would otherwise lose
  // it on every walk.
  CommunityRef community(bPointsIntoWords(session.community, argc, argv) ? nullptr : session.community);

  oid root[MAX_OID_LEN];
  size_t rootlen = MAX_OID_LEN;
  if (arg < argc) {
    if (!snmp_parse_oid(argv[arg], root, &rootlen)) {
      snmp_perror(argv[arg]);
      return iEndWalk(kQVWalkFailed);
    }
  } else {
    memmove(root, objid_mib, sizeof objid_mib);
    rootlen = sizeof objid_mib / sizeof objid_mib[0];
  }

  if (session.timeout == SNMP_DEFAULT_TIMEOUT && session.retries == SNMP_DEFAULT_RETRIES) {
    session.timeout = kWalkTimeoutMicroseconds;
    session.retries = kWalkRetries;
  }

  std::string peer;
  SessionRef ss;
  if (bUdpPeerName(session.peername, &peer)) {
    session.peername = peer.data();
    ss.reset(snmp_open(&session));
  }
  if (!ss) {
    MyDebugMessage("[UTIL-MIB] SNMP Open Err\n", 0);
    snmp_sess_perror("snmpwalk", &session);
    return iEndWalk(kQVWalkFailed);
  }

  oid name[MAX_OID_LEN];
  size_t name_length = rootlen;
  memmove(name, root, rootlen * sizeof(oid));
  if (bWalkFlag(kFlagIncludeRequested)) snmp_get_and_print(ss.get(), root, rootlen);

  const bool checkOrdering = !bWalkFlag(kFlagDontCheckOrdering);
  int result = kQVWalkDone;
  int status = STAT_SUCCESS;
  bool running = true;
  while (running) {
    PduRef request(snmp_pdu_create(SNMP_MSG_GETNEXT));
    if (!request) {
      status = STAT_ERROR;
      result = kQVWalkFailed;
      break;
    }
    snmp_add_null_var(request.get(), name, name_length);
    netsnmp_pdu* answer = nullptr;
    status = snmp_synch_response(ss.get(), request.release(), &answer);
    PduRef response(answer);

    if (status == STAT_TIMEOUT) {
      result = kQVWalkFailed;
      break;
    }
    if (status != STAT_SUCCESS || !response) {
      snmp_sess_perror("snmpwalk", ss.get());
      result = kQVWalkFailed;
      break;
    }
    if (response->errstat == SNMP_ERR_NOSUCHNAME) break;  // past the end of a v1 agent's MIB
    if (response->errstat != SNMP_ERR_NOERROR) {
      result = kQVWalkAgentError;
      break;
    }
    // An answer without variables would repeat the same request for ever.
    if (!response->variables) break;

    for (netsnmp_variable_list* vars = response->variables; vars; vars = vars->next_variable) {
      if (!vars->name || vars->name_length < rootlen || vars->name_length > MAX_OID_LEN ||
          memcmp(root, vars->name, rootlen * sizeof(oid)) != 0) {
        running = false;  // outside the subtree
        continue;
      }
      vCountPrinted();
      vSpoolPlist(vars->name, vars->name_length, vars, 0);
      if (bExceptionValue(vars->type)) {
        running = false;
      } else if (checkOrdering && snmp_oid_compare(name, name_length, vars->name, vars->name_length) >= 0) {
        result = kQVWalkFailed;  // the agent's OIDs do not increase: it would loop
        running = false;
      }
      memmove(name, vars->name, vars->name_length * sizeof(oid));
      name_length = vars->name_length;
    }
  }

  if (numprinted == 0 && status == STAT_SUCCESS) snmp_get_and_print(ss.get(), root, rootlen);
  ss.reset();
  if (bWalkFlag(kFlagPrintStatistics)) MyDebugMessage("[UTIL-MIB] Variables found: ", numprinted);

  return iEndWalk(result);
}
