// Capture and device interfaces of DirectShow: stream configuration, compression, the AVI
// multiplexer, crossbars, tuners, video and camera controls, audio mixers and external devices.
// Included by strmif.h.
#pragma once

// ---- stream configuration ----
typedef struct _VIDEO_STREAM_CONFIG_CAPS {
  // The GUID names the format type that the limits below belong to. On the usual Windows layout
  // the record takes 128 bytes, four of them padding ahead of MinFrameInterval, because a LONGLONG
  // starts on an 8-byte boundary. GetStreamCaps writes the record through a bare byte pointer, so
  // inserting or reordering a member shifts what both sides read without any compiler error.
  GUID guid;  // format type
  // Holds AnalogVideoStandard bits combined with OR, so test it with a mask; comparing it for
  // equality fails for a device that takes several standards.
  ULONG VideoStandard;
  SIZE InputSize;
  // The cropping limits work together: a width starts at the minimum and grows in granularity
  // steps up to the maximum. With a minimum of 160, a maximum of 640 and CropGranularityX of 16,
  // the widths are 160, 176, 192 and so on.
  SIZE MinCroppingSize;
  SIZE MaxCroppingSize;
  int CropGranularityX;
  int CropGranularityY;
  // Alignment limits where the cropping rectangle may start, while granularity limits how large it
  // may be. With CropAlignX of 8, a left edge of 24 fits and one of 20 does not.
  int CropAlignX;
  int CropAlignY;
  // The output size is stepped separately from the cropping size. Where cropping and output
  // differ, the device has to scale, and the tap counts below describe how well it does so.
  SIZE MinOutputSize;
  SIZE MaxOutputSize;
  int OutputGranularityX;
  int OutputGranularityY;
  // Filter taps grade the scaler: 0 means no stretching in that direction, 1 means plain
  // repetition of pixels, and 2 or more means interpolation. The shrink counts are read the same
  // way.
  int StretchTapsX;
  int StretchTapsY;
  int ShrinkTapsX;
  int ShrinkTapsY;
  // Intervals are in units of 100 ns, so they run opposite to frame rates: the minimum interval is
  // the highest rate. At 30 frames per second the interval is about 333333, since 10,000,000 / 30
  // = 333333.3.
  LONGLONG MinFrameInterval;
  LONGLONG MaxFrameInterval;
  LONG MinBitsPerSecond;
  LONG MaxBitsPerSecond;
} VIDEO_STREAM_CONFIG_CAPS;

// The audio counterpart of the video record, 52 bytes long. The two sizes differ, so a buffer
// meant for any kind of stream must be sized from what GetNumberOfCapabilities reports.
typedef struct _AUDIO_STREAM_CONFIG_CAPS {
  GUID guid;
  // Each of the three triples is a range with a step. A minimum frequency of 11025, a maximum of
  // 44100 and a granularity of 11025 give 11025, 22050, 33075 and 44100.
  ULONG MinimumChannels;
  ULONG MaximumChannels;
  ULONG ChannelsGranularity;
  ULONG MinimumBitsPerSample;
  ULONG MaximumBitsPerSample;
  ULONG BitsPerSampleGranularity;
  ULONG MinimumSampleFrequency;
  ULONG MaximumSampleFrequency;
  ULONG SampleFrequencyGranularity;
} AUDIO_STREAM_CONFIG_CAPS;

// Call GetNumberOfCapabilities first: it gives the number of entries and the byte size of the
// record, which the caller allocates and hands to GetStreamCaps as pSCC. Indices run from 0 to the
// count less one. A media type returned through AM_MEDIA_TYPE** belongs to the caller, who frees
// both the format block and the structure. As in every COM interface, the declaration order fixes
// the vtable: IUnknown takes slots 0 to 2 and SetFormat is slot 3, so methods must not be moved.
ZR_INTERFACE(IAMStreamConfig, "C6E13340-30AC-11D0-A18C-00A0C9118956") : public IUnknown {
  STDMETHOD(SetFormat)(AM_MEDIA_TYPE* pmt) PURE;
  STDMETHOD(GetFormat)(AM_MEDIA_TYPE** ppmt) PURE;
  STDMETHOD(GetNumberOfCapabilities)(int* piCount, int* piSize) PURE;
  STDMETHOD(GetStreamCaps)(int iIndex, AM_MEDIA_TYPE** ppmt, BYTE* pSCC) PURE;
};

// A suggestion counts only if it is made before the pin connects, because the allocator is settled
// during the connection. The actual properties can differ from the suggested ones, so read them
// back once connected.
ZR_INTERFACE(IAMBufferNegotiation, "56ED71A0-AF5F-11D0-B3F0-00AA003761C5") : public IUnknown {
  STDMETHOD(SuggestAllocatorProperties)(const ALLOCATOR_PROPERTIES* pprop) PURE;
  STDMETHOD(GetAllocatorProperties)(ALLOCATOR_PROPERTIES* pprop) PURE;
};

// GetDroppedInfo takes the capacity of plArray in elements and reports through plNumCopied how
// many frame numbers it stored. More frames may have been dropped than fit, so take the total from
// GetNumDropped and loop over the copied count.
ZR_INTERFACE(IAMDroppedFrames, "C6E13344-30AC-11D0-A18C-00A0C9118956") : public IUnknown {
  STDMETHOD(GetNumDropped)(LONG* plDropped) PURE;
  STDMETHOD(GetNumNotDropped)(LONG* plNotDropped) PURE;
  STDMETHOD(GetDroppedInfo)(LONG lSize, LONG* plArray, LONG* plNumCopied) PURE;
  STDMETHOD(GetAverageFrameSize)(LONG* plAverageSize) PURE;
};

