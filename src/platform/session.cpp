#include "platform/session.hpp"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>

namespace morvale::platform {
namespace {

// What a terminal or a launcher sends to end the program it started.
constexpr std::array kPassedOn = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
// What a terminal sends to suspend its job (Ctrl+Z) and to let it go on (fg, bg).
constexpr std::array kSuspension = {SIGTSTP, SIGCONT};

[[noreturn]] void end_as(int status) {
  if (WIFSIGNALED(status)) end_by_signal(WTERMSIG(status));
  ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 1);
}

// The program's children in sessions of their own, by number; 0 marks a free place. Read by the
// signal handlers below, so a fixed table of atomics: no lock, no allocation.
std::array<std::atomic<pid_t>, 64> held_children{};

void signal_held_children(int sig) {
  for (auto& held : held_children) {
    const pid_t pid = held.load();
    // The child leads its own session and so its own process group: the group takes anything
    // the render may have started too.
    if (pid > 0) ::kill(-pid, sig);
  }
}

// In the program: Ctrl+Z stops its own-session children and then the program itself. A caught
// SIGTSTP does not stop anything by itself, and SIGSTOP is what a process in a group without a
// parent in its session (the program's, each render's) cannot ignore.
void suspend_with_children(int) {
  const int saved = errno;
  signal_held_children(SIGSTOP);
  ::kill(::getpid(), SIGSTOP);
  errno = saved;
}

// In the program, once it goes on: its children go on too.
void resume_children(int) {
  const int saved = errno;
  signal_held_children(SIGCONT);
  errno = saved;
}

void handle_suspension_in_program() {
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  action.sa_handler = suspend_with_children;
  ::sigaction(SIGTSTP, &action, nullptr);
  action.sa_handler = resume_children;
  ::sigaction(SIGCONT, &action, nullptr);
}

// The program the stand-in stands in for; set once, before any handler can run.
volatile pid_t program_pid = 0;

// Runs in whichever thread of the stand-in the signal reaches: a library may have started one of
// its own before main, and such a thread blocks nothing, so waiting for the signals in the main
// thread would miss those it takes.
void pass_on(int sig) {
  const int saved = errno;
  ::kill(program_pid, sig);
  // The job stops as a whole: the program (with its renders, by its own handler), then the
  // stand-in the shell waits for. The SIGCONT that lets the job go on (fg, bg) is passed on like
  // the others.
  if (sig == SIGTSTP) ::raise(SIGSTOP);
  errno = saved;
}

// The stand-in's whole life: the signals it is sent go to the program, until the program ends.
[[noreturn]] void stand_in_for(pid_t program, const sigset_t& before) {
  program_pid = program;
  struct sigaction action {};
  action.sa_handler = pass_on;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int sig : kPassedOn) ::sigaction(sig, &action, nullptr);
  for (int sig : kSuspension) ::sigaction(sig, &action, nullptr);
  // What was sent since the fork is handled now.
  ::sigprocmask(SIG_SETMASK, &before, nullptr);
  for (;;) {
    int status = 0;
    const pid_t ended = ::waitpid(program, &status, 0);
    if (ended == program) end_as(status);
    if (ended == -1 && errno != EINTR) ::_exit(1);
  }
}

}  // namespace

void enter_own_session() {
  if (::getsid(0) == ::getpid()) return handle_suspension_in_program();
  sigset_t passed;
  sigset_t before;
  sigemptyset(&passed);
  for (int sig : kPassedOn) sigaddset(&passed, sig);
  for (int sig : kSuspension) sigaddset(&passed, sig);
  // Blocked before the fork, so that a signal sent meanwhile waits for the stand-in's handlers.
  ::sigprocmask(SIG_BLOCK, &passed, &before);
  const pid_t starter = ::getpid();
  const pid_t program = ::fork();
  if (program > 0) stand_in_for(program, before);
  handle_suspension_in_program();
  if (program == -1) {
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
    return;
  }
  ::prctl(PR_SET_PDEATHSIG, SIGTERM);
  ::setsid();
  ::sigprocmask(SIG_SETMASK, &before, nullptr);
  // The stand-in may have died before the death signal was asked for.
  if (::getppid() != starter) ::raise(SIGTERM);
}

void hold_in_job(int pid) {
  for (auto& held : held_children) {
    pid_t free = 0;
    if (held.compare_exchange_strong(free, pid)) return;
  }
}

void let_go_from_job(int pid) {
  for (auto& held : held_children) {
    pid_t was = pid;
    if (held.compare_exchange_strong(was, 0)) return;
  }
}

void end_by_signal(int sig) {
  ::signal(sig, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(sig);
  ::_exit(128 + sig);  // a signal whose default is not to end (never one of ours)
}

}  // namespace morvale::platform
