// The Vorn encoder filters: class ids, configuration interfaces and what each setting means.
//
// Every operation returns an HRESULT; integers are 32-bit, booleans 16-bit VARIANT_BOOL (any
// non-zero value counts as true, reads give VARIANT_TRUE / VARIANT_FALSE). A value outside the
// range given below is refused with E_INVALIDARG and changes nothing; a null out pointer gives
// E_POINTER. A write takes effect when the encoder next starts streaming; settings that shape
// the stream headers (profile, level, size rules) when its output is next connected.
// After the operations the callers use come the reads of every setting and Reset (back to the
// values of a new filter).
#pragma once

#include <strmif.h>

// ---- class ids ----
// Video encoders ("@device:sw:{33D9A760-...}\" + name) and audio encoders
// ("@device:sw:{33D9A761-...}\{class id}").
DEFINE_GUID(CLSID_ZMH264Encoder, 0xE2B7DF7A, 0x38C5, 0x11D5, 0x91, 0xF6, 0x00, 0x10, 0x4B, 0xDB, 0x8F, 0xF9);
DEFINE_GUID(CLSID_ZMMP42Encoder, 0xE2B7DF42, 0x38C5, 0x11D5, 0x91, 0xF6, 0x00, 0x10, 0x4B, 0xDB, 0x8F, 0xF9);
DEFINE_GUID(CLSID_ZMH263Encoder, 0xE2B7DE39, 0x38C5, 0x11D5, 0x91, 0xF6, 0x00, 0x10, 0x4B, 0xDB, 0x8F, 0xF9);
DEFINE_GUID(CLSID_ZMMPG2Encoder, 0xE2B7DF66, 0x38C5, 0x11D5, 0x91, 0xF6, 0x00, 0x10, 0x4B, 0xDB, 0x8F, 0xF9);
DEFINE_GUID(CLSID_ZMAACEncoder, 0xE2B7DD70, 0x38C5, 0x11D5, 0x91, 0xF6, 0x00, 0x10, 0x4B, 0xDB, 0x8F, 0xF9);
DEFINE_GUID(CLSID_ZMAMREncoder, 0xE2B7DBBF, 0x38C5, 0x11D5, 0x91, 0xF6, 0x00, 0x10, 0x4B, 0xDB, 0x8F, 0xF9);
// MPEG Layer-3 (LAME): in the audio compressors ("A:"), in the DirectShow filters ("F:"), and
// the codec-manager entry "@device:cm:{33D9A761-...}\85MPEG Layer-3".
DEFINE_GUID(CLSID_ZMMP3EncoderA, 0xB8D27088, 0xDF5F, 0x4B7C, 0x98, 0xDC, 0x0E, 0x91, 0xA1, 0x69, 0x62, 0x86);
DEFINE_GUID(CLSID_ZMMP3EncoderF, 0xB8D27088, 0xFF5F, 0x4B7C, 0x98, 0xDC, 0x0E, 0x91, 0xA1, 0x69, 0x62, 0x86);
DEFINE_GUID(CLSID_ZMMP3AcmCodec, 0xB8D27088, 0xAC5F, 0x4B7C, 0x98, 0xDC, 0x0E, 0x91, 0xA1, 0x69, 0x62, 0x86);
// The encoders the MPEG, Matroska and Ogg formats recommend, listed under their names.
DEFINE_GUID(CLSID_ZMMPAEncoder, 0xE2B7DFA0, 0x38C5, 0x11D5, 0x91, 0xF6, 0x00, 0x10, 0x4B, 0xDB, 0x8F, 0xF9);
DEFINE_GUID(CLSID_ZMVorbisEncoder, 0xE2B7DFA2, 0x38C5, 0x11D5, 0x91, 0xF6, 0x00, 0x10, 0x4B, 0xDB, 0x8F, 0xF9);
DEFINE_GUID(CLSID_ZMVP8Encoder, 0xE2B7DFA4, 0x38C5, 0x11D5, 0x91, 0xF6, 0x00, 0x10, 0x4B, 0xDB, 0x8F, 0xF9);

