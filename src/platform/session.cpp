#include "platform/session.hpp"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>

namespace morvale::platform {
namespace {

// What a terminal or a launcher sends to end the program it started.
constexpr std::array kPassedOn = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
// What a terminal sends to suspend its job (Ctrl+Z) and to let it go on (fg, bg).
constexpr std::array kSuspension = {SIGTSTP, SIGCONT};

[[noreturn]] void end_as(int status) {
  if (WIFSIGNALED(status)) {
    const int sig = WTERMSIG(status);
    ::signal(sig, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, sig);
    ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(sig);
  }
  ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 1);
}

// The stand-in's whole life: the signals it is sent go to the program, until the program ends.
[[noreturn]] void stand_in_for(pid_t program, const sigset_t& waited) {
  for (;;) {
    const int sig = ::sigwaitinfo(&waited, nullptr);
    if (sig == -1) continue;  // interrupted
    if (sig == SIGTSTP) {
      // The job stops as a whole: the program first, then the stand-in the shell waits for.
      ::kill(program, SIGSTOP);
      ::raise(SIGSTOP);
      continue;
    }
    if (sig != SIGCHLD) {
      ::kill(program, sig);
      continue;
    }
    int status = 0;
    if (::waitpid(program, &status, WNOHANG) == program) end_as(status);
  }
}

}  // namespace

void enter_own_session() {
  if (::getsid(0) == ::getpid()) return;
  sigset_t waited;
  sigset_t before;
  sigemptyset(&waited);
  for (int sig : kPassedOn) sigaddset(&waited, sig);
  for (int sig : kSuspension) sigaddset(&waited, sig);
  sigaddset(&waited, SIGCHLD);
  // Blocked before the fork, so that a signal sent meanwhile waits for the stand-in's loop.
  ::sigprocmask(SIG_BLOCK, &waited, &before);
  const pid_t starter = ::getpid();
  const pid_t program = ::fork();
  if (program == -1) {
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
    return;
  }
  if (program > 0) stand_in_for(program, waited);
  ::prctl(PR_SET_PDEATHSIG, SIGTERM);
  ::setsid();
  ::sigprocmask(SIG_SETMASK, &before, nullptr);
  // The stand-in may have died before the death signal was asked for.
  if (::getppid() != starter) ::raise(SIGTERM);
}

}  // namespace morvale::platform