// ---- interleaving and the AVI multiplexer ----
// An int, as on the interface: a caller may pass any value, and an unknown one is refused.
typedef enum _InterleavingMode : int {
  // Samples go to the file in order of arrival, which costs least while capturing but can leave
  // audio and video far apart in it.
  INTERLEAVE_NONE = 0,
  // Interleaves while capturing, in a form cheap enough not to hold up the incoming streams.
  INTERLEAVE_CAPTURE = 1,
  // Rearranges the data for the closest interleaving, at the price of more work, so it suits
  // writing from a file better than live capture.
  INTERLEAVE_FULL = 2,
  INTERLEAVE_NONE_BUFFERED = 3
} InterleavingMode;

// Both times are REFERENCE_TIME, in units of 100 ns: one second of interleaving is 10,000,000.
// Preroll is how far the audio runs ahead of the video in the file. The inputs are passed by
// pointer to const, so the caller keeps its values.
ZR_INTERFACE(IConfigInterleaving, "BEE3D220-157B-11D0-BD23-00A0C911CE86") : public IUnknown {
  STDMETHOD(put_Mode)(InterleavingMode mode) PURE;
  STDMETHOD(get_Mode)(InterleavingMode* pMode) PURE;
  STDMETHOD(put_Interleaving)(const REFERENCE_TIME* prtInterleave, const REFERENCE_TIME* prtPreroll) PURE;
  STDMETHOD(get_Interleaving)(REFERENCE_TIME* prtInterleave, REFERENCE_TIME* prtPreroll) PURE;
};

// The master stream is the one whose timing is kept; the others have their rates adjusted to stay
// in step with it, which matters when audio and video come from different clocks. An index of -1
// means no master. The compatibility index adds the older AVI 1.0 index for readers that don't
// know the newer one, and it makes the file somewhat larger.
ZR_INTERFACE(IConfigAviMux, "5ACD6AA0-F482-11CE-8B67-00AA00A3F1A6") : public IUnknown {
  STDMETHOD(SetMasterStream)(LONG iStream) PURE;
  STDMETHOD(GetMasterStream)(LONG* pStream) PURE;
  STDMETHOD(SetOutputCompatibilityIndex)(BOOL fOldIndex) PURE;
  STDMETHOD(GetOutputCompatibilityIndex)(BOOL* pfOldIndex) PURE;
};

// ---- compression ----
typedef enum tagCompressionCaps {
  // These bits arrive combined in the last argument of IAMVideoCompression::GetInfo. A result of
  // 0x5 means quality (0x1) and key-frame spacing (0x4) can be set, while the data rate, B-frames
  // and window cannot.
  CompressionCaps_CanQuality = 0x1,
  // Crunching means compressing to a requested data rate, as opposed to a requested quality.
  CompressionCaps_CanCrunch = 0x2,
  CompressionCaps_CanKeyFrame = 0x4,
  CompressionCaps_CanBFrame = 0x8,
  CompressionCaps_CanWindow = 0x10
} CompressionCaps;

// Check the capability bits from GetInfo before using a setter, since a compressor need not
// support them all. Quality runs from 0.0 to 1.0, and a negative value asks for the compressor's
// default. The two string sizes in GetInfo are in bytes, not characters: on Windows a buffer of 20
// wide characters is 40 bytes. The two Override methods act on a single frame number and leave the
// general settings alone.
ZR_INTERFACE(IAMVideoCompression, "C6E13343-30AC-11D0-A18C-00A0C9118956") : public IUnknown {
  STDMETHOD(put_KeyFrameRate)(LONG KeyFrameRate) PURE;
  STDMETHOD(get_KeyFrameRate)(LONG* pKeyFrameRate) PURE;
  STDMETHOD(put_PFramesPerKeyFrame)(LONG PFramesPerKeyFrame) PURE;
  STDMETHOD(get_PFramesPerKeyFrame)(LONG* pPFramesPerKeyFrame) PURE;
  STDMETHOD(put_Quality)(double Quality) PURE;
  STDMETHOD(get_Quality)(double* pQuality) PURE;
  STDMETHOD(put_WindowSize)(DWORDLONG WindowSize) PURE;
  STDMETHOD(get_WindowSize)(DWORDLONG* pWindowSize) PURE;
  STDMETHOD(GetInfo)(LPWSTR pszVersion, int* pcbVersion, LPWSTR pszDescription, int* pcbDescription,
                     LONG* pDefaultKeyFrameRate, LONG* pDefaultPFramesPerKey, double* pDefaultQuality,
                     LONG* pCapabilities) PURE;
  STDMETHOD(OverrideKeyFrame)(LONG FrameNumber) PURE;
  STDMETHOD(OverrideFrameSize)(LONG FrameNumber, LONG Size) PURE;
};

// The values are distinct bits, but HasDialog and ShowDialog take one dialog at a time. HasDialog
// answers with S_OK or S_FALSE, both of which pass SUCCEEDED, so compare the result with S_OK.
typedef enum tagVfwCaptureDialogs {
  VfwCaptureDialog_Source = 0x1,
  VfwCaptureDialog_Format = 0x2,
  VfwCaptureDialog_Display = 0x4
} VfwCaptureDialogs;

// The two Query values open nothing. They are passed to ShowDialog to ask whether the matching
// dialog exists, which is why the compressor interface has no HasDialog: send 0x4 before 0x1, and
// 0x8 before 0x2.
typedef enum tagVfwCompressDialogs {
  VfwCompressDialog_Config = 0x1,
  VfwCompressDialog_About = 0x2,
  VfwCompressDialog_QueryConfig = 0x4,
  VfwCompressDialog_QueryAbout = 0x8
} VfwCompressDialogs;

