// The print dialog as the plug-ins meet it.  It holds the queue's PPD, the print session
// with the current printer, the job's print settings and the document's page format,
// loads print-dialog plug-in bundles, and drives their panels in the order a print dialog
// does: panels made, restored, the first one shown, the user's steps (a panel that is
// hidden saved before the next one shows), then on Print every panel saved and asked
// whether the job may go on and, when all agree, summarised; at last released.  What the
// driver would receive (the print settings), the summaries and every alert a panel ran
// are written to the output; errors and the trace of the calls to the error stream.
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "HostScript.h"

struct PDEHostOptions {
  std::string ppdPath;       // empty: the queue has no PPD
  std::string printerID;     // empty: the session has no current printer
  std::string deviceURI;     // empty: the printer has no device URI
  std::string settingsPath;  // an XML property list of print settings to start from
  bool trace = false;        // every call to a panel on the error stream
};

class PDEHost {
 public:
  PDEHost(std::ostream& out, std::ostream& err);
  ~PDEHost();
  PDEHost(const PDEHost&) = delete;
  PDEHost& operator=(const PDEHost&) = delete;

  // Opens the PPD and makes the printing objects; false after writing the reason.
  bool Open(const PDEHostOptions& options);
  // Loads a plug-in bundle and asks it for its panels; false after writing the reason.
  bool LoadBundle(const std::string& path);
  size_t PanelCount() const;
  // Runs the dialog with the steps and releases the panels and plug-ins.  0 when the job
  // was printed or the dialog cancelled; 1 when a step failed (the dialog is cancelled)
  // or steps were left when the dialog closed.
  // Without a print or cancel step the script ends with print; a script whose print was
  // refused and that has no step left ends with cancel.
  int Run(const std::vector<HostStep>& steps);

 private:
  struct State;
  std::unique_ptr<State> s_;
};

// The bundles of the installed plug-in folder (under QUARVEL_ROOT), in name order.
std::vector<std::string> QVInstalledPlugIns(std::string* folder);
