#pragma once
// A small file system of its own for the tests of full disks: a tmpfs of the given size mounted
// on a new temporary folder (root only), unmounted and removed at the end.

#include <cstdint>
#include <filesystem>
#include <string>

namespace livrexa::test {

class TSmallFileSystem {
 public:
  explicit TSmallFileSystem(uint64_t bytes);
  ~TSmallFileSystem();
  TSmallFileSystem(const TSmallFileSystem&) = delete;
  TSmallFileSystem& operator=(const TSmallFileSystem&) = delete;

  // Empty when mounted; else why not (not root, mounts forbidden), for GTEST_SKIP.
  const std::string& SkipReason() const { return skip_; }
  const std::filesystem::path& Path() const { return path_; }
  // Fills what is left with a file of its own ("filler" in the folder); Free() removes it.
  void Fill();
  void Free();
  uint64_t Available() const;

 private:
  std::filesystem::path path_;
  std::string skip_;
  bool mounted_ = false;
};

}  // namespace livrexa::test