#define ZM_H264_ENCODER_NAME u"Vorn H264 Encoder (4.0)"
#define ZM_MP42_ENCODER_NAME u"Vorn MPEG4 Encoder (2.0)"
#define ZM_H263_ENCODER_NAME u"Vorn H263 Encoder (2.0)"
#define ZM_MPG2_ENCODER_NAME u"Vorn MPEG2 Encoder (3.0)"
#define ZM_AAC_ENCODER_NAME u"Vorn AAC Encoder"
#define ZM_AMR_ENCODER_NAME u"Vorn AMR Encoder"
#define ZM_MP3_ENCODER_NAME u"Vorn MPEG Layer-3 Encoder"
#define ZM_MP3_LAME_NAME u"LAME Audio Encoder"
#define ZM_MP3_CODEC_ENTRY u"85MPEG Layer-3"
#define ZM_MPA_ENCODER_NAME u"Vorn MPEG Audio Encoder (2.0)"
#define ZM_VORBIS_ENCODER_NAME u"Vorn Vorbis Encoder"
#define ZM_VP8_ENCODER_NAME u"Vorn VP8 Encoder"

// ---- H.264 (libx264) ----
// QualityLevel  0..51: the quantizer; with SettingF 0 the best one allowed (x264 qpmin), with
//               1 the constant rate factor, with 2 the constant quantizer.       (10)
// SettingA      4..64: motion-search range in pixels (x264 merange).            (16)
// SettingB      0..16: consecutive B-frames.                                     (0)
// SettingC      0..2: profile: 0 Baseline, 1 Main, 2 High.                      (1)
// SettingD      float, -1 or 0..60: video buffer (VBV) in seconds of BitRate; -1 or 0 none. (-1)
// SettingE      -1..64: encoding threads; -1 and 0 let the encoder choose.       (-1)
// BitRate       1000..500000000 bits per second: the average (SettingF 0), the cap (SettingF
//               1 or 2 with SettingD above 0).                                  (1000000)
// SettingF      0..2: rate control: 0 average bit rate, 1 constant rate factor, 2 constant
//               quantizer.                                                       (0)
// SettingG      0..60: longest key-frame interval in seconds; 0: 250 frames.     (10)
// SettingH      0..16: reference frames; 0: the encoder's default.               (0)
// SettingI      0..6: tuning: 0 none, 1 film, 2 animation, 3 grain, 4 still image,
//               5 fast decode, 6 zero latency.                                   (0)
// SettingJ      0..1: 1 codes for Flash players: B-frames are never used as references
//               (no B-pyramid), which the players' decoders do not take (the Flash H.264
//               target formats set it).                                          (0)
ZR_INTERFACE(IZMH264Encoder, "E2B7DF7C-38C5-11D5-91F6-00104BDB8FF9") : public IUnknown {
  STDMETHOD(put_QualityLevel)(LONG v) PURE;
  STDMETHOD(put_SettingA)(LONG v) PURE;
  STDMETHOD(put_SettingB)(LONG v) PURE;
  STDMETHOD(put_SettingC)(LONG v) PURE;
  STDMETHOD(put_SettingD)(float v) PURE;
  STDMETHOD(put_SettingE)(LONG v) PURE;
  STDMETHOD(put_BitRate)(LONG v) PURE;
  STDMETHOD(put_SettingF)(LONG v) PURE;
  STDMETHOD(put_SettingG)(LONG v) PURE;
  STDMETHOD(put_SettingH)(LONG v) PURE;
  STDMETHOD(put_SettingI)(LONG v) PURE;
  STDMETHOD(get_QualityLevel)(LONG* v) PURE;
  STDMETHOD(get_SettingA)(LONG* v) PURE;
  STDMETHOD(get_SettingB)(LONG* v) PURE;
  STDMETHOD(get_SettingC)(LONG* v) PURE;
  STDMETHOD(get_SettingD)(float* v) PURE;
  STDMETHOD(get_SettingE)(LONG* v) PURE;
  STDMETHOD(get_BitRate)(LONG* v) PURE;
  STDMETHOD(get_SettingF)(LONG* v) PURE;
  STDMETHOD(get_SettingG)(LONG* v) PURE;
  STDMETHOD(get_SettingH)(LONG* v) PURE;
  STDMETHOD(get_SettingI)(LONG* v) PURE;
  STDMETHOD(Reset)() PURE;
  STDMETHOD(get_SettingJ)(LONG* v) PURE;
  // Slots 27 to 32 are not used; SettingJ is set through slot 33.
  STDMETHOD(Unused27)() PURE;
  STDMETHOD(Unused28)() PURE;
  STDMETHOD(Unused29)() PURE;
  STDMETHOD(Unused30)() PURE;
  STDMETHOD(Unused31)() PURE;
  STDMETHOD(Unused32)() PURE;
  STDMETHOD(put_SettingJ)(LONG v) PURE;
};

