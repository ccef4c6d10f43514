// What marking answers over real PPDs: printing_ppd_reference PPD...
//
// The same states and lines as printing_ppd_probe_sweep, each answer the option's
// conflict flag after the choice is marked on the PPD opened afresh with the state's
// marks replayed.  Only libcups runs here.
#include <cstdio>
#include <string>

#include "ppd_reference.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: printing_ppd_reference PPD...\n");
    return 2;
  }
  for (int a = 1; a < argc; ++a) {
    const std::string path = argv[a];
    for (const ppdref::MarkState& state : ppdref::StatesOf(path)) {
      ppdref::Opened ppd(path, state);
      ppdref::ProbeEveryChoice(path, state, ppd.get(), [&](const char* option, const char* choice) {
        return ppdref::MarkedAnswer(path, state, option, choice);
      });
    }
  }
  return 0;
}
