#include "PDEPlugIn.h"

#include <deque>
#include <mutex>

#include "PDEUserActions.h"

PDEPluginCallback::~PDEPluginCallback() = default;
PDEPanel::~PDEPanel() = default;
PDEPlugIn::~PDEPlugIn() = default;
PDEUserActionPerformer::~PDEUserActionPerformer() = default;

namespace {

struct Seam {
  std::mutex lock;
  PDEUserActionPerformer* performer = nullptr;
  std::deque<PDEModalAnswer> answers;
};

Seam& TheSeam() {
  static Seam* seam = new Seam;
  return *seam;
}

}  // namespace

void PDESetUserActionPerformer(PDEUserActionPerformer* performer) {
  std::lock_guard<std::mutex> g(TheSeam().lock);
  TheSeam().performer = performer;
}

PDEUserActionPerformer* PDEGetUserActionPerformer() {
  std::lock_guard<std::mutex> g(TheSeam().lock);
  return TheSeam().performer;
}

void PDEQueueModalAnswer(const PDEModalAnswer& answer) {
  std::lock_guard<std::mutex> g(TheSeam().lock);
  TheSeam().answers.push_back(answer);
}

bool PDETakeModalAnswer(PDEModalKind kind, PDEModalAnswer* answer) {
  std::lock_guard<std::mutex> g(TheSeam().lock);
  auto& q = TheSeam().answers;
  for (auto it = q.begin(); it != q.end(); ++it) {
    if (it->kind != kind) continue;
    if (answer) *answer = *it;
    q.erase(it);
    return true;
  }
  return false;
}

size_t PDEPendingModalAnswers() {
  std::lock_guard<std::mutex> g(TheSeam().lock);
  return TheSeam().answers.size();
}

void PDEClearModalAnswers() {
  std::lock_guard<std::mutex> g(TheSeam().lock);
  TheSeam().answers.clear();
}

namespace {
PDEModalStepSource& StepSource() {
  static auto* source = new PDEModalStepSource;
  return *source;
}
}  // namespace

void PDESetModalStepSource(PDEModalStepSource source) { StepSource() = std::move(source); }

bool PDERunNextModalStep() {
  // A copy: the step may replace the source.
  PDEModalStepSource source = StepSource();
  return source && source();
}