// ---- MPEG-4 part 2 (libavcodec mpeg4, Simple profile) ----
// SettingA      double, -1 or 0.1..10: display aspect ratio (width / height); -1 square pixels. (-1)
// SettingB      1..1000: longest key-frame interval in frames.                   (300)
// SettingC      0..4: consecutive B-frames.                                      (0)
// SettingD      0..64: motion-search range in pixels; 0 the encoder's default.   (16)
// SettingE      0..1000: shortest key-frame interval in frames (scene cuts).     (16)
// QualityLevel  1..31: the quantizer; with UseBitRate 0 constant, with 1 the best one allowed. (4)
// SettingF      0..1: interlaced coding.                                         (0)
// SettingG      0..1: four motion vectors per macroblock.                        (1)
// SettingH      0..2: macroblock decision: 0 simple, 1 fewest bits, 2 rate-distortion. (1)
// SettingI      0..1: trellis quantisation.                                      (0)
// SettingJ      0..5: Simple-profile level written in the stream (0 to 5).       (3)
// SettingK      0..1: quarter-pixel motion (Advanced Simple; off for the device presets). (0)
// PrepareSettings: every setting back to its new-filter value (the presets write after it).
// UseBitRate    0..1: 0 constant quantizer QualityLevel, 1 average bit rate BitRate. (1)
// BitRate       -1 (none, with UseBitRate 0) or 1000..100000000 bits per second.   (1500000)
// SettingL      1..31: the worst quantizer allowed (qmax).                         (31)
// SettingM      0..16: encoding threads; 0 lets the encoder choose from the picture's
//               height (the same on every machine: the threads' slices shape the stream). (0)
ZR_INTERFACE(IZMMP42Encoder, "E2B7DF44-38C5-11D5-91F6-00104BDB8FF9") : public IUnknown {
  STDMETHOD(put_SettingA)(double v) PURE;
  STDMETHOD(put_SettingB)(LONG v) PURE;
  STDMETHOD(put_SettingC)(LONG v) PURE;
  STDMETHOD(put_SettingD)(LONG v) PURE;
  STDMETHOD(put_SettingE)(LONG v) PURE;
  STDMETHOD(put_QualityLevel)(LONG v) PURE;
  STDMETHOD(put_SettingF)(LONG v) PURE;
  STDMETHOD(put_SettingG)(LONG v) PURE;
  STDMETHOD(put_SettingH)(LONG v) PURE;
  STDMETHOD(put_SettingI)(LONG v) PURE;
  STDMETHOD(put_SettingJ)(LONG v) PURE;
  STDMETHOD(put_SettingK)(LONG v) PURE;
  STDMETHOD(PrepareSettings)() PURE;
  STDMETHOD(put_UseBitRate)(LONG v) PURE;
  STDMETHOD(put_BitRate)(LONG v) PURE;
  STDMETHOD(put_SettingL)(LONG v) PURE;
  STDMETHOD(put_SettingM)(LONG v) PURE;
  STDMETHOD(get_SettingA)(double* v) PURE;
  STDMETHOD(get_SettingB)(LONG* v) PURE;
  STDMETHOD(get_SettingC)(LONG* v) PURE;
  STDMETHOD(get_SettingD)(LONG* v) PURE;
  STDMETHOD(get_SettingE)(LONG* v) PURE;
  STDMETHOD(get_QualityLevel)(LONG* v) PURE;
  STDMETHOD(get_SettingF)(LONG* v) PURE;
  STDMETHOD(get_SettingG)(LONG* v) PURE;
  STDMETHOD(get_SettingH)(LONG* v) PURE;
  STDMETHOD(get_SettingI)(LONG* v) PURE;
  STDMETHOD(get_SettingJ)(LONG* v) PURE;
  STDMETHOD(get_SettingK)(LONG* v) PURE;
  STDMETHOD(get_UseBitRate)(LONG* v) PURE;
  STDMETHOD(get_BitRate)(LONG* v) PURE;
  STDMETHOD(get_SettingL)(LONG* v) PURE;
  STDMETHOD(get_SettingM)(LONG* v) PURE;
  STDMETHOD(Reset)() PURE;
};

