// The FFmpeg-backed system filters of this DirectShow: their class identifiers (those not in
// uuids.h) and their registration.
//
// Filters:
//   File Source (Async)   CLSID_AsyncReader      MEDIATYPE_Stream output with IAsyncReader
//   ZR FFmpeg Splitter    CLSID_ZrFFmpegSplitter MP4/MOV/3GP, AVI, MPEG-PS/TS, ASF, WAV, MP3, FLV, Ogg,
//                                               raw DV, MPEG-1/2 video and H.264 streams
//                                               (Matroska is left to its own splitter)
//   ZR FFmpeg Video Decoder  CLSID_ZrFFmpegVideoDecoder  H.264, HEVC, MPEG-4 part 2 and the MS
//                            MPEG-4s, MPEG-1/2, MJPEG, H.263, FLV1, WMV1/2/3, VC-1, DV, VP9
//   ZR FFmpeg Audio Decoder  CLSID_ZrFFmpegAudioDecoder  AAC, MP3, MP1/2, AC-3, E-AC-3, WMA1/2,
//                            PCM variants, A-law, mu-law, MS/IMA ADPCM, GSM
//                            (VP8, Vorbis and AMR are left to the plug-ins)
//   ZR FFmpeg DVD Video Decoder  CLSID_ZrFFmpegDvdVideoDecoder  the video decoder with the DVD
//                            navigator's subpictures: input "SubPicture", output "Subpicture Out"
//                            (AYUV pictures of the video's size); made by class only
//   Null Renderer         CLSID_NullRenderer     any type; renders nothing, EC_COMPLETE at the end
//   SampleGrabber         CLSID_SampleGrabber    in-place, with ISampleGrabber
//   MPEG-2 Demultiplexer  CLSID_MPEG2Demultiplexer  transport stream in, output pins made and
//                         mapped by the client (IMpeg2Demultiplexer, IMPEG2PIDMap); made by class
#pragma once

#include <strmif.h>

// The splitter over FFmpeg's demuxers: one input pin (MEDIATYPE_Stream from an IAsyncReader),
// one output pin per audio or video stream, with IMediaSeeking on the output pins.
DEFINE_GUID(CLSID_ZrFFmpegSplitter, 0x458722ce, 0xe941, 0x47fa, 0xb8, 0x9e, 0xf5, 0x64, 0x47, 0x0e, 0xe6, 0x4f);

// Decoders over libavcodec: video to I420, YUY2, RGB32 or RGB24 (as the downstream pin
// agrees); audio to 16-bit interleaved PCM at the stream's rate and channel count.
DEFINE_GUID(CLSID_ZrFFmpegVideoDecoder, 0x016d9b23, 0x21bd, 0x4ccc, 0xb3, 0x0c, 0xda, 0xd8, 0x48, 0x45, 0x43, 0xc6);
// {5478D45F-7526-44D8-83AC-8D7B59196C65}
DEFINE_GUID(CLSID_ZrFFmpegDvdVideoDecoder, 0x5478d45f, 0x7526, 0x44d8, 0x83, 0xac, 0x8d, 0x7b, 0x59, 0x19, 0x6c, 0x65);
DEFINE_GUID(CLSID_ZrFFmpegAudioDecoder, 0x7462b070, 0xbb7d, 0x40c5, 0xac, 0x71, 0x12, 0x06, 0x4b, 0x31, 0x34, 0x6d);

// Byte-stream subtypes the File Source gives MP4/3GP files, Ogg files, FLV files, raw DV, MPEG-1/2
// video and H.264 (Annex B) elementary streams (MOV files get MEDIASUBTYPE_QTMovie; the others
// their documented subtypes).
DEFINE_GUID(MEDIASUBTYPE_ZrMP4Stream, 0xaa8831b6, 0xa78b, 0x4167, 0x93, 0x0f, 0x9b, 0x5a, 0x77, 0xb8, 0x23, 0xd3);
DEFINE_GUID(MEDIASUBTYPE_ZrOggStream, 0x7b1d3c52, 0x8e64, 0x4f0b, 0xa6, 0xd2, 0x3c, 0x9e, 0x51, 0xf0, 0x8a, 0x47);
DEFINE_GUID(MEDIASUBTYPE_ZrFLVStream, 0x3d65e462, 0x7475, 0x4e67, 0xb9, 0xd9, 0x6a, 0x90, 0x52, 0x5c, 0x38, 0x3a);
DEFINE_GUID(MEDIASUBTYPE_ZrDVStream, 0x28a95d42, 0x0121, 0x4e21, 0xad, 0xc8, 0x07, 0x0c, 0xf1, 0xdc, 0xb7, 0x54);
DEFINE_GUID(MEDIASUBTYPE_ZrMPEGVideoStream, 0x2e207eea, 0xfcb6, 0x4fa9, 0xbc, 0xb8, 0x35, 0x45, 0x5d, 0x46, 0x4e, 0x28);
DEFINE_GUID(MEDIASUBTYPE_ZrH264Stream, 0x57cfb438, 0xac2a, 0x428a, 0xa7, 0x0d, 0x35, 0x92, 0x66, 0xdf, 0x9d, 0xde);

