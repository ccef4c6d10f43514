// Records that the security pane's plain functions share: the session through which
// every function reaches the print dialog's objects, the pane's copy of the PPD's UI
// constraints with its per-pane lists, and the rows of a pane's keyword table.
#pragma once

#include <memory>

#include "CoreFoundation.h"
#include "QVPrinting.h"

class PDEPluginCallback;
class NSBundle;
struct PDECoreContext;
typedef struct ppd_const_s ppd_const_t;
// Frees a copied constraints array where the PPD records are known, so that this header
// needs none of them.
struct PPDConstraintsDelete {
  void operator()(ppd_const_t* constraints) const;
};

struct PDECoreSession {
  // The print dialog's print session, fetched once by QVGetPMPrintSession and kept for
  // the pane's life; borrowed, never released.
  PMPrintSession session;
  // The print dialog's callback object; borrowed, the pane holds the reference.
  PDEPluginCallback* object;
  PDECoreContext* Context;
  // The plug-in's bundle, for localisation.
  NSBundle* Bundle;
};

// The session's print session; the callback object is asked only while none is held.
// None without a session record.
PMPrintSession QVGetPMPrintSession(PDECoreSession* session);

// One per-pane list of constraints, a node of the chain held by _UIConstraintsList.
struct _UIConstraintsListLocalCtrl {
  _UIConstraintsListLocalCtrl* pSelf;
  _UIConstraintsListLocalCtrl* pPrev;
  _UIConstraintsListLocalCtrl* pNext;
  ppd_const_t* pCstArray;  // owned by the node
};

struct _UIConstraintsList {
  SInt32 iNumOfUIConstraints;
  std::unique_ptr<ppd_const_t[], PPDConstraintsDelete> ppdConstT;  // copy of all the PPD's constraints, in PPD order
  SInt32 iNumOfLocalAlloc;
  _UIConstraintsListLocalCtrl* pTopOfLocalCtrl;
};

// Control ids that belong to a keyword-table row; only the first count are read, at
// most kRelatedControlMax.
enum { kRelatedControlMax = 16 };
struct RelatedControlList {
  SInt32 count;
  const SInt32* ids;
};

// One row of a pane's keyword table; the table ends at the first row whose keyword is
// empty.
enum { kPPDKeyTableKeywordSize = 44 };
struct PPDKeyTableEntry {
  char keyword[kPPDKeyTableKeywordSize];
  UInt32 controlId;
  const RelatedControlList* pRelated;
};
