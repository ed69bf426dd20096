/*
 * Replaces a file by filling a temporary one beside it and renaming that into place. replaceBook
 * does this twice, first for the backup and then for the book itself, and its `fill` may read from
 * the locked file meanwhile, so the caller keeps that file open and locked until it returns.
 * Errors of reading and writing are raised as FatalErrors, which writeBeside catches to clear its
 * temporary file away before passing them on.
 */
#include "commands/book_rewrite.h"

#include <algorithm>
#include <vector>

#include "common/program_end.h"

namespace kestrun::commands {

namespace {

// Any error but FileNotFound counts as a file being there, so freeName passes over a name that it
// cannot open instead of handing it out.
bool exists(platform::FileSystem& files, std::string_view name) {
  platform::Result<std::unique_ptr<platform::File>> opened =
      files.open(name, platform::OpenMode::Read);
  if (opened.ok()) (void)opened.value->close();
  return opened.error != ErrorCode::FileNotFound;
}

}  // namespace

std::string readFileStart(platform::File& file, std::uint64_t most) {
  raiseOnError(file.seek(0));
  std::string bytes;
  std::vector<std::uint8_t> block(64 * 1024);
  while (bytes.size() < most) {
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), most - bytes.size()));
    const platform::Result<std::size_t> got = file.read(std::span(block).first(want));
    raiseOnError(got.error);
    if (got.value == 0) break;
    bytes.append(reinterpret_cast<const char*>(block.data()), got.value);
  }
  return bytes;
}

std::string readWholeFile(platform::File& file, std::uint64_t most) {
  const platform::Result<std::uint64_t> size = file.size();
  raiseOnError(size.error);
  // Refused by its size before a byte is read, so a huge file takes up no memory.
  if (size.value > most) raiseFatal(ErrorCode::OutOfStringSpace);
  return readFileStart(file, most);
}

void writeBytes(platform::File& file, std::string_view bytes) {
  raiseOnError(file.write(std::span<const std::uint8_t>(
      reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())));
}

void copyBytes(platform::File& from, std::uint64_t begin, std::uint64_t end, platform::File& to) {
  raiseOnError(from.seek(begin));
  std::vector<std::uint8_t> block(64 * 1024);
  // An `end` at or before `begin` copies nothing; the bare difference of the two unsigned numbers
  // would wrap round to a huge count.
  for (std::uint64_t left = end > begin ? end - begin : 0; left > 0;) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(left, block.size()));
    const platform::Result<std::size_t> got = from.read(std::span(block).first(want));
    raiseOnError(got.error);
    if (got.value == 0) raiseFatal(ErrorCode::DeviceIOError);  // the file shrank meanwhile
    raiseOnError(to.write(std::span<const std::uint8_t>(block).first(got.value)));
    left -= got.value;
  }
}

void writeBeside(platform::FileSystem& files, std::string_view name,
                 const std::function<void(platform::File&)>& fill, std::string_view like) {
  platform::Result<platform::TemporaryFile> made = files.createBeside(like);
  raiseOnError(made.error);
  platform::TemporaryFile& temporary = made.value;
  try {
    fill(*temporary.file);
    // On the device before the rename, so that a crash leaves the old file or the new one.
    raiseOnError(temporary.file->sync());
    const ErrorCode closed = temporary.file->close();
    // Dropped before the error is raised, so that the catch below does not close the file a second
    // time.
    temporary.file.reset();
    raiseOnError(closed);
    raiseOnError(files.rename(temporary.name, name));
  } catch (const FatalError&) {
    if (temporary.file) (void)temporary.file->close();
    (void)files.remove(temporary.name);
    throw;
  }
}

std::string replaceBook(platform::FileSystem& files, std::string_view name, platform::File& locked,
                        const std::function<void(platform::File&)>& fill) {
  const std::string backup = std::string(name) + ".bak";
  const platform::Result<std::uint64_t> size = locked.size();
  raiseOnError(size.error);
  // The backup is finished before the book is touched, so a failure here leaves the book as it
  // was.
  writeBeside(
      files, backup, [&](platform::File& copy) { copyBytes(locked, 0, size.value, copy); }, name);
  writeBeside(files, name, fill, name);
  return backup;
}

std::string freeName(platform::FileSystem& files, const std::string& base) {
  if (!exists(files, base)) return base;
  for (int n = 2; n < 1000; ++n) {
    const std::string name = base + "." + std::to_string(n);
    if (!exists(files, name)) return name;
  }
  raiseFatal(ErrorCode::PathFileAccessError);
}

}  // namespace kestrun::commands
