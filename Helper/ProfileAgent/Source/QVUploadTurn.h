// Uploads into one side file take turns.  An upload comes as one helper run per piece
// and one for the install, each on a connection of its own, so pieces of two print
// dialogs saving at once would otherwise land in the one side file mixed.  An upload
// is known by the process that started its helpers (the print dialog); the first
// piece of a file text takes the turn, and the turn ends with the install, with a
// piece that failed, when its process has gone, or when it has sent nothing for the
// idle bound while another upload waits for the turn.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>

struct QVUploader {
  pid_t pid = -1;
  // The process's start time in clock ticks since boot, so that a later process given
  // the same id is not taken for it.
  unsigned long long started = 0;
  bool operator==(const QVUploader&) const = default;
};

// The uploader behind a helper process: its parent.  False when it cannot be told.
bool QVUploaderOfHelper(pid_t helper, QVUploader* uploader);
// Whether the process still runs (a zombie does not).
bool QVUploaderAlive(const QVUploader& uploader);

// A holder that has sent nothing for this long gives the turn up to a waiting upload.
enum { kQVUploadTurnIdleSeconds = 5 };
// The longest a first piece waits for the turn before it is refused; less than the
// helper's own wait for a reply, so that the refusal reaches the print dialog.
enum { kQVUploadTurnWaitSeconds = 20 };
// Uploads that may wait at once; one more is refused at once.  A waiting upload holds
// a thread of the service but not one of the connections it serves at once, so that
// the holder's next pieces can be served.
enum { kQVUploadTurnMaxWaiting = 32 };

enum class QVTurnGrant {
  kRefused,   // not this upload's turn: answer FALSE and touch nothing
  kStart,     // the turn is this upload's, and any side file found is a leftover
  kContinue,  // the holder's next piece: it joins the side file
};

class QVUploadTurns {
 public:
  QVUploadTurns(std::chrono::milliseconds idle = std::chrono::seconds(kQVUploadTurnIdleSeconds),
                std::chrono::milliseconds wait = std::chrono::seconds(kQVUploadTurnWaitSeconds))
      : idle_(idle), wait_(wait) {}

  // For a piece; startsText: the piece opens a file text (the upload's first piece).
  // Waits, at most the wait bound, while another upload holds the turn.
  QVTurnGrant EnterPiece(const std::string& side, const QVUploader& who, bool startsText);
  // For the install: only the holder may install.
  bool EnterInstall(const std::string& side, const QVUploader& who);
  // After a request that was let in; ended: the upload is over (installed, failed).
  void Leave(const std::string& side, const QVUploader& who, bool ended);

 private:
  struct Turn {
    QVUploader who;
    std::chrono::steady_clock::time_point last;
    int inside = 0;  // the holder's requests let in and not yet left
  };
  bool Free(const Turn& t, std::chrono::steady_clock::time_point now) const;

  const std::chrono::milliseconds idle_, wait_;
  std::mutex mu_;
  std::condition_variable changed_;
  std::map<std::string, Turn> turns_;
  int waiting_ = 0;
};