// ---- H.263 (libavcodec h263 / h263p) ----
// Picture sizes: baseline H.263 codes 128x96, 176x144, 352x288, 704x576 and 1408x1152 only;
// with SwitchA (H.263+) any size whose sides are multiples of 4, up to 2048x1152. Another size
// is refused at connection with ZM_E_H263_SIZE.
// SwitchA  H.263+ (version 2): custom picture sizes and the annexes below.      (off)
// SwitchB  Annex D: unrestricted motion vectors (H.263+ only).                   (off)
// BitRate  8000..4000000 bits per second.                                        (64000)
// SwitchC  Annex F: four motion vectors per macroblock.                         (off)
// SwitchD  Annex I: advanced intra coding (H.263+ only).                         (off)
// SwitchE  Annex J: deblocking filter (H.263+ only).                             (off)
// SwitchF  Annex K: slice structure (H.263+ only).                               (off)
// SwitchG  Annex S: alternative inter VLC (H.263+ only).                         (off)
// SwitchH  trellis quantisation.                                                 (off)
// SettingA float, -1 or 1..31: constant quantizer; -1 codes at BitRate.          (-1)
// SwitchI  strict constant bit rate (buffer of one second, minimum = maximum rate). (off)
// SwitchJ  no extra key frames at scene cuts.                                    (off)
// SettingB 1..31: the best quantizer allowed.                                    (1)
// SettingC 1..600: longest key-frame interval in frames.                         (60)
// SettingD 0..31: the worst quantizer allowed; 0 means 31.                       (0)
// SettingE 0..1: 1 codes Sorenson H.263 for Flash video (FLV1, any even size up to 4096x4096)
//          in place of H.263 (the Flash H.263 target format sets it).           (0)
ZR_INTERFACE(IZMH263Encoder, "E2B7DE3A-38C5-11D5-91F6-00104BDB8FF9") : public IUnknown {
  STDMETHOD(put_SwitchA)(VARIANT_BOOL v) PURE;
  STDMETHOD(put_SwitchB)(VARIANT_BOOL v) PURE;
  STDMETHOD(put_BitRate)(LONG v) PURE;
  STDMETHOD(put_SwitchC)(VARIANT_BOOL v) PURE;
  STDMETHOD(put_SwitchD)(VARIANT_BOOL v) PURE;
  STDMETHOD(put_SwitchE)(VARIANT_BOOL v) PURE;
  STDMETHOD(put_SwitchF)(VARIANT_BOOL v) PURE;
  STDMETHOD(put_SwitchG)(VARIANT_BOOL v) PURE;
  STDMETHOD(put_SwitchH)(VARIANT_BOOL v) PURE;
  STDMETHOD(put_SettingA)(float v) PURE;
  STDMETHOD(put_SwitchI)(VARIANT_BOOL v) PURE;
  STDMETHOD(put_SwitchJ)(VARIANT_BOOL v) PURE;
  STDMETHOD(put_SettingB)(LONG v) PURE;
  STDMETHOD(put_SettingC)(LONG v) PURE;
  STDMETHOD(put_SettingD)(LONG v) PURE;
  STDMETHOD(get_SwitchA)(VARIANT_BOOL* v) PURE;
  STDMETHOD(get_SwitchB)(VARIANT_BOOL* v) PURE;
  STDMETHOD(get_BitRate)(LONG* v) PURE;
  STDMETHOD(get_SwitchC)(VARIANT_BOOL* v) PURE;
  STDMETHOD(get_SwitchD)(VARIANT_BOOL* v) PURE;
  STDMETHOD(get_SwitchE)(VARIANT_BOOL* v) PURE;
  STDMETHOD(get_SwitchF)(VARIANT_BOOL* v) PURE;
  STDMETHOD(get_SwitchG)(VARIANT_BOOL* v) PURE;
  STDMETHOD(get_SwitchH)(VARIANT_BOOL* v) PURE;
  STDMETHOD(get_SettingA)(float* v) PURE;
  STDMETHOD(get_SwitchI)(VARIANT_BOOL* v) PURE;
  STDMETHOD(get_SwitchJ)(VARIANT_BOOL* v) PURE;
  STDMETHOD(get_SettingB)(LONG* v) PURE;
  STDMETHOD(get_SettingC)(LONG* v) PURE;
  STDMETHOD(get_SettingD)(LONG* v) PURE;
  STDMETHOD(Reset)() PURE;
  STDMETHOD(get_SettingE)(LONG* v) PURE;
  // Slots 35 to 51 are not used; SettingE is set through slot 52.
  STDMETHOD(Unused35)() PURE;
  STDMETHOD(Unused36)() PURE;
  STDMETHOD(Unused37)() PURE;
  STDMETHOD(Unused38)() PURE;
  STDMETHOD(Unused39)() PURE;
  STDMETHOD(Unused40)() PURE;
  STDMETHOD(Unused41)() PURE;
  STDMETHOD(Unused42)() PURE;
  STDMETHOD(Unused43)() PURE;
  STDMETHOD(Unused44)() PURE;
  STDMETHOD(Unused45)() PURE;
  STDMETHOD(Unused46)() PURE;
  STDMETHOD(Unused47)() PURE;
  STDMETHOD(Unused48)() PURE;
  STDMETHOD(Unused49)() PURE;
  STDMETHOD(Unused50)() PURE;
  STDMETHOD(Unused51)() PURE;
  STDMETHOD(put_SettingE)(LONG v) PURE;
};

