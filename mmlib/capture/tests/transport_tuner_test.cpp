// The MPEG-2 transport tuner: its section reader on hand-made sections and on transport streams
// made by ffmpeg (programs compared with ffprobe), the filter recording one program from the
// digital receiver model (compared with ffmpeg -map of that program), and the TV tuner choosing
// channels and sub-channels on that receiver.
#include <dshow.h>
#include <edevdefs.h>
#include <gtest/gtest.h>
#include <streams.h>
#include <streams/renbase.h>
#include <tuner.h>
#include <zr_virtualcapture.h>

#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "capture/mpeg2_tuner.h"
#include "capture/transport_section_reader.h"
#include "capture/tv_tuner.h"
#include "media/packet_dispatcher.h"
#include "ff_support.h"
#include "graph/trace.h"
#include "graph_test_support.h"
#include "zr_test.h"

namespace {

using graphtest::GraphTest;

// ---- sections made by hand ----

// The MPEG-2 CRC computed bit by bit (the reader's is table-driven).
DWORD BitwiseCrc(const std::vector<BYTE>& bytes) {
  // The register starts at all ones, bits go in from the highest down, and nothing is reflected or
  // inverted at the end. Because of the final & 1, only bit i of the byte joins the top bit of the
  // register.
  DWORD crc = 0xFFFFFFFF;
  for (BYTE b : bytes)
    for (int i = 7; i >= 0; --i) {
      bool bit = ((crc >> 31) ^ (b >> i)) & 1;
      crc = (crc << 1) ^ (bit ? 0x04C11DB7 : 0);
    }
  return crc;
}

// One packet holding the section (table_id..last_section_number + body) with its CRC.
std::vector<BYTE> SectionPacket(int pid, std::vector<BYTE> section, bool goodCrc = true) {
  // Flipping the lowest CRC bit spoils the check while table id, lengths and body stay valid, so a
  // refusal can only come from the CRC.
  DWORD crc = BitwiseCrc(section) ^ (goodCrc ? 0 : 1);
  // The CRC is stored high byte first, as the section format wants it.
  for (int s = 24; s >= 0; s -= 8) section.push_back(BYTE(crc >> s));
  // Starting from 0xFF means that whatever follows the section is already valid stuffing.
  std::vector<BYTE> p(188, 0xFF);
  // Sync byte, payload_unit_start with the upper PID bits, lower PID bits, payload only with
  // continuity counter 0, then a pointer_field of 0. The section therefore starts at p[5], an
  // offset the helpers below rely on.
  p[0] = 0x47, p[1] = BYTE(0x40 | (pid >> 8)), p[2] = BYTE(pid), p[3] = 0x10, p[4] = 0;
  // 188 - 5 = 183 bytes are left for the section. A longer one is cut off here without notice and
  // loses its CRC, so this helper can't make a table that spans packets.
  std::memcpy(&p[5], section.data(), std::min<size_t>(section.size(), 183));
  return p;
}

// table_id, syntax bit, section_length for the body, id, version, numbers, then the body.
std::vector<BYTE> Section(int tableId, int id, const std::vector<BYTE>& body, int sectionNumber = 0, int last = 0) {
  // section_length counts what follows the length field: 5 more header bytes, the body and 4 CRC
  // bytes. A PAT of two programs has an 8-byte body and so a length of 17.
  int length = int(body.size()) + 9;
  // 0xB0 sets the syntax bit and the reserved bits above the 12-bit length. 0xC1 is version 0 with
  // current_next_indicator set, so the table counts as in force.
  std::vector<BYTE> s = {BYTE(tableId), BYTE(0xB0 | (length >> 8)), BYTE(length), BYTE(id >> 8), BYTE(id),
                         0xC1,          BYTE(sectionNumber),        BYTE(last)};
  s.insert(s.end(), body.begin(), body.end());
  return s;
}

// Each entry takes four bytes: a 16-bit program number, then three reserved ones and the 13-bit
// PMT PID. {1, 0x100} becomes 00 01 E1 00.
std::vector<BYTE> Pat(int tsid, const std::vector<std::pair<int, int>>& programs) {
  std::vector<BYTE> body;
  for (auto [number, pid] : programs)
    body.insert(body.end(), {BYTE(number >> 8), BYTE(number), BYTE(0xE0 | (pid >> 8)), BYTE(pid)});
  return SectionPacket(0, Section(0, tsid, body));
}

// One stream entry of a PMT: its stream_type, its PID, and descriptors as raw bytes with their own
// tag and length. PmtBody doesn't check them, so malformed ones can be passed too.
struct Es {
  int type, pid;
  std::vector<BYTE> descriptors;
};

// Writes the PCR PID and a program_info_length of 0, then five bytes for each stream followed by
// its descriptors. The result has neither section header nor CRC; Section and SectionPacket add
// those.
std::vector<BYTE> PmtBody(int pcr, const std::vector<Es>& streams) {
  std::vector<BYTE> body = {BYTE(0xE0 | (pcr >> 8)), BYTE(pcr), 0xF0, 0x00};
  for (const Es& e : streams) {
    int n = int(e.descriptors.size());
    body.insert(body.end(), {BYTE(e.type), BYTE(0xE0 | (e.pid >> 8)), BYTE(e.pid), BYTE(0xF0 | (n >> 8)), BYTE(n)});
    body.insert(body.end(), e.descriptors.begin(), e.descriptors.end());
  }
  return body;
}

// The PID that carries the table and the program number inside it are separate arguments, so a
// test can put a program on a PID that the PAT gave to another one.
std::vector<BYTE> Pmt(int pid, int program, int pcr, const std::vector<Es>& streams) {
  return SectionPacket(pid, Section(2, program, PmtBody(pcr, streams)));
}

// Tag 0x09, a length of 4 and four payload bytes. All six bytes count towards the ES_info_length
// of the stream that carries it, which Scramble has to allow for.
const std::vector<BYTE> kCaDescriptor = {0x09, 0x04, 0x0B, 0x00, 0xFF, 0xFE};

// Counts notifications whatever their argument. The counter is a plain int, which is enough as
// long as the thread that feeds the reader is also the one that checks it.
class EventCount final : public iTransportEventSink {
 public:
  void OnTransportEvent(int) override { ++events; }
  int events = 0;
};

// The section reader behind the packet dispatcher, as the filter wires them.
struct Reader {
  // The scan is started under the parser's lock, with this object's own sink. The parser takes the
  // second listener place and the first stays empty, so packets go to the section reader alone.
  Reader() {
    std::lock_guard lock(*parser.Lock());
    parser.Transponder().StartScan(&sink);
    dispatcher.SetListeners(nullptr, &parser);
  }
  // The default of 4096 is no multiple of 188 (21 packets and 148 bytes), so larger inputs cut
  // packets between calls and also exercise the dispatcher's carrying over of partial packets.
  void Feed(const std::vector<BYTE>& bytes, size_t chunk = 4096) {
    for (size_t i = 0; i < bytes.size(); i += chunk)
      dispatcher.Process(bytes.data() + i, LONG(std::min(chunk, bytes.size() - i)));
  }
  void Feed(const std::string& bytes, size_t chunk = 4096) {
    Feed(std::vector<BYTE>(bytes.begin(), bytes.end()), chunk);
  }
  // Starts the scan again on the same parser and sink, so sink.events goes on counting across
  // scans.
  void Rescan() {
    std::lock_guard lock(*parser.Lock());
    parser.Transponder().StartScan(&sink);
  }
  bool Pending() { return parser.Transponder().Scanning(); }
  // Copies the records out, so a caller can keep the result while the parser is fed further and
  // changes its list.
  std::vector<TransportProgram> Programs() {
    std::vector<TransportProgram> v;
    for (auto& p : parser.Transponder().Programs()) v.push_back(*p);
    return v;
  }
  cTransportStreamParser parser;
  TransportPacketDispatcher dispatcher;
  EventCount sink;
};

std::vector<BYTE> Join(std::initializer_list<std::vector<BYTE>> packets) {
  std::vector<BYTE> out;
  for (auto& p : packets) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST(TransportSections, CrcIsTheMpegCrc) {
  const BYTE text[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  // The published check value of this CRC for the digits 1 to 9. It ties the table-driven code to
  // the standard and not merely to BitwiseCrc.
  EXPECT_EQ(0x0376E6E7u, Crc32Mpeg2(text, 9));
  // The fixed seed gives the same thousand bytes on each run, so a mismatch can be reproduced.
  std::mt19937 random(7);
  std::vector<BYTE> bytes(1000);
  for (BYTE& b : bytes) b = BYTE(random());
  EXPECT_EQ(BitwiseCrc(bytes), Crc32Mpeg2(bytes.data(), bytes.size()));
}

// Hand-made tables: what is listed, what is pruned, what keeps the scan waiting.
TEST(TransportSections, TablesGiveTheirPrograms) {
  // MPEG-2 video (type 2) on PID 0x101 and MPEG audio (type 4) on 0x102. Several programs in the
  // cases share these PIDs, which doesn't matter because only program numbers are compared.
  const std::vector<Es> plain = {{2, 0x101, {}}, {4, 0x102, {}}};
  struct Case {
    const char* name;
    std::vector<BYTE> stream;
    std::vector<int> programs;  // numbers of the records left
    bool pending;
    int events;
  } cases[] = {
      {"two programs",
       Join({Pat(1, {{1, 0x100}, {2, 0x200}}), Pmt(0x100, 1, 0x101, plain), Pmt(0x200, 2, 0x201, plain)}),
       {1, 2},
       false,
       1},
      {"scrambled audio last",
       Join({Pat(1, {{1, 0x100}, {2, 0x200}}), Pmt(0x100, 1, 0x101, plain),
             Pmt(0x200, 2, 0x201, {{2, 0x201, {}}, {4, 0x202, kCaDescriptor}})}),
       {1},
       false,
       1},
      {"network entry and PMT PID 0",
       Join({Pat(1, {{0, 0x10}, {1, 0x100}, {3, 0}}), Pmt(0x100, 1, 0x101, plain)}),
       {1},
       false,
       1},
      {"PAT with a wrong CRC", SectionPacket(0, Section(0, 1, {0, 1, 0xE1, 0}), false), {}, true, 0},
      {"PMT of a program the PAT lacks",
       Join({Pat(1, {{1, 0x100}}), Pmt(0x100, 9, 0x101, plain), Pmt(0x100, 9, 0x101, plain)}),
       {},
       false,
       1},
      {"AC-3, teletext and subtitles",
       Join(
           {Pat(1, {{4, 0x400}}),
            Pmt(0x400, 4, 0x401,
                {{2, 0x401, {}}, {6, 0x402, {0x6A, 0x01, 0x00}}, {6, 0x403, {0x56, 0x00}}, {6, 0x404, {0x59, 0x00}}})}),
       {4},
       false,
       1},
  };
  // Each case gets a reader of its own, so no table or event count carries over. A program is
  // dropped even if only its audio has a CA descriptor, and a PMT with an unlisted number ends the
  // scan with an empty list.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reader r;
    r.Feed(c.stream);
    std::vector<int> numbers;
    for (auto& p : r.Programs()) numbers.push_back(p.programNumber);
    // While the scan is pending the list isn't settled, so the numbers are compared only for cases
    // that finish.
    if (!c.pending) {
      EXPECT_EQ(c.programs, numbers);
    }
    EXPECT_EQ(c.pending, r.Pending());
    EXPECT_EQ(c.events, r.sink.events);
  }
  // The last table once more, this time to look at the fields of the record and not just at its
  // number.
  Reader r;
  r.Feed(Join(
      {Pat(1, {{4, 0x400}}),
       Pmt(0x400, 4, 0x401,
           {{2, 0x401, {}}, {6, 0x402, {0x6A, 0x01, 0x00}}, {6, 0x403, {0x56, 0x00}}, {6, 0x404, {0x59, 0x00}}})}));
  ASSERT_EQ(1u, r.Programs().size());
  TransportProgram p = r.Programs()[0];
  EXPECT_EQ(0x400, p.pmtPid);
  EXPECT_EQ(0x401, p.pcrPid);
  EXPECT_EQ(0x401, p.videoPid);
  // The three private streams (type 6) are told apart by descriptor tag: 0x6A for AC-3, 0x56 for
  // teletext, 0x59 for subtitles. The AC-3 stream has its own field and isn't counted among the
  // audio PIDs.
  EXPECT_EQ(0, p.audioCount);
  EXPECT_EQ(0x402, p.ac3Pid);
  EXPECT_EQ(0x403, p.teletextPid);
  EXPECT_EQ(0x404, p.subtitlingPid);
}

// Lengths that point past the section, with a valid CRC, are refused without reading past it.
// Listeners changed on one thread while another streams: every packet a listener sees is whole,
// and the carried-over part of a packet never reaches the listeners set after it.
TEST(TransportSections, ListenersChangeWhileStreaming) {
  class Whole : public iTransportStreamProcessor {
   public:
    void BeginSample() override {}
    // In the stream below, bytes 3 to 187 of a packet have the same value and neighbouring packets
    // differ. Unequal ends therefore mean that parts of two packets were joined. The counters are
    // atomic because this runs on the streaming thread while the test thread reads them.
    void ProcessPacket(WORD, const BYTE* packet) override {
      ++packets;
      if (packet[0] != 0x47 || packet[187] != packet[3]) ++torn;
    }
    std::atomic<int> packets{0}, torn{0};
  } a, b;
  std::vector<BYTE> stream;
  // Packet i goes to PID 0x100 + i and is filled with i. The filler stops at 63, below the sync
  // value 0x47 (71), so a sync byte occurs nowhere but at the start of a packet.
  for (int i = 0; i < 64; ++i) {
    std::vector<BYTE> p(188, BYTE(i));
    p[0] = 0x47;
    p[1] = 0x01;
    p[2] = BYTE(i);
    stream.insert(stream.end(), p.begin(), p.end());
  }
  TransportPacketDispatcher dispatcher;
  dispatcher.SetListeners(&a, nullptr);
  std::atomic<bool> stop{false};
  std::thread streaming([&] {
    // Buffers that cut packets anywhere, so that there is nearly always a part carried over.
    const size_t sizes[] = {100, 333, 188, 41, 1000};
    for (size_t i = 0, pos = 0; !stop; ++i) {
      // A piece never runs past the end of the stream. As 64 * 188 bytes hold whole packets only,
      // the wrap to position 0 continues with a packet start.
      size_t n = std::min(sizes[i % 5], stream.size() - pos);
      dispatcher.Process(stream.data() + pos, LONG(n));
      pos = (pos + n) % stream.size();
    }
  });
  // At least 2000 changes, and then on until 100 packets have been seen. Without the second
  // condition the loop could be over before the thread had streamed anything, and the test would
  // pass on no evidence.
  for (int i = 0; i < 2000 || a.packets + b.packets < 100; ++i)
    dispatcher.SetListeners(i % 2 ? &a : &b, i % 3 ? &b : nullptr);
  // The thread uses the dispatcher, the stream and both listeners by reference, so it has to be
  // joined before they go out of scope and before the final counts are read.
  stop = true;
  streaming.join();
  EXPECT_EQ(0, a.torn + b.torn);
}

TEST(TransportSections, LengthsPastTheSectionAreRefused) {
  // The bodies overstate their lengths: an ES_info_length of 0x0B0 (176) with nothing after it, a
  // program_info_length of 0xFFF (4095), and a descriptor that claims 0xF0 (240) bytes inside an
  // ES_info of 2. SectionPacket gives each a matching CRC, so the CRC check doesn't stop them
  // early.
  struct Case {
    const char* name;
    std::vector<BYTE> pmtBody;
  } cases[] = {
      {"ES_info_length past the body", {0xE1, 0x01, 0xF0, 0x00, 0x02, 0xE1, 0x01, 0xF0, 0xB0}},
      {"program_info_length past the body", {0xE1, 0x01, 0xFF, 0xFF, 0x02, 0xE1, 0x01, 0xF0, 0x00}},
      {"descriptor length past ES_info", {0xE1, 0x01, 0xF0, 0x00, 0x04, 0xE1, 0x02, 0xF0, 0x02, 0x05, 0xF0}},
      {"three bytes", {0xE1, 0x01, 0xF0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reader r;
    // The section is the last thing in a buffer of its own, so a read past it is a read past
    // the allocation.
    std::vector<BYTE> pmt = SectionPacket(0x100, Section(2, 1, c.pmtBody));
    // The PAT comes first because it names PID 0x100 as the place of program 1's PMT.
    r.Feed(Pat(1, {{1, 0x100}}));
    r.Feed(pmt);
    r.Feed(pmt);
    // A refused PMT still settles its program, so the scan ends and doesn't wait for a better
    // table.
    EXPECT_FALSE(r.Pending());
  }
  // A section too short for its own header and CRC.
  std::vector<BYTE> shortPat = SectionPacket(0, {0x00, 0xB0, 0x03, 0x00, 0x01});
  // The section_length of 3 is below the 9 bytes that the rest of the header and the CRC need.
  // Taking those off the length without a check would give a negative size.
  EXPECT_FALSE(CheckSection(0, shortPat.data()));
  // Section numbers past what the reader tracks never complete it.
  Reader r;
  // The section calls itself number 20 of 0 to 20. Its CRC is right, yet the scan has to stay
  // pending.
  r.Feed(SectionPacket(0, Section(0, 1, {0, 1, 0xE1, 0}, 20, 20)));
  EXPECT_TRUE(r.Pending());
}

// ---- streams made by ffmpeg ----

struct ProbedProgram {
  // The common form in which ffprobe's answer and the reader's records are compared. The defaulted
  // comparison covers each field, including the order of the audio PIDs.
  int number = 0, pmtPid = 0, pcrPid = 0, videoPid = 0;
  std::vector<int> audioPids;
  bool operator==(const ProbedProgram&) const = default;
};

// Lets a failed comparison print the PIDs of both sides instead of raw bytes.
std::ostream& operator<<(std::ostream& o, const ProbedProgram& p) {
  o << "{" << p.number << " pmt " << p.pmtPid << " pcr " << p.pcrPid << " video " << p.videoPid << " audio";
  for (int a : p.audioPids) o << " " << a;
  return o << "}";
}

std::vector<ProbedProgram> FfprobePrograms(const std::string& path) {
  static std::map<std::string, std::vector<ProbedProgram>> cache;
  // Results are kept by path, so ffprobe runs once for each file. This relies on a file not being
  // rewritten after it was first probed.
  if (auto it = cache.find(path); it != cache.end()) return it->second;
  std::string t = fftest::Run(
      "ffprobe -v error -show_entries program=program_id,pmt_pid,pcr_pid:stream=id,codec_type "
      "-of flat '" +
      path + "'");
  // Both maps are keyed by ffprobe's running indexes, not by program number or PID. The number is
  // filled in when its line turns up.
  std::map<int, ProbedProgram> programs;
  std::map<std::pair<int, int>, std::pair<std::string, int>> streams;
  // Matches lines such as programs.program.0.pmt_pid=4096, giving groups 1 to 3, and
  // programs.program.0.streams.stream.1.id="0x101", giving groups 1 and 4 to 6. Which alternative
  // matched is seen from group 2.
  std::regex line(
      R"re(programs\.program\.(\d+)\.(?:(program_id|pmt_pid|pcr_pid)=(\d+)|streams\.stream\.(\d+)\.(id|codec_type)="?([^"]*)"?))re");
  std::istringstream in(t);
  std::string l;
  while (std::getline(in, l)) {
    std::smatch m;
    if (!std::regex_match(l, m, line)) continue;
    int index = std::stoi(m[1]);
    if (m[2].matched) {
      int v = std::stoi(m[3]);
      if (m[2] == "program_id") programs[index].number = v;
      if (m[2] == "pmt_pid") programs[index].pmtPid = v;
      if (m[2] == "pcr_pid") programs[index].pcrPid = v;
    } else {
      auto& s = streams[{index, std::stoi(m[4])}];
      // Stream ids are printed in hexadecimal with 0x in front, unlike the decimal program fields
      // above.
      if (m[5] == "id")
        s.second = std::stoi(m[6], nullptr, 16);
      else
        s.first = m[6];
    }
  }
  // Id and codec type come on separate lines, so streams are sorted into programs only after all
  // the lines are read. The integer keys keep stream order, 2 before 10: the first video stream
  // wins and audio PIDs stay in order.
  for (auto& [key, s] : streams) {
    ProbedProgram& p = programs[key.first];
    if (s.first == "video" && !p.videoPid) p.videoPid = s.second;
    if (s.first == "audio") p.audioPids.push_back(s.second);
  }
  std::vector<ProbedProgram> out;
  for (auto& [i, p] : programs) out.push_back(p);
  return cache[path] = out;
}

// Takes only the first audioCount entries of audioPids. The AC-3, teletext and subtitle PIDs are
// left out, as ProbedProgram has no place for them.
std::vector<ProbedProgram> AsProbed(const std::vector<TransportProgram>& programs) {
  std::vector<ProbedProgram> out;
  for (const TransportProgram& t : programs) {
    ProbedProgram p{t.programNumber, t.pmtPid, t.pcrPid, t.videoPid, {}};
    for (int i = 0; i < t.audioCount; ++i) p.audioPids.push_back(t.audioPids[i]);
    out.push_back(p);
  }
  return out;
}

// Transport streams made once for the program: 1 s of 64x48 MPEG-2 video and MP2 audio per
// program.
struct Streams {
  // The directory is a member, so the paths below stay with the object that owns it.
  zrtest::TempDir dir;
  std::string twoPrograms, otherChannel, bigPmt;
  bool ok = false;
};

// The static is set up on the first call, so ffmpeg runs at most once per process. After a failure
// later calls see ok as false and don't try again.
Streams& Made() {
  static std::unique_ptr<Streams> s([] {
    auto* m = new Streams;
    // Inputs 0 and 1 are the first picture and tone, inputs 2 and 3 the second pair. The -map
    // options below refer to these numbers.
    const std::string in =
        "ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=64x48:rate=10:duration=1 "
        "-f lavfi -i sine=frequency=440:duration=1 -f lavfi -i testsrc2=size=64x48:rate=10:duration=1 "
        "-f lavfi -i sine=frequency=880:duration=1 ";
    m->twoPrograms = m->dir.file("two.ts");
    m->otherChannel = m->dir.file("other.ts");
    m->bigPmt = m->dir.file("big.ts");
    // One ffmpeg run writes the three files.
    std::string big = "-map 0 -map 0 -map 1 ";
    // Outputs 0 and 1 are video and 2 is the first audio stream, so these copies become streams 3
    // to 18, or audio streams 1 to 16; hence the i + 1. The language tags matter: 17 bare entries
    // take only 85 bytes and would fit into one packet.
    for (int i = 0; i < 16; ++i) big += "-map 3 -metadata:s:a:" + std::to_string(i + 1) + " language=eng ";
    std::string bigProgram = "program_num=9:st=1";
    for (int i = 3; i <= 18; ++i) bigProgram += ":st=" + std::to_string(i);
    // The shell prints ok only if ffmpeg succeeded, so any output at all means that the files were
    // written. The transport_stream_ids 17 and 34 differ so that going from one file to the other
    // looks like a retune.
    m->ok = !fftest::Run(in +
                         "-map 0 -map 1 -map 2 -map 3 -c:v mpeg2video -c:a mp2 -program program_num=3:st=0:st=1 "
                         "-program program_num=7:st=2:st=3 -mpegts_transport_stream_id 17 -f mpegts '" +
                         m->twoPrograms +
                         "' -map 2 -map 3 -c:v mpeg2video -c:a mp2 -program program_num=5:st=0:st=1 "
                         "-mpegts_transport_stream_id 34 -mpegts_start_pid 0x300 -mpegts_pmt_start_pid 0x1200 "
                         "-f mpegts '" +
                         m->otherChannel + "' " + big +
                         "-t 0.3 -c:v mpeg2video -c:a mp2 -program program_num=2:st=0:st=2 -program " + bigProgram +
                         " -f mpegts '" + m->bigPmt + "' && echo ok")
                 .empty();
    return m;
  }());
  return *s;
}

// Rewrites every PMT section of the PID: the CA descriptor joins the ES_info of the stream with
// the PID given; the CRC is made again.
std::string Scramble(const std::string& ts, int pmtPid, int esPid) {
  std::string out = ts;
  for (size_t i = 0; i + 188 <= out.size(); i += 188) {
    auto* p = reinterpret_cast<BYTE*>(&out[i]);
    // Passes over packets of other PIDs, those in which no section starts, and those whose section
    // doesn't begin right at p[5].
    if (p[0] != 0x47 || (((p[1] & 0x1F) << 8) | p[2]) != pmtPid || !(p[1] & 0x40) || p[4] != 0) continue;
    int length = ((p[6] & 0x0F) << 8) | p[7];
    // The section without its CRC: 3 bytes up to the length field, plus section_length, less 4.
    // SectionPacket appends a new CRC later.
    std::vector<BYTE> s(p + 5, p + 5 + 3 + length - 4);
    // The stream entries begin after the 8 header bytes, the PCR PID, the program_info_length and
    // as many descriptor bytes as that field states.
    size_t at = 12 + size_t(((s[10] & 0x0F) << 8) | s[11]);
    while (at + 5 <= s.size()) {
      int pid = ((s[at + 1] & 0x1F) << 8) | s[at + 2], es = ((s[at + 3] & 0x0F) << 8) | s[at + 4];
      if (pid == esPid) {
        // The descriptor goes in front of those already there. ES_info_length and section_length
        // must both grow by its 6 bytes; with either left alone, the walk through the table would
        // end in the wrong place.
        s.insert(s.begin() + long(at + 5), kCaDescriptor.begin(), kCaDescriptor.end());
        es += int(kCaDescriptor.size());
        s[at + 3] = BYTE(0xF0 | (es >> 8)), s[at + 4] = BYTE(es);
        length += int(kCaDescriptor.size());
        s[1] = BYTE(0xB0 | (length >> 8)), s[2] = BYTE(length);
        break;
      }
      // On to the next entry: five fixed bytes and this stream's descriptors.
      at += 5 + size_t(es);
    }
    std::vector<BYTE> packet = SectionPacket(pmtPid, s);
    // Keeps the packet's own four header bytes, and with them its continuity counter, and replaces
    // the 184 bytes of payload.
    std::memcpy(p + 4, packet.data() + 4, 184);
  }
  return out;
}

// Damages the first PAT and PMT packets (their CRC no longer matches) and puts packets of
// noise on PID 0 in front.
std::string Damage(const std::string& ts, int pmtPid) {
  std::string out;
  std::mt19937 random(3);
  for (int n = 0; n < 3; ++n) {
    std::string noise(188, '\0');
    for (char& c : noise) c = char(random());
    // Sync byte, start flag and PID 0 make the noise look like the start of a PAT section; the
    // rest stays random.
    noise[0] = 0x47, noise[1] = 0x40, noise[2] = 0;
    out += noise;
  }
  int damaged = 0;
  std::string rest = ts;
  // At most six packets are damaged, PAT and PMT counted together. Later repeats of the tables
  // stay intact, and from those the reader must still build the full list.
  for (size_t i = 0; i + 188 <= rest.size() && damaged < 6; i += 188) {
    auto* p = reinterpret_cast<BYTE*>(&rest[i]);
    int pid = ((p[1] & 0x1F) << 8) | p[2];
    if (pid == 0 || pid == pmtPid) {
      // p[14] is the tenth byte of the section: the low byte of the first program number in a PAT,
      // or of the PCR PID in a PMT. The table still looks well formed, so only the CRC gives it
      // away.
      p[14] ^= 0x5A;
      ++damaged;
    }
  }
  return out + rest;
}

class TransportStreams : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp also keeps the test body from running, so the tests can use the paths
    // without checking ok again.
    if (!Made().ok) GTEST_SKIP() << "ffmpeg could not make the streams";
  }
};

TEST_F(TransportStreams, ProgramListsEqualFfprobe) {
  const std::string two = fftest::ReadFile(Made().twoPrograms);
  std::vector<ProbedProgram> probed = FfprobePrograms(Made().twoPrograms);
  ASSERT_EQ(2u, probed.size());
  // Scrambling the audio of the second program has to remove that whole program, even though its
  // video is untouched.
  std::vector<ProbedProgram> scrambledExpected = {probed[0]};
  std::string scrambled = Scramble(two, probed[1].pmtPid, probed[1].audioPids.at(0));
  std::string damaged = Damage(two, probed[0].pmtPid);
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<ProbedProgram> expected;
    size_t chunk;
  } cases[] = {
      {"two programs", two, probed, 4096},
      {"two programs in odd pieces", two, probed, 1000},
      {"CA descriptor on program 7", scrambled, scrambledExpected, 4096},
      {"damaged tables and noise", damaged, probed, 4096},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reader r;
    r.Feed(c.bytes, c.chunk);
    EXPECT_FALSE(r.Pending());
    EXPECT_EQ(c.expected, AsProbed(r.Programs()));
    // The tables are repeated throughout the file, yet a finished scan reports itself once.
    EXPECT_EQ(1, r.sink.events);
  }
}

// A PMT longer than one packet is never read: the scan stays pending and lists nothing.
TEST_F(TransportStreams, PmtSpreadOverPacketsKeepsTheScanPending) {
  const std::string big = fftest::ReadFile(Made().bigPmt);
  // ffmpeg wrote program 9's PMT (17 streams with language descriptors) over two packets.
  int longest = 0;
  for (size_t i = 0; i + 188 <= big.size(); i += 188) {
    auto* p = reinterpret_cast<const BYTE*>(&big[i]);
    int pid = ((p[1] & 0x1F) << 8) | p[2];
    // Looks at packets on ffmpeg's default PMT PIDs, from 0x1000 up, in which a section with
    // table_id 2 starts.
    if (pid >= 0x1000 && pid < 0x1010 && (p[1] & 0x40) && p[5] == 2)
      longest = std::max(longest, ((p[6] & 0x0F) << 8) | p[7]);
  }
  EXPECT_GT(longest, 177);
  Reader r;
  r.Feed(big);
  // Program 2 has a short PMT of its own, but one unread table is enough to hold back the event
  // for the whole scan.
  EXPECT_TRUE(r.Pending());
  EXPECT_EQ(0, r.sink.events);
}

// A new transport_stream_id in the PAT starts the scan over; a rescan on the same stream reads
// the tables that come after it.
TEST_F(TransportStreams, RetuneMidStreamFollowsTheNewTables) {
  const std::string a = fftest::ReadFile(Made().twoPrograms), b = fftest::ReadFile(Made().otherChannel);
  std::vector<ProbedProgram> first = FfprobePrograms(Made().twoPrograms), second = FfprobePrograms(Made().otherChannel);
  ASSERT_EQ(1u, second.size());
  Reader automatic;
  automatic.Feed(a + b);
  EXPECT_EQ(second, AsProbed(automatic.Programs()));
  // One event for the scan of each half. The list compared above holds only the second half's
  // program, so the old records were replaced and not added to.
  EXPECT_EQ(2, automatic.sink.events);
  // The same transport_stream_id on both sides: only a rescan reads the second half's tables.
  std::string sameId = b;
  for (size_t i = 0; i + 188 <= sameId.size(); i += 188) {
    auto* p = reinterpret_cast<BYTE*>(&sameId[i]);
    if (p[0] == 0x47 && (((p[1] & 0x1F) << 8) | p[2]) == 0 && (p[1] & 0x40) && p[4] == 0 && p[5] == 0) {
      std::vector<BYTE> s(p + 5, p + 5 + 3 + (((p[6] & 0x0F) << 8) | p[7]) - 4);
      // Bytes 3 and 4 of a PAT section are the transport_stream_id. Setting 17, the id of the
      // first file, takes away the sign by which the reader notices a new stream; SectionPacket
      // then makes the CRC fit again.
      s[3] = 0, s[4] = 17;
      std::vector<BYTE> packet = SectionPacket(0, s);
      std::memcpy(p + 4, packet.data() + 4, 184);
    }
  }
  Reader manual;
  manual.Feed(a);
  EXPECT_EQ(first, AsProbed(manual.Programs()));
  // The first 50 packets go in before the rescan and must leave the old list alone. The rest still
  // holds repeats of the tables, which the new scan needs.
  manual.Feed(sameId.substr(0, 188 * 50));
  EXPECT_EQ(first, AsProbed(manual.Programs()));
  manual.Rescan();
  manual.Feed(sameId.substr(188 * 50));
  EXPECT_EQ(second, AsProbed(manual.Programs()));
}

// ---- the filter in a graph ----

template <class T>
CComPtr<T> Create(REFCLSID clsid) {
  CComPtr<T> p;
  // A failure is recorded but doesn't end the test, and the pointer returned is then null, so
  // callers for whom that matters have to check it.
  EXPECT_EQ(S_OK, CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, __uuidof(T), reinterpret_cast<void**>(&p)));
  return p;
}

CComPtr<IPin> PinOf(IBaseFilter* f, PIN_DIRECTION want) {
  CComPtr<IEnumPins> e;
  f->EnumPins(&e);
  CComPtr<IPin> pin;
  while (e->Next(1, &pin, nullptr) == S_OK) {
    PIN_DIRECTION d;
    pin->QueryDirection(&d);
    if (d == want) return pin;
    // The pointer has to be empty before its address goes to Next again, or the reference to the
    // rejected pin would be lost.
    pin.Release();
  }
  return nullptr;
}

// Tunes the receiver model to the physical channel in the first ATSC tuning space.
HRESULT TuneModel(IScanningTuner* tuner, LONG physical) {
  CComPtr<ITuningSpaceContainer> spaces = Create<ITuningSpaceContainer>(CLSID_SystemTuningSpaces);
  VARIANT v;
  v.vt = VT_I4;
  v.lVal = 2;
  CComPtr<ITuningSpace> space;
  HRESULT hr = spaces->get_Item(v, &space);
  if (FAILED(hr)) return hr;
  CComPtr<IATSCLocator> locator = Create<IATSCLocator>(CLSID_ATSCLocator);
  locator->put_PhysicalChannel(physical);
  CComPtr<ITuneRequest> request;
  space->CreateTuneRequest(&request);
  request->put_Locator(locator);
  // The tuner gets the space before the request that was made from it. Only a failed get_Item and
  // the result of the last call reach the caller; the steps between are not checked.
  tuner->put_TuningSpace(space);
  return tuner->put_TuneRequest(request);
}

// Appends what it receives to a file and reports the end of the stream (the system file writer
// writes each sample at the position its start time gives).
class AppendingSink final : public CBaseRenderer {
 public:
  // Opening with "wb" empties an existing file. If it can't be opened, file_ is null and the sink
  // still takes samples but writes nothing.
  AppendingSink(const std::string& path, HRESULT* phr)
      : CBaseRenderer(GUID_NULL, NAME("Appending sink"), nullptr, phr), file_(std::fopen(path.c_str(), "wb")) {}
  ~AppendingSink() override {
    if (file_) std::fclose(file_);
  }
  HRESULT CheckMediaType(const CMediaType* mt) override {
    return IsEqualGUID(*mt->Type(), MEDIATYPE_Stream) ? S_OK : E_INVALIDARG;
  }
  HRESULT DoRenderSample(IMediaSample* sample) override {
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    // Samples without data are accepted and skipped, so a file of zero bytes means that no payload
    // arrived.
    if (file_ && sample->GetActualDataLength() > 0) std::fwrite(data, 1, size_t(sample->GetActualDataLength()), file_);
    return S_OK;
  }
  HRESULT EndOfStream() override {
    // Flushed before the base class reports completion: the tests read the file while the filter,
    // and so the open FILE, still exists.
    if (file_) std::fflush(file_);
    return CBaseRenderer::EndOfStream();
  }