// Driver-message arguments are pointer-sized on this platform, so that a message may carry the
// address of a record (ICM_GETINFO and its ICINFO).
ZR_INTERFACE(IAMVfwCaptureDialogs, "D8D715A0-6E5E-11D0-B3F0-00AA003761C5") : public IUnknown {
  STDMETHOD(HasDialog)(int iDialog) PURE;
  STDMETHOD(ShowDialog)(int iDialog, HWND hwnd) PURE;
  STDMETHOD(SendDriverMessage)(int iDialog, int uMsg, LONG_PTR dw1, LONG_PTR dw2) PURE;
};

// The state is an opaque block whose layout belongs to the compressor, so store it together with
// the identity of the codec and return it to the same one. GetState takes the size by pointer
// because the length is part of its answer, while SetState takes it by value.
ZR_INTERFACE(IAMVfwCompressDialogs, "D8D715A3-6E5E-11D0-B3F0-00AA003761C5") : public IUnknown {
  STDMETHOD(ShowDialog)(int iDialog, HWND hwnd) PURE;
  STDMETHOD(GetState)(LPVOID pState, int* pcbState) PURE;
  STDMETHOD(SetState)(LPVOID pState, int cbState) PURE;
  STDMETHOD(SendDriverMessage)(int uMsg, LONG_PTR dw1, LONG_PTR dw2) PURE;
};

// ---- audio input ----
ZR_INTERFACE(IAMAudioInputMixer, "54C39221-8380-11D0-B3F0-00AA003761C5") : public IUnknown {
  STDMETHOD(put_Enable)(BOOL fEnable) PURE;
  STDMETHOD(get_Enable)(BOOL* pfEnable) PURE;
  STDMETHOD(put_Mono)(BOOL fMono) PURE;
  STDMETHOD(get_Mono)(BOOL* pfMono) PURE;
  STDMETHOD(put_MixLevel)(double Level) PURE;
  STDMETHOD(get_MixLevel)(double* pLevel) PURE;
  STDMETHOD(put_Pan)(double Pan) PURE;
  STDMETHOD(get_Pan)(double* pPan) PURE;
  STDMETHOD(put_Loudness)(BOOL fLoudness) PURE;
  STDMETHOD(get_Loudness)(BOOL* pfLoudness) PURE;
  STDMETHOD(put_Treble)(double Treble) PURE;
  STDMETHOD(get_Treble)(double* pTreble) PURE;
  STDMETHOD(get_TrebleRange)(double* pRange) PURE;
  STDMETHOD(put_Bass)(double Bass) PURE;
  STDMETHOD(get_Bass)(double* pBass) PURE;
  STDMETHOD(get_BassRange)(double* pRange) PURE;
};

// ---- analog video ----
typedef enum tagAnalogVideoStandard {
  // Apart from this zero and the three masks at the end, each value is a single bit, so a device
  // can report all its standards in one LONG.
  AnalogVideo_None = 0,
  AnalogVideo_NTSC_M = 0x1,
  AnalogVideo_NTSC_M_J = 0x2,
  AnalogVideo_NTSC_433 = 0x4,
  AnalogVideo_PAL_B = 0x10,
  AnalogVideo_PAL_D = 0x20,
  AnalogVideo_PAL_G = 0x40,
  AnalogVideo_PAL_H = 0x80,
  AnalogVideo_PAL_I = 0x100,
  AnalogVideo_PAL_M = 0x200,
  AnalogVideo_PAL_N = 0x400,
  AnalogVideo_PAL_60 = 0x800,
  AnalogVideo_SECAM_B = 0x1000,
  AnalogVideo_SECAM_D = 0x2000,
  AnalogVideo_SECAM_G = 0x4000,
  AnalogVideo_SECAM_H = 0x8000,
  AnalogVideo_SECAM_K = 0x10000,
  AnalogVideo_SECAM_K1 = 0x20000,
  AnalogVideo_SECAM_L = 0x40000,
  AnalogVideo_SECAM_L1 = 0x80000,
  // This PAL variant sits above the SECAM bits instead of beside the other PAL values, so a test
  // on the range 0x10 to 0x800 misses it.
  AnalogVideo_PAL_N_COMBO = 0x100000,
  // These groups cut across the names: this one comes to 0x100E05 and takes in PAL_M, PAL_N,
  // PAL_60 and PAL_N_COMBO, but not NTSC_M_J (0x2). It therefore overlaps AnalogVideo_PAL_Mask,
  // and the two families of masks must not be mixed in one decision.
  AnalogVideoMask_MCE_NTSC = 0x1 | 0x4 | 0x800 | 0x200 | 0x100000 | 0x400,
  // The sum is 0x1D0, which leaves out PAL_D (0x20) as well as the PAL variants counted in the
  // group above.
  AnalogVideoMask_MCE_PAL = 0x10 | 0x40 | 0x80 | 0x100,
  AnalogVideoMask_MCE_SECAM = 0x1000 | 0x2000 | 0x4000 | 0x10000 | 0x20000 | 0x40000 | 0x80000
} AnalogVideoStandard;

// These three masks follow the names and share no bit, so a single standard matches one of them at
// most. 0x7 is 0x1 | 0x2 | 0x4.
#define AnalogVideo_NTSC_Mask 0x00000007
// 0xFF0 covers the eight bits from PAL_B to PAL_60, and 0x100000 adds PAL_N_COMBO. A new PAL value
// would have to be added here by hand.
#define AnalogVideo_PAL_Mask 0x00100FF0
#define AnalogVideo_SECAM_Mask 0x000FF000

