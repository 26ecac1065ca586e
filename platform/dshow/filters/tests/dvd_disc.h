// A DVD-Video folder made at test time: two MPEG-2 program streams made by the ffmpeg program
// with DVD settings (352x288 PAL, AC-3 stereo, 2.4 s each), put together by dvdauthor as one
// title set of two titles: title 1 with chapters at 0 and 1.2 s, title 2 at 0, 0.8 and 1.6 s.
#pragma once

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "ff_support.h"

namespace dvdtest {

constexpr double kTitleSeconds = 2.4;

// Makes the folder below `dir` (the title streams t1.mpg and t2.mpg stay beside it); the path of
// its VIDEO_TS folder, or empty when ffmpeg or dvdauthor failed. With `ntsc` the titles are NTSC
// (352x240 at 30000/1001 pictures a second, units of 15 pictures).
inline std::string MakeDvdFolder(const std::string& dir, bool ntsc = false) {
  // The streams are shared by the programs of a test run (fftest::MakeFile).
  for (int i = 1; i <= 2; ++i) {
    std::string args = "-f lavfi -i testsrc=size=" + std::string(ntsc ? "352x240:rate=30000/1001" : "352x288:rate=25") +
                       ":duration=2.4 -f lavfi -i sine=frequency=" + std::to_string(330 * i) +
                       ":sample_rate=48000:duration=2.4 " +
                       (ntsc ? "-target ntsc-dvd -s 352x240 -g 15" : "-target pal-dvd -s 352x288 -g 12") +
                       " -b:v 400k -ac 2 -b:a 128k";
    if (!fftest::MakeFile(dir + "/t" + std::to_string(i) + ".mpg", args)) return {};
  }
  std::ofstream xml(dir + "/disc.xml");
  xml << "<dvdauthor dest=\"" << dir << "/disc\">\n <vmgm />\n <titleset>\n  <titles>\n"
      << "   <pgc><vob file=\"" << dir << "/t1.mpg\" chapters=\"0,1.2\" /></pgc>\n"
      << "   <pgc><vob file=\"" << dir << "/t2.mpg\" chapters=\"0,0.8,1.6\" /></pgc>\n"
      << "  </titles>\n </titleset>\n</dvdauthor>\n";
  xml.close();
  if (fftest::Run(std::string("VIDEO_FORMAT=") + (ntsc ? "NTSC" : "PAL") + " dvdauthor -x '" + dir +
                  "/disc.xml' >/dev/null 2>&1 && echo ok").find("ok") == std::string::npos)
    return {};
  return dir + "/disc/VIDEO_TS";
}

// Makes a disc image `iso` of the disc whose VIDEO_TS folder is `folder` with genisoimage, with
// the volume label `label` (none when empty); false when it failed.
inline bool MakeDvdImage(const std::string& folder, const std::string& iso, const std::string& label = "CDROM") {
  return fftest::Run("genisoimage -quiet -dvd-video -V '" + label + "' -o '" + iso + "' '" +
                     folder.substr(0, folder.size() - 9) + "' 2>&1 && echo ok").find("ok") != std::string::npos;
}

// A folder `name` of one 1.2 s title whose audio is a 500 Hz tone in the codec of `audio` (ffmpeg's
// options); the path of its VIDEO_TS folder, or empty when ffmpeg or dvdauthor failed.
inline std::string MakeOneAudioDvdFolder(const std::string& dir, const std::string& name, const std::string& audio) {
  std::string cmd = "ffmpeg -nostdin -v quiet -y -f lavfi -i testsrc=size=352x288:rate=25:duration=1.2 -f lavfi -i "
                    "sine=frequency=500:sample_rate=48000:duration=1.2 -target pal-dvd -s 352x288 -b:v 400k -g 12 "
                    "-ac 2 " + audio + " '" + dir + "/" + name + ".mpg' 2>&1 && echo ok";
  if (fftest::Run(cmd).find("ok") == std::string::npos) return {};
  std::ofstream xml(dir + "/" + name + ".xml");
  xml << "<dvdauthor dest=\"" << dir << "/" << name << "\"><vmgm /><titleset><titles><pgc><vob file=\"" << dir
      << "/" << name << ".mpg\" /></pgc></titles></titleset></dvdauthor>\n";
  xml.close();
  if (fftest::Run("VIDEO_FORMAT=PAL dvdauthor -x '" + dir + "/" + name + ".xml' >/dev/null 2>&1 && echo ok")
          .find("ok") == std::string::npos)
    return {};
  return dir + "/" + name + "/VIDEO_TS";
}

// 16-bit stereo DVD LPCM.
inline std::string MakeLpcmDvdFolder(const std::string& dir) {
  return MakeOneAudioDvdFolder(dir, "lpcm", "-c:a pcm_s16be");
}

// DTS (ffmpeg's experimental encoder).
inline std::string MakeDtsDvdFolder(const std::string& dir) {
  return MakeOneAudioDvdFolder(dir, "dts", "-strict -2 -c:a dca -b:a 768k");
}

// A folder of one 3 s black title with a subtitle made by spumux: a white 64x32 box at 100,200
// shown from 0.2 to 2 s, forced (shown even with subpictures switched off) unless `forced` is
// false. The title turns the subtitle stream's display on before it plays. The path of its
// VIDEO_TS folder, or empty when a tool failed.
constexpr int kBoxX = 100, kBoxY = 200, kBoxWidth = 64, kBoxHeight = 32;
constexpr double kBoxFrom = 0.2, kBoxTo = 2.0;
// The title's video standard, length and the box's times (spumux's "hh:mm:ss.ss" texts).
struct SubtitledTitle {
  bool ntsc = false;
  const char* seconds = "3";
  const char* from = "00:00:00.20";
  const char* to = "00:00:02.00";
};
inline std::string MakeSubtitledDvdFolder(const std::string& dir, bool forced = true, const SubtitledTitle& t = {}) {
  const std::string format = t.ntsc ? "NTSC" : "PAL";
  const std::string picture = t.ntsc ? "352x240:r=30000/1001" : "352x288:r=25";
  if (fftest::Run("cd '" + dir + "' && ffmpeg -nostdin -v error -y -f lavfi -i color=c=black:s=" + picture + ":d=" +
                  t.seconds + " -f lavfi -i anullsrc=r=48000:cl=stereo -t " + t.seconds + " -target " +
                  (t.ntsc ? "ntsc-dvd -s 352x240 -g 15" : "pal-dvd -s 352x288 -g 12") + " -b:v 400k "
                  "v.mpg && ffmpeg -nostdin -v error -y -f lavfi -i color=c=white:s=64x32 -frames:v 1 "
                  "-pix_fmt rgb24 box.png && echo ok").find("ok") == std::string::npos)
    return {};
  std::ofstream(dir + "/sub.xml") << "<subpictures><stream><spu start=\"" << t.from << "\" end=\"" << t.to << "\" "
                                     "image=\"box.png\" xoffset=\"100\" yoffset=\"200\" force=\""
                                  << (forced ? "yes" : "no") << "\"/>"
                                     "</stream></subpictures>\n";
  std::ofstream(dir + "/sub_disc.xml") << "<dvdauthor dest=\"" << dir << "/sub_disc\"><vmgm /><titleset><titles>"
                                       << "<pgc><pre>subtitle=64;</pre><vob file=\"" << dir
                                       << "/vs.mpg\" /></pgc></titles></titleset>"
                                       << "</dvdauthor>\n";
  if (fftest::Run("cd '" + dir + "' && export VIDEO_FORMAT=" + format + " && spumux -s0 sub.xml <v.mpg >vs.mpg "
                  "2>/dev/null && dvdauthor -x sub_disc.xml >/dev/null 2>&1 && echo ok").find("ok") == std::string::npos)
    return {};
  return dir + "/sub_disc/VIDEO_TS";
}

// The subtitle of a one-title folder: none, a stream the disc leaves switched off, one the disc
// turns on before the title plays (its display flag set by the program chain's pre-commands).
enum class Subtitle { None, Hidden, Shown };

// A folder `name` of one 1.2 s title (30 pictures) at 720x576 whose pictures are `aspect` ("4:3"
// or "16:9"), with AC-3 audio and, unless `subtitle` is None, a subtitle stream showing the white
// box at kBoxX, kBoxY (not forced) from 0.2 to 1 s. The path of its VIDEO_TS folder, or empty when
// a tool failed.
inline std::string MakeTitleDvdFolder(const std::string& dir, const std::string& name, const std::string& aspect,
                                      Subtitle subtitle = Subtitle::None) {
  const std::string base = dir + "/" + name;
  if (fftest::Run("cd '" + dir + "' && ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=720x576:rate=25:duration=1.2 "
                  "-f lavfi -i sine=frequency=440:sample_rate=48000:duration=1.2 -target pal-dvd -aspect " + aspect +
                  " -b:v 1500k -g 12 -ac 2 -b:a 128k '" + name + ".mpg' && ffmpeg -nostdin -v error -y -f lavfi "
                  "-i color=c=white:s=64x32 -frames:v 1 -pix_fmt rgb24 '" + name + "_box.png' && echo ok")
          .find("ok") == std::string::npos)
    return {};
  std::string vob = base + ".mpg";
  if (subtitle != Subtitle::None) {
    std::ofstream(base + "_sub.xml") << "<subpictures><stream><spu start=\"00:00:00.20\" end=\"00:00:01.00\" "
                                        "image=\"" << name << "_box.png\" xoffset=\"100\" yoffset=\"200\"/>"
                                        "</stream></subpictures>\n";
    if (fftest::Run("cd '" + dir + "' && VIDEO_FORMAT=PAL spumux -s0 '" + name + "_sub.xml' <'" + name + ".mpg' >'" +
                    name + "_s.mpg' 2>/dev/null && echo ok").find("ok") == std::string::npos)
      return {};
    vob = base + "_s.mpg";
  }
  std::ofstream(base + ".xml") << "<dvdauthor dest=\"" << base << "\"><vmgm /><titleset><titles>"
                               << "<video aspect=\"" << aspect << "\"" << (aspect == "16:9" ? " widescreen=\"nopanscan\"" : "")
                               << "/>" << (subtitle != Subtitle::None ? "<subpicture lang=\"en\"/>" : "") << "<pgc>"
                               << (subtitle == Subtitle::Shown ? "<pre>subtitle=64;</pre>" : "") << "<vob file=\""
                               << vob << "\"/></pgc></titles></titleset></dvdauthor>\n";
  if (fftest::Run("VIDEO_FORMAT=PAL dvdauthor -x '" + base + ".xml' >/dev/null 2>&1 && echo ok").find("ok") ==
      std::string::npos)
    return {};
  return base + "/VIDEO_TS";
}

// Moves the first MPEG audio stream (0xC0) of a program stream of 2048-byte packs to MPEG audio
// stream `mpeg` and its first LPCM stream (substream 0xA0) to LPCM stream `lpcm`. The ffmpeg
// program numbers each audio format's streams from 0 (its -streamid does not reach the DVD
// muxer), so streams of different formats would all be DVD audio stream 0. False when the file
// cannot be read or written or is not made of such packs.
inline bool RenumberAudioStreams(const std::string& path, int mpeg, int lpcm) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  if (bytes.empty() || bytes.size() % 2048) return false;
  for (size_t at = 0; at < bytes.size(); at += 2048) {
    unsigned char* p = reinterpret_cast<unsigned char*>(&bytes[at]);
    if (p[0] || p[1] || p[2] != 1 || p[3] != 0xBA) return false;
    for (size_t i = 14 + (p[13] & 7); i + 9 < 2048 && !p[i] && !p[i + 1] && p[i + 2] == 1;
         i += 6 + (size_t(p[i + 4]) << 8 | p[i + 5])) {
      const size_t end = std::min<size_t>(2048, i + 6 + (size_t(p[i + 4]) << 8 | p[i + 5]));
      if (p[i + 3] == 0xBB) {  // the system header's stream list
        for (size_t e = i + 12; e + 3 <= end; e += 3)
          if (p[e] == 0xC0) p[e] = (unsigned char)(0xC0 + mpeg);
      } else if (p[i + 3] == 0xC0) {
        p[i + 3] = (unsigned char)(0xC0 + mpeg);
      } else if (p[i + 3] == 0xBD && i + 9 + p[i + 8] < end && p[i + 9 + p[i + 8]] == 0xA0) {
        p[i + 9 + p[i + 8]] = (unsigned char)(0xA0 + lpcm);
      }
    }
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
  return bool(out.flush());
}

// A folder of one 1.2 s title (chapters at 0 and 0.6 s) with three audio streams, AC-3 "en"
// (stream 0, 0x80), MPEG audio "fr" (stream 1, 0xC1) and 16-bit LPCM "de" (stream 2, 0xA2), and
// two subtitle streams "en" and "fr" (a white box from 0.2 to 1 s). The path of its VIDEO_TS
// folder, or empty when a tool failed.
inline std::string MakeMultiStreamDvdFolder(const std::string& dir) {
  if (fftest::Run("cd '" + dir + "' && ffmpeg -nostdin -v quiet -y -f lavfi -i testsrc=size=352x288:rate=25:duration=1.2 "
                  "-f lavfi -i sine=frequency=440:sample_rate=48000:duration=1.2 -f lavfi -i "
                  "sine=frequency=660:sample_rate=48000:duration=1.2 -f lavfi -i "
                  "sine=frequency=880:sample_rate=48000:duration=1.2 -map 0:v -map 1:a -map 2:a -map 3:a "
                  "-target pal-dvd -s 352x288 -b:v 400k -g 12 -ac 2 -c:a:0 ac3 -b:a:0 128k -c:a:1 mp2 -b:a:1 128k "
                  "-c:a:2 pcm_s16be ms.mpg && ffmpeg -nostdin -v error -y -f lavfi -i color=c=white:s=64x32 "
                  "-frames:v 1 -pix_fmt rgb24 msbox.png && echo ok").find("ok") == std::string::npos ||
      !RenumberAudioStreams(dir + "/ms.mpg", 1, 2))
    return {};
  std::ofstream(dir + "/mssub.xml") << "<subpictures><stream><spu start=\"00:00:00.20\" end=\"00:00:01.00\" "
                                       "image=\"msbox.png\" xoffset=\"100\" yoffset=\"200\" force=\"yes\"/>"
                                       "</stream></subpictures>\n";
  std::ofstream(dir + "/ms.xml") << "<dvdauthor dest=\"" << dir << "/ms\"><vmgm /><titleset><titles>"
                                 << "<audio lang=\"en\"/><audio lang=\"fr\"/><audio lang=\"de\"/>"
                                 << "<subpicture lang=\"en\"/><subpicture lang=\"fr\"/>"
                                 << "<pgc><vob file=\"" << dir << "/ms2.mpg\" chapters=\"0,0.6\"/></pgc>"
                                 << "</titles></titleset></dvdauthor>\n";
  if (fftest::Run("cd '" + dir + "' && export VIDEO_FORMAT=PAL && spumux -s0 mssub.xml <ms.mpg >ms1.mpg 2>/dev/null && "
                  "spumux -s1 mssub.xml <ms1.mpg >ms2.mpg 2>/dev/null && dvdauthor -x ms.xml >/dev/null 2>&1 && "
                  "echo ok").find("ok") == std::string::npos)
    return {};
  return dir + "/ms/VIDEO_TS";
}

// A folder of `titles` tiny titles (0.2 s each, one program chain per title) in one title set.
// The path of its VIDEO_TS folder, or empty when a tool failed.
inline std::string MakeManyTitlesDvdFolder(const std::string& dir, int titles = 99) {
  if (fftest::Run("cd '" + dir + "' && ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=352x288:rate=25:duration=0.2 "
                  "-f lavfi -i sine=frequency=440:sample_rate=48000:duration=0.2 -target pal-dvd -s 352x288 "
                  "-b:v 400k -g 5 -ac 2 -b:a 128k tiny.mpg && echo ok").find("ok") == std::string::npos)
    return {};
  std::ofstream xml(dir + "/many.xml");
  xml << "<dvdauthor dest=\"" << dir << "/many\"><vmgm /><titleset><titles>\n";
  for (int i = 0; i < titles; ++i) xml << "<pgc><vob file=\"" << dir << "/tiny.mpg\" /></pgc>\n";
  xml << "</titles></titleset></dvdauthor>\n";
  xml.close();
  if (fftest::Run("VIDEO_FORMAT=PAL dvdauthor -x '" + dir + "/many.xml' >/dev/null 2>&1 && echo ok").find("ok") ==
      std::string::npos)
    return {};
  return dir + "/many/VIDEO_TS";
}

// A folder with menus: the first-play chain enters the manager's menu, which jumps to title 1;
// the title set has a root menu too and two titles of 1.2 s (the second with a still second at its
// end). The path of its VIDEO_TS
// folder, or empty when a tool failed.
inline std::string MakeMenuDvdFolder(const std::string& dir) {
  if (fftest::Run("cd '" + dir + "' && ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=352x288:rate=25:duration=1.2 "
                  "-f lavfi -i sine=frequency=440:sample_rate=48000:duration=1.2 -target pal-dvd -s 352x288 "
                  "-b:v 400k -g 12 -ac 2 -b:a 128k menu_t.mpg && echo ok").find("ok") == std::string::npos)
    return {};
  const std::string m = dir + "/menu_t.mpg";
  std::ofstream(dir + "/menu.xml")
      << "<dvdauthor dest=\"" << dir << "/menu\"><vmgm><fpc>jump menu 1;</fpc><menus><pgc entry=\"title\">"
      << "<vob file=\"" << m << "\"/><post>jump title 1;</post></pgc></menus></vmgm><titleset><menus>"
      << "<pgc entry=\"root\"><vob file=\"" << m << "\"/><post>jump title 2;</post></pgc></menus><titles>"
      << "<pgc><vob file=\"" << m << "\" chapters=\"0,0.6\"/><post>call menu;</post></pgc>"
      << "<pgc><vob file=\"" << m << "\" pause=\"1\"/></pgc></titles></titleset></dvdauthor>\n";
  if (fftest::Run("VIDEO_FORMAT=PAL dvdauthor -x '" + dir + "/menu.xml' >/dev/null 2>&1 && echo ok").find("ok") ==
      std::string::npos)
    return {};
  return dir + "/menu/VIDEO_TS";
}

// A folder with a button menu: the first-play chain enters the manager's menu, a silent blue
// picture of 0.48 s held as a still, whose one button (made by spumux) jumps to title 1; the title,
// `seconds` long (testsrc with a 440 Hz tone), calls the menu again at its end, as discs do. The
// path of its VIDEO_TS folder, or empty when a tool failed.
inline std::string MakeButtonMenuDvdFolder(const std::string& dir, double seconds) {
  const std::string length = std::to_string(seconds);
  if (fftest::Run("cd '" + dir + "' && ffmpeg -nostdin -v error -y -f lavfi -i color=c=blue:s=352x288:r=25:d=0.48 "
                  "-f lavfi -i anullsrc=r=48000:cl=stereo -t 0.48 -target pal-dvd -s 352x288 -b:v 400k -g 12 -ac 2 "
                  "bm_menu.mpg && ffmpeg -nostdin -v error -y -f lavfi -i color=c=red:s=64x32 -frames:v 1 "
                  "-pix_fmt rgb24 bm_button.png && ffmpeg -nostdin -v error -y -f lavfi -i "
                  "testsrc=size=352x288:rate=25:duration=" + length + " -f lavfi -i "
                  "sine=frequency=440:sample_rate=48000:duration=" + length + " -target pal-dvd -s 352x288 "
                  "-b:v 400k -g 12 -ac 2 -b:a 128k bm_title.mpg && echo ok").find("ok") == std::string::npos)
    return {};
  std::ofstream(dir + "/bm_spu.xml") << "<subpictures><stream><spu force=\"yes\" start=\"00:00:00.00\" "
                                        "highlight=\"bm_button.png\" select=\"bm_button.png\" xoffset=\"100\" "
                                        "yoffset=\"100\"><button name=\"b1\" x0=\"0\" y0=\"0\" x1=\"64\" y1=\"32\"/>"
                                        "</spu></stream></subpictures>\n";
  std::ofstream(dir + "/bm.xml") << "<dvdauthor dest=\"" << dir << "/bm\"><vmgm><fpc>jump vmgm menu 1;</fpc><menus>"
                                 << "<pgc entry=\"title\"><button name=\"b1\">jump title 1;</button><vob file=\"" << dir
                                 << "/bm_menu_s.mpg\" pause=\"inf\"/></pgc></menus></vmgm><titleset><titles><pgc>"
                                 << "<vob file=\"" << dir << "/bm_title.mpg\"/><post>call vmgm menu 1;</post></pgc>"
                                 << "</titles></titleset></dvdauthor>\n";
  if (fftest::Run("cd '" + dir + "' && export VIDEO_FORMAT=PAL && spumux -s0 bm_spu.xml <bm_menu.mpg >bm_menu_s.mpg "
                  "2>/dev/null && dvdauthor -x bm.xml >/dev/null 2>&1 && echo ok").find("ok") == std::string::npos)
    return {};
  return dir + "/bm/VIDEO_TS";
}

// A folder whose manager has two button menus (silent blue pictures of 0.48 s held as stills) that
// lead to each other and never to a title: menu 1's one button jumps to menu 2, menu 2's to menu 1;
// the first-play chain enters menu 1. The title set has one title of 1.2 s that nothing reaches.
// The path of its VIDEO_TS folder, or empty when a tool failed.
inline std::string MakeMenuCircleDvdFolder(const std::string& dir) {
  if (fftest::Run("cd '" + dir + "' && ffmpeg -nostdin -v error -y -f lavfi -i color=c=blue:s=352x288:r=25:d=0.48 "
                  "-f lavfi -i anullsrc=r=48000:cl=stereo -t 0.48 -target pal-dvd -s 352x288 -b:v 400k -g 12 -ac 2 "
                  "mc_menu.mpg && ffmpeg -nostdin -v error -y -f lavfi -i color=c=red:s=64x32 -frames:v 1 "
                  "-pix_fmt rgb24 mc_button.png && ffmpeg -nostdin -v error -y -f lavfi -i "
                  "testsrc=size=352x288:rate=25:duration=1.2 -f lavfi -i sine=frequency=440:sample_rate=48000:"
                  "duration=1.2 -target pal-dvd -s 352x288 -b:v 400k -g 12 -ac 2 -b:a 128k mc_title.mpg && echo ok")
          .find("ok") == std::string::npos)
    return {};
  std::ofstream(dir + "/mc_spu.xml") << "<subpictures><stream><spu force=\"yes\" start=\"00:00:00.00\" "
                                        "highlight=\"mc_button.png\" select=\"mc_button.png\" xoffset=\"100\" "
                                        "yoffset=\"100\"><button name=\"b1\" x0=\"0\" y0=\"0\" x1=\"64\" y1=\"32\"/>"
                                        "</spu></stream></subpictures>\n";
  const std::string menu = "<vob file=\"" + dir + "/mc_menu_s.mpg\" pause=\"inf\"/>";
  std::ofstream(dir + "/mc.xml") << "<dvdauthor dest=\"" << dir << "/mc\"><vmgm><fpc>jump vmgm menu 1;</fpc><menus>"
                                 << "<pgc entry=\"title\"><button name=\"b1\">jump vmgm menu 2;</button>" << menu
                                 << "</pgc><pgc><button name=\"b1\">jump vmgm menu 1;</button>" << menu
                                 << "</pgc></menus></vmgm><titleset><titles><pgc><vob file=\"" << dir
                                 << "/mc_title.mpg\"/></pgc></titles></titleset></dvdauthor>\n";
  if (fftest::Run("cd '" + dir + "' && export VIDEO_FORMAT=PAL && spumux -s0 mc_spu.xml <mc_menu.mpg >mc_menu_s.mpg "
                  "2>/dev/null && dvdauthor -x mc.xml >/dev/null 2>&1 && echo ok").find("ok") == std::string::npos)
    return {};
  return dir + "/mc/VIDEO_TS";
}

// A folder of two titles of 1.2 s (testsrc with a 440 Hz tone, then with an 880 Hz tone) that
// play in a circle: title 1 jumps to title 2 at its end, title 2 back to title 1. The path of its
// VIDEO_TS folder, or empty when a tool failed.
inline std::string MakeCircleDvdFolder(const std::string& dir) {
  for (int i = 1; i <= 2; ++i)
    if (fftest::Run("cd '" + dir + "' && ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=352x288:rate=25:"
                    "duration=1.2 -f lavfi -i sine=frequency=" + std::to_string(440 * i) + ":sample_rate=48000:"
                    "duration=1.2 -target pal-dvd -s 352x288 -b:v 400k -g 12 -ac 2 -b:a 128k circle" +
                    std::to_string(i) + ".mpg && echo ok").find("ok") == std::string::npos)
      return {};
  std::ofstream(dir + "/circle.xml") << "<dvdauthor dest=\"" << dir << "/circle\"><vmgm /><titleset><titles>"
                                     << "<pgc><vob file=\"" << dir << "/circle1.mpg\"/><post>jump title 2;</post></pgc>"
                                     << "<pgc><vob file=\"" << dir << "/circle2.mpg\"/><post>jump title 1;</post></pgc>"
                                     << "</titles></titleset></dvdauthor>\n";
  if (fftest::Run("VIDEO_FORMAT=PAL dvdauthor -x '" + dir + "/circle.xml' >/dev/null 2>&1 && echo ok").find("ok") ==
      std::string::npos)
    return {};
  return dir + "/circle/VIDEO_TS";
}

// A folder whose manager has a title menu of 0.48 s (a silent blue picture) that jumps to title 1
// at its end and no first-play commands of its own: dvdauthor's first-play chain enters the title
// menu (the command 30 06 00 00 00 42 00 00). The title is 1.2 s. The path of its VIDEO_TS folder,
// or empty when a tool failed.
inline std::string MakeTitleMenuDvdFolder(const std::string& dir) {
  if (fftest::Run("cd '" + dir + "' && ffmpeg -nostdin -v error -y -f lavfi -i color=c=blue:s=352x288:r=25:d=0.48 "
                  "-f lavfi -i anullsrc=r=48000:cl=stereo -t 0.48 -target pal-dvd -s 352x288 -b:v 400k -g 12 -ac 2 "
                  "tm_menu.mpg && ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=352x288:rate=25:duration=1.2 "
                  "-f lavfi -i sine=frequency=440:sample_rate=48000:duration=1.2 -target pal-dvd -s 352x288 "
                  "-b:v 400k -g 12 -ac 2 -b:a 128k tm_title.mpg && echo ok").find("ok") == std::string::npos)
    return {};
  std::ofstream(dir + "/tm.xml") << "<dvdauthor dest=\"" << dir << "/tm\"><vmgm><menus><pgc entry=\"title\"><vob file=\""
                                 << dir << "/tm_menu.mpg\"/><post>jump title 1;</post></pgc></menus></vmgm><titleset>"
                                 << "<titles><pgc><vob file=\"" << dir << "/tm_title.mpg\" chapters=\"0,0.6\"/></pgc>"
                                 << "</titles></titleset></dvdauthor>\n";
  if (fftest::Run("VIDEO_FORMAT=PAL dvdauthor -x '" + dir + "/tm.xml' >/dev/null 2>&1 && echo ok").find("ok") ==
      std::string::npos)
    return {};
  return dir + "/tm/VIDEO_TS";
}

// Writes `bytes` into a file at `offset` (a damaged copy).
inline bool PatchFile(const std::string& path, long offset, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "r+b");
  if (!f) return false;
  bool ok = std::fseek(f, offset, SEEK_SET) == 0 && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

// A copy of a folder whose first cell (program chain 1 of title set 1) is marked interleaved and
// whose first navigation pack names itself as the next interleaved unit (a loop: next start 0).
// False when the copy or a table read failed.
inline bool MakeInterleaveLoopCopy(const std::string& from, const std::string& to);

// Copies the folder's files into `to` (made first).
inline bool CopyDvdFolder(const std::string& from, const std::string& to) {
  return fftest::Run("mkdir -p '" + to + "' && cp '" + from + "'/* '" + to + "'/ && echo ok").find("ok") !=
         std::string::npos;
}

// Cuts a file to `size` bytes.
inline bool Truncate(const std::string& path, long size) { return ::truncate(path.c_str(), size) == 0; }

inline bool MakeInterleaveLoopCopy(const std::string& from, const std::string& to) {
  if (!CopyDvdFolder(from, to)) return false;
  std::ifstream in(to + "/VTS_01_0.IFO", std::ios::binary);
  std::string ifo((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto be = [&](size_t at, int n) {
    unsigned long v = 0;
    for (int i = 0; i < n && at + i < ifo.size(); ++i) v = v << 8 | (unsigned char)ifo[at + i];
    return v;
  };
  const size_t pgci = be(0xCC, 4) * 2048, chain = pgci + be(pgci + 12, 4), cell = chain + be(chain + 0xE8, 2);
  if (cell + 24 > ifo.size()) return false;
  const unsigned long first = be(cell + 8, 4);
  std::string category(1, char(ifo[cell] | 0x04));
  return PatchFile(to + "/VTS_01_0.IFO", long(cell), category) &&
         PatchFile(to + "/VTS_01_1.VOB", long(first * 2048 + 0x429), std::string(8, '\0'));
}

}  // namespace dvdtest