 private:
  FILE* file_;
};

CComPtr<IBaseFilter> MakeSink(const std::string& path) {
  HRESULT hr = S_OK;
  auto* sink = new AppendingSink(path, &hr);
  CComPtr<IBaseFilter> f;
  // A new filter starts with a reference count of zero. This query takes the first reference,
  // which the smart pointer then owns.
  sink->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&f));
  return f;
}

class TransportGraph : public GraphTest {
 protected:
  // The tuning model's classes, served from the runtime's class table as its registration
  // would.
  static void SetUpTestSuite() {
    GraphTest::SetUpTestSuite();
    for (const CLSID* clsid : {&CLSID_SystemTuningSpaces, &CLSID_ATSCLocator}) {
      IClassFactory* factory = nullptr;
      // The factory comes straight from DllGetClassObject, so CoCreateInstance finds the class
      // without a registry entry. The class table holds its own reference, hence the Release, and
      // the cookie is kept for revoking it.
      ASSERT_EQ(S_OK, DllGetClassObject(*clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)));
      DWORD cookie = 0;
      ASSERT_EQ(S_OK, CoRegisterClassObject(*clsid, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie));
      factory->Release();
      cookies_.push_back(cookie);
    }
  }
  static void TearDownTestSuite() {
    for (DWORD c : cookies_) CoRevokeClassObject(c);
    cookies_.clear();
    GraphTest::TearDownTestSuite();
  }
  static inline std::vector<DWORD> cookies_;

  void SetUp() override {
    GraphTest::SetUp();
    if (!Made().ok) GTEST_SKIP() << "ffmpeg could not make the streams";
    graph_ = Create<IGraphBuilder>(CLSID_FilterGraph);
    receiver_ = Create<IBaseFilter>(CLSID_ZrVirtualDigitalTuner);
    ASSERT_TRUE(graph_ && receiver_);
    HRESULT hr = S_OK;
    CUnknown* made = CreateMpeg2Tuner(nullptr, &hr);
    ASSERT_EQ(S_OK, hr);
    // As in MakeSink, the query takes the first reference to the new object.
    made->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&tuner_));
    ASSERT_EQ(S_OK, graph_->AddFilter(receiver_, u"Receiver"));
    ASSERT_EQ(S_OK, graph_->AddFilter(tuner_, u"Tuner"));
    ASSERT_EQ(S_OK, graph_->ConnectDirect(PinOf(receiver_, PINDIR_OUTPUT), PinOf(tuner_, PINDIR_INPUT), nullptr));
    // Without a clock the renderer doesn't hold samples back until their start time, so the stream
    // runs as fast as it can be delivered.
    CComQIPtr<IMediaFilter>(graph_)->SetSyncSource(nullptr);
    pids_ = CComQIPtr<IzrmmTransportPidFilter>(tuner_);
    model_ = CComQIPtr<IZrVirtualTuner>(receiver_);
  }
  void TearDown() override {
    // Also stops the graph when a test left early through a failed ASSERT. After a skip in SetUp
    // there is no graph, hence the check.
    if (graph_) CComQIPtr<IMediaControl>(graph_)->Stop();
    GraphTest::TearDown();
  }
  CComPtr<IGraphBuilder> graph_;
  CComPtr<IBaseFilter> receiver_, tuner_;
  CComPtr<IzrmmTransportPidFilter> pids_;
  CComPtr<IZrVirtualTuner> model_;
};

