#pragma once
// Fixtures for calls that may block for ever: FIFOs, and a guard that turns such a block into a
// test failure instead of a hung test.
//
//   auto fifo = make_fifo(dir / "clip.mp4");
//   auto info = answer_without_hanging([&] { return probe_clip_info("ffprobe", fifo); }, fifo);

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>

namespace morvale::testing {

// Makes a FIFO (named pipe) at path and answers path.
std::filesystem::path make_fifo(const std::filesystem::path& path);

// Opens the FIFO for writing without waiting and closes it at once, so that a reader blocked
// on it sees end of file. False when nobody had it open for reading.
bool release_fifo_readers(const std::filesystem::path& fifo);

// Runs call on a thread of its own and answers its result. A call that has not answered after
// `patience` is reported as a failure, and the FIFO it waits on is given writers until it
// answers, so a fault makes the test fail rather than hang.
template <class F>
auto answer_without_hanging(F call, const std::filesystem::path& fifo,
                            std::chrono::seconds patience = std::chrono::seconds(60)) {
  auto answer = std::async(std::launch::async, std::move(call));
  if (answer.wait_for(patience) != std::future_status::ready) {
    ADD_FAILURE() << "still waiting after " << patience.count() << " s on " << fifo;
    while (answer.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready)
      release_fifo_readers(fifo);
  }
  return answer.get();
}

}  // namespace morvale::testing
