// Forked helper processes for multi-process tests: bounded waits only.
#include "support/child_process.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <exception>
#include <thread>

namespace vev::test {
namespace {

// A child that gets no go within this time exits with 98 rather than hanging the run.
constexpr int ChildAwaitMs = 10000;
// Wait and WaitStopped count time in these sleep steps only, so a 20000 ms timeout allows at most
// 4001 polls.
constexpr int PollStepMs = 5;

bool ReadByteWithin(int Fd, int TimeoutMs) {
  pollfd Poll{Fd, POLLIN, 0};
  // A timeout (0) or a poll error (-1) gives false; a closed writer with no data passes poll but
  // read returns 0, which also gives false.
  if (poll(&Poll, 1, TimeoutMs) <= 0) return false;
  char Byte;
  return read(Fd, &Byte, 1) == 1;
}

}  // namespace

void TChildChannel::Signal(char Step) const { (void)!write(WriteFd, &Step, 1); }

void TChildChannel::Await() const {
  // 98 keeps a missed go apart from Body's own results and from the 99 used when Body throws.
  if (!ReadByteWithin(ReadFd, ChildAwaitMs)) _exit(98);
}

TChildProcess::TChildProcess(const std::function<int(const TChildChannel&)>& Body) {
  int Down[2];
  int Up[2];
  if (pipe(Down) != 0 || pipe(Up) != 0) std::terminate();
  ChildPid = fork();
  // In the child: it closes the parent's ends, runs Body and leaves through _exit, so it never
  // returns into the test framework.
  if (ChildPid == 0) {
    close(Down[1]);
    close(Up[0]);
    int Result = 99;
    try {
      Result = Body(TChildChannel(Down[0], Up[1]));
    } catch (...) {
      Result = 99;
    }
    _exit(Result);
  }
  // The parent closes the child's ends, so its reads see end of file once the child has exited.
  close(Down[0]);
  close(Up[1]);
  ToChild = Down[1];
  FromChild = Up[0];
}

TChildProcess::~TChildProcess() {
  // Reaped is set only after Wait or WaitStopped collected an exit; otherwise the child is killed
  // and reaped so no zombie is left.
  if (ChildPid > 0 && !Reaped) {
    kill(ChildPid, SIGKILL);
    waitpid(ChildPid, nullptr, 0);
  }
  close(ToChild);
  close(FromChild);
}

bool TChildProcess::AwaitSignal(int TimeoutMs) const { return ReadByteWithin(FromChild, TimeoutMs); }

void TChildProcess::Go() const {
  char Byte = 'g';
  (void)!write(ToChild, &Byte, 1);
}

int TChildProcess::Wait(int TimeoutMs) {
  for (int Waited = 0; Waited <= TimeoutMs; Waited += PollStepMs) {
    int Status = 0;
    if (waitpid(ChildPid, &Status, WNOHANG) == ChildPid) {
      Reaped = true;
      if (WIFEXITED(Status)) return WEXITSTATUS(Status);
      // A child ended by a signal gives 128 plus the signal number; SIGKILL, which is 9, gives
      // 137.
      return 128 + WTERMSIG(Status);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(PollStepMs));
  }
  return -1;
}

bool TChildProcess::WaitStopped(int TimeoutMs) {
  for (int Waited = 0; Waited <= TimeoutMs; Waited += PollStepMs) {
    int Status = 0;
    pid_t Got = waitpid(ChildPid, &Status, WNOHANG | WUNTRACED);
    // WUNTRACED makes waitpid report a stop; a stopped child is not reaped, but any other report
    // for this pid means it ended.
    if (Got == ChildPid && WIFSTOPPED(Status)) return true;
    if (Got == ChildPid) {
      Reaped = true;
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(PollStepMs));
  }
  return false;
}

void TChildProcess::Kill(int Signal) { kill(ChildPid, Signal); }

}  // namespace vev::test