std::map<std::string, int> PacketsByType(const std::string& path) {
  std::string t = fftest::Run(
      "ffprobe -v error -count_packets -show_entries stream=codec_type,nb_read_packets -of csv=p=0 '" + path + "'");
  std::map<std::string, int> out;
  std::istringstream in(t);
  std::string l;
  while (std::getline(in, l)) {
    size_t comma = l.find(',');
    // Adds up lines such as video,10 by type, so several streams of one type give one sum. Lines
    // without a comma are ignored.
    if (comma != std::string::npos) out[l.substr(0, comma)] += std::atoi(l.c_str() + comma + 1);
  }
  return out;
}

// The chosen program, passed on to a file, has the streams and packets of ffmpeg's copy of it.
TEST_F(TransportGraph, ChosenProgramRecordsLikeFfmpegMap) {
  std::vector<ProbedProgram> probed = FfprobePrograms(Made().twoPrograms);
  ASSERT_EQ(2u, probed.size());
  {
    // The second program is taken, so that passing on the first one by default couldn't satisfy
    // the test.
    const ProbedProgram& program = probed[1];
    std::string out = Made().dir.file("program" + std::to_string(program.number) + ".ts");
    CComPtr<IBaseFilter> writer = MakeSink(out);
    ASSERT_EQ(S_OK, graph_->AddFilter(writer, u"Writer"));
    ASSERT_EQ(S_OK, graph_->ConnectDirect(PinOf(tuner_, PINDIR_OUTPUT), PinOf(writer, PINDIR_INPUT), nullptr));
    model_->SetChannelFile(27, graphtest::Wide(Made().twoPrograms).c_str());
    model_->SetPlayCount(1);
    model_->SetSamplePackets(61);
    ASSERT_EQ(S_OK, TuneModel(CComQIPtr<IScanningTuner>(receiver_), 27));
    pids_->ClearPids();
    // PAT, PMT, video and audio: four PIDs, as many as the filter holds. The two tables have to be
    // among them for ffprobe to find the program in the recording.
    for (int pid : {0, program.pmtPid, program.videoPid, program.audioPids.at(0)}) pids_->AddPid(ULONG(pid));
    CComQIPtr<IMediaControl> control(graph_);
    ASSERT_EQ(S_OK, control->Run());
    LONG code = 0;
    // The wait is bounded, so a stream that never ends fails the test instead of hanging it.
    ASSERT_EQ(S_OK, CComQIPtr<IMediaEvent>(graph_)->WaitForCompletion(zrtest::kHangGuardMs, &code));
    EXPECT_EQ(EC_COMPLETE, code);
    control->Stop();
    // The scan ran on the same packets.
    EXPECT_EQ(2, pids_->GetProgramCount());
    graph_->RemoveFilter(writer);
    std::string reference = Made().dir.file("reference" + std::to_string(program.number) + ".ts");
    ASSERT_FALSE(fftest::Run("ffmpeg -nostdin -v error -y -i '" + Made().twoPrograms +
                             "' -map 0:p:" + std::to_string(program.number) + " -c copy '" + reference + "' && echo ok")
                     .empty());
    std::map<std::string, int> ours = PacketsByType(out), theirs = PacketsByType(reference);
    // Packet counts are compared and not bytes, since ffmpeg writes its copy with tables and
    // packet layout of its own.
    EXPECT_EQ(theirs, ours);
    EXPECT_EQ(2u, ours.size());
    // Equal counts alone would also hold for two empty results.
    EXPECT_GT(ours["video"], 5);
  }
}

