#pragma once
// Takes the access to a device node away from the calling thread for a scope, as from a user
// outside the group "dialout": the node's mode goes to 000, and the thread drops the capabilities
// that let root override it (the tests run as root in CI). Both come back when the scope ends.

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <string>

class TRefusedAccess {
 public:
  explicit TRefusedAccess(std::string Path) : FPath(std::move(Path)) {
    struct stat St {};
    stat(FPath.c_str(), &St);
    FMode = St.st_mode & 07777;
    chmod(FPath.c_str(), 0);
    syscall(SYS_capget, &FHeader, FSaved);
    __user_cap_data_struct Dropped[2] = {FSaved[0], FSaved[1]};
    Dropped[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    syscall(SYS_capset, &FHeader, Dropped);
  }
  ~TRefusedAccess() {
    syscall(SYS_capset, &FHeader, FSaved);
    chmod(FPath.c_str(), FMode);
  }
  TRefusedAccess(const TRefusedAccess&) = delete;
  TRefusedAccess& operator=(const TRefusedAccess&) = delete;

 private:
  std::string FPath;
  mode_t FMode = 0;
  __user_cap_header_struct FHeader{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct FSaved[2]{};
};