// get_AvailableTVFormats returns a combination of AnalogVideoStandard bits, while put_TVFormat
// selects a single one. The lock and enable values are LONGs used as flags. VCR locking loosens
// the horizontal timing for tape, whose sync is less steady than a broadcast. The line count is
// that of the whole signal, 525 or 625, not the height of the picture.
ZR_INTERFACE(IAMAnalogVideoDecoder, "C6E13350-30AC-11D0-A18C-00A0C9118956") : public IUnknown {
  STDMETHOD(get_AvailableTVFormats)(LONG* lAnalogVideoStandard) PURE;
  STDMETHOD(put_TVFormat)(LONG lAnalogVideoStandard) PURE;
  STDMETHOD(get_TVFormat)(LONG* plAnalogVideoStandard) PURE;
  STDMETHOD(get_HorizontalLocked)(LONG* plLocked) PURE;
  STDMETHOD(put_VCRHorizontalLocking)(LONG lVCRHorizontalLocking) PURE;
  STDMETHOD(get_VCRHorizontalLocking)(LONG* plVCRHorizontalLocking) PURE;
  STDMETHOD(get_NumberOfLines)(LONG* plNumberOfLines) PURE;
  STDMETHOD(put_OutputEnable)(LONG lOutputEnable) PURE;
  STDMETHOD(get_OutputEnable)(LONG* plOutputEnable) PURE;
};

// The mirror of the decoder for video output, with the same standard bits. CC stands for closed
// captions here. Both interfaces start with the same three methods, but they have different IIDs
// and vtables, so a pointer to one cannot serve as the other.
ZR_INTERFACE(IAMAnalogVideoEncoder, "C6E133B0-30AC-11D0-A18C-00A0C9118956") : public IUnknown {
  STDMETHOD(get_AvailableTVFormats)(LONG* lAnalogVideoStandard) PURE;
  STDMETHOD(put_TVFormat)(LONG lAnalogVideoStandard) PURE;
  STDMETHOD(get_TVFormat)(LONG* plAnalogVideoStandard) PURE;
  STDMETHOD(put_CopyProtection)(LONG lVideoCopyProtection) PURE;
  STDMETHOD(get_CopyProtection)(LONG* lVideoCopyProtection) PURE;
  STDMETHOD(put_CCEnable)(LONG lCCEnable) PURE;
  STDMETHOD(get_CCEnable)(LONG* lCCEnable) PURE;
};

// These are consecutive indices, not bits, so they cannot be combined: each property needs its own
// GetRange, Set and Get.
typedef enum tagVideoProcAmpProperty {
  VideoProcAmp_Brightness = 0,
  VideoProcAmp_Contrast = 1,
  VideoProcAmp_Hue = 2,
  VideoProcAmp_Saturation = 3,
  VideoProcAmp_Sharpness = 4,
  VideoProcAmp_Gamma = 5,
  VideoProcAmp_ColorEnable = 6,
  VideoProcAmp_WhiteBalance = 7,
  VideoProcAmp_BacklightCompensation = 8,
  VideoProcAmp_Gain = 9
} VideoProcAmpProperty;

// In GetRange the flags are combined to say what the device can do, so 0x3 means both automatic
// and manual. In Set one of them chooses the mode.
typedef enum tagVideoProcAmpFlags { VideoProcAmp_Flags_Auto = 0x1, VideoProcAmp_Flags_Manual = 0x2 } VideoProcAmpFlags;

// Ask GetRange first: a device may lack a property, and the call then fails. Valid values step
// from the minimum, so with a minimum of 0, a maximum of 255 and a delta of 5, a value of 12 lies
// between the steps 10 and 15. Properties and flags travel as plain LONGs, so the compiler does
// not notice a constant from the wrong enumeration.
ZR_INTERFACE(IAMVideoProcAmp, "C6E13360-30AC-11D0-A18C-00A0C9118956") : public IUnknown {
  STDMETHOD(GetRange)(LONG Property, LONG* pMin, LONG* pMax, LONG* pSteppingDelta, LONG* pDefault,
                      LONG* pCapsFlags) PURE;
  STDMETHOD(Set)(LONG Property, LONG lValue, LONG Flags) PURE;
  STDMETHOD(Get)(LONG Property, LONG* lValue, LONG* Flags) PURE;
};

// The numbering overlaps that of VideoProcAmpProperty: 3 is zoom here and saturation there. Which
// one is meant depends on the interface the number is passed to.
typedef enum tagCameraControlProperty {
  CameraControl_Pan = 0,
  CameraControl_Tilt = 1,
  CameraControl_Roll = 2,
  CameraControl_Zoom = 3,
  // Exposure is given as a power of two in seconds: -3 means 1/8 s and 0 means 1 s. One step
  // therefore doubles or halves the light.
  CameraControl_Exposure = 4,
  CameraControl_Iris = 5,
  CameraControl_Focus = 6
} CameraControlProperty;

typedef enum tagCameraControlFlags { CameraControl_Flags_Auto = 0x1, CameraControl_Flags_Manual = 0x2 } CameraControlFlags;

