// Serial driver benchmarks, run by hand:
//   serial_bench                       throughput through ComSend -> pty -> reader, idle CPU
//   serial_bench --send FILE [TEXT]    sends FILE through the driver to the link DOOR_COM1 names
//                                      (a pty's path, or fd:N or fd:N,telnet for an inherited
//                                      socket) in ComSend texts of TEXT bytes (default 1024);
//                                      serial_vs_cat.sh and socket_vs_cat.sh use it to compare
//                                      the driver's CPU with cat's
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "driver/driver.h"
#include "driver/serial.h"
#include "fakes/fakes.h"
#include "fakes/pty_peer.h"
#include "host/waiter_linux.h"
#include "link/link_uart_bus.h"

namespace {

// One driver with port 1 open at 115200 on the given link, named as DOOR_COM1 names one.
struct OpenPort {
  explicit OpenPort(std::string link)
      : bus(
            [link = std::move(link)](const std::string& name) -> std::optional<std::string> {
              if (name == "DOOR_COM1") return link;
              return std::nullopt;
            },
            "/nonexistent") {
    ComOpen(driver, 1, -1152, 0, 1, 8, err);
  }
  // Sends the bytes in texts of chunk bytes, waiting for room as the door does.
  void SendAll(const std::string& bytes, size_t chunk) {
    std::string text;
    for (size_t at = 0; at < bytes.size() && err == 0;) {
      size_t length = std::min(chunk, bytes.size() - at);
      const std::string& piece = length == bytes.size() ? bytes : text.assign(bytes, at, length);
      ComSend(driver, 1, piece, err);
      if (err == ComErrTxFull) {
        err = 0;
        waiter.Wait(50);
      } else {
        at += length;
      }
    }
  }
  void WaitDrained() {
    int sent = 0, waiting = 1, status = 0;
    for (ComTxStatus(driver, 1, sent, waiting, status); waiting > 0 && status == 0;
         ComTxStatus(driver, 1, sent, waiting, status)) {
      waiter.Wait(50);
    }
  }

  FakeSystem system;
  VideoMemory video;
  LinuxWaiter waiter;
  LinkUartBus bus;
  Driver driver{video, system, bus, &waiter};
  int err = 99;
};

void BM_ComSendThroughPty(benchmark::State& state) {
  PtyPeer peer;
  OpenPort port(peer.SlavePath());
  if (port.err != 0) {
    state.SkipWithError("port did not open");
    return;
  }
  const std::string megabyte(1 << 20, 'x');
  for (auto _ : state) {
    std::thread reader([&] { peer.Read(megabyte.size(), 5000); });
    port.SendAll(megabyte, 1024);
    reader.join();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(megabyte.size()));
}
BENCHMARK(BM_ComSendThroughPty)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// CPU the whole process uses over 10 s with one open port and nothing on the line.
void BM_IdleOpenPort(benchmark::State& state) {
  PtyPeer peer;
  OpenPort port(peer.SlavePath());
  for (auto _ : state) {
    std::clock_t start = std::clock();
    std::this_thread::sleep_for(std::chrono::seconds(10));
    double cpu_seconds = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
    state.counters["cpu_percent_of_a_core"] = cpu_seconds / 10.0 * 100.0;
  }
}
BENCHMARK(BM_IdleOpenPort)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// Streams the file through the driver a text at a time. The file is read as cat reads it, in
// 128 KB blocks, so that only the sending differs between the two. The link is whatever
// DOOR_COM1 names: a tty, or a descriptor this process inherited (a socket, with telnet on it
// when ",telnet" follows), closed with the port at the end, so that the reader sees end of file
// once the last byte is out.
int SendFile(const std::string& path, size_t text_size) {
  const char* link = std::getenv("DOOR_COM1");
  if (!link || !*link) return 2;
  OpenPort port(link);
  if (port.err != 0) return 3;
  int in = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return 2;
  // Page-aligned, as cat's buffer is: the kernel copies into it at full speed.
  constexpr size_t kBlock = size_t{128} * 1024;
  std::unique_ptr<char[], decltype(&std::free)> block(static_cast<char*>(std::aligned_alloc(4096, kBlock)),
                                                      &std::free);
  if (!block) return 2;
  std::string text;
  for (ssize_t got; (got = read(in, block.get(), kBlock)) > 0;) {
    for (size_t at = 0; at < static_cast<size_t>(got) && port.err == 0; at += text.size()) {
      text.assign(block.get() + at, std::min(text_size, static_cast<size_t>(got) - at));
      port.SendAll(text, text.size());
    }
  }
  close(in);
  port.WaitDrained();
  ComClose(port.driver, 1, port.err);
  return port.err == 0 ? 0 : 4;
}

}  // namespace

int main(int argc, char** argv) {
  if ((argc == 3 || argc == 4) && std::string(argv[1]) == "--send") {
    size_t text_size = argc == 4 ? std::stoul(argv[3]) : 1024;
    return SendFile(argv[2], std::clamp<size_t>(text_size, 1, 8192));
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