// Five PIDs are more than the filter holds: nothing passes. None at all: empty samples.
TEST_F(TransportGraph, TooManyOrNoPidsPassNothing) {
  for (int count : {0, 5}) {
    SCOPED_TRACE(count);
    std::string out = Made().dir.file("none" + std::to_string(count) + ".ts");
    CComPtr<IBaseFilter> writer = MakeSink(out);
    graph_->AddFilter(writer, u"Writer");
    ASSERT_EQ(S_OK, graph_->ConnectDirect(PinOf(tuner_, PINDIR_OUTPUT), PinOf(writer, PINDIR_INPUT), nullptr));
    model_->SetChannelFile(27, graphtest::Wide(Made().twoPrograms).c_str());
    model_->SetPlayCount(1);
    ASSERT_EQ(S_OK, TuneModel(CComQIPtr<IScanningTuner>(receiver_), 27));
    pids_->ClearPids();
    // The five PIDs are 0 to 4. PID 0 does occur in the stream, as the PAT, so an empty file shows
    // that the whole list was refused and not just that nothing matched.
    for (int i = 0; i < count; ++i) pids_->AddPid(ULONG(i));
    CComQIPtr<IMediaControl> control(graph_);
    ASSERT_EQ(S_OK, control->Run());
    LONG code = 0;
    ASSERT_EQ(S_OK, CComQIPtr<IMediaEvent>(graph_)->WaitForCompletion(zrtest::kHangGuardMs, &code));
    control->Stop();
    // Both rounds use the same graph, so the writer has to go to free the tuner's output pin for
    // the next one.
    graph_->RemoveFilter(writer);
    // The scan sees the packets whatever the PID list says, so programs are found even when
    // nothing is passed on.
    EXPECT_EQ(2, pids_->GetProgramCount());
    EXPECT_EQ(0u, fftest::ReadFile(out).size());
  }
}

