// pdehost: a print dialog for the print-dialog plug-ins, driven by a script of the user's
// steps.  See the usage text below and HostScript.h for the steps.
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "HostFiles.h"
#include "PDEHost.h"

namespace {

const char kUsage[] =
    "usage: pdehost [--ppd FILE] [--printer-id ID] [--device-uri URI] [--settings FILE]\n"
    "               [--script FILE] [--step STEP]... [--trace] [BUNDLE...]\n"
    "\n"
    "Shows the panels of the print-dialog plug-in bundles (by default every bundle of the\n"
    "installed plug-in folder) for a queue with the PPD, printer and device URI given, runs\n"
    "the steps of the script and then those given with --step, and on Print writes each\n"
    "panel's summary and the print settings that the driver would receive.\n"
    "\n"
    "Steps: show NAME | choose CONTROL ITEM | toggle CONTROL | type CONTROL TEXT |\n"
    "       press CONTROL | select-row TABLE ROW | toggle-cell TABLE ROW COLUMN |\n"
    "       alert BUTTON | open PATH | open-cancel | ppd OPTION CHOICE |\n"
    "       paper NAME WIDTH HEIGHT [ORIENTATION] | scale-to-paper NAME WIDTH HEIGHT |\n"
    "       print | cancel\n"
    "\n"
    "Exit status: 0 printed or cancelled, 1 an error (no panel loaded, a failed step,\n"
    "steps left after the dialog closed), 2 a usage error.\n";

// Writes the reason and then the whole usage text to the error stream. Returning 2 lets a caller
// end with "return Usage(...)", which keeps usage errors apart from the 1 of failed work.
int Usage(const std::string& why) {
  std::cerr << "pdehost: " << why << "\n" << kUsage;
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  PDEHostOptions options;
  std::vector<HostStep> steps;
  std::vector<std::string> bundles;
  std::string scriptPath;
  std::vector<std::string> commandSteps;

  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&](std::string* into) {
      if (i + 1 >= argc) return false;
      *into = argv[++i];
      return true;
    };
    std::string v;
    if (a == "--help" || a == "-h") {
      std::cout << kUsage;
      return 0;
    } else if (a == "--trace") {
      options.trace = true;
    } else if (a == "--ppd" || a == "--printer-id" || a == "--device-uri" || a == "--settings" || a == "--script" ||
               a == "--step") {
      if (!value(&v)) return Usage(a + " needs a value");
      if (a == "--ppd") options.ppdPath = v;
      if (a == "--printer-id") options.printerID = v;
      if (a == "--device-uri") options.deviceURI = v;
      if (a == "--settings") options.settingsPath = v;
      if (a == "--script") scriptPath = v;
      if (a == "--step") commandSteps.push_back(v);
    } else if (a.size() > 1 && a[0] == '-') {
      return Usage("unknown option " + a);
    } else {
      bundles.push_back(a);
    }
  }

  std::string error;
  if (!scriptPath.empty()) {
    std::string text;
    if (!QVHostReadFile(scriptPath, "the script", &text, &error)) {
      std::cerr << "pdehost: error: " << error << "\n";
      return 1;
    }
    if (!QVParseHostScript(text, scriptPath, &steps, &error)) {
      std::cerr << "pdehost: error: " << error << "\n";
      return 1;
    }
  }
  for (size_t k = 0; k < commandSteps.size(); ++k) {
    if (commandSteps[k].find('\n') != std::string::npos ||
        !QVParseHostScript(commandSteps[k], "--step " + std::to_string(k + 1), &steps, &error)) {
      std::cerr << "pdehost: error: " << (error.empty() ? "--step takes one line" : error) << "\n";
      return 1;
    }
  }

  if (bundles.empty()) {
    std::string folder;
    bundles = QVInstalledPlugIns(&folder);
    if (bundles.empty()) {
      std::cerr << "pdehost: error: no plug-in bundle in " << folder
                << " (is QUARVEL_ROOT set to the installed root?)\n";
      return 1;
    }
  }

  PDEHost host(std::cout, std::cerr);
  if (!host.Open(options)) return 1;
  bool loaded = true;
  for (const std::string& b : bundles) loaded = host.LoadBundle(b) && loaded;
  // A dialog without a panel would print a job that no pane had a say in.
  if (host.PanelCount() == 0) {
    std::cerr << "pdehost: error: no bundle gave a panel to show; nothing is printed\n";
    return 1;
  }
  if (options.printerID.empty())
    std::cerr << "pdehost: warning: without --printer-id the session has no current printer, so the panes keep "
                 "nothing under the printer's identifier (the security pane writes nothing)\n";
  int status = host.Run(steps);
  std::cout.flush();
  return loaded ? status : 1;
}
