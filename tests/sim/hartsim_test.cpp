// The hartsim program as a user runs it: faults named on its command line, the request/answer log.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "hart/UComportHART.h"
#include "sim/SimFaults.h"

extern char** environ;

namespace {

// build/tests/<test> -> build/sim/hartsim
std::string HartsimPath() {
  char Self[4096];
  const ssize_t N = readlink("/proc/self/exe", Self, sizeof Self - 1);
  std::string Dir(Self, N > 0 ? static_cast<size_t>(N) : 0);
  Dir.erase(Dir.rfind('/'));
  return Dir + "/../sim/hartsim";
}

// hartsim with Args, its standard output and error read through one pipe.
class Hartsim {
 public:
  explicit Hartsim(const std::vector<std::string>& Args) {
    int Pipe[2];
    if (pipe2(Pipe, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t Actions;
    posix_spawn_file_actions_init(&Actions);
    posix_spawn_file_actions_adddup2(&Actions, Pipe[1], 1);
    posix_spawn_file_actions_adddup2(&Actions, Pipe[1], 2);
    std::vector<std::string> All{HartsimPath()};
    All.insert(All.end(), Args.begin(), Args.end());
    std::vector<char*> Argv;
    for (std::string& A : All) Argv.push_back(A.data());
    Argv.push_back(nullptr);
    if (posix_spawn(&FPid, Argv[0], &Actions, nullptr, Argv.data(), environ) != 0) FPid = -1;
    posix_spawn_file_actions_destroy(&Actions);
    close(Pipe[1]);
    FOut = Pipe[0];
  }
  ~Hartsim() { Stop(); }

  // Output up to the first line end (the pseudo-terminal's path), waiting at most 5 s.
  std::string FirstLine() {
    std::string Line;
    char C;
    pollfd P{FOut, POLLIN, 0};
    while (poll(&P, 1, 5000) > 0 && read(FOut, &C, 1) == 1 && C != '\n') Line += C;
    return Line;
  }

  // Sends SIGTERM unless it has ended; its exit status.
  int Stop() {
    if (FPid <= 0) return -1;
    int Status = 0;
    if (waitpid(FPid, &Status, WNOHANG) == 0) {
      kill(FPid, SIGTERM);
      waitpid(FPid, &Status, 0);
    }
    FPid = -1;
    close(FOut);
    return WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
  }

  // Waits for the program to end by itself; its exit status and all it wrote.
  int Wait(std::string& Output) {
    char Buffer[4096];
    ssize_t N;
    while ((N = read(FOut, Buffer, sizeof Buffer)) > 0) Output.append(Buffer, N);
    int Status = 0;
    waitpid(FPid, &Status, 0);
    FPid = -1;
    close(FOut);
    return WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
  }

 private:
  pid_t FPid = -1;
  int FOut = -1;
};

std::vector<std::string> Lines(const std::string& Path) {
  std::ifstream In(Path);
  std::vector<std::string> All;
  for (std::string Line; std::getline(In, Line);) All.push_back(Line);
  return All;
}

}  // namespace

TEST(Hartsim, NamedFaultActsAndTheLogShowsEveryFrameWithItsTime) {
  char Dir[] = "/tmp/hartsim_testXXXXXX";
  ASSERT_NE(mkdtemp(Dir), nullptr);
  const std::string Log = std::string(Dir) + "/line.log";
  Hartsim Sim(
      {"--device", "rev=7,family=0xF9F5", "--fault", "silence,command=0,count=1", "--log", Log});
  const std::string Path = Sim.FirstLine();
  ASSERT_TRUE(Path.starts_with("/dev/")) << Path;
  {
    TComportHART Link(Path);
    Link.FOnlySupportedDevices = false;
    Link.SetNumberOfAttempts(2);
    Link.ConnectDevice(nullptr);  // the first attempt meets the silence, the second is answered
    EXPECT_EQ(Link.FDeviceType, 0xF9F5);
  }
  EXPECT_EQ(Sim.Stop(), 0);

  const std::string Request = "FF FF FF FF FF 02 80 00 00 82";
  const std::vector<std::string> Got = Lines(Log);
  ASSERT_EQ(Got.size(), 4u);
  const std::regex Time(R"(^\d\d:\d\d:\d\d\.\d\d\d )");
  for (const std::string& Line : Got) EXPECT_TRUE(std::regex_search(Line, Time)) << Line;
  EXPECT_EQ(Got[0].substr(13), "M>S " + Request);
  EXPECT_EQ(Got[1].substr(13), "--- no answer: fault silence");
  EXPECT_EQ(Got[2].substr(13), "M>S " + Request);
  // Revision 7: byte count 24 (status bytes and 22 bytes), the expanded type 0xF9F5 in front.
  EXPECT_TRUE(Got[3].substr(13).starts_with("S>M FF FF FF FF FF 06 80 00 18 00 00 FE F9 F5"))
      << Got[3];
  // The second request went out at least one attempt's time-out (1000 ms) after the first.
  const auto Ms = [](const std::string& L) {
    return ((std::stoi(L.substr(0, 2)) * 60 + std::stoi(L.substr(3, 2))) * 60 +
            std::stoi(L.substr(6, 2))) *
               1000 +
           std::stoi(L.substr(9, 3));
  };
  EXPECT_GE((Ms(Got[2]) - Ms(Got[0]) + 86'400'000) % 86'400'000, 900);
  std::remove(Log.c_str());
  rmdir(Dir);
}

TEST(Hartsim, RefusesUnknownFaultsAndOptionsAndNamesEveryFaultInItsHelp) {
  for (const std::vector<std::string>& Args : std::vector<std::vector<std::string>>{
           {"--fault", "deafness"}, {"--fault", "silence,colour=red"}, {"--log"}}) {
    Hartsim Sim(Args);
    std::string Output;
    EXPECT_EQ(Sim.Wait(Output), 2) << Args.back();
    EXPECT_NE(Output.find("usage: hartsim"), std::string::npos);
  }
  Hartsim Help({"--help"});
  std::string Text;
  EXPECT_EQ(Help.Wait(Text), 0);
  for (const std::string& Name : sim::FaultKindNames())
    EXPECT_NE(Text.find(" " + Name), std::string::npos) << Name;
  EXPECT_NE(Text.find("--log FILE"), std::string::npos);
}
