// Temporary folders and small file helpers for tests that need a real file system.
#pragma once

#include <string>
#include <vector>

namespace qvtest {

// A fresh folder under /tmp, removed with everything in it when the object goes.
class TempFolder {
 public:
  explicit TempFolder(const char* prefix = "qvtest");
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& path() const { return path_; }
  // path() + "/" + name.
  std::string Sub(const std::string& name) const { return path_ + "/" + name; }
  // Creates a sub-folder (and its parents); its path, or "" on failure.
  std::string MakeFolder(const std::string& name) const;

 private:
  std::string path_;
};

bool WriteTextFile(const std::string& path, const std::string& text);
// Writes through a temporary name and a rename, so that a reader never sees half a file.
bool ReplaceTextFile(const std::string& path, const std::string& text);
std::string ReadTextFile(const std::string& path);
bool PathExists(const std::string& path);
// Removes a file or a folder tree; true when nothing is left.
bool RemoveTree(const std::string& path);
// Whether a service listens on the Unix socket at the path: its file appears before the
// service listens, and a connection in between is refused.
bool SocketAccepts(const std::string& path);

// Argument words for a C entry point that takes (argc, char* argv[]): the vector
// owns writable copies, since a parser may reorder or overwrite them.
class ArgvWords {
 public:
  ArgvWords(std::initializer_list<std::string> words);
  explicit ArgvWords(const std::vector<std::string>& words);
  int argc() const { return static_cast<int>(words_.size()); }
  char** argv() { return pointers_.data(); }

 private:
  void Point();
  std::vector<std::string> words_;
  std::vector<char*> pointers_;
};

}  // namespace qvtest
