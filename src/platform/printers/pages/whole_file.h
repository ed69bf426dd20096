#pragma once

// A file that is only ever replaced whole: its new content is written beside it and renamed
// over it, so that a reader sees the old file or the new one, never a part, whatever happens
// meanwhile (a full disk, a file-size limit, a crash, a kill).

#include <string>
#include <string_view>

#include "platform/errors.h"

namespace kestrun::platform {

// How the new content waits for its rename.
enum class NewContent {
  // In a file without a name (O_TMPFILE), named only for the moment between its link and the
  // rename; a file system without such files gets a named one instead.
  Unnamed,
  // In a named file from the start.
  Named,
};

class WholeFile {
 public:
  // The file at `path`, in `folder`; the files beside it that hold new content are named
  // `prefix` and six more characters.
  WholeFile(std::string path, std::string folder, std::string prefix,
            NewContent how = NewContent::Unnamed);

  // Replaces the file with `bytes`, on the disk before it is renamed over the old one. The new
  // file keeps the old one's mode, or gets a new file's. "Out of paper" for a full disk, a
  // quota or a file-size limit (which never ends the process), "Device I/O error" for anything
  // else; the old file then stays as it was, and nothing is left beside it. The first time,
  // the files with new content that runs which died while writing left beside it are removed:
  // those that no living run holds.
  ErrorCode replace(std::string_view bytes);

 private:
  // A new file in the folder, held by this run (a lock that dies with it) and named, ready to
  // be renamed over the old one; -1 with errno set when it cannot be made.
  int writeNew(std::string_view bytes, NewContent how, std::string& name, ErrorCode& error) const;
  void removeLeftovers() const;

  std::string path_;
  std::string folder_;
  std::string prefix_;
  NewContent how_;
  bool leftoversRemoved_ = false;
};

}  // namespace kestrun::platform