// A picture size H.263 cannot code (with the switches as set).
#define ZM_E_H263_SIZE MAKE_HRESULT(SEVERITY_ERROR, FACILITY_ITF, 0x0263)

// ---- MPEG-2 video (libavcodec mpeg2video) ----
// VideoType     4: "DVD 1" (the only type: DVD limits, maximum bit rate 8800000).      (4)
// Profile       0 Simple, 1 Main, 2 High.                                               (1)
// Level         0 Low, 1 Main, 2 High-1440, 3 High: the lowest level; a larger picture takes
//               the next level that holds it (up to 1920x1152).                         (1)
// FrameRate     code 0..4: 23.976, 24, 25, 29.97, 30 frames per second; the stream's rate.
//               -1: the source's rate when it is one of these, else 29.97.
//               Frames are placed by their times on that rate's grid; a frame whose place
//               is taken is dropped.                                                    (-1)
// RateControl   0 variable (VBRQuality, BitRate the cap), 2 constant (BitRate).         (0)
// BitRate       100000..8800000 bits per second.                                        (5500000)
// IFrames       1..32: key-frame (GOP) interval in frames; kept a multiple of PFrames by the
//               caller.                                                                 (15)
// PFrames       1..16: anchor distance: PFrames - 1 B-frames between anchors.          (3)
// VBRQuality    1..31: the quantizer of variable rate (1 best).                         (4)
// VideoFormat   0..5 as the stream's video_format: 0 component, 1 PAL, 2 NTSC, 3 SECAM,
//               4 MAC, 5 unspecified.                                                   (5)
// ShowWarnings  boolean: a refused connection or dropped frames also go to the debug trace. (off)
// EstimatedBitRate (read only): CBR: BitRate; VBR: the expected average of VBRQuality at the
//               connected size (720x480 unconnected) and FrameRate, at most BitRate.
// DefaultMode   0 custom, 1 DVD NTSC, 2 DVD PAL: writing 1 or 2 also writes that mode's
//               frame rate, rate control, bit rate, GOP and anchors.                    (0)
ZR_INTERFACE(IZMMPG2Encoder, "E2B7DF68-38C5-11D5-91F6-00104BDB8FF9") : public IUnknown {
  STDMETHOD(get_VideoType)(LONG* v) PURE;
  STDMETHOD(put_VideoType)(LONG v) PURE;
  STDMETHOD(put_Profile)(LONG v) PURE;
  STDMETHOD(put_Level)(LONG v) PURE;
  STDMETHOD(get_FrameRate)(LONG* v) PURE;
  STDMETHOD(put_FrameRate)(LONG v) PURE;
  STDMETHOD(get_RateControl)(LONG* v) PURE;
  STDMETHOD(put_RateControl)(LONG v) PURE;
  STDMETHOD(get_BitRate)(LONG* v) PURE;
  STDMETHOD(put_BitRate)(LONG v) PURE;
  STDMETHOD(get_IFrames)(LONG* v) PURE;
  STDMETHOD(put_IFrames)(LONG v) PURE;
  STDMETHOD(get_PFrames)(LONG* v) PURE;
  STDMETHOD(put_PFrames)(LONG v) PURE;
  STDMETHOD(get_VBRQuality)(LONG* v) PURE;
  STDMETHOD(put_VBRQuality)(LONG v) PURE;
  STDMETHOD(get_VideoFormat)(LONG* v) PURE;
  STDMETHOD(put_VideoFormat)(LONG v) PURE;
  STDMETHOD(get_ShowWarnings)(VARIANT_BOOL* v) PURE;
  STDMETHOD(put_ShowWarnings)(VARIANT_BOOL v) PURE;
  STDMETHOD(get_EstimatedBitRate)(LONG* v) PURE;
  STDMETHOD(get_DefaultMode)(LONG* v) PURE;
  STDMETHOD(put_DefaultMode)(LONG v) PURE;
  STDMETHOD(get_Profile)(LONG* v) PURE;
  STDMETHOD(get_Level)(LONG* v) PURE;
  STDMETHOD(Reset)() PURE;
};