// The same shape as IAMVideoProcAmp, but for the optics and the movement of the camera. One device
// may offer both interfaces, so query for each separately.
ZR_INTERFACE(IAMCameraControl, "C6E13370-30AC-11D0-A18C-00A0C9118956") : public IUnknown {
  STDMETHOD(GetRange)(LONG Property, LONG* pMin, LONG* pMax, LONG* pSteppingDelta, LONG* pDefault,
                      LONG* pCapsFlags) PURE;
  STDMETHOD(Set)(LONG Property, LONG lValue, LONG Flags) PURE;
  STDMETHOD(Get)(LONG Property, LONG* lValue, LONG* Flags) PURE;
};

// ---- crossbar ----
typedef enum tagPhysicalConnectorType {
  // Video connectors count from 1 and audio connectors from 0x1000, so comparing with 0x1000 tells
  // the two kinds apart.
  PhysConn_Video_Tuner = 1,
  PhysConn_Video_Composite = 2,
  PhysConn_Video_SVideo = 3,
  PhysConn_Video_RGB = 4,
  PhysConn_Video_YRYBY = 5,
  PhysConn_Video_SerialDigital = 6,
  PhysConn_Video_ParallelDigital = 7,
  PhysConn_Video_SCSI = 8,
  PhysConn_Video_AUX = 9,
  PhysConn_Video_1394 = 10,
  PhysConn_Video_USB = 11,
  PhysConn_Video_VideoDecoder = 12,
  PhysConn_Video_VideoEncoder = 13,
  PhysConn_Video_SCART = 14,
  PhysConn_Video_Black = 15,
  // There is no fixed offset between matching video and audio types: the tuner goes from 1 to
  // 0x1000, but USB goes from 11 to 0x1008. Map them by name, not by arithmetic.
  PhysConn_Audio_Tuner = 0x1000,
  PhysConn_Audio_Line = 0x1001,
  PhysConn_Audio_Mic = 0x1002,
  PhysConn_Audio_AESDigital = 0x1003,
  PhysConn_Audio_SPDIFDigital = 0x1004,
  PhysConn_Audio_SCSI = 0x1005,
  PhysConn_Audio_AUX = 0x1006,
  PhysConn_Audio_1394 = 0x1007,
  PhysConn_Audio_USB = 0x1008,
  PhysConn_Audio_AudioDecoder = 0x1009
} PhysicalConnectorType;

// Outputs and inputs are numbered separately, each from 0, and the output comes first in the
// arguments. CanRoute answers S_FALSE for an impossible route, so test for S_OK.
// get_CrossbarPinInfo gives a PhysicalConnectorType and the related pin, which links a video pin
// with its audio partner, or -1 if there is none. Routing a video input does not by itself route
// its sound: look up the related pins and call Route for them as well.
ZR_INTERFACE(IAMCrossbar, "C6E13380-30AC-11D0-A18C-00A0C9118956") : public IUnknown {
  STDMETHOD(get_PinCounts)(LONG* OutputPinCount, LONG* InputPinCount) PURE;
  STDMETHOD(CanRoute)(LONG OutputPinIndex, LONG InputPinIndex) PURE;
  STDMETHOD(Route)(LONG OutputPinIndex, LONG InputPinIndex) PURE;
  STDMETHOD(get_IsRoutedTo)(LONG OutputPinIndex, LONG* InputPinIndex) PURE;
  STDMETHOD(get_CrossbarPinInfo)(BOOL IsInputPin, LONG PinIndex, LONG* PinIndexRelated, LONG* PhysicalType) PURE;
};

// ---- tuners ----
typedef enum tagAMTunerSubChannel { AMTUNER_SUBCHAN_NO_TUNE = -2, AMTUNER_SUBCHAN_DEFAULT = -1 } AMTunerSubChannel;
// Test for the negative value first: -1 means the tuner cannot measure a signal, which is not the
// same as finding none. A plain test for nonzero would take it for a signal.
typedef enum tagAMTunerSignalStrength {
  AMTUNER_HASNOSIGNALSTRENGTH = -1,
  AMTUNER_NOSIGNAL = 0,
  AMTUNER_SIGNALPRESENT = 1
} AMTunerSignalStrength;
// GetAvailableModes combines these bits in a LONG, so 0x3 means TV and FM radio. put_Mode takes
// one of them.
typedef enum tagAMTunerModeType {
  AMTUNER_MODE_DEFAULT = 0,
  AMTUNER_MODE_TV = 0x1,
  AMTUNER_MODE_FM_RADIO = 0x2,
  AMTUNER_MODE_AM_RADIO = 0x4,
  AMTUNER_MODE_DSS = 0x8
} AMTunerModeType;
typedef enum tagAMTunerEventType { AMTUNER_EVENT_CHANGED = 0x1 } AMTunerEventType;
typedef enum tagTunerInputType { TunerInputCable = 0, TunerInputAntenna = 1 } TunerInputType;

// This one is implemented by the application, and the tuner calls it. The object must stay alive
// from RegisterNotificationCallBack until UnRegisterNotificationCallBack is called with the same
// pointer.
ZR_INTERFACE(IAMTunerNotification, "211A8760-03AC-11D1-8D13-00AA00BD8339") : public IUnknown {
  STDMETHOD(OnEvent)(AMTunerEventType Event) PURE;
};