// ---- the TV tuner on the receiver model ----

class Container final : public CzrmmTVTunerContainer {
 public:
  // Holds a plain pointer without a reference; the fixture's pids_ keeps the filter alive for
  // longer than the container.
  explicit Container(IzrmmTransportPidFilter* filter) : filter_(filter) {}
  HRESULT OnTunerChannelChanged() override {
    ++channelChanges;
    return S_OK;
  }
  HRESULT FindTunerService(REFIID iid, void** ppv) override { return filter_->QueryInterface(iid, ppv); }
  HRESULT OnTunerProgramChanged(const TransportProgram& program) override {
    selected.push_back(program.programNumber);
    return S_OK;
  }
  HRESULT RunTunerOperation(IChangeModulation* operation, LONG argument) override {
    // Runs the operation at once on the calling thread. S_FALSE is taken as the wish for a
    // restart, which is only counted here; the graph is left as it is.
    if (operation->ChangeModulation(argument) == S_FALSE) ++restarts;
    return S_OK;
  }
  std::vector<int> selected;
  int channelChanges = 0, restarts = 0;

 private:
  IzrmmTransportPidFilter* filter_;
};

TEST_F(TransportGraph, DigitalChannelsAndSubChannels) {
  model_->SetChannelFile(27, graphtest::Wide(Made().twoPrograms).c_str());
  model_->SetChannelFile(40, graphtest::Wide(Made().otherChannel).c_str());
  CComObject<CzrmmTVTuner>* object = nullptr;
  ASSERT_EQ(S_OK, CComObject<CzrmmTVTuner>::CreateInstance(&object));
  // CreateInstance hands out an object with a reference count of zero, so this pointer takes the
  // first reference and later deletes it.
  CComPtr<IzrmmTVTuner> tuner(object);
  Container container(pids_);
  object->SetContainer(&container);
  ASSERT_EQ(S_OK, CComQIPtr<IzrmmObjectWrapper>(tuner)->SetWrappedObject(receiver_));
  // No tuning space yet: the antenna input sets one up with a first tune request.
  ASSERT_EQ(S_OK, tuner->SetInputType(0, zrmmTunerInputAntenna));
  // The first choice of input sets the space up rather than changing it, and so must not ask for a
  // restart.
  EXPECT_EQ(0, container.restarts);
  LONG type = -1;
  EXPECT_EQ(S_OK, tuner->GetInputType(0, &type));
  EXPECT_EQ(zrmmTunerInputAntenna, type);
  // The graph has to run before channels are set, because the sub-channels are read from the
  // packets. Nothing is connected behind the tuner filter; the scan doesn't need it.
  ASSERT_EQ(S_OK, CComQIPtr<IMediaControl>(graph_)->Run());

  // The order matters, as each case starts from the state the one before left: going to 40 and
  // back has to replace the list both times, and 50 has to clear it.
  struct Case {
    LONG channel, subChannel;
    int selected;                // program handed to the capture object, 0: none
    std::vector<LONG> programs;  // the sub-channels listed afterwards
  } cases[] = {
      {27, 7, 7, {3, 7}},  // the program asked for
      {27, 9, 3, {3, 7}},  // not carried: the first one
      {40, -1, 5, {5}},    // another channel's stream
      {27, 3, 3, {3, 7}},  // back again
      {50, 3, 0, {}},      // no signal: nothing selected, nothing listed
  };
  for (const Case& c : cases) {
    // Channel and sub-channel in one number for the failure message: 27 and 7 give 2707, 40 and -1
    // give 3999.
    SCOPED_TRACE(c.channel * 100 + c.subChannel);
    container.selected.clear();
    EXPECT_EQ(S_OK, tuner->SetChannel(c.channel, c.subChannel, 0));
    // Checked as soon as SetChannel returns, so the program must have been found and handed over
    // within the call. With no signal the call still succeeds but hands over nothing.
    EXPECT_EQ(c.selected ? std::vector<int>{c.selected} : std::vector<int>{}, container.selected);
    LONG channel = 0, sub = 0, count = -1;
    EXPECT_EQ(S_OK, tuner->get_Channel(&channel));
    EXPECT_EQ(c.channel, channel);
    if (c.selected) {
      EXPECT_EQ(S_OK, tuner->get_VideoSubChannel(&sub));
      EXPECT_EQ(c.selected, sub);
    }
    EXPECT_EQ(S_OK, tuner->get_VideoSubChannelCount(&count));
    // An ASSERT, because the loop below uses this count as an index into the expected list.
    ASSERT_EQ(LONG(c.programs.size()), count);
    for (LONG i = 0; i < count; ++i) {
      LONG value = 0;
      EXPECT_EQ(S_OK, tuner->VideoSubChannelValue(i, &value));
      EXPECT_EQ(c.programs[size_t(i)], value);
    }
    LONG value = 0;
    // The first index past the end is answered with E_NOTIMPL, also when the list is empty and
    // that index is 0.
    EXPECT_EQ(E_NOTIMPL, tuner->VideoSubChannelValue(count, &value));
  }
  LONG found = -1;
  // The call succeeds with or without a signal; the answer is in found, 1 for a channel with a
  // stream and 0 for one without.
  EXPECT_EQ(S_OK, tuner->AutoTune(40, &found));
  EXPECT_EQ(1, found);
  EXPECT_EQ(S_OK, tuner->AutoTune(50, &found));
  EXPECT_EQ(0, found);
  LONG min = 0, max = 0;
  EXPECT_EQ(S_OK, tuner->get_ChannelMin(&min));
  EXPECT_EQ(S_OK, tuner->get_ChannelMax(&max));
  EXPECT_EQ(2, min);
  EXPECT_EQ(200, max);
  // Cable: the space's default locator becomes 256-QAM; the space was set already, so the change
  // asks for a restart (on a system other than XP); asking again changes nothing.
  EXPECT_EQ(S_OK, tuner->SetInputType(0, zrmmTunerInputCable));
  EXPECT_EQ(GetWindowsVersionClass() == 1 ? 0 : 1, container.restarts);
  EXPECT_EQ(S_OK, tuner->GetInputType(0, &type));
  EXPECT_EQ(zrmmTunerInputCable, type);
  EXPECT_EQ(S_OK, tuner->SetInputType(0, zrmmTunerInputCable));
  EXPECT_EQ(GetWindowsVersionClass() == 1 ? 0 : 1, container.restarts);
  CAUUID pages = {};
  EXPECT_EQ(S_OK, CComQIPtr<ISpecifyPropertyPages>(tuner)->GetPages(&pages));
  ASSERT_EQ(1u, pages.cElems);
  EXPECT_TRUE(IsEqualGUID(CLSID_zrmmNetworkProviderProperties, pages.pElems[0]));
  // The array of page ids belongs to the caller once GetPages has returned.
  CoTaskMemFree(pages.pElems);
  CComQIPtr<IMediaControl>(graph_)->Stop();
  // The container is a local declared after the smart pointer, so it is destroyed before the tuner
  // is released. Detaching it first keeps the tuner from holding a dangling pointer.
  object->SetContainer(nullptr);
}

}  // namespace