// ---- AAC (libavcodec aac) ----
// BitRate     8..512 kbit/s for all channels together.                           (128)
// Channels    1..2.                                                               (2)
// SwitchC     mid/side stereo coding.                                             (off)
// SettingE    0 or 4000..20000: low-pass cut-off in Hz; 0 automatic.               (0)
// SettingC    0..5: 0 average bit rate; 1..5 variable rate of that quality (BitRate unused). (0)
// SettingB    0..1: 0 ADTS frames; 1 raw frames with the AudioSpecificConfig in the type
//             (what MP4 takes).                                                   (1)
// SettingD    0..2: quantiser search: 0 and 1 two-loop (best), 2 fast.            (1)
// SwitchD     temporal noise shaping.                                             (off)
// SettingA    0..2: object type: 0 Low Complexity, 1 Main, 2 Long-Term Prediction. (0)
// SampleRate  8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000, 64000, 88200
//             or 96000 Hz.                                                        (48000)
// SwitchA     perceptual noise substitution.                                      (off)
// SwitchB     intensity stereo.                                                   (off)
// The input is resampled and remixed to SampleRate and Channels.
ZR_INTERFACE(IZMAACEncoder, "E2B7DD75-38C5-11D5-91F6-00104BDB8FF9") : public IUnknown {
  STDMETHOD(put_BitRate)(LONG v) PURE;
  STDMETHOD(put_Channels)(LONG v) PURE;
  STDMETHOD(put_SwitchC)(VARIANT_BOOL v) PURE;
  STDMETHOD(put_SettingE)(LONG v) PURE;
  STDMETHOD(put_SettingC)(LONG v) PURE;
  STDMETHOD(put_SettingB)(LONG v) PURE;
  STDMETHOD(put_SettingD)(LONG v) PURE;
  STDMETHOD(put_SwitchD)(VARIANT_BOOL v) PURE;
  STDMETHOD(put_SettingA)(LONG v) PURE;
  STDMETHOD(put_SampleRate)(LONG v) PURE;
  STDMETHOD(put_SwitchA)(VARIANT_BOOL v) PURE;
  STDMETHOD(put_SwitchB)(VARIANT_BOOL v) PURE;
  STDMETHOD(get_BitRate)(LONG* v) PURE;
  STDMETHOD(get_Channels)(LONG* v) PURE;
  STDMETHOD(get_SwitchC)(VARIANT_BOOL* v) PURE;
  STDMETHOD(get_SettingE)(LONG* v) PURE;
  STDMETHOD(get_SettingC)(LONG* v) PURE;
  STDMETHOD(get_SettingB)(LONG* v) PURE;
  STDMETHOD(get_SettingD)(LONG* v) PURE;
  STDMETHOD(get_SwitchD)(VARIANT_BOOL* v) PURE;
  STDMETHOD(get_SettingA)(LONG* v) PURE;
  STDMETHOD(get_SampleRate)(LONG* v) PURE;
  STDMETHOD(get_SwitchA)(VARIANT_BOOL* v) PURE;
  STDMETHOD(get_SwitchB)(VARIANT_BOOL* v) PURE;
  STDMETHOD(Reset)() PURE;
};