// The country code is the international dialing code, such as 1 for the United States or 49 for
// Germany. Together with the input type it selects the table that maps channels to frequencies, so
// set it before the channel. ChannelMinMax gives the range put_Channel can take. The two
// subchannel arguments also accept the negative AMTunerSubChannel values.
ZR_INTERFACE(IAMTuner, "211A8761-03AC-11D1-8D13-00AA00BD8339") : public IUnknown {
  STDMETHOD(put_Channel)(LONG lChannel, LONG lVideoSubChannel, LONG lAudioSubChannel) PURE;
  STDMETHOD(get_Channel)(LONG* plChannel, LONG* plVideoSubChannel, LONG* plAudioSubChannel) PURE;
  STDMETHOD(ChannelMinMax)(LONG* lChannelMin, LONG* lChannelMax) PURE;
  STDMETHOD(put_CountryCode)(LONG lCountryCode) PURE;
  STDMETHOD(get_CountryCode)(LONG* plCountryCode) PURE;
  STDMETHOD(put_TuningSpace)(LONG lTuningSpace) PURE;
  STDMETHOD(get_TuningSpace)(LONG* plTuningSpace) PURE;
  STDMETHOD(Logon)(HANDLE hCurrentUser) PURE;
  STDMETHOD(Logout)() PURE;
  STDMETHOD(SignalPresent)(LONG* plSignalStrength) PURE;
  STDMETHOD(put_Mode)(AMTunerModeType lMode) PURE;
  STDMETHOD(get_Mode)(AMTunerModeType* plMode) PURE;
  STDMETHOD(GetAvailableModes)(LONG* plModes) PURE;
  STDMETHOD(RegisterNotificationCallBack)(IAMTunerNotification* pNotify, LONG lEvents) PURE;
  STDMETHOD(UnRegisterNotificationCallBack)(IAMTunerNotification* pNotify) PURE;
};

// Derives from IAMTuner, whose 15 methods follow the three of IUnknown, so get_AvailableTVFormats
// is slot 18. Adding a method to the base would shift every slot here. For a channel scan, call
// AutoTune for each channel in turn, then StoreAutoTune once to keep the frequencies it found.
ZR_INTERFACE(IAMTVTuner, "211A8766-03AC-11D1-8D13-00AA00BD8339") : public IAMTuner {
  STDMETHOD(get_AvailableTVFormats)(LONG* lAnalogVideoStandard) PURE;
  STDMETHOD(get_TVFormat)(LONG* plAnalogVideoStandard) PURE;
  STDMETHOD(AutoTune)(LONG lChannel, LONG* plFoundSignal) PURE;
  STDMETHOD(StoreAutoTune)() PURE;
  STDMETHOD(get_NumInputConnections)(LONG* plNumInputConnections) PURE;
  STDMETHOD(put_InputType)(LONG lIndex, TunerInputType InputType) PURE;
  STDMETHOD(get_InputType)(LONG lIndex, TunerInputType* pInputType) PURE;
  STDMETHOD(put_ConnectInput)(LONG lIndex) PURE;
  STDMETHOD(get_ConnectInput)(LONG* plIndex) PURE;
  STDMETHOD(get_VideoFrequency)(LONG* lFreq) PURE;
  STDMETHOD(get_AudioFrequency)(LONG* lFreq) PURE;
};

// The values are bits, and several can be present at once: 0x12 is stereo (0x2) together with
// language A (0x10).
typedef enum tagTVAudioMode {
  AMTVAUDIO_MODE_MONO = 0x1,
  AMTVAUDIO_MODE_STEREO = 0x2,
  AMTVAUDIO_MODE_LANG_A = 0x10,
  AMTVAUDIO_MODE_LANG_B = 0x20,
  AMTVAUDIO_MODE_LANG_C = 0x40,
  AMTVAUDIO_PRESET_STEREO = 0x200,
  AMTVAUDIO_PRESET_LANG_A = 0x1000,
  AMTVAUDIO_PRESET_LANG_B = 0x2000,
  AMTVAUDIO_PRESET_LANG_C = 0x4000
} TVAudioMode;

typedef enum tagAMTVAudioEventType { AMTVAUDIO_EVENT_CHANGED = 0x1 } AMTVAudioEventType;

// The two queries answer different questions: the first what the hardware can decode, the second
// what the current broadcast carries. Offer the user the second, and read it again after a change
// of channel.
ZR_INTERFACE(IAMTVAudio, "83EC1C30-23D1-11D1-99E6-00A0C9560266") : public IUnknown {
  STDMETHOD(GetHardwareSupportedTVAudioModes)(LONG* plModes) PURE;
  STDMETHOD(GetAvailableTVAudioModes)(LONG* plModes) PURE;
  STDMETHOD(get_TVAudioMode)(LONG* plMode) PURE;
  STDMETHOD(put_TVAudioMode)(LONG lMode) PURE;
  STDMETHOD(RegisterNotificationCallBack)(IAMTunerNotification* pNotify, LONG lEvents) PURE;
  STDMETHOD(UnRegisterNotificationCallBack)(IAMTunerNotification* pNotify) PURE;
};

ZR_INTERFACE(IAMTVAudioNotification, "83EC1C33-23D1-11D1-99E6-00A0C9560266") : public IUnknown {
  STDMETHOD(OnEvent)(AMTVAudioEventType Event) PURE;
};

// ---- external devices and tape transports ----
typedef struct tagTIMECODE {
  WORD wFrameRate;
  WORD wFrameFract;
  DWORD dwFrames;
} TIMECODE, *PTIMECODE;

// Pairs a timecode with a tick, so that a position on tape can be tied to a position in the
// stream. It takes 24 bytes.
typedef struct tagTIMECODE_SAMPLE {
  LONGLONG qwTick;
  TIMECODE timecode;
  DWORD dwUser;
  // Says which kind of timecode is wanted, so the caller fills it in before passing the record to
  // GetTimecode.
  DWORD dwFlags;
} TIMECODE_SAMPLE, *PTIMECODE_SAMPLE;

