// The key settings of the password cipher: the key table, the placement table, the key
// template and the pane's key record.  The printer's driver decrypts the stored
// passwords with the same values, so they are installed with the driver in one file and
// never built into the code.
//
// The file (QVAccessKeyFilePath) is an XML property list whose root dictionary holds:
//   FormatVersion  integer 1
//   KeyRecord      dictionary: Identifier, SubIdentifier (integers 0 to 4294967295);
//                  4294967295 (0xFFFFFFFF) in either stores the passwords in the plain form
//   KeyTemplate    string of exactly 20 decimal digits
//   Placement      array of 20 integers, a permutation of 0 to 19
//   Keys           array of 1 to 1024 dictionaries, each Identifier (1 to 4294967294),
//                  SubIdentifier (0 to 4294967295) and Material (data of 20 bytes),
//                  in strictly ascending order of Identifier, then SubIdentifier
//   EndMaterial    data of 20 bytes: the material when a lookup finds no record
// It must be a regular file of at most 256 KiB, owned by root (or by the user who runs
// the pane) and writable by its owner only.  Anything else makes the file unusable: no
// password is then encrypted or decrypted, and the failure is logged.
#pragma once

#include <string>
#include <vector>

#include "CoreFoundation.h"

enum : UInt32 { kQVAesNoKeyRecord = 0xFFFFFFFFu };
enum { kQVAesMaterialBytes = 20, kQVKeyTemplateDigits = 20, kQVAesMaxKeyRecords = 1024 };

struct AesKeyRecord {
  UInt32 identifier;
  UInt32 subIdentifier;
  UInt8 material[kQVAesMaterialBytes];
};

struct QVAccessKeySettings {
  QVAccessKeySettings() = default;
  QVAccessKeySettings(const QVAccessKeySettings&) = delete;
  QVAccessKeySettings& operator=(const QVAccessKeySettings&) = delete;
  ~QVAccessKeySettings();  // wipes the key material

  // The records in file order, then the end record (identifier 0xFFFFFFFF).
  std::vector<AesKeyRecord> table;
  UInt8 placement[kQVAesMaterialBytes] = {};
  char keyTemplate[kQVKeyTemplateDigits] = {};
  UInt32 paneIdentifier = 0;
  UInt32 paneSubIdentifier = 0;
};

// The installed path of the key file, under QVRootPath.
std::string QVAccessKeyFilePath();

// Reads and checks the key file.  0, or -1 (settings emptied) with one line in the
// system log naming the reason.
int QVAccessKeySettingsLoad(QVAccessKeySettings* settings);

// The pane's key record from the key file.  0; or -1 without a usable file, with both
// set to 0, with which every encryption then fails (never the plain form).  Logs nothing:
// the store or load that then fails does.
int QVAccessGetPaneKeyRecord(UInt32* identifier, UInt32* subIdentifier);

// The key lookup over a table that ends with its end record (identifier 0xFFFFFFFF):
// the first record of the identifier, when subIdentifier is 0; else the first record of
// the identifier with that sub-identifier; the end record's material when none is found.
const UInt8* QVAesKeyLookup(const AesKeyRecord* table, UInt32 identifier, UInt32 subIdentifier);
