#include "lib.hpp"
#include "platform/session.hpp"

int main() {
  // Before anything else: the stand-in it leaves behind forks while it has a single thread.
  morvale::platform::enter_own_session();
  morvale::run();
}