// ---- AMR-NB (opencore-amrnb) ----
// SettingA  0..7: the mode: 4.75, 5.15, 5.90, 6.70, 7.40, 7.95, 10.2, 12.2 kbit/s.  (7)
// The input is resampled to 8000 Hz mono; the output is AMR storage frames (RFC 4867 octet
// aligned, without the file header), one 20 ms frame per 160 samples.
ZR_INTERFACE(IZMAMREncoder, "E2B7DC54-38C5-11D5-91F6-00104BDB8FF9") : public IUnknown {
  STDMETHOD(put_SettingA)(LONG v) PURE;
  STDMETHOD(get_SettingA)(LONG* v) PURE;
  STDMETHOD(Reset)() PURE;
};

// ---- MPEG Layer-3 (LAME) ----
// BitRate     32..320 kbit/s (constant rate).                                     (128)
// Channels    1..2.                                                               (2)
// SampleRate  32000, 44100 or 48000 Hz (MPEG-1), 16000, 22050 or 24000 Hz (MPEG-2). (44100)
// Quality     0..9: LAME's algorithm quality (0 best, slowest).                    (3)
ZR_INTERFACE(IZMMP3Encoder, "B8D27089-DF5F-4B7C-98DC-0E91A1696286") : public IUnknown {
  STDMETHOD(put_BitRate)(LONG v) PURE;
  STDMETHOD(put_Channels)(LONG v) PURE;
  STDMETHOD(put_SampleRate)(LONG v) PURE;
  STDMETHOD(put_Quality)(LONG v) PURE;
  STDMETHOD(get_BitRate)(LONG* v) PURE;
  STDMETHOD(get_Channels)(LONG* v) PURE;
  STDMETHOD(get_SampleRate)(LONG* v) PURE;
  STDMETHOD(get_Quality)(LONG* v) PURE;
  STDMETHOD(Reset)() PURE;
};

