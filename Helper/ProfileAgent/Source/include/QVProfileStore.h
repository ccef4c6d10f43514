// The colour-profile store: record and table types, the class-dictionary builder,
// the dictionary readers, count repair and the table rules.  Nothing here touches a
// file; the same code is linked into ProfileAgent and into the colour pane.
#pragma once

#include <cstdint>
#include "CoreFoundation.h"

enum { kQVTableSlots = 500, kQVTextField = 32 };
enum { kQVTableRGB = 0, kQVTableSIM = 1, kQVTableDST = 2 };

struct ProfileRecord {
  int32_t iIndexOnDevice;
  int32_t iInMenu;
  int32_t iProfileClass;
  char FileName[kQVTextField];
  char ProfileName[kQVTextField];
  int32_t iLocation;
  int32_t iDriver;  // in memory only: never written to nor read from the file
};

struct ProfileRecordTable {
  ProfileRecord litem[kQVTableSlots];
  int32_t iNum;
};

extern const char cIndexOnDeviceKey[32];
extern const char cInMenuKey[32];
extern const char cProfileClassKey[32];
extern const char cFileNameKey[32];
extern const char cProfileNameKey[32];
extern const char cLocationKey[32];
extern const char cPlistVersionKey[32];

// Name of a table number ("RGB", "SIM", "DST"), or nullptr for any other number.
const char* QVTableName(int tableNumber);

// Builds the class dictionary of one table with its six column dictionaries; the
// result holds the class dictionary under the table's name (empty for a bad number).
// The caller releases all eight objects.
CFMutableDictionaryRef CreatePropsDictionary(int tableNumber, const ProfileRecordTable* table,
                                             CFMutableDictionaryRef* classDict,
                                             CFMutableDictionaryRef* indexOnDevice,
                                             CFMutableDictionaryRef* inMenu,
                                             CFMutableDictionaryRef* profileClass,
                                             CFMutableDictionaryRef* location,
                                             CFMutableDictionaryRef* fileName,
                                             CFMutableDictionaryRef* profileName);

void ReadDictionaryIntEntry(CFDictionaryRef dict, const char* key, int32_t* out);
void ReadDictionaryStringEntry(CFDictionaryRef dict, const char* key, char field[kQVTextField]);

void QVPlistCheckWithInMenu_Dict(ProfileRecordTable* table);

int QVPListMappingGetSubDict(CFDictionaryRef classDict, CFDictionaryRef* indexOnDevice,
                             CFDictionaryRef* inMenu, CFDictionaryRef* profileClass,
                             CFDictionaryRef* location, CFDictionaryRef* fileName,
                             CFDictionaryRef* profileName, int32_t* count);

// Table rules.
void QVPListCleanProfile_Dict(ProfileRecordTable* table);
void QVPListSalvage_Dict(ProfileRecordTable* table);
void QVPListPaddingProfile_Dict(ProfileRecordTable* table);
int QVPListMapping_Pap(const ProfileRecordTable* edited, const ProfileRecordTable* current,
                       ProfileRecordTable* output, const ProfileRecordTable* deleted);

// Shared helpers of the readers and writers (both deliverables' file layers).
// Fills tables from the parsed root of a profile file; -1 (tables untouched) when a
// required dictionary is missing.
int QVPListTablesFromRoot(CFTypeRef root, ProfileRecordTable* rgb, ProfileRecordTable* sim,
                          ProfileRecordTable* dst);
int QVPListTableFromRoot(CFTypeRef root, int tableNumber, ProfileRecordTable* table, bool forEditing);
// The same over the root of a checked document (QVPropertyListDocument.h), which
// reads a file without building its 18,000 values.
class QVPListValue;
int QVPListTablesFromDocument(const QVPListValue& root, ProfileRecordTable* rgb, ProfileRecordTable* sim,
                              ProfileRecordTable* dst);
int QVPListTableFromDocument(const QVPListValue& root, int tableNumber, ProfileRecordTable* table, bool forEditing);
// What the table readers take from a profile file, without the file: for each class
// dictionary whether it and its six columns are dictionaries, and each cell that is
// present as the readers would set its field. Filling tables from it gives exactly
// what reading the file itself gives, whatever the tables held before.
struct ProfileFileCells {
  struct Table {
    bool complete;
    bool hasCount;
    int32_t count;
    uint8_t present[kQVTableSlots];  // one bit per column, in the readers' column order
    int32_t ints[kQVTableSlots][4];  // IndexOnDevice, InMenu, ProfileClass, Location
    char texts[kQVTableSlots][2][kQVTextField];  // FileName, ProfileName as the text reader cuts them
  };
  bool rootIsDictionary;
  Table table[3];
};
void QVPListCellsFromDocument(const QVPListValue& root, ProfileFileCells* out);
int QVPListTablesFromCells(const ProfileFileCells& cells, ProfileRecordTable* rgb, ProfileRecordTable* sim,
                           ProfileRecordTable* dst);
int QVPListTableFromCells(const ProfileFileCells& cells, int tableNumber, ProfileRecordTable* table, bool forEditing);
// The text of the profile file for three tables: the bytes CFPropertyListCreateXMLData
// makes of their root dictionary, made without building it.
CFDataRef QVPListCreateFileText(const ProfileRecordTable* rgb, const ProfileRecordTable* sim,
                                const ProfileRecordTable* dst);
// The root dictionary of a profile file for three tables.
CFMutableDictionaryRef QVPListCreateRootDictionary(const ProfileRecordTable* rgb,
                                                   const ProfileRecordTable* sim,
                                                   const ProfileRecordTable* dst);
