#include "lib.hpp"
#include "platform/fd.hpp"
#include "platform/session.hpp"

int main() {
  // Before anything else: the program it goes on in is a fork, which keeps only this thread.
  morvale::platform::enter_own_session();
  morvale::platform::allow_most_open_files();
  morvale::run();
}
