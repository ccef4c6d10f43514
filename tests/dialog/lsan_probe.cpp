// Opens PPDs with libcups as the panes do (open, mark defaults, close) and, when asked,
// leaks a block of its own: the two kinds of leak the suppressions must tell apart.
#include <cups/ppd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

char* volatile gLast;

__attribute__((noinline)) void LeakOfOurOwn() {
  gLast = strdup("a block that nobody frees");
  gLast = nullptr;
}

}  // namespace

int main(int argc, char* argv[]) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--leak") == 0) {
      LeakOfOurOwn();
      continue;
    }
    ppd_file_t* ppd = ppdOpenFile(argv[i]);
    if (!ppd) {
      fprintf(stderr, "lsan_probe: cannot open %s\n", argv[i]);
      return 1;
    }
    ppdMarkDefaults(ppd);
    ppdClose(ppd);
  }
  return 0;
}