// Each string comes back in memory that the device allocates and the caller frees with
// CoTaskMemFree. GetCapability has two outputs, an integer and a double, and the capability asked
// for decides which one carries the answer.
ZR_INTERFACE(IAMExtDevice, "B5730A90-1A2C-11CF-8C23-00AA006B6814") : public IUnknown {
  STDMETHOD(GetCapability)(LONG Capability, LONG* pValue, double* pdblValue) PURE;
  STDMETHOD(get_ExternalDeviceID)(LPOLESTR* ppszData) PURE;
  STDMETHOD(get_ExternalDeviceVersion)(LPOLESTR* ppszData) PURE;
  STDMETHOD(put_DevicePower)(LONG PowerMode) PURE;
  STDMETHOD(get_DevicePower)(LONG* pPowerMode) PURE;
  STDMETHOD(Calibrate)(HEVENT hEvent, LONG Mode, LONG* pStatus) PURE;
  STDMETHOD(put_DevicePort)(LONG DevicePort) PURE;
  STDMETHOD(get_DevicePort)(LONG* pDevicePort) PURE;
};

// Drives the tape mechanism of a device, while IAMExtDevice covers the device as a whole.
// SetEditPropertySet takes its ID by pointer because registering a new edit yields one; the other
// edit methods then take that ID by value. Register the set first, fill in its properties, and
// only then have the edit carried out.
ZR_INTERFACE(IAMExtTransport, "A03CD5F0-3045-11CF-8C44-00AA006B6814") : public IUnknown {
  STDMETHOD(GetCapability)(LONG Capability, LONG* pValue, double* pdblValue) PURE;
  STDMETHOD(put_MediaState)(LONG State) PURE;
  STDMETHOD(get_MediaState)(LONG* pState) PURE;
  STDMETHOD(put_LocalControl)(LONG State) PURE;
  STDMETHOD(get_LocalControl)(LONG* pState) PURE;
  STDMETHOD(GetStatus)(LONG StatusItem, LONG* pValue) PURE;
  STDMETHOD(GetTransportBasicParameters)(LONG Param, LONG* pValue, LPOLESTR* ppszData) PURE;
  STDMETHOD(SetTransportBasicParameters)(LONG Param, LONG Value, LPCOLESTR pszData) PURE;
  STDMETHOD(GetTransportVideoParameters)(LONG Param, LONG* pValue) PURE;
  STDMETHOD(SetTransportVideoParameters)(LONG Param, LONG Value) PURE;
  STDMETHOD(GetTransportAudioParameters)(LONG Param, LONG* pValue) PURE;
  STDMETHOD(SetTransportAudioParameters)(LONG Param, LONG Value) PURE;
  STDMETHOD(put_Mode)(LONG Mode) PURE;
  STDMETHOD(get_Mode)(LONG* pMode) PURE;
  STDMETHOD(put_Rate)(double dblRate) PURE;
  STDMETHOD(get_Rate)(double* pdblRate) PURE;
  STDMETHOD(GetChase)(LONG* pEnabled, LONG* pOffset, HEVENT* phEvent) PURE;
  STDMETHOD(SetChase)(LONG Enable, LONG Offset, HEVENT hEvent) PURE;
  STDMETHOD(GetBump)(LONG* pSpeed, LONG* pDuration) PURE;
  STDMETHOD(SetBump)(LONG Speed, LONG Duration) PURE;
  STDMETHOD(get_AntiClogControl)(LONG* pEnabled) PURE;
  STDMETHOD(put_AntiClogControl)(LONG Enable) PURE;
  STDMETHOD(GetEditPropertySet)(LONG EditID, LONG* pState) PURE;
  STDMETHOD(SetEditPropertySet)(LONG* pEditID, LONG State) PURE;
  STDMETHOD(GetEditProperty)(LONG EditID, LONG Param, LONG* pValue) PURE;
  STDMETHOD(SetEditProperty)(LONG EditID, LONG Param, LONG Value) PURE;
  STDMETHOD(get_EditStart)(LONG* pValue) PURE;
  STDMETHOD(put_EditStart)(LONG Value) PURE;
};

// VITC is timecode carried in the picture's blanking lines, so the reader must know which line to
// look at.
ZR_INTERFACE(IAMTimecodeReader, "9B496CE1-811B-11CF-8C77-00AA006B6814") : public IUnknown {
  STDMETHOD(GetTCRMode)(LONG Param, LONG* pValue) PURE;
  STDMETHOD(SetTCRMode)(LONG Param, LONG Value) PURE;
  STDMETHOD(put_VITCLine)(LONG Line) PURE;
  STDMETHOD(get_VITCLine)(LONG* pLine) PURE;
  STDMETHOD(GetTimecode)(PTIMECODE_SAMPLE pTimecodeSample) PURE;
};

// ---- closed captions ----
typedef enum _AM_LINE21_CCLEVEL { AM_L21_CCLEVEL_TC2 = 0 } AM_LINE21_CCLEVEL;
// The services form a list, not a set of bits, and the numbering jumps from 5 to 10, so don't loop
// over it as a closed range.
typedef enum _AM_LINE21_CCSERVICE {
  AM_L21_CCSERVICE_None = 0,
  AM_L21_CCSERVICE_Caption1 = 1,
  AM_L21_CCSERVICE_Caption2 = 2,
  AM_L21_CCSERVICE_Text1 = 3,
  AM_L21_CCSERVICE_Text2 = 4,
  AM_L21_CCSERVICE_XDS = 5,
  AM_L21_CCSERVICE_DefChannel = 10,
  AM_L21_CCSERVICE_Invalid = 11
} AM_LINE21_CCSERVICE;
typedef enum _AM_LINE21_CCSTATE { AM_L21_CCSTATE_Off = 0, AM_L21_CCSTATE_On = 1 } AM_LINE21_CCSTATE;
typedef enum _AM_LINE21_DRAWBGMODE { AM_L21_DRAWBGMODE_Opaque = 0, AM_L21_DRAWBGMODE_Transparent = 1 } AM_LINE21_DRAWBGMODE;

