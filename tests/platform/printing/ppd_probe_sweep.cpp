// The conflict probe over real PPDs: printing_ppd_probe_sweep PPD...
//
// In each mark state of each PPD, every choice of every option is probed by the PPD's
// own keyword from inside libcups' walk over the options, and one answer line printed
// (printing_ppd_reference prints what marking answers, for comparison).  Each probe must
// leave every mark and flag, and the walk's place, as they were: a difference is printed
// as a line starting "DIFFERENCE", the state's other probes are skipped, and the exit
// status is 1.  2 on a usage error.
#include <cstdio>
#include <string>

#include "QVPPD.h"
#include "ppd_reference.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: printing_ppd_probe_sweep PPD...\n");
    return 2;
  }
  int differences = 0;
  for (int a = 1; a < argc; ++a) {
    const std::string path = argv[a];
    for (const ppdref::MarkState& state : ppdref::StatesOf(path)) {
      ppdref::Opened ppd(path, state);
      const std::string before = ppdref::Marks(ppd.get());
      bool changed = false;
      bool walkHeld = ppdref::ProbeEveryChoice(path, state, ppd.get(), [&](const char* option, const char* choice) {
        if (changed) return false;
        bool answer = QVPPDChoiceWouldConflict(ppd.get(), option, QVPPDKeyword(choice));
        const std::string after = ppdref::Marks(ppd.get());
        if (after != before) {
          changed = true;
          std::printf("DIFFERENCE %s [%s] %s=%s: the marks changed\nbefore:\n%s\nafter:\n%s\n", path.c_str(),
                      state.name.c_str(), option, choice, before.c_str(), after.c_str());
        }
        return answer;
      });
      if (!walkHeld && !changed) {
        changed = true;
        std::printf("DIFFERENCE %s [%s]: the walk over the options lost its place\n", path.c_str(), state.name.c_str());
      }
      differences += changed;
    }
  }
  return differences ? 1 : 0;
}
