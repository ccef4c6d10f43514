// The values a device walk stores: variables of the printer's profile table, with
// any name under it and any type and value, built from the input as the SNMP
// library hands them over, spooled, printed as a plain GET prints them, and taken
// into a table as the spool merge takes them.  Texts must stay inside their fields
// and the table must hold only file names that obey the file-name rule.
#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "QVDeviceWalk.h"
#include "QVSpoolMerge.h"

namespace {

std::string gRoot;

const oid kEntry[] = {1, 3, 6, 1, 4, 1, 47215, 1, 1, 1, 1, 6, 13, 1, 1};
const u_char kTypes[] = {ASN_INTEGER,   ASN_OCTET_STR,  ASN_COUNTER,       ASN_GAUGE,         ASN_TIMETICKS,
                         ASN_COUNTER64, ASN_IPADDRESS,  ASN_OPAQUE,        ASN_OBJECT_ID,     ASN_NULL,
                         ASN_BIT_STR,   ASN_UINTEGER,   ASN_OPAQUE_FLOAT,  ASN_OPAQUE_DOUBLE, ASN_OPAQUE_I64,
                         ASN_OPAQUE_U64, SNMP_NOSUCHOBJECT, SNMP_NOSUCHINSTANCE, SNMP_ENDOFMIBVIEW};

void RemoveRoot() { rmdir(gRoot.c_str()); }

[[noreturn]] void Fault(const char* what, int slot = -1) {
  std::fprintf(stderr, "%s (slot %d)\n", what, slot);
  std::abort();
}

struct Reader {
  const uint8_t* p;
  size_t n;
  uint8_t Byte() {
    if (!n) return 0;
    --n;
    return *p++;
  }
};

// Texts end inside their fields; with rule, every file name obeys the file-name rule.
void CheckTable(const ProfileRecordTable& t, bool rule) {
  for (int i = 0; i < kQVTableSlots; ++i) {
    const ProfileRecord& r = t.litem[i];
    if (!memchr(r.FileName, 0, kQVTextField) || !memchr(r.ProfileName, 0, kQVTextField))
      Fault("a text fills its whole field", i);
    if (rule && r.FileName[0] && !bJudgement8point3Format(r.FileName)) Fault("a file name against the rule stayed", i);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char folder[] = "/tmp/qv-walk-fuzz.XXXXXX";
  if (!mkdtemp(folder)) Fault("no temporary folder");
  gRoot = folder;
  std::atexit(RemoveRoot);
  // The library's configuration and MIB files stay out of it.
  setenv("SNMPCONFPATH", gRoot.c_str(), 1);
  setenv("MIBDIRS", gRoot.c_str(), 1);
  setenv("MIBS", "", 1);
  init_snmp("snmpapp");
  snmp_disable_log();
  return 0;
}

// Each variable: column, row (two bytes), extra sub-identifiers, type, value length,
// value bytes.  The first byte gives the walk's result for the merge.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader in{data, size};
  const int walkResult = in.Byte() % 3;
  vSpoolPlist(nullptr, 0, nullptr, 1);
  while (in.n >= 5) {
    oid name[MAX_OID_LEN];
    size_t length = sizeof kEntry / sizeof kEntry[0];
    memcpy(name, kEntry, sizeof kEntry);
    name[length++] = in.Byte() % 9;
    uint8_t rowHigh = in.Byte();
    name[length++] = rowHigh == 0xFF ? 0xFFFFFFFFu : static_cast<oid>(rowHigh) << 8 | in.Byte();
    uint8_t shape = in.Byte();
    // A name that stops short of the row, or runs on past it.
    if (shape & 0x80) length -= 1 + (shape & 1);
    for (int extra = shape & 0x0F; extra > 0 && length < MAX_OID_LEN; --extra) name[length++] = in.Byte();
    uint8_t typeByte = in.Byte();
    u_char type = typeByte < 2 * sizeof kTypes ? kTypes[typeByte % sizeof kTypes] : typeByte;
    size_t valueLength = in.Byte();
    if (valueLength > in.n) valueLength = in.n;
    netsnmp_variable_list* var = SNMP_MALLOC_TYPEDEF(netsnmp_variable_list);
    if (!var) return 0;
    snmp_set_var_objid(var, name, length);
    if (snmp_set_var_typed_value(var, type, in.p, valueLength) == 0) {
      vSpoolPlist(var->name, var->name_length, var, 0);
      char printed[1024];
      (void)snprint_variable(printed, sizeof printed, var->name, var->name_length, var);
    }
    snmp_free_var(var);
    in.p += valueLength;
    in.n -= valueLength;
  }
  CheckTable(PlistForSpool, false);
  if (PlistForSpool.iNum < 0) Fault("the spool counts fewer than no rows");

  // The spool's records as the merge takes them into a table: the file-name rule
  // first, then the slot search.
  static ProfileRecordTable merged;
  memset(&merged, 0, sizeof merged);
  vDeleteMIBprofilesTemporary(walkResult, &merged);
  const int spooled = PlistForSpool.iNum > kQVTableSlots ? kQVTableSlots : PlistForSpool.iNum;
  for (int i = 0; i < spooled; ++i)
    if (bJudgement8point3Format(PlistForSpool.litem[i].FileName)) vRestructDetail(&PlistForSpool.litem[i], &merged);
  CheckTable(merged, true);
  if (merged.iNum < 0 || merged.iNum > kQVTableSlots) Fault("the merged table counts past its slots");

  return 0;
}