// Choosing a service and turning captions on are separate settings: SetCurrentService does not
// replace SetServiceState. The format getter fills a bare BITMAPINFOHEADER, while the setter takes
// a full BITMAPINFO, which also has room for the color table.
ZR_INTERFACE(IAMLine21Decoder, "6E8D4A21-310C-11D0-B79A-00AA003767A7") : public IUnknown {
  STDMETHOD(GetDecoderLevel)(AM_LINE21_CCLEVEL* lpLevel) PURE;
  STDMETHOD(GetCurrentService)(AM_LINE21_CCSERVICE* lpService) PURE;
  STDMETHOD(SetCurrentService)(AM_LINE21_CCSERVICE Service) PURE;
  STDMETHOD(GetServiceState)(AM_LINE21_CCSTATE* lpState) PURE;
  STDMETHOD(SetServiceState)(AM_LINE21_CCSTATE State) PURE;
  STDMETHOD(GetOutputFormat)(LPBITMAPINFOHEADER lpbmih) PURE;
  STDMETHOD(SetOutputFormat)(LPBITMAPINFO lpbmi) PURE;
  STDMETHOD(GetBackgroundColor)(DWORD* pdwPhysColor) PURE;
  STDMETHOD(SetBackgroundColor)(DWORD dwPhysColor) PURE;
  STDMETHOD(GetRedrawAlways)(LPBOOL lpbOption) PURE;
  STDMETHOD(SetRedrawAlways)(BOOL bOption) PURE;
  STDMETHOD(GetDrawBackgroundMode)(AM_LINE21_DRAWBGMODE* lpMode) PURE;
  STDMETHOD(SetDrawBackgroundMode)(AM_LINE21_DRAWBGMODE Mode) PURE;
};

// ---- DV ----
// The format block of interleaved DV (FORMAT_DvInfo): the AAUX and VAUX source and control packs
// of the stream, each DWORD the pack's four payload bytes, the first in the lowest byte.
typedef struct tagDVINFO {
  // Source and control packs come in pairs: this pair is for the first audio block of a frame and
  // the pair ending in 1 for the second. Payload bytes 12 34 56 78 (hex) are stored as 0x78563412.
  DWORD dwDVAAuxSrc;
  DWORD dwDVAAuxCtl;
  DWORD dwDVAAuxSrc1;
  DWORD dwDVAAuxCtl1;
  DWORD dwDVVAuxSrc;
  DWORD dwDVVAuxCtl;
  // Pads the block to eight DWORDs, 32 bytes, the length that a reader of the format block
  // expects.
  DWORD dwDVReserved[2];
} DVINFO, *PDVINFO;

// ---- the DV encoder's format ----
enum _DVENCODERRESOLUTION {
  // The names give the NTSC sizes; with PAL the same value stands for the corresponding PAL
  // height, so take the real size from the media type.
  DVENCODERRESOLUTION_720x480 = 2012,
  DVENCODERRESOLUTION_360x240 = 2013,
  DVENCODERRESOLUTION_180x120 = 2014,
  DVENCODERRESOLUTION_88x60 = 2015
};
enum _DVENCODERVIDEOFORMAT { DVENCODERVIDEOFORMAT_NTSC = 2000, DVENCODERVIDEOFORMAT_PAL = 2001 };
// The three encoder enumerations use separate ranges: 2000 to 2001, 2007 to 2009, and 2012 to
// 2015. A value in the wrong argument can therefore be recognized, although all three are passed
// as plain ints.
enum _DVENCODERFORMAT {
  DVENCODERFORMAT_DVSD = 2007,
  DVENCODERFORMAT_DVHD = 2008,
  DVENCODERFORMAT_DVSL = 2009
};

// The getter returns its three values by pointer, but fDVInfo goes in by value in both methods: it
// says whether sDVInfo takes part in the call.
ZR_INTERFACE(IDVEnc, "D18E17A0-AACB-11D0-AFB0-00AA00B67A42") : public IUnknown {
  STDMETHOD(get_IFormatResolution)(int* VideoFormat, int* DVFormat, int* Resolution, BYTE fDVInfo,
                                   DVINFO* sDVInfo) PURE;
  STDMETHOD(put_IFormatResolution)(int VideoFormat, int DVFormat, int Resolution, BYTE fDVInfo,
                                   DVINFO* sDVInfo) PURE;
};

typedef enum _DVRESOLUTION {
  DVRESOLUTION_FULL = 1000,
  DVRESOLUTION_HALF = 1001,
  DVRESOLUTION_QUARTER = 1002,
  // Decodes from the DC coefficients alone, one value for each 8x8 block, so the picture is about
  // an eighth of full size in each direction and costs least to decode.
  DVRESOLUTION_DC = 1003
} DVRESOLUTION;

// The int holds a DVRESOLUTION value from 1000 to 1003, not a number of pixels as the parameter
// name suggests. The encoder's resolution values do not apply here.
ZR_INTERFACE(IIPDVDec, "B8E8BD60-0BFE-11D0-AF91-00AA00B67A42") : public IUnknown {
  STDMETHOD(get_IPDisplay)(int* displayPix) PURE;
  STDMETHOD(put_IPDisplay)(int displayPix) PURE;
};
