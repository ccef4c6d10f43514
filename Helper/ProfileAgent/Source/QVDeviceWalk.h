// The device walk: reads the printer's colour-profile table with SNMPv1 GETNEXT
// requests into the spool table, then hands the outcome to the spool merge, which
// rewrites the profile file.  The SNMP library is reached only from
// QVDeviceWalk.cpp; this header names its types without pulling its headers in.
#pragma once

#include <cstddef>
#include <cstdint>

#include "QVProfileStore.h"

struct snmp_session;   // the library's netsnmp_session
struct variable_list;  // the library's netsnmp_variable_list
// One sub-identifier as the library stores it (its "oid" type).
typedef unsigned long QVSnmpSubId;

// Results of mib_walk.
enum {
  kQVWalkDone = 0,         // left the subtree, end of the agent's MIB, or an exception value
  kQVWalkFailed = 1,       // bad root, no session, time-out or transport error, OIDs not increasing
  kQVWalkAgentError = 2,   // the agent answered with an error status other than noSuchName
  kQVWalkRefused = -1,     // the command line was refused
  kQVWalkStoppedEarly = -2 // the argument parser stopped early (-V, -H, ...)
};

// The spool table: row r of the device table goes to slot r - 1; iNum counts the
// index values received.  Zeroed at the start of every walk.
extern ProfileRecordTable PlistForSpool;
// Variables found inside the walked subtree (and printed by a plain GET) since the
// process started; never reset between walks.
extern int32_t numprinted;

// Runs one walk with a command line in the form of the library's walk tool
// ("snmpwalk", "-Os", "-c", community, "-v", "1", address, root OID), then the spool
// merge; returns the walk's result (kQVWalk...).  The argument words may be
// reordered by the option parser.
int mib_walk(int argc, char* argv[]);

// The option callback of the argument parser: "-C" letters toggle the walk flags
// (i includeRequested, p printStatistics, c dontCheckOrdering).
void optProc(int argc, char* const* argv, int opt);

// One GET of the OID; when the answer carries no error each variable counts in
// numprinted and is printed to standard output.  Nothing is spooled.
void snmp_get_and_print(snmp_session* ss, QVSnmpSubId* theoid, size_t theoid_len);

// Stores one walked variable in the spool; reset 1 only zeroes the spool.
void vSpoolPlist(const QVSnmpSubId* name, size_t name_length, const variable_list* vars, int reset);

// The application's debug hook; the SNMP library's messages end here and are dropped.
void MyDebugMessage(const char* text, int value);
