/*
 * Runs work on threads. run_on_thread starts a named pthread with a chosen stack and joins it
 * before returning, so the thread can use data on the caller's stack. thread_or_here runs the work
 * on the caller's thread when std::thread cannot start one. process_arguments splits
 * /proc/self/cmdline at its NUL bytes.
 */
#include "platform/thread.hpp"

#include <pthread.h>

#include <memory>
#include <system_error>

#include "platform/file_io.hpp"
#include "platform/os_error.hpp"

namespace morvale::platform {
namespace {

// Lives on run_on_thread's stack and points at its body rather than holding a copy, which works
// only because run_on_thread joins before returning.
struct ThreadStart {
  std::string name;
  const std::function<void()>* body;
};

void* thread_main(void* data) {
  auto* start = static_cast<ThreadStart*>(data);
  pthread_setname_np(pthread_self(), start->name.substr(0, 15).c_str());
  (*start->body)();
  return nullptr;
}

}  // namespace

Status run_on_thread(const std::string& name, std::size_t stack_size,
                     const std::function<void()>& body) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  // A stack size the system refuses skips pthread_create, and this code becomes the failure text.
  int rc = pthread_attr_setstacksize(&attr, stack_size);
  ThreadStart start{name, &body};
  pthread_t thread;
  if (rc == 0) rc = pthread_create(&thread, &attr, thread_main, &start);
  pthread_attr_destroy(&attr);
  if (rc != 0) return fail(os_error_text(rc));
  pthread_join(thread, nullptr);
  return success();
}

std::thread thread_or_here(std::function<void()> body) {
  // Shared, so that body is still here to run when the thread that was to take it cannot start.
  auto shared = std::make_shared<std::function<void()>>(std::move(body));
  try {
    return std::thread([shared] { (*shared)(); });
  } catch (const std::system_error&) {
    (*shared)();
    return {};
  }
}

std::vector<std::string> process_arguments() {
  // read_file opens close-on-exec, as every file the program opens must be.
  auto read = read_file("/proc/self/cmdline");
  // An unreadable file gives no arguments at all.
  const std::string all = read ? *read : std::string();
  std::vector<std::string> args;
  std::size_t begin = 0;
  // "a\0b\0" gives "a" and "b", with no empty argument after the final NUL, while "a\0\0b" gives
  // "a", "" and "b".
  while (begin < all.size()) {
    std::size_t end = all.find('\0', begin);
    if (end == std::string::npos) end = all.size();
    args.push_back(all.substr(begin, end - begin));
    begin = end + 1;
  }
  return args;
}

}  // namespace morvale::platform
