// A forked child process running one function, with a pipe pair to step it in lockstep with the test.
#pragma once

#include <sys/types.h>

#include <functional>

namespace vev::test {

class TChildProcess;

// The child's ends of the pipes.
class TChildChannel {
 public:
  TChildChannel(int ReadFd, int WriteFd) : ReadFd(ReadFd), WriteFd(WriteFd) {}
  // Tells the parent that a step is done.
  void Signal(char Step = '.') const;
  // Waits for the parent's go (at most a few seconds; the child exits otherwise).
  void Await() const;

 private:
  int ReadFd;
  int WriteFd;
};

class TChildProcess {
 public:
  // Forks; the child runs Body and exits with its result without returning
  // into the test framework. An exception in Body exits with 99.
  explicit TChildProcess(const std::function<int(const TChildChannel&)>& Body);
  // Kills a child that is still running; never throws.
  ~TChildProcess();
  TChildProcess(const TChildProcess&) = delete;
  TChildProcess& operator=(const TChildProcess&) = delete;

  // Waits (bounded) for the child's signal; false on timeout or exit.
  bool AwaitSignal(int TimeoutMs = 10000) const;
  void Go() const;
  // Waits (bounded) for the exit; the exit code, 128 + signal when killed, -1 on timeout.
  int Wait(int TimeoutMs = 20000);
  // Waits (bounded) until the child stopped itself with SIGSTOP.
  bool WaitStopped(int TimeoutMs = 10000);
  void Kill(int Signal);
  pid_t Pid() const { return ChildPid; }

 private:
  pid_t ChildPid = -1;
  int ToChild = -1;
  int FromChild = -1;
  bool Reaped = false;
};

}  // namespace vev::test
