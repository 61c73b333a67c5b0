#include "lib.hpp"

int main() {
  morvale::run();
}
