#pragma once
// Gives the program a session, and so a scheduling group, of its own. The kernel shares the
// processors first between sessions' groups and only then between threads within a group, so a
// window in its own group keeps its share beside other programs' busy work (four encodes run
// dozens of threads, against the window's two), and the program's renders, which run at a lower
// priority inside the group, still leave the window its part.

namespace morvale::platform {

// Called first thing in main, before the program starts threads of its own (the program is a
// fork, which keeps only the calling thread). Where the process leads a session already, it stays
// as it is. Otherwise the process that was started stays where its starter put it (a terminal's
// job, a launcher's child) and becomes the program's stand-in: it passes SIGINT, SIGTERM, SIGHUP
// and SIGQUIT on to the program and ends as the program ends, with its exit status or by its
// signal; it stops with the program at SIGTSTP (Ctrl+Z) and both go on at SIGCONT; it never
// returns. The program, a child of the stand-in in a new session, returns and goes on; it is sent
// SIGTERM should the stand-in die. Where no child can be made, the program goes on as it was
// started. In every case the program then stops at SIGTSTP together with the children that run
// in sessions of their own (see hold_in_job), and they go on with it at SIGCONT.
void enter_own_session();

// A child in a session of its own (a render) is in no job of the terminal's, so Ctrl+Z would
// stop the program and leave the child using the processors. A child held here is stopped with
// the program and goes on with it. Let go of it once it has ended and before it is reaped, while
// its number cannot yet be given to another process. Safe from any thread; a few dozen at once.
void hold_in_job(int pid);
void let_go_from_job(int pid);

// Ends the process by `sig` as if it had never been caught (a shell then sees the program ended
// by Ctrl+C, say, and a script that ran it stops too).
[[noreturn]] void end_by_signal(int sig);

}  // namespace morvale::platform
