// Running one helper command: the helper application started with the command name
// and its operands as separate words, waited for, its standard output read.
#pragma once

#include <string>
#include <vector>

// The installed helper application's path (under QUARVEL_ROOT).
std::string QVHelperPath();
bool QVHelperExists();

// The longest the pane waits for one helper run.  The helper gives up on a silent
// ProfileAgent after 30 s and says so; this leaves it time to start and to end.
enum { kQVHelperWaitMilliseconds = 35000 };

// Starts the helper with the words (no shell reads them), waits for it at most the
// bound and hands back its standard output decoded as UTF-8; false when the helper
// is missing, could not be started, did not end within the bound (it is killed then),
// or its output is no UTF-8 (which counts as no output).
bool QVRunHelperCommand(const std::vector<std::string>& words, std::string* output,
                        int boundMilliseconds = kQVHelperWaitMilliseconds);
// Runs the command and tells whether the output holds the command's success text,
// the command name followed by "=TRUE".
bool QVHelperCommandSucceeds(const std::vector<std::string>& words);