// ---- MPEG-1 Layer II audio (libavcodec mp2) ----
// BitRate     32..384 kbit/s (constant rate), one of the Layer II rates: 32, 48, 56, 64, 80,
//             96, 112, 128, 160, 192, 224, 256, 320, 384; below 32 kHz (MPEG-2 half rates) at
//             most 160.                                                           (224)
// Channels    1..2.                                                               (2)
// SampleRate  32000, 44100 or 48000 Hz (MPEG-1), 16000, 22050 or 24000 Hz (MPEG-2). (48000)
// The input is resampled and remixed to SampleRate and Channels; the output is whole Layer II
// frames of 1152 samples (MEDIASUBTYPE_MPEG1AudioPayload, MPEG1WAVEFORMAT).
ZR_INTERFACE(IZMMPAEncoder, "E2B7DFA1-38C5-11D5-91F6-00104BDB8FF9") : public IUnknown {
  STDMETHOD(put_BitRate)(LONG v) PURE;
  STDMETHOD(put_Channels)(LONG v) PURE;
  STDMETHOD(put_SampleRate)(LONG v) PURE;
  STDMETHOD(get_BitRate)(LONG* v) PURE;
  STDMETHOD(get_Channels)(LONG* v) PURE;
  STDMETHOD(get_SampleRate)(LONG* v) PURE;
  STDMETHOD(Reset)() PURE;
};

// ---- Vorbis (libvorbis) ----
// Quality     -1..10: the variable rate's quality (libvorbis -q), used when BitRate is 0. (3)
// BitRate     0 or 32..500 kbit/s: the average rate for all channels; 0 codes at Quality. (0)
// Channels    0..8: 0 keeps the source's channels (at most 8).                   (0)
// SampleRate  0 or 8000..192000 Hz: 0 keeps the source's rate.                     (0)
// The output is MEDIASUBTYPE_Vorbis2 with FORMAT_VorbisFormat2 (the channels, the rate, 0, the
// sizes of the three header packets, then the packets): the headers travel in the type only,
// each sample is one audio packet.
ZR_INTERFACE(IZMVorbisEncoder, "E2B7DFA3-38C5-11D5-91F6-00104BDB8FF9") : public IUnknown {
  STDMETHOD(put_Quality)(LONG v) PURE;
  STDMETHOD(put_BitRate)(LONG v) PURE;
  STDMETHOD(put_Channels)(LONG v) PURE;
  STDMETHOD(put_SampleRate)(LONG v) PURE;
  STDMETHOD(get_Quality)(LONG* v) PURE;
  STDMETHOD(get_BitRate)(LONG* v) PURE;
  STDMETHOD(get_Channels)(LONG* v) PURE;
  STDMETHOD(get_SampleRate)(LONG* v) PURE;
  STDMETHOD(Reset)() PURE;
};

// ---- VP8 (libvpx) ----
// BitRate     10000..100000000 bits per second: the average, or with Quality the cap. (2000000)
// Quality     -1 or 4..63: the constant quality level (libvpx crf, lower is better); -1 none. (-1)
// KeyFrames   1..1000: longest key-frame interval in frames.                      (120)
// Speed       0..16: libvpx cpu-used at the good deadline; higher is faster.       (8)
// Threads     0..16: encoding threads; 0 chooses from the picture's width (one per 640
//             pixels, at most 4), never from the machine, so a clip codes the same everywhere. (0)
// The output is 'VP80' video (FORMAT_VideoInfo), one frame a sample.
ZR_INTERFACE(IZMVP8Encoder, "E2B7DFA5-38C5-11D5-91F6-00104BDB8FF9") : public IUnknown {
  STDMETHOD(put_BitRate)(LONG v) PURE;
  STDMETHOD(put_Quality)(LONG v) PURE;
  STDMETHOD(put_KeyFrames)(LONG v) PURE;
  STDMETHOD(put_Speed)(LONG v) PURE;
  STDMETHOD(put_Threads)(LONG v) PURE;
  STDMETHOD(get_BitRate)(LONG* v) PURE;
  STDMETHOD(get_Quality)(LONG* v) PURE;
  STDMETHOD(get_KeyFrames)(LONG* v) PURE;
  STDMETHOD(get_Speed)(LONG* v) PURE;
  STDMETHOD(get_Threads)(LONG* v) PURE;
  STDMETHOD(Reset)() PURE;
};
