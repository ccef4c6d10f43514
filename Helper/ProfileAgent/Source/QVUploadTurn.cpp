#include "QVUploadTurn.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

// The fields of /proc/<pid>/stat after the command name, which may itself hold
// spaces and parentheses; false when the process is gone.
bool StatFields(pid_t pid, std::vector<std::string>* fields) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(f, line)) return false;
  size_t close = line.rfind(')');
  if (close == std::string::npos) return false;
  std::istringstream rest(line.substr(close + 1));
  fields->clear();
  for (std::string w; rest >> w;) fields->push_back(w);
  // State is the first field here, the parent the second, the start time the twentieth.
  return fields->size() > 19;
}

}  // namespace

bool QVUploaderOfHelper(pid_t helper, QVUploader* uploader) {
  std::vector<std::string> fields;
  if (helper <= 0 || !StatFields(helper, &fields)) return false;
  pid_t parent = static_cast<pid_t>(std::strtol(fields[1].c_str(), nullptr, 10));
  if (parent <= 1 || !StatFields(parent, &fields)) return false;
  uploader->pid = parent;
  uploader->started = std::strtoull(fields[19].c_str(), nullptr, 10);
  return true;
}

bool QVUploaderAlive(const QVUploader& uploader) {
  std::vector<std::string> fields;
  return uploader.pid > 0 && StatFields(uploader.pid, &fields) && fields[0] != "Z" && fields[0] != "X" &&
         std::strtoull(fields[19].c_str(), nullptr, 10) == uploader.started;
}

bool QVUploadTurns::Free(const Turn& t, std::chrono::steady_clock::time_point now) const {
  return t.inside == 0 && (now - t.last >= idle_ || !QVUploaderAlive(t.who));
}

QVTurnGrant QVUploadTurns::EnterPiece(const std::string& side, const QVUploader& who, bool startsText) {
  using Clock = std::chrono::steady_clock;
  std::unique_lock<std::mutex> lock(mu_);
  const Clock::time_point deadline = Clock::now() + wait_;
  for (;;) {
    Clock::time_point now = Clock::now();
    auto it = turns_.find(side);
    if (it != turns_.end() && it->second.who == who) {
      ++it->second.inside;
      it->second.last = now;
      return startsText ? QVTurnGrant::kStart : QVTurnGrant::kContinue;
    }
    // A piece that continues an upload which holds no turn has lost its start: the
    // upload cannot be had whole any more.
    if (!startsText) return QVTurnGrant::kRefused;
    if (it == turns_.end() || Free(it->second, now)) {
      turns_[side] = Turn{who, now, 1};
      return QVTurnGrant::kStart;
    }
    if (now >= deadline || waiting_ >= kQVUploadTurnMaxWaiting) return QVTurnGrant::kRefused;
    // Woken by a holder that leaves; a holder that dies or falls silent is looked at
    // again every quarter second.
    Clock::time_point until = std::min({deadline, it->second.last + idle_, now + std::chrono::milliseconds(250)});
    ++waiting_;
    changed_.wait_until(lock, std::max(until, now + std::chrono::milliseconds(1)));
    --waiting_;
  }
}

bool QVUploadTurns::EnterInstall(const std::string& side, const QVUploader& who) {
  std::lock_guard<std::mutex> lock(mu_);
  auto it = turns_.find(side);
  if (it == turns_.end() || !(it->second.who == who)) return false;
  ++it->second.inside;
  it->second.last = std::chrono::steady_clock::now();
  return true;
}

void QVUploadTurns::Leave(const std::string& side, const QVUploader& who, bool ended) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    auto it = turns_.find(side);
    if (it == turns_.end() || !(it->second.who == who)) return;
    if (it->second.inside > 0) --it->second.inside;
    it->second.last = std::chrono::steady_clock::now();
    if (ended && it->second.inside == 0) turns_.erase(it);
  }
  changed_.notify_all();
}
