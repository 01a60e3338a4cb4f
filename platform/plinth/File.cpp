/*
 * Reads, replaces and removes whole files and creates directories through system calls. Each call
 * goes through one helper that repeats it after a signal and turns other failures into exceptions,
 * while a small owner closes the descriptor on every way out. Replacement writes a temporary file
 * first and renames it last, so the old content stays in place until the new one is complete.
 */
#include "platform/plinth/File.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <system_error>

namespace pl {
namespace {

/// Makes a system call, again if a signal interrupts it, and throws if it fails.
template <class Call>
auto checked(Call call) {
  for (;;) {
    const auto result = call();
    if (result >= 0) return result;
    if (errno != EINTR) throw std::system_error(errno, std::generic_category());
  }
}

class Descriptor {
 public:
  explicit Descriptor(int number) : number_(number) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { close(number_); }

  int get() const { return number_; }

 private:
  const int number_;
};

}  // namespace

std::string readFile(const std::filesystem::path& path) {
  // Without O_NONBLOCK, merely opening a pipe waits for a writer.
  const Descriptor file(checked([&] { return open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK); }));
  struct stat status {};
  checked([&] { return fstat(file.get(), &status); });
  // Asked of the open descriptor and not of the path, so the answer holds for the very file that
  // is read below.
  if (!S_ISREG(status.st_mode)) throw std::system_error(EINVAL, std::generic_category(), "Not a regular file");

  std::string content(status.st_size, '\0');
  for (size_t filled = 0; filled < content.size();) {
    const size_t count = checked([&] { return read(file.get(), &content[filled], content.size() - filled); });
    // The file has shrunk since its size was taken. Cutting the text to what was read also ends
    // the loop: of 10 expected bytes, 6 and then 0 leave a text of 6.
    if (count == 0) content.resize(filled);
    filled += count;
  }
  return content;
}

void replaceFile(const std::filesystem::path& path, std::string_view content) {
  std::string temporary;
  const Descriptor file(checked([&] {
    // The pattern is written anew for each try, since mkostemp overwrites its X characters. The
    // file lies beside the target because a rename cannot cross file systems.
    temporary = path.parent_path() / ".plinth-XXXXXX";
    return mkostemp(temporary.data(), O_CLOEXEC);
  }));
  try {
    while (!content.empty()) {
      // A write may accept only part of the content, so just that part is dropped before the next
      // round.
      content.remove_prefix(checked([&] { return write(file.get(), content.data(), content.size()); }));
    }
    // Or a power cut could leave the new name on content that never reached the disk.
    checked([&] { return fdatasync(file.get()); });
    checked([&] { return std::rename(temporary.c_str(), path.c_str()); });
  } catch (...) {
    // The result is not checked, so that the first failure is the one reported.
    unlink(temporary.c_str());
    throw;
  }
}

void removeFile(const std::filesystem::path& path) {
  checked([&] { return unlink(path.c_str()); });
}

void makeDirectories(const std::filesystem::path& path) {
  if (std::filesystem::exists(path)) return;
  if (path.has_parent_path()) makeDirectories(path.parent_path());
  // Another process may create the directory after the check above, so finding it there counts as
  // success.
  checked([&] { return mkdir(path.c_str(), S_IRWXU) == 0 || errno == EEXIST ? 0 : -1; });
}

}  // namespace pl