// Merit of the splitter: above the normal filters, so intelligent connect prefers it for the
// byte streams it registers.
#define ZR_FFMPEG_SPLITTER_MERIT (MERIT_NORMAL + 0x100)
// Merit of the decoders: normal, so that intelligent connect uses them, while the plug-ins and
// preferred filters of higher merit come first.
#define ZR_FFMPEG_DECODER_MERIT MERIT_NORMAL

// Registers (bRegister TRUE) or removes the system filters (those of the libraries in the
// process; the runtime serves them):
//  - in this process, a class object per filter (CoRegisterClassObject), so CoCreateInstance
//    creates them without registry set-up (done once; removal revokes them);
//  - with the filter mapper, in the DirectShow filters category, with their merits and pin
//    media types (written to the registry in force: the user's, or a test's folder);
//  - under HKEY_CLASSES_ROOT\Media Type: the check bytes of each byte-stream subtype
//    ({MEDIATYPE_Stream}\{subtype}, values "0", "1", ... "offset,cb,mask,val" with
//    "Source Filter" = CLSID_AsyncReader) and the file extensions (Extensions\.ext with
//    "Source Filter", "Media Type" and "Subtype").
// Called by tests and by the registration step of the setup and test scripts (through the
// runtime's DllRegisterServer). S_OK, or the first failure.
HRESULT WINAPI RegisterSystemFilters(BOOL bRegister);

// Creates a system filter of a library in the process as IBaseFilter without going through COM's
// class lookup; CLASS_E_CLASSNOTAVAILABLE for another class.
HRESULT WINAPI CreateSystemFilter(REFCLSID clsid, IBaseFilter** ppFilter);

// WAV Dest: audio (WAVEFORMATEX) in, a RIFF WAVE byte stream (MEDIATYPE_Stream /
// MEDIASUBTYPE_WAVE) out to a file writer; the RIFF and data sizes are written at the end.
DEFINE_GUID(CLSID_ZrWavDest, 0x9643f119, 0x1bf7, 0x4386, 0x91, 0x92, 0x81, 0x80, 0xa3, 0x50, 0x7e, 0x37);

// The BDA section receivers at the end of a demultiplexer's MPEG-2 section pins: one input
// each (MEDIATYPE_MPEG2_SECTIONS), counting the sections whose CRC holds.
//   MPEG-2 Sections and Tables        CLSID_Mpeg2Data (made by class)
//   BDA MPEG2 Transport Information Filter  CLSID_ZrTransportInformation, also listed in
//                                     KSCATEGORY_BDA_TRANSPORT_INFORMATION under that name, so
//                                     "@device:sw:{A2E3074F-...}\BDA MPEG2 Transport
//                                     Information Filter" binds to it
DEFINE_GUID(CLSID_ZrTransportInformation, 0x1b6c4e21, 0x5d0a, 0x4f3e, 0x8a, 0x77, 0x3e, 0x92, 0xd1, 0x40, 0x6c, 0x2b);

// What a section receiver has taken: the sections, those with a valid CRC, and the last
// section's table id (-1 before any).
ZR_INTERFACE(IZrSectionCount, "1B6C4E22-5D0A-4F3E-8A77-3E92D1406C2B") : public IUnknown {
  STDMETHOD(GetCounts)(LONG * sections, LONG * valid, LONG * lastTableId) PURE;
};

// The DVD navigator's own option (IDvdControl2::SetOption), for a conversion: only the titles'
// packs go out (first play and menus are read and followed but not delivered, nor counted in the
// output times), a navigation command keeps what went out (no flush), and a title entered again
// ends the streams there, as the end of the disc does.
constexpr DVD_OPTION_FLAG DVD_ZrTitlesOnly = DVD_OPTION_FLAG(0x5A520001);
