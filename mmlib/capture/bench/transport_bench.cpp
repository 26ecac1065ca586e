// The transport tuner's packet work over a large transport stream on one thread: the packet
// dispatcher feeding the PID pass filter (one program's four PIDs into an output buffer per
// input buffer) and the section reader, as the filter's Receive does.
//   mmcapture_transport_bench FILE PMT_PID VIDEO_PID AUDIO_PID
// Prints the bytes read, the bytes passed, the programs found and the rate in GB/s (10^9 bytes).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "capture/transport_section_reader.h"

namespace {

class Sink final : public iTransportEventSink {
 public:
  void OnTransportEvent(int) override { ++scans; }
  int scans = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: %s FILE PMT_PID VIDEO_PID AUDIO_PID\n", argv[0]);
    return 2;
  }
  FILE* f = std::fopen(argv[1], "rb");
  if (!f) return 1;
  cTransportStreamParser parser;
  cTransportStreamFilter filter;
  TransportPacketDispatcher dispatcher;
  Sink sink;
  filter.SetPids({0, uint32_t(std::atoi(argv[2])), uint32_t(std::atoi(argv[3])), uint32_t(std::atoi(argv[4]))});
  {
    std::lock_guard lock(*parser.Lock());
    parser.Transponder().StartScan(&sink);
  }
  dispatcher.SetListeners(&filter, &parser);
  // Input buffers as a receiver delivers them (348 packets), read ahead in large blocks.
  constexpr size_t kSample = 348 * 188, kBlock = kSample * 256;
  std::vector<BYTE> block(kBlock), out(kSample);
  double seconds = 0;
  long long bytes = 0, passed = 0;
  size_t n;
  while ((n = std::fread(block.data(), 1, kBlock, f)) > 0) {
    auto start = std::chrono::steady_clock::now();
    for (size_t at = 0; at < n; at += kSample) {
      filter.SetOutput(out.data(), LONG(out.size()));
      dispatcher.Process(block.data() + at, LONG(std::min(kSample, n - at)));
      passed += filter.Used();
    }
    filter.SetOutput(nullptr, 0);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    bytes += static_cast<long long>(n);
  }
  std::fclose(f);
  std::printf("read %lld bytes, passed %lld bytes, %zu programs, %d scans\n", bytes, passed,
              parser.Transponder().Programs().size(), sink.scans);
  std::printf("section reader + PID filter: %.3f s, %.2f GB/s\n", seconds, double(bytes) / seconds / 1e9);
  return 0;
}
