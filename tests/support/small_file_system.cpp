/*
 * Mounts a tmpfs of a given byte size on a new temporary folder for full-disk tests. The
 * constructor stops at the first failure (mkdtemp, not root, mount refused) and records why in
 * skip_; mounted_ is set only on success. The destructor unmounts only in that case, but removes
 * the folder either way. Fill uses up the space with a filler file, Free deletes it, and Available
 * reports the bytes left.
 */
#include "support/small_file_system.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace livrexa::test {
namespace fs = std::filesystem;

TSmallFileSystem::TSmallFileSystem(uint64_t bytes) {
  std::string pattern = (fs::temp_directory_path() / "livrexa-small-fs-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    skip_ = "mkdtemp failed";
    return;
  }
  path_ = pattern;
  if (::geteuid() != 0) {
    skip_ = "mounting a small file system needs root";
    return;
  }
  const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
  if (::mount("tmpfs", path_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
    skip_ = std::string("this machine forbids mounting a tmpfs: ") + std::strerror(errno);
    return;
  }
  mounted_ = true;
}

TSmallFileSystem::~TSmallFileSystem() {
  // MNT_DETACH unmounts lazily even while files inside are still open, so the folder can be
  // removed right after.
  if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
  std::error_code ec;
  if (!path_.empty()) fs::remove_all(path_, ec);
}

void TSmallFileSystem::Fill() {
  const int fd = ::open((path_ / "filler").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  const std::vector<char> block(64 * 1024, 'x');
  // Writes 64 KiB blocks until a write fails, then halves the size (32 KiB, 16 KiB, down to 512)
  // to use up the rest; the loop ends once a 512-byte write fails.
  for (size_t size = block.size(); size >= 512;) {
    if (::write(fd, block.data(), size) < 0) size /= 2;  // the last blocks fill what is left
  }
  ::close(fd);
}

void TSmallFileSystem::Free() {
  std::error_code ec;
  fs::remove(path_ / "filler", ec);
}

uint64_t TSmallFileSystem::Available() const {
  struct statvfs s {};
  if (::statvfs(path_.c_str(), &s) != 0) return 0;
  // Blocks available to unprivileged users times the fragment size; a failed statvfs also gives 0.
  return static_cast<uint64_t>(s.f_bavail) * s.f_frsize;
}

}  // namespace livrexa::test
